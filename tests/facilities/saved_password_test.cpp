#include "facilities/password/saved_password.h"

#include <gtest/gtest.h>

#include "facilities/crypto/des_ecb.h"

namespace marvis {
namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < size; ++i)
    out += {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
  return out;
}

TEST(Des, KnownAnswers) {
  struct Case {
    std::array<uint8_t, 8> key;
    std::array<uint8_t, 8> plain;
    const char* cipher;
  };
  const Case kCases[] = {
      // The worked example of the standard's key schedule and rounds.
      {{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1},
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
       "85E813540F0AB405"},
      // A variable-plaintext known-answer vector; its key is a weak key, which must still work.
      {{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
       {0x95, 0xF8, 0xA5, 0xE5, 0xDD, 0x31, 0xD9, 0x00},
       "8000000000000000"},
  };
  for (const Case& c : kCases) {
    std::array<uint8_t, 8> block = c.plain;
    DesEcb des(c.key);
    des.Encrypt(block.data(), 8);
    EXPECT_EQ(Hex(block.data(), 8), c.cipher);
    des.Decrypt(block.data(), 8);
    EXPECT_EQ(block, c.plain);
  }
}

TEST(SavedPassword, KeyDerivationFromTheKeyText) {
  // r l b k e y 6 2 9 4 land in bytes 1..7, 0, 1, 2: 114+57, 108+52, 98, 107, 101, 121, 54, 50.
  std::array<uint8_t, 8> expected = {50, 171, 160, 98, 107, 101, 121, 54};
  EXPECT_EQ(DeriveDesKey("rlbkey6294"), expected);
  // Sums wrap at 256.
  EXPECT_EQ(DeriveDesKey(std::string(9, '\xFF'))[1], 0xFE);

  // Encryption is DES of the zero-filled text under that key.
  std::array<uint8_t, 8> block = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  DesEcb(expected).Encrypt(block.data(), 8);
  EXPECT_EQ(DesEncryptToHex("abc", "rlbkey6294"), Hex(block.data(), 8));
}

TEST(SavedPassword, EncryptedLengthsAndRoundTrips) {
  struct Case {
    std::string text;
    size_t digits;
  };
  const Case kCases[] = {{"", 16},
                         {"1234567", 16},
                         {"12345678", 16},
                         {"123456789", 32},
                         {"\xD3\xC3\xBB\xA7 name", 32}};
  for (const Case& c : kCases) {
    std::string stored = DesEncryptToHex(c.text, kSavedPasswordKeyText);
    EXPECT_EQ(stored.size(), c.digits) << c.text;
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
    EXPECT_EQ(stored, DesEncryptToHex(c.text, kSavedPasswordKeyText)) << "deterministic";
    EXPECT_EQ(DesDecryptFromHex(stored, kSavedPasswordKeyText), c.text);
  }
}

TEST(SavedPassword, DecryptingOddInput) {
  const std::string stored = DesEncryptToHex("secret", kSavedPasswordKeyText);
  std::string lower = stored;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(DesDecryptFromHex(lower, kSavedPasswordKeyText), "secret");
  EXPECT_EQ(DesDecryptFromHex("", kSavedPasswordKeyText), "");
  EXPECT_EQ(DesDecryptFromHex(stored.substr(0, 8) + "G" + stored.substr(9), kSavedPasswordKeyText),
            "");
  EXPECT_EQ(DesDecryptFromHex(stored + "\r\n", kSavedPasswordKeyText), "");
  // Other key text: meaningless bytes, not an error.
  EXPECT_NE(DesDecryptFromHex(stored, "otherkey"), "secret");
  // A short or odd-length value is zero-filled to a block; nothing beyond it is read.
  EXPECT_NO_THROW(DesDecryptFromHex("ABC", kSavedPasswordKeyText));
  EXPECT_LE(DesDecryptFromHex(stored.substr(0, 13), kSavedPasswordKeyText).size(), 8u);
}

}  // namespace
}  // namespace marvis
