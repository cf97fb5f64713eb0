/*
 * Holds a name per user through an exclusive non-blocking flock on a lock file in Folder; the open
 * descriptor keeps the lock until the destructor closes it.
 */
#include "platform/common/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace marvis::platform {

std::filesystem::path SingleInstance::Folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("marvis-" + std::to_string(static_cast<unsigned>(getuid())));
  // Private to the user: another user must not be able to hold the name for us.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // lstat rather than stat, so a symbolic link, or a folder another user created under the name,
  // is refused.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
    return {};
  return folder;
}

SingleInstance::SingleInstance(std::string_view name) {
  const std::filesystem::path folder = Folder();
  if (folder.empty()) return;
  const std::filesystem::path path = folder / (std::string(name) + ".lock");
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Only EWOULDBLOCK means another holder; any other failure leaves held_ true and lets the
    // caller through.
    held_ = errno != EWOULDBLOCK;
    break;
  }
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace marvis::platform
