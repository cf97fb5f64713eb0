/*
 * Parses the INI-style text of a skin description into ordered sections of trimmed key/value
 * pairs, and reads typed values from it by case-insensitive section and key names. ResolvePosition
 * turns a Left or Top written relative to the window's width or height into a number. TMyVclCommon
 * reads description files from its folder into an in-memory list and finds them again by exact
 * name.
 */
#include "skin/descriptions.h"

#include <fstream>
#include <sstream>

#include "platform/common/text.h"

namespace marvis {

using platform::ParseInteger;
using platform::SameTextAscii;
using platform::Trim;

TDescription TDescription::Parse(std::string_view text) {
  TDescription description;
  Section* current = nullptr;
  size_t start = 0;
  // The loop runs to i == size so that a last line without a line break is still handled.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    std::string_view line = Trim(text.substr(start, i - start));
    // CR LF counts as one break. A lone CR or LF also ends a line, and the empty lines this yields
    // are skipped below.
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
    if (line.empty() || line.front() == ';') continue;
    // Both brackets are needed. "[Form" without "]" falls through to key parsing and, having no
    // "=", is dropped.
    if (line.front() == '[' && line.back() == ']') {
      description.sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
      // current is taken again after each push_back, since growing the vector may move earlier
      // sections.
      current = &description.sections_.back();
      continue;
    }
    size_t eq = line.find('=');
    // Keys before any section header are dropped. The split is at the first "=", so "Caption=a=b"
    // gives the value "a=b".
    if (!current || eq == std::string_view::npos) continue;
    current->keys.emplace_back(std::string(Trim(line.substr(0, eq))),
                               std::string(Trim(line.substr(eq + 1))));
  }
  return description;
}

const TDescription::Section* TDescription::Find(std::string_view section) const {
  for (const Section& s : sections_)
    if (SameTextAscii(s.name, section)) return &s;
  return nullptr;
}

std::optional<std::string> TDescription::Value(std::string_view section,
                                               std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  for (const auto& [name, value] : s->keys)
    if (SameTextAscii(name, key)) return value;
  return std::nullopt;
}

std::string TDescription::ReadString(std::string_view section, std::string_view key) const {
  return Value(section, key).value_or("");
}

int32_t TDescription::ReadInteger(std::string_view section, std::string_view key,
                                  int32_t fallback) const {
  auto value = Value(section, key);
  // A key that is present but not a number also yields the fallback.
  return value ? ParseInteger(*value).value_or(fallback) : fallback;
}

bool TDescription::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  auto value = Value(section, key);
  if (!value) return fallback;
  auto number = ParseInteger(*value);
  // Any nonzero integer is true. Text such as "true" is not a number and gives the fallback.
  return number ? *number != 0 : fallback;
}

int32_t TDescription::ReadSize(std::string_view section, std::string_view key) const {
  auto value = Value(section, key);
  return value ? ParseInteger(Trim(*value)).value_or(0) : 0;
}

int32_t ResolvePosition(std::string_view value, char letter, int32_t extent, int32_t previous) {
  std::string_view trimmed = Trim(value);
  // Clearing or setting bit 0x20 gives the two cases of an ASCII letter: 'W' yields 'W' and 'w'.
  char upper = static_cast<char>(letter & ~0x20), lower = static_cast<char>(letter | 0x20);
  if (trimmed.find(upper) == std::string_view::npos &&
      trimmed.find(lower) == std::string_view::npos)
    return ParseInteger(trimmed).value_or(0);
  bool minus = trimmed.find('-') != std::string_view::npos;
  bool plus = trimmed.find('+') != std::string_view::npos;
  // The letter alone, e.g. "W", repeats the previous section's position.
  if (!minus && !plus) return previous;
  std::string rest;
  for (char c : trimmed)
    if (c != upper && c != lower && c != '-' && c != '+') rest += c;
  // The letter and every sign are stripped, so "W-70" leaves 70. With extent 400 it resolves to
  // 330. When both signs appear, minus wins.
  int32_t n = ParseInteger(Trim(rest)).value_or(0);
  return minus ? extent - n : n + extent;
}

void TMyVclCommon::LoadDescription(std::string_view name) {
  std::string trimmed(Trim(name));
  // Binary mode keeps CR characters, which Parse handles itself.
  std::ifstream in(folder_ / trimmed, std::ios::binary);
  if (!in) return;
  std::ostringstream contents;
  contents << in.rdbuf();
  // Loading a name twice appends a second entry, and FindDescription returns the first.
  descriptions_.push_back({trimmed, contents.str()});
}

const std::string* TMyVclCommon::FindDescription(std::string_view name) const {
  std::string_view trimmed = Trim(name);
  for (const TIniList& entry : descriptions_)
    if (entry.Name == trimmed) return &entry.Contents;
  return nullptr;
}

}  // namespace marvis
