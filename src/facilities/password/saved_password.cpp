/*
 * Implements the saved-password cipher. A key text is folded into an 8-byte DES key. Text is
 * padded with zeros to whole blocks, encrypted and written as upper-case hex. Hex is parsed back,
 * decrypted and cut at the first zero byte. Both directions derive the key the same way on every
 * call, so only the key text has to match.
 */
#include "facilities/password/saved_password.h"

#include <algorithm>
#include <optional>

#include "facilities/crypto/des_ecb.h"

namespace marvis {
namespace {

// Maps one hex digit of either case to its value 0–15. Any other character gives no value, and
// DesDecryptFromHex then returns an empty string.
std::optional<uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

std::array<uint8_t, 8> DeriveDesKey(std::string_view key_text) {
  std::array<uint8_t, 8> key{};
  // Because counting starts at 1, the first character goes to key byte 1 and the eighth to byte 0,
  // and sums wrap modulo 256. Example: "ab" gives byte 1 = 0x61, byte 2 = 0x62 and leaves the rest
  // unchanged.
  for (size_t i = 1; i <= key_text.size(); ++i)
    key[i % 8] = static_cast<uint8_t>(key[i % 8] + static_cast<uint8_t>(key_text[i - 1]));
  return key;
}

std::string DesEncryptToHex(std::string_view text, std::string_view key_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const DesEcb des(DeriveDesKey(key_text));
  // An empty text still makes one block, so it encrypts to 16 hex digits. Nine characters make 2
  // blocks, or 32 digits.
  size_t blocks = text.empty() ? 1 : (text.size() + 7) / 8;
  std::string plain(blocks * 8, '\0');
  std::copy(text.begin(), text.end(), plain.begin());
  auto* bytes = reinterpret_cast<uint8_t*>(plain.data());
  des.Encrypt(bytes, plain.size());
  std::string out;
  out.reserve(plain.size() * 2);
  for (uint8_t b : plain) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string DesDecryptFromHex(std::string_view stored, std::string_view key_text) {
  if (stored.empty()) return {};
  std::string bytes;
  for (size_t i = 0; i < stored.size(); i += 2) {
    auto high = HexDigit(stored[i]);
    if (!high) return {};
    if (i + 1 == stored.size()) {  // an odd last digit is a number of its own
      bytes += static_cast<char>(*high);
      break;
    }
    auto low = HexDigit(stored[i + 1]);
    if (!low) return {};
    bytes += static_cast<char>(*high << 4 | *low);
  }
  // Decrypt is given whole blocks: 10 parsed bytes are padded to 16.
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');  // a short last block is zero-filled
  DesEcb(DeriveDesKey(key_text)).Decrypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  // Because the result stops at the first zero byte, a zero byte inside the original text ends the
  // result there.
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace marvis
