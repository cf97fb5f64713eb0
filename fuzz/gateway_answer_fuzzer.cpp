// Any gateway answer reads as a document and walks into the current item without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/common/xml_document.h"
#include "workers/get_commission.h"

namespace {

// A program folder of the fuzzer's own: the shared services object makes its folders there.
std::string ProgramFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gateway-fuzz-XXXXXX").string();
  return std::string(mkdtemp(pattern.data())) + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static marvis::TCommon common(ProgramFolder(), nullptr);
  std::string_view answer(reinterpret_cast<const char*>(data), size);
  const marvis::platform::XmlDocument document = marvis::platform::XmlDocument::Parse(answer);
  if (document.Complete() && document.Root()) marvis::ApplyAnswer(*document.Root(), common);
  return 0;
}
