/*
 * Reads and writes PNG through libpng and turns libpng's jump-based error reporting into PngError
 * exceptions. Each libpng step that can fail (header, rows, writing) runs in a small function that
 * holds its own setjmp. The jump therefore lands in a frame of plain data, and the caller then
 * throws with the message OnPngError saved in ErrorState. Reading goes from ReadPng or DecodePng
 * to ReadPngFrom, then ReadHeader (which sets the RGBA transforms), a size check and ReadRows into
 * one buffer, whose bytes are packed into ARGB before the transparency is classified. Writing
 * unpacks each ARGB row back into RGBA bytes.
 */
#include "platform/common/png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace marvis::platform {
namespace {

// Deleter that lets unique_ptr close the stream on every way out of the function, throws included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by a jump back into the function that set it up; the message is kept
// here and turned into an exception once we are out of libpng's frames.
struct ErrorState {
  // Stays empty until libpng reports an error; snprintf cuts a longer message to 255 characters.
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  // Does not return: it jumps to the setjmp of whichever of ReadHeader, ReadRows or WriteRows is
  // running, and that function returns false.
  png_longjmp(png, 1);
}

// Warnings are dropped, so only errors stop a read or a write.
void OnPngWarning(png_structp, png_const_charp) {}

// Only plain data lives in this frame, so the jump back skips no destructor.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Image& image,
               unsigned char* row) {
  // Non-zero only when OnPngError jumps back here; WritePng then throws with the saved message.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // ARGB 0xAARRGGBB becomes the bytes R, G, B, A; for example 0x80FF0000 is written as FF 00
      // 00 80.
      uint32_t p = image.At(x, y);
      row[x * 4 + 0] = static_cast<unsigned char>(p >> 16);
      row[x * 4 + 1] = static_cast<unsigned char>(p >> 8);
      row[x * 4 + 2] = static_cast<unsigned char>(p);
      row[x * 4 + 3] = static_cast<unsigned char>(p >> 24);
    }
    // The one row buffer is reused for every row; the caller makes it at least width * 4 bytes.
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// Pictures the program shows are small; a header that claims more is refused before any
// memory is taken for it.
constexpr size_t kMaxPixels = 32u << 20;

// The file's own header facts, taken before png_read_update_info, so color_type and bit_depth
// describe the file and not the expanded RGBA rows. tRNS entries past trns_count stay 0.
struct PngHeader {
  png_uint_32 width = 0, height = 0;
  int color_type = 0, bit_depth = 0;
  bool has_trns = false;
  int trns_count = 0;
  png_byte trns_alpha[256] = {};
  png_color_16 trns_value{};
  png_color palette[256] = {};
  int palette_count = 0;
};

// Reads the header and sets the transforms that give 8-bit RGBA rows.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file, PngHeader& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // Makes libpng raise an error inside png_read_info for a side over 16384, before any row memory
  // is taken.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.color_type = png_get_color_type(png, info);
  header.bit_depth = png_get_bit_depth(png, info);
  png_bytep alphas = nullptr;
  png_color_16p value = nullptr;
  if (png_get_tRNS(png, info, &alphas, &header.trns_count, &value)) {
    header.has_trns = true;
    if (alphas)
      for (int i = 0; i < header.trns_count && i < 256; ++i)
        header.trns_alpha[i] = alphas[i];
    if (value) header.trns_value = *value;
  }
  png_colorp palette = nullptr;
  if (png_get_PLTE(png, info, &palette, &header.palette_count))
    for (int i = 0; i < header.palette_count && i < 256; ++i)
      header.palette[i] = palette[i];
  // These transforms bring every colour type to four 8-bit bytes per pixel: 16-bit samples are cut
  // to 8 bits, sub-byte pixels are unpacked, and palette and grey are expanded to RGB. They must
  // all be set before png_read_update_info.
  png_set_strip_16(png);
  png_set_packing(png);
  if (header.color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header.color_type == PNG_COLOR_TYPE_GRAY || header.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  // tRNS becomes real alpha first, so the 0xFF filler added next only completes pixels that still
  // have no alpha.
  if (header.has_trns) png_set_tRNS_to_alpha(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image return whole, de-interlaced rows for interlaced files.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

namespace {

// The reading proper, from an open file named `label` in messages.
PngPicture ReadPngFrom(std::FILE* opened, const std::string& label) {
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, opened) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw PngError("\"" + label + "\" is not a PNG file");
  // The signature is read again by libpng itself, because png_set_sig_bytes is not called.
  std::rewind(opened);

  ErrorState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw PngError("cannot start reading \"" + label + "\"");
  }
  // From here on, the read structs are destroyed on every exit, including the throws below.
  struct Guard {
    png_structp* png;
    png_infop* info;
    ~Guard() { png_destroy_read_struct(png, info, nullptr); }
  } guard{&png, &info};

  auto header = std::make_unique<PngHeader>();
  if (!ReadHeader(png, info, opened, *header))
    throw PngError("cannot read \"" + label + "\": " + state.message);
  const size_t width = header->width, height = header->height;
  // Each side is at most 16384 after ReadHeader, so the product fits; 8192 x 8192 is 64 Mi pixels
  // and is refused against the 32 Mi limit.
  if (width * height > kMaxPixels)
    throw PngError("\"" + label + "\" is too large (" + std::to_string(width) + " x " +
                   std::to_string(height) + ")");
  std::vector<unsigned char> data(width * height * 4);
  std::vector<png_bytep> rows(height);
  for (size_t y = 0; y < height; ++y)
    rows[y] = data.data() + y * width * 4;
  if (!ReadRows(png, rows.data()))
    throw PngError("cannot read \"" + label + "\": " + state.message);

  PngPicture picture;
  picture.color_type = header->color_type;
  picture.bit_depth = header->bit_depth;
  picture.pixels = Image(static_cast<int>(width), static_cast<int>(height));
  for (size_t i = 0; i < width * height; ++i) {
    const unsigned char* p = &data[i * 4];
    // Bytes R, G, B, A are packed as A<<24 | R<<16 | G<<8 | B.
    picture.pixels.pixels[i] = static_cast<uint32_t>(p[3]) << 24 |
                               static_cast<uint32_t>(p[0]) << 16 |
                               static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  using T = PngPicture::Transparency;
  const int type = header->color_type;
  if (type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA) {
    picture.transparency = T::Partial;
  } else if (header->has_trns && type == PNG_COLOR_TYPE_PALETTE) {
    // Any palette alpha from 1 to 254 makes the picture Partial. With only 0 and 255, the first
    // entry with alpha 0 gives the single transparent colour. With every entry at 255, the
    // transparency stays None.
    bool only_extremes = true;
    int first_transparent = -1;
    for (int i = 0; i < header->trns_count && i < 256; ++i) {
      if (header->trns_alpha[i] != 0 && header->trns_alpha[i] != 255) only_extremes = false;
      if (header->trns_alpha[i] == 0 && first_transparent < 0) first_transparent = i;
    }
    if (!only_extremes) {
      picture.transparency = T::Partial;
    } else if (first_transparent >= 0) {
      const png_color& c = header->palette[first_transparent];
      picture.transparency = T::SingleColor;
      picture.transparent_rgb =
          static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
    }
  } else if (header->has_trns) {
    // Grey and RGB name their transparent colour in the file's own depth; keep 8 bits.
    int shift = header->bit_depth == 16 ? 8 : 0;
    // Bring the tRNS sample to 8 bits. At depth 2 a value of 1 gives 1*255/3 = 85; at depth 16,
    // 0x1234 keeps its high byte 0x12.
    auto scale = [&](png_uint_16 v) -> uint32_t {
      if (header->bit_depth < 8)
        return static_cast<uint32_t>(v * 255 / ((1 << header->bit_depth) - 1));
      return static_cast<uint32_t>(v >> shift) & 0xFF;
    };
    uint32_t r, g, b;
    if (type == PNG_COLOR_TYPE_GRAY)
      r = g = b = scale(header->trns_value.gray);
    else
      r = scale(header->trns_value.red), g = scale(header->trns_value.green),
      b = scale(header->trns_value.blue);
    picture.transparency = T::SingleColor;
    picture.transparent_rgb = r << 16 | g << 8 | b;
  }
  return picture;
}

}  // namespace

PngPicture ReadPng(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw PngError("cannot open \"" + path.string() + "\"");
  return ReadPngFrom(file.get(), path.string());
}

PngPicture DecodePng(std::string_view bytes) {
  // Empty input is reported as not a PNG instead of going to fmemopen; the const_cast is only for
  // fmemopen's signature, since the mode is read-only.
  if (bytes.empty()) throw PngError("\"(memory)\" is not a PNG file");
  std::unique_ptr<std::FILE, FileCloser> file(
      fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
  if (!file) throw PngError("cannot read a PNG from memory");
  return ReadPngFrom(file.get(), "(memory)");
}

void WritePng(const std::filesystem::path& path, const Image& image) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw PngError("cannot create \"" + path.string() + "\"");
  ErrorState state;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw PngError("cannot start writing \"" + path.string() + "\"");
  }
  // At least 4 bytes, so the buffer is not empty for a zero-width image.
  std::vector<unsigned char> row(static_cast<size_t>(std::max(image.width, 1)) * 4);
  bool ok = WriteRows(png, info, file.get(), image, row.data());
  // The write struct is destroyed before any throw.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw PngError("cannot write \"" + path.string() + "\": " + state.message);
  // The flush makes a write error that stdio had only buffered show up here as a PngError.
  if (std::fflush(file.get()) != 0) throw PngError("cannot write \"" + path.string() + "\"");
}

}  // namespace marvis::platform
