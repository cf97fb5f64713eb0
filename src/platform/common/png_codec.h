// PNG files: the one place that uses libpng. Writing serves screenshots and generated skin
// pictures; reading gives the raw facts the skin's transparency rules need.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "platform/api/types.h"

namespace marvis::platform {

class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes 8-bit RGBA. Throws PngError when the file cannot be written.
void WritePng(const std::filesystem::path& path, const Image& image);

// A decoded PNG with the facts its transparency rules need.
struct PngPicture {
  enum class Transparency {
    None,         // no alpha channel and no tRNS chunk
    SingleColor,  // grey or RGB with tRNS, or a palette whose tRNS holds only 0 and 255
    Partial,      // an alpha channel (colour types 4 and 6), or a palette with partial alphas
  };
  Image pixels;  // ARGB; alpha from the alpha channel or tRNS, 255 elsewhere
  int color_type = 0;
  int bit_depth = 0;
  Transparency transparency = Transparency::None;
  uint32_t transparent_rgb = 0;  // 0xRRGGBB, for SingleColor: the colour that is transparent
};

// Decodes any PNG to 8-bit ARGB. Throws PngError for a file that is missing, not a PNG,
// damaged, larger than 16384 pixels in either direction or than 32 Mi pixels in all.
PngPicture ReadPng(const std::filesystem::path& path);
// The same from the bytes of a PNG file in memory (a picture stored with the program).
PngPicture DecodePng(std::string_view bytes);

}  // namespace marvis::platform
