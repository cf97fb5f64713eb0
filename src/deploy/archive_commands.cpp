/*
 * Implements the deployment tool's "package" and "archive" subcommands. RunArchiveCommand picks
 * one of four actions (list, read, test, extract) by its first argument and passes the remaining
 * arguments on. Each action parses its own options with CommandLine, opens the archive through
 * ArchiveReader and reports failures per entry on the error stream. ArchiveReader replaces the
 * interactive password prompt with a list of refused entry titles, which the actions drain through
 * ReportWrongPasswords after extracting. Entry names are stored in GBK: they are converted to
 * UTF-8 for printing, and a typed name is converted from UTF-8 to GBK before lookup.
 */
#include "deploy/archive_commands.h"

#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "deploy/command_line.h"
#include "deploy/package.h"
#include "deploy/terminal_text.h"
#include "deploy/zip_writer.h"
#include "facilities/archive/zip_archiver.h"
#include "facilities/archive/zip_format.h"
#include "platform/common/codepage.h"

namespace marvis::deploy {
namespace {

using platform::GbkToUtf8;

// Unknown codes are printed as "method-N" instead of failing, so a method numbered 12 lists as
// "method-12".
std::string MethodName(uint16_t method) {
  switch (method) {
    case zip::kMethodStored:
      return "stored";
    case zip::kMethodDeflated:
      return "deflated";
    case zip::kMethodDeflate64:
      return "deflate64";
    default:
      return "method-" + std::to_string(method);
  }
}

// Opens the archive for reading and turns the password prompt into a recorded failure: a
// deployment script has nobody to type a password.
class ArchiveReader {
 public:
  ArchiveReader(const std::string& path, const std::string& password) {
    archiver_.FileName = path;
    archiver_.OpenArchive(TFileOpenMode::ReadDenyWrite);
    archiver_.Password = password;
    // The handler records the entry's title and returns false, so the archiver gets no new
    // password and refuses the entry instead of waiting for input. The titles collect in
    // wrong_password_ until TakeWrongPasswords empties the list. The lambda captures this, so the
    // list it fills belongs to this reader object.
    archiver_.OnPassword = [this](TZipArchiver&, const std::string& title, const std::string&,
                                  std::string&) {
      wrong_password_.push_back(title);
      return false;
    };
  }
  TZipArchiver& archiver() { return archiver_; }
  // Returns and forgets the entries refused for a wrong password since the last call.
  std::vector<std::string> TakeWrongPasswords() { return std::exchange(wrong_password_, {}); }

 private:
  TZipArchiver archiver_;
  // Titles handed to OnPassword, in the order the archiver asked for them; emptied by each
  // TakeWrongPasswords.
  std::vector<std::string> wrong_password_;
};

// Streams an entry straight to a C stream (standard output), binary-safe.
class FileSink final : public platform::Stream {
 public:
  // The sink never closes or owns the FILE. A short fwrite throws, so a full disk or a closed pipe
  // stops the extraction instead of silently truncating the entry. Position and Size both report
  // the bytes written so far. Read returns 0 and SetPosition does nothing, so only forward writing
  // works.
  explicit FileSink(std::FILE* file) : file_(file) {}
  void Write(const void* data, size_t size) override {
    if (std::fwrite(data, 1, size, file_) != size) throw std::runtime_error("cannot write output");
    position_ += size;
  }
  using Stream::Write;
  size_t Read(void*, size_t) override { return 0; }
  uint64_t Position() const override { return position_; }
  void SetPosition(uint64_t) override {}
  uint64_t Size() const override { return position_; }

 private:
  std::FILE* file_;
  uint64_t position_ = 0;
};

// "ENTRY: message", so that every failure says which entry it was.
std::string ErrorLine(const EZipError& error) {
  // Both the message and the entry name are in GBK and are converted for the terminal. An error
  // that carries no entry prints its message alone.
  std::string line = GbkToUtf8(error.what());
  return error.Entry().empty() ? line : GbkToUtf8(error.Entry()) + ": " + line;
}

// Because the reader's list is emptied here, each refused title is printed once, even when this is
// called after every entry.
void ReportWrongPasswords(ArchiveReader& reader, std::ostream& err) {
  for (const std::string& title : reader.TakeWrongPasswords())
    err << "wrong password: " << GbkToUtf8(title) << "\n";
}

// Each row is formatted with snprintf: the size is right-aligned in 12 columns, and the method and
// encryption are left-aligned in 9 columns each. A 1500-byte deflated encrypted entry starts as "
// 1500  deflated   encrypted  ". The widest possible size has 20 digits, giving 44 characters, so
// it still fits the 64-byte buffer.
int ArchiveList(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl("archive list --password P ARCHIVE",
                 "Lists every entry of ARCHIVE: size, method, encryption and name.");
  cl.Option("password", "P", "password of the archive (needed to open it the way the updater does)")
      .Positional("ARCHIVE", "the ZIP archive");
  // Parse returns false both after help and after a usage error; ExitCode then gives 0 or 2.
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  ArchiveReader reader(cl.Positionals()[0], cl.Value("password"));
  for (const TZipEntry& entry : reader.archiver().Entries()) {
    char line[64];
    std::snprintf(line, sizeof line, "%12llu  %-9s  %-9s  ",
                  static_cast<unsigned long long>(entry.UncompressedSize),
                  MethodName(entry.Method).c_str(), entry.IsEncrypted() ? "encrypted" : "plain");
    out << line << ForDisplay(GbkToUtf8(entry.Name), out) << "\n";
  }
  return kExitOk;
}

int ArchiveRead(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl("archive read --password P ARCHIVE ENTRY",
                 "Writes the bytes of one entry of ARCHIVE to standard output. When several\n"
                 "entries carry the name, the last one is read: the one extraction leaves.");
  cl.Option("password", "P", "password of the encrypted entries")
      .Positional("ARCHIVE", "the ZIP archive")
      .Positional("ENTRY", "entry name, folders separated by / or \\, any letter case");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  ArchiveReader reader(cl.Positionals()[0], cl.Value("password"));
  // EntriesNamed is used only to count duplicates for the note; the extraction itself is done by
  // name.
  const std::string name = platform::Utf8ToGbk(cl.Positionals()[1]);
  if (size_t count = reader.archiver().EntriesNamed(name).size(); count > 1)
    err << "note: " << count << " entries carry this name; this is the last of them, the one "
        << "extraction leaves on disk\n";
  // Anything buffered in `out` is flushed first, so it cannot land after or inside the entry's
  // bytes, which go straight to stdout. stdout is flushed again before error text is written,
  // whether the extraction fails or not.
  out.flush();
  FileSink sink(stdout);
  // If ExtractToStream returns false without throwing, the refused-password titles are printed and
  // the exit code is 1.
  bool complete = false;
  try {
    complete = reader.archiver().ExtractToStream(name, sink);
  } catch (const EZipError& error) {
    std::fflush(stdout);
    err << ErrorLine(error) << "\n";
    return kExitFailure;
  }
  std::fflush(stdout);
  ReportWrongPasswords(reader, err);
  return complete ? kExitOk : kExitFailure;
}

// Folder entries count as neither good nor bad. A thrown EZipError counts as one failure and the
// loop moves on to the next entry. For example, three files with one throwing print "2 files OK, 1
// failed" and return 1. An archive with no files prints "0 files OK, 0 failed" and returns 0.
int ArchiveTest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl("archive test --password P ARCHIVE",
                 "Decrypts and decompresses every file of ARCHIVE and checks its size and CRC,\n"
                 "writing nothing. Prints one line per damaged entry and a summary.");
  cl.Option("password", "P", "password of the encrypted entries")
      .Positional("ARCHIVE", "the ZIP archive");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  ArchiveReader reader(cl.Positionals()[0], cl.Value("password"));
  int good = 0, bad = 0;
  const std::vector<TZipEntry>& entries = reader.archiver().Entries();
  // By position, not by name: an entry whose name an earlier one already carries is tested too.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsFolder()) continue;
    platform::NullStream nowhere;
    try {
      if (reader.archiver().ExtractEntryToStream(i, nowhere))
        ++good;
      else
        ++bad;
    } catch (const EZipError& error) {
      err << ErrorLine(error) << "\n";
      ++bad;
    }
    // Draining after every entry puts each wrong-password line next to that entry's other errors.
    ReportWrongPasswords(reader, err);
  }
  out << good << " files OK, " << bad << " failed\n";
  return bad == 0 ? kExitOk : kExitFailure;
}

// The two handlers capture `out` and `err` by reference and are only called during ExtractFiles
// below. A progress line is printed only at the End phase, so there is one line per finished file.
// The error handler prints the error and returns Ignore, so the extraction continues with the next
// entry. The exit code is 0 only when the summary shows no failed entries, no skipped entries and
// no abort.
int ArchiveExtract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl(
      "archive extract --password P ARCHIVE DIR",
      "Extracts every entry of ARCHIVE below DIR, as the updater does, printing one\n"
      "line per file. Failed entries are reported and skipped; the exit code is then 1.");
  cl.Option("password", "P", "password of the encrypted entries")
      .Flag("no-flush", "do not flush each file to disk before closing it (faster, less safe)")
      .Positional("ARCHIVE", "the ZIP archive")
      .Positional("DIR", "target folder, created when missing");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  ArchiveReader reader(cl.Positionals()[0], cl.Value("password"));
  TZipArchiver& archiver = reader.archiver();
  archiver.BaseDir = cl.Positionals()[1];
  // Files are flushed to disk before closing unless --no-flush is given.
  archiver.FlushFiles = !cl.Has("no-flush");
  archiver.OnFileProgress = [&](TZipArchiver&, const std::string& name, double, TZipOperation,
                                TProgressPhase phase, bool&) {
    if (phase == TProgressPhase::End) out << GbkToUtf8(name) << "\n";
  };
  archiver.OnProcessError = [&](TZipArchiver&, const EZipError& error, const std::string&) {
    err << ErrorLine(error) << "\n";
    return TErrorAction::Ignore;
  };
  TExtractSummary summary = archiver.ExtractFiles("*.*", 10431, "");
  ReportWrongPasswords(reader, err);
  return summary.Failed == 0 && summary.Skipped == 0 && !summary.Aborted ? kExitOk : kExitFailure;
}

}  // namespace

// Both options are declared required, so Parse already rejects a missing one. An empty value given
// as "--password=" or "--password ''" passes Parse, because Parse checks only presence, and is
// refused here with exit code 2. Parse has no such check for --out.
int RunPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine cl("package --password P --out FILE DIR",
                 "Packs every file and folder below DIR into a password-protected ZIP archive\n"
                 "(deflated entries, folder entries, Unix permissions, DOS attributes and\n"
                 "times), as the updater reads its update package.");
  cl.Option("password", "P", "password for the traditional ZIP encryption", true)
      .Option("out", "FILE", "archive to write (replaced when it exists)", true)
      .Positional("DIR", "folder to pack");
  if (!cl.Parse(args, out, err)) return cl.ExitCode();
  if (cl.Value("password").empty()) {
    err << "marvis-deploy package: the password must not be empty\n";
    return kExitUsage;
  }
  PackageSummary summary =
      PackageFolder(cl.Positionals()[0], cl.Value("out"), cl.Value("password"), err);
  out << "packed " << summary.files << " files and " << summary.folders << " folders into "
      << cl.Value("out") << "\n";
  // The exit code is 0 once PackageFolder returns and the counts are printed.
  return kExitOk;
}

// The action table is static and built on the first call only. Help asked before any action prints
// the usage to `out` and returns 0. No arguments, or an unknown action, prints a message and the
// usage to `err` and returns 2. A "--help" after an action name goes to that action's own parser.
int RunArchiveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static const std::map<std::string, std::function<int(const std::vector<std::string>&,
                                                       std::ostream&, std::ostream&)>>
      kActions = {{"list", ArchiveList},
                  {"read", ArchiveRead},
                  {"extract", ArchiveExtract},
                  {"test", ArchiveTest}};
  bool asked_help = !args.empty() && (args[0] == "--help" || args[0] == "-h");
  auto action = args.empty() || asked_help ? kActions.end() : kActions.find(args[0]);
  if (action == kActions.end()) {
    std::ostream& to = asked_help ? out : err;
    if (args.empty())
      to << "marvis-deploy archive: an action is needed\n";
    else if (!asked_help)
      to << "marvis-deploy archive: unknown action \"" << args[0] << "\"\n";
    to << "usage: marvis-deploy archive list|read|extract|test [options] ARCHIVE ...\n\n"
          "Reads a ZIP archive with the reader the client and the updater use.\n\n"
          "  list      one line per entry: size, method, encryption, name\n"
          "  read      one entry's bytes on standard output\n"
          "  extract   every entry below a folder\n"
          "  test      check every entry without writing anything\n\n"
          "Run \"marvis-deploy archive ACTION --help\" for the options of an action.\n";
    return asked_help ? kExitOk : kExitUsage;
  }
  // The action name is dropped before passing the rest on. For example, {"read", "--password",
  // "x", "a.zip", "e"} calls ArchiveRead with {"--password", "x", "a.zip", "e"}.
  return action->second({args.begin() + 1, args.end()}, out, err);
}

}  // namespace marvis::deploy
