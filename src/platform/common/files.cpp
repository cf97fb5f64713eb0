#include "platform/common/files.h"

namespace marvis::platform {

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace marvis::platform
