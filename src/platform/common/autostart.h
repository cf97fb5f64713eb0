// The programs that start with the user's desktop session, by name: the stand-in for the
// registry's Run values. On Linux each is a Desktop Entry file in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart), named after the value; names
// compare without regard to ASCII case, as the registry's value names do.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace marvis::platform {

class AutostartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AutostartStore {
 public:
  // The store in `folder`; the folder is made when the first entry is written.
  explicit AutostartStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
  static std::filesystem::path UserFolder();

  // The program an entry of that name starts (its full path), nothing when there is none.
  std::optional<std::string> Read(std::string_view name) const;
  // Makes the entry start `program` (a full path, blanks allowed), replacing one of the same
  // name in any case. Throws AutostartError when the entry cannot be written.
  void Write(std::string_view name, const std::string& program);
  // Removes the entry of that name in any case; false when it could not be removed.
  bool Delete(std::string_view name);

  const std::filesystem::path& Folder() const { return folder_; }
  // The entry file of that name, in whatever case it was written; nothing when there is none.
  std::optional<std::filesystem::path> EntryFile(std::string_view name) const;

 private:
  std::filesystem::path folder_;
};

// The Exec value for a program path, quoted as the freedesktop Desktop Entry format asks: inside
// double quotes, with '"', '`', '$' and '\' escaped by a backslash, and '%' doubled.
std::string DesktopExec(const std::string& program);
// The program path back from an Exec value (its first argument, quotes and escapes removed).
std::string ProgramOfExec(std::string_view exec);

}  // namespace marvis::platform
