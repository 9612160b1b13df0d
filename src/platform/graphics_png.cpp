// PNG images of the graphics screen, through libpng: palette images, small for line art.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/graphics.h"

namespace talvo {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

struct ReadSource {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos = 0;
};

void ReadBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (src->pos + length > src->bytes->size()) png_error(png, "truncated");
  std::memcpy(data, src->bytes->data() + src->pos, length);
  src->pos += length;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Framebuffer& fb) {
  std::vector<std::uint8_t> out;
  if (fb.width <= 0 || fb.height <= 0) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(fb.width), static_cast<png_uint_32>(fb.height),
               8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const Rgb8& c = kGraphicsPalette[fb.mono && i != 0 ? 15 : i];
    palette[i] = png_color{c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(fb.width));
  for (int y = 0; y < fb.height; ++y) {
    for (int x = 0; x < fb.width; ++x) row[static_cast<std::size_t>(x)] = fb.At(x, y) & 0x0F;
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WritePngFile(const Framebuffer& fb, const std::string& path, std::string& error) {
  std::vector<std::uint8_t> png = EncodePng(fb);
  if (png.empty()) {
    error = "the picture could not be encoded";
    return false;
  }
  const WriteResult written = WriteFileSafely(path, png.data(), png.size());
  if (!written.Ok()) {
    error = "cannot write " + path + ": " + written.Cause();
    return false;
  }
  return true;
}

bool DecodePng(const std::vector<std::uint8_t>& bytes, int& width, int& height,
               std::vector<Rgb8>& pixels) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  ReadSource src{&bytes};
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, ReadBytes);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  pixels.assign(static_cast<std::size_t>(width) * height, Rgb8{});
  for (int y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] =
          Rgb8{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace talvo
