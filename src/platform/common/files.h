// File questions every layer asks the same way.
#pragma once

#include <filesystem>

namespace marvis::platform {

// True for an existing regular file (a link to one counts); false for folders, an empty path
// and anything that cannot be examined.
bool FileExists(const std::filesystem::path& path);

}  // namespace marvis::platform
