/*
 * Checks the value cipher: its published initial tables, a key schedule compared with one rebuilt
 * here from TransformBlock, known answers, and EncryptValue/DecryptValue, which store text as
 * Base64 of whole 8-byte blocks. Keys come from CountingKey, the all-zero and all-0xFF keys and
 * the two key boxes, whose GetKey fills a TCipherKey. Decryption failures surface as
 * ECipherException with one of two fixed messages.
 */
#include "facilities/cipher/value_cipher.h"

#include <gtest/gtest.h>

#include "facilities/cipher/blowfish_tables.h"
#include "facilities/cipher/key_boxes.h"

namespace marvis {
namespace {

TCipherKey CountingKey() {
  TCipherKey key{};
  for (uint8_t i = 0; i < 16; ++i)
    key[i] = i;
  return key;
}

TCipherKey ClientKey() {
  TCipherKey key{};
  TClientKey().GetKey(key);
  return key;
}

TEST(ValueCipher, InitialTablesAreThePublishedOnes) {
  EXPECT_EQ(cipher::kInitialP[0], 0x243F6A88u);
  EXPECT_EQ(cipher::kInitialP[1], 0x85A308D3u);
  EXPECT_EQ(cipher::kInitialS[0][0], 0xD1310BA6u);
  EXPECT_EQ(cipher::kInitialS[0][1], 0x98DFB5ACu);
  EXPECT_EQ(cipher::kInitialS[3][255], 0x3AC372E6u);  // the last digit group of the tables
}

// The key schedule step by step, every transform through TransformBlock.
TCipherContext ScheduleThroughTransformBlock(const TCipherKey& key) {
  TCipherContext c;
  c.P = cipher::kInitialP;
  c.S = cipher::kInitialS;
  // Each of the 18 P words takes the next four key bytes with the first byte highest and j
  // wrapping at 16, so four words use the whole key and P[4] starts again at key[0]; with
  // CountingKey, P[0] is XORed with 0x00010203.
  size_t j = 0;
  for (uint32_t& p : c.P) {
    uint32_t d = 0;
    for (int k = 0; k < 4; ++k, j = (j + 1) % 16)
      d = d << 8 | key[j];
    p ^= d;
  }
  // The block starts at zero and is never reset: each transform encrypts the previous output,
  // whose two halves, read little-endian, replace the next pair of P words and then of each S-box,
  // 9 + 4 × 128 = 521 transforms in all.
  uint8_t block[8] = {};
  auto next = [&](uint32_t& left, uint32_t& right) {
    TransformBlock(c, block, true);
    // block[3] is widened before the shift because a byte promoted to int and shifted by 24 would
    // overflow for values of 128 and up.
    left = block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24;
    right = block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t>(block[7]) << 24;
  };
  for (size_t i = 0; i < 18; i += 2)
    next(c.P[i], c.P[i + 1]);
  for (auto& box : c.S)
    for (size_t i = 0; i < 256; i += 2)
      next(box[i], box[i + 1]);
  return c;
}

TEST(ValueCipher, KeyScheduleEqualsTheStepByStepSchedule) {
  TCipherKey server{};
  TServerKey().GetKey(server);
  TCipherKey ones;
  ones.fill(0xFF);
  for (const TCipherKey& key : {TCipherKey{}, CountingKey(), ClientKey(), server, ones}) {
    TCipherContext fast;
    KeySchedule(fast, key);
    TCipherContext reference = ScheduleThroughTransformBlock(key);
    EXPECT_EQ(fast.P, reference.P);
    EXPECT_EQ(fast.S, reference.S);
  }
}

TEST(ValueCipher, KeyScheduleOfTheZeroKey) {
  // With a zero key P keeps its initial words; the first transform of the zero block is then
  // L = P0^P2^...^P16 and R = P1^P3^...^P17 of those words, and becomes P[0] and P[1].
  uint32_t even = 0, odd = 0;
  for (size_t i = 0; i < 18; ++i)
    (i % 2 ? odd : even) ^= cipher::kInitialP[i];
  TCipherContext context;
  KeySchedule(context, TCipherKey{});
  EXPECT_EQ(context.P[0], even);
  EXPECT_EQ(context.P[1], odd);
  EXPECT_EQ(context.P[0], 0x0D434CEEu);  // worked out from the nine even words above
  EXPECT_EQ(context.P[1], 0xBA799B04u);
}

TEST(ValueCipher, KnownAnswersForACountingKey) {
  // Computed with an independent model of the transform and schedule.
  TCipherContext context;
  KeySchedule(context, CountingKey());
  EXPECT_EQ(context.P[0], 0x0D424EEDu);
  EXPECT_EQ(context.P[1], 0xBE7C9D03u);
  EXPECT_EQ(context.S[0][0], 0xE4B4B3ACu);
  EXPECT_EQ(EncryptValue("1234567", CountingKey()), "T06HXRZZ1Y0=");
  EXPECT_EQ(EncryptValue("http://127.0.0.1:8080", CountingKey()),
            "FgjAGRlAzbtMS5pZDV/Mu0REhFETb+KP");
}

TEST(ValueCipher, BothDirectionsOfTheBlockTransformAgree) {
  TCipherContext context;
  KeySchedule(context, ClientKey());
  // Both copies hold (seed × 37 + i × 11) mod 256, e.g. seed 7 and i 7 give 336, stored as 80; the
  // direction flag must not change the result for any of these blocks.
  for (uint8_t seed = 0; seed < 8; ++seed) {
    uint8_t a[8], b[8];
    for (uint8_t i = 0; i < 8; ++i)
      a[i] = b[i] = static_cast<uint8_t>(seed * 37 + i * 11);
    TransformBlock(context, a, true);
    TransformBlock(context, b, false);
    EXPECT_TRUE(std::equal(a, a + 8, b)) << int(seed);
  }
}

TEST(ValueCipher, RoundTripsAndStoredLengths) {
  struct Case {
    size_t length;
    size_t stored_length;
    size_t padding;  // "=" at the end: one for a block (8 bytes), two for two blocks
  };
  // The stored bytes are floor(n / 8) + 1 blocks: 0 or 7 bytes give 8 bytes and 12 characters, 8
  // or 9 give 16 bytes and 24, and 100 gives 13 blocks, 104 bytes and 140 characters. The "="
  // count is 3 minus the byte count mod 3, e.g. 104 mod 3 = 2 gives one.
  const Case kCases[] = {{0, 12, 1}, {1, 12, 1}, {7, 12, 1}, {8, 24, 2}, {9, 24, 2}, {100, 140, 1}};
  TCipherKey keys[3] = {CountingKey(), ClientKey(), {}};
  TServerKey().GetKey(keys[2]);
  for (const TCipherKey& key : keys) {
    for (const Case& c : kCases) {
      std::string text;
      for (size_t i = 0; i < c.length; ++i)
        text += static_cast<char>(0xB0 + i % 40);  // GBK-ish
      std::string stored = EncryptValue(text, key);
      EXPECT_EQ(stored.size(), c.stored_length) << c.length;
      EXPECT_EQ(stored.size() - stored.find_last_not_of('=') - 1, c.padding) << stored;
      EXPECT_EQ(DecryptValue(stored, key), text) << c.length;
    }
  }
}

TEST(ValueCipher, OnePlainBitFlipsOneCipherBit) {
  const std::string text = "abcdefghijkl";
  // A flipped plain bit may flip only the same output bit, so TransformStream must XOR the text
  // with a stream that does not depend on the text; every fifth of the 96 bits is tried.
  const std::string base = TransformStream(text, ClientKey(), true);
  for (size_t bit = 0; bit < text.size() * 8; bit += 5) {
    std::string flipped = text;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    std::string out = TransformStream(flipped, ClientKey(), true);
    for (size_t i = 0; i < out.size(); ++i) {
      uint8_t diff = static_cast<uint8_t>(out[i] ^ base[i]);
      EXPECT_EQ(diff, i == bit / 8 ? 1 << (bit % 8) : 0) << "bit " << bit << " byte " << i;
    }
  }
}

TEST(ValueCipher, MalformedStoredTexts) {
  const TCipherKey key = ClientKey();
  const std::string good = EncryptValue("http://site", key);
  struct Case {
    const char* label;
    std::string stored;
    const char* error;
  };
  // A trailing CRLF, an inner blank, and the characters just below "+" and just above "z" all
  // raise the Base64 error; empty input and "AAAAAA==", which decodes to 4 bytes, are shorter than
  // a block and raise the format error.
  const Case kCases[] = {
      {"trailing line break", good + "\r\n", "Invalid Base64 Character"},
      {"blank inside", good.substr(0, 4) + " " + good.substr(5), "Invalid Base64 Character"},
      {"character below +", "AAA*", "Invalid Base64 Character"},
      {"character above z", "AAA{", "Invalid Base64 Character"},
      {"empty", "", "Invalid file format"},
      {"shorter than a block", "AAAAAA==", "Invalid file format"},
  };
  for (const Case& c : kCases) {
    try {
      (void)DecryptValue(c.stored, key);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const ECipherException& e) {
      EXPECT_STREQ(e.what(), c.error) << c.label;
    }
  }
}

TEST(ValueCipher, SixteenCharactersOfTwelveBytesReadAsOneBlock) {
  const TCipherKey key = ClientKey();
  std::string block = TransformStream("abc", key, true);  // one block, count 3
  // The 8 bytes of the block plus the 4 of "tail" make 12 bytes, or 16 characters; the 4 bytes
  // short of a second block are not read as data.
  std::string stored = Base64Encode(block + "tail");      // 12 bytes, 16 characters
  ASSERT_EQ(stored.size(), 16u);
  EXPECT_EQ(DecryptValue(stored, key), "abc");
}

TEST(ValueCipher, WrongKeyNeverReadsPastTheBlock) {
  // With a wrong key the count byte is random; above 7 it is a failure, never an overread.
  int failures = 0;
  // Decrypts under 64 variants of CountingKey whose first byte runs from 1 to 64. The decrypted
  // count byte then decides: a result has at most 7 bytes, otherwise the format error is raised,
  // and at least one key must hit that error.
  for (int i = 0; i < 64; ++i) {
    TCipherKey other = CountingKey();
    other[0] = static_cast<uint8_t>(i + 1);
    try {
      std::string plain = DecryptValue(EncryptValue("value", ClientKey()), other);
      EXPECT_LE(plain.size(), 7u);
    } catch (const ECipherException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

TEST(KeyBoxes, GiveTheSameDistinctKeysEveryTime) {
  TCipherKey a{}, b{}, c{};
  TClientKey().GetKey(a);
  TClientKey().GetKey(b);
  TServerKey().GetKey(c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, TCipherKey{});
  EXPECT_NE(c, TCipherKey{});
}

}  // namespace
}  // namespace marvis
