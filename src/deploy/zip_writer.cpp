/*
 * Writes an archive in one pass. Each AddFile emits a local header and its data, possibly deflated
 * and encrypted, and keeps a CentralRecord; Finish appends the central directory built from those
 * records and then the end record. offset_ counts every byte written and so gives each entry's
 * header offset and the directory's start.
 */
#include "deploy/zip_writer.h"

#include <zlib.h>

#include "facilities/archive/pkware_cipher.h"
#include "facilities/archive/zip_format.h"

namespace marvis::deploy {
namespace {

// Produces raw deflate data with negative window bits, so there is no zlib header or checksum, as
// ZIP entries require. The buffer is sized by deflateBound, so a single Z_FINISH call is enough.
std::string Deflate(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw DeployError("deflate cannot start");
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw DeployError("deflate failed");
  return out;
}

}  // namespace

ZipWriter::ZipWriter(std::filesystem::path path, std::string password,
                     std::optional<uint32_t> header_seed)
    : path_(std::move(path)),
      password_(std::move(password)),
      reproducible_(header_seed.has_value()),
      header_random_(header_seed.value_or(0)) {
  temp_path_ = path_;
  temp_path_ += ".part";
  out_.open(temp_path_, std::ios::binary | std::ios::trunc);
  if (!out_) throw DeployError("cannot create \"" + temp_path_.string() + "\"");
}

// After a successful Finish the file has already been renamed, so only an unfinished run deletes
// its ".part" file.
ZipWriter::~ZipWriter() {
  if (!finished_) {
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_path_, ec);
  }
}

void ZipWriter::Put(const void* data, size_t size) {
  out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out_) throw DeployError("cannot write \"" + temp_path_.string() + "\"");
  offset_ += size;
}

// Writes little-endian as ZIP requires, and Put32 writes the low half first, so 0x12345678 becomes
// the bytes 78 56 34 12.
void ZipWriter::Put16(uint16_t value) {
  unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  Put(b, 2);
}

void ZipWriter::Put32(uint32_t value) {
  Put16(static_cast<uint16_t>(value));
  Put16(static_cast<uint16_t>(value >> 16));
}

void ZipWriter::AddFile(std::string_view name, std::string_view data,
                        const ZipEntryOptions& options) {
  // Sizes and offsets are 32-bit fields with no Zip64 extension, so entries and offsets near 4 GiB
  // are refused.
  if (data.size() > 0xFFFFFFF0u || offset_ > 0xFFFFFFF0u)
    throw DeployError("entry \"" + std::string(name) + "\" is too large for this archive format");
  zip::DosDateTime when =
      zip::ToDosDateTime(options.modified ? options.modified : std::time(nullptr));
  // Format 2.0, on MS-DOS or on Unix, where the mode fills the high half of the attributes.
  const bool on_unix = options.unix_mode != 0;
  // made_by holds the host system in its high byte and version 20 (2.0) in its low byte. With a
  // Unix mode, the mode fills the high half of the attributes and the DOS bits the low half: mode
  // 0100755 with the archive bit 0x20 gives 0x81ED0020.
  CentralRecord record{
      std::string(name),
      static_cast<uint16_t>((on_unix ? zip::kHostUnix : zip::kHostMsDos) << 8 | 20),
      0,
      zip::kMethodStored,
      when.time,
      when.date,
      0,
      0,
      0,
      on_unix ? options.unix_mode << 16 | (options.dos_attributes & 0xFFFF)
              : options.dos_attributes,
      static_cast<uint32_t>(offset_)};
  // The CRC covers the uncompressed data and is computed before deflating and encrypting.
  record.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  record.uncompressed = static_cast<uint32_t>(data.size());

  std::string payload;
  if (options.deflate && !data.empty()) {
    payload = Deflate(data);
    record.method = zip::kMethodDeflated;
  } else {
    payload = std::string(data);
  }
  if (options.data_descriptor) record.flags |= zip::kFlagDataDescriptor;
  // A 12-byte encryption header comes before the data: 11 random bytes, then a check byte that
  // readers compare after decrypting to test the password.
  if (!password_.empty()) {
    record.flags |= zip::kFlagEncrypted;
    std::random_device random;
    unsigned char header[zip::kEncryptionHeaderSize];
    for (size_t i = 0; i < 11; ++i)
      header[i] = static_cast<unsigned char>(reproducible_ ? header_random_() : random());
    // The check byte is the high byte of the CRC, or of the time when a data descriptor puts off
    // the CRC.
    header[11] = options.data_descriptor ? static_cast<unsigned char>(record.time >> 8)
                                         : static_cast<unsigned char>(record.crc >> 24);
    zip::PkwareCipher cipher(password_);
    // The same cipher object encrypts the header and then the payload, because its state carries
    // over from the header bytes into the data.
    cipher.Encrypt(header, sizeof header);
    std::string sealed(reinterpret_cast<char*>(header), sizeof header);
    sealed += payload;
    cipher.Encrypt(reinterpret_cast<unsigned char*>(sealed.data()) + sizeof header, payload.size());
    payload = std::move(sealed);
  }
  record.compressed = static_cast<uint32_t>(payload.size());

  bool descriptor = options.data_descriptor;
  Put32(zip::kLocalHeaderSignature);
  Put16(20);
  Put16(record.flags);
  Put16(record.method);
  Put16(record.time);
  Put16(record.date);
  // With a data descriptor the local header carries zeros, and the real values follow the data.
  Put32(descriptor ? 0 : record.crc);
  Put32(descriptor ? 0 : record.compressed);
  Put32(descriptor ? 0 : record.uncompressed);
  Put16(static_cast<uint16_t>(record.name.size()));
  Put16(0);
  Put(record.name.data(), record.name.size());
  Put(payload.data(), payload.size());
  if (descriptor) {
    Put32(zip::kDataDescriptorSignature);
    Put32(record.crc);
    Put32(record.compressed);
    Put32(record.uncompressed);
  }
  records_.push_back(std::move(record));
}

void ZipWriter::AddFolder(std::string_view name, const ZipEntryOptions& options) {
  std::string folder(name);
  if (folder.empty() || folder.back() != '/') folder += '/';
  ZipEntryOptions folder_options = options;
  folder_options.deflate = false;
  folder_options.data_descriptor = false;
  folder_options.dos_attributes |= zip::kAttrFolder;
  // Folder entries carry no data and therefore no encryption header.
  std::string saved = std::move(password_);
  password_.clear();
  AddFile(folder, {}, folder_options);
  password_ = std::move(saved);
}

void ZipWriter::Finish() {
  // The entry counts in the end record are 16-bit fields.
  if (records_.size() > 0xFFFF) throw DeployError("too many entries for this archive format");
  uint64_t directory_start = offset_;
  for (const CentralRecord& r : records_) {
    Put32(zip::kCentralHeaderSignature);
    Put16(r.made_by);
    Put16(20);
    Put16(r.flags);
    Put16(r.method);
    Put16(r.time);
    Put16(r.date);
    Put32(r.crc);
    Put32(r.compressed);
    Put32(r.uncompressed);
    Put16(static_cast<uint16_t>(r.name.size()));
    Put16(0);
    Put16(0);
    Put16(0);
    Put16(0);
    Put32(r.attributes);
    Put32(r.offset);
    Put(r.name.data(), r.name.size());
  }
  uint64_t directory_size = offset_ - directory_start;
  Put32(zip::kEndOfCentralDirSignature);
  // Disk numbers 0 for a single-disk archive, then both entry counts, the directory's size and
  // offset, and a comment length of 0.
  Put16(0);
  Put16(0);
  Put16(static_cast<uint16_t>(records_.size()));
  Put16(static_cast<uint16_t>(records_.size()));
  Put32(static_cast<uint32_t>(directory_size));
  Put32(static_cast<uint32_t>(directory_start));
  Put16(0);
  // Closing flushes the file; a failed flush leaves the stream failed, so only a complete file is
  // renamed into place.
  out_.close();
  if (!out_) throw DeployError("cannot write \"" + temp_path_.string() + "\"");
  std::error_code ec;
  std::filesystem::rename(temp_path_, path_, ec);
  if (ec) throw DeployError("cannot create \"" + path_.string() + "\": " + ec.message());
  finished_ = true;
}

}  // namespace marvis::deploy
