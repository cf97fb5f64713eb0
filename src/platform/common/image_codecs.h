// Picture files other than PNG: JPEG (libjpeg), GIF (giflib) and BMP (our own reader and the
// 32-bit writer). Each third-party decoder is used from here only. All results are ARGB.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/api/types.h"

namespace marvis::platform {

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every decoder refuses pictures beyond these, before it takes memory for them.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr size_t kMaxPicturePixels = 32u << 20;

// Opaque (alpha 255); CMYK and YCCK pictures are converted to RGB. Throws PictureError when
// the file is missing or not decodable.
Image ReadJpeg(const std::filesystem::path& path);
// The same from bytes in memory (a downloaded picture); a picture that is damaged or cut short
// is refused too.
Image DecodeJpeg(std::string_view bytes);
// `quality` 1..100. Written beside the target and renamed over it, so that a reader never
// finds half a picture.
void WriteJpeg(const std::filesystem::path& path, const Image& image, int quality = 90);
// The same JPEG in memory.
std::string EncodeJpeg(const Image& image, int quality = 90);

// The first frame, opaque; transparent GIF pixels take the background colour.
Image ReadGif(const std::filesystem::path& path);

// Any uncompressed BMP (1, 4, 8, 16, 24 or 32 bits; bottom-up or top-down), and RLE8 and RLE4
// ones (bottom-up only; pixels the encoding skips take palette entry 0, and data that ends
// early leaves the rest so rather than failing). With `keep_alpha`, a 32-bit BMP keeps its
// alpha bytes as they are; everything else is opaque.
Image ReadBmp(const std::filesystem::path& path, bool keep_alpha);
// The 32-bit BMP stored from the top: 54-byte header, then the pixels as blue, green, red,
// alpha. Written to a temporary file and renamed, so a failure leaves no partial picture.
void WriteBmp32(const std::filesystem::path& path, const Image& image);

}  // namespace marvis::platform
