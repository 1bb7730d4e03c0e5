/*
 * Turns an indexed picture into a BMP or PNG file without exposing a partial one. Both save paths
 * start with MakeTemporary and end in a rename on success or an unlink on failure. The BMP path
 * builds the whole file in memory and writes it through the descriptor, while the PNG path sends
 * rows through a stdio FILE that takes the descriptor over. The picture must hold width x height
 * pixel bytes, because the encoders take its size from those two fields.
 */
#include "platform/bitmap_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/file_write.h"

namespace orvolt {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A temporary file beside path, open for writing; -1 when none can be made.
int MakeTemporary(const std::string& path, std::string& temporary) {
  // mkstemp fills in the six X's in place, so the caller gets the real name. Sharing the target's
  // directory keeps the later rename within one directory.
  temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  // mkstemp makes the file accessible to its owner only, so the mode is widened before the file
  // takes its final name.
  if (fd >= 0) ::fchmod(fd, 0644);
  return fd;
}

bool Finish(int fd, const std::string& temporary, const std::string& path, bool written) {
  // close can report a delayed write error, so its result counts before the rename.
  if (::close(fd) != 0) written = false;
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeBitmap8(const IndexedPicture& picture) {
  // Rounds the row length up to a multiple of 4: a width of 5 gives a stride of 8.
  const size_t stride = (size_t(picture.width) + 3) & ~size_t(3);
  const size_t image = stride * size_t(picture.height);
  const size_t offset = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + 256 * 4;
  // The zero fill supplies the row padding and the header fields not set below, such as
  // compression 0 for uncompressed data.
  std::vector<uint8_t> out(offset + image, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, uint32_t(out.size()));
  Put32(out, 10, uint32_t(offset));
  Put32(out, 14, uint32_t(kBitmapInfoHeaderBytes));
  Put32(out, 18, uint32_t(picture.width));
  Put32(out, 22, uint32_t(picture.height));  // positive: bottom-up
  Put16(out, 26, 1);
  Put16(out, 28, 8);
  Put32(out, 34, uint32_t(image));
  Put32(out, 46, picture.colors_used);
  for (size_t i = 0; i < 256; ++i) {
    const BitmapColor& c = picture.colors[i];
    uint8_t* e = out.data() + kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes + 4 * i;
    e[0] = c.blue;
    e[1] = c.green;
    e[2] = c.red;
    e[3] = c.flags;
  }
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.pixels.data() + size_t(y) * size_t(picture.width);
    std::memcpy(out.data() + offset + size_t(picture.height - 1 - y) * stride, row, size_t(picture.width));
  }
  return out;
}

bool ReplaceFileWith(const std::string& path, std::span<const uint8_t> bytes) {
  std::string temporary;
  const int fd = MakeTemporary(path, temporary);
  if (fd < 0) return false;
  return Finish(fd, temporary, path, WriteFully(fd, bytes).Whole(bytes.size()));
}

bool SaveBitmap8(const std::string& path, const IndexedPicture& picture) {
  const std::vector<uint8_t> bytes = EncodeBitmap8(picture);
  return ReplaceFileWith(path, bytes);
}

namespace {

// libpng's error jump lands in here; png and info are never changed after setjmp, so the jump
// leaves them as they were.
bool WritePng(FILE* file, const IndexedPicture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  // A libpng error inside the block returns to setjmp with a non-zero value, which leads to the
  // cleanup below. A failed creation of png or info ends there too.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (size_t i = 0; i < 256; ++i)
      palette[i] = png_color{picture.colors[i].red, picture.colors[i].green, picture.colors[i].blue};
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
      png_write_row(png, picture.pixels.data() + size_t(y) * size_t(picture.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
  }
  png_destroy_write_struct(&png, &info);
  return false;
}

}  // namespace

bool SavePng8(const std::string& path, const IndexedPicture& picture) {
  std::string temporary;
  const int fd = MakeTemporary(path, temporary);
  if (fd < 0) return false;
  FILE* file = ::fdopen(fd, "wb");
  // Without a FILE the descriptor still needs closing here, so Finish does that and removes the
  // temporary file.
  if (file == nullptr) return Finish(fd, temporary, path, false);
  bool written = WritePng(file, picture);
  if (std::fflush(file) != 0) written = false;
  // fclose closes the descriptor as well; only the rename or the removal is left.
  if (std::fclose(file) != 0) written = false;
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace orvolt
