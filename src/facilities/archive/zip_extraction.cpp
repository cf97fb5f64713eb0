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

TZipArchiver::EntryOutcome TZipArchiver::ExtractOneFile(const TZipEntry& entry,
                                                        const std::filesystem::path& target,
                                                        const ProgressSink& progress) {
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
  PartialFile partial(fd, temp_name);

  const EZipError write_failed(ZipMessage::CannotWriteFile, PathText(target));
  // An entry without a mode of its own must not cost the file it replaces its permissions: an
  // updated program has to stay executable. Set now, so the flush below finds it done.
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
          ssize_t written = write(fd, data, size);
          if (written < 0 && errno == EINTR) continue;
          if (written <= 0) throw write_failed;
          data += written;
          size -= static_cast<size_t>(written);
        }
      },
      progress);
  if (outcome != EntryOutcome::Done) return outcome;

  std::time_t when = zip::FromDosDateTime({entry.ModDate, entry.ModTime});
  struct timespec times[2] = {{when, 0}, {when, 0}};
  futimens(fd, times);
  if (FlushFiles && fdatasync(fd) != 0) throw write_failed;
  if (!partial.Close()) throw write_failed;
  if (rename(temp_name.c_str(), target.c_str()) != 0)
    throw EZipError(ZipMessage::CannotCreateFile, PathText(target));
  partial.Keep();
  return EntryOutcome::Done;
}

TExtractSummary TZipArchiver::ExtractFiles(std::string_view mask, uint32_t attribute_filter,
                                           std::string_view exclusion_mask) {
  RequireOpen();
  TExtractSummary summary;
  std::vector<const TZipEntry*> selected;
  uint64_t total_bytes = 0;
  for (const TZipEntry& entry : entries_) {
    if (!Selected(entry, mask, attribute_filter, exclusion_mask)) continue;
    selected.push_back(&entry);
    if (!entry.IsFolder()) total_bytes += entry.UncompressedSize;
  }
  CheckFreeSpace(selected);
  auto overall_percent = [&](uint64_t done) {
    return total_bytes > 0 ? done * 100.0 / static_cast<double>(total_bytes) : 100.0;
  };

  bool cancel = false;
  if (OnOverallProgress)
    OnOverallProgress(*this, 0, TZipOperation::Extract, TProgressPhase::Start, cancel);
  uint64_t done_bytes = 0;
  for (size_t i = 0; i < selected.size() && !cancel; ++i) {
    const TZipEntry& entry = *selected[i];
    std::string display = zip::WithBackslashes(entry.Name);
    for (;;) {  // one pass per attempt: Retry repeats the entry
      try {
        std::filesystem::path target = TargetPath(entry);
        if (entry.IsFolder()) {
          if (StorePath == TStorePath::RelativePath) CreateFolders(target);
          break;
        }
        if (overlapping_[IndexOf(entry)])
          throw EZipError(ZipMessage::OverlappingEntry, zip::DisplayName(entry.Name));
        if (OnFileProgress)
          OnFileProgress(*this, display, 0, TZipOperation::Extract, TProgressPhase::Start, cancel);
        if (cancel) break;
        CreateFolders(target.parent_path());

        struct stat existing {};
        if (lstat(target.c_str(), &existing) == 0) {
          if (S_ISDIR(existing.st_mode))
            throw EZipError(ZipMessage::CannotCreateFile, PathText(target));
          bool read_only = (existing.st_mode & S_IWUSR) == 0;
          if ((read_only && !ReplaceReadOnly) || OverwriteMode == TOverwriteMode::Never) {
            ++summary.Skipped;
            break;
          }
        }

        double size = static_cast<double>(entry.UncompressedSize);
        EntryOutcome outcome = ExtractOneFile(entry, target, [&](uint64_t produced) {
          if (OnFileProgress)
            OnFileProgress(*this, display, size > 0 ? produced * 100.0 / size : 100.0,
                           TZipOperation::Extract, TProgressPhase::Process, cancel);
          if (OnOverallProgress && !cancel)
            OnOverallProgress(*this, overall_percent(done_bytes + produced), TZipOperation::Extract,
                              TProgressPhase::Process, cancel);
          return !cancel;
        });
        if (outcome == EntryOutcome::Skipped) ++summary.Skipped;
        if (outcome != EntryOutcome::Done) break;
        ++summary.Extracted;
        if (OnFileProgress)
          OnFileProgress(*this, display, 100, TZipOperation::Extract, TProgressPhase::End, cancel);
        break;
      } catch (EZipError& error) {
        if (error.Entry().empty()) error.SetEntry(zip::DisplayName(entry.Name));
        TErrorAction action = AskAfterFailure(error);
        if (action == TErrorAction::Retry) continue;
        ++summary.Failed;
        if (action != TErrorAction::Ignore) cancel = true;
        break;
      }
    }
    if (!entry.IsFolder()) done_bytes += entry.UncompressedSize;
  }
  if (cancel) {
    summary.Aborted = true;
    return summary;
  }
  if (OnOverallProgress)
    OnOverallProgress(*this, 100, TZipOperation::Extract, TProgressPhase::End, cancel);
  return summary;
}

}  // namespace marvis
