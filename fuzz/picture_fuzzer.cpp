// Any bytes read as a picture give a raster or RasterError: no crash, no read out of bounds,
// and no allocation beyond the decoders' size limits. The first byte picks the file name's
// extension, which picks the decoder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "skin/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* kExtensions[] = {".bmp", ".jpg", ".png", ".gif"};
  const std::string path =
      "/dev/shm/marvis-picture-fuzz-" + std::to_string(getpid()) + kExtensions[data[0] % 4];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  marvis::TRaster32 raster;
  try {
    raster.LoadFromFile(path);
  } catch (const marvis::RasterError&) {
  }
  if (data[0] % 4 == 2) {
    try {
      marvis::LoadPngWithAlpha(raster, path);
    } catch (const marvis::RasterError&) {
    }
  }
  return 0;
}
