// A name that one process of the user holds at a time (the client's "loOneCopy"): the first to
// ask holds it until it ends. It is a lock on a file of the user's runtime folder, which the
// kernel lets go when the process dies, so a client that was killed never blocks the next
// start. Programs the holder starts do not inherit it.
#pragma once

#include <filesystem>
#include <string_view>

namespace marvis::platform {

class SingleInstance {
 public:
  // Tries to hold `name` (letters, digits, "-" and "_"). When the lock cannot be set up at all
  // (no folder to put it in), the caller is let through: one client too many is better than
  // none.
  explicit SingleInstance(std::string_view name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another running process holds the name.
  bool Held() const { return held_; }

  // $XDG_RUNTIME_DIR (the user's session folder), else a private "marvis-<uid>" folder of the
  // system's temporary folder.
  static std::filesystem::path Folder();

 private:
  int fd_ = -1;
  bool held_ = true;
};

}  // namespace marvis::platform
