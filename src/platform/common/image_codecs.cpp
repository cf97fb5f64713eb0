#include "platform/common/image_codecs.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>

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

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PictureError("cannot open \"" + path.string() + "\"");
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
  info->out_color_space = JCS_RGB;
  return true;
}

bool JpegPixels(jpeg_decompress_struct* info, JpegError* error, unsigned char* rgb) {
  if (setjmp(error->jump)) return false;
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = rgb + static_cast<size_t>(info->output_scanline) * info->output_width * 3;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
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
  std::vector<unsigned char> rgb(static_cast<size_t>(info.image_width) * info.image_height * 3);
  if (!JpegPixels(&info, &error, rgb.data()))
    throw PictureError("cannot read \"" + path.string() + "\": " + error.message);
  if (strict && error.manager.num_warnings > 0)
    throw PictureError("\"" + path.string() + "\" is damaged or incomplete");
  Image image(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = 0xFF000000u | rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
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
  if (gif->SWidth > 0 && gif->SHeight > 0) CheckSize(path, gif->SWidth, gif->SHeight);
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
    throw PictureError("cannot read \"" + path.string() + "\": " + GifError(gif->Error));
  const SavedImage& frame = gif->SavedImages[0];
  CheckSize(path, gif->SWidth, gif->SHeight);
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  if (!map) throw PictureError("\"" + path.string() + "\" has no colour table");
  auto colour = [&](int index) -> uint32_t {
    if (index < 0 || index >= map->ColorCount) return 0xFF000000u;
    const GifColorType& c = map->Colors[index];
    return 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
  };
  int transparent = -1;
  for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
    GraphicsControlBlock gcb;
    if (DGifExtensionToGCB(frame.ExtensionBlocks[i].ByteCount, frame.ExtensionBlocks[i].Bytes,
                           &gcb) == GIF_OK)
      transparent = gcb.TransparentColor;
  }
  Image image(gif->SWidth, gif->SHeight, colour(gif->SBackGroundColor));
  const GifImageDesc& d = frame.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      int tx = d.Left + x, ty = d.Top + y;
      if (tx < 0 || ty < 0 || tx >= image.width || ty >= image.height) continue;
      int index = frame.RasterBits[static_cast<size_t>(y) * d.Width + x];
      if (index != transparent)
        image.pixels[static_cast<size_t>(ty) * image.width + tx] = colour(index);
    }
  return image;
}

Image ReadBmp(const std::filesystem::path& path, bool keep_alpha) {
  const std::string bytes = ReadWhole(path);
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
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
    throw fail("compressed BMPs are not supported");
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

  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if (offset > bytes.size() || stride * static_cast<size_t>(height) > bytes.size() - offset)
    throw fail("short pixel data");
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
          argb = static_cast<size_t>(index) < palette.size() ? palette[static_cast<size_t>(index)]
                                                             : 0xFF000000u;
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
