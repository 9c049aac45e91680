#pragma once

#include <array>
#include <ostream>
#include <string_view>
#include <vector>

#include "tests/support/behaviour/WindowDriver.hpp"

namespace dca::behaviour {

/// What a stage does to the window.
enum class Do {
  ClickSlider,
  PressKey,
  DragThumb,
  ClickRestore,
  ClickHomePage,
  ClickSiteLink,
  ClickBeyondSiteLink,
  RemoveRampFile,
  Close,
};

struct Step {
  Do what = Do::PressKey;
  int slider = 0;                           ///< ClickSlider, DragThumb
  SliderPart part = SliderPart::LeftArrow;  ///< ClickSlider
  Key key = Key::Tab;                       ///< PressKey
  int steps = 0;                            ///< DragThumb: values to move the thumb by
  bool restores = false;                    ///< PressKey: the key activates the restore button
};

/// The address a stage hands to the shell.
enum class Link { None, HomePage, AuthorSite };

/// What the window shows once a stage is done.
struct Outcome {
  std::array<int, 3> values{};               ///< sliders and thumbs
  std::array<std::string_view, 3> labels{};  ///< channel labels, as the user reads them
  int writes = 0;                            ///< ramp writes the stage makes
  std::string_view focus{};                  ///< control with the focus; empty: not looked at
  std::string_view box{};                    ///< text of the one warning shown; empty: none
  Link opened = Link::None;
  bool ends = false;  ///< the program asks to end
};

struct Stage {
  Step step;
  Outcome then;
};

/// The ramp file beside the program when the window opens.
enum class FileKind { None, Good, Directory, Bytes };
struct RampFile {
  FileKind kind = FileKind::None;
  std::string_view bytes{};  ///< FileKind::Bytes
};

/// One behaviour of the window, the same for every front-end. Every scenario starts with the
/// sliders at 0, the labels at 0 %, the focus on Command1 and the display untouched.
struct Scenario {
  std::string_view name;
  RampFile file;
  std::vector<Stage> stages;
};

[[nodiscard]] const std::vector<Scenario>& Scenarios();

/// A scenario prints as its name in the test's messages.
void PrintTo(const Scenario& scenario, std::ostream* out);

/// The ramp of the good ramp file: one that every display takes, unlike any baseline.
[[nodiscard]] GammaRamp GoodFileRamp();

}  // namespace dca::behaviour
