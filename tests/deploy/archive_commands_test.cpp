// The deployment tool's archive commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "facilities/archive/zip_archiver.h"
#include "facilities/archive/zip_format.h"
#include "facilities/archive_fixtures.h"
#include "support/sandbox.h"

namespace marvis {
namespace {

using test::ReadFile;
using test::RunCommand;
using test::ShellQuote;
using test::WriteFile;

// Runs the deployment tool's archive commands as shell commands and checks their exit codes,
// output and files. The DeployPackage fixture builds a source tree with fixed modes and packs it
// with a password into pkg.zip; each of its tests then reads that archive back through Info-ZIP's
// unzip, through the client's TZipArchiver, or through the tool's own list, read, extract and test
// commands. Other tests build small archives with WriteArchive and damage single bytes to check
// how failures are reported. In these tests, exit code 2 marks a usage error and 1 marks a failed
// run.
std::string Deploy(const std::string& args) {
  return std::string(MARVIS_DEPLOY_EXE) + " " + args;
}

TEST(DeployArchive, EveryCommandHasHelp) {
  const char* kCommands[] = {"--help",
                             "package --help",
                             "archive --help",
                             "archive list --help",
                             "archive read --help",
                             "archive extract --help",
                             "archive test --help"};
  for (const char* command : kCommands) {
    auto result = RunCommand(Deploy(command));
    EXPECT_EQ(result.exit_code, 0) << command;
    EXPECT_NE(result.output.find("usage: marvis-deploy"), std::string::npos) << command;
  }
  // An unknown archive subcommand is a usage error.
  EXPECT_EQ(RunCommand(Deploy("archive frobnicate 2>/dev/null")).exit_code, 2);
  // package with no --password is refused as a usage error, before anything is packed.
  EXPECT_EQ(RunCommand(Deploy("package --out x.zip 2>/dev/null")).exit_code, 2)
      << "password required";
}

class DeployPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = sandbox_ / "src";
    WriteFile(src_ / "marvis", test::RandomBytes(150000, 11));
    WriteFile(src_ / "Beta.ini", "[Edition]\r\nv=v2.1\r\n");
    WriteFile(src_ / "skin/fMain.ini", std::string(5000, 'k'));
    WriteFile(src_ / "skin/中文.txt", "chinese");
    WriteFile(src_ / "readonly.txt", "ro");
    std::filesystem::create_directories(src_ / "empty");
    // Modes are set explicitly, so what gets packed does not depend on the umask the files were
    // created under.
    chmod((src_ / "marvis").c_str(), 0755);
    chmod((src_ / "Beta.ini").c_str(), 0644);
    chmod((src_ / "readonly.txt").c_str(), 0444);
    // The password holds a blank and an ampersand; the single quotes pass it to the tool as one
    // argument.
    auto packed = RunCommand(
        Deploy("package --password 'p&w d' --out " + ShellQuote((sandbox_ / "pkg.zip").string()) +
               " " + ShellQuote(src_.string())),
        true);
    ASSERT_EQ(packed.exit_code, 0) << packed.output;
  }
  test::Sandbox sandbox_;
  std::filesystem::path src_;
};

TEST_F(DeployPackage, InfoZipReadsItBackByteForByte) {
  auto out = sandbox_ / "unzipped";
  auto result = RunCommand("unzip -q -P 'p&w d' -d " + ShellQuote(out.string()) + " " +
                               ShellQuote((sandbox_ / "pkg.zip").string()),
                           true);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  for (const char* name : {"marvis", "Beta.ini", "skin/fMain.ini", "readonly.txt"})
    EXPECT_EQ(ReadFile(out / name), ReadFile(src_ / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(out / "empty"));
  struct stat st {};
  ASSERT_EQ(stat((out / "marvis").c_str(), &st), 0);
  // All three execute bits must survive, not only the owner's.
  EXPECT_EQ(st.st_mode & 0111, 0111u) << "the program stays executable for another reader too";
}

TEST_F(DeployPackage, StoresWhatTheUpdaterNeeds) {
  TZipArchiver zip;
  zip.FileName = sandbox_ / "pkg.zip";
  zip.OpenArchive(TFileOpenMode::ReadDenyNone);
  std::map<std::string, const TZipEntry*> by_name;
  for (const TZipEntry& e : zip.Entries())
    by_name[e.Name] = &e;
  // Seven entries: five files plus the folders "empty/" and "skin/", which is stored as an entry
  // of its own.
  ASSERT_EQ(by_name.size(), 7u);
  EXPECT_TRUE(by_name.count("skin/\xD6\xD0\xCE\xC4.txt")) << "names are stored in GBK";
  EXPECT_TRUE(by_name.at("empty/")->IsFolder());
  EXPECT_TRUE(by_name.at("skin/")->IsFolder());
  const TZipEntry& program = *by_name.at("marvis");
  EXPECT_EQ(program.Method, zip::kMethodDeflated);
  EXPECT_TRUE(program.IsEncrypted());
  EXPECT_EQ(by_name.at("readonly.txt")->DosAttributes() & zip::kAttrReadOnly, zip::kAttrReadOnly);
  // Packed from mode 0755, the owner can write, so the DOS read-only bit stays clear.
  EXPECT_EQ(program.DosAttributes() & zip::kAttrReadOnly, 0u);
  struct stat st {};
  stat((src_ / "marvis").c_str(), &st);
  // DOS time keeps only even seconds, so the expectation is the file's mtime passed through the
  // same conversion and back, not the raw mtime.
  EXPECT_EQ(zip::FromDosDateTime({program.ModDate, program.ModTime}),
            zip::FromDosDateTime(zip::ToDosDateTime(st.st_mtime)));

  // The Unix mode, type bits included, above the DOS attributes.
  EXPECT_EQ(program.HostSystem, zip::kHostUnix);
  // The full st_mode, type bits included, goes into the upper 16 bits; the low bits hold the
  // archive attribute.
  EXPECT_EQ(program.ExternalAttributes, st.st_mode << 16 | zip::kAttrArchive);
  const TZipEntry& folder = *by_name.at("empty/");
  stat((src_ / "empty").c_str(), &st);
  EXPECT_EQ(folder.HostSystem, zip::kHostUnix);
  EXPECT_EQ(folder.ExternalAttributes, st.st_mode << 16 | zip::kAttrFolder);
  // Regular-file type plus 0444 above; below them, read-only is set together with archive.
  EXPECT_EQ(by_name.at("readonly.txt")->ExternalAttributes,
            (S_IFREG | 0444u) << 16 | zip::kAttrArchive | zip::kAttrReadOnly);
}

TEST_F(DeployPackage, ExtractionGivesBackThePackedPermissionsWithinTheUmask) {
  struct Case {
    mode_t umask;
    mode_t program, plain, read_only;  // packed as 0755, 0644, 0444
  };
  // Extracted modes are the packed ones with the umask's bits removed: under 077, 0755 becomes
  // 0700 and 0644 becomes 0600.
  const Case kCases[] = {{022, 0755, 0644, 0444}, {077, 0700, 0600, 0400}};
  // umask returns the previous mask, which is restored once all cases have run.
  const mode_t saved = umask(022);
  for (const Case& c : kCases) {
    auto out = sandbox_ / ("extracted-" + std::to_string(c.umask));
    umask(c.umask);  // the extraction below inherits it
    auto extract = RunCommand(
        Deploy("archive extract --password 'p&w d' " + ShellQuote((sandbox_ / "pkg.zip").string()) +
               " " + ShellQuote(out.string())),
        true);
    // Put back to 022 straight after the command, so only the extraction runs under the case's
    // mask.
    umask(022);
    ASSERT_EQ(extract.exit_code, 0) << extract.output;
    auto mode = [&](const char* name) {
      struct stat st {};
      EXPECT_EQ(stat((out / name).c_str(), &st), 0) << name;
      // Masked with 07777 so the file-type bits are dropped and only permission bits are compared.
      return st.st_mode & 07777;
    };
    EXPECT_EQ(mode("marvis"), c.program) << "umask " << c.umask;
    EXPECT_EQ(mode("Beta.ini"), c.plain) << "umask " << c.umask;
    EXPECT_EQ(mode("readonly.txt"), c.read_only) << "umask " << c.umask;
  }
  umask(saved);
}

TEST_F(DeployPackage, ReadersGoThroughTheClientsArchiveReader) {
  std::string archive = ShellQuote((sandbox_ / "pkg.zip").string());
  auto list = RunCommand(Deploy("archive list --password 'p&w d' " + archive));
  EXPECT_EQ(list.exit_code, 0);
  // A listing line: the size right-aligned, then the method, whether it is encrypted, and the
  // name.
  EXPECT_NE(list.output.find("      150000  deflated   encrypted  marvis\n"), std::string::npos)
      << list.output;
  EXPECT_NE(list.output.find("skin/中文.txt\n"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("stored     plain      empty/\n"), std::string::npos) << list.output;

  // In the C++ source these are four backslashes; the unquoted shell turns them into two, and the
  // tool gets one, so the name matches despite the backslash separator and the different letter
  // case.
  auto read =
      RunCommand(Deploy("archive read --password 'p&w d' " + archive + " SKIN\\\\中文.TXT"));
  EXPECT_EQ(read.exit_code, 0);
  EXPECT_EQ(read.output, "chinese");

  auto out = sandbox_ / "extracted";
  auto extract = RunCommand(
      Deploy("archive extract --password 'p&w d' " + archive + " " + ShellQuote(out.string())));
  EXPECT_EQ(extract.exit_code, 0);
  // One line per extracted file, folders left out, with backslash separators.
  EXPECT_EQ(extract.output, "Beta.ini\nmarvis\nreadonly.txt\nskin\\fMain.ini\nskin\\中文.txt\n");
  EXPECT_EQ(ReadFile(out / "marvis"), ReadFile(src_ / "marvis"));
  EXPECT_EQ(ReadFile(out / "skin/中文.txt"), "chinese");

  auto tested = RunCommand(Deploy("archive test --password 'p&w d' " + archive));
  EXPECT_EQ(tested.exit_code, 0);
  // Only the five files are counted; the two folders are not.
  EXPECT_EQ(tested.output, "5 files OK, 0 failed\n");
}

// Both files fail with the wrong password while the folder entry, which has no data to check, is
// not reported.
TEST(DeployArchive, WrongPasswordFailsEachEntry) {
  test::Sandbox sandbox;
  test::WriteArchive(sandbox / "a.zip", "right",
                     {{"marvis", "m"}, {"skin/", ""}, {"skin/a.png", "a"}});
  std::string archive = ShellQuote((sandbox / "a.zip").string());
  // The redirections apply left to right: stderr goes to the captured pipe first, then stdout to
  // /dev/null, so output holds only the error lines.
  auto extract = RunCommand(Deploy("archive extract --password nope " + archive + " " +
                                   ShellQuote((sandbox / "x").string()) + " 2>&1 >/dev/null"));
  EXPECT_EQ(extract.exit_code, 1);
  EXPECT_EQ(extract.output,
            "wrong password: Password for \"marvis\"\n"
            "wrong password: Password for \"skin\\a.png\"\n");

  auto read = RunCommand(Deploy("archive read --password nope " + archive + " marvis 2>/dev/null"));
  EXPECT_EQ(read.exit_code, 1);
  // A failed read writes nothing to stdout.
  EXPECT_EQ(read.output, "");
}

TEST(DeployArchive, ExtractReportsFailedEntriesAndGoesOn) {
  test::Sandbox sandbox;
  test::WriteArchive(
      sandbox / "a.zip", "pw",
      {{"../escape.txt", "bad"}, {"ok.txt", "ok"}, {"missing.bin", "x", 0x20, false}});
  // Damage the CRC of the last entry in the directory.
  std::string bytes = ReadFile(sandbox / "a.zip");
  // rfind finds the last central directory header; 16 bytes past its signature is the CRC field,
  // after signature 4, made-by 2, needed 2, flags 2, method 2, time 2 and date 2.
  size_t central = bytes.rfind("PK\x01\x02");
  test::FlipByte(sandbox / "a.zip", central + 16);

  auto out = sandbox / "out";
  auto result =
      RunCommand(Deploy("archive extract --password pw " +
                        ShellQuote((sandbox / "a.zip").string()) + " " + ShellQuote(out.string())) +
                 " 2>" + ShellQuote((sandbox / "err.txt").string()));
  EXPECT_EQ(result.exit_code, 1);
  // Only ok.txt is written: the escaping name is refused and missing.bin fails its check, yet
  // extraction goes on after each.
  EXPECT_EQ(result.output, "ok.txt\n");
  EXPECT_EQ(ReadFile(sandbox / "err.txt"),
            "..\\escape.txt: Entry name \"..\\escape.txt\" leads outside the target folder - "
            "Native error: 00022\n"
            "missing.bin: Invalid size or check sum of file or unsupported compression format - "
            "Native error: 00008\n");
  // Nothing is created outside the target folder.
  EXPECT_FALSE(std::filesystem::exists(sandbox / "escape.txt"));
}

TEST(DeployArchive, EveryCopyOfANameIsTestedAndReadTakesTheCopyExtractLeaves) {
  test::Sandbox sandbox;
  // A second copy of "sub/a.txt", damaged, named the same, in capitals, or with a backslash.
  // Extraction writes the copies in order to the same file, except the capitals, which a
  // case-sensitive disk keeps apart; "read sub/a.txt" takes the copy that ends up in the file.
  struct Case {
    const char* second_name;
    bool read_gets_second;
  };
  const Case kCases[] = {{"sub/a.txt", true}, {"SUB/A.TXT", false}, {"sub\\a.txt", true}};
  for (const Case& c : kCases) {
    auto path = sandbox / "dup.zip";
    test::WriteArchive(path, "pw", {{"sub/a.txt", "first"}, {c.second_name, "second"}});
    test::FlipByte(path, ReadFile(path).rfind("PK\x01\x02") + 16);  // the second copy's CRC
    std::string archive = ShellQuote(path.string());

    auto tested = RunCommand(Deploy("archive test --password pw " + archive + " 2>&1"));
    // The damaged copy makes test fail overall, though the first copy passes.
    EXPECT_EQ(tested.exit_code, 1) << c.second_name;
    EXPECT_NE(tested.output.find("1 files OK, 1 failed\n"), std::string::npos) << tested.output;
    // Index 3 is the separator after "sub" or "SUB"; the report shows it as a backslash, so
    // "SUB/A.TXT" is looked for as "SUB\A.TXT".
    EXPECT_NE(tested.output.find(std::string(c.second_name).replace(3, 1, "\\") +
                                 ": Invalid size or check sum"),
              std::string::npos)
        << tested.output;

    auto read = RunCommand(Deploy("archive read --password pw " + archive + " sub/a.txt 2>" +
                                  ShellQuote((sandbox / "err.txt").string())));
    // The damaged copy's bytes come out before its check sum is found wrong.
    EXPECT_EQ(read.exit_code, c.read_gets_second ? 1 : 0) << c.second_name;
    EXPECT_EQ(read.output, c.read_gets_second ? "second" : "first") << c.second_name;
    // The duplicate-name note is written whichever copy is read.
    EXPECT_NE(ReadFile(sandbox / "err.txt").find("note: 2 entries carry this name"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace marvis
