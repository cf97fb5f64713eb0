// Archives made to hurt the reader, as a package from the network could be: each is generated
// here, small, and must be refused (or read safely) without writing where it should not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "facilities/archive/entry_names.h"
#include "facilities/archive/zip_archiver.h"
#include "facilities/archive_fixtures.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

using platform::MemoryStream;
using test::RawArchive;
using test::ReadFile;

// Builds the deep names for the limit tests by concatenation; a count of zero gives an empty
// string.
std::string Repeat(const std::string& part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i)
    out += part;
  return out;
}

// Each test builds a raw archive in the sandbox, opens it with Open, and extracts below base_. It
// then inspects both the files made there and the failures that the error handler collected.
class ZipHostileTest : public ::testing::Test {
 protected:
  void Open(const std::filesystem::path& archive) {
    // Open has to be called again before each extraction, because the loop test below removes
    // base_ and reopens the archive for every case.
    zip_.FileName = archive;
    zip_.OpenArchive(TFileOpenMode::ReadDenyNone);
    zip_.BaseDir = base_;
    zip_.FlushFiles = false;
    // Returning Ignore lets extraction carry on past each refused entry, and failures_ keeps the
    // errors in the order they were raised, so tests can index them.
    zip_.OnProcessError = [this](TZipArchiver&, const EZipError& e, const std::string&) {
      failures_.push_back({e.Entry(), e.Message(), e.what()});
      return TErrorAction::Ignore;
    };
  }
  // Everything below the target folder (folders end in "/"); empty when it was never made.
  std::set<std::string> Below() const {
    std::set<std::string> found;
    std::error_code ec;
    // The error_code overload ends quietly when base_ does not exist, which is how a folder that
    // was never made yields an empty set.
    for (auto it = std::filesystem::recursive_directory_iterator(base_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      found.insert(it->path().lexically_relative(base_).generic_string() +
                   (it->is_directory() ? "/" : ""));
    return found;
  }

  struct Failure {
    std::string entry;
    ZipMessage message;
    std::string text;
  };
  test::Sandbox sandbox_;
  std::filesystem::path base_ = sandbox_ / "program";
  TZipArchiver zip_;
  std::vector<Failure> failures_;
};

TEST_F(ZipHostileTest, DeepOrLongNamesAreRefusedBeforeAnyFolderIsMade) {
  // 30,000 levels made memory and time grow with their square; the limit stops them at once.
  const std::string at_depth_limit = Repeat("d/", zip::kMaxNameDepth - 1) + "f";
  // Four 200-byte folder names with their slashes take 4 * 201 = 804 bytes, and the trailing 'm'
  // part fills the rest, so the name is exactly kMaxNameBytes long; appending "x" goes one byte
  // over.
  const std::string at_length_limit =
      Repeat(std::string(200, 'n') + "/", 4) + std::string(zip::kMaxNameBytes - 4 * 201, 'm');
  ASSERT_EQ(at_length_limit.size(), zip::kMaxNameBytes);
  struct Case {
    std::string name;
    bool refused;
  };
  const Case kCases[] = {
      {Repeat("a/", 30000) + "f", true}, {Repeat("b\\", 32000) + "f", true},
      {"c/" + at_depth_limit, true},     {at_length_limit + "x", true},
      {at_depth_limit, false},           {at_length_limit, false},
  };
  RawArchive archive;
  for (const Case& c : kCases)
    archive.Add(c.name, "x");
  archive.Write(sandbox_ / "deep.zip");
  Open(sandbox_ / "deep.zip");
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");

  // Exactly the four over-limit names fail, and the two names at the limits are extracted.
  ASSERT_EQ(failures_.size(), 4u);
  for (const Failure& f : failures_) {
    EXPECT_EQ(f.message, ZipMessage::EntryNameTooLong) << f.text;
    EXPECT_NE(f.text.find("is longer than 1024 bytes or deeper than 64 levels"), std::string::npos);
    EXPECT_LT(f.text.size(), 400u) << "the name is shortened in the message";
  }
  EXPECT_EQ(summary.Extracted, 2);
  // Only folders of the two accepted names may exist, which shows that refused names left no
  // partial folders behind.
  for (const std::string& top : Below())
    EXPECT_TRUE(top.starts_with("d/") || top.starts_with("n")) << top << " was made";
  EXPECT_EQ(ReadFile(base_ / at_depth_limit), "x");
  EXPECT_EQ(ReadFile(base_ / at_length_limit), "x");
}

TEST_F(ZipHostileTest, EntriesSharingBytesAreRefused) {
  RawArchive archive;
  archive.Add("first.txt", "before");
  // One stored megabyte listed forty times: forty megabytes out of one.
  RawArchive::Record bomb = archive.AddLocal("bomb.bin", std::string(1 << 20, '\0'));
  // Each listing reuses the same local record under a new name, so forty central entries point at
  // one set of stored bytes.
  for (int i = 0; i < 40; ++i) {
    bomb.name = "bomb" + std::to_string(i) + ".bin";
    archive.List(bomb);
  }
  // A record whose local header lies inside another entry's data.
  RawArchive::Record host = archive.AddLocal("host.bin", std::string(4000, 'h'));
  archive.List(host);
  RawArchive::Record inner = host;
  inner.name = "inner.bin";
  // Moving the offset 1000 bytes into host.bin's 4000 data bytes places inner.bin's header inside
  // that data.
  inner.local_offset += 1000;
  archive.List(inner);
  archive.Add("last.txt", "after");
  archive.Write(sandbox_ / "bomb.zip");
  Open(sandbox_ / "bomb.zip");

  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(summary.Extracted, 2);
  EXPECT_EQ(Below(), (std::set<std::string>{"first.txt", "last.txt"}));
  // The count is 40 bomb listings plus host.bin and inner.bin, 42 in all. Since failures_[0] is
  // bomb0.bin, even the first listing of shared bytes is refused, not only the later copies.
  ASSERT_EQ(failures_.size(), 42u);
  for (const Failure& f : failures_)
    EXPECT_EQ(f.message, ZipMessage::OverlappingEntry) << f.text;
  EXPECT_EQ(failures_[0].entry, "bomb0.bin");
  EXPECT_EQ(failures_[41].text,
            "Entry \"inner.bin\" overlaps another entry of the archive - Native error: 00025");

  MemoryStream stream;
  // Extracting a single bomb entry on its own also throws and writes nothing, so the overlap check
  // does not depend on a whole-archive pass.
  EXPECT_THROW((void)zip_.ExtractToStream("bomb7.bin", stream), EZipError);
  EXPECT_EQ(stream.Size(), 0u);
}

TEST_F(ZipHostileTest, AnExtractionThatWouldNotFitStopsBeforeWriting) {
  RawArchive archive;
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
    RawArchive::Record record = archive.AddLocal(name, "tiny");
    // Only the listed size is raised while the stored data stays four bytes, so the refusal can
    // come only from the listed sizes.
    record.uncompressed = uint64_t{1} << 50;  // a petabyte each, more than any disk here
    archive.List(record);
  }
  archive.Write(sandbox_ / "huge.zip");
  Open(sandbox_ / "huge.zip");
  try {
    (void)zip_.ExtractFiles("*.*", 10431, "");
    FAIL() << "the extraction started";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.Message(), ZipMessage::NotEnoughSpace);
    EXPECT_TRUE(std::string(e.what()).starts_with("Not enough free space in \"" +
                                                  sandbox_.root().string() + "\": "))
        << e.what();
  }
  // Not even the target folder is created.
  EXPECT_FALSE(std::filesystem::exists(base_));
}

TEST_F(ZipHostileTest, PermissionsTakeTheUmaskAndLinksBecomePlainFiles) {
  RawArchive archive;
  auto add = [&](const std::string& name, const std::string& data, uint8_t host,
                 uint32_t external) {
    RawArchive::Record record = archive.AddLocal(name, data);
    record.host = host;
    record.external = external;
    archive.List(record);
  };
  // For host 3 the upper 16 bits of the external attributes hold a Unix st_mode; for host 0 the
  // low bits are DOS attributes, where 0x01 marks read-only.
  add("tool", "#!/bin/sh\n", 3, 0100777u << 16);
  add("link", "/etc/passwd", 3, 0120777u << 16);
  add("setuid", "s", 3, 0104755u << 16);
  add("readonly.txt", "r", 0, 0x21);
  add("plain.txt", "p", 0, 0x20);
  archive.Write(sandbox_ / "modes.zip");

  struct Case {
    mode_t umask;
    mode_t tool, link, setuid, readonly, plain;
  };
  // With umask 022, the 0777 tool becomes 0755 and the setuid entry loses its special bit to
  // become 0755. The link becomes a plain 0644 file holding its target text, and the read-only DOS
  // entry becomes 0444.
  const Case kCases[] = {{022, 0755, 0644, 0755, 0444, 0644}, {077, 0700, 0600, 0700, 0400, 0600}};
  // The umask is process-wide, so it is saved here and restored after the loop to keep it from
  // affecting later tests.
  const mode_t saved = umask(022);
  for (const Case& c : kCases) {
    umask(c.umask);
    // Clearing the previous case's output makes every file new, so the current umask applies to
    // each one.
    std::filesystem::remove_all(base_);
    Open(sandbox_ / "modes.zip");
    (void)zip_.ExtractFiles("*.*", 10431, "");
    auto mode = [&](const char* name) {
      struct stat st {};
      // lstat is used so that a symbolic link would be seen as itself rather than followed.
      EXPECT_EQ(lstat((base_ / name).c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is a plain file";
      return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("tool"), c.tool);
    EXPECT_EQ(mode("link"), c.link);
    EXPECT_EQ(mode("setuid"), c.setuid);
    EXPECT_EQ(mode("readonly.txt"), c.readonly);
    EXPECT_EQ(mode("plain.txt"), c.plain);
    EXPECT_EQ(ReadFile(base_ / "link"), "/etc/passwd");
  }
  umask(saved);
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ZipHostileTest, ControlCharactersInNamesAreRefusedAndShownEscaped) {
  RawArchive archive;
  // The explicit length of 7 keeps the embedded NUL inside the name.
  archive.Add(std::string("a\0b.txt", 7), "nul");
  archive.Add("esc\x1B[2J.txt", "escape");
  archive.Add("ok.txt", "ok");
  archive.Write(sandbox_ / "names.zip");
  Open(sandbox_ / "names.zip");
  (void)zip_.ExtractFiles("*.*", 10431, "");
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_[0].text,
            "Entry name \"a\\x00b.txt\" holds control characters - Native error: 00024");
  // The entry name handed to the handler is escaped too, with each control byte written as \xNN.
  EXPECT_EQ(failures_[0].entry, "a\\x00b.txt");
  EXPECT_EQ(failures_[1].entry, "esc\\x1B[2J.txt");
  EXPECT_EQ(Below(), std::set<std::string>{"ok.txt"});
}

TEST_F(ZipHostileTest, ABackslashThatEndsAChineseCharacterSeparatesNothing) {
  const std::string bing = "\x95\x5C";  // 昞: its trail byte is the code of "\"
  RawArchive archive;
  archive.Add(bing + ".txt", "one");
  archive.Add("sub/" + bing, "two");
  archive.Write(sandbox_ / "gbk.zip");
  Open(sandbox_ / "gbk.zip");

  // Entry 1 ends in a byte equal to the backslash code, yet it is still treated as a file, not a
  // folder.
  EXPECT_FALSE(zip_.Entries()[1].IsFolder()) << "a name ending in the trail byte is a file";
  MemoryStream stream;
  // Lookup ignores case here: ".TXT" finds the entry stored as ".txt".
  EXPECT_TRUE(zip_.ExtractToStream(bing + ".TXT", stream));
  EXPECT_EQ(stream.Bytes(), "one");
  MemoryStream by_mask;
  EXPECT_TRUE(zip_.ExtractToStream("*.txt", by_mask)) << "a root entry for a mask";
  EXPECT_EQ(by_mask.Bytes(), "one");

  zip_.Recurse = false;  // only root entries: the first one is at the root
  TExtractSummary summary = zip_.ExtractFiles("*.txt", 10431, "");
  EXPECT_EQ(summary.Extracted, 1);
  zip_.Recurse = true;
  (void)zip_.ExtractFiles("*", 10431, "");
  EXPECT_EQ(Below(), (std::set<std::string>{"昞.txt", "sub/", "sub/昞"}));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ZipHostileTest, ANameCarriedTwiceReadsAsExtractionLeavesIt) {
  RawArchive archive;
  archive.Add("dup.txt", "first");
  archive.Add("DUP.TXT", "capitals");
  archive.Add("dup.txt", "second");
  archive.Add("sub/x.txt", "slash");
  archive.Add("sub\\x.txt", "backslash");
  archive.Write(sandbox_ / "dup.zip");
  Open(sandbox_ / "dup.zip");
  (void)zip_.ExtractFiles("*.*", 10431, "");

  struct Case {
    const char* asked;
    const char* content;
  };
  const Case kCases[] = {
      {"dup.txt", "second"},    // the last of the exact spelling, as on disk
      {"DUP.TXT", "capitals"},  // a case-sensitive disk keeps it apart
      {"Dup.Txt", "second"},    // no exact spelling: the last of the name
      {"sub/x.txt", "backslash"}, {"SUB\\X.TXT", "backslash"},
  };
  for (const Case& c : kCases) {
    MemoryStream stream;
    EXPECT_TRUE(zip_.ExtractToStream(c.asked, stream));
    EXPECT_EQ(stream.Bytes(), c.content) << c.asked;
  }
  EXPECT_EQ(ReadFile(base_ / "dup.txt"), "second");
  EXPECT_EQ(ReadFile(base_ / "DUP.TXT"), "capitals");
  // The backslash spelling came later in the archive, so on disk it replaced the slash spelling of
  // the same path.
  EXPECT_EQ(ReadFile(base_ / "sub/x.txt"), "backslash");
  // EntriesNamed ignores case and returns indexes in archive order, so all three spellings of
  // dup.txt are found.
  EXPECT_EQ(zip_.EntriesNamed("Dup.txt"), (std::vector<size_t>{0, 1, 2}));
}

TEST_F(ZipHostileTest, FailuresNameTheirEntry) {
  RawArchive archive;
  RawArchive::Record damaged = archive.AddLocal("sub/damaged.bin", "payload");
  // Flipping the lowest bit of the recorded CRC leaves the data intact but makes its check fail.
  damaged.crc ^= 1;
  archive.List(damaged);
  archive.Write(sandbox_ / "damaged.zip");
  Open(sandbox_ / "damaged.zip");
  (void)zip_.ExtractFiles("*.*", 10431, "");
  ASSERT_EQ(failures_.size(), 1u);
  // The reported name uses '\\' even though the archive stored '/'.
  EXPECT_EQ(failures_[0].entry, "sub\\damaged.bin");
  EXPECT_EQ(failures_[0].message, ZipMessage::DamagedEntry);

  MemoryStream stream;
  try {
    (void)zip_.ExtractToStream("SUB/DAMAGED.BIN", stream);
    FAIL() << "damaged data was read";
  } catch (const EZipError& e) {
    EXPECT_EQ(e.Entry(), "sub\\damaged.bin");
    EXPECT_STREQ(e.what(),
                 "Invalid size or check sum of file or unsupported compression format - Native "
                 "error: 00008");
  }
}

}  // namespace
}  // namespace marvis
