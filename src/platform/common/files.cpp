/*
 * Answers file questions with POSIX calls. FileExists reports errors through an error_code instead
 * of throwing. ReplaceFileContents creates a unique temporary file next to the target and gives it
 * the target's permission bits or `new_file_mode`. It then writes all bytes, syncs and closes the
 * file, and renames it over the target, returning the strerror text of the first failure.
 */
#include "platform/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marvis::platform {

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> ReplaceFileContents(const std::filesystem::path& path,
                                               std::string_view bytes, unsigned new_file_mode) {
  auto errno_text = [] { return std::string(std::strerror(errno)); };
  // mkstemp replaces the six X's in place; keeping the temporary file in the target's folder keeps
  // the rename on one file system.
  std::string temp = path.string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno_text();
  struct stat old_stat {};
  // stat follows links; masking with 07777 keeps only the permission, setuid, setgid and sticky
  // bits.
  if (stat(path.c_str(), &old_stat) == 0)
    fchmod(fd, old_stat.st_mode & 07777);
  else
    fchmod(fd, static_cast<mode_t>(new_file_mode & 07777));

  const char* data = bytes.data();
  size_t left = bytes.size();
  std::optional<std::string> error;
  while (left > 0 && !error) {
    const ssize_t written = write(fd, data, left);
    // An interrupted write is retried; a write of zero bytes is treated as a failure so the loop
    // cannot spin.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = errno_text();
    } else {
      data += written;
      left -= static_cast<size_t>(written);
    }
  }
  if (!error && fsync(fd) != 0) error = errno_text();
  // close runs even after an earlier error, but only the first error's text is kept.
  if (close(fd) != 0 && !error) error = errno_text();
  if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno_text();
  // On any failure the temporary file is removed and the target is left as it was.
  if (error) unlink(temp.c_str());
  return error;
}

}  // namespace marvis::platform
