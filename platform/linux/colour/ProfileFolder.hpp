#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/Error.hpp"
#include "platform/linux/colour/IccProfile.hpp"
#include "platform/linux/posix/FileDescriptor.hpp"

namespace dca::colour {

/// A profile file is a few kilobytes; a display profile with large tables a few megabytes.
inline constexpr std::size_t kProfileSizeLimit = 64U << 20U;

/// What an output had before the program's first profile on it, so that it can have it back.
/// Each of our profiles carries it in its metadata, handed on from the one of ours it replaces.
struct Replaced {
  std::string id;      ///< colord's id of the profile then the default; empty where there was none
  std::string file;    ///< that profile's file; empty where it had none
  std::string source;  ///< where KWin 6 took the output's colours from, as it numbers them; empty
                       ///< elsewhere

  friend bool operator==(const Replaced&, const Replaced&) = default;
};

/// `replaced` as entries of a profile's metadata.
[[nodiscard]] ProfileMetadata MetadataOf(const Replaced& replaced);
/// What a profile of ours with `metadata` replaced; nullopt when it says nothing of it.
[[nodiscard]] std::optional<Replaced> ReplacedIn(const ProfileMetadata& metadata);

/// The profile that ours for an output stand in for.
struct Baseline {
  /// Its bytes, whose tags other than the calibration ours take over; empty for sRGB.
  ProfileBytes bytes;
  /// What the output had before our first profile; nullopt when not known (ours of a run that
  /// did not record it), so that ours record nothing either.
  std::optional<Replaced> replaced;
};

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
  [[nodiscard]] static std::expected<ProfileFolder, Error> OfUser();
  explicit ProfileFolder(std::string path) : path_(std::move(path)) {}

  [[nodiscard]] const std::string& Path() const { return path_; }
  /// The file name of our profile for `connector` whose bytes have MD5 `md5`.
  [[nodiscard]] std::string ProfilePath(std::string_view connector, std::string_view md5) const;
  /// Whether `path` is one of our profiles for `connector`.
  [[nodiscard]] bool IsOurs(std::string_view path, std::string_view connector) const;
  /// Whether `path` is one of our profiles, for any output.
  [[nodiscard]] bool IsOurs(std::string_view path) const;
  /// Our profile for `connector` with `ramp` as its calibration and the other tags of the
  /// baseline's bytes (sRGB's when there are none), carrying what the baseline replaced.
  [[nodiscard]] std::expected<OurProfile, Error> Make(std::string_view connector,
                                                      const Baseline& baseline,
                                                      const GammaRamp& ramp);
  /// The baseline that the profile in `file` with `bytes` gives `connector`: one of ours hands on
  /// what it replaced, any other is itself what ours replace, as `theirs` names it.
  [[nodiscard]] Baseline BaselineOf(std::string_view connector, std::string_view file,
                                    ProfileBytes bytes, Replaced theirs) const;
  /// Our profiles for `connector` in the folder now.
  [[nodiscard]] std::vector<std::string> OursFor(std::string_view connector) const;
  /// Every file of ours in the folder now, for any output, half-written ones included.
  [[nodiscard]] std::vector<std::string> AllOurs() const;

  /// Writes `bytes` under a hidden name beside `path` (which the desktop ignores while it is
  /// incomplete).
  [[nodiscard]] std::expected<PendingProfile, Error> WriteHidden(
      const std::string& path, std::span<const std::uint8_t> bytes) const;

 private:
  [[nodiscard]] std::string Prefix(std::string_view connector) const;
  /// Every file in the folder, by its path.
  [[nodiscard]] std::vector<std::string> Entries() const;

  std::string path_;
  // Made once, so that one ramp always gives the same bytes during a run.
  std::optional<ProfileBytes> srgb_;
};

/// The connector name as it may stand in a file name: letters, digits, '-' and '_' kept, any
/// other byte '_'.
[[nodiscard]] std::string FileNamePart(std::string_view connector);

/// The whole file, up to `limit` bytes; what failed otherwise.
[[nodiscard]] std::expected<ProfileBytes, Error> ReadWholeFile(const std::string& path,
                                                               std::size_t limit);

/// Removes the file at `path`; what failed, unless it was not there.
[[nodiscard]] std::expected<void, Error> RemoveFile(const std::string& path);

}  // namespace dca::colour
