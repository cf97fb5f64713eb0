// INI profile files with the semantics of the platform's profile services.
//
//   - Lines end with CR LF, LF or CR; each line is read trimmed of blanks and control characters.
//   - "[name]" opens a section; "name=value" inside a section is a key. Lines before the first
//     section, lines without "=" and lines starting with ";" are ignored when reading.
//   - Section and key names match without regard to ASCII case. The first section of a name is
//     the one read and written, and inside it the first key of a name wins.
//   - Values are taken trimmed and as they stand (quotes are not special).
//   - Integers are decimal, or hexadecimal after "0x" or "$"; booleans are integers (non-zero is
//     true). A missing key or a value that does not parse gives the caller's default.
//   - A write changes only the line of its key (or inserts one line, or appends a new section)
//     and keeps every other line byte for byte, including comments and the line-end style.
//   - Saving writes a temporary file beside the target and renames it over the target, so a
//     crash or a full disk never leaves a half-written profile behind.
//
// Texts are 8-bit strings in the program's code page, like the files themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::platform {

class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Profile {
 public:
  Profile() = default;
  static Profile FromText(std::string_view text);
  // A missing or unreadable file gives an empty profile, as the platform's readers do.
  static Profile FromFile(const std::filesystem::path& path);

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  bool SectionExists(std::string_view section) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  double ReadDecimal(std::string_view section, std::string_view key, double fallback) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void DeleteKey(std::string_view section, std::string_view key);

  std::string Text() const;
  // Atomic replace: temporary file in the same folder, flushed, then renamed over `path`. A
  // file that exists keeps its permissions; a new one gets `new_file_mode` (a profile holding
  // credentials is made readable by its user alone). Throws ProfileError when the file cannot
  // be written, read-only files included; the old file is then untouched.
  void Save(const std::filesystem::path& path, unsigned new_file_mode = 0644) const;

 private:
  struct Located {
    std::optional<size_t> section_line;  // index of the "[section]" line
    std::optional<size_t> key_line;      // index of the key's line inside that section
    size_t insert_at = 0;                // where a new key of that section goes
  };
  Located Locate(std::string_view section, std::string_view key) const;

  std::vector<std::string> lines_;  // raw lines, without their line ends
  std::string line_end_ = "\r\n";
  bool final_line_end_ = true;
};

// One-call helpers over a profile file, for callers that touch a single key.
std::string ReadProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view fallback);
void WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace marvis::platform
