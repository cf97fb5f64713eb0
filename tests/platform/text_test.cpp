/*
 * Tests the byte-string helpers in common/text.h: trimming, ASCII-only case folding and
 * comparison, line splitting, and integer and decimal parsing. Each check compares literal inputs
 * with fixed results, and several of them make sure that bytes above 0x7F pass through unchanged.
 */
#include "platform/common/text.h"

#include <gtest/gtest.h>

namespace marvis::platform {
namespace {

TEST(Text, TrimsBlanksAndControlCharacters) {
  // Control bytes such as 0x01 and 0x1F are trimmed along with the blanks.
  EXPECT_EQ(Trim(" \t\r\n abc \x01\x1F "), "abc");
  EXPECT_EQ(Trim("\xD6\xD0 "), "\xD6\xD0");  // GBK bytes are never blanks
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
}

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpper("Config.ini"), "CONFIG.INI");
  EXPECT_EQ(AsciiLower("B_Login"), "b_login");
  // 0x81 0x61 is one Chinese character whose trail byte looks like "a": it must stay.
  EXPECT_EQ(AsciiUpper("\x81\x61"
                       "a"),
            "\x81\x61"
            "A");
  // The trail bytes differ only in ASCII case, yet the texts must compare unequal, so a trail byte
  // is never folded.
  EXPECT_FALSE(SameTextAscii("\x81\x61", "\x81\x41"));
  EXPECT_TRUE(SameTextAscii("bclose", "BClose"));
  EXPECT_FALSE(SameTextAscii("BClose", "BClose "));
}

TEST(Text, SplitsLinesAtEveryKindOfBreak) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("\xCF\xC2\xD4\xD8"), Lines{"\xCF\xC2\xD4\xD8"});  // 下载: one line
  // Empty input still yields one empty line, and a trailing break yields a trailing empty line.
  EXPECT_EQ(SplitLines(""), Lines{""});
  EXPECT_EQ(SplitLines("a\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitLines("\r\n\r\n"), (Lines{"", "", ""})) << "CR LF is one break, not two";
}

TEST(Text, ParsesIntegersLikeTheProfileReaders) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // Hex takes a 0x, 0X or $ prefix. 0xFFFFFFFF wraps to -1 as 32 bits, while 0x123456789 needs 33
  // bits and 2147483648 exceeds INT32_MAX, so both fail. Leading blanks, trailing letters, and a
  // bare sign or prefix are rejected.
  const Case kCases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$FF0000", 0xFF0000},
      {"0xFFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"0x123456789", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"0x", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

TEST(Text, ParsesDecimals) {
  EXPECT_EQ(ParseDecimal("0.5"), 0.5);
  EXPECT_EQ(ParseDecimal("-1"), -1.0);
  EXPECT_EQ(ParseDecimal("+2e1"), 20.0);
  EXPECT_EQ(ParseDecimal("0,5"), std::nullopt);
  EXPECT_EQ(ParseDecimal("abc"), std::nullopt);
  EXPECT_EQ(ParseDecimal(""), std::nullopt);
  // 1e999 overflows a double, so it yields nullopt.
  EXPECT_EQ(ParseDecimal("1e999"), std::nullopt);
}

}  // namespace
}  // namespace marvis::platform
