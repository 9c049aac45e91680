#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::colour {

/// A profile file is a few kilobytes; a display profile with large tables a few megabytes.
inline constexpr std::size_t kProfileSizeLimit = 64U << 20U;

/// Our profile for one output and ramp, its MD5 and the file it belongs in.
struct OurProfile {
  ProfileBytes bytes;
  std::string md5;
  std::string path;
};

/// A profile written under a hidden name, to be renamed to its own once colord knows it.
struct PendingProfile {
  std::string hiddenPath;
  posix::FileDescriptor readable;  ///< the file, open for reading from its start
};

/// The user's ICC folder ($XDG_DATA_HOME/icc, else ~/.local/share/icc), where the desktop looks
/// for profiles, and the names of ours in it: one per output and ramp, named by the output's
/// connector and the file's MD5, so that other bytes always get another name.
class ProfileFolder {
 public:
  /// The folder, made when missing; what failed when it cannot be.
  [[nodiscard]] static std::expected<ProfileFolder, std::string> OfUser();
  explicit ProfileFolder(std::string path) : path_(std::move(path)) {}

  [[nodiscard]] const std::string& Path() const { return path_; }
  /// The file name of our profile for `connector` whose bytes have MD5 `md5`.
  [[nodiscard]] std::string ProfilePath(std::string_view connector, std::string_view md5) const;
  /// Whether `path` is one of our profiles for `connector`.
  [[nodiscard]] bool IsOurs(std::string_view path, std::string_view connector) const;
  /// Our profile for `connector` with `ramp` as its calibration and the other tags of `base`,
  /// or of sRGB when `base` is empty.
  [[nodiscard]] std::expected<OurProfile, std::string> Make(std::string_view connector,
                                                            std::span<const std::uint8_t> base,
                                                            const GammaRamp& ramp);
  /// Our profiles for `connector` in the folder now.
  [[nodiscard]] std::vector<std::string> OursFor(std::string_view connector) const;

  /// Writes `bytes` under a hidden name beside `path` (which the desktop ignores while it is
  /// incomplete).
  [[nodiscard]] std::expected<PendingProfile, std::string> WriteHidden(
      const std::string& path, std::span<const std::uint8_t> bytes) const;

 private:
  [[nodiscard]] std::string Prefix(std::string_view connector) const;

  std::string path_;
  // Made once, so that one ramp always gives the same bytes during a run.
  std::optional<ProfileBytes> srgb_;
};

/// The connector name as it may stand in a file name: letters, digits, '-' and '_' kept, any
/// other byte '_'.
[[nodiscard]] std::string FileNamePart(std::string_view connector);

/// The whole file, up to `limit` bytes; what failed otherwise.
[[nodiscard]] std::expected<ProfileBytes, std::string> ReadWholeFile(const std::string& path,
                                                                     std::size_t limit);

}  // namespace dca::colour
