/*
 * Opens a ZIP archive read-only and parses its central directory into entries, a lookup index by
 * folded name and a per-entry overlap flag. It then streams single entries through decryption and
 * inflation into a caller's stream. OpenArchive must run first, and CloseArchive clears everything
 * it filled. ExtractToStream and ExtractEntryToStream resolve an entry and pass it to
 * ExtractEntry, which wraps ReadEntry with progress notifications and tags errors with the entry's
 * name. ReadEntry reuses the member buffers and inflater across entries, and asks for passwords
 * through AskPassword when a check byte fails.
 */
#include "facilities/archive/zip_archiver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "facilities/archive/entry_names.h"
#include "facilities/archive/name_mask.h"
#include "facilities/archive/pkware_cipher.h"
#include "facilities/archive/zip_format.h"
#include "platform/common/codepage.h"
#include "platform/common/text.h"
#include "platform/common/user_prompts.h"

namespace marvis {
namespace {

// Compressed input is read in 64 KiB pieces. Output is handed on in 256 KiB chunks, which also
// sets how often progress is reported.
constexpr size_t kInputChunk = 64 * 1024;
constexpr size_t kOutputChunk = 256 * 1024;
// An entry carrying any of these bits is skipped unless the caller's filter has that bit too.
// Read-only and archive bits never exclude an entry.
constexpr uint32_t kFilteredAttributes =
    zip::kAttrHidden | zip::kAttrSystem | zip::kAttrVolume | zip::kAttrFolder;

// Messages carry texts in the program's code page; paths on disk are UTF-8.
std::string PathText(const std::filesystem::path& path) {
  return platform::Utf8ToGbk(path.string());
}

// Key of index_: separators unified to backslash and ASCII upper-cased, so "a/b.txt" and "A\B.TXT"
// share one key.
std::string LookupKey(std::string_view name) {
  return platform::AsciiUpper(zip::WithBackslashes(name));
}

// One entry's span in the file: its local header up to the end of its data.
struct Span {
  uint64_t start;
  uint64_t end;
  size_t entry;  // npos for the central directory
};

// Clamps instead of wrapping. A huge declared size then gives a span reaching past every other
// span rather than a small, wrapped one.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

struct TZipArchiver::Inflater {
  z_stream stream{};
  Inflater() {
    // Negative window bits select raw deflate, which is how ZIP stores data: no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
};

bool TZipEntry::IsFolder() const {
  // A folder either by attribute or by a name ending in a separator. The separator check goes by
  // character, so a trail-byte backslash does not count.
  return (ExternalAttributes & zip::kAttrFolder) || zip::EndsWithSeparator(Name);
}

uint32_t TZipEntry::DosAttributes() const {
  // Only the low byte holds DOS attributes. The folder bit is added for entries recognized as
  // folders by name alone.
  uint32_t attributes = ExternalAttributes & 0xFF;
  if (IsFolder()) attributes |= zip::kAttrFolder;
  return attributes;
}

TZipArchiver::TZipArchiver() = default;

TZipArchiver::~TZipArchiver() {
  CloseArchive();
}

void TZipArchiver::OpenArchive(TFileOpenMode mode) {
  // Any earlier archive is dropped first, so a failure below leaves the archiver closed.
  CloseArchive();
  if (FileName.empty()) throw EZipError(ZipMessage::BlankFileName);
  std::error_code ec;
  // The absolute path is used only in messages. When it cannot be built, the name is shown as
  // given.
  std::filesystem::path full = std::filesystem::absolute(FileName, ec).lexically_normal();
  if (ec) full = FileName;

  int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a non-folder in its path, reports not-found; any other errno is a general
    // open failure.
    if (errno == ENOENT || errno == ENOTDIR)
      throw EZipError(ZipMessage::ArchiveNotFound, PathText(full));
    throw EZipError(ZipMessage::CannotOpenArchive, PathText(full));
  }
  struct stat st {};
  // Folders and devices are refused. The lock is non-blocking, so a file already locked
  // exclusively fails here at once instead of waiting.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (mode == TFileOpenMode::ReadDenyWrite && flock(fd, LOCK_SH | LOCK_NB) != 0)) {
    close(fd);
    throw EZipError(ZipMessage::CannotOpenArchive, PathText(full));
  }
  fd_ = fd;
  // The size is taken once here; every later bounds check compares against it.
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
  overlapping_.clear();
  index_.clear();
}

void TZipArchiver::RequireOpen() const {
  if (fd_ < 0) throw EZipError(ZipMessage::ArchiveNotOpen);
}

// pread may return fewer bytes than asked, so it loops. EINTR retries, and an error or end of file
// before size bytes is reported as a damaged entry.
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
  // Built once up front. ReadAt's entry-level failures while reading the tail or directory are
  // turned into this archive-level error.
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
  // Searches backwards from the last offset where a whole end record fits. The first signature
  // whose declared comment stays within the tail wins, so the record nearest the end is taken.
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
  // Multi-disk archives are refused.
  if (disk != 0 || directory_disk != 0) throw damaged;
  // The directory is taken to end where the end record begins.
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
    // With ZIP64 the directory ends where the ZIP64 end record begins.
    directory_end -= zip::kZip64LocatorSize + zip::kZip64EndSize;
  }
  // Each record needs at least the fixed header size, so a count that could not fit in the
  // directory is refused before reserve() allocates for it.
  if (directory_size > directory_end || count > directory_size / zip::kCentralHeaderSize)
    throw damaged;
  // Data in front of the archive (a self-extractor stub) shifts every offset by the same bias.
  uint64_t directory_start = directory_end - directory_size;
  if (directory_start < directory_offset) throw damaged;
  // Example: if the directory actually starts at 6000 but claims offset 5000, a 1000-byte stub
  // precedes the archive. The bias of 1000 is then added to every local header offset.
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
    // at never passes the directory size, since it only grows by a record size already checked to
    // fit, so this subtraction cannot wrap.
    if (directory.size() - at < zip::kCentralHeaderSize) throw damaged;
    const unsigned char* record = &directory[at];
    if (zip::Read32(record) != zip::kCentralHeaderSignature) throw damaged;
    size_t name_length = zip::Read16(record + 28);
    size_t extra_length = zip::Read16(record + 30);
    size_t comment_length = zip::Read16(record + 32);
    // Three 16-bit lengths, so one record is at most the fixed size plus 3 × 65535 bytes.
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
    // Names flagged as UTF-8 are converted to the program's code page; others keep their raw
    // bytes.
    entry.Name =
        (entry.Flags & zip::kFlagUtf8Name) ? platform::Utf8ToGbk(raw_name) : std::string(raw_name);

    // Sizes or offset too large for 32 bits live in the ZIP64 extra field, in this order.
    const unsigned char* extra = record + zip::kCentralHeaderSize + name_length;
    // Extra fields are id/size pairs. One that claims more bytes than remain ends the walk without
    // error.
    for (size_t e = 0; e + 4 <= extra_length;) {
      uint16_t id = zip::Read16(extra + e);
      size_t size = zip::Read16(extra + e + 2);
      if (e + 4 + size > extra_length) break;
      if (id == zip::kExtraZip64) {
        const unsigned char* field = extra + e + 4;
        size_t used = 0;
        auto take = [&](uint64_t& value) {
          // Only values stored as 0xFFFFFFFF appear in the ZIP64 field, in the order taken below.
          // Each one taken advances used, and a field too short for it leaves the 32-bit value.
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
    // The bias is applied after the ZIP64 values, so 64-bit offsets are shifted too.
    entry.LocalHeaderOffset += bias;
    if (entry.LocalHeaderOffset >= file_size_) throw damaged;
    entries.push_back(std::move(entry));
    at += record_size;
  }
  entries_ = std::move(entries);
  for (size_t i = 0; i < entries_.size(); ++i)
    index_[LookupKey(entries_[i].Name)].push_back(i);
  // Runs last because it reads local headers at the offsets just collected.
  FindOverlaps(directory_start, directory_start + directory_size);
}

void TZipArchiver::FindOverlaps(uint64_t directory_start, uint64_t directory_end) {
  // Every entry owns the bytes from its local header to the end of its data; a well-made
  // archive never lets two entries, or an entry and the directory, share any of them.
  std::vector<Span> spans;
  spans.reserve(entries_.size() + 1);
  // The directory joins as a span with entry npos. An entry reaching into it is marked, while the
  // directory itself never is.
  spans.push_back({directory_start, directory_end, std::string::npos});
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TZipEntry& entry = entries_[i];
    // The span starts as the fixed header alone. Name, extra and data lengths are added only when
    // a local header signature is really there.
    uint64_t end = SaturatingAdd(entry.LocalHeaderOffset, zip::kLocalHeaderSize);
    unsigned char local[zip::kLocalHeaderSize];
    try {
      if (end <= file_size_) ReadAt(entry.LocalHeaderOffset, local, sizeof local);
      // Without a local header there the entry fails as damaged when it is read; the bytes
      // its header would take still count, but no lengths read from whatever lies there.
      if (end <= file_size_ && zip::Read32(local) == zip::kLocalHeaderSignature) {
        // The local name length is at 26, the extra length at 28, and the compressed data follows
        // them.
        end = SaturatingAdd(end, zip::Read16(local + 26) + zip::Read16(local + 28));
        end = SaturatingAdd(end, entry.CompressedSize);
      }
    } catch (const EZipError&) {
    }
    spans.push_back({entry.LocalHeaderOffset, end, i});
  }
  // Sorted by start, then by end, so the sweep below sees every span after all spans that begin
  // earlier.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  overlapping_.assign(entries_.size(), false);
  auto mark = [&](const Span& span) {
    if (span.entry != std::string::npos) overlapping_[span.entry] = true;
  };
  // The span reaching furthest so far: whatever starts before its end overlaps it.
  const Span* furthest = nullptr;
  // Example: [0,100), [50,60) and [70,200) are all marked. Both later spans start before 100, the
  // furthest end when each is reached.
  for (const Span& span : spans) {
    if (furthest && span.start < furthest->end) {
      mark(span);
      mark(*furthest);
    }
    // On equal ends the earlier span stays as the furthest.
    if (!furthest || span.end > furthest->end) furthest = &span;
  }
}

int TZipArchiver::FileCount() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e.IsFolder(); }));
}

std::vector<size_t> TZipArchiver::EntriesNamed(std::string_view name) const {
  auto it = index_.find(LookupKey(name));
  // Returns a copy; an unknown name gives an empty list.
  return it == index_.end() ? std::vector<size_t>{} : it->second;
}

const TZipEntry* TZipArchiver::FindEntry(std::string_view name) const {
  if (auto it = index_.find(LookupKey(name)); it != index_.end()) {
    // Among entries with the same key, the last one spelled like the request (separators aside)
    // wins; otherwise the last of them.
    const std::string spelled = zip::WithBackslashes(name);
    const std::vector<size_t>& same = it->second;
    for (auto i = same.rbegin(); i != same.rend(); ++i)
      if (zip::WithBackslashes(entries_[*i].Name) == spelled) return &entries_[*i];
    return &entries_[same.back()];
  }
  // With no key match, the name is tried as a mask against files at the archive's root. The first
  // match in directory order is returned.
  for (const TZipEntry& entry : entries_)
    if (!entry.IsFolder() && Selected(entry, name, 10431, "") &&
        zip::LastSeparator(entry.Name) == std::string::npos)
      return &entry;
  return nullptr;
}

bool TZipArchiver::Selected(const TZipEntry& entry, std::string_view mask,
                            uint32_t attribute_filter, std::string_view exclusion_mask) const {
  if (entry.DosAttributes() & kFilteredAttributes & ~attribute_filter) return false;

  std::string path = zip::WithBackslashes(entry.Name);
  // Trailing separators are stripped, so a folder entry's own name becomes its last part.
  while (zip::EndsWithSeparator(path))
    path.pop_back();
  size_t slash = zip::LastSeparator(path);
  std::string_view file_part = slash == std::string::npos
                                   ? std::string_view(path)
                                   : std::string_view(path).substr(slash + 1);
  auto matches = [&](std::string_view m) {
    std::string mask_text = zip::WithBackslashes(m);
    // A mask with a separator is matched against the whole path, whatever Recurse is. Otherwise
    // only the last part is compared, and with Recurse off an entry inside a folder never matches.
    if (zip::LastSeparator(mask_text) != std::string::npos) return MatchesMask(path, mask_text);
    if (!Recurse && slash != std::string::npos) return false;
    return MatchesMask(file_part, mask_text);
  };
  if (!matches(mask)) return false;
  // The exclusion mask follows the same rules; an empty one excludes nothing.
  return exclusion_mask.empty() || !matches(exclusion_mask);
}

TZipArchiver::EntryOutcome TZipArchiver::ReadEntry(const TZipEntry& entry, const ByteSink& sink,
                                                   const ProgressSink& progress) {
  const EZipError damaged(ZipMessage::DamagedEntry);
  // Overlap is checked before any byte of the entry is read.
  if (overlapping_[IndexOf(entry)])
    throw EZipError(ZipMessage::OverlappingEntry, zip::DisplayName(entry.Name));
  // A folder without data is done at once. A folder that declares data is read like a file.
  if (entry.IsFolder() && entry.UncompressedSize == 0) return EntryOutcome::Done;

  unsigned char local[zip::kLocalHeaderSize];
  ReadAt(entry.LocalHeaderOffset, local, sizeof local);
  if (zip::Read32(local) != zip::kLocalHeaderSignature) throw damaged;
  // The data offset uses the local header's own name and extra lengths, which may differ from the
  // directory's.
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
    // The last byte of the decrypted header must equal this check byte. It comes from the time
    // when a data descriptor follows, else from the CRC's high byte.
    uint8_t check = (entry.Flags & zip::kFlagDataDescriptor)
                        ? static_cast<uint8_t>(entry.ModTime >> 8)
                        : static_cast<uint8_t>(entry.Crc32 >> 24);
    // Each try starts a fresh cipher and decrypts a copy, so the stored header stays intact for
    // the next try. A match keeps that cipher, already advanced past the header, for the data.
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
      if (!AskPassword(entry, answer)) return EntryOutcome::Skipped;
      // The accepted password is kept, so later entries try it first.
      Password = answer;
    }
  }

  // Only stored and deflated data are read. Deflate64 gets its own message; any other method
  // counts as damaged.
  if (entry.Method == zip::kMethodDeflate64) throw EZipError(ZipMessage::Deflate64NotSupported);
  if (entry.Method != zip::kMethodStored && entry.Method != zip::kMethodDeflated) throw damaged;

  // Buffers are members, kept between entries.
  in_buffer_.resize(kInputChunk);
  out_buffer_.resize(kOutputChunk);
  uint64_t produced = 0;
  // zlib's initial CRC value.
  uLong crc = crc32(0, nullptr, 0);
  auto read_input = [&](unsigned char* into, size_t size) {
    ReadAt(position, into, size);
    position += size;
    remaining -= size;
    // Decrypting each chunk as it is read keeps the cipher state in file order.
    if (cipher) cipher->Decrypt(into, size);
  };
  // Stops as soon as the output would pass the declared size: a hostile archive cannot make
  // us produce more than its directory admits to.
  auto emit = [&](const unsigned char* data, size_t size) -> bool {
    // produced never exceeds the declared size, so this subtraction cannot wrap.
    if (size > entry.UncompressedSize - produced) throw damaged;
    crc = crc32(crc, data, static_cast<uInt>(size));
    sink(data, size);
    produced += size;
    // With no progress callback, reading continues.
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
    // Reset reuses the inflater allocated for earlier entries.
    inflateReset(&z);
    z.avail_in = 0;
    // Each round fills the output chunk (or ends the stream) before handing it on, so
    // notifications come once per chunk of output.
    for (bool finished = false; !finished;) {
      z.next_out = out_buffer_.data();
      z.avail_out = static_cast<uInt>(out_buffer_.size());
      while (z.avail_out > 0) {
        // New input is read only after zlib has consumed all it had.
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
        // Z_BUF_ERROR only means no progress was possible in this call; a stream that has stalled
        // is caught below.
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw damaged;
        // No progress and no input left: the deflate stream ends before its end marker.
        if (z.avail_out == out_before && z.avail_in == 0 && remaining == 0) throw damaged;
      }
      size_t have = out_buffer_.size() - z.avail_out;
      // The last partial chunk, ended by Z_STREAM_END, is still emitted.
      if (have > 0 && !emit(out_buffer_.data(), have)) return EntryOutcome::Cancelled;
    }
  }
  // Catches output shorter than declared and a CRC mismatch, including one from a wrong password
  // that passed the one-byte check.
  if (produced != entry.UncompressedSize || crc != entry.Crc32) throw damaged;
  return EntryOutcome::Done;
}

bool TZipArchiver::AskPassword(const TZipEntry& entry, std::string& password) {
  const std::string title = "Password for \"" + zip::DisplayName(entry.Name) + "\"";
  const std::string prompt = "Enter password: ";
  if (before_prompt_) before_prompt_();
  // A handler's answer decides alone; the program's prompter is not asked then.
  if (OnPassword) return OnPassword(*this, title, prompt, password);
  platform::UserPrompts* prompts = platform::UserPrompts::Installed();
  // With no prompter installed, the answer counts as cancelled and the entry is skipped.
  std::optional<std::string> answer = prompts ? prompts->AskText(title, prompt) : std::nullopt;
  if (answer) password = *answer;
  return answer.has_value();
}

TErrorAction TZipArchiver::AskAfterFailure(const EZipError& error) {
  const std::string text =
      std::string(error.what()) + ". File processing error, possibly disk is full";
  if (OnProcessError) return OnProcessError(*this, error, text);
  platform::UserPrompts* prompts = platform::UserPrompts::Installed();
  // With no handler and no prompter, every failure aborts.
  if (!prompts) return TErrorAction::Abort;
  switch (prompts->AskAbortRetryIgnore(text)) {
    case platform::UserPrompts::Choice::Retry:
      return TErrorAction::Retry;
    case platform::UserPrompts::Choice::Ignore:
      return TErrorAction::Ignore;
    case platform::UserPrompts::Choice::Abort:
      break;
  }
  return TErrorAction::Abort;
}

bool TZipArchiver::ExtractToStream(std::string_view entry_name, platform::Stream& stream) {
  RequireOpen();
  const TZipEntry* entry = FindEntry(entry_name);
  if (!entry) throw EZipError(ZipMessage::EntryNotFound, entry_name);
  return ExtractEntry(*entry, stream);
}

bool TZipArchiver::ExtractEntryToStream(size_t index, platform::Stream& stream) {
  RequireOpen();
  // The error names the index as text.
  if (index >= entries_.size()) throw EZipError(ZipMessage::EntryNotFound, std::to_string(index));
  return ExtractEntry(entries_[index], stream);
}

bool TZipArchiver::ExtractEntry(const TZipEntry& entry, platform::Stream& stream) {
  const std::string display = zip::WithBackslashes(entry.Name);
  // Example: 512 KiB produced of 2 MiB declared reports 25 percent. A declared size of 0 reports
  // 100.
  const double size = static_cast<double>(entry.UncompressedSize);
  bool cancel = false;
  try {
    if (OnFileProgress)
      OnFileProgress(*this, display, 0, TZipOperation::Extract, TProgressPhase::Start, cancel);
    // Cancelling at Start returns before any byte is read.
    if (cancel) return false;
    EntryOutcome outcome = ReadEntry(
        entry, [&](const unsigned char* data, size_t n) { stream.Write(data, n); },
        [&](uint64_t produced) {
          if (OnFileProgress)
            OnFileProgress(*this, display, size > 0 ? produced * 100.0 / size : 100.0,
                           TZipOperation::Extract, TProgressPhase::Process, cancel);
          return !cancel;
        });
    // Skipped and Cancelled both return false, and no End notification is sent.
    if (outcome != EntryOutcome::Done) return false;
  } catch (EZipError& error) {
    // An error not yet tagged with an entry gets this entry's display name before it goes on.
    if (error.Entry().empty()) error.SetEntry(zip::DisplayName(entry.Name));
    throw;
  }
  if (OnFileProgress)
    OnFileProgress(*this, display, 100, TZipOperation::Extract, TProgressPhase::End, cancel);
  return true;
}

}  // namespace marvis
