/*
 * Tests the INI profile: lookups match section and key names ignoring case, and the first matching
 * key or section wins. Values are trimmed, and integers read in hexadecimal or fall back to the
 * default. Writes change only the one line they touch and keep the file's line-end style. Saving
 * replaces the file rather than rewriting it, refuses a read-only file, and a missing file reads
 * as empty.
 */
#include "platform/common/profile.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace marvis::platform {
namespace {

// CRLF line ends, a comment, a key before any section, EnableMsg given twice in different case, a
// hex and an unparsable number, a blank line, and a second, lower-case [setting] that alone holds
// FanShow.
const char kSample[] =
    "; settings of the client\r\n"
    "orphan=before any section\r\n"
    "[Setting]\r\n"
    "EnableMsg = 1 \r\n"
    "enablemsg=0\r\n"
    "Count=0x10\r\n"
    "Bad=12abc\r\n"
    "\r\n"
    "[UserInfo]\r\n"
    "UserName=ABCDEF0123456789\r\n"
    "[setting]\r\n"
    "FanShow=1\r\n";

TEST(Profile, ReadsWithPlatformSemantics) {
  Profile p = Profile::FromText(kSample);
  // EnableMsg = 1 comes before enablemsg=0, so the lookup stops at the first match and reads true.
  EXPECT_TRUE(p.ReadBool("SETTING", "ENABLEMSG", false)) << "names ignore case, first key wins";
  EXPECT_EQ(p.ReadString("Setting", "EnableMsg", ""), "1") << "values are trimmed";
  // "0x10" is read as hexadecimal, giving 16.
  EXPECT_EQ(p.ReadInteger("Setting", "Count", 0), 16);
  EXPECT_EQ(p.ReadInteger("Setting", "Bad", 5), 5) << "unparsable gives the default";
  EXPECT_EQ(p.ReadInteger("Setting", "Missing", -3), -3);
  // FanShow exists only under the later [setting], so the default false comes back.
  EXPECT_FALSE(p.ReadBool("Setting", "FanShow", false)) << "only the first [Setting] is read";
  EXPECT_EQ(p.ReadString("UserInfo", "UserName", ""), "ABCDEF0123456789");
  // A key above the first section header cannot be reached, not even with an empty section name.
  EXPECT_FALSE(p.Find("", "orphan").has_value());
  EXPECT_TRUE(p.SectionExists("userinfo"));
  EXPECT_FALSE(p.SectionExists("SkinConfig"));
}

TEST(Profile, LineEndsOfAllKinds) {
  // A lone \n, a lone \r and \r\n each end a line.
  Profile p = Profile::FromText("[a]\nx=1\r[b]\r\ny=2");
  EXPECT_EQ(p.ReadInteger("a", "x", 0), 1);
  EXPECT_EQ(p.ReadInteger("b", "y", 0), 2);
}

TEST(Profile, WritesTouchOnlyTheirLine) {
  struct Case {
    const char* label;
    const char* section;
    const char* key;
    std::string expected;
  };
  const std::string base = kSample;
  // Replaces the first occurrence of `from`, which must be present in the sample.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The rewritten line keeps the stored spelling "EnableMsg" and drops the spaces. A new key goes
  // after Bad=12abc, so the blank line stays below it. A new section is set off by a blank line.
  const Case kCases[] = {
      {"existing key keeps its spelling", "SETTING", "enablemsg",
       replaced("EnableMsg = 1 \r\n", "EnableMsg=V\r\n")},
      {"new key goes after the section's last line", "Setting", "New",
       replaced("Bad=12abc\r\n", "Bad=12abc\r\nNew=V\r\n")},
      {"new section is appended", "SkinConfig", "Color", base + "\r\n[SkinConfig]\r\nColor=V\r\n"},
  };
  for (const Case& c : kCases) {
    Profile p = Profile::FromText(base);
    p.WriteString(c.section, c.key, "V");
    EXPECT_EQ(p.Text(), c.expected) << c.label;
  }
}

TEST(Profile, KeepsTheFilesLineEndStyle) {
  // Line ends are \n, and the last line has none. Appending first ends that line with \n, then
  // adds a blank line and the section.
  Profile p = Profile::FromText("[Edition]\nv=1\nt=2");
  p.WriteString("Edition", "v", "v2.1");
  EXPECT_EQ(p.Text(), "[Edition]\nv=v2.1\nt=2");
  p.WriteString("Other", "k", "x");
  EXPECT_EQ(p.Text(), "[Edition]\nv=v2.1\nt=2\n\n[Other]\nk=x\n");
}

TEST(Profile, DeleteKeyRemovesOnlyThatLine) {
  // "S" and "A" match [s] and a=1 despite case.
  Profile p = Profile::FromText("[s]\r\na=1\r\nb=2\r\n");
  p.DeleteKey("S", "A");
  EXPECT_EQ(p.Text(), "[s]\r\nb=2\r\n");
}

TEST(Profile, SaveReplacesTheFileAtomically) {
  test::Sandbox sandbox;
  auto path = sandbox / "Config.ini";
  test::WriteFile(path, kSample);
  // A second name for the old file: an in-place rewrite would change it too.
  std::filesystem::create_hard_link(path, sandbox / "old.ini");

  WriteProfileString(path, "Setting", "FanShow", "1");
  EXPECT_EQ(test::ReadFile(sandbox / "old.ini"), kSample);
  Profile saved = Profile::FromFile(path);
  EXPECT_TRUE(saved.ReadBool("Setting", "FanShow", false));
  EXPECT_EQ(saved.ReadString("UserInfo", "UserName", ""), "ABCDEF0123456789");
  // Nothing but the file itself is left behind.
  size_t files = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(sandbox.root()))
    ++files;
  // Only Config.ini and old.ini remain, so no temporary file is left behind.
  EXPECT_EQ(files, 2u);
}

TEST(Profile, MissingFileReadsEmptyAndWriteCreatesIt) {
  test::Sandbox sandbox;
  auto path = sandbox / "Beta.ini";
  EXPECT_EQ(ReadProfileString(path, "Edition", "v", "none"), "none");
  // The file is created with CRLF line ends when there is none to copy.
  WriteProfileString(path, "Edition", "v", "v2.0 Build 160");
  EXPECT_EQ(test::ReadFile(path), "[Edition]\r\nv=v2.0 Build 160\r\n");
}

TEST(Profile, SaveIntoAMissingFolderFailsCleanly) {
  test::Sandbox sandbox;
  Profile p;
  p.WriteString("a", "b", "c");
  EXPECT_THROW(p.Save(sandbox / "no-such-folder" / "x.ini"), ProfileError);
}

TEST(Profile, AReadOnlyFileIsNotReplaced) {
  test::Sandbox sandbox;
  auto path = sandbox / "Config.ini";
  test::WriteFile(path, kSample);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  Profile p = Profile::FromFile(path);
  p.WriteString("Setting", "FanShow", "1");
  try {
    // The sandbox folder stays writable, yet Save must still refuse the file and leave both its
    // contents and its permissions as they were.
    p.Save(path);
    ADD_FAILURE() << "saved over a read-only file";
  } catch (const ProfileError& error) {
    EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
  }
  EXPECT_EQ(test::ReadFile(path), kSample);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read);
}

}  // namespace
}  // namespace marvis::platform
