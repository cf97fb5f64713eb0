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

// Offset of the first occurrence of `needle` in the file; fails the test when absent.
size_t FindInFile(const std::filesystem::path& path, const std::string& needle);
void PatchFile(const std::filesystem::path& path, size_t offset, const std::string& bytes);
void FlipByte(const std::filesystem::path& path, size_t offset);

}  // namespace marvis::test
