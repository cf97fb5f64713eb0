/*
 * Keeps an INI file as its raw lines and answers reads and writes by scanning them, so untouched
 * lines go back out as they came in. FromText splits the text and records the first line end and
 * whether the text ended with one; Text joins the lines again with that line end. Locate is the
 * one scan behind every read, write and delete. It finds the first section of the name, the first
 * key of the name inside it, and the place just after the section's last non-blank line. Save and
 * WriteProfileString add the file checks that come before a file is replaced.
 */
#include "platform/common/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/common/files.h"
#include "platform/common/text.h"

namespace marvis::platform {
namespace {

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view raw_line) {
  std::string_view line = Trim(raw_line);
  // "  [ Main ]  " gives "Main"; a "[" without a "]" is not a section, and anything after the "]"
  // is ignored.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view raw_line) {
  std::string_view line = Trim(raw_line);
  // The split is at the first "=", so "a = b = c" gives name "a" and value "b = c".
  if (line.empty() || line.front() == ';') return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

}  // namespace

Profile Profile::FromText(std::string_view text) {
  Profile profile;
  bool saw_line_end = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    profile.lines_.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end, so "a\r\nb" gives the lines "a" and "b" with line_end_ "\r\n".
    size_t end_length = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    if (!saw_line_end) {
      profile.line_end_ = std::string(text.substr(i, end_length));
      saw_line_end = true;
    }
    i += end_length - 1;
    start = i + 1;
  }
  // Text after the last line end becomes a line without an end. Empty text leaves no lines, and
  // final_line_end_ stays true.
  if (start < text.size()) {
    profile.lines_.emplace_back(text.substr(start));
    profile.final_line_end_ = false;
  }
  return profile;
}

Profile Profile::FromFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, and every read then gives its fallback.
  if (!in) return Profile();
  std::ostringstream content;
  content << in.rdbuf();
  return FromText(content.str());
}

Profile::Located Profile::Locate(std::string_view section, std::string_view key) const {
  Located found;
  bool inside = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i])) {
      // Stopping here means a later section with the same name is never read or written.
      if (inside) break;  // the first section of the name has ended
      if (SameTextAscii(*name, section)) {
        inside = true;
        found.section_line = i;
        found.insert_at = i + 1;
      }
      continue;
    }
    if (!inside) continue;
    // Moving insert_at past each non-blank line puts a new key after the section's last entry,
    // before any blank lines that separate it from the next section.
    if (!Trim(lines_[i]).empty()) found.insert_at = i + 1;
    // Only the first matching key counts; the scan goes on only to move insert_at.
    if (found.key_line) continue;
    if (auto parsed = ParseKeyLine(lines_[i]); parsed && SameTextAscii(parsed->name, key))
      found.key_line = i;
  }
  return found;
}

std::optional<std::string> Profile::Find(std::string_view section, std::string_view key) const {
  Located found = Locate(section, key);
  if (!found.key_line) return std::nullopt;
  return std::string(ParseKeyLine(lines_[*found.key_line])->value);
}

bool Profile::SectionExists(std::string_view section) const {
  return Locate(section, {}).section_line.has_value();
}

std::string Profile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  auto value = Find(section, key);
  return value ? *value : std::string(fallback);
}

int32_t Profile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t fallback) const {
  auto value = Find(section, key);
  if (!value) return fallback;
  // A value that does not parse gives the fallback, as a missing key does.
  return ParseInteger(*value).value_or(fallback);
}

bool Profile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  auto value = Find(section, key);
  if (!value) return fallback;
  auto number = ParseInteger(*value);
  // "0" is false and any other integer is true; a value that is not an integer gives the fallback.
  return number ? *number != 0 : fallback;
}

double Profile::ReadDecimal(std::string_view section, std::string_view key, double fallback) const {
  auto value = Find(section, key);
  if (!value) return fallback;
  return ParseDecimal(*value).value_or(fallback);
}

void Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Located found = Locate(section, key);
  if (found.key_line) {
    // Keep the name as the file spells it; only the value changes.
    std::string_view name = ParseKeyLine(lines_[*found.key_line])->name;
    // The whole line is rebuilt, so blanks around "=" are lost: "Key = old" becomes "Key=new".
    lines_[*found.key_line] = std::string(name) + "=" + std::string(value);
    return;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  if (found.section_line) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(found.insert_at), line);
    return;
  }
  // A new section is set off from the text before it by one blank line, unless the text already
  // ends in one.
  if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(line);
  // Lines appended here always end with a line end, even when the file's last line had none.
  final_line_end_ = true;
}

void Profile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void Profile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void Profile::DeleteKey(std::string_view section, std::string_view key) {
  Located found = Locate(section, key);
  // Only the first key of that name goes; a missing key changes nothing.
  if (found.key_line) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*found.key_line));
}

std::string Profile::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i];
    if (i + 1 < lines_.size() || final_line_end_) text += line_end_;
  }
  return text;
}

void Profile::Save(const std::filesystem::path& path, unsigned new_file_mode) const {
  // Replacing by rename would get past a file's read-only mode: a file nobody may write, or
  // that this user may not, is left as it is.
  struct stat current {};
  // Replacing the file by rename would ignore its mode, so a file with no write bits, or one this
  // user may not write, is refused first.
  if (stat(path.c_str(), &current) == 0 &&
      ((current.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0))
    throw ProfileError("Cannot write profile \"" + path.string() + "\": the file is read-only");
  if (auto error = ReplaceFileContents(path, Text(), new_file_mode))
    throw ProfileError("Cannot write profile \"" + path.string() + "\": " + *error);
}

std::string ReadProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback) {
  return Profile::FromFile(path).ReadString(section, key, fallback);
}

void WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value) {
  // A file that exists but cannot be read must not be replaced by one holding only this key.
  std::error_code ec;
  // FromFile would read such a file as empty, and saving would then wipe its other keys.
  if (std::filesystem::exists(path, ec) && !std::ifstream(path, std::ios::binary))
    throw ProfileError("Cannot read profile \"" + path.string() + "\"");
  Profile profile = Profile::FromFile(path);
  profile.WriteString(section, key, value);
  profile.Save(path);
}

}  // namespace marvis::platform
