// Converts an XPM image into the files the Windows resource compiler takes:
//
//   xpm2res icon   IMAGE.xpm OUT.ico BITS                 icon with its transparency mask
//   xpm2res cursor IMAGE.xpm OUT.cur SCALE BITS           cursor, enlarged SCALE times; hot
//                                                         spot from the XPM header, scaled
//                                                         likewise
//   xpm2res bitmap IMAGE.xpm OUT.bmp OUT_MASK.bmp BITS    colour bitmap (black where
//                                                         transparent) and monochrome mask (1
//                                                         where transparent)
//
// BITS is the colour depth the image is meant to have, 1, 4 or 8 bits per pixel; the palette
// keeps the image's own colours and an image with more than fit in it fails.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Equality compares all three parts; the palette relies on it to find colours it already holds.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The pixel list holds width * height entries once ReadPixelRows or Enlarge has filled it. The hot
// spot parts are set together or not at all.
struct Image {
  int width = 0;
  int height = 0;
  std::optional<int> hotX;
  std::optional<int> hotY;
  std::vector<std::optional<Rgb>> pixels;  // row by row from the top; nullopt is transparent

  // Does no range check: x must lie below width and y below height, or the index lands in another
  // row or past the end.
  [[nodiscard]] const std::optional<Rgb>& At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
};

// Every failure ends here as an exception that main catches and prints. Because it never returns,
// functions such as HexDigit and IndexOf can end with it and need no return value after it.
[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

// The C string literals of the file, in order.
std::vector<std::string> StringLiterals(const std::string& text) {
  std::vector<std::string> literals;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) {
        Fail("unterminated comment");
      }
      i = end + 2;
      continue;
    }
    if (text[i] != '"') {
      ++i;
      continue;
    }
    std::string literal;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        ++i;
      }
      literal += text[i];
    }
    if (i >= text.size()) {
      Fail("unterminated string");
    }
    // Steps over the closing quote, which would otherwise open a new literal.
    ++i;
    literals.push_back(literal);
  }
  return literals;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  Fail(std::string("bad hexadecimal digit '") + c + "'");
}

// "#RRGGBB" or "#RRRRGGGGBBBB" (the high byte of each part is kept), or None.
std::optional<Rgb> ParseColour(const std::string& value) {
  std::string lower;
  for (char c : value) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower == "none") {
    return std::nullopt;
  }
  // The length must be '#' plus three equal parts; parts of one digit pass here and are refused by
  // the digit count below.
  if (value.size() < 2 || value[0] != '#' || (value.size() - 1) % 3 != 0) {
    Fail("unsupported colour '" + value + "'");
  }
  const std::size_t digits = (value.size() - 1) / 3;
  if (digits != 2 && digits != 4) {
    Fail("unsupported colour '" + value + "'");
  }
  // Reads the first two digits of part n. For "#FF8000" part 1 starts at 1 + 1 * 2 = 3 and "80"
  // gives 8 * 16 + 0 = 128; "#FFFF80000000" starts it at 5 and gives 128 as well.
  const auto part = [&](std::size_t n) {
    const std::size_t at = 1 + n * digits;
    return static_cast<std::uint8_t>(HexDigit(value[at]) * 16 + HexDigit(value[at + 1]));
  };
  return Rgb{part(0), part(1), part(2)};
}

// What the values line announces: the size and hot spot go into `image`.
struct XpmHeader {
  int colours = 0;
  int charsPerPixel = 0;
};

// The four numbers are required and must be positive, since the later loops and row lengths are
// built on them.
XpmHeader ReadValuesLine(const std::string& path, const std::string& line, Image& image) {
  XpmHeader header;
  std::istringstream values(line);
  values >> image.width >> image.height >> header.colours >> header.charsPerPixel;
  if (!values || image.width <= 0 || image.height <= 0 || header.colours <= 0 ||
      header.charsPerPixel <= 0) {
    Fail(path + ": bad values line '" + line + "'");
  }
  int hotX = 0;
  int hotY = 0;
  // The hot spot is optional. Both numbers must be read before either is stored, so a line with
  // only one leaves the image without a hot spot.
  if (values >> hotX >> hotY) {
    image.hotX = hotX;
    image.hotY = hotY;
  }
  return header;
}

using ColourTable = std::map<std::string, std::optional<Rgb>>;

// Expects ReadXpm to have checked the number of literals: colour line c is literal 1 + c, after
// the values line.
ColourTable ReadColourLines(const std::string& path, const std::vector<std::string>& literals,
                            const XpmHeader& header) {
  const auto keyLength = static_cast<std::size_t>(header.charsPerPixel);
  ColourTable table;
  for (int c = 0; c < header.colours; ++c) {
    const std::string& line = literals[static_cast<std::size_t>(1 + c)];
    if (line.size() < keyLength) {
      Fail(path + ": short colour line '" + line + "'");
    }
    // The pixel key is cut off by length, not read as a word, because a space is a valid key
    // character. Only what follows it is split at spaces, into pairs of a key and a value.
    std::istringstream rest(line.substr(keyLength));
    std::string key;
    std::string value;
    bool found = false;
    while (rest >> key >> value) {
      if (key == "c") {
        // Other pairs before "c" are passed over. If two lines have the same pixel key, the later
        // one wins.
        table[line.substr(0, keyLength)] = ParseColour(value);
        found = true;
        break;
      }
    }
    if (!found) {
      Fail(path + ": colour line without a 'c' colour: '" + line + "'");
    }
  }
  return table;
}

void ReadPixelRows(const std::string& path, const std::vector<std::string>& literals,
                   const XpmHeader& header, const ColourTable& table, Image& image) {
  const auto keyLength = static_cast<std::size_t>(header.charsPerPixel);
  for (int y = 0; y < image.height; ++y) {
    const std::string& row = literals[static_cast<std::size_t>(1 + header.colours + y)];
    // With the exact length ensured, every substr below yields a whole key; with 2 characters per
    // pixel, x = 3 takes characters 6 and 7.
    if (row.size() != static_cast<std::size_t>(image.width) * keyLength) {
      Fail(path + ": row " + std::to_string(y) + " has the wrong length");
    }
    for (int x = 0; x < image.width; ++x) {
      const auto found = table.find(row.substr(static_cast<std::size_t>(x) * keyLength, keyLength));
      if (found == table.end()) {
        Fail(path + ": undefined pixel at row " + std::to_string(y));
      }
      // Appending row by row, left to right, gives the order that Image::At computes its index
      // from.
      image.pixels.push_back(found->second);
    }
  }
}

Image ReadXpm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Fail("cannot open " + path);
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<std::string> literals = StringLiterals(text);
  if (literals.empty()) {
    Fail(path + ": no XPM values");
  }
  Image image;
  const XpmHeader header = ReadValuesLine(path, literals[0], image);
  // One values line, then the colours, then the rows. This check keeps the indexes in
  // ReadColourLines and ReadPixelRows within the list; literals beyond that number are ignored.
  const std::size_t needed = 1 + static_cast<std::size_t>(header.colours + image.height);
  if (literals.size() < needed) {
    Fail(path + ": fewer lines than the values line announces");
  }
  const ColourTable table = ReadColourLines(path, literals, header);
  ReadPixelRows(path, literals, header, table, image);
  return image;
}

// Each pixel becomes a block of scale by scale equal pixels, so no new colours arise that the
// palette would have to hold. The hot spot moves to the top left pixel of its block: 5 at scale 3
// becomes 15.
Image Enlarge(const Image& image, int scale) {
  Image large;
  large.width = image.width * scale;
  large.height = image.height * scale;
  if (image.hotX && image.hotY) {
    large.hotX = *image.hotX * scale;
    large.hotY = *image.hotY * scale;
  }
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      // Integer division finds the source pixel: at scale 2, x = 0 to 5 reads columns 0, 0, 1, 1,
      // 2, 2.
      large.pixels.push_back(image.At(x / scale, y / scale));
    }
  }
  return large;
}

// The image's colours in order of appearance, with black among them for transparent pixels.
struct Palette {
  std::vector<Rgb> colours;
  int bitsPerPixel = 0;

  Palette(const Image& image, int bits) : bitsPerPixel(bits) {
    for (const std::optional<Rgb>& pixel : image.pixels) {
      // A transparent pixel counts as black and shares the entry of opaque black; only the mask
      // tells the two apart.
      Add(pixel.value_or(Rgb{}));
    }
    // Keeps every index below Entries(), so a pixel value fits its bits and PackRows cannot spill
    // into the neighbouring pixel.
    if (colours.size() > static_cast<std::size_t>(Entries())) {
      Fail(std::to_string(colours.size()) +
           " colours (black for transparent pixels included) do not fit in " +
           std::to_string(bitsPerPixel) + " bits per pixel");
    }
  }

  void Add(const Rgb& colour) {
    for (const Rgb& known : colours) {
      if (known == colour) {
        return;
      }
    }
    colours.push_back(colour);
  }

  // Must be asked with black for transparent pixels, as the constructor added them; any other
  // colour not in the image fails.
  [[nodiscard]] int IndexOf(const Rgb& colour) const {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      if (colours[i] == colour) {
        return static_cast<int>(i);
      }
    }
    Fail("colour missing from palette");
  }

  [[nodiscard]] int Entries() const { return 1 << bitsPerPixel; }
};

class Bytes {
 public:
  // Keeps only the low 8 bits, which U16 relies on when it passes its whole value.
  void U8(unsigned value) { data_.push_back(static_cast<char>(value & 0xFF)); }
  void U16(unsigned value) {
    U8(value);
    U8(value >> 8);
  }
  // Low half first, as in U16, so numbers come out little-endian as the Windows formats want them:
  // 0x1234 in U32 gives 34 12 00 00.
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Append(const Bytes& other) { data_ += other.data_; }
  [[nodiscard]] std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
  [[nodiscard]] const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

// Rounds the row's bits up to whole 32-bit units: 9 pixels at 4 bits are 36 bits, (36 + 31) / 32 =
// 2 units, so 8 bytes.
int RowBytes(int width, int bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

// Pixel rows bottom-up, each padded to 4 bytes; `bits` gives the value of one pixel.
template <class PixelBits>
Bytes PackRows(const Image& image, int bitsPerPixel, PixelBits bits) {
  Bytes rows;
  const int rowBytes = RowBytes(image.width, bitsPerPixel);
  for (int y = image.height - 1; y >= 0; --y) {
    std::vector<unsigned> row(static_cast<std::size_t>(rowBytes), 0);
    for (int x = 0; x < image.width; ++x) {
      const int bit = x * bitsPerPixel;
      // The leftmost pixel takes the highest bits. At 4 bits, x = 2 starts at bit 8 and is shifted
      // by 4 in byte 1, x = 3 starts at bit 12 and is shifted by 0. A pixel never crosses a byte,
      // because 1, 4 and 8 all divide 8.
      const int shift = 8 - bitsPerPixel - bit % 8;
      row[static_cast<std::size_t>(bit / 8)] |= bits(image.At(x, y)) << shift;
    }
    for (unsigned byte : row) {
      rows.U8(byte);
    }
  }
  return rows;
}

// Writes the 40 bytes of a BITMAPINFOHEADER, so the order of the calls is the layout. A positive
// height means bottom-up rows, which is how PackRows delivers them.
void InfoHeader(Bytes& out, int width, int height, int bitsPerPixel, std::uint32_t imageBytes,
                int paletteEntries) {
  out.U32(40);
  out.U32(static_cast<std::uint32_t>(width));
  out.U32(static_cast<std::uint32_t>(height));
  out.U16(1);
  out.U16(static_cast<unsigned>(bitsPerPixel));
  out.U32(0);  // BI_RGB
  out.U32(imageBytes);
  out.U32(0);
  out.U32(0);
  out.U32(static_cast<std::uint32_t>(paletteEntries));
  out.U32(0);
}

// Always writes the full number of entries the header announces, filling up with black; with
// fewer, the reader would take pixel bytes for palette entries. Each entry is blue, green, red and
// a zero byte.
void PaletteEntries(Bytes& out, const std::vector<Rgb>& colours, int entries) {
  for (int i = 0; i < entries; ++i) {
    const Rgb colour =
        i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)] : Rgb{};
    out.U8(colour.blue);
    out.U8(colour.green);
    out.U8(colour.red);
    out.U8(0);
  }
}

Bytes ColourRows(const Image& image, const Palette& palette) {
  return PackRows(image, palette.bitsPerPixel, [&](const std::optional<Rgb>& pixel) {
    return static_cast<unsigned>(palette.IndexOf(pixel.value_or(Rgb{})));
  });
}

// In an icon a 1 keeps the screen's pixel and a 0 clears it before the colour is combined with it
// by XOR. The black that ColourRows gives transparent pixels then changes nothing.
Bytes MaskRows(const Image& image) {
  return PackRows(image, 1, [](const std::optional<Rgb>& pixel) { return pixel ? 0u : 1u; });
}

// An .ico or .cur file holding the one image (type 1 icon, 2 cursor).
Bytes IconFile(const Image& image, unsigned type, int bitsPerPixel) {
  if (image.width > 256 || image.height > 256) {
    Fail("icons are at most 256 pixels wide and high");
  }
  const Palette palette(image, bitsPerPixel);
  const Bytes colour = ColourRows(image, palette);
  const Bytes mask = MaskRows(image);
  Bytes picture;
  // The height covers the colour image and the mask.
  InfoHeader(picture, image.width, image.height * 2, palette.bitsPerPixel,
             colour.Size() + mask.Size(), palette.Entries());
  PaletteEntries(picture, palette.colours, palette.Entries());
  picture.Append(colour);
  picture.Append(mask);

  Bytes file;
  file.U16(0);
  file.U16(type);
  file.U16(1);
  // The size field is one byte, and the format reads 0 as 256, which is what 256 % 256 gives.
  file.U8(static_cast<unsigned>(image.width % 256));
  file.U8(static_cast<unsigned>(image.height % 256));
  // 256 entries do not fit in the byte either, so 8 bits per pixel writes 0; 1 and 4 bits write 2
  // and 16.
  file.U8(palette.bitsPerPixel < 8 ? static_cast<unsigned>(palette.Entries()) : 0);
  file.U8(0);
  // The same two fields hold the hot spot in a cursor, and the planes and bits per pixel in an
  // icon.
  if (type == 2) {
    if (!image.hotX || !image.hotY) {
      Fail("a cursor needs a hot spot in the XPM values line");
    }
    file.U16(static_cast<unsigned>(*image.hotX));
    file.U16(static_cast<unsigned>(*image.hotY));
  } else {
    file.U16(1);
    file.U16(static_cast<unsigned>(palette.bitsPerPixel));
  }
  file.U32(picture.Size());
  // The picture starts after the 6-byte directory header and its single 16-byte entry.
  file.U32(6 + 16);
  file.Append(picture);
  return file;
}

// The rows must already be packed for this width, height and depth. The info block is built first
// because the file header, 14 bytes long, needs its size: at 4 bits it is 40 + 16 * 4 = 104 bytes,
// so the pixels start at 118.
Bytes BitmapFile(int width, int height, int bitsPerPixel, const std::vector<Rgb>& colours,
                 int paletteEntries, const Bytes& rows) {
  Bytes info;
  InfoHeader(info, width, height, bitsPerPixel, rows.Size(), paletteEntries);
  PaletteEntries(info, colours, paletteEntries);
  Bytes file;
  file.U8('B');
  file.U8('M');
  file.U32(14 + info.Size() + rows.Size());
  file.U16(0);
  file.U16(0);
  file.U32(14 + info.Size());
  file.Append(info);
  file.Append(rows);
  return file;
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.Data().data(), static_cast<std::streamsize>(bytes.Data().size()));
  if (!file) {
    Fail("cannot write " + path);
  }
}

// Exit code 2 marks a wrong call, apart from the 1 that main returns for a failed conversion.
int Usage() {
  std::cerr << "usage: xpm2res icon IMAGE.xpm OUT.ico BITS\n"
               "       xpm2res cursor IMAGE.xpm OUT.cur SCALE BITS\n"
               "       xpm2res bitmap IMAGE.xpm OUT.bmp OUT_MASK.bmp BITS\n";
  return 2;
}

// Text that does not start with a number makes stoi throw, which main reports like any other
// failure.
int BitsPerPixel(const std::string& text) {
  const int bits = std::stoi(text);
  if (bits != 1 && bits != 4 && bits != 8) {
    Fail("bits per pixel must be 1, 4 or 8");
  }
  return bits;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "icon") {
      // The whole file is built in memory before Write opens the output, so an image that cannot
      // be converted leaves an existing output untouched.
      Write(args[2], IconFile(ReadXpm(args[1]), 1, BitsPerPixel(args[3])));
    } else if (args.size() == 5 && args[0] == "cursor") {
      const int scale = std::stoi(args[3]);
      if (scale < 1 || scale > 16) {
        Fail("scale must be 1 to 16");
      }
      Write(args[2], IconFile(Enlarge(ReadXpm(args[1]), scale), 2, BitsPerPixel(args[4])));
    } else if (args.size() == 5 && args[0] == "bitmap") {
      const Image image = ReadXpm(args[1]);
      const Palette palette(image, BitsPerPixel(args[4]));
      Write(args[2], BitmapFile(image.width, image.height, palette.bitsPerPixel, palette.colours,
                                palette.Entries(), ColourRows(image, palette)));
      // The order matters: MaskRows gives 0 for opaque and 1 for transparent, so these entries
      // show them as black and white.
      const std::vector<Rgb> blackWhite{Rgb{0, 0, 0}, Rgb{0xFF, 0xFF, 0xFF}};
      Write(args[3], BitmapFile(image.width, image.height, 1, blackWhite, 2, MaskRows(image)));
    } else {
      return Usage();
    }
  } catch (const std::exception& error) {
    std::cerr << "xpm2res: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
