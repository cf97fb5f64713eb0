#include "facilities/archive_fixtures.h"

#include <gtest/gtest.h>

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
    if (!e.name.empty() && e.name.back() == '/')
      writer.AddFolder(e.name, options);
    else
      writer.AddFile(e.name, e.data, options);
  }
  writer.Finish();
}

size_t FindInFile(const std::filesystem::path& path, const std::string& needle) {
  std::string bytes = ReadFile(path);
  size_t at = bytes.find(needle);
  EXPECT_NE(at, std::string::npos) << "fixture lacks the bytes to patch";
  return at;
}

void PatchFile(const std::filesystem::path& path, size_t offset, const std::string& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void FlipByte(const std::filesystem::path& path, size_t offset) {
  std::string bytes = ReadFile(path);
  ASSERT_LT(offset, bytes.size());
  PatchFile(path, offset, std::string(1, static_cast<char>(bytes[offset] ^ 0x5A)));
}

}  // namespace marvis::test
