// Entry names as archives store them: GBK bytes with "/" or "\" between folders.
//
// "\" (0x5C) is also a valid trail byte of a GBK double-byte character ("昞" is 95 5C), so a
// name is read one character at a time: a lead byte (0x81..0xFE) followed by a trail byte
// (0x40..0x7E, 0x80..0xFE) is one character, and only a "/" or "\" that stands alone separates
// folders. "/" is never a trail byte, so it always separates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::zip {

// Limits on the names ExtractFiles turns into paths, far above what any package needs (the
// platform the packages are made for allows 260 characters for a whole path). Deeper or longer
// names are refused before any folder is made for them.
inline constexpr size_t kMaxNameBytes = 1024;
inline constexpr size_t kMaxNameDepth = 64;  // folders and the file

// Bytes taken by the character that starts at `name[at]`: 2 for a double-byte character,
// otherwise 1.
size_t CharacterLength(std::string_view name, size_t at);

// Offset of the last separator, or npos.
size_t LastSeparator(std::string_view name);
bool EndsWithSeparator(std::string_view name);

// The folders and the file of `name` in order, without empty and "." parts. Stops after
// `max_parts` + 1 parts, so a caller that refuses deeper names never splits more.
std::vector<std::string_view> NameParts(std::string_view name, size_t max_parts);

// `name` with "\" between its folders: the form notifications, prompts and look-ups use.
std::string WithBackslashes(std::string_view name);

// The form messages show: backslashes, control bytes as "\xHH" (a NUL no longer cuts the
// text short), and a name longer than a few lines cut after its first 240 bytes, with its
// length.
std::string DisplayName(std::string_view name);

}  // namespace marvis::zip
