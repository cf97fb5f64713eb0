// Starting another program that goes on by itself: not a child the caller waits for, its
// standard streams not the caller's terminal's business, none of the caller's descriptors.
#pragma once

#include <filesystem>
#include <string_view>

namespace marvis::platform {

// Runs `program` with the blank-separated words of `parameters` as its arguments, in
// `directory` (the caller's when empty). False when it could not be started.
[[nodiscard]] bool StartDetached(const std::filesystem::path& program, std::string_view parameters,
                                 const std::filesystem::path& directory);

}  // namespace marvis::platform
