// The saved-password cipher: DES in code book mode under a key derived from a fixed key text,
// written as upper-case hexadecimal. Remembered user names and passwords in "Config.ini" are
// stored this way, so its output must stay the same across versions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvis {

inline constexpr std::string_view kSavedPasswordKeyText = "rlbkey6294";

// Byte i of the key text (counting from 1) is added to key byte i mod 8.
std::array<uint8_t, 8> DeriveDesKey(std::string_view key_text);

// Zero-filled 8-byte blocks (at least one), 16 upper-case hex digits each. Cannot fail.
std::string DesEncryptToHex(std::string_view text, std::string_view key_text);

// Reads hex pairs (either case; an odd last digit alone), decrypts, cuts at the first zero
// byte. Never raises: an empty value or a character that is not a hex digit gives "".
std::string DesDecryptFromHex(std::string_view stored, std::string_view key_text);

}  // namespace marvis
