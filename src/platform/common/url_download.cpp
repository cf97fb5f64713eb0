/*
 * Streams a GET into a file through GetFollowingRedirects, turning the HTTP status, write errors
 * and transport errors into the result codes, and deleting the file on any result but kDownloadOk.
 */
#include "platform/common/url_download.h"

#include <fstream>

#include "platform/common/http_transport.h"

namespace marvis::platform {
namespace {

constexpr int kMaxRedirects = 10;

}  // namespace

int32_t DownloadToFile(std::string_view url, const std::filesystem::path& file,
                       const DownloadProgress& progress) {
  auto report = [&](uint64_t received, uint64_t total) {
    return !progress || progress(received, total);
  };
  // The first report comes before the file is opened, so stopping here creates no file.
  if (!report(0, 0)) return kDownloadAborted;

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return kDownloadCannotWrite;
  int32_t result = kDownloadFailed;
  uint64_t received = 0, total = 0;
  try {
    HttpConnection connection(false);
    bool write_failed = false;
    HttpResponseHead head = GetFollowingRedirects(
        connection, url, kMaxRedirects,
        [&](const HttpResponseHead& h, std::string_view chunk) {
          // Bodies of answers outside 2xx are not written to the file.
          if (h.status / 100 != 2) return;
          out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          write_failed = write_failed || !out;
        },
        [&](uint64_t now, uint64_t announced) {
          received = now;
          total = announced;
          return report(now, announced);
        });
    if (write_failed)
      result = kDownloadCannotWrite;
    else if (head.status / 100 == 2)
      result = kDownloadOk;
    else
      result = head.status == 404 ? kDownloadNotFound : kDownloadFailed;
  } catch (const HttpTransportError& e) {
    result = e.ErrorKind() == HttpTransportError::Kind::Aborted ? kDownloadAborted
                                                                : kDownloadCannotConnect;
  }
  out.close();
  // close flushes the buffer, so a write error that shows only then still fails the download.
  if (result == kDownloadOk && !out) result = kDownloadCannotWrite;
  // The last report gives the byte count as total when none was announced: 5000 received with
  // total 0 reports 5000 of 5000.
  if (result == kDownloadOk && !report(received, total ? total : received))
    result = kDownloadAborted;
  if (result != kDownloadOk) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  return result;
}

}  // namespace marvis::platform
