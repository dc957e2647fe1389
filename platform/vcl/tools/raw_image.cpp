// Build tool: turns image files (PNG, for one) into the layer's raw image resource, one image
// after the other, which the program reads with no image decoder at all (see vcl::ReadRawImages).
// Used for the application icon in each of its sizes, which is set while the program starts.
//
//   vcl_raw_image INPUT... OUTPUT
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vcl_raw_image INPUT... OUTPUT\n");
    return 64;
  }
  // Each image: "ARGB", the width and the height, then the pixels row by row as 0xAARRGGBB;
  // every number a little-endian 32-bit unsigned integer.
  QByteArray out;
  auto put = [&out](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      out.append(static_cast<char>((value >> shift) & 0xFF));
  };
  for (int input = 1; input < argc - 1; ++input) {
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[input])).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
      std::fprintf(stderr, "vcl_raw_image: cannot read %s\n", argv[input]);
      return 1;
    }
    out.append("ARGB");
    put(static_cast<std::uint32_t>(image.width()));
    put(static_cast<std::uint32_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
      const uchar* row = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x) {
        QRgb pixel;
        std::memcpy(&pixel, row + std::size_t{4} * static_cast<std::size_t>(x), sizeof pixel);
        put(pixel);
      }
    }
  }
  QFile file(QString::fromLocal8Bit(argv[argc - 1]));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size() ||
      !file.flush()) {
    std::fprintf(stderr, "vcl_raw_image: cannot write %s\n", argv[argc - 1]);
    return 1;
  }
  return 0;
}
