/*
 * Turns the text of an XPM file into a flat list of pixels without compiling it as C. The quoted
 * strings are collected first and then read by position: one header, the colour entries, then the
 * pixel rows. The colour entries fill a table that the rows are looked up in.
 */
#include "tests/ui/win/XpmImage.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace dca::wintest {

std::optional<XpmImage> ReadXpm(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Every line of an XPM image is one quoted string; the comment at the top has none.
  std::vector<std::string> lines;
  for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open)) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) {
      return std::nullopt;
    }
    lines.push_back(text.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  // A file that cannot be opened reads as empty text and ends here too.
  if (lines.empty()) {
    return std::nullopt;
  }
  XpmImage image;
  int colours = 0;
  int perPixel = 0;
  // A header with fewer than four numbers leaves perPixel at 0, which the next check refuses.
  std::istringstream(lines[0]) >> image.width >> image.height >> colours >> perPixel;
  if (image.width <= 0 || perPixel <= 0 ||
      lines.size() < static_cast<std::size_t>(1 + colours + image.height)) {
    return std::nullopt;
  }
  // A key mapped to nullopt is transparent; a key that is absent makes the image invalid.
  std::map<std::string, std::optional<std::uint32_t>> table;
  for (int c = 1; c <= colours; ++c) {
    const std::string& line = lines[static_cast<std::size_t>(c)];
    const std::string key = line.substr(0, static_cast<std::size_t>(perPixel));
    // Starting at the key's last character keeps the key itself from matching: with two characters
    // per pixel, " c c #FF8000" has the key " c" and its separator at 2, not 0.
    const std::size_t at = line.find(" c ", static_cast<std::size_t>(perPixel) - 1);
    if (at == std::string::npos) {
      return std::nullopt;
    }
    std::string value;
    std::istringstream(line.substr(at + 3)) >> value;
    if (value == "None") {
      table[key] = std::nullopt;
    } else if (value.size() == 7 && value[0] == '#') {
      table[key] = static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16));
    } else {
      return std::nullopt;
    }
  }
  for (int y = 0; y < image.height; ++y) {
    const std::string& row = lines[static_cast<std::size_t>(1 + colours + y)];
    for (int x = 0; x < image.width; ++x) {
      // With two characters per pixel, x = 3 takes characters 6 and 7.
      const auto found = table.find(
          row.substr(static_cast<std::size_t>(x * perPixel), static_cast<std::size_t>(perPixel)));
      if (found == table.end()) {
        return std::nullopt;
      }
      image.pixels.push_back(found->second);
    }
  }
  return image;
}

}  // namespace dca::wintest
