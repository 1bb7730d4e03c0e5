// Writes the program's icon as an RGBA PNG of the given size, for the installed hicolor theme.
// Usage: orvolt-make-icon SIZE OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/program_icon.h"

// Exit codes: 2 for bad arguments, 1 when the PNG cannot be written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvolt-make-icon SIZE OUT.png\n");
    return 2;
  }
  // atoi gives 0 for text that is not a number, so such text fails the range check below.
  const int size = std::atoi(argv[1]);
  if (size < 8 || size > 1024) {
    std::fprintf(stderr, "orvolt-make-icon: size %s is out of 8..1024\n", argv[1]);
    return 2;
  }
  const std::vector<uint32_t> argb = orvolt::DrawProgramIcon(size);
  std::vector<unsigned char> rgba(argb.size() * 4);
  // Each pixel is one packed word with alpha in the top byte, while PNG wants the bytes in R, G,
  // B, A order: 0x80FF4020 becomes FF 40 20 80.
  for (size_t i = 0; i < argb.size(); ++i) {
    rgba[4 * i + 0] = (argb[i] >> 16) & 0xFF;
    rgba[4 * i + 1] = (argb[i] >> 8) & 0xFF;
    rgba[4 * i + 2] = argb[i] & 0xFF;
    rgba[4 * i + 3] = argb[i] >> 24;
  }
  png_image image;
  // libpng's simplified API needs the struct zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size);
  image.height = png_uint_32(size);
  image.format = PNG_FORMAT_RGBA;
  // Row stride 0 means tightly packed rows, size * 4 bytes each.
  if (!png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "orvolt-make-icon: cannot write %s: %s\n", argv[2], image.message);
    return 1;
  }
  return 0;
}
