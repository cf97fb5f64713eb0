// File questions every layer asks the same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marvis::platform {

// True for an existing regular file (a link to one counts); false for folders, an empty path
// and anything that cannot be examined.
bool FileExists(const std::filesystem::path& path);

// Makes `bytes` the content of the file at `path`: written to a new file beside it, flushed to
// disk and renamed over it, so that a failure at any point leaves the old file whole and no
// reader ever sees half of the new one. A file that exists keeps its permissions; a new one
// gets `new_file_mode`. Returns why it failed, or nothing when it did not.
[[nodiscard]] std::optional<std::string> ReplaceFileContents(const std::filesystem::path& path,
                                                             std::string_view bytes,
                                                             unsigned new_file_mode = 0644);

}  // namespace marvis::platform
