#include "site/pictures.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace marvis::site {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb FromHsv(double hue, double saturation, double value) {
  double h = std::fmod(hue, 360.0) / 60.0;
  double c = value * saturation;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double m = value - c;
  Rgb rgb{0, 0, 0};
  switch (static_cast<int>(h)) {
    case 0:
      rgb = {c, x, 0};
      break;
    case 1:
      rgb = {x, c, 0};
      break;
    case 2:
      rgb = {0, c, x};
      break;
    case 3:
      rgb = {0, x, c};
      break;
    case 4:
      rgb = {x, 0, c};
      break;
    default:
      rgb = {c, 0, x};
      break;
  }
  return {(rgb.r + m) * 255, (rgb.g + m) * 255, (rgb.b + m) * 255};
}

// FNV-1a with a final mix, so that ids differing in one digit get far-apart colours.
uint32_t HashOf(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  return hash ^ (hash >> 16);
}

// Signed distance (in units of the picture's half width) from the shape's edge; negative inside.
// Shapes: 0 a disc, 1 a diamond, 2 a square with rounded corners.
double ShapeDistance(int shape, double x, double y) {
  constexpr double kRadius = 0.42;
  constexpr double kCorner = 0.12;
  if (shape == 0) return std::hypot(x, y) - kRadius;
  if (shape == 1) return (std::fabs(x) + std::fabs(y)) / std::sqrt(2.0) - kRadius * 0.85;
  double qx = std::fabs(x) - (kRadius - kCorner);
  double qy = std::fabs(y) - (kRadius - kCorner);
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
         kCorner;
}

std::vector<unsigned char> DrawPixels(std::string_view item_id, int size) {
  uint32_t hash = HashOf(item_id);
  double hue = hash % 360;
  Rgb from = FromHsv(hue, 0.55, 0.97);
  Rgb to = FromHsv(hue + 35 + (hash >> 9) % 50, 0.75, 0.72);
  int shape = static_cast<int>((hash >> 17) % 3);

  std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 3);
  double half = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double t = (x + y) / (2.0 * (size - 1));
      Rgb colour{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                 from.b + (to.b - from.b) * t};
      // One pixel of soft edge keeps the shape smooth at both sizes.
      double distance = ShapeDistance(shape, (x + 0.5 - half) / half, (y + 0.5 - half) / half);
      double cover = std::clamp(0.5 - distance * half, 0.0, 1.0) * 0.78;
      unsigned char* out = &pixels[(static_cast<size_t>(y) * size + x) * 3];
      out[0] = static_cast<unsigned char>(colour.r + (255 - colour.r) * cover);
      out[1] = static_cast<unsigned char>(colour.g + (255 - colour.g) * cover);
      out[2] = static_cast<unsigned char>(colour.b + (255 - colour.b) * cover);
    }
  }
  return pixels;
}

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Plain C state only between setjmp and longjmp: nothing here has a destructor to skip.
bool Encode(const unsigned char* pixels, int size, unsigned char** out, unsigned long* out_size) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, out_size);
  info.image_width = static_cast<JDIMENSION>(size);
  info.image_height = static_cast<JDIMENSION>(size);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 88, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels) + info.next_scanline * size * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string DrawItemPicture(std::string_view item_id, int size) {
  std::vector<unsigned char> pixels = DrawPixels(item_id, size);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  bool ok = Encode(pixels.data(), size, &buffer, &length);
  std::string jpeg = ok ? std::string(reinterpret_cast<char*>(buffer), length) : std::string();
  std::free(buffer);
  if (!ok) throw std::runtime_error("cannot encode the picture of item " + std::string(item_id));
  return jpeg;
}

}  // namespace marvis::site
