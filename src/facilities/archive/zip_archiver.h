// TZipArchiver: reads ZIP archives (stored and deflated entries, traditional PKWARE
// encryption) into streams or into a folder. It never writes or changes an archive.
//
// One instance is used by one thread at a time; notifications and prompts are raised on the
// thread that calls the operation. Failures raise EZipError (zip_error.h).
//
// Archives come from the network (the updater's package), so the reader holds to a few rules
// that no well-made archive notices: it never produces more bytes than an entry declares,
// refuses entries whose bytes overlap another entry's (one compressed stream listed many times
// is the classic archive bomb), refuses names that leave the target folder or are deeper or
// longer than zip::kMaxNameDepth / zip::kMaxNameBytes, creates no links, never sets set-id or
// sticky bits, and does not start an extraction that would not fit on the target's file system.
//
// Permissions of an extracted file: those an entry made on Unix carries, within the process's
// umask; for an entry that carries none, those of the file it replaces (so an update packed
// elsewhere leaves programs executable), else a new file's default within the umask; the DOS
// read-only attribute then takes the write bits away. Folders are created with the default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "facilities/archive/zip_error.h"
#include "platform/common/stream.h"

namespace marvis {

// How the archive file is shared while open. Linux has no share modes: deny-write takes a
// shared advisory lock (flock) on the file, so a writer that locks the file exclusively waits
// until the archive is closed; deny-none takes no lock. Neither blocks plain readers.
enum class TFileOpenMode { ReadDenyNone, ReadDenyWrite };

enum class TStorePath {
  NoPath,        // every file lands directly in BaseDir
  RelativePath,  // the entry's folders are kept below BaseDir
};

enum class TOverwriteMode {
  Always,  // an existing file is replaced without asking
  Never,   // an existing file is kept and the entry skipped
};

enum class TZipOperation { Extract };
enum class TProgressPhase { Start, Process, End };

// What the owner answers when one entry of ExtractFiles failed.
enum class TErrorAction { Abort, Retry, Ignore };

// One record of the central directory.
struct TZipEntry {
  std::string Name;  // in the program's code page, separators as stored
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t ModTime = 0;
  uint16_t ModDate = 0;
  uint32_t Crc32 = 0;
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint32_t ExternalAttributes = 0;
  uint8_t HostSystem = 0;

  bool IsEncrypted() const { return Flags & 1; }
  bool IsFolder() const;
  // DOS attribute bits (read-only 1, hidden 2, system 4, volume 8, folder 16, archive 32).
  uint32_t DosAttributes() const;
};

// Totals of one ExtractFiles run.
struct TExtractSummary {
  int Extracted = 0;  // files written completely
  int Skipped = 0;    // kept existing files, cancelled password prompts, ignored failures
  int Failed = 0;     // entries that failed (each also went through OnProcessError)
  bool Aborted = false;
};

class TZipArchiver {
 public:
  // Notifications; both may be left empty. Setting `cancel` stops the operation.
  using FileProgressHandler =
      std::function<void(TZipArchiver& sender, const std::string& entry_name, double percent,
                         TZipOperation operation, TProgressPhase phase, bool& cancel)>;
  using OverallProgressHandler =
      std::function<void(TZipArchiver& sender, double percent, TZipOperation operation,
                         TProgressPhase phase, bool& cancel)>;

  // The password prompt for an entry whose check byte does not match. `title` is
  // "Password for \"<entry>\"" and `prompt` "Enter password: ". Return true with a new password
  // in `password` to retry (the new password is kept for later entries), false to skip the
  // entry. Unset, the program's prompter asks (platform::UserPrompts), and without one the
  // answer is Cancel.
  using PasswordHandler = std::function<bool(TZipArchiver& sender, const std::string& title,
                                             const std::string& prompt, std::string& password)>;
  // The failure prompt of ExtractFiles: `text` is "<error>. File processing error, possibly disk
  // is full". Unset, the program's prompter asks, and without one the answer is Abort.
  using ProcessErrorHandler = std::function<TErrorAction(
      TZipArchiver& sender, const EZipError& error, const std::string& text)>;

  TZipArchiver();
  ~TZipArchiver();
  TZipArchiver(const TZipArchiver&) = delete;
  TZipArchiver& operator=(const TZipArchiver&) = delete;

  // Settings.
  std::filesystem::path FileName;
  std::string Password;  // bytes as the encryption uses them
  std::filesystem::path BaseDir;
  bool Recurse = true;
  TStorePath StorePath = TStorePath::RelativePath;
  TOverwriteMode OverwriteMode = TOverwriteMode::Always;
  bool CreateDirs = true;
  bool ReplaceReadOnly = true;
  // Give files the entries' permissions and read-only attribute. Off, a file keeps the
  // permissions of the one it replaces, and a new one gets the default.
  bool SetAttributes = true;
  uint32_t SearchAttr = 10431;
  // Names are stored in the OEM code page. On this platform the OEM and the program's code page
  // are both 936, so names without the UTF-8 flag are taken unchanged either way; names that
  // carry the flag are converted to the program's code page.
  bool OEMFileNames = true;
  // Flush every extracted file to disk before closing it, so a crash after ExtractFiles never
  // leaves a file that looks complete but is not. Turning it off trades that for speed.
  bool FlushFiles = true;

  FileProgressHandler OnFileProgress;
  OverallProgressHandler OnOverallProgress;
  PasswordHandler OnPassword;
  ProcessErrorHandler OnProcessError;

  void OpenArchive(TFileOpenMode mode);
  void CloseArchive();
  bool IsOpen() const { return fd_ >= 0; }

  // Writes the entry's bytes at the stream's position. Returns false when the entry was skipped
  // (password prompt cancelled) or the operation was cancelled from a notification; the stream
  // then holds what was written so far.
  //
  // When several entries carry the name (compared without regard to ASCII case or to "/" and
  // "\"), the last one is read: the one ExtractFiles leaves on disk, as it writes entries in
  // order. Among them an entry spelled exactly as asked (but for the separators) comes first,
  // as a case-sensitive file system keeps it apart.
  [[nodiscard]] bool ExtractToStream(std::string_view entry_name, platform::Stream& stream);
  // The same for the entry at `index` of Entries().
  [[nodiscard]] bool ExtractEntryToStream(size_t index, platform::Stream& stream);
  // Indexes of the entries that carry `entry_name` as ExtractToStream compares names, in
  // directory order.
  std::vector<size_t> EntriesNamed(std::string_view entry_name) const;

  TExtractSummary ExtractFiles(std::string_view mask, uint32_t attribute_filter,
                               std::string_view exclusion_mask);
  TExtractSummary ExtractFiles(std::string_view mask) { return ExtractFiles(mask, SearchAttr, ""); }

  int FileCount() const;
  const std::vector<TZipEntry>& Entries() const { return entries_; }

 private:
  struct Inflater;
  enum class EntryOutcome { Done, Skipped, Cancelled };
  using ByteSink = std::function<void(const unsigned char* data, size_t size)>;
  using ProgressSink = std::function<bool(uint64_t produced)>;

  void RequireOpen() const;
  void ReadCentralDirectory();
  // Marks the entries whose local header and data overlap another entry's or the directory.
  void FindOverlaps(uint64_t directory_start, uint64_t directory_end);
  const TZipEntry* FindEntry(std::string_view name) const;
  size_t IndexOf(const TZipEntry& entry) const {
    return static_cast<size_t>(&entry - entries_.data());
  }
  bool ExtractEntry(const TZipEntry& entry, platform::Stream& stream);
  // What the owner (or else the program's prompter) answers.
  bool AskPassword(const TZipEntry& entry, std::string& password);
  TErrorAction AskAfterFailure(const EZipError& error);
  bool Selected(const TZipEntry& entry, std::string_view mask, uint32_t attribute_filter,
                std::string_view exclusion_mask) const;

  // Decrypts and inflates one entry into `sink`, checking CRC and size. `progress` is called
  // after every chunk with the bytes produced so far and returns false to cancel.
  EntryOutcome ReadEntry(const TZipEntry& entry, const ByteSink& sink,
                         const ProgressSink& progress);
  void ReadAt(uint64_t offset, unsigned char* data, size_t size) const;

  // One run of ExtractFiles (zip_extraction.cpp): the files it has written and not yet put in
  // place, and the notifications held back meanwhile.
  class Extraction;
  struct WrittenFile;
  // One file of ExtractFiles, written in full beside its target into `written`; it replaces the
  // target only in PlaceFile, so a failed or skipped entry never costs the file that was there.
  EntryOutcome WriteOneFile(const TZipEntry& entry, const std::filesystem::path& target,
                            const ProgressSink& progress, std::unique_ptr<WrittenFile>& written);
  // Flushes a written file to disk (with FlushFiles); a failure is left for PlaceFile to raise.
  void FlushFile(WrittenFile& written);
  // Flushes a written file (with FlushFiles) unless done and renames it over its target.
  void PlaceFile(WrittenFile& written);
  std::filesystem::path TargetPath(const TZipEntry& entry) const;
  void CreateFolders(const std::filesystem::path& folder) const;
  // The permission bits an entry made on Unix carries for its file, set-id and sticky bits
  // left out; nothing when it carries none (made elsewhere, no permission bits, not a plain
  // file's mode) or SetAttributes is off.
  std::optional<uint32_t> CarriedMode(const TZipEntry& entry) const;
  // Throws NotEnoughSpace when writing `selected` in order would need more room than the
  // target's file system has free at any point: each file is written beside the one it
  // replaces, and the old one is gone only after.
  void CheckFreeSpace(const std::vector<const TZipEntry*>& selected) const;

  // Called before the password prompt, so that what was done before it is shown first.
  std::function<void()> before_prompt_;
  int fd_ = -1;
  uint64_t file_size_ = 0;
  std::vector<TZipEntry> entries_;
  std::vector<bool> overlapping_;  // by entry index
  // Upper-case name with "\\" separators -> the entries of that name, in directory order.
  std::unordered_map<std::string, std::vector<size_t>> index_;
  std::vector<unsigned char> in_buffer_;
  std::vector<unsigned char> out_buffer_;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace marvis
