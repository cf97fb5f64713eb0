#include "platform/common/image_codecs.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace marvis::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void CheckSize(const std::filesystem::path& path, long width, long height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxPicturePixels)
    throw PictureError("\"" + path.string() + "\" has an unsupported size (" +
                       std::to_string(width) + " x " + std::to_string(height) + ")");
}

// The whole file, refused unread when it is longer than `max_bytes`.
std::string ReadWhole(const std::filesystem::path& path, size_t max_bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw PictureError("cannot open \"" + path.string() + "\"");
  const std::streamoff length = in.tellg();
  if (length > 0 && static_cast<uint64_t>(length) > max_bytes)
    throw PictureError("\"" + path.string() + "\" is too large to be a picture");
  in.seekg(0);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// libjpeg reports errors by a jump back; the message is kept for the exception thrown after.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  longjmp(error->jump, 1);
}

// Only plain data lives in these frames, so the jump back skips no destructor. The source is
// a file, or (without one) `size` bytes at `data`.
bool JpegHeader(jpeg_decompress_struct* info, JpegError* error, std::FILE* file,
                const unsigned char* data = nullptr, unsigned long size = 0) {
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(info);
  if (file)
    jpeg_stdio_src(info, file);
  else
    jpeg_mem_src(info, data, size);
  jpeg_read_header(info, TRUE);
  // libjpeg converts nothing to RGB from four channels: those come out as CMYK and are
  // converted here.
  const bool four = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = four ? JCS_CMYK : JCS_RGB;
  return true;
}

// `pixels` holds output_components bytes per pixel.
bool JpegPixels(jpeg_decompress_struct* info, JpegError* error, unsigned char* pixels) {
  if (setjmp(error->jump)) return false;
  jpeg_start_decompress(info);
  const size_t stride = static_cast<size_t>(info->output_width) * info->output_components;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(info->output_scanline) * stride;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

// One CMYK pixel as opaque ARGB. Files written by Adobe's programs (they carry its APP14
// marker) store the inks inverted, 255 meaning none, so there each channel is C * K / 255 of
// the stored values; elsewhere the plain 255 - (C + K), clamped at 0.
uint32_t CmykToArgb(const unsigned char* p, bool adobe) {
  auto channel = [&](int ink) -> uint32_t {
    const int k = p[3];
    if (adobe) return static_cast<uint32_t>((p[ink] * k + 127) / 255);
    return static_cast<uint32_t>(255 - std::min(255, p[ink] + k));
  };
  return 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
}

bool JpegWrite(jpeg_compress_struct* info, JpegError* error, const unsigned char* rgb, int width,
               int height, int quality, unsigned char** out, unsigned long* out_size) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(info);
  jpeg_mem_dest(info, out, out_size);
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < info->image_height) {
    JSAMPROW row =
        const_cast<unsigned char*>(rgb) + static_cast<size_t>(info->next_scanline) * width * 3;
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

// giflib has no text for some codes; a null text must not reach a string.
std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "damaged GIF data (" + std::to_string(code) + ")";
}

// libjpeg's warnings about damaged data would go to standard error; the error path reports.
void IgnoreJpegMessage(j_common_ptr, int) {}

uint32_t Read32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

namespace {

// The JPEG from `file`, or from `bytes` without one; `name` says which in errors. A `strict`
// decode also refuses data that libjpeg could only read with warnings (a truncated picture).
Image DecodeJpegFrom(std::FILE* file, std::string_view bytes, const std::filesystem::path& name,
                     bool strict) {
  const std::filesystem::path& path = name;
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  error.manager.emit_message = IgnoreJpegMessage;
  struct Guard {
    jpeg_decompress_struct* info;
    ~Guard() { jpeg_destroy_decompress(info); }
  } guard{&info};
  if (!JpegHeader(&info, &error, file, reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<unsigned long>(bytes.size())))
    throw PictureError("cannot read \"" + path.string() + "\": " + error.message);
  CheckSize(path, info.image_width, info.image_height);
  const bool cmyk = info.out_color_space == JCS_CMYK;
  const size_t channels = cmyk ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(info.image_width) * info.image_height *
                                    channels);
  if (!JpegPixels(&info, &error, pixels.data()))
    throw PictureError("cannot read \"" + path.string() + "\": " + error.message);
  if (strict && error.manager.num_warnings > 0)
    throw PictureError("\"" + path.string() + "\" is damaged or incomplete");
  Image image(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  // libjpeg notes the Adobe marker itself while it reads the header.
  const bool adobe = info.saw_Adobe_marker;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const unsigned char* p = &pixels[i * channels];
    image.pixels[i] = cmyk ? CmykToArgb(p, adobe) : 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
  }
  return image;
}

}  // namespace

Image ReadJpeg(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw PictureError("cannot open \"" + path.string() + "\"");
  return DecodeJpegFrom(file.get(), {}, path, false);
}

Image DecodeJpeg(std::string_view bytes) {
  if (bytes.empty()) throw PictureError("cannot read \"picture\": no data");
  return DecodeJpegFrom(nullptr, bytes, "picture", true);
}

std::string EncodeJpeg(const Image& image, int quality) {
  std::vector<unsigned char> rgb(image.pixels.size() * 3);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<unsigned char>(image.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(image.pixels[i]);
  }
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  bool ok =
      JpegWrite(&info, &error, rgb.data(), image.width, image.height, quality, &buffer, &length);
  jpeg_destroy_compress(&info);
  std::string jpeg = ok ? std::string(reinterpret_cast<char*>(buffer), length) : std::string();
  std::free(buffer);
  if (!ok) throw PictureError(std::string("cannot encode a JPEG: ") + error.message);
  return jpeg;
}

void WriteJpeg(const std::filesystem::path& path, const Image& image, int quality) {
  std::string jpeg = EncodeJpeg(image, quality);
  // Beside the target, then renamed over it: a reader never sees half a picture.
  const std::filesystem::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    if (!out.flush()) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw PictureError("cannot write \"" + path.string() + "\"");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw PictureError("cannot write \"" + path.string() + "\"");
  }
}

Image ReadGif(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) throw PictureError("cannot open \"" + path.string() + "\": " + GifError(error));
  struct Guard {
    GifFileType* gif;
    ~Guard() {
      int e = 0;
      DGifCloseFile(gif, &e);
    }
  } guard{gif};
  auto fail = [&] {
    return PictureError("cannot read \"" + path.string() + "\": " + GifError(gif->Error));
  };
  CheckSize(path, gif->SWidth, gif->SHeight);
  // Records are read one by one up to the first frame, rather than the whole file at once, so
  // that a frame's size is checked before its pixels take memory: a frame may claim more than
  // the screen it sits on.
  int transparent = -1;
  for (bool frame = false; !frame;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) throw fail();
    if (type == TERMINATE_RECORD_TYPE)
      throw PictureError("\"" + path.string() + "\" holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) throw fail();
      GraphicsControlBlock gcb;
      if (code == GRAPHICS_EXT_FUNC_CODE && block &&
          DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) throw fail();
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) throw fail();
      frame = true;
    }
  }
  const GifImageDesc& d = gif->Image;
  CheckSize(path, d.Width, d.Height);
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) throw PictureError("\"" + path.string() + "\" has no colour table");
  std::vector<GifPixelType> indices(static_cast<size_t>(d.Width) * d.Height);
  // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
  // every 2nd from 1.
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass)
    for (int y = d.Interlace ? starts[pass] : 0; y < d.Height; y += d.Interlace ? steps[pass] : 1)
      if (DGifGetLine(gif, &indices[static_cast<size_t>(y) * d.Width], d.Width) != GIF_OK)
        throw fail();
  auto colour = [&](int index) -> uint32_t {
    if (index < 0 || index >= map->ColorCount) return 0xFF000000u;
    const GifColorType& c = map->Colors[index];
    return 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
  };
  const ColorMapObject* screen_map = gif->SColorMap;
  uint32_t background = 0xFF000000u;
  if (screen_map && gif->SBackGroundColor < screen_map->ColorCount) {
    const GifColorType& c = screen_map->Colors[gif->SBackGroundColor];
    background = 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
  }
  Image image(gif->SWidth, gif->SHeight, background);
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      long tx = static_cast<long>(d.Left) + x, ty = static_cast<long>(d.Top) + y;
      if (tx < 0 || ty < 0 || tx >= image.width || ty >= image.height) continue;
      int index = indices[static_cast<size_t>(y) * d.Width + x];
      if (index != transparent)
        image.pixels[static_cast<size_t>(ty) * image.width + tx] = colour(index);
    }
  return image;
}

namespace {

// The palette indices of an RLE8 (`bits` 8) or RLE4 (`bits` 4) stream, rows from the top; the
// stream itself runs from the bottom row up. Pixels the stream never reaches (skipped by a
// delta or an end of line, or left when it ends early, with or without its end mark) keep
// index 0 and so show palette entry 0. Nothing lands outside the picture: a run or an
// absolute group that goes past the row's end loses the rest rather than wrapping, and a delta
// or line end that leaves the picture ends the decoding. Nothing is read past `size`.
std::vector<uint8_t> DecodeRle(const unsigned char* data, size_t size, int bits, long width,
                               long height) {
  std::vector<uint8_t> indices(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  long x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t index) {
    if (x < width) indices[static_cast<size_t>(height - 1 - y) * width + x] = index;
    ++x;
  };
  size_t at = 0;
  while (at + 2 <= size && y < height) {
    const unsigned count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // Encoded: `count` pixels of one index, or for RLE4 of its two nibbles in turn.
      const long shown = std::min<long>(count, std::max<long>(width - x, 0));
      for (long i = 0; i < shown; ++i)
        put(static_cast<uint8_t>(bits == 8 ? value : i % 2 ? value & 0x0F : value >> 4));
      x += count - shown;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: right and up
      if (at + 2 > size) break;
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {  // absolute: `value` indices as stored, the group padded to 16 bits
      const size_t bytes = bits == 8 ? value : (value + 1) / 2;
      for (unsigned i = 0; i < value && x < width; ++i) {
        const size_t byte = at + (bits == 8 ? i : i / 2);
        if (byte >= size) break;
        put(static_cast<uint8_t>(bits == 8 ? data[byte]
                                 : i % 2   ? data[byte] & 0x0F
                                           : data[byte] >> 4));
      }
      at += bytes + bytes % 2;
    }
  }
  return indices;
}

}  // namespace

Image ReadBmp(const std::filesystem::path& path, bool keep_alpha) {
  // The largest picture allowed at 32 bits a pixel (RLE takes at most two bytes a pixel), with
  // room for headers and palette.
  const std::string bytes = ReadWhole(path, kMaxPicturePixels * 4 + (1u << 20));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  auto fail = [&](const std::string& why) -> PictureError {
    return PictureError("\"" + path.string() + "\" is not a readable BMP: " + why);
  };
  if (bytes.size() < 26 || data[0] != 'B' || data[1] != 'M') throw fail("no BMP header");
  uint32_t offset = Read32(data + 10);
  uint32_t header_size = Read32(data + 14);
  long width, height;
  int bits;
  uint32_t compression = 0, colours_used = 0;
  if (header_size == 12) {  // the old core header
    width = Read16(data + 18);
    height = static_cast<int16_t>(Read16(data + 20));
    bits = Read16(data + 24);
  } else {
    if (header_size < 40 || bytes.size() < 14 + static_cast<size_t>(header_size))
      throw fail("short header");
    width = static_cast<int32_t>(Read32(data + 18));
    height = static_cast<int32_t>(Read32(data + 22));
    bits = Read16(data + 28);
    compression = Read32(data + 30);
    colours_used = Read32(data + 46);
  }
  const bool top_down = height < 0;
  if (height < 0) height = -height;
  CheckSize(path, width, height);
  const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  if (rle && top_down) throw fail("an RLE picture stored from the top");
  if (compression != 0 && !rle && !(compression == 3 && (bits == 16 || bits == 32)))
    throw fail("unsupported compression " + std::to_string(compression) + " at " +
               std::to_string(bits) + " bits");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw fail("unsupported depth " + std::to_string(bits));

  // Palette for 1, 4 and 8 bits; channel masks for 16 and 32.
  const size_t palette_at = 14 + header_size;
  const size_t entry = header_size == 12 ? 3 : 4;
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    size_t count = colours_used ? colours_used : (1u << bits);
    count = std::min<size_t>(count, 256);
    if (palette_at + count * entry > bytes.size()) throw fail("short palette");
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* c = data + palette_at + i * entry;
      palette.push_back(0xFF000000u | c[2] << 16 | c[1] << 8 | c[0]);
    }
  }
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (compression == 3) {
    if (palette_at + (header_size >= 52 ? 0 : 12) > bytes.size() || bytes.size() < 54 + 12)
      throw fail("short masks");
    const unsigned char* m = header_size >= 52 ? data + 54 : data + palette_at;
    masks[0] = Read32(m), masks[1] = Read32(m + 4), masks[2] = Read32(m + 8);
  }
  auto channel = [](uint32_t value, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
      ++shift;
    uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
  };

  auto colour = [&](size_t index) { return index < palette.size() ? palette[index] : 0xFF000000u; };
  if (offset > bytes.size()) throw fail("short pixel data");
  if (rle) {
    const std::vector<uint8_t> indices =
        DecodeRle(data + offset, bytes.size() - offset, bits, width, height);
    Image image(static_cast<int>(width), static_cast<int>(height));
    for (size_t i = 0; i < indices.size(); ++i)
      image.pixels[i] = colour(indices[i]);
    return image;
  }
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if (stride * static_cast<size_t>(height) > bytes.size() - offset) throw fail("short pixel data");
  Image image(static_cast<int>(width), static_cast<int>(height));
  for (long y = 0; y < height; ++y) {
    const unsigned char* row =
        data + offset + stride * static_cast<size_t>(top_down ? y : height - 1 - y);
    uint32_t* out = &image.pixels[static_cast<size_t>(y) * width];
    for (long x = 0; x < width; ++x) {
      uint32_t argb;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          size_t bit = static_cast<size_t>(x) * bits;
          int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
          argb = colour(static_cast<size_t>(index));
          break;
        }
        case 16: {
          uint32_t v = Read16(row + x * 2);
          argb = 0xFF000000u | channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 |
                 channel(v, masks[2]);
          break;
        }
        case 24:
          argb = 0xFF000000u | row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3];
          break;
        default: {
          uint32_t v = Read32(row + x * 4);
          if (compression == 3)
            argb = 0xFF000000u | channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 |
                   channel(v, masks[2]);
          else
            argb = keep_alpha ? v : (v | 0xFF000000u);
        }
      }
      out[x] = argb;
    }
  }
  return image;
}

void WriteBmp32(const std::filesystem::path& path, const Image& image) {
  const uint32_t size = static_cast<uint32_t>(image.pixels.size()) * 4;
  std::string out;
  out.reserve(54 + size);
  out += "BM";
  Put32(out, 54 + size);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(-image.height));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, size);
  out.append(16, '\0');
  for (uint32_t p : image.pixels)
    Put32(out, p);

  std::filesystem::path temp = path;
  temp += ".part";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw PictureError("cannot write \"" + path.string() + "\"");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) throw PictureError("cannot write \"" + path.string() + "\": " + ec.message());
}

}  // namespace marvis::platform
