#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dca {

// Windows names files in UTF-16 and POSIX in bytes (UTF-8 by convention): a path keeps the
// system's own form, so nothing is converted between what the system gives and what it takes.
#if defined(_WIN32)
using PathChar = wchar_t;
inline constexpr std::wstring_view kPathSeparators = L"\\/";
inline constexpr bool kPathsHaveDrives = true;
#else
using PathChar = char;
inline constexpr std::string_view kPathSeparators = "/";
inline constexpr bool kPathsHaveDrives = false;
#endif
using PathString = std::basic_string<PathChar>;

/// The platform's preferred separator.
inline constexpr PathChar kPathSeparator = kPathSeparators[0];

/// A file or directory name in the platform's native form, passed to the system as it is.
class FilePath {
 public:
  FilePath() = default;
  explicit FilePath(PathString native) : native_(std::move(native)) {}

  /// The text the system takes.
  [[nodiscard]] const PathString& Native() const { return native_; }
  /// The same, terminated, for C interfaces.
  [[nodiscard]] const PathChar* CStr() const { return native_.c_str(); }

  /// This path, the preferred separator (even after a trailing one), then `asciiName`, which
  /// must be ASCII: it is widened character by character.
  [[nodiscard]] FilePath Joined(std::string_view asciiName) const {
    PathString text = native_;
    text += kPathSeparator;
    for (const char c : asciiName) {
      text += static_cast<PathChar>(c);
    }
    return FilePath(std::move(text));
  }

  /// Everything before the last separator; a root ("/", "C:\") keeps its separator. Nullopt for
  /// a name without any separator.
  [[nodiscard]] std::optional<FilePath> Parent() const {
    const std::size_t last = native_.find_last_of(kPathSeparators);
    if (last == PathString::npos) {
      return std::nullopt;
    }
    const bool root = last == 0 || (kPathsHaveDrives && native_[last - 1] == PathChar{':'});
    return FilePath(native_.substr(0, root ? last + 1 : last));
  }

  friend bool operator==(const FilePath&, const FilePath&) = default;

 private:
  PathString native_;
};

}  // namespace dca
