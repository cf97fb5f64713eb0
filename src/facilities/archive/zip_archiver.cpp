#include "facilities/archive/zip_archiver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "facilities/archive/name_mask.h"
#include "facilities/archive/pkware_cipher.h"
#include "facilities/archive/zip_format.h"
#include "platform/common/codepage.h"
#include "platform/common/text.h"

namespace marvis {
namespace {

constexpr size_t kInputChunk = 64 * 1024;
constexpr size_t kOutputChunk = 256 * 1024;
constexpr uint32_t kFilteredAttributes =
    zip::kAttrHidden | zip::kAttrSystem | zip::kAttrVolume | zip::kAttrFolder;

// Messages carry texts in the program's code page; paths on disk are UTF-8.
std::string PathText(const std::filesystem::path& path) {
  return platform::Utf8ToGbk(path.string());
}

std::string DisplayName(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

std::string LookupKey(std::string_view name) {
  return platform::AsciiUpper(DisplayName(name));
}

// Closes a descriptor and removes the file it was writing, unless released.
class PartialFile {
 public:
  PartialFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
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
  std::filesystem::path path_;
};

}  // namespace

struct TZipArchiver::Inflater {
  z_stream stream{};
  Inflater() {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
};

bool TZipEntry::IsFolder() const {
  return (ExternalAttributes & zip::kAttrFolder) || (!Name.empty() && IsSeparator(Name.back()));
}

uint32_t TZipEntry::DosAttributes() const {
  uint32_t attributes = ExternalAttributes & 0xFF;
  if (IsFolder()) attributes |= zip::kAttrFolder;
  return attributes;
}

TZipArchiver::TZipArchiver() = default;

TZipArchiver::~TZipArchiver() {
  CloseArchive();
}

void TZipArchiver::OpenArchive(TFileOpenMode mode) {
  CloseArchive();
  if (FileName.empty()) throw EZipError(ZipMessage::BlankFileName);
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(FileName, ec).lexically_normal();
  if (ec) full = FileName;

  int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw EZipError(ZipMessage::ArchiveNotFound, PathText(full));
    throw EZipError(ZipMessage::CannotOpenArchive, PathText(full));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (mode == TFileOpenMode::ReadDenyWrite && flock(fd, LOCK_SH | LOCK_NB) != 0)) {
    close(fd);
    throw EZipError(ZipMessage::CannotOpenArchive, PathText(full));
  }
  fd_ = fd;
  file_size_ = static_cast<uint64_t>(st.st_size);
  try {
    ReadCentralDirectory();
  } catch (...) {
    CloseArchive();
    throw;
  }
}

void TZipArchiver::CloseArchive() {
  if (fd_ >= 0) close(fd_);  // closing also drops the advisory lock
  fd_ = -1;
  file_size_ = 0;
  entries_.clear();
  index_.clear();
}

void TZipArchiver::RequireOpen() const {
  if (fd_ < 0) throw EZipError(ZipMessage::ArchiveNotOpen);
}

void TZipArchiver::ReadAt(uint64_t offset, unsigned char* data, size_t size) const {
  while (size > 0) {
    ssize_t got = pread(fd_, data, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw EZipError(ZipMessage::DamagedEntry);
    data += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
}

void TZipArchiver::ReadCentralDirectory() {
  const EZipError damaged(ZipMessage::DamagedArchive, PathText(FileName));
  if (file_size_ < zip::kEndOfCentralDirSize) throw damaged;

  // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
  size_t tail_size = static_cast<size_t>(
      std::min<uint64_t>(file_size_, zip::kEndOfCentralDirSize + zip::kMaxCommentSize));
  std::vector<unsigned char> tail(tail_size);
  uint64_t tail_start = file_size_ - tail_size;
  try {
    ReadAt(tail_start, tail.data(), tail_size);
  } catch (const EZipError&) {
    throw damaged;
  }
  std::optional<size_t> end_at;
  for (size_t i = tail_size - zip::kEndOfCentralDirSize + 1; i-- > 0;) {
    if (zip::Read32(&tail[i]) != zip::kEndOfCentralDirSignature) continue;
    size_t comment = zip::Read16(&tail[i + 20]);
    if (i + zip::kEndOfCentralDirSize + comment <= tail_size) {
      end_at = i;
      break;
    }
  }
  if (!end_at) throw damaged;
  const unsigned char* end = &tail[*end_at];
  uint16_t disk = zip::Read16(end + 4);
  uint16_t directory_disk = zip::Read16(end + 6);
  uint64_t count = zip::Read16(end + 10);
  uint64_t directory_size = zip::Read32(end + 12);
  uint64_t directory_offset = zip::Read32(end + 16);
  if (disk != 0 || directory_disk != 0) throw damaged;
  uint64_t directory_end = tail_start + *end_at;

  // A ZIP64 end record and its locator may sit between the directory and the end record
  // (streaming writers add them); they then hold the real counts.
  if (*end_at >= zip::kZip64LocatorSize + zip::kZip64EndSize &&
      zip::Read32(end - zip::kZip64LocatorSize) == zip::kZip64LocatorSignature) {
    const unsigned char* record = end - zip::kZip64LocatorSize - zip::kZip64EndSize;
    if (zip::Read32(record) != zip::kZip64EndSignature) throw damaged;
    count = zip::Read64(record + 32);
    directory_size = zip::Read64(record + 40);
    directory_offset = zip::Read64(record + 48);
    directory_end -= zip::kZip64LocatorSize + zip::kZip64EndSize;
  }
  if (directory_size > directory_end || count > directory_size / zip::kCentralHeaderSize)
    throw damaged;
  // Data in front of the archive (a self-extractor stub) shifts every offset by the same bias.
  uint64_t directory_start = directory_end - directory_size;
  if (directory_start < directory_offset) throw damaged;
  uint64_t bias = directory_start - directory_offset;

  std::vector<unsigned char> directory(directory_size);
  try {
    ReadAt(directory_start, directory.data(), directory.size());
  } catch (const EZipError&) {
    throw damaged;
  }

  std::vector<TZipEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  size_t at = 0;
  for (uint64_t n = 0; n < count; ++n) {
    if (directory.size() - at < zip::kCentralHeaderSize) throw damaged;
    const unsigned char* record = &directory[at];
    if (zip::Read32(record) != zip::kCentralHeaderSignature) throw damaged;
    size_t name_length = zip::Read16(record + 28);
    size_t extra_length = zip::Read16(record + 30);
    size_t comment_length = zip::Read16(record + 32);
    size_t record_size = zip::kCentralHeaderSize + name_length + extra_length + comment_length;
    if (directory.size() - at < record_size) throw damaged;

    TZipEntry entry;
    entry.HostSystem = record[5];
    entry.Flags = zip::Read16(record + 8);
    entry.Method = zip::Read16(record + 10);
    entry.ModTime = zip::Read16(record + 12);
    entry.ModDate = zip::Read16(record + 14);
    entry.Crc32 = zip::Read32(record + 16);
    entry.CompressedSize = zip::Read32(record + 20);
    entry.UncompressedSize = zip::Read32(record + 24);
    entry.ExternalAttributes = zip::Read32(record + 38);
    entry.LocalHeaderOffset = zip::Read32(record + 42);
    std::string_view raw_name(reinterpret_cast<const char*>(record + zip::kCentralHeaderSize),
                              name_length);
    entry.Name =
        (entry.Flags & zip::kFlagUtf8Name) ? platform::Utf8ToGbk(raw_name) : std::string(raw_name);

    // Sizes or offset too large for 32 bits live in the ZIP64 extra field, in this order.
    const unsigned char* extra = record + zip::kCentralHeaderSize + name_length;
    for (size_t e = 0; e + 4 <= extra_length;) {
      uint16_t id = zip::Read16(extra + e);
      size_t size = zip::Read16(extra + e + 2);
      if (e + 4 + size > extra_length) break;
      if (id == zip::kExtraZip64) {
        const unsigned char* field = extra + e + 4;
        size_t used = 0;
        auto take = [&](uint64_t& value) {
          if (value != 0xFFFFFFFFu || used + 8 > size) return;
          value = zip::Read64(field + used);
          used += 8;
        };
        take(entry.UncompressedSize);
        take(entry.CompressedSize);
        take(entry.LocalHeaderOffset);
      }
      e += 4 + size;
    }
    entry.LocalHeaderOffset += bias;
    if (entry.LocalHeaderOffset >= file_size_) throw damaged;
    entries.push_back(std::move(entry));
    at += record_size;
  }
  entries_ = std::move(entries);
  for (size_t i = 0; i < entries_.size(); ++i)
    index_.emplace(LookupKey(entries_[i].Name), i);
}

int TZipArchiver::FileCount() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e.IsFolder(); }));
}

const TZipEntry* TZipArchiver::FindEntry(std::string_view name) const {
  if (auto it = index_.find(LookupKey(name)); it != index_.end()) return &entries_[it->second];
  for (const TZipEntry& entry : entries_)
    if (!entry.IsFolder() && Selected(entry, name, 10431, "") &&
        entry.Name.find_first_of("/\\") == std::string::npos)
      return &entry;
  return nullptr;
}

bool TZipArchiver::Selected(const TZipEntry& entry, std::string_view mask,
                            uint32_t attribute_filter, std::string_view exclusion_mask) const {
  if (entry.DosAttributes() & kFilteredAttributes & ~attribute_filter) return false;

  std::string path = DisplayName(entry.Name);
  while (!path.empty() && path.back() == '\\')
    path.pop_back();
  size_t slash = path.rfind('\\');
  std::string_view file_part = slash == std::string::npos
                                   ? std::string_view(path)
                                   : std::string_view(path).substr(slash + 1);
  auto matches = [&](std::string_view m) {
    std::string mask_text = DisplayName(m);
    if (mask_text.find('\\') != std::string::npos) return MatchesMask(path, mask_text);
    if (!Recurse && slash != std::string::npos) return false;
    return MatchesMask(file_part, mask_text);
  };
  if (!matches(mask)) return false;
  return exclusion_mask.empty() || !matches(exclusion_mask);
}

TZipArchiver::EntryOutcome TZipArchiver::ReadEntry(const TZipEntry& entry, const ByteSink& sink,
                                                   const ProgressSink& progress) {
  const EZipError damaged(ZipMessage::DamagedEntry);
  if (entry.IsFolder() && entry.UncompressedSize == 0) return EntryOutcome::Done;

  unsigned char local[zip::kLocalHeaderSize];
  ReadAt(entry.LocalHeaderOffset, local, sizeof local);
  if (zip::Read32(local) != zip::kLocalHeaderSignature) throw damaged;
  uint64_t data_start = entry.LocalHeaderOffset + zip::kLocalHeaderSize + zip::Read16(local + 26) +
                        zip::Read16(local + 28);
  if (data_start > file_size_ || entry.CompressedSize > file_size_ - data_start) throw damaged;
  uint64_t position = data_start;
  uint64_t remaining = entry.CompressedSize;

  std::optional<zip::PkwareCipher> cipher;
  if (entry.IsEncrypted()) {
    if (remaining < zip::kEncryptionHeaderSize) throw damaged;
    unsigned char stored_header[zip::kEncryptionHeaderSize];
    ReadAt(position, stored_header, sizeof stored_header);
    position += sizeof stored_header;
    remaining -= sizeof stored_header;
    uint8_t check = (entry.Flags & zip::kFlagDataDescriptor)
                        ? static_cast<uint8_t>(entry.ModTime >> 8)
                        : static_cast<uint8_t>(entry.Crc32 >> 24);
    for (;;) {
      zip::PkwareCipher attempt(Password);
      unsigned char header[zip::kEncryptionHeaderSize];
      std::copy(std::begin(stored_header), std::end(stored_header), header);
      attempt.Decrypt(header, sizeof header);
      if (header[11] == check) {
        cipher = attempt;
        break;
      }
      std::string answer = Password;
      std::string title = "Password for \"" + DisplayName(entry.Name) + "\"";
      if (!OnPassword || !OnPassword(*this, title, "Enter password: ", answer))
        return EntryOutcome::Skipped;
      Password = answer;
    }
  }

  if (entry.Method == zip::kMethodDeflate64) throw EZipError(ZipMessage::Deflate64NotSupported);
  if (entry.Method != zip::kMethodStored && entry.Method != zip::kMethodDeflated) throw damaged;

  in_buffer_.resize(kInputChunk);
  out_buffer_.resize(kOutputChunk);
  uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  auto read_input = [&](unsigned char* into, size_t size) {
    ReadAt(position, into, size);
    position += size;
    remaining -= size;
    if (cipher) cipher->Decrypt(into, size);
  };
  // Stops as soon as the output would pass the declared size: a hostile archive cannot make
  // us produce more than its directory admits to.
  auto emit = [&](const unsigned char* data, size_t size) -> bool {
    if (size > entry.UncompressedSize - produced) throw damaged;
    crc = crc32(crc, data, static_cast<uInt>(size));
    sink(data, size);
    produced += size;
    return !progress || progress(produced);
  };

  if (entry.Method == zip::kMethodStored) {
    while (remaining > 0) {
      size_t size = static_cast<size_t>(std::min<uint64_t>(remaining, out_buffer_.size()));
      read_input(out_buffer_.data(), size);
      if (!emit(out_buffer_.data(), size)) return EntryOutcome::Cancelled;
    }
  } else {
    if (!inflater_) inflater_ = std::make_unique<Inflater>();
    z_stream& z = inflater_->stream;
    inflateReset(&z);
    z.avail_in = 0;
    // Each round fills the output chunk (or ends the stream) before handing it on, so
    // notifications come once per chunk of output.
    for (bool finished = false; !finished;) {
      z.next_out = out_buffer_.data();
      z.avail_out = static_cast<uInt>(out_buffer_.size());
      while (z.avail_out > 0) {
        if (z.avail_in == 0 && remaining > 0) {
          size_t size = static_cast<size_t>(std::min<uint64_t>(remaining, in_buffer_.size()));
          read_input(in_buffer_.data(), size);
          z.next_in = in_buffer_.data();
          z.avail_in = static_cast<uInt>(size);
        }
        uInt out_before = z.avail_out;
        int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
          finished = true;
          break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw damaged;
        // No progress and no input left: the deflate stream ends before its end marker.
        if (z.avail_out == out_before && z.avail_in == 0 && remaining == 0) throw damaged;
      }
      size_t have = out_buffer_.size() - z.avail_out;
      if (have > 0 && !emit(out_buffer_.data(), have)) return EntryOutcome::Cancelled;
    }
  }
  if (produced != entry.UncompressedSize || crc != entry.Crc32) throw damaged;
  return EntryOutcome::Done;
}

bool TZipArchiver::ExtractToStream(std::string_view entry_name, platform::Stream& stream) {
  RequireOpen();
  const TZipEntry* entry = FindEntry(entry_name);
  if (!entry) throw EZipError(ZipMessage::EntryNotFound, entry_name);
  std::string display = DisplayName(entry->Name);
  double size = static_cast<double>(entry->UncompressedSize);

  bool cancel = false;
  if (OnFileProgress)
    OnFileProgress(*this, display, 0, TZipOperation::Extract, TProgressPhase::Start, cancel);
  if (cancel) return false;
  EntryOutcome outcome = ReadEntry(
      *entry, [&](const unsigned char* data, size_t n) { stream.Write(data, n); },
      [&](uint64_t produced) {
        if (OnFileProgress)
          OnFileProgress(*this, display, size > 0 ? produced * 100.0 / size : 100.0,
                         TZipOperation::Extract, TProgressPhase::Process, cancel);
        return !cancel;
      });
  if (outcome != EntryOutcome::Done) return false;
  if (OnFileProgress)
    OnFileProgress(*this, display, 100, TZipOperation::Extract, TProgressPhase::End, cancel);
  return true;
}

std::filesystem::path TZipArchiver::TargetPath(const TZipEntry& entry) const {
  const EZipError unsafe(ZipMessage::UnsafeEntryName, DisplayName(entry.Name));
  std::string_view name = entry.Name;
  if (name.empty() || IsSeparator(name.front()) || name.find('\0') != std::string_view::npos)
    throw unsafe;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    throw unsafe;  // a drive letter

  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    std::string_view part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") throw unsafe;
    parts.push_back(platform::GbkToUtf8(part));
  }
  if (parts.empty()) {
    if (entry.IsFolder()) return BaseDir;
    throw unsafe;
  }
  if (StorePath == TStorePath::NoPath) return BaseDir / parts.back();
  std::filesystem::path target = BaseDir;
  for (const std::string& part : parts)
    target /= part;
  return target;
}

void TZipArchiver::CreateFolders(const std::filesystem::path& folder) const {
  if (folder.empty()) return;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw EZipError(ZipMessage::CannotCreateDirectory, PathText(folder));
  }
  if (!CreateDirs) return;  // creating the file will then fail with its own message
  if (folder.has_parent_path() && folder.parent_path() != folder)
    CreateFolders(folder.parent_path());
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    throw EZipError(ZipMessage::CannotCreateDirectory, PathText(folder));
}

void TZipArchiver::ApplyAttributes(const TZipEntry& entry,
                                   const std::filesystem::path& target) const {
  mode_t unix_mode = static_cast<mode_t>(entry.ExternalAttributes >> 16);
  if (entry.HostSystem == zip::kHostUnix && (unix_mode & 07777) != 0) {
    chmod(target.c_str(), unix_mode & 0777);  // permissions only, never set-id bits or a type
  } else if (entry.DosAttributes() & zip::kAttrReadOnly) {
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) chmod(target.c_str(), st.st_mode & 0555);
  }
  // Hidden, system and archive bits have no counterpart on this platform.
}

TZipArchiver::EntryOutcome TZipArchiver::ExtractOneFile(const TZipEntry& entry,
                                                        const std::filesystem::path& target,
                                                        const ProgressSink& progress) {
  std::string temp_name =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(temp_name.data(), O_CLOEXEC);
  if (fd < 0) throw EZipError(ZipMessage::CannotCreateFile, PathText(target));
  PartialFile partial(fd, temp_name);
  fchmod(
      fd, 0666 & ~[] {
        mode_t mask = umask(0);
        umask(mask);
        return mask;
      }());

  const EZipError write_failed(ZipMessage::CannotWriteFile, PathText(target));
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
  if (SetAttributes) ApplyAttributes(entry, target);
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
  auto overall_percent = [&](uint64_t done) {
    return total_bytes > 0 ? done * 100.0 / static_cast<double>(total_bytes) : 100.0;
  };

  bool cancel = false;
  if (OnOverallProgress)
    OnOverallProgress(*this, 0, TZipOperation::Extract, TProgressPhase::Start, cancel);
  uint64_t done_bytes = 0;
  for (size_t i = 0; i < selected.size() && !cancel; ++i) {
    const TZipEntry& entry = *selected[i];
    std::string display = DisplayName(entry.Name);
    for (;;) {  // one pass per attempt: Retry repeats the entry
      try {
        std::filesystem::path target = TargetPath(entry);
        if (entry.IsFolder()) {
          if (StorePath == TStorePath::RelativePath) CreateFolders(target);
          break;
        }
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
      } catch (const EZipError& error) {
        std::string text =
            std::string(error.what()) + ". File processing error, possibly disk is full";
        TErrorAction action =
            OnProcessError ? OnProcessError(*this, error, text) : TErrorAction::Abort;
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
