// Archives for the archive tests: written by our deployment writer, with knobs for the cases
// a real peer cannot produce on demand (attributes, hostile names, patched headers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace marvis::test {

struct FixtureEntry {
  std::string name;  // GBK, "/" between folders; a trailing "/" makes a folder entry
  std::string data;
  uint32_t attributes = 0x20;
  bool deflate = true;
  bool data_descriptor = false;
};

void WriteArchive(const std::filesystem::path& path, const std::string& password,
                  const std::vector<FixtureEntry>& entries);

// An archive put together record by record, for what no writer makes on purpose: directory
// records that point at another entry's bytes, sizes the data does not have, Unix modes and
// names of any length. Entries are stored, not encrypted.
class RawArchive {
 public:
  struct Record {
    std::string name;  // GBK, as stored
    uint64_t local_offset = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;  // above 32 bits it goes into a ZIP64 extra field
    uint8_t host = 0;           // 0 MS-DOS, 3 Unix
    uint32_t external = 0x20;   // DOS attributes, or a Unix mode << 16
  };

  // Appends a local header and `data`; returns the record that lists it as it is.
  Record AddLocal(const std::string& name, const std::string& data);
  // Lists `record` in the central directory.
  void List(const Record& record) { records_.push_back(record); }
  // Both: an ordinary stored entry.
  void Add(const std::string& name, const std::string& data) { List(AddLocal(name, data)); }
  void Write(const std::filesystem::path& path) const;

 private:
  std::string bytes_;  // the local headers and their data
  std::vector<Record> records_;
};

// Offset of the first occurrence of `needle` in the file; fails the test when absent.
size_t FindInFile(const std::filesystem::path& path, const std::string& needle);
void PatchFile(const std::filesystem::path& path, size_t offset, const std::string& bytes);
void FlipByte(const std::filesystem::path& path, size_t offset);

}  // namespace marvis::test
