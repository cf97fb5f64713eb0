/*
 * Text helpers for the site's requests and pages: ASCII case folding, percent-decoding, splitting
 * a form or query string into ordered name/value pairs, turning a request target into a lowercase
 * path, escaping text for HTML, base64 decoding and an uppercase hex MD5. ParseFields decodes each
 * name and value with PercentDecode, and FieldValue searches the pairs it returns. NormalizePath
 * and RawQuery split the same target at its first '?'.
 */
#include "site/web_text.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cstdint>

namespace marvis::site {
namespace {

// Returns -1 for anything that is not a hex digit, so PercentDecode can keep a malformed escape as
// it stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// Only a '%' followed by two hex digits is decoded. With plus_as_space, "a%2Bb+c" becomes "a+b c",
// while "%zz" or a trailing "%4" is copied unchanged.
std::string PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_as_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Empty pieces between '&'s are skipped, and a piece without '=' gets an empty value. Duplicate
// names are all kept in their order, so "a=1&&b&a=2" gives (a,1), (b,""), (a,2).
Fields ParseFields(std::string_view encoded, bool plus_as_space) {
  Fields fields;
  while (!encoded.empty()) {
    size_t end = encoded.find('&');
    std::string_view piece = encoded.substr(0, end);
    encoded = end == std::string_view::npos ? std::string_view() : encoded.substr(end + 1);
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    std::string_view name = piece.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    fields.emplace_back(PercentDecode(name, plus_as_space), PercentDecode(value, plus_as_space));
  }
  return fields;
}

// Names are matched without regard to ASCII case, and the first matching pair wins when a name
// repeats.
std::optional<std::string> FieldValue(const Fields& fields, std::string_view name) {
  for (const auto& [field_name, value] : fields)
    if (EqualsIgnoringCase(field_name, name)) return value;
  return std::nullopt;
}

// The path is decoded before it is folded, so encoded slashes are collapsed too. For example,
// "/A%2F%2fB\c?x" decodes to "/A//B\c", then becomes "/a/b/c". A '+' stays a '+'.
std::string NormalizePath(std::string_view target) {
  std::string decoded = PercentDecode(target.substr(0, target.find('?')), false);
  std::string out;
  out.reserve(decoded.size());
  for (char c : decoded) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += LowerAscii(c);
  }
  return out;
}

std::string_view RawQuery(std::string_view target) {
  size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Trailing '=' padding is dropped first. A length leaving one character over cannot carry a
  // whole byte, so it is refused.
  while (!text.empty() && text.back() == '=')
    text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    // Each character adds 6 bits, and a byte is emitted whenever 8 are pending. Three characters
    // give 18 bits, which is two bytes with 2 bits left unused.
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, sizeof digest, digest);
  // The digest's 16 bytes become 32 uppercase hex characters.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

}  // namespace marvis::site
