// Pictures for the skin tests, written at test time: PNGs of every colour type the skin's
// transparency rules distinguish, and plain RGBA strips for frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/virtual/virtual_desktop.h"
#include "skin/raster.h"

namespace marvis::test {

struct PngPicture {
  int width = 1;
  int height = 1;
  int color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  // One entry per pixel: for types 0 and 4 the grey level, for 2 and 6 0xAARRGGBB (alpha used by
  // 6), for 3 the palette index.
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> palette;       // 0xRRGGBB, type 3
  std::vector<uint8_t> palette_alpha;  // tRNS of type 3
  std::vector<uint8_t> alpha;          // per pixel, type 4
  bool trns = false;                   // types 0 and 2: tRNS with trns_value
  uint32_t trns_value = 0;             // grey level or 0xRRGGBB
};

void WriteTestPng(const std::filesystem::path& path, const PngPicture& picture);

// An RGBA PNG whose column x has colour `column_colour(x)`.
void WriteStripPng(const std::filesystem::path& path, int width, int height,
                   uint32_t (*column_colour)(int x));

// A host window of the given size on a virtual desktop, for building surfaces in tests.
struct HostWindow : platform::WindowListener {
  HostWindow(platform::VirtualDesktop& desktop, int width, int height,
             const std::string& name = "Host");
  std::unique_ptr<platform::Window> window;
};

}  // namespace marvis::test
