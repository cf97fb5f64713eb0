// TZipArchiver::ExtractFiles and what it needs to turn entries into files below BaseDir.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "facilities/archive/entry_names.h"
#include "facilities/archive/zip_archiver.h"
#include "facilities/archive/zip_format.h"
#include "platform/common/codepage.h"

namespace marvis {
namespace {

// Messages carry texts in the program's code page; paths on disk are UTF-8.
std::string PathText(const std::filesystem::path& path) {
  return platform::Utf8ToGbk(path.string());
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool HasControlByte(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Closes a descriptor and removes the file it was writing, unless released.
class PartialFile {
 public:
  PartialFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PartialFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  int fd() const { return fd_; }
  // Closes the descriptor; returns false when the close reported an error.
  bool Close() {
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0;
  }
  void Keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

// Creates a new file beside `target` with permission bits `mode`; the kernel takes away what
// the umask forbids, so the process-wide mask is never read or changed here (other threads
// create files meanwhile). Returns the descriptor and fills `path`, or -1.
int CreateTempBeside(const std::filesystem::path& target, mode_t mode, std::string& path) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  const std::string prefix =
      (target.parent_path() / ("." + target.filename().string() + ".")).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix;
    for (int i = 0; i < 6; ++i)
      path += kLetters[random() % (sizeof kLetters - 1)];
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The nearest folder of `path` (itself included) that exists.
std::filesystem::path ExistingFolder(std::filesystem::path path) {
  struct stat st {};
  while (!path.empty() && stat(path.c_str(), &st) != 0 && path.has_relative_path())
    path = path.parent_path();
  return path.empty() ? "." : path;
}

struct FreeSpace {
  uint64_t bytes;
  uint64_t block;
};

// Free space for an unprivileged writer on the file system of `folder`; nothing when it cannot
// be told.
std::optional<FreeSpace> FreeSpaceAt(const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (statvfs(ExistingFolder(folder).c_str(), &fs) != 0 || fs.f_frsize == 0) return std::nullopt;
  return FreeSpace{static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, fs.f_frsize};
}

// Declared sizes beyond this are certainly more than any disk holds; capping them keeps the
// sums below from overflowing.
constexpr uint64_t kHugeSize = uint64_t{1} << 62;

uint64_t RoundUp(uint64_t size, uint64_t block) {
  size = std::min(size, kHugeSize);
  return (size + block - 1) / block * block;
}

EZipError NotEnoughSpace(const std::filesystem::path& where, uint64_t needed, uint64_t free) {
  return EZipError(ZipMessage::NotEnoughSpace,
                   {PathText(where), std::to_string(needed), std::to_string(free)});
}

}  // namespace

std::filesystem::path TZipArchiver::TargetPath(const TZipEntry& entry) const {
  std::string_view name = entry.Name;
  const std::string shown = zip::DisplayName(name);
  const EZipError unsafe(ZipMessage::UnsafeEntryName, shown);
  const EZipError too_long(ZipMessage::EntryNameTooLong, {shown, std::to_string(zip::kMaxNameBytes),
                                                          std::to_string(zip::kMaxNameDepth)});
  // The limits come first, so nothing below ever works on a hostile length.
  if (name.size() > zip::kMaxNameBytes) throw too_long;
  if (HasControlByte(name)) throw EZipError(ZipMessage::InvalidEntryName, shown);
  if (name.empty() || IsSeparator(name.front())) throw unsafe;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    throw unsafe;  // a drive letter

  std::vector<std::string_view> parts = zip::NameParts(name, zip::kMaxNameDepth);
  if (parts.size() > zip::kMaxNameDepth) throw too_long;
  if (parts.empty()) {
    if (entry.IsFolder()) return BaseDir;
    throw unsafe;
  }
  std::vector<std::string> converted;
  for (std::string_view part : parts) {
    if (part == "..") throw unsafe;
    converted.push_back(platform::GbkToUtf8(part));
  }
  if (StorePath == TStorePath::NoPath) return BaseDir / converted.back();
  std::string target = BaseDir.string();
  for (const std::string& part : converted) {
    if (!target.empty() && target.back() != '/') target += '/';
    target += part;
  }
  return target;
}

void TZipArchiver::CreateFolders(const std::filesystem::path& folder) const {
  // Up to the nearest folder that exists, then down again creating each: the number of steps
  // is the depth of the path, which the name limits bound.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (stat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      throw EZipError(ZipMessage::CannotCreateDirectory, PathText(at));
    }
    if (errno != ENOENT && errno != ENOTDIR)
      throw EZipError(ZipMessage::CannotCreateDirectory, PathText(at));
    if (!CreateDirs) return;  // creating the file will then fail with its own message
    missing.push_back(at);
    if (!at.has_relative_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST)
      throw EZipError(ZipMessage::CannotCreateDirectory, PathText(*it));
}

std::optional<uint32_t> TZipArchiver::CarriedMode(const TZipEntry& entry) const {
  if (!SetAttributes || entry.HostSystem != zip::kHostUnix) return std::nullopt;
  const auto unix_mode = static_cast<mode_t>(entry.ExternalAttributes >> 16);
  // Permission bits only, never set-id or sticky bits. A link, a device or a pipe is written as
  // a plain file holding its stored bytes, and its mode says nothing of such a file.
  const mode_t type = unix_mode & S_IFMT;
  if ((type != S_IFREG && type != 0) || (unix_mode & 0777) == 0) return std::nullopt;
  return unix_mode & 0777;
}

void TZipArchiver::CheckFreeSpace(const std::vector<const TZipEntry*>& selected) const {
  std::optional<FreeSpace> space = FreeSpaceAt(BaseDir);
  if (!space) return;
  // Bytes in use by this extraction so far, the files it replaced already given back. Each
  // step fails as soon as the total passes the free space, so it stays small enough to add to.
  int64_t in_use = 0;
  std::unordered_map<std::string, uint64_t> written;  // target -> size it will have
  for (const TZipEntry* entry : selected) {
    if (entry->IsFolder()) continue;
    std::filesystem::path target;
    try {
      target = TargetPath(*entry);
    } catch (const EZipError&) {
      continue;  // refused when its turn comes
    }
    uint64_t replaced = 0;
    if (auto it = written.find(target.string()); it != written.end()) {
      replaced = it->second;
    } else if (struct stat st{}; lstat(target.c_str(), &st) == 0) {
      bool read_only = (st.st_mode & S_IWUSR) == 0;
      if ((read_only && !ReplaceReadOnly) || OverwriteMode == TOverwriteMode::Never) continue;
      if (S_ISREG(st.st_mode)) replaced = static_cast<uint64_t>(st.st_blocks) * 512;
    }
    const auto size = static_cast<int64_t>(RoundUp(entry->UncompressedSize, space->block));
    // While it is written, the new file sits beside the one it replaces.
    const int64_t needed = in_use + size;
    if (needed > static_cast<int64_t>(std::min(space->bytes, kHugeSize)))
      throw NotEnoughSpace(ExistingFolder(BaseDir), static_cast<uint64_t>(needed), space->bytes);
    in_use = needed - static_cast<int64_t>(std::min(replaced, kHugeSize));
    written[target.string()] = size;
  }
}

struct TZipArchiver::WrittenFile {
  WrittenFile(int fd, std::string temp, std::filesystem::path to)
      : file(fd, temp), temp_name(std::move(temp)), target(std::move(to)) {}
  PartialFile file;
  std::string temp_name;
  std::filesystem::path target;
  bool flushed = false;
  // A flush that failed may have lost data that a second flush would not report.
  bool flush_failed = false;
};

TZipArchiver::EntryOutcome TZipArchiver::WriteOneFile(const TZipEntry& entry,
                                                      const std::filesystem::path& target,
                                                      const ProgressSink& progress,
                                                      std::unique_ptr<WrittenFile>& written) {
  // Room for this entry now: the check before the run cannot know what else fills the disk.
  if (std::optional<FreeSpace> space = FreeSpaceAt(target.parent_path())) {
    uint64_t size = RoundUp(entry.UncompressedSize, space->block);
    if (size > space->bytes) throw NotEnoughSpace(target.parent_path(), size, space->bytes);
  }
  // Hidden, system and archive bits have no counterpart on this platform.
  const bool read_only = SetAttributes && (entry.DosAttributes() & zip::kAttrReadOnly);
  const std::optional<uint32_t> carried = CarriedMode(entry);
  std::string temp_name;
  int fd = CreateTempBeside(target, static_cast<mode_t>(carried.value_or(read_only ? 0444 : 0666)),
                            temp_name);
  if (fd < 0) throw EZipError(ZipMessage::CannotCreateFile, PathText(target));
  auto file = std::make_unique<WrittenFile>(fd, temp_name, target);

  const EZipError write_failed(ZipMessage::CannotWriteFile, PathText(target));
  // An entry without a mode of its own must not cost the file it replaces its permissions: an
  // updated program has to stay executable. Set now, so the flush finds it done.
  struct stat replaced {};
  if (!carried && lstat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    mode_t kept = replaced.st_mode & 0777;
    if (read_only) kept &= ~mode_t{0222};
    if (fchmod(fd, kept) != 0) throw write_failed;
  }
  EntryOutcome outcome = ReadEntry(
      entry,
      [&](const unsigned char* data, size_t size) {
        while (size > 0) {
          ssize_t count = write(fd, data, size);
          if (count < 0 && errno == EINTR) continue;
          if (count <= 0) throw write_failed;
          data += count;
          size -= static_cast<size_t>(count);
        }
      },
      progress);
  if (outcome != EntryOutcome::Done) return outcome;

  std::time_t when = zip::FromDosDateTime({entry.ModDate, entry.ModTime});
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(fd, times);
  // The disk starts on the data now, while the next entries are read; the flush before the
  // rename then mostly finds it done.
  if (FlushFiles) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  written = std::move(file);
  return EntryOutcome::Done;
}

void TZipArchiver::FlushFile(WrittenFile& written) {
  if (!FlushFiles || written.flushed || written.flush_failed || written.file.fd() < 0) return;
  written.flushed = fdatasync(written.file.fd()) == 0;
  written.flush_failed = !written.flushed;
}

void TZipArchiver::PlaceFile(WrittenFile& written) {
  // Each step is done once, so a retry after a failure goes on where it stopped; a file whose
  // flush failed is never put in place.
  if (written.file.fd() >= 0) {
    const EZipError write_failed(ZipMessage::CannotWriteFile, PathText(written.target));
    FlushFile(written);
    if (FlushFiles && !written.flushed) throw write_failed;
    if (!written.file.Close()) throw write_failed;
  }
  if (rename(written.temp_name.c_str(), written.target.c_str()) != 0)
    throw EZipError(ZipMessage::CannotCreateFile, PathText(written.target));
  written.file.Keep();
}

// Flushing each file before the next one is begun makes the disk commit once per file, which
// costs far more than writing the files. So written files wait in a window, each with its data
// on the way to the disk, and are flushed, then renamed in entry order, when the window fills,
// at the end, and before anything else the user would see (a prompt, a skipped entry).
//
// The notifications keep their order and meaning: an entry's are held back while files before
// it wait, and raised when those are in place; the end phase always follows the rename. A
// cancel raised by a held-back notification takes effect as it would have then: the entry it
// came from and every later one are dropped unwritten.
class TZipArchiver::Extraction {
 public:
  Extraction(TZipArchiver& archive, std::vector<const TZipEntry*> selected)
      : archive_(archive), selected_(std::move(selected)) {
    for (const TZipEntry* entry : selected_)
      if (!entry->IsFolder()) total_bytes_ += entry->UncompressedSize;
    archive_.before_prompt_ = [this] { ShowEverythingSoFar(); };
  }
  ~Extraction() { archive_.before_prompt_ = nullptr; }
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  TExtractSummary Run() {
    archive_.CheckFreeSpace(selected_);
    if (archive_.OnOverallProgress)
      archive_.OnOverallProgress(archive_, 0, TZipOperation::Extract, TProgressPhase::Start,
                                 cancel_);
    for (const TZipEntry* entry : selected_) {
      if (cancel_) break;
      ExtractEntry(*entry);
      if (!entry->IsFolder()) done_bytes_ += entry->UncompressedSize;
    }
    PlaceWaiting();
    if (cancel_) {
      summary_.Aborted = true;
      return summary_;
    }
    if (archive_.OnOverallProgress)
      archive_.OnOverallProgress(archive_, 100, TZipOperation::Extract, TProgressPhase::End,
                                 cancel_);
    return summary_;
  }

 private:
  static constexpr size_t kWindowFiles = 32;
  static constexpr uint64_t kWindowBytes = uint64_t{32} << 20;

  struct Notice {
    bool overall;
    TProgressPhase phase;
    double percent;
  };
  // An entry on its way: its held-back notifications and, once written, its file.
  struct Pending {
    const TZipEntry* entry;
    std::string display;
    std::vector<Notice> notices;
    std::unique_ptr<WrittenFile> file;
  };

  // One entry, with the failure prompt and its retries.
  void ExtractEntry(const TZipEntry& entry) {
    for (;;) {  // one pass per attempt: Retry repeats the entry
      Pending pending{&entry, zip::WithBackslashes(entry.Name), {}, nullptr};
      current_ = &pending;
      try {
        const bool written = WriteEntry(pending);
        current_ = nullptr;
        // An entry that leaves no file shows what it held back (a folder holds nothing).
        if (written)
          Wait(std::move(pending));
        else if (!pending.notices.empty())
          ShowEverythingSoFar(pending);
        return;
      } catch (EZipError& error) {
        current_ = nullptr;
        ShowEverythingSoFar(pending);
        if (error.Entry().empty()) error.SetEntry(zip::DisplayName(entry.Name));
        if (cancel_) return;  // a notification held back until now ended the run
        TErrorAction action = archive_.AskAfterFailure(error);
        if (action == TErrorAction::Retry) continue;
        ++summary_.Failed;
        if (action != TErrorAction::Ignore) cancel_ = true;
        return;
      }
    }
  }

  // Writes the entry's file beside its target; false when it leaves no file to place.
  bool WriteEntry(Pending& pending) {
    const TZipEntry& entry = *pending.entry;
    std::filesystem::path target = archive_.TargetPath(entry);
    if (entry.IsFolder()) {
      if (archive_.StorePath == TStorePath::RelativePath) archive_.CreateFolders(target);
      return false;
    }
    if (archive_.overlapping_[archive_.IndexOf(entry)])
      throw EZipError(ZipMessage::OverlappingEntry, zip::DisplayName(entry.Name));
    // A second entry for a waiting file: decide on the file in place, as one after the other.
    if (waiting_targets_.count(target.string())) ShowEverythingSoFar(pending);
    FileNotice(pending, TProgressPhase::Start, 0);
    if (cancel_) return false;
    archive_.CreateFolders(target.parent_path());

    struct stat existing {};
    if (lstat(target.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode))
        throw EZipError(ZipMessage::CannotCreateFile, PathText(target));
      bool read_only = (existing.st_mode & S_IWUSR) == 0;
      if ((read_only && !archive_.ReplaceReadOnly) ||
          archive_.OverwriteMode == TOverwriteMode::Never) {
        ++summary_.Skipped;
        return false;
      }
    }
    const double size = static_cast<double>(entry.UncompressedSize);
    EntryOutcome outcome = archive_.WriteOneFile(
        entry, target,
        [&](uint64_t produced) {
          FileNotice(pending, TProgressPhase::Process, size > 0 ? produced * 100.0 / size : 100.0);
          if (!cancel_) OverallNotice(pending, OverallPercent(done_bytes_ + produced));
          return !cancel_;
        },
        pending.file);
    if (outcome == EntryOutcome::Skipped) ++summary_.Skipped;
    return outcome == EntryOutcome::Done;
  }

  double OverallPercent(uint64_t done) const {
    return total_bytes_ > 0 ? done * 100.0 / static_cast<double>(total_bytes_) : 100.0;
  }

  // Raised now when nothing waits before the entry, held back otherwise.
  void FileNotice(Pending& pending, TProgressPhase phase, double percent) {
    if (!waiting_.empty()) {
      pending.notices.push_back({false, phase, percent});
    } else if (archive_.OnFileProgress) {
      archive_.OnFileProgress(archive_, pending.display, percent, TZipOperation::Extract, phase,
                              cancel_);
    }
  }
  void OverallNotice(Pending& pending, double percent) {
    if (!waiting_.empty()) {
      pending.notices.push_back({true, TProgressPhase::Process, percent});
    } else if (archive_.OnOverallProgress) {
      archive_.OnOverallProgress(archive_, percent, TZipOperation::Extract, TProgressPhase::Process,
                                 cancel_);
    }
  }

  // Raises an entry's held-back notifications; false when one of them cancelled.
  bool Replay(Pending& pending) {
    for (const Notice& notice : pending.notices) {
      if (cancel_) break;
      if (notice.overall) {
        if (archive_.OnOverallProgress)
          archive_.OnOverallProgress(archive_, notice.percent, TZipOperation::Extract, notice.phase,
                                     cancel_);
      } else if (archive_.OnFileProgress) {
        archive_.OnFileProgress(archive_, pending.display, notice.percent, TZipOperation::Extract,
                                notice.phase, cancel_);
      }
    }
    pending.notices.clear();
    return !cancel_;
  }

  void Wait(Pending pending) {
    waiting_bytes_ += pending.entry->UncompressedSize;
    waiting_targets_.insert(pending.file->target.string());
    waiting_.push_back(std::move(pending));
    if (!archive_.FlushFiles || waiting_.size() >= kWindowFiles || waiting_bytes_ >= kWindowBytes)
      PlaceWaiting();
  }

  // Puts every waiting file in place, in entry order, with its notifications.
  void PlaceWaiting() {
    std::vector<Pending> waiting = std::move(waiting_);
    waiting_.clear();
    waiting_targets_.clear();
    waiting_bytes_ = 0;
    FlushWindow(waiting);
    for (Pending& pending : waiting) {
      // A cancel drops what was written after it; the destructors remove those files.
      if (cancel_ || !Replay(pending)) return;
      if (!Place(pending)) continue;
      ++summary_.Extracted;
      if (archive_.OnFileProgress)
        archive_.OnFileProgress(archive_, pending.display, 100, TZipOperation::Extract,
                                TProgressPhase::End, cancel_);
    }
  }

  // One flush per file system for the whole window: each flush of a single file makes the
  // disk empty its cache, a wait per file that dwarfs the writing. Where a file system cannot
  // be flushed so, its files are flushed one by one (and a failure is raised at placing).
  void FlushWindow(std::vector<Pending>& waiting) {
    if (!archive_.FlushFiles) return;
    std::unordered_map<dev_t, bool> synced;  // file system -> flushed as a whole
    for (Pending& pending : waiting) {
      WrittenFile& written = *pending.file;
      struct stat st {};
      if (fstat(written.file.fd(), &st) != 0) continue;
      auto [at, first] = synced.try_emplace(st.st_dev, false);
      if (first) at->second = syncfs(written.file.fd()) == 0;
      written.flushed = at->second;
    }
    for (Pending& pending : waiting)
      archive_.FlushFile(*pending.file);
  }

  // Puts one written file in place, with the failure prompt; false when it is not.
  bool Place(Pending& pending) {
    for (;;) {
      try {
        archive_.PlaceFile(*pending.file);
        return true;
      } catch (EZipError& error) {
        if (error.Entry().empty()) error.SetEntry(zip::DisplayName(pending.entry->Name));
        // Retry places the written file again. Extracting the entry anew cannot be done here:
        // this may run inside another entry's reading, from its password prompt.
        TErrorAction action = archive_.AskAfterFailure(error);
        if (action == TErrorAction::Retry) continue;
        ++summary_.Failed;
        if (action != TErrorAction::Ignore) cancel_ = true;
        return false;
      }
    }
  }

  // Before the user sees something of the entry in hand: the waiting files go in place, and
  // the entry's own held-back notifications are raised.
  void ShowEverythingSoFar(Pending& pending) {
    PlaceWaiting();
    Replay(pending);
  }
  void ShowEverythingSoFar() {
    if (current_)
      ShowEverythingSoFar(*current_);
    else
      PlaceWaiting();
  }

  TZipArchiver& archive_;
  std::vector<const TZipEntry*> selected_;
  TExtractSummary summary_;
  bool cancel_ = false;
  uint64_t total_bytes_ = 0;
  uint64_t done_bytes_ = 0;
  std::vector<Pending> waiting_;
  std::unordered_set<std::string> waiting_targets_;
  uint64_t waiting_bytes_ = 0;
  Pending* current_ = nullptr;
};

TExtractSummary TZipArchiver::ExtractFiles(std::string_view mask, uint32_t attribute_filter,
                                           std::string_view exclusion_mask) {
  RequireOpen();
  std::vector<const TZipEntry*> selected;
  for (const TZipEntry& entry : entries_)
    if (Selected(entry, mask, attribute_filter, exclusion_mask)) selected.push_back(&entry);
  return Extraction(*this, std::move(selected)).Run();
}

}  // namespace marvis
