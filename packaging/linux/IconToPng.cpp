// Build tool: writes the window icon (an XPM source) as the PNGs that desktops expect in the
// hicolor icon theme, one per size. Each pixel of a PNG is the average of the source area it
// covers (alpha-weighted), so whole multiples of the drawing repeat its pixels exactly and the
// smaller sizes are its exact box average.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace {

QImage AreaAverage(const QImage& source, int size) {
  const int side = source.width();
  // Both the source and the result divide this side evenly.
  const int common = std::lcm(side, size);
  const int up = common / side;
  const int down = common / size;
  QImage result(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      long long red = 0;
      long long green = 0;
      long long blue = 0;
      long long alpha = 0;
      for (int sy = y * down; sy < (y + 1) * down; ++sy) {
        for (int sx = x * down; sx < (x + 1) * down; ++sx) {
          const QRgb pixel = source.pixel(sx / up, sy / up);
          const int a = qAlpha(pixel);
          red += static_cast<long long>(qRed(pixel)) * a;
          green += static_cast<long long>(qGreen(pixel)) * a;
          blue += static_cast<long long>(qBlue(pixel)) * a;
          alpha += a;
        }
      }
      const long long count = static_cast<long long>(down) * down;
      const auto rounded = [](long long sum, long long by) {
        return by == 0 ? 0 : static_cast<int>((sum + by / 2) / by);
      };
      result.setPixel(x, y,
                      qRgba(rounded(red, alpha), rounded(green, alpha), rounded(blue, alpha),
                            rounded(alpha, count)));
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: dca_icon_to_png ICON.xpm SIZE ICON.png\n", stderr);
    return 2;
  }
  const QImage icon =
      QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
  const int size = std::atoi(argv[2]);
  if (icon.isNull() || icon.width() != icon.height() || size <= 0 || size > 1024) {
    std::fprintf(stderr, "dca_icon_to_png: %s is no square image or %s no size\n", argv[1],
                 argv[2]);
    return 1;
  }
  if (!AreaAverage(icon, size).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "dca_icon_to_png: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
