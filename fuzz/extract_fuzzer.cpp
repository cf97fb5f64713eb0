// Extracts any bytes as an archive into a temporary folder: only EZipError may come out, and
// nothing may appear beside the target folder.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "facilities/archive/zip_archiver.h"

namespace {

// The run's own folder, removed when the fuzzer exits.
struct Scratch {
  std::filesystem::path root;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "extract-fuzz-XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("archive", 0);
  static const Scratch scratch;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  marvis::TZipArchiver zip;
  zip.FileName = "/proc/self/fd/" + std::to_string(fd);
  zip.Password = "pw";
  zip.BaseDir = scratch.root / "base";
  zip.FlushFiles = false;
  zip.OnProcessError = [](auto&, auto&, auto&) { return marvis::TErrorAction::Ignore; };
  try {
    zip.OpenArchive(marvis::TFileOpenMode::ReadDenyNone);
    (void)zip.ExtractFiles("*.*", 10431, "");
  } catch (const marvis::EZipError&) {
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch.root))
    if (entry.path().filename() != "base") std::abort();  // something escaped the target
  std::error_code ec;
  std::filesystem::remove_all(scratch.root / "base", ec);
  return 0;
}
