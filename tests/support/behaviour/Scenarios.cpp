/*
 * Builds the table of scenarios that the behaviour suite plays, once, on the first request. Small
 * helpers make the steps, and each stage pairs a step with the outcome expected after it. Slider
 * values and labels are the full state at that point, carried on from the stages before, while
 * writes, boxes and opened addresses belong to that stage alone. Inserting or removing a stage
 * therefore means adjusting the ones that follow.
 */
#include "tests/support/behaviour/Scenarios.hpp"

#include "tests/support/ExpectedRamp.hpp"

namespace dca::behaviour {
namespace {

using enum SliderPart;

Step Click(int slider, SliderPart part) {
  return {.what = Do::ClickSlider, .slider = slider, .part = part};
}
Step Press(Key key) {
  return {.what = Do::PressKey, .key = key};
}
// Use it only where Command1 has the focus: the mark makes the suite expect a restore, and a good
// file to become the baseline.
Step PressOnRestore(Key key) {
  return {.what = Do::PressKey, .key = key, .restores = true};
}
Step Drag(int slider, int steps) {
  return {.what = Do::DragThumb, .slider = slider, .steps = steps};
}
Step Just(Do what) {
  return {.what = what};
}

constexpr std::array<int, 3> kZero{0, 0, 0};
constexpr std::array<std::string_view, 3> kZeroLabels{"红色 0%", "绿色 0%", "蓝色 0%"};
constexpr std::string_view kNoFile = "未找到配置文件，本次仅恢复到默认的状态！";

// A restore from the sliders at `values`: each slider that is not at 0 notifies once on its way
// back, then the baseline is written.
std::vector<Stage> SlidersThenRestore(Step restore, std::string_view box, int nonZero) {
  // The caller counts the sliders away from 0 itself. From -1, 0, -1 that is 2, so 3 writes are
  // expected: one for each slider returning to 0 and one for the baseline.
  return {{restore, {.values = kZero, .labels = kZeroLabels, .writes = nonZero + 1, .box = box}}};
}

// Each malformed file: its bytes and the warning a restore shows for it.
struct Malformed {
  std::string_view name;
  std::string_view bytes;
  std::string_view warning;
};
constexpr std::array<Malformed, 4> kMalformed{{
    {"TooFewNumbers", "1,2,3\r\n4,5,6\r\n",
     "配置文件无法读取：数据不足 768 个（第 3 行第 1 列，第 7 个数）。本次仅恢复到默认的状态！"},
    {"ALetter", "0,0,0\r\n1,x,1\r\n",
     "配置文件无法读取：含有不是整数的内容（第 2 行第 3 列，第 5 个数）。本次仅恢复到默认的状态！"},
    {"LoneLineFeeds", "1,2,3\n4,5,6\n",
     "配置文件无法读取：换行符不是回车加换行（第 1 行第 6 列，第 3 "
     "个数）。本次仅恢复到默认的状态！"},
    {"ANumberOutOfRange", "0,0,0\r\n0,0,40000\r\n",
     "配置文件无法读取：数值超出 -32768 到 32767 的范围（第 2 行第 5 列，第 6 个数）。"
     "本次仅恢复到默认的状态！"},
}};

// The keys that activate the focused restore button.
constexpr std::array<std::pair<std::string_view, Key>, 3> kActivations{{
    {"RestoreByReturn", Key::Return},
    {"RestoreByEnter", Key::Enter},
    {"RestoreBySpace", Key::Space},
}};

std::vector<Scenario> MakeScenarios() {
  std::vector<Scenario> all;

  // Five presses make a full round back to Command1, and moving the focus writes no ramp.
  all.push_back({"TabRunsFromTheRestoreButtonThroughTheScrollBars",
                 {},
                 {
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Command2"}},
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_0"}},
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_1"}},
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_2"}},
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Command1"}},
                 }});

  // A click on the track moves by one just as an arrow does, not by a page. The sliders pass
  // through 0 in both directions, and each click must leave the other two alone.
  all.push_back(
      {"ArrowAndTrackClicksStepByOne",
       {},
       {
           {Click(0, RightArrow), {{1, 0, 0}, {"红色 1%", "绿色 0%", "蓝色 0%"}, 1}},
           {Click(0, LeftArrow), {{0, 0, 0}, {"红色 0%", "绿色 0%", "蓝色 0%"}, 1}},
           {Click(0, LeftArrow), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 1}},
           {Click(1, TrackLeftOfThumb), {{-1, -1, 0}, {"红色 -1%", "绿色 -1%", "蓝色 0%"}, 1}},
           {Click(1, TrackRightOfThumb), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 1}},
           {Click(1, TrackRightOfThumb), {{-1, 1, 0}, {"红色 -1%", "绿色 1%", "蓝色 0%"}, 1}},
           {Click(2, LeftArrow), {{-1, 1, -1}, {"红色 -1%", "绿色 1%", "蓝色 -1%"}, 1}},
           {Click(2, TrackLeftOfThumb), {{-1, 1, -2}, {"红色 -1%", "绿色 1%", "蓝色 -2%"}, 1}},
           {Click(2, TrackRightOfThumb), {{-1, 1, -1}, {"红色 -1%", "绿色 1%", "蓝色 -1%"}, 1}},
           {Click(2, RightArrow), {{-1, 1, 0}, {"红色 -1%", "绿色 1%", "蓝色 0%"}, 1}},
       }});

  // Home and End jump to -50 and 50 with a single write. A key that pushes further past an end
  // changes nothing and writes nothing, as Left at -50 and Right at 50 show. Stages without a
  // focus name do not check the focus.
  all.push_back(
      {"KeysStepTheFocusedScrollBar",
       {},
       {
           {Press(Key::Tab), {kZero, kZeroLabels, 0, "Command2"}},
           {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_0"}},
           {Press(Key::Right), {{1, 0, 0}, {"红色 1%", "绿色 0%", "蓝色 0%"}, 1, "Slider3_0"}},
           {Press(Key::Left), {{0, 0, 0}, {"红色 0%", "绿色 0%", "蓝色 0%"}, 1}},
           {Press(Key::Home), {{-50, 0, 0}, {"红色 -50%", "绿色 0%", "蓝色 0%"}, 1}},
           {Press(Key::Left), {{-50, 0, 0}, {"红色 -50%", "绿色 0%", "蓝色 0%"}, 0}},
           {Press(Key::End), {{50, 0, 0}, {"红色 50%", "绿色 0%", "蓝色 0%"}, 1, "Slider3_0"}},
           {Press(Key::Tab), {{50, 0, 0}, {"红色 50%", "绿色 0%", "蓝色 0%"}, 0, "Slider3_1"}},
           {Press(Key::Left), {{50, -1, 0}, {"红色 50%", "绿色 -1%", "蓝色 0%"}, 1}},
           {Press(Key::Home), {{50, -50, 0}, {"红色 50%", "绿色 -50%", "蓝色 0%"}, 1}},
           {Press(Key::Tab), {{50, -50, 0}, {"红色 50%", "绿色 -50%", "蓝色 0%"}, 0, "Slider3_2"}},
           {Press(Key::End), {{50, -50, 50}, {"红色 50%", "绿色 -50%", "蓝色 50%"}, 1}},
           {Press(Key::Right), {{50, -50, 50}, {"红色 50%", "绿色 -50%", "蓝色 50%"}, 0}},
           {Press(Key::Left),
            {{50, -50, 49}, {"红色 50%", "绿色 -50%", "蓝色 49%"}, 1, "Slider3_2"}},
       }});

  // Tab brings the focus to Slider3_1 so that Home and End can reach its ends quickly. The click
  // back to -49 shows that a click without effect at -50 does not leave the slider stuck.
  all.push_back({"ArrowClicksStopAtTheEnds",
                 {},
                 {
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Command2"}},
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_0"}},
                     {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_1"}},
                     {Press(Key::Home), {{0, -50, 0}, {"红色 0%", "绿色 -50%", "蓝色 0%"}, 1}},
                     {Click(1, LeftArrow), {{0, -50, 0}, {"红色 0%", "绿色 -50%", "蓝色 0%"}, 0}},
                     {Click(1, RightArrow), {{0, -49, 0}, {"红色 0%", "绿色 -49%", "蓝色 0%"}, 1}},
                     {Press(Key::End), {{0, 50, 0}, {"红色 0%", "绿色 50%", "蓝色 0%"}, 1}},
                     {Click(1, RightArrow), {{0, 50, 0}, {"红色 0%", "绿色 50%", "蓝色 0%"}, 0}},
                 }});

  // A drag makes one write however far it goes: 6, 5 or 12 values. The second and third drags
  // start with other sliders already moved, so those must keep their values.
  all.push_back({"ADraggedThumbChangesNothingUntilItIsReleased",
                 {},
                 {
                     {Drag(1, -6), {{0, -6, 0}, {"红色 0%", "绿色 -6%", "蓝色 0%"}, 1}},
                     {Drag(0, 5), {{5, -6, 0}, {"红色 5%", "绿色 -6%", "蓝色 0%"}, 1}},
                     {Drag(2, -12), {{5, -6, -12}, {"红色 5%", "绿色 -6%", "蓝色 -12%"}, 1}},
                 }});

  {
    Scenario restore{"RestoreWithoutARampFileWarnsAndAppliesTheBaseline", {}, {}};
    restore.stages = {
        {Click(2, LeftArrow), {{0, 0, -1}, {"红色 0%", "绿色 0%", "蓝色 -1%"}, 1}},
        {Click(0, LeftArrow), {{-1, 0, -1}, {"红色 -1%", "绿色 0%", "蓝色 -1%"}, 1}},
    };
    // The two clicks left sliders 0 and 2 at -1, hence the count of 2 and three writes.
    for (Stage& stage : SlidersThenRestore(Just(Do::ClickRestore), kNoFile, 2)) {
      restore.stages.push_back(stage);
    }
    all.push_back(restore);
  }
  // No slider has to return, yet the baseline is still written: 0 + 1 writes.
  all.push_back({"RestoreWithTheSlidersAtZeroWarnsAndWritesOnce",
                 {},
                 SlidersThenRestore(Just(Do::ClickRestore), kNoFile, 0)});
  // The expected warning is the one for a file that was not found, not one for a file that cannot
  // be read.
  all.push_back({"ADirectoryNamedLikeTheRampFileIsNoRampFile",
                 {FileKind::Directory},
                 SlidersThenRestore(Just(Do::ClickRestore), kNoFile, 0)});

  // The first restore makes 3 writes, two for the sliders at -1 and 1 and one for the file's ramp,
  // and shows no warning. The second makes 2, for the slider at -1 and the baseline, and warns
  // because the file has been removed.
  all.push_back(
      {"RestoreTakesTheRampFileAsTheNewBaseline",
       {FileKind::Good},
       {
           {Click(0, LeftArrow), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 1}},
           {Click(2, RightArrow), {{-1, 0, 1}, {"红色 -1%", "绿色 0%", "蓝色 1%"}, 1}},
           {Just(Do::ClickRestore), {kZero, kZeroLabels, 3}},
           // From now on the sliders work from the file's ramp.
           {Click(1, LeftArrow), {{0, -1, 0}, {"红色 0%", "绿色 -1%", "蓝色 0%"}, 1}},
           // Gone again: the next restore warns and applies the ramp read before.
           {Just(Do::RemoveRampFile), {{0, -1, 0}, {"红色 0%", "绿色 -1%", "蓝色 0%"}, 0}},
           {Just(Do::ClickRestore), {kZero, kZeroLabels, 2, {}, kNoFile}},
       }});

  // From Slider3_0, three more Tabs pass the other two scroll bars and reach Command1, where the
  // key acts as a click would. One slider is at -1, so the restore makes 2 writes, and the good
  // file keeps it free of a warning.
  for (const auto& [name, key] : kActivations) {
    all.push_back(
        {name,
         {FileKind::Good},
         {
             {Press(Key::Tab), {kZero, kZeroLabels, 0, "Command2"}},
             {Press(Key::Tab), {kZero, kZeroLabels, 0, "Slider3_0"}},
             {Press(Key::Left), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 1}},
             {Press(Key::Tab), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 0}},
             {Press(Key::Tab), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 0}},
             {Press(Key::Tab), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 0, "Command1"}},
             {PressOnRestore(key), {kZero, kZeroLabels, 2, "Command1"}},
         }});
  }

  // One slider is moved first, so each restore makes 2 writes. The file is rejected, so the
  // display's own baseline must come back.
  for (const Malformed& file : kMalformed) {
    Scenario malformed{file.name, {FileKind::Bytes, file.bytes}, {}};
    malformed.stages = {
        {Click(0, LeftArrow), {{-1, 0, 0}, {"红色 -1%", "绿色 0%", "蓝色 0%"}, 1}},
    };
    for (Stage& stage : SlidersThenRestore(Just(Do::ClickRestore), file.warning, 1)) {
      malformed.stages.push_back(stage);
    }
    all.push_back(malformed);
  }

  // The click beside the visible link comes between the two real ones, so an address it wrongly
  // opened would be counted in its own stage.
  all.push_back({"TheLinksHandTheirAddressesToTheShell",
                 {},
                 {
                     {Just(Do::ClickSiteLink),
                      {.values = kZero, .labels = kZeroLabels, .opened = Link::AuthorSite}},
                     {Just(Do::ClickBeyondSiteLink), {.values = kZero, .labels = kZeroLabels}},
                     {Just(Do::ClickHomePage),
                      {.values = kZero, .labels = kZeroLabels, .opened = Link::HomePage}},
                 }});

  // Close expects no writes, so the display must still hold the ramp for 0, -1, 0 once the window
  // is gone. It has to be the last stage, because nothing can be clicked afterwards.
  all.push_back(
      {"ClosingEndsTheProgramAndLeavesTheDisplayAdjusted",
       {},
       {
           {Click(1, LeftArrow), {{0, -1, 0}, {"红色 0%", "绿色 -1%", "蓝色 0%"}, 1}},
           {Just(Do::Close),
            {.values = {0, -1, 0}, .labels = {"红色 0%", "绿色 -1%", "蓝色 0%"}, .ends = true}},
       }});
  return all;
}

}  // namespace

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = MakeScenarios();
  return scenarios;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// Each channel gets a different adjustment, so a restore that mixed up the channels would not
// match.
GammaRamp GoodFileRamp() {
  return test::ExpectedRamp(test::LinearRamp(), {-7, -3, -11});
}

}  // namespace dca::behaviour
