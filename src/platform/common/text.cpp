/*
 * Byte-wise helpers over GBK text: trims drop bytes up to 0x20 at the ends, case folding steps
 * over double-byte pairs in FoldCase, and the parsers take the whole string or nothing.
 */
#include "platform/common/text.h"

#include <charconv>
#include <cmath>

namespace marvis::platform {
namespace {

constexpr bool IsGbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

template <typename Fold>
std::string FoldCase(std::string_view s, Fold fold) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    // A lead byte with a byte after it skips both: "\x81\x61" stays as it is; a lead byte at the
    // very end is folded, which leaves it unchanged.
    if (IsGbkLead(c) && i + 1 < out.size()) {
      ++i;  // keep the trail byte of a double-byte character
      continue;
    }
    out[i] = static_cast<char>(fold(c));
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlankOrControl(s[i]))
    ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlankOrControl(s[n - 1]))
    --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}

std::string AsciiUpper(std::string_view s) {
  return FoldCase(s, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

std::string AsciiLower(std::string_view s) {
  return FoldCase(s, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

std::optional<int32_t> ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && s[0] == '$') {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  if (hex) {
    // Nine or more digits cannot fit 32 bits; leading zeros count too, so "$000000001" is refused.
    if (s.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : s) {
      int digit = HexValue(c);
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    // Negation works on the unsigned pattern: "-$1" gives 0xFFFFFFFF, which becomes -1.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
  }
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // One past INT32_MAX is let through so "-2147483648" parses; the check after the loop then
    // refuses a positive 2147483648.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> ParseDecimal(std::string_view s) {
  // std::from_chars takes no leading plus sign, so it is stripped here; a minus is left for
  // from_chars.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The whole text must be used, so "1.5x" fails; isfinite refuses "inf" and "nan", which
  // from_chars accepts.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      lines.back() += text[i];
      continue;
    }
    // A "\r\n" pair counts as one break: "a\r\nb\n" gives "a", "b" and an empty last line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.emplace_back();
  }
  return lines;
}

}  // namespace marvis::platform
