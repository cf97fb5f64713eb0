/*
 * Builds and damages ZIP files for archive tests. WriteArchive goes through the deploy ZipWriter
 * with fixed seed and timestamps, so the same entries always give the same archive. RawArchive
 * writes the structures byte by byte with Put: AddLocal appends a stored local header and the data
 * to bytes_ and returns a Record, while Write sets out a central directory entry for each item of
 * records_ followed by the end record, switching to Zip64 sizes where needed. FindInFile,
 * PatchFile and FlipByte then change bytes in place, so tests can damage chosen fields.
 */
#include "facilities/archive_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "deploy/zip_writer.h"
#include "support/sandbox.h"

namespace marvis::test {

void WriteArchive(const std::filesystem::path& path, const std::string& password,
                  const std::vector<FixtureEntry>& entries) {
  // A fixed seed: a wrong password then fails the check byte (or passes it, 1 in 256) the same
  // way on every run.
  deploy::ZipWriter writer(path, password, 20261212);
  for (const FixtureEntry& e : entries) {
    deploy::ZipEntryOptions options;
    options.dos_attributes = e.attributes;
    options.deflate = e.deflate;
    options.data_descriptor = e.data_descriptor;
    options.modified = 1700000000;  // fixed, so archives are comparable
    // A name that ends in '/' is added as a folder and its data is ignored.
    if (!e.name.empty() && e.name.back() == '/')
      writer.AddFolder(e.name, options);
    else
      writer.AddFile(e.name, e.data, options);
  }
  writer.Finish();
}

namespace {

// Writes the low `bytes` bytes little-endian, low byte first; higher bits are dropped, so Put(out,
// 0x12345, 2) appends 0x45, 0x23.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

RawArchive::Record RawArchive::AddLocal(const std::string& name, const std::string& data) {
  Record record;
  record.name = name;
  record.local_offset = bytes_.size();
  // zlib CRC-32 of the uncompressed data, started from 0.
  record.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  // Data is stored without compression, so both sizes equal the data length.
  record.compressed = record.uncompressed = data.size();
  // The ZIP local file header signature.
  Put(bytes_, 0x04034b50, 4);
  Put(bytes_, 20, 2);    // version needed
  Put(bytes_, 0, 2);     // flags
  Put(bytes_, 0, 2);     // stored
  Put(bytes_, 0, 2);     // time
  Put(bytes_, 0x21, 2);  // 1980-01-01
  Put(bytes_, record.crc, 4);
  Put(bytes_, data.size(), 4);
  Put(bytes_, data.size(), 4);
  Put(bytes_, name.size(), 2);
  Put(bytes_, 0, 2);
  bytes_ += name;
  bytes_ += data;
  return record;
}

void RawArchive::Write(const std::filesystem::path& path) const {
  std::string directory;
  for (const Record& r : records_) {
    // A size that does not fit in 32 bits moves both sizes to a Zip64 extra field and sets each
    // 32-bit field to 0xFFFFFFFF.
    const bool zip64 = r.uncompressed >= 0xFFFFFFFFu || r.compressed >= 0xFFFFFFFFu;
    std::string extra;
    if (zip64) {
      // Zip64 extra: header ID 1, then a 16-byte body with the uncompressed size first, then the
      // compressed size.
      Put(extra, 0x0001, 2);
      Put(extra, 16, 2);
      Put(extra, r.uncompressed, 8);
      Put(extra, r.compressed, 8);
    }
    Put(directory, 0x02014b50, 4);
    // The host system goes in the high byte of "version made by", above version 20.
    Put(directory, 20 | r.host << 8, 2);  // made by
    Put(directory, zip64 ? 45 : 20, 2);   // needed
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0x21, 2);
    Put(directory, r.crc, 4);
    Put(directory, zip64 ? 0xFFFFFFFFu : r.compressed, 4);
    Put(directory, zip64 ? 0xFFFFFFFFu : r.uncompressed, 4);
    Put(directory, r.name.size(), 2);
    Put(directory, extra.size(), 2);
    Put(directory, 0, 2);  // comment
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, r.external, 4);
    // The local offset stays 32-bit; only the sizes are moved to Zip64.
    Put(directory, r.local_offset, 4);
    directory += r.name;
    directory += extra;
  }
  std::string end;
  Put(end, 0x06054b50, 4);
  Put(end, 0, 4);
  // Entry counts for this disk and in total, which are the same since there is one disk.
  Put(end, records_.size(), 2);
  Put(end, records_.size(), 2);
  Put(end, directory.size(), 4);
  // The directory starts right after the local data, so its offset is the length of bytes_.
  Put(end, bytes_.size(), 4);
  Put(end, 0, 2);
  WriteFile(path, bytes_ + directory + end);
}

size_t FindInFile(const std::filesystem::path& path, const std::string& needle) {
  std::string bytes = ReadFile(path);
  size_t at = bytes.find(needle);
  // A missing needle is a non-fatal failure, and npos is still returned to the caller.
  EXPECT_NE(at, std::string::npos) << "fixture lacks the bytes to patch";
  return at;
}

void PatchFile(const std::filesystem::path& path, size_t offset, const std::string& bytes) {
  // Opened for both reading and writing, so the file is not truncated and only the given bytes are
  // overwritten.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FlipByte(const std::filesystem::path& path, size_t offset) {
  std::string bytes = ReadFile(path);
  // A fatal assertion, so an out-of-range offset returns before any write.
  ASSERT_LT(offset, bytes.size());
  // XOR with a non-zero mask, so the byte is changed whatever its value.
  PatchFile(path, offset, std::string(1, static_cast<char>(bytes[offset] ^ 0x5A)));
}

}  // namespace marvis::test
