// PNG images of the graphics screen, through libpng: palette images, small for line art.
// libpng is loaded when a picture is first written or read, so the commands that make none
// start without it (and zlib below it).
#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

#include "platform/dos.h"
#include "platform/graphics.h"

namespace talvo {

namespace {

// The calls made of libpng, found in it once it is loaded.
struct PngCalls {
  // Each member takes its type from the declaration in png.h. decltype does not evaluate its
  // operand, so the header is needed to build but these members create no link dependency on
  // libpng.
  decltype(&png_create_write_struct) create_write_struct;
  decltype(&png_create_read_struct) create_read_struct;
  decltype(&png_create_info_struct) create_info_struct;
  decltype(&png_destroy_write_struct) destroy_write_struct;
  decltype(&png_destroy_read_struct) destroy_read_struct;
  decltype(&png_set_longjmp_fn) set_longjmp_fn;
  decltype(&png_error) error;
  decltype(&png_get_io_ptr) get_io_ptr;
  decltype(&png_set_write_fn) set_write_fn;
  decltype(&png_set_read_fn) set_read_fn;
  decltype(&png_set_IHDR) set_IHDR;
  decltype(&png_set_PLTE) set_PLTE;
  decltype(&png_write_info) write_info;
  decltype(&png_write_row) write_row;
  decltype(&png_write_end) write_end;
  decltype(&png_sig_cmp) sig_cmp;
  decltype(&png_read_info) read_info;
  decltype(&png_set_expand) set_expand;
  decltype(&png_set_strip_16) set_strip_16;
  decltype(&png_set_strip_alpha) set_strip_alpha;
  decltype(&png_set_gray_to_rgb) set_gray_to_rgb;
  decltype(&png_read_update_info) read_update_info;
  decltype(&png_get_image_width) get_image_width;
  decltype(&png_get_image_height) get_image_height;
  decltype(&png_get_rowbytes) get_rowbytes;
  decltype(&png_read_row) read_row;
};

// libpng's calls, or null when it cannot be loaded (then no picture is made or read).
const PngCalls* Png() {
  // The static runs this lookup once, at the first call, and keeps the outcome, a failure
  // included: a library installed later is not noticed until the program restarts.
  static const std::optional<PngCalls> calls = []() -> std::optional<PngCalls> {
    void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    PngCalls c{};
    bool all = true;
    // Looks a function up and casts it to the member's own type. The member and the string must
    // name the same function, since the cast hides a mismatch from the compiler.
    auto find = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      all = all && call != nullptr;
    };
    find(c.create_write_struct, "png_create_write_struct");
    find(c.create_read_struct, "png_create_read_struct");
    find(c.create_info_struct, "png_create_info_struct");
    find(c.destroy_write_struct, "png_destroy_write_struct");
    find(c.destroy_read_struct, "png_destroy_read_struct");
    find(c.set_longjmp_fn, "png_set_longjmp_fn");
    find(c.error, "png_error");
    find(c.get_io_ptr, "png_get_io_ptr");
    find(c.set_write_fn, "png_set_write_fn");
    find(c.set_read_fn, "png_set_read_fn");
    find(c.set_IHDR, "png_set_IHDR");
    find(c.set_PLTE, "png_set_PLTE");
    find(c.write_info, "png_write_info");
    find(c.write_row, "png_write_row");
    find(c.write_end, "png_write_end");
    find(c.sig_cmp, "png_sig_cmp");
    find(c.read_info, "png_read_info");
    find(c.set_expand, "png_set_expand");
    find(c.set_strip_16, "png_set_strip_16");
    find(c.set_strip_alpha, "png_set_strip_alpha");
    find(c.set_gray_to_rgb, "png_set_gray_to_rgb");
    find(c.read_update_info, "png_read_update_info");
    find(c.get_image_width, "png_get_image_width");
    find(c.get_image_height, "png_get_image_height");
    find(c.get_rowbytes, "png_get_rowbytes");
    find(c.read_row, "png_read_row");
    // One missing function rejects the whole table, so callers need a single null check before
    // using any member.
    if (all) return c;
    return std::nullopt;
  }();
  return calls ? &*calls : nullptr;
}

// png_jmpbuf, through the loaded library: where libpng jumps back to on an error.
std::jmp_buf& JumpBuffer(const PngCalls& p, png_structp png) {
  // The buffer belongs to the png struct and is gone once that struct is destroyed.
  return *p.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
}

// libpng's write callback: the io pointer is the vector EncodePng gave to set_write_fn. Png()
// cannot be null here, because a png struct exists only after a successful load.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(Png()->get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given in place of null, for which libpng would use its default flush and treat the io pointer as
// a FILE.
void NoFlush(png_structp) {}

// The bytes are borrowed and must outlive the decoding; pos counts those already handed out.
struct ReadSource {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos = 0;
};

// Delivers exactly the length asked for or fails. With 20 bytes and pos at 8, a request for 12
// succeeds and one for 13 is an error.
void ReadBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* src = static_cast<ReadSource*>(Png()->get_io_ptr(png));
  if (src->pos + length > src->bytes->size()) {
    Png()->error(png, "truncated");  // does not return: jumps to the reader's setjmp
    return;
  }
  std::memcpy(data, src->bytes->data() + src->pos, length);
  src->pos += length;
}

}  // namespace

// Returns an empty vector for a picture without area, a library that did not load, or any libpng
// error, so callers test for empty.
std::vector<std::uint8_t> EncodePng(const Framebuffer& fb) {
  std::vector<std::uint8_t> out;
  const PngCalls* p = Png();
  if (fb.width <= 0 || fb.height <= 0 || !p) return out;
  png_structp png = p->create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = p->create_info_struct(png);
  // Later libpng errors jump back here and enter this branch. The result is a fresh empty vector,
  // since out may already hold part of an image.
  if (!info || setjmp(JumpBuffer(*p, png))) {
    p->destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  p->set_write_fn(png, &out, AppendBytes, NoFlush);
  p->set_IHDR(png, info, static_cast<png_uint_32>(fb.width), static_cast<png_uint_32>(fb.height),
               8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // In mono every entry but 0 becomes white, so the pixels keep their indices and still show as
    // RgbAt gives them.
    const Rgb8& c = kGraphicsPalette[fb.mono && i != 0 ? 15 : i];
    palette[i] = png_color{c.r, c.g, c.b};
  }
  // The palette must be set before write_info, which writes it out ahead of the rows.
  p->set_PLTE(png, info, palette, 16);
  p->write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(fb.width));
  for (int y = 0; y < fb.height; ++y) {
    // The mask keeps each index within the 16 palette entries.
    for (int x = 0; x < fb.width; ++x) row[static_cast<std::size_t>(x)] = fb.At(x, y) & 0x0F;
    p->write_row(png, row.data());
  }
  p->write_end(png, info);
  p->destroy_write_struct(&png, &info);
  return out;
}

// Encodes the whole picture in memory first, so a failed encoding never touches the file. error is
// set only when the result is false.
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

// Accepts other PNG kinds than EncodePng makes. On false, width, height and pixels may already
// have been changed, so use them only on true.
bool DecodePng(const std::vector<std::uint8_t>& bytes, int& width, int& height,
               std::vector<Rgb8>& pixels) {
  const PngCalls* p = Png();
  // The size test comes first because sig_cmp reads 8 bytes.
  if (!p || bytes.size() < 8 || p->sig_cmp(bytes.data(), 0, 8) != 0) return false;
  png_structp png = p->create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = p->create_info_struct(png);
  ReadSource src{&bytes};
  if (!info || setjmp(JumpBuffer(*p, png))) {
    p->destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  p->set_read_fn(png, &src, ReadBytes);
  p->read_info(png, info);
  // These four conversions bring palette, grey, 16-bit and transparent images to three 8-bit
  // samples a pixel, the layout the copying loop relies on.
  p->set_expand(png);
  p->set_strip_16(png);
  p->set_strip_alpha(png);
  p->set_gray_to_rgb(png);
  // Must follow the conversions and precede get_rowbytes, which then gives the converted size:
  // 1920 bytes for a palette row of 640 pixels, not 640.
  p->read_update_info(png, info);
  width = static_cast<int>(p->get_image_width(png, info));
  height = static_cast<int>(p->get_image_height(png, info));
  std::vector<png_byte> row(p->get_rowbytes(png, info));
  pixels.assign(static_cast<std::size_t>(width) * height, Rgb8{});
  for (int y = 0; y < height; ++y) {
    p->read_row(png, row.data(), nullptr);
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] =
          Rgb8{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  }
  p->destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace talvo
