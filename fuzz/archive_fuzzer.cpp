// Opens any bytes as an archive and reads every entry: only EZipError may come out.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "facilities/archive/zip_archiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("archive", 0);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  marvis::TZipArchiver zip;
  zip.FileName = "/proc/self/fd/" + std::to_string(fd);
  zip.Password = "pw";
  try {
    zip.OpenArchive(marvis::TFileOpenMode::ReadDenyNone);
    (void)zip.FileCount();
    for (const marvis::TZipEntry& entry : zip.Entries()) {
      marvis::platform::NullStream sink;
      try {
        (void)zip.ExtractToStream(entry.Name, sink);
      } catch (const marvis::EZipError&) {
      }
    }
  } catch (const marvis::EZipError&) {
  }
  return 0;
}
