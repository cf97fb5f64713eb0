// Writes ZIP archives for deployment: stored or deflated entries, folder entries, traditional
// PKWARE encryption, Unix modes, DOS attributes and times. The client and the updater only ever
// read archives; writing belongs to the deployment tool.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace marvis::deploy {

class DeployError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipEntryOptions {
  bool deflate = true;
  std::time_t modified = 0;        // 0: now
  uint32_t dos_attributes = 0x20;  // archive bit
  // The file's st_mode, type bits included, recorded beside the DOS attributes so that readers
  // on Unix restore the permissions (programs stay executable). 0: the entry is made on MS-DOS
  // and carries attributes only.
  uint32_t unix_mode = 0;
  // Put CRC and sizes in a data descriptor after the data (general purpose flag bit 3), as a
  // streaming writer must; the encryption check byte then comes from the modification time.
  bool data_descriptor = false;
};

class ZipWriter {
 public:
  // The archive is written to a temporary file and renamed to `path` by Finish(), so a failed
  // run never leaves a half-written archive under the final name.
  // The 11 random bytes of each encryption header come from the system's random source, or
  // from a generator seeded with `header_seed` when one is given (reproducible archives).
  explicit ZipWriter(std::filesystem::path path, std::string password = {},
                     std::optional<uint32_t> header_seed = std::nullopt);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Names are in the archive's code page (GBK) and use "/" between folders.
  void AddFile(std::string_view name, std::string_view data, const ZipEntryOptions& options = {});
  void AddFolder(std::string_view name, const ZipEntryOptions& options = {});
  void Finish();

 private:
  struct CentralRecord {
    std::string name;
    uint16_t made_by, flags, method, time, date;
    uint32_t crc, compressed, uncompressed, attributes, offset;
  };
  void Put(const void* data, size_t size);
  void Put16(uint16_t value);
  void Put32(uint32_t value);

  std::filesystem::path path_;
  std::filesystem::path temp_path_;
  std::string password_;
  bool reproducible_;
  std::mt19937 header_random_;  // the header bytes when reproducible_

  std::ofstream out_;
  uint64_t offset_ = 0;
  std::vector<CentralRecord> records_;
  bool finished_ = false;
};

}  // namespace marvis::deploy
