// The traditional PKWARE stream cipher (APPNOTE, "Traditional PKWARE Encryption").
//
// Three 32-bit keys are stepped by every plain byte; the key stream byte comes from the third.
// It is serial by nature, so the loops below keep the keys in locals for the compiler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marvis::zip {

inline constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

class PkwareCipher {
 public:
  explicit PkwareCipher(std::string_view password) {
    for (char c : password)
      Update(static_cast<uint8_t>(c));
  }

  void Decrypt(unsigned char* data, size_t size) {
    uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (size_t i = 0; i < size; ++i) {
      uint32_t t = (k2 | 2) & 0xFFFF;
      uint8_t plain = static_cast<uint8_t>(data[i] ^ ((t * (t ^ 1)) >> 8));
      data[i] = plain;
      Step(k0, k1, k2, plain);
    }
    k0_ = k0, k1_ = k1, k2_ = k2;
  }

  void Encrypt(unsigned char* data, size_t size) {
    uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (size_t i = 0; i < size; ++i) {
      uint32_t t = (k2 | 2) & 0xFFFF;
      uint8_t plain = data[i];
      data[i] = static_cast<uint8_t>(plain ^ ((t * (t ^ 1)) >> 8));
      Step(k0, k1, k2, plain);
    }
    k0_ = k0, k1_ = k1, k2_ = k2;
  }

 private:
  static uint32_t CrcStep(uint32_t crc, uint8_t b) {
    return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  static void Step(uint32_t& k0, uint32_t& k1, uint32_t& k2, uint8_t plain) {
    k0 = CrcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = CrcStep(k2, static_cast<uint8_t>(k1 >> 24));
  }
  void Update(uint8_t plain) { Step(k0_, k1_, k2_, plain); }

  uint32_t k0_ = 0x12345678u;
  uint32_t k1_ = 0x23456789u;
  uint32_t k2_ = 0x34567890u;
};

}  // namespace marvis::zip
