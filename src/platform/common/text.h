// Small text helpers shared by every layer: trims, ASCII case folding, lines and number parsing.
//
// All of them work on 8-bit strings in the program's code page (GBK). A GBK double-byte
// character has a lead byte of 0x81..0xFE and a trail byte that may fall in the ASCII letter
// range ("\x81\x41"); the case helpers step over such pairs, so folding never turns one Chinese
// character into another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::platform {

// Blanks and control characters: every byte from 0x00 to 0x20.
constexpr bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trim(std::string_view s);
std::string_view TrimLeft(std::string_view s);
std::string_view TrimRight(std::string_view s);

std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);

// An optional sign and decimal digits, or hexadecimal digits after "$", "0x" or "0X" (a sign may
// precede them). No blanks are allowed; callers trim. Decimal values must fit 32 bits; a
// hexadecimal value of up to 8 digits is taken as its 32-bit pattern ("0xFFFFFFFF" is -1).
std::optional<int32_t> ParseInteger(std::string_view s);

// The lines of a text, split at "\n", "\r\n" or a lone "\r"; a text without a break is one line
// (an empty text one empty line), and a break at the end leaves an empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// A decimal number with "." as separator and an optional exponent ("0.75", "-1", "2e3").
std::optional<double> ParseDecimal(std::string_view s);

}  // namespace marvis::platform
