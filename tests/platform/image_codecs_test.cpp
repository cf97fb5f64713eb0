// The picture codecs on files made here: RLE BMPs byte by byte, CMYK and YCCK JPEGs written
// through libjpeg, and GIFs through giflib or by hand.
#include "platform/common/image_codecs.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace marvis::platform {
namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Sixteen colours, none of them black, so a pixel left at zero cannot pass for entry 0.
uint32_t PaletteColour(int i) {
  return 0xFF000000u | static_cast<uint32_t>(40 + i * 13) << 16 |
         static_cast<uint32_t>(200 - i * 11) << 8 | static_cast<uint32_t>(i * 15);
}

// A BMP with a 40-byte header, a 16-colour palette and `data` as its pixel data.
std::string MakeBmp(int width, int height, int bits, int compression, const std::string& data) {
  const uint32_t offset = 14 + 40 + 16 * 4;
  std::string out = "BM";
  Put32(out, offset + static_cast<uint32_t>(data.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, static_cast<uint32_t>(compression));
  Put32(out, static_cast<uint32_t>(data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 16);
  Put32(out, 0);
  for (int i = 0; i < 16; ++i) {
    uint32_t c = PaletteColour(i);
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8 & 0xFF);
    out += static_cast<char>(c >> 16 & 0xFF);
    out += '\0';
  }
  return out + data;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out += static_cast<char>(v);
  return out;
}

// `rows` from the top, one hexadecimal digit per pixel naming its palette entry; "." marks a
// pixel the data never reaches, which shows entry 0.
void ExpectPixels(const Image& image, const std::vector<std::string>& rows, const char* label) {
  ASSERT_EQ(image.height, static_cast<int>(rows.size())) << label;
  for (int y = 0; y < image.height; ++y) {
    ASSERT_EQ(image.width, static_cast<int>(rows[static_cast<size_t>(y)].size())) << label;
    for (int x = 0; x < image.width; ++x) {
      const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      const int index = c == '.' ? 0 : std::stoi(std::string(1, c), nullptr, 16);
      EXPECT_EQ(image.At(x, y), PaletteColour(index)) << label << " at " << x << "," << y;
    }
  }
}

TEST(Bmp, RunLengthEncodedPictures) {
  test::Sandbox sandbox;
  struct Case {
    const char* label;
    int width, height, bits;
    std::string data;
    std::vector<std::string> rows;  // from the top; the data starts at the bottom row
  };
  const Case kCases[] = {
      {"RLE8: runs, an absolute group, a delta, line ends; nothing after the end mark",
       6,
       3,
       8,
       Bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 0, 2, 5, 0, 0, 1, 6, 0, 1, 4, 7}),
       {"6.....", "..55..", "111234"}},
      {"RLE8: a delta that moves up as well as right",
       4,
       3,
       8,
       Bytes({1, 9, 0, 2, 1, 2, 2, 10, 0, 1}),
       {"..aa", "....", "9..."}},
      {"RLE4: runs alternate their two nibbles; an odd absolute group is padded",
       6,
       2,
       4,
       Bytes({0, 5, 0xAB, 0xCD, 0xE0, 0, 1, 0xF0, 0, 0, 6, 0x12, 0, 1}),
       {"121212", "abcdef"}},
      {"a delta past the right edge: the run after it lands nowhere, the next line does",
       4,
       2,
       8,
       Bytes({0, 2, 6, 0, 2, 3, 0, 0, 1, 4, 0, 1}),
       {"4...", "...."}},
      {"a delta past the top ends the picture",
       3,
       2,
       8,
       Bytes({1, 5, 0, 2, 0, 5, 1, 6, 0, 1}),
       {"...", "5.."}},
      {"a run past the row's end is cut, not carried into the next row",
       3,
       2,
       8,
       Bytes({5, 7, 1, 8, 0, 0, 1, 9, 0, 1}),
       {"9..", "777"}},
      {"an absolute group past the row's end is cut too",
       3,
       2,
       8,
       Bytes({0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 9, 0, 1}),
       {"9..", "123"}},
      {"a line end past the last row ends the picture",
       2,
       1,
       8,
       Bytes({2, 3, 0, 0, 2, 4, 0, 1}),
       {"33"}},
      {"data cut inside an absolute group keeps what came",
       4,
       2,
       8,
       Bytes({0, 6, 1, 2}),
       {"....", "12.."}},
      {"data cut inside a delta", 4, 2, 8, Bytes({1, 3, 0, 2, 5}), {"....", "3..."}},
      {"no pixel data at all", 2, 2, 4, "", {"..", ".."}},
  };
  for (const Case& c : kCases) {
    const auto path = sandbox / "rle.bmp";
    test::WriteFile(path, MakeBmp(c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, c.data));
    ExpectPixels(ReadBmp(path, false), c.rows, c.label);
  }
}

TEST(Bmp, RunLengthEncodingThatCannotBeRightIsRefused) {
  test::Sandbox sandbox;
  const std::string run = Bytes({2, 1, 0, 1});
  const std::pair<const char*, std::string> kFiles[] = {
      {"stored from the top", MakeBmp(2, -2, 8, 1, run)},
      {"RLE8 at 4 bits", MakeBmp(2, 2, 4, 1, run)},
      {"RLE4 at 8 bits", MakeBmp(2, 2, 8, 2, run)},
      {"30000 x 30000", MakeBmp(30000, 30000, 8, 1, run)},
      {"cut inside its palette", MakeBmp(2, 2, 8, 1, run).substr(0, 60)},
      {"pixel data said to start past the end",
       MakeBmp(2, 2, 8, 1, run).replace(10, 2, Bytes({0xE8, 0x03}))},
  };
  for (const auto& [label, bytes] : kFiles) {
    const auto path = sandbox / "bad.bmp";
    test::WriteFile(path, bytes);
    EXPECT_THROW(ReadBmp(path, false), PictureError) << label;
  }
}

using Cmyk = std::array<int, 4>;

// A JPEG of 16 x 16 patches side by side, from CMYK values as they are to be stored.
std::string EncodeCmykJpeg(const std::vector<Cmyk>& patches, bool adobe_marker, bool ycck) {
  const int width = 16 * static_cast<int>(patches.size()), height = 16;
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
  info.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c)
      row[static_cast<size_t>(x) * 4 + c] =
          static_cast<unsigned char>(patches[static_cast<size_t>(x / 16)][static_cast<size_t>(c)]);
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

TEST(Jpeg, CmykAndYcckComeOutAsRgb) {
  test::Sandbox sandbox;
  // Inks as a printer thinks of them (0 none, 255 full). Adobe's programs store them inverted.
  const std::vector<Cmyk> kInks = {
      {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 128, 255, 64}, {0, 0, 0, 255}, {100, 40, 0, 30}};
  std::vector<Cmyk> inverted;
  for (const Cmyk& ink : kInks)
    inverted.push_back({255 - ink[0], 255 - ink[1], 255 - ink[2], 255 - ink[3]});
  // Adobe's rule gives each channel (255 - ink) * (255 - black) / 255; the plain one
  // 255 - (ink + black). They part where an ink meets black.
  const std::vector<std::array<int, 3>> kAdobeRgb = {
      {255, 255, 255}, {0, 255, 255}, {191, 95, 0}, {0, 0, 0}, {137, 190, 225}};
  const std::vector<std::array<int, 3>> kPlainRgb = {
      {255, 255, 255}, {0, 255, 255}, {191, 63, 0}, {0, 0, 0}, {125, 185, 225}};
  struct Case {
    const char* label;
    std::string jpeg;
    const std::vector<std::array<int, 3>>& expected;
  };
  const Case kCases[] = {
      {"CMYK with Adobe's marker", EncodeCmykJpeg(inverted, true, false), kAdobeRgb},
      {"YCCK (always Adobe's)", EncodeCmykJpeg(inverted, true, true), kAdobeRgb},
      {"CMYK without the marker", EncodeCmykJpeg(kInks, false, false), kPlainRgb},
  };
  for (const Case& c : kCases) {
    test::WriteFile(sandbox / "cmyk.jpg", c.jpeg);
    const Image images[] = {ReadJpeg(sandbox / "cmyk.jpg"), DecodeJpeg(c.jpeg)};
    for (const Image& image : images) {
      ASSERT_EQ(image.width, 16 * static_cast<int>(kInks.size())) << c.label;
      for (size_t i = 0; i < kInks.size(); ++i) {
        const uint32_t p = image.At(static_cast<int>(i) * 16 + 8, 8);
        EXPECT_EQ(p >> 24, 0xFFu) << c.label;
        const int rgb[] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                           static_cast<int>(p & 0xFF)};
        for (int channel = 0; channel < 3; ++channel)
          EXPECT_NEAR(rgb[channel], c.expected[i][static_cast<size_t>(channel)], 4)
              << c.label << ", patch " << i << ", channel " << channel;
      }
    }
  }
}

// A GIF through giflib: a `screen_width` x `screen_height` screen with an 8-colour table and
// background entry 5, one frame at (1, 1), interlaced, whose entry 0 is transparent.
void WriteInterlacedGif(const std::filesystem::path& path, int screen_width, int screen_height,
                        int frame_width, int frame_height, int (*index)(int x, int y)) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  ColorMapObject* map = GifMakeMapObject(8, nullptr);
  for (int i = 0; i < 8; ++i)
    map->Colors[i] = {static_cast<GifByteType>(i * 30), static_cast<GifByteType>(250 - i * 20),
                      static_cast<GifByteType>(i * 9)};
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_width, screen_height, 8, 5, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 0;
  GifByteType block[4];
  const size_t length = EGifGCBToExtension(&gcb, block);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
  EGifPutImageDesc(gif, 1, 1, frame_width, frame_height, true, nullptr);
  // Rows go out in the interlaced order: every 8th from 0, from 4, every 4th from 2, every 2nd
  // from 1.
  std::vector<GifPixelType> line(static_cast<size_t>(frame_width));
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < frame_height; y += steps[pass]) {
      for (int x = 0; x < frame_width; ++x)
        line[static_cast<size_t>(x)] = static_cast<GifPixelType>(index(x, y));
      EGifPutLine(gif, line.data(), frame_width);
    }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}

TEST(Gif, TheFirstFrameInterlacedWithTransparencyOnItsScreen) {
  test::Sandbox sandbox;
  const auto path = sandbox / "frame.gif";
  auto index = [](int x, int y) { return (x + y) % 4; };
  // The frame at (1, 1) is as large as the screen: its last column and row fall outside.
  WriteInterlacedGif(path, 3, 9, 3, 9, index);
  const Image image = ReadGif(path);
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 9);
  auto colour = [](int i) {
    return 0xFF000000u | static_cast<uint32_t>(i * 30) << 16 |
           static_cast<uint32_t>(250 - i * 20) << 8 | static_cast<uint32_t>(i * 9);
  };
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 3; ++x) {
      const int i = x == 0 || y == 0 ? 0 : index(x - 1, y - 1);
      EXPECT_EQ(image.At(x, y), colour(i == 0 ? 5 : i)) << x << "," << y;
    }
}

TEST(Gif, AFrameLargerThanAnyPictureIsRefusedBeforeItsPixels) {
  test::Sandbox sandbox;
  // A 1 x 1 screen with a two-colour table, then a frame that claims 30000 x 30000.
  std::string gif = "GIF89a" + Bytes({1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  gif += Bytes({0x2C, 0, 0, 0, 0, 0x30, 0x75, 0x30, 0x75, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});
  test::WriteFile(sandbox / "huge.gif", gif);
  EXPECT_THROW(ReadGif(sandbox / "huge.gif"), PictureError);
}

}  // namespace
}  // namespace marvis::platform
