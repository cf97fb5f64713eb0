/*
 * Splits, rewrites and shortens archive entry names read as GBK. Each walk steps through a name
 * with CharacterLength, so a backslash that is the trail byte of a double-byte character is never
 * taken for a separator. DisplayName builds on WithBackslashes.
 */
#include "facilities/archive/entry_names.h"

#include <cstdio>

namespace marvis::zip {
namespace {

constexpr size_t kDisplayedBytes = 240;  // the rest of a longer name becomes "..."

bool IsSeparatorByte(char c) {
  return c == '/' || c == '\\';
}

bool IsLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

bool IsTrail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

}  // namespace

size_t CharacterLength(std::string_view name, size_t at) {
  // A lead byte forms a pair only when a valid trail byte follows it. A lead byte at the end of
  // the name, or one followed by a byte such as 0x30, is one character.
  if (at + 1 < name.size() && IsLead(static_cast<unsigned char>(name[at])) &&
      IsTrail(static_cast<unsigned char>(name[at + 1])))
    return 2;
  return 1;
}

size_t LastSeparator(std::string_view name) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < name.size(); i += CharacterLength(name, i))
    if (IsSeparatorByte(name[i]) && CharacterLength(name, i) == 1) last = i;
  return last;
}

bool EndsWithSeparator(std::string_view name) {
  return !name.empty() && LastSeparator(name) == name.size() - 1;
}

std::vector<std::string_view> NameParts(std::string_view name, size_t max_parts) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  auto take = [&](size_t end) {
    std::string_view part = name.substr(start, end - start);
    // Empty parts (from leading, trailing or doubled separators) and "." are dropped; ".." is
    // kept.
    if (!part.empty() && part != ".") parts.push_back(part);
  };
  // Both this test and the final take stop once more than max_parts parts exist. With max_parts 1,
  // "a/b/c" yields "a" and "b".
  for (size_t i = 0; i < name.size() && parts.size() <= max_parts;) {
    size_t length = CharacterLength(name, i);
    if (length == 1 && IsSeparatorByte(name[i])) {
      take(i);
      start = i + 1;
    }
    i += length;
  }
  if (parts.size() <= max_parts) take(name.size());
  return parts;
}

std::string WithBackslashes(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); i += CharacterLength(out, i))
    if (out[i] == '/') out[i] = '\\';
  return out;
}

std::string DisplayName(std::string_view name) {
  std::string shown;
  std::string plain = WithBackslashes(name);
  size_t i = 0;
  // The byte limit is tested before each character, so shown can pass 240 by up to one escape or
  // one character.
  for (; i < plain.size() && shown.size() < kDisplayedBytes; i += CharacterLength(plain, i)) {
    auto c = static_cast<unsigned char>(plain[i]);
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    } else {
      shown.append(plain, i, CharacterLength(plain, i));
    }
  }
  // i stops short only when the byte limit was reached. The count is the whole name's byte length.
  if (i < plain.size()) shown += "... (" + std::to_string(plain.size()) + " bytes)";
  return shown;
}

}  // namespace marvis::zip
