/*
 * Draws an item's picture from its id alone and encodes it as JPEG. The id is hashed once, and
 * separate bit ranges of the hash pick the base hue, the end colour's extra hue offset and one of
 * three shapes, so the same id always gives the same picture. Each pixel takes a diagonal gradient
 * colour and mixes it toward white where it lies inside the shape, softened over one pixel at the
 * edge.
 */
#include "site/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/common/image_codecs.h"

namespace marvis::site {
namespace {

struct Rgb {
  double r, g, b;
};

Rgb FromHsv(double hue, double saturation, double value) {
  // fmod wraps hues past 360, and h is the sextant in [0, 6) whose integer part picks the case;
  // hue 200 gives h 3.33, case 3.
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
  // Adding m lifts all channels to the requested value; results are doubles in 0 to 255.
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

platform::Image DrawPixels(std::string_view item_id, int size) {
  uint32_t hash = HashOf(item_id);
  // Low bits give the hue; bits from 9 up add 0 to 49 degrees, putting the end colour 35 to 84
  // degrees away; bits from 17 up pick the shape.
  double hue = hash % 360;
  Rgb from = FromHsv(hue, 0.55, 0.97);
  Rgb to = FromHsv(hue + 35 + (hash >> 9) % 50, 0.75, 0.72);
  int shape = static_cast<int>((hash >> 17) % 3);

  platform::Image pixels(size, size);
  double half = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // t runs from 0 at the top-left pixel to 1 at the bottom-right one.
      double t = (x + y) / (2.0 * (size - 1));
      Rgb colour{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                 from.b + (to.b - from.b) * t};
      // One pixel of soft edge keeps the shape smooth at both sizes.
      double distance = ShapeDistance(shape, (x + 0.5 - half) / half, (y + 0.5 - half) / half);
      // Multiplying by half turns the distance into pixels, so cover is 1 inside, 0 outside,
      // ramping across one pixel, then scaled to 0.78 so the shape stays tinted rather than pure
      // white.
      double cover = std::clamp(0.5 - distance * half, 0.0, 1.0) * 0.78;
      auto channel = [&](double c) { return static_cast<uint32_t>(c + (255 - c) * cover); };
      // Stored row by row as opaque 0xAARRGGBB.
      pixels.pixels[static_cast<size_t>(y) * size + x] =
          0xFF000000u | channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
    }
  }
  return pixels;
}

}  // namespace

std::string DrawItemPicture(std::string_view item_id, int size) {
  try {
    // Quality 88; the encoder's error is rethrown with the item id added.
    return platform::EncodeJpeg(DrawPixels(item_id, size), 88);
  } catch (const platform::PictureError& e) {
    throw std::runtime_error("cannot encode the picture of item " + std::string(item_id) + ": " +
                             e.what());
  }
}

}  // namespace marvis::site
