#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ExpectedRamp.hpp"

namespace dca::commandline {

/// What a file put in the scratch folder before the run holds.
enum class Content {
  FileRamp,         ///< the ramp file text of FileRamp()
  FileRampAndMore,  ///< the same, then lines that are no ramp
  Bytes,            ///< `bytes` as they stand
  Folder,           ///< a folder of that name
};

struct FileToPut {
  std::string_view name{};
  Content content = Content::FileRamp;
  std::string_view bytes{};
};

/// What the outputs hold after the run.
enum class Holds {
  Start,             ///< the ramp each started with: nothing changed
  FileRamp,          ///< FileRamp()
  Identity,          ///< level i is i * 257
  Adjusted,          ///< the reference adjustment of FileRamp() by `percents`
  AdjustedIdentity,  ///< the reference adjustment of the identity by `percents`
};

/// Which outputs the run changes; the others keep their start ramp.
enum class On { Every, First, Last };

struct Display {
  Holds holds = Holds::Start;
  On on = On::Every;
  test::Percents percents{};
};

/// A file the run leaves in the scratch folder, and its text.
struct Saved {
  std::string_view name{};  ///< empty: none
  std::string_view text{};
};

/// One command line and what the program does with it, the same for every platform. Arguments,
/// standard output and standard error are written with placeholders:
///   {dir}     the scratch folder, ending in a separator; {sep} the separator
///   {out0}    the primary output's name, {outL} the last output's
///   {names}   the names of the outputs in use, primary first, separated by "、"
///   {list}    what --list-outputs lists for the outputs in use
///   {start0}  the ramp file text of what the primary output held before, {startL} the last's
///   {file}    the ramp file text of FileRamp()
///   {help}    the help text; {version} the version line
///   {cause}   in standard error only: "（原因：…）" with any platform's words in it
/// Standard error's lines each start with the program's name, which the table leaves out.
struct Case {
  std::string_view name{};
  std::vector<FileToPut> files{};
  std::vector<std::string_view> arguments{};
  int status = 0;
  std::string_view out{};
  std::vector<std::string> err{};  ///< one message a line, without the program's name
  Display display{};
  Saved saved{};
  int runs = 1;  ///< the same command again gives the same outcome
};

[[nodiscard]] const std::vector<Case>& Cases();

/// A case prints as its name and arguments in the test's messages.
void PrintTo(const Case& c, std::ostream* out);

/// A ramp that every display takes, unlike any start ramp.
[[nodiscard]] GammaRamp FileRamp();

}  // namespace dca::commandline
