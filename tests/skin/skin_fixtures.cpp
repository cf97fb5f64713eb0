/*
 * Writes the skin tests' PNG pictures with libpng and makes host windows on a virtual desktop.
 * WriteTestPng turns a PngPicture into a header, an optional palette and transparency chunks, then
 * one packed row per image line. WriteStripPng builds an RGBA picture column by column and hands
 * it to WriteTestPng. HostWindow creates a desktop window with itself as the listener and shows
 * it.
 */
#include "skin/skin_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

namespace marvis::test {

void WriteTestPng(const std::filesystem::path& path, const PngPicture& picture) {
  std::filesystem::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal gtest assertion returns from this void function, so nothing is written when the file
  // cannot be opened.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  // Every colour type is written at 8 bits per sample and without interlacing, so the row packing
  // below is one byte per channel.
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, picture.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Each 0xRRGGBB entry is split into its three bytes; for example, 0xFF8000 becomes red 255,
  // green 128, blue 0.
  for (uint32_t c : picture.palette)
    palette.push_back(
        {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  if (picture.color_type == 3)
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  std::vector<png_byte> alphas = picture.palette_alpha;
  if (picture.color_type == 3 && !alphas.empty())
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  // The key colour is taken from the low bytes of trns_value: grey uses the lowest byte, and red,
  // green and blue use bits 16, 8 and 0.
  if (picture.trns) {
    png_color_16 value{};
    value.gray = static_cast<png_uint_16>(picture.trns_value & 0xFF);
    value.red = static_cast<png_uint_16>(picture.trns_value >> 16 & 0xFF);
    value.green = static_cast<png_uint_16>(picture.trns_value >> 8 & 0xFF);
    value.blue = static_cast<png_uint_16>(picture.trns_value & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &value);
  }
  png_write_info(png, info);
  // Channels per pixel are 1 for grey and palette, 2 for grey+alpha, 3 for RGB and 4 for anything
  // else (RGBA).
  const int channels = picture.color_type == 0 || picture.color_type == 3 ? 1
                       : picture.color_type == 4                          ? 2
                       : picture.color_type == 2                          ? 3
                                                                          : 4;
  // One reused row buffer holds width × channels bytes; a 5-pixel RGB line takes 15 bytes.
  std::vector<png_byte> row(static_cast<size_t>(picture.width) * channels);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      size_t i = static_cast<size_t>(y) * picture.width + x;
      uint32_t p = picture.pixels[i];
      png_byte* out = &row[static_cast<size_t>(x) * channels];
      switch (picture.color_type) {
        case 0:
        case 3:
          out[0] = static_cast<png_byte>(p);
          break;
        case 4:
          // For grey+alpha, the alpha comes from the separate per-pixel alpha vector, not from the
          // pixel value.
          out[0] = static_cast<png_byte>(p), out[1] = picture.alpha[i];
          break;
        case 2:
          out[0] = static_cast<png_byte>(p >> 16), out[1] = static_cast<png_byte>(p >> 8),
          out[2] = static_cast<png_byte>(p);
          break;
        default:
          // For RGBA, the 0xAARRGGBB value is reordered to R, G, B, A; 0x80FF0000 is written as FF
          // 00 00 80.
          out[0] = static_cast<png_byte>(p >> 16), out[1] = static_cast<png_byte>(p >> 8),
          out[2] = static_cast<png_byte>(p), out[3] = static_cast<png_byte>(p >> 24);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void WriteStripPng(const std::filesystem::path& path, int width, int height,
                   uint32_t (*column_colour)(int x)) {
  // The picture keeps the default colour type 6, so each column colour is read as 0xAARRGGBB.
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back(column_colour(x));
  WriteTestPng(path, picture);
}

HostWindow::HostWindow(platform::VirtualDesktop& desktop, int width, int height,
                       const std::string& name) {
  platform::WindowOptions options;
  options.name = name;
  options.bounds = platform::Rect::FromSize(100, 100, width, height);
  window = desktop.MakeWindow(options, *this);
  window->Show();
}

}  // namespace marvis::test
