#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace dca::wintest {

/// An XPM image as the tests read it to compare the resources with their sources.
struct XpmImage {
  int width = 0;
  int height = 0;
  /// 0xRRGGBB per pixel, row by row from the top; nullopt where the image is transparent.
  std::vector<std::optional<std::uint32_t>> pixels;

  [[nodiscard]] std::optional<std::uint32_t> At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
};

/// Reads an XPM file with "#RRGGBB" and "None" colours; nullopt when it is not one.
[[nodiscard]] std::optional<XpmImage> ReadXpm(const std::filesystem::path& path);

}  // namespace dca::wintest
