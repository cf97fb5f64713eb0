// Conversions between the program's 8-bit code page (936, GBK) and UTF-8.
//
// Strings inside the program hold GBK bytes; UTF-8 appears only at the edges (file names, the
// terminal, toolkits, web pages). Both conversions are total: they never fail and never throw.
//
// Bytes that cannot be converted:
//   - GbkToUtf8: every byte that does not start a valid GBK character (a stray lead byte, a lead
//     byte followed by an invalid trail byte, 0xFF) becomes U+FFFD, and conversion goes
//     on with the next byte.
//   - Utf8ToGbk: every malformed UTF-8 byte, and every well-formed character that GBK cannot
//     represent, becomes "?" (one question mark per character or stray byte).
// Zero bytes pass through unchanged in both directions.
#pragma once

#include <string>
#include <string_view>

namespace marvis::platform {

inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";  // U+FFFD
inline constexpr char kGbkReplacement = '?';

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Text in GB18030 (which holds GBK and GB2312) to UTF-8, undecodable bytes as U+FFFD.
std::string Gb18030ToUtf8(std::string_view text);

}  // namespace marvis::platform
