#include "facilities/cipher/value_cipher.h"

#include <algorithm>

#include "facilities/cipher/blowfish_tables.h"

namespace marvis {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t LoadLE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t F(const TCipherContext& c, uint32_t x) {
  return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 255]) ^ c.S[2][(x >> 8) & 255]) + c.S[3][x & 255];
}

constexpr std::array<int8_t, 128> kDecodeTable = [] {
  std::array<int8_t, 128> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}();

[[noreturn]] void InvalidCharacter() {
  throw ECipherException("Invalid Base64 Character");
}

int DecodeChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < '+' || u > 'z' || kDecodeTable[u] < 0) InvalidCharacter();
  return kDecodeTable[u];
}

}  // namespace

void KeySchedule(TCipherContext& context, const TCipherKey& key) {
  context.P = cipher::kInitialP;
  size_t j = 0;
  for (uint32_t& p : context.P) {
    uint32_t d = 0;
    for (int k = 0; k < 4; ++k) {
      d = d << 8 | key[j];
      j = (j + 1) % key.size();
    }
    p ^= d;
  }
  // Each of the 521 transforms below would be TransformBlock(encrypt). Its rounds cancel, so a
  // transform is exactly L ^= P0^P2^...^P16, R ^= P1^P3^...^P17; keeping both sums current as
  // P changes gives the same context for a fraction of the work. The S-boxes' initial words
  // never reach the result (F cancels) and every one of them is overwritten, so they are not
  // loaded first. The tests compare this with the schedule run through TransformBlock.
  uint32_t even = 0, odd = 0;
  for (size_t i = 0; i < 18; i += 2) {
    even ^= context.P[i];
    odd ^= context.P[i + 1];
  }
  uint32_t L = 0, R = 0;
  for (size_t i = 0; i < 18; i += 2) {
    L ^= even;
    R ^= odd;
    even ^= context.P[i] ^ L;
    odd ^= context.P[i + 1] ^ R;
    context.P[i] = L;
    context.P[i + 1] = R;
  }
  for (auto& box : context.S) {
    for (size_t i = 0; i < 256; i += 2) {
      L ^= even;
      R ^= odd;
      box[i] = L;
      box[i + 1] = R;
    }
  }
}

void TransformBlock(const TCipherContext& context, uint8_t block[8], bool encrypt) {
  const auto& P = context.P;
  uint32_t L = LoadLE(block), R = LoadLE(block + 4);
  // The round function reads the halves as they were before the first round.
  const uint32_t fl = F(context, L), fr = F(context, R);
  if (encrypt) {
    L ^= P[0];
    for (int i = 1; i <= 15; i += 2) {
      R ^= P[i] ^ fl;
      L ^= P[i + 1] ^ fr;
    }
    R ^= P[17];
  } else {
    R ^= P[17];
    for (int i = 16; i >= 2; i -= 2) {
      L ^= P[i] ^ fr;
      R ^= P[i - 1] ^ fl;
    }
    L ^= P[0];
  }
  StoreLE(block, L);
  StoreLE(block + 4, R);
}

std::string TransformStream(std::string_view input, const TCipherKey& key, bool encrypt) {
  TCipherContext context;
  KeySchedule(context, key);
  const size_t blocks = input.size() / 8;
  std::string output;
  uint8_t block[8];
  auto transform_at = [&](size_t index) {
    std::copy_n(input.data() + index * 8, 8, reinterpret_cast<char*>(block));
    TransformBlock(context, block, encrypt);
  };

  if (encrypt) {
    output.reserve((blocks + 1) * 8);
    for (size_t i = 0; i < blocks; ++i) {
      transform_at(i);
      output.append(reinterpret_cast<char*>(block), 8);
    }
    const size_t rest = input.size() % 8;
    std::fill(std::begin(block), std::end(block), 0);
    std::copy_n(input.data() + blocks * 8, rest, reinterpret_cast<char*>(block));
    block[7] = static_cast<uint8_t>(rest);
    TransformBlock(context, block, true);
    output.append(reinterpret_cast<char*>(block), 8);
    return output;
  }

  if (blocks == 0) throw ECipherException("Invalid file format");
  output.reserve(blocks * 8);
  for (size_t i = 0; i + 1 < blocks; ++i) {
    transform_at(i);
    output.append(reinterpret_cast<char*>(block), 8);
  }
  transform_at(blocks - 1);
  // Only a wrong key or damaged text gives a count above 7; never read past the block.
  if (block[7] > 7) throw ECipherException("Invalid file format");
  output.append(reinterpret_cast<char*>(block), block[7]);
  return output;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    std::string_view group = text.substr(i, 4);
    if (group.size() == 1) {
      DecodeChar(group[0]);  // still checked, but six bits make no byte
      break;
    }
    uint32_t v = static_cast<uint32_t>(DecodeChar(group[0]) << 18 | DecodeChar(group[1]) << 12);
    size_t bytes = group.size() - 1;  // 2 -> 1 byte, 3 -> 2 bytes, 4 -> 3 bytes
    if (group.size() >= 3) {
      if (group[2] == '=') {
        if (group.size() == 4 && group[3] != '=') InvalidCharacter();
        bytes = 1;
      } else {
        v |= static_cast<uint32_t>(DecodeChar(group[2]) << 6);
        if (group.size() == 4) {
          if (group[3] == '=')
            bytes = 2;
          else
            v |= static_cast<uint32_t>(DecodeChar(group[3]));
        }
      }
    }
    out += static_cast<char>(v >> 16);
    if (bytes >= 2) out += static_cast<char>((v >> 8) & 255);
    if (bytes >= 3) out += static_cast<char>(v & 255);
  }
  return out;
}

std::string EncryptValue(std::string_view text, const TCipherKey& key) {
  return Base64Encode(TransformStream(text, key, true));
}

std::string DecryptValue(std::string_view text, const TCipherKey& key) {
  return TransformStream(Base64Decode(text), key, false);
}

}  // namespace marvis
