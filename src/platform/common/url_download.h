// Downloads an address into a file, reporting progress: the stand-in for the platform's
// URL-to-file download service that the updater uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace marvis::platform {

// Result codes, with the values the platform service uses for the same outcomes.
inline constexpr int32_t kDownloadOk = 0;
inline constexpr int32_t kDownloadAborted =
    static_cast<int32_t>(0x80004004);  // stopped from a report
inline constexpr int32_t kDownloadNotFound = static_cast<int32_t>(0x800C0005);       // status 404
inline constexpr int32_t kDownloadFailed = static_cast<int32_t>(0x800C0008);         // other status
inline constexpr int32_t kDownloadCannotConnect = static_cast<int32_t>(0x800C0004);  // network
inline constexpr int32_t kDownloadCannotWrite = static_cast<int32_t>(0x80070005);    // target file

// Called with bytes received so far and the total (0 while unknown): once before the request,
// as data arrives, and once at the end. Returning false stops the download.
using DownloadProgress = std::function<bool(uint64_t received, uint64_t total)>;

// GETs `url` (following up to 10 redirects) and writes the body to `file`. Returns
// kDownloadOk, or one of the codes above; a failed download leaves no file behind.
[[nodiscard]] int32_t DownloadToFile(std::string_view url, const std::filesystem::path& file,
                                     const DownloadProgress& progress);

}  // namespace marvis::platform
