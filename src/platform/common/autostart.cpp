/*
 * Keeps per-program autostart entries as Desktop Entry files in one folder, matching names
 * case-insensitively in ASCII. Write puts a fresh entry in place through a .part file and a
 * rename, then removes an older entry whose name differs only in case. Read finds the entry, takes
 * the Exec value of its [Desktop Entry] group and recovers the program path; Delete removes the
 * matching file. DesktopExec and ProgramOfExec are the two directions of the same quoting: Exec
 * argument quoting inside string-value escaping.
 */
#include "platform/common/autostart.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/common/text.h"

namespace marvis::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".desktop";

// The Exec value of a Desktop Entry text, from its [Desktop Entry] group.
std::string ExecOf(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool in_entry = false;
  while (std::getline(lines, line)) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.starts_with("[")) {
      // Each group header switches in_entry, so an Exec= line under another group is ignored.
      in_entry = trimmed == "[Desktop Entry]";
      continue;
    }
    // The first Exec= in the group wins, and a group without one gives an empty string.
    if (in_entry && trimmed.starts_with("Exec=")) return std::string(Trim(trimmed.substr(5)));
  }
  return {};
}

}  // namespace

fs::path AutostartStore::UserFolder() {
  // An empty XDG_CONFIG_HOME counts as unset. With HOME also unset or empty, the folder is
  // /.config/autostart.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return fs::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".config" / "autostart";
}

std::optional<fs::path> AutostartStore::EntryFile(std::string_view name) const {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return std::nullopt;
  const std::string wanted = std::string(name) + std::string(kSuffix);
  // An error while listing ends the loop as if no entry had been found.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
    if (SameTextAscii(it->path().filename().string(), wanted)) return it->path();
  return std::nullopt;
}

std::optional<std::string> AutostartStore::Read(std::string_view name) const {
  const std::optional<fs::path> file = EntryFile(name);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // An entry file that cannot be read gives nullopt rather than an empty program.
  if (!in) return std::nullopt;
  return ProgramOfExec(ExecOf(text.str()));
}

void AutostartStore::Write(std::string_view name, const std::string& program) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // The error from create_directories is not used. What decides is whether the folder exists
  // afterwards, as it does when it was already there.
  if (!fs::is_directory(folder_))
    throw AutostartError("Cannot create the autostart folder \"" + folder_.string() + "\"");
  // An entry of the same name in another case goes once the new one is in place.
  const std::optional<fs::path> old = EntryFile(name);
  const fs::path file = folder_ / (std::string(name) + std::string(kSuffix));
  const fs::path temp = file.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << name << "\n"
        << "Exec=" << DesktopExec(program) << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // flush reports failed writes, and the partly written .part file is removed.
    if (!out.flush()) {
      fs::remove(temp, ec);
      throw AutostartError("Cannot write \"" + file.string() + "\"");
    }
  }
  // rename replaces an existing entry of exactly this name in one step.
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw AutostartError("Cannot write \"" + file.string() + "\"");
  }
  // Only an entry whose name differs in case is removed, and only after the new one is in place.
  if (old && *old != file) fs::remove(*old, ec);
}

bool AutostartStore::Delete(std::string_view name) {
  const std::optional<fs::path> file = EntryFile(name);
  // A name with no entry counts as already deleted.
  if (!file) return true;
  std::error_code ec;
  return fs::remove(*file, ec) && !ec;
}

std::string DesktopExec(const std::string& program) {
  // The argument quoted for Exec, then the value escaped as every string value of an entry is
  // (a backslash is written twice).
  std::string quoted = "\"";
  for (char c : program) {
    // For example, the program a"b%c becomes "a\"b%%c" after quoting, and then "a\\"b%%c" after
    // escaping.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c == '%' ? std::string("%%") : std::string(1, c);
  }
  quoted += '"';
  std::string value;
  for (char c : quoted)
    value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return value;
}

std::string ProgramOfExec(std::string_view exec) {
  // The string value's escapes first, then the Exec argument's quoting.
  std::string unescaped;
  for (size_t i = 0; i < exec.size(); ++i) {
    // A trailing lone backslash is kept as it is.
    if (exec[i] != '\\' || i + 1 >= exec.size()) {
      unescaped += exec[i];
      continue;
    }
    const char next = exec[++i];
    // \s, \n and \t become a space, a newline and a tab. Any other escaped character, including a
    // second backslash, stands for itself.
    unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  const std::string_view text = Trim(unescaped);
  std::string program;
  const bool quoted = text.starts_with('"');
  // A quoted argument ends at the next unescaped quote, and an unquoted one at the first space;
  // anything after it is dropped.
  for (size_t i = quoted ? 1 : 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted ? c == '"' : c == ' ') break;
    if (quoted && c == '\\' && i + 1 < text.size()) {
      program += text[++i];
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      program += '%';
      ++i;
    } else {
      program += c;
    }
  }
  return program;
}

}  // namespace marvis::platform
