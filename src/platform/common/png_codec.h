// PNG files: the one place that uses libpng. Writing serves screenshots and generated skin
// pictures; reading gives the raw facts the skin's transparency rules need.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "platform/api/types.h"

namespace marvis::platform {

class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes 8-bit RGBA. Throws PngError when the file cannot be written.
void WritePng(const std::filesystem::path& path, const Image& image);

}  // namespace marvis::platform
