// TZipFile: the client's reader of its data archive. It keeps the archive open from
// construction to destruction and hands out entries as memory streams.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "facilities/archive/zip_archiver.h"
#include "platform/common/stream.h"

namespace marvis {

class TZipFile {
 public:
  // Opens the archive (read access, others may read and write it). A missing or unreadable
  // archive raises EZipError out of the constructor.
  explicit TZipFile(const std::filesystem::path& archive_path);
  ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // Extracts the entry into `stream` and rewinds it. Every failure gives false; the stream then
  // holds what was written before the failure. A cancelled password prompt gives true and
  // nothing written.
  [[nodiscard]] bool ReadEntry(std::string_view name, platform::MemoryStream& stream);

  // For the owner that wants to answer the archive's prompts.
  TZipArchiver& Archiver() { return *archiver_; }

 private:
  std::unique_ptr<TZipArchiver> archiver_;
};

}  // namespace marvis
