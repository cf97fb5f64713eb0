/*
 * Checks that the archive password builder gives 24 printable characters and gives the same result
 * on every call. It also checks that TZipFile throws EZipError from its constructor, with a fixed
 * message, when the archive is missing. Finally it checks that ReadEntry reports each failure as
 * false rather than throwing. Each ReadEntry case writes its own archive into a sandbox and reads
 * "config.ini" into a stream that already holds "junk". That way a case that reports success
 * without writing can be told apart from one that wrote.
 */
#include "facilities/archive/zip_file.h"

#include <gtest/gtest.h>

#include "facilities/archive/stdat_password.h"
#include "facilities/archive_fixtures.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

using platform::MemoryStream;

TEST(StdatPassword, IsTwentyFourStableCharacters) {
  std::string password = BuildStdatPassword();
  EXPECT_EQ(password.size(), 24u);
  // Building the password twice and comparing shows that the result does not vary between calls.
  EXPECT_EQ(password, BuildStdatPassword());
  for (char c : password)
    EXPECT_TRUE(c > ' ' && c < 0x7F) << "printable, so tools can take it";
}

TEST(ZipFile, MissingArchiveRaisesFromTheConstructor) {
  test::Sandbox sandbox;
  auto path = sandbox / "st.dat";
  try {
    TZipFile file(path);
    FAIL() << "opened a missing archive";
  } catch (const EZipError& e) {
    EXPECT_EQ(std::string(e.what()),
              "File \"" + path.string() + "\" not found - Native error: 00012");
  }
}

TEST(ZipFile, ReadEntryReportsEveryFailureAsFalse) {
  test::Sandbox sandbox;
  const std::string password = BuildStdatPassword();
  const std::string config = "[config]\r\nHomePage=abc\r\n" + std::string(3000, ';');
  struct Case {
    const char* label;
    std::vector<test::FixtureEntry> entries;
    std::string archive_password;
    bool damage;
    bool result;
    std::string content;
  };
  // Each case gives the entries to pack, the archive's password, whether to damage it, and the
  // expected result and content. The first two cases show that a capitalised root entry matches
  // the lowercase request while a copy inside a sub-folder does not.
  const Case kCases[] = {
      {"root entry in capitals", {{"CONFIG.INI", config}}, password, false, true, config},
      {"only in a sub-folder", {{"sub/config.ini", config}}, password, false, false, ""},
      {"damaged deflated data", {{"config.ini", config}}, password, true, false, ""},
      // Nobody to ask (no prompter installed, as in tools): the prompt counts as cancelled.
      {"other password, no prompter", {{"config.ini", config}}, "other", false, true, ""},
  };
  for (const Case& c : kCases) {
    auto path = sandbox / (std::string(c.label) + ".dat");
    test::WriteArchive(path, c.archive_password, c.entries);
    // One byte at a fixed offset is flipped after writing, which makes the damaged case's deflated
    // data unreadable.
    if (c.damage) test::FlipByte(path, 30 + 10 + 12 + 10);
    TZipFile file(path);
    MemoryStream stream;
    stream.Write("junk");
    stream.SetPosition(0);
    // Every case asks for the same lowercase name, so any difference in matching comes from how
    // the archive spells the entry.
    bool result = file.ReadEntry("config.ini", stream);
    EXPECT_EQ(result, c.result) << c.label;
    if (c.result) {
      // On success the stream is expected back at position 0, so a caller can read from the start
      // without rewinding.
      EXPECT_EQ(stream.Position(), 0u) << c.label;
      EXPECT_EQ(stream.Bytes().substr(0, c.content.size()), c.content) << c.label;
      // A true result with empty expected content is the cancelled-prompt case: success is
      // reported, but the preloaded "junk" must stay untouched.
      if (c.content.empty()) {
        EXPECT_EQ(stream.Bytes(), "junk") << c.label << ": nothing written";
      }
    }
  }
}

}  // namespace
}  // namespace marvis
