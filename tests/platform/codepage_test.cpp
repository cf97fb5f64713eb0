/*
 * Checks the conversions between GBK bytes and UTF-8. A table of pairs must convert both ways
 * unchanged. Bad GBK bytes must become replacement characters and bad UTF-8 must become question
 * marks, with good text after them kept.
 */
#include "platform/common/codepage.h"

#include <gtest/gtest.h>

namespace marvis::platform {
namespace {

// The fields are std::string rather than const char* so that the embedded zero byte of the last
// round-trip pair survives.
struct Case {
  const char* label;
  std::string gbk;
  std::string utf8;
};

// Pairs that convert both ways unchanged.
const Case kRoundTrips[] = {
    {"ascii", "config.ini", "config.ini"},
    {"empty", "", ""},
    {"chinese", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},          // 中文
    {"mixed", "v2.0 \xB5\xC7\xC2\xBC", "v2.0 \xE7\x99\xBB\xE5\xBD\x95"},  // 登录
    {"trail byte in ASCII range", "\x81\x41", "\xE4\xB8\x84"},            // 丄
    {"euro sign of code page 936", "\x80", "\xE2\x82\xAC"},
    {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};

TEST(CodePage, ConvertsBothWays) {
  for (const Case& c : kRoundTrips) {
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.label;
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.label;
  }
}

// One replacement is produced per bad unit, and conversion goes on at the next byte, so the blank
// and the text after it stay.
TEST(CodePage, BadGbkBytesBecomeReplacementCharacters) {
  const std::string r(kUtf8Replacement);
  const Case kCases[] = {
      {"lead byte at the end", "ab\xD6", "ab" + r},
      {"lead byte before a blank", "\xD6 x", r + " x"},
      {"0xFF twice", "\xFF\xFF", r + r},
      {"good text continues", "\xFF\xD6\xD0", r + "\xE4\xB8\xAD"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.label;
}

// Malformed bytes each give a '?', as the stray and overlong cases show, while one well-formed
// character that GBK lacks gives a single '?'.
TEST(CodePage, BadUtf8BecomesQuestionMarks) {
  const Case kCases[] = {
      {"truncated sequence", "a?", "a\xC3"},
      {"stray continuation bytes", "??x", "\x80\xBFx"},
      {"character outside GBK", "?ok", "\xF0\x9F\x98\x80ok"},  // an emoji
      {"overlong encoding", "??", "\xC0\xAF"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.label;
}

}  // namespace
}  // namespace marvis::platform
