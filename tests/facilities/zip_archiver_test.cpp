/*
 * Checks TZipArchiver on archives from three sources: the zip command-line tool, the fixture
 * writer WriteArchive, and RawArchive for records no writer makes, some of them patched byte by
 * byte afterwards. The fixture opens an archive on its own zip_ and reads single entries through
 * ExtractToStream; ExtractFiles writes under BaseDir and returns a TExtractSummary of extracted,
 * skipped and failed entries and whether it was aborted. OnPassword, OnProcessError,
 * OnFileProgress and OnOverallProgress decide passwords, failure actions and cancelling, and
 * several tests check when each is called relative to the files on disk.
 */
#include "facilities/archive/zip_archiver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "facilities/archive/zip_format.h"
#include "facilities/archive_fixtures.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

using platform::MemoryStream;
using test::FixtureEntry;
using test::ReadFile;
using test::WriteFile;

class ZipArchiverTest : public ::testing::Test {
 protected:
  // Opens `archive` with `password` on `zip_`.
  void Open(const std::filesystem::path& archive, const std::string& password = "pw") {
    zip_.FileName = archive;
    zip_.Password = password;
    zip_.OpenArchive(TFileOpenMode::ReadDenyNone);
  }
  std::string Read(std::string_view name) {
    MemoryStream stream;
    // A false result fails the test but still returns whatever the stream holds, so a later
    // comparison shows the content as well.
    EXPECT_TRUE(zip_.ExtractToStream(name, stream)) << name;
    return stream.Bytes();
  }
  // Every regular file below `folder`, relative, with "/" separators.
  static std::set<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::set<std::string> files;
    // Only regular files count, so empty folders and the folders made for folder entries never
    // appear in the result.
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files.insert(e.path().lexically_relative(folder).generic_string());
    return files;
  }

  test::Sandbox sandbox_;
  TZipArchiver zip_;
};

TEST_F(ZipArchiverTest, ReadsArchivesMadeByInfoZip) {
  const std::string text = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i)
      s += "line " + std::to_string(i) + " of a compressible text\n";
    return s;
  }();
  const std::string binary = test::RandomBytes(100000, 1);
  const std::string piped = test::RandomBytes(70000, 2);
  WriteFile(sandbox_ / "src/text.txt", text);
  WriteFile(sandbox_ / "src/image.bin", binary);
  WriteFile(sandbox_ / "src/sub/nested.txt", "nested\r\n");
  std::filesystem::create_directories(sandbox_ / "src/sub/empty");
  WriteFile(sandbox_ / "piped.in", piped);
  // "-n .bin" stores the picture uncompressed; "-" adds standard input as an entry whose sizes
  // are only known afterwards, so they follow the data in a descriptor.
  std::string dir = test::ShellQuote((sandbox_ / "src").string());
  // "-P pw" encrypts every entry with the fixture's default password, "-r" takes the tree below
  // the current folder, and the second call appends the piped entry named "-" to the same archive.
  auto made = test::RunCommand(
      "cd " + dir +
          " && zip -q -r -P pw -n .bin ../peer.zip . && zip -q -P pw ../peer.zip - < ../piped.in",
      true);
  ASSERT_EQ(made.exit_code, 0) << made.output;

  Open(sandbox_ / "peer.zip");
  EXPECT_EQ(Read("text.txt"), text);
  EXPECT_EQ(Read("image.bin"), binary);
  EXPECT_EQ(Read("sub/nested.txt"), "nested\r\n");
  // Lookup accepts "\" as well as "/" between folders.
  EXPECT_EQ(Read("sub\\nested.txt"), "nested\r\n");
  EXPECT_EQ(Read("-"), piped);
  // Four files: text.txt, image.bin, sub/nested.txt and "-"; folder entries are not counted.
  EXPECT_EQ(zip_.FileCount(), 4);

  for (const TZipEntry& entry : zip_.Entries()) {
    if (entry.IsFolder()) continue;
    EXPECT_TRUE(entry.IsEncrypted()) << entry.Name;
    if (entry.Name == "image.bin") {
      EXPECT_EQ(entry.Method, zip::kMethodStored);
    }
    if (entry.Name == "text.txt") {
      EXPECT_EQ(entry.Method, zip::kMethodDeflated);
    }
    if (entry.Name == "-") {
      EXPECT_TRUE(entry.Flags & zip::kFlagDataDescriptor);
    }
  }
}

TEST_F(ZipArchiverTest, BothPasswordCheckByteRules) {
  // Half random, half repeated "z", and the four named entries cover every pairing of stored or
  // deflated with or without a descriptor; the brace fields are name, data, attributes, deflate
  // and data_descriptor.
  const std::string data = test::RandomBytes(5000, 3) + std::string(5000, 'z');
  // Without a data descriptor the check byte is the CRC's high byte; with one, the time's.
  test::WriteArchive(sandbox_ / "own.zip", "pw",
                     {{"stored.bin", data, 0x20, false, false},
                      {"deflated.bin", data, 0x20, true, false},
                      {"stored-dd.bin", data, 0x20, false, true},
                      {"deflated-dd.bin", data, 0x20, true, true},
                      {"empty.txt", "", 0x20, true, false}});
  Open(sandbox_ / "own.zip");
  for (const char* name : {"stored.bin", "deflated.bin", "stored-dd.bin", "deflated-dd.bin"})
    EXPECT_EQ(Read(name), data) << name;
  EXPECT_EQ(Read("empty.txt"), "");
}

TEST_F(ZipArchiverTest, OpenFailuresCarryTheirMessages) {
  TZipArchiver blank;
  try {
    blank.OpenArchive(TFileOpenMode::ReadDenyNone);
    FAIL() << "a blank file name must not open";
  } catch (const EZipError& e) {
    // The message ends in " - Native error: " with its code as five digits, here 10, and
    // NativeCode returns the same number.
    EXPECT_STREQ(e.what(),
                 "File name is blank. Specify appropriate file name - Native error: 00010");
    EXPECT_EQ(e.NativeCode(), 10);
    EXPECT_EQ(e.Message(), ZipMessage::BlankFileName);
  }

  auto missing = sandbox_ / "st.dat";
  zip_.FileName = missing;
  try {
    zip_.OpenArchive(TFileOpenMode::ReadDenyNone);
    FAIL() << "a missing archive must not open";
  } catch (const EZipError& e) {
    EXPECT_EQ(std::string(e.what()),
              "File \"" + missing.string() + "\" not found - Native error: 00012");
    EXPECT_EQ(e.NativeCode(), 12);
  }
  EXPECT_FALSE(zip_.IsOpen());
}

TEST_F(ZipArchiverTest, DenyWriteSharingMeetsAWritersLock) {
  test::WriteArchive(sandbox_ / "renova.bug", "pw", {{"a.txt", "a"}});
  int writer = open((sandbox_ / "renova.bug").c_str(), O_RDWR);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);  // a program writing the file holds it exclusively
  zip_.FileName = sandbox_ / "renova.bug";
  // While another descriptor holds LOCK_EX, ReadDenyWrite fails but ReadDenyNone still opens, so
  // only ReadDenyWrite takes a lock of its own.
  EXPECT_THROW(zip_.OpenArchive(TFileOpenMode::ReadDenyWrite), EZipError);
  EXPECT_NO_THROW(zip_.OpenArchive(TFileOpenMode::ReadDenyNone));
  close(writer);

  // Once the writer has closed, ReadDenyWrite opens and holds a lock that a non-blocking LOCK_EX
  // from another descriptor cannot get until CloseArchive releases it.
  zip_.OpenArchive(TFileOpenMode::ReadDenyWrite);
  int other = open((sandbox_ / "renova.bug").c_str(), O_RDWR);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "writers wait while the archive is open";
  zip_.CloseArchive();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

TEST_F(ZipArchiverTest, TruncatedOrGarbageArchivesRaiseTheFacilityError) {
  test::WriteArchive(
      sandbox_ / "good.zip", "pw",
      {{"a.txt", std::string(3000, 'a')}, {"b/", ""}, {"b/c.bin", test::RandomBytes(2000, 4)}});
  const std::string good = ReadFile(sandbox_ / "good.zip");
  // Every prefix of the archive, plus noise: opening and reading either works or raises
  // EZipError; the sanitizer build turns any stray read into a failure.
  std::vector<std::string> damaged = {"", "PK", std::string(100, '\0'), test::RandomBytes(5000, 5)};
  for (size_t cut = 1; cut < good.size(); cut += 97)
    damaged.push_back(good.substr(0, cut));
  std::string bad_offsets = good;
  // rfind picks the last central record, and only the low byte of its little-endian offset field
  // changes.
  bad_offsets[bad_offsets.rfind("PK\x01\x02") + 42] =
      '\x7F';  // local header offset of the last entry
  damaged.push_back(bad_offsets);

  for (size_t i = 0; i < damaged.size(); ++i) {
    WriteFile(sandbox_ / "bad.zip", damaged[i]);
    TZipArchiver zip;
    zip.FileName = sandbox_ / "bad.zip";
    zip.Password = "pw";
    try {
      zip.OpenArchive(TFileOpenMode::ReadDenyNone);
      // Errors from single extractions are swallowed; an error from OpenArchive or Entries must be
      // DamagedArchive, and an exception of any other type ends the test as a failure.
      for (const TZipEntry& entry : zip.Entries()) {
        MemoryStream stream;
        try {
          (void)zip.ExtractToStream(entry.Name, stream);
        } catch (const EZipError&) {
        }
      }
    } catch (const EZipError& e) {
      EXPECT_TRUE(e.Message() == ZipMessage::DamagedArchive) << "case " << i << ": " << e.what();
    }
  }
}

TEST_F(ZipArchiverTest, FindsEntriesByNameWithoutRegardToCase) {
  test::WriteArchive(
      sandbox_ / "a.zip", "pw",
      {{"sub/config.ini", "in sub"}, {"CONFIG.INI", "at root"}, {"Sub/Other.txt", "other"}});
  Open(sandbox_ / "a.zip");
  struct Case {
    const char* wanted;
    const char* content;  // nullptr: not found
  };
  // Names match without regard to case and with either separator. "*.ini" gives the root
  // CONFIG.INI although sub/config.ini comes first, "other.txt" does not reach Sub/Other.txt and
  // "config" does not match config.ini, so a name without a folder matches root entries only and
  // never as a prefix.
  const Case kCases[] = {
      {"config.ini", "at root"}, {"sub\\config.ini", "in sub"}, {"SUB/OTHER.TXT", "other"},
      {"*.ini", "at root"},      {"other.txt", nullptr},        {"config", nullptr},
  };
  for (const Case& c : kCases) {
    MemoryStream stream;
    if (c.content) {
      EXPECT_TRUE(zip_.ExtractToStream(c.wanted, stream));
      EXPECT_EQ(stream.Bytes(), c.content) << c.wanted;
      continue;
    }
    try {
      (void)zip_.ExtractToStream(c.wanted, stream);
      ADD_FAILURE() << c.wanted << " must not be found";
    } catch (const EZipError& e) {
      // Not found raises code 15 and quotes the name as it was asked for.
      EXPECT_EQ(std::string(e.what()),
                "File \"" + std::string(c.wanted) + "\" not found - Native error: 00015");
    }
  }
}

TEST_F(ZipArchiverTest, RefusesDeflate64AndDamagedData) {
  const std::string data = test::RandomBytes(4000, 6);
  auto make = [&](const std::string& name, bool deflate) {
    test::WriteArchive(sandbox_ / name, "pw", {{"x.bin", data, 0x20, deflate}});
    return sandbox_ / name;
  };
  struct Case {
    const char* label;
    std::function<std::filesystem::path()> build;
    ZipMessage expected;
  };
  const Case kCases[] = {
      {"Deflate64",
       [&] {
         auto path = make("d64.zip", false);
         // Method 9 goes into both the local header (offset 8) and the central record (offset 10);
         // the unknown-method case patches only the central record.
         test::PatchFile(path, 8, "\x09");  // method in the local header
         test::PatchFile(path, test::FindInFile(path, "PK\x01\x02") + 10, "\x09");
         return path;
       },
       ZipMessage::Deflate64NotSupported},
      {"unknown method",
       [&] {
         auto path = make("bz.zip", false);
         test::PatchFile(path, test::FindInFile(path, "PK\x01\x02") + 10, "\x0C");
         return path;
       },
       ZipMessage::DamagedEntry},
      {"flipped data byte",
       [&] {
         auto path = make("flip.zip", true);
         // The 30-byte fixed local header, the 5-byte name "x.bin" and the 12-byte encryption
         // header come first, so this flips the 101st byte of the deflated data.
         test::FlipByte(path, 30 + 5 + 12 + 100);
         return path;
       },
       ZipMessage::DamagedEntry},
      {"CRC in the directory differs",
       [&] {
         auto path = make("crc.zip", false);
         // the check byte is the CRC's high byte, so change its low byte only
         test::FlipByte(path, test::FindInFile(path, "PK\x01\x02") + 16);
         return path;
       },
       ZipMessage::DamagedEntry},
  };
  for (const Case& c : kCases) {
    TZipArchiver zip;
    zip.FileName = c.build();
    zip.Password = "pw";
    zip.OpenArchive(TFileOpenMode::ReadDenyNone);
    MemoryStream stream;
    try {
      (void)zip.ExtractToStream("x.bin", stream);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const EZipError& e) {
      EXPECT_EQ(e.Message(), c.expected) << c.label << ": " << e.what();
    }
  }
  // Each ZipMessage has its own text and five-digit code, even for an error built directly.
  EXPECT_EQ(EZipError(ZipMessage::Deflate64NotSupported).what(),
            std::string("Deflate64 compression method is not supported - Native error: 00055"));
  EXPECT_EQ(EZipError(ZipMessage::DamagedEntry).what(),
            std::string("Invalid size or check sum of file or unsupported compression format - "
                        "Native error: 00008"));
}

TEST_F(ZipArchiverTest, NeverProducesMoreThanTheDeclaredSize) {
  // 16 MiB of zeros deflate to a few KiB; the directory claims 1000 bytes.
  auto path = sandbox_ / "bomb.zip";
  test::WriteArchive(path, "", {{"bomb.bin", std::string(16 << 20, '\0')}});
  // Offset 24 of the central record holds the uncompressed size; the bytes E8 03 00 00 set it to
  // 1000, against 16 << 20 = 16,777,216 real bytes.
  test::PatchFile(path, test::FindInFile(path, "PK\x01\x02") + 24,
                  std::string("\xE8\x03\x00\x00", 4));
  Open(path, "");
  MemoryStream stream;
  // Extraction must fail once the output would pass the declared size, and the stream may hold at
  // most those 1000 bytes.
  EXPECT_THROW((void)zip_.ExtractToStream("bomb.bin", stream), EZipError);
  EXPECT_LE(stream.Size(), 1000u);
}

TEST_F(ZipArchiverTest, WrongPasswordGoesThroughTheCallback) {
  test::WriteArchive(sandbox_ / "a.zip", "right", {{"secret.txt", "the secret"}, {"two.txt", "2"}});
  Open(sandbox_ / "a.zip", "wrong");

  MemoryStream unset;
  EXPECT_FALSE(zip_.ExtractToStream("secret.txt", unset)) << "no handler means Cancel";
  EXPECT_EQ(unset.Size(), 0u);

  std::vector<std::string> asked;
  // The handler is asked again after each rejected answer, here once with "still wrong" and once
  // with "right", both times with the same title and prompt.
  zip_.OnPassword = [&](TZipArchiver&, const std::string& title, const std::string& prompt,
                        std::string& password) {
    asked.push_back(title + "|" + prompt);
    password = asked.size() == 1 ? "still wrong" : "right";
    return true;
  };
  EXPECT_EQ(Read("secret.txt"), "the secret");
  EXPECT_EQ(asked, (std::vector<std::string>{"Password for \"secret.txt\"|Enter password: ",
                                             "Password for \"secret.txt\"|Enter password: "}));
  EXPECT_EQ(Read("two.txt"), "2") << "the accepted password is kept";
  EXPECT_EQ(asked.size(), 2u);

  // A wrong password again makes the handler needed; returning false cancels, ExtractToStream
  // returns false and nothing is written.
  zip_.Password = "wrong";
  zip_.OnPassword = [](TZipArchiver&, const std::string&, const std::string&, std::string&) {
    return false;
  };
  MemoryStream cancelled;
  EXPECT_FALSE(zip_.ExtractToStream("secret.txt", cancelled));
  EXPECT_EQ(cancelled.Size(), 0u);
}

TEST_F(ZipArchiverTest, ExtractsEverythingTheUpdaterShips) {
  using namespace zip;
  test::WriteArchive(sandbox_ / "pkg.zip", "pw",
                     {{"README", "no dot"},
                      {"hidden.txt", "h", kAttrHidden | kAttrArchive},
                      {"sys.dat", "s", kAttrSystem},
                      {"sub/", ""},
                      {"sub/deep/file.txt", "deep"},
                      {"sub/\xD6\xD0\xCE\xC4.txt", "chinese name"},
                      {"ro.txt", "read-only", kAttrReadOnly | kAttrArchive}});
  auto base = sandbox_ / "program";
  WriteFile(base / "README", "old version");
  // README is left read-only, so the extraction must replace a file it cannot write in place.
  std::filesystem::permissions(base / "README", std::filesystem::perms::owner_read);

  Open(sandbox_ / "pkg.zip");
  zip_.BaseDir = base;
  // "*.*" also picks README, which has no dot; the folder entry sub/ is not counted, leaving 6 of
  // the 7 entries extracted.
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(summary.Extracted, 6);
  EXPECT_EQ(summary.Failed + summary.Skipped, 0);
  EXPECT_EQ(FilesBelow(base),
            (std::set<std::string>{"README", "hidden.txt", "sys.dat", "sub/deep/file.txt",
                                   "sub/中文.txt", "ro.txt"}));
  EXPECT_EQ(ReadFile(base / "README"), "no dot") << "a read-only file is replaced";
  EXPECT_EQ(ReadFile(base / "sub/中文.txt"), "chinese name");

  struct stat st {};
  ASSERT_EQ(stat((base / "ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "the read-only attribute is applied";
  // The modification time comes from the entry's DOS date-time, so the expected value goes through
  // the same conversion.
  EXPECT_EQ(st.st_mtime, FromDosDateTime(ToDosDateTime(1700000000)));
}

TEST_F(ZipArchiverTest, AnUpdateKeepsProgramsRunnable) {
  // An entry made on Unix brings its permissions, set-id bits dropped; an entry that carries
  // none (made elsewhere, no permission bits, a link's) leaves those of the file it replaces.
  struct Case {
    const char* name;
    mode_t installed;  // 0: no file there before
    uint8_t host;
    uint32_t external;
    mode_t expected;
  };
  // The new DOS file gets 0666 under the 022 umask set below, i.e. 0644; 0x21 adds the read-only
  // bit to 0x20 and clears every write bit of 0755; 0120777 is a link's mode and brings no bits;
  // 0106755 carries the set-id bits 06000, which are dropped to leave 0755.
  const Case kCases[] = {
      {"dos", 0755, 0, 0x20, 0755},
      {"dos-read-only", 0755, 0, 0x21, 0555},
      {"dos-new", 0, 0, 0x20, 0644},
      {"kept-whole", 0775, 0, 0x20, 0775},
      {"unix-no-bits", 0755, 3, 0x20, 0755},
      {"unix-link", 0750, 3, 0120777u << 16, 0750},
      {"unix-executable", 0644, 3, 0100755u << 16 | 0x20, 0755},
      {"unix-plain", 0755, 3, 0100644u << 16 | 0x20, 0644},
      {"unix-set-id", 0600, 3, 0106755u << 16 | 0x20, 0755},
  };
  test::RawArchive archive;
  auto base = sandbox_ / "program";
  for (const Case& c : kCases) {
    // AddLocal writes the header and data; host and external change only in the directory record
    // passed to List.
    test::RawArchive::Record record = archive.AddLocal(c.name, std::string("new ") + c.name);
    record.host = c.host;
    record.external = c.external;
    archive.List(record);
    if (c.installed == 0) continue;
    WriteFile(base / c.name, "old");
    ASSERT_EQ(chmod((base / c.name).c_str(), c.installed), 0);
  }
  archive.Write(sandbox_ / "update.zip");
  auto mode = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(stat((base / name).c_str(), &st), 0) << name;
    // Masking with 07777 keeps the set-id bits, so a surviving one would show.
    return st.st_mode & 07777;
  };

  // A fixed umask of 022 keeps new-file modes independent of the environment; the old value is
  // restored after the second run.
  const mode_t saved = umask(022);
  Open(sandbox_ / "update.zip");
  zip_.BaseDir = base;
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(summary.Extracted, static_cast<int>(std::size(kCases)));
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadFile(base / c.name), std::string("new ") + c.name);
    EXPECT_EQ(mode(c.name), c.expected) << c.name;
  }

  // Without the entries' attributes every replaced file keeps its permissions.
  ASSERT_EQ(chmod((base / "unix-executable").c_str(), 0700), 0);
  zip_.SetAttributes = false;
  summary = zip_.ExtractFiles("*.*", 10431, "");
  umask(saved);
  EXPECT_EQ(summary.Extracted, static_cast<int>(std::size(kCases)));
  // 0700 was set just before this run, and dos-read-only keeps the 0555 left by the first run.
  EXPECT_EQ(mode("unix-executable"), 0700u);
  EXPECT_EQ(mode("dos-read-only"), 0555u);
}

TEST_F(ZipArchiverTest, SelectionByMaskAttributesAndSettings) {
  using namespace zip;
  test::WriteArchive(sandbox_ / "pkg.zip", "pw",
                     {{"a.txt", "a"},
                      {"h.txt", "h", kAttrHidden},
                      {"s.dat", "s", kAttrSystem},
                      {"sub/", ""},
                      {"sub/b.txt", "b"}});
  struct Case {
    const char* label;
    const char* mask;
    uint32_t filter;
    const char* exclusion;
    bool recurse;
    TStorePath store;
    std::set<std::string> files;
  };
  // Filter 0 leaves out the hidden and system entries, "*.TXT" matches lower-case names, "?.txt"
  // excludes single-letter .txt names in any folder, Recurse false keeps to the root, "sub\\*"
  // selects by folder, and NoPath writes sub/b.txt as b.txt directly in BaseDir.
  const Case kCases[] = {
      {"all",
       "*.*",
       10431,
       "",
       true,
       TStorePath::RelativePath,
       {"a.txt", "h.txt", "s.dat", "sub/b.txt"}},
      {"no hidden or system", "*", 0, "", true, TStorePath::RelativePath, {"a.txt", "sub/b.txt"}},
      {"mask", "*.TXT", 10431, "", true, TStorePath::RelativePath, {"a.txt", "h.txt", "sub/b.txt"}},
      {"exclusion", "*.*", 10431, "?.txt", true, TStorePath::RelativePath, {"s.dat"}},
      {"no recursion", "*.txt", 10431, "", false, TStorePath::RelativePath, {"a.txt", "h.txt"}},
      {"path mask", "sub\\*", 10431, "", true, TStorePath::RelativePath, {"sub/b.txt"}},
      {"no paths", "b.txt", 10431, "", true, TStorePath::NoPath, {"b.txt"}},
  };
  Open(sandbox_ / "pkg.zip");
  for (const Case& c : kCases) {
    // Each case extracts into a folder named by its label, so earlier results never count; a case
    // that extracts nothing may leave no folder, hence the exists check.
    auto base = sandbox_ / c.label;
    zip_.BaseDir = base;
    zip_.Recurse = c.recurse;
    zip_.StorePath = c.store;
    (void)zip_.ExtractFiles(c.mask, c.filter, c.exclusion);
    std::error_code ec;
    EXPECT_EQ(std::filesystem::exists(base, ec) ? FilesBelow(base) : std::set<std::string>{},
              c.files)
        << c.label;
  }
}

TEST_F(ZipArchiverTest, ExistingFilesAndTheOverwriteSettings) {
  test::WriteArchive(sandbox_ / "pkg.zip", "pw", {{"a.txt", "new"}, {"b.txt", "new"}});
  auto base = sandbox_ / "base";
  WriteFile(base / "a.txt", "old");
  WriteFile(base / "b.txt", "old");
  std::filesystem::permissions(base / "a.txt", std::filesystem::perms::owner_read);
  Open(sandbox_ / "pkg.zip");
  zip_.BaseDir = base;

  // With ReplaceReadOnly false, the read-only a.txt is skipped and counted as Skipped, while the
  // writable b.txt is replaced.
  zip_.ReplaceReadOnly = false;
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(ReadFile(base / "a.txt"), "old") << "read-only kept";
  EXPECT_EQ(ReadFile(base / "b.txt"), "new");
  EXPECT_EQ(summary.Skipped, 1);

  WriteFile(base / "b.txt", "old");
  zip_.ReplaceReadOnly = true;
  // With Never, existing files are kept whatever their attributes; b.txt was made old again just
  // before.
  zip_.OverwriteMode = TOverwriteMode::Never;
  (void)zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(ReadFile(base / "a.txt"), "old");
  EXPECT_EQ(ReadFile(base / "b.txt"), "old");
}

TEST_F(ZipArchiverTest, FileCountLeavesOutFolders) {
  test::WriteArchive(sandbox_ / "a.zip", "pw",
                     {{"one", "1"}, {"d1/", ""}, {"d1/two", "2"}, {"d2/", ""}, {"d2/three", "3"}});
  Open(sandbox_ / "a.zip");
  // Three files, while the d1/ and d2/ folder entries still appear in Entries.
  EXPECT_EQ(zip_.FileCount(), 3);
  EXPECT_EQ(zip_.Entries().size(), 5u);
}

struct Event {
  std::string kind;  // "file" or "overall"
  std::string name;
  TProgressPhase phase;
  double percent;
};

TEST_F(ZipArchiverTest, NotificationsFollowTheExtraction) {
  std::vector<Event> events;
  zip_.OnFileProgress = [&](TZipArchiver&, const std::string& name, double percent, TZipOperation,
                            TProgressPhase phase, bool&) {
    events.push_back({"file", name, phase, percent});
  };
  zip_.OnOverallProgress = [&](TZipArchiver&, double percent, TZipOperation, TProgressPhase phase,
                               bool&) {
    events.push_back({"overall", "", phase, percent});
  };

  // Folders only: the overall start and end, no file notification.
  test::WriteArchive(sandbox_ / "folders.zip", "pw", {{"a/", ""}, {"a/b/", ""}});
  Open(sandbox_ / "folders.zip");
  zip_.BaseDir = sandbox_ / "out1";
  (void)zip_.ExtractFiles("*.*", 10431, "");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase, TProgressPhase::Start);
  EXPECT_EQ(events[1].phase, TProgressPhase::End);
  EXPECT_EQ(events[1].percent, 100);
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_ / "out1/a/b"));

  // A file larger than one decompression chunk reports progress several times.
  events.clear();
  test::WriteArchive(sandbox_ / "big.zip", "pw",
                     {{"sub/big.bin", test::RandomBytes(700000, 7)}, {"small.txt", "x"}});
  Open(sandbox_ / "big.zip");
  zip_.BaseDir = sandbox_ / "out2";
  (void)zip_.ExtractFiles("*.*", 10431, "");
  std::vector<std::string> file_phases;
  double last_overall = -1;
  for (const Event& e : events) {
    if (e.kind == "file") {
      file_phases.push_back(e.name + ":" + std::to_string(static_cast<int>(e.phase)));
    } else {
      EXPECT_GE(e.percent, last_overall);
      last_overall = e.percent;
    }
  }
  EXPECT_EQ(events.front().kind, "overall");
  EXPECT_EQ(events.back().kind, "overall");
  EXPECT_EQ(events.back().phase, TProgressPhase::End);
  EXPECT_EQ(last_overall, 100);
  ASSERT_GE(file_phases.size(), 6u);
  // Entry names are reported with "\" between folders.
  EXPECT_EQ(file_phases.front(), "sub\\big.bin:0");
  EXPECT_EQ(std::count(file_phases.begin(), file_phases.end(), "sub\\big.bin:1"), 3)
      << "700000 bytes come in three chunks of at most 256 KiB";
  EXPECT_EQ(file_phases.back(), "small.txt:2");
}

TEST_F(ZipArchiverTest, CancellingStopsTheOperation) {
  test::WriteArchive(sandbox_ / "a.zip", "pw",
                     {{"big.bin", test::RandomBytes(600000, 8)}, {"after.txt", "x"}});
  Open(sandbox_ / "a.zip");
  zip_.BaseDir = sandbox_ / "out";
  // Cancels at the first overall Process event, during big.bin; its partial file is removed and
  // after.txt is never written.
  zip_.OnOverallProgress = [](TZipArchiver&, double, TZipOperation, TProgressPhase phase,
                              bool& cancel) { cancel = phase == TProgressPhase::Process; };
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_TRUE(summary.Aborted);
  EXPECT_EQ(FilesBelow(sandbox_ / "out"), std::set<std::string>{}) << "no partial file remains";
}

TEST_F(ZipArchiverTest, RefusesNamesThatLeaveTheTargetFolder) {
  // Each name would leave the base through "..", a root, a drive letter or mixed separators. The
  // base is three folders deep, so a file that escaped would still land inside the sandbox and
  // show up below its root.
  const char* kHostile[] = {"../evil1.txt", "a/../../evil2.txt",  "/abs3.txt",
                            "\\abs4.txt",   "C:\\evil5.txt",      "..\\evil6.txt",
                            "c:evil7.txt",  "a/..\\..\\evil8.txt"};
  std::vector<FixtureEntry> entries;
  for (const char* name : kHostile)
    entries.push_back({name, "bad"});
  entries.push_back({"good.txt", "good"});
  test::WriteArchive(sandbox_ / "slip.zip", "pw", entries);

  auto base = sandbox_ / "deep/er/base";
  Open(sandbox_ / "slip.zip");
  zip_.BaseDir = base;
  std::vector<std::string> errors;
  // Ignore lets extraction go on past each refused entry, so all eight are reported and good.txt
  // is still written.
  zip_.OnProcessError = [&](TZipArchiver&, const EZipError& e, const std::string&) {
    EXPECT_EQ(e.Message(), ZipMessage::UnsafeEntryName) << e.what();
    errors.push_back(e.what());
    return TErrorAction::Ignore;
  };
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(errors.size(), std::size(kHostile));
  EXPECT_EQ(summary.Failed, static_cast<int>(std::size(kHostile)));
  EXPECT_EQ(summary.Extracted, 1);
  EXPECT_EQ(FilesBelow(sandbox_.root()),
            (std::set<std::string>{"slip.zip", "deep/er/base/good.txt"}));
}

TEST_F(ZipArchiverTest, FailurePromptDecidesRetryIgnoreAbort) {
  test::WriteArchive(sandbox_ / "a.zip", "pw", {{"blocked/x.txt", "x"}, {"next.txt", "n"}});
  struct Case {
    const char* label;
    std::vector<TErrorAction> answers;  // empty: no handler
    bool x_written, next_written, aborted;
  };
  const Case kCases[] = {
      {"no handler aborts", {}, false, false, true},
      {"abort", {TErrorAction::Abort}, false, false, true},
      {"ignore", {TErrorAction::Ignore}, false, true, false},
      {"retry after the obstacle is gone", {TErrorAction::Retry}, true, true, false},
  };
  Open(sandbox_ / "a.zip");
  for (const Case& c : kCases) {
    auto base = sandbox_ / "out" / c.label;
    // A file named blocked stands where blocked/x.txt needs a folder, so creating that folder
    // fails with CannotCreateDirectory.
    WriteFile(base / "blocked", "a file where a folder must go");
    zip_.BaseDir = base;
    std::vector<std::string> texts;
    size_t answered = 0;
    // Reset on every case, so no handler from a previous case remains when answers is empty.
    zip_.OnProcessError = nullptr;
    if (!c.answers.empty())
      zip_.OnProcessError = [&](TZipArchiver&, const EZipError& e, const std::string& text) {
        EXPECT_EQ(e.Message(), ZipMessage::CannotCreateDirectory);
        texts.push_back(text);
        std::filesystem::remove(base / "blocked");  // a retry then succeeds
        // The obstacle is removed on every call, which matters only to Retry; calls beyond the
        // list repeat its last answer.
        return c.answers[std::min(answered++, c.answers.size() - 1)];
      };
    TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
    EXPECT_EQ(std::filesystem::exists(base / "blocked/x.txt"), c.x_written) << c.label;
    EXPECT_EQ(std::filesystem::exists(base / "next.txt"), c.next_written) << c.label;
    EXPECT_EQ(summary.Aborted, c.aborted) << c.label;
    if (!texts.empty()) {
      EXPECT_EQ(texts[0],
                "Cannot create directory \"" + (base / "blocked").string() +
                    "\" - Native error: 00020. File processing error, possibly disk is full");
    }
  }
}

// Files are flushed and renamed a window at a time, yet every notification keeps its order and
// meaning: an entry's end comes after its file is in place, a prompt after everything before
// it, and a cancel leaves every later file as it was, with no temporary file behind.
TEST_F(ZipArchiverTest, FilesFlushedTogetherStillAppearInEntryOrder) {
  // Entry i holds "new i" plus i × 900 bytes, so sizes grow from 5 bytes to 80106 for entry 89;
  // entry 50's target is a folder, and entry 75's end sets cancel.
  constexpr int kFiles = 90, kBlocked = 50, kCancelAt = 75;
  auto name = [](int i) { return "f/" + std::to_string(100 + i) + ".txt"; };
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < kFiles; ++i)
    entries.push_back({name(i), "new " + std::to_string(i) + std::string(size_t(i) * 900, 'n')});
  test::WriteArchive(sandbox_ / "a.zip", "pw", entries);
  auto base = sandbox_ / "base";
  for (int i = 0; i < kFiles; ++i)
    WriteFile(base / name(i), "old");
  std::filesystem::remove(base / name(kBlocked));
  std::filesystem::create_directory(base / name(kBlocked));  // no file can be written there

  Open(sandbox_ / "a.zip");
  zip_.BaseDir = base;
  auto is_new = [&](int i) { return ReadFile(base / name(i)) == entries[size_t(i)].data; };
  std::vector<std::string> phases;
  int ended = 0;
  zip_.OnFileProgress = [&](TZipArchiver&, const std::string& entry, double, TZipOperation,
                            TProgressPhase phase, bool& cancel) {
    if (phase == TProgressPhase::Process) return;
    phases.push_back(entry + (phase == TProgressPhase::Start ? " start" : " end"));
    if (phase != TProgressPhase::End) return;
    ++ended;
    // Names arrive as "f\1NN.txt", so substr(2) leaves "1NN.txt", stoi stops at the dot, and
    // subtracting 100 gives the index, e.g. "f\150.txt" gives 50.
    int i = std::stoi(entry.substr(2)) - 100;
    EXPECT_TRUE(is_new(i)) << entry << " is in place when its end is told";
    cancel = i == kCancelAt;
  };
  int prompted = 0;
  zip_.OnProcessError = [&](TZipArchiver&, const EZipError& error, const std::string&) {
    ++prompted;
    EXPECT_EQ(error.Entry(), "f\\" + std::to_string(100 + kBlocked) + ".txt");
    EXPECT_EQ(ended, kBlocked) << "every file before the failure is in place and told";
    for (int i = 0; i < kBlocked; ++i)
      EXPECT_TRUE(is_new(i)) << i;
    return TErrorAction::Ignore;
  };
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");

  EXPECT_TRUE(summary.Aborted);
  EXPECT_EQ(prompted, 1);
  EXPECT_EQ(summary.Extracted, kCancelAt);  // 0..75 but the blocked one
  EXPECT_EQ(summary.Failed, 1);
  std::vector<std::string> expected;
  for (int i = 0; i <= kCancelAt; ++i) {
    expected.push_back("f\\" + std::to_string(100 + i) + ".txt start");
    if (i != kBlocked) expected.push_back("f\\" + std::to_string(100 + i) + ".txt end");
  }
  EXPECT_EQ(phases, expected);
  for (int i = kCancelAt + 1; i < kFiles; ++i)
    EXPECT_EQ(ReadFile(base / name(i)), "old") << "after the cancel: " << i;
  std::set<std::string> expected_files;
  for (int i = 0; i < kFiles; ++i)
    if (i != kBlocked) expected_files.insert(name(i));
  // The blocked path is a folder, not a regular file, so it is absent from both sets.
  EXPECT_EQ(FilesBelow(base), expected_files) << "no temporary file remains";
}

TEST_F(ZipArchiverTest, AFailedEntryNeverCostsTheExistingFile) {
  test::WriteArchive(sandbox_ / "a.zip", "right", {{"a.txt", "new"}});
  auto base = sandbox_ / "base";
  WriteFile(base / "a.txt", "old");
  Open(sandbox_ / "a.zip", "wrong");
  zip_.BaseDir = base;
  // Wrong password and no OnPassword handler: the entry counts as Skipped and the existing a.txt
  // keeps its content.
  TExtractSummary summary = zip_.ExtractFiles("*.*", 10431, "");
  EXPECT_EQ(summary.Skipped, 1);
  EXPECT_EQ(ReadFile(base / "a.txt"), "old");
  EXPECT_EQ(FilesBelow(base), std::set<std::string>{"a.txt"}) << "no temporary file remains";
}

}  // namespace
}  // namespace marvis
