// The command line, the same for every program: each case of the table runs against the real
// program through this test program's driver, and its status, both streams, the files it leaves
// and every output's ramp read back from the display are compared with what the table and the
// reference adjustment say. The tests below the table follow what the program keeps for the user
// through a log-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Texts.hpp"
#include "core/RampFile.hpp"
#include "tests/support/ExpectedRamp.hpp"
#include "tests/support/commandline/Cases.hpp"
#include "tests/support/commandline/ProgramDriver.hpp"

namespace dca::commandline {
namespace {

const std::string kPrefix = "display-colour-adjuster：";
// Expand has no replacement for this one, so it survives into the expected text and
// MatchesWithCauses resolves it against what the program really wrote.
constexpr std::string_view kCause = "{cause}";
constexpr std::string_view kCauseOpen = "（原因：";
constexpr std::string_view kCauseClose = "）";

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty one is found at each position and the loop
// would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Whether `actual` is `expected` where each {cause} stands for "（原因：…）" with some words in it.
bool MatchesWithCauses(std::string_view actual, std::string_view expected) {
  std::size_t cause = expected.find(kCause);
  if (cause == std::string_view::npos) {
    return actual == expected;
  }
  if (!actual.starts_with(expected.substr(0, cause))) {
    return false;
  }
  // The literal head matched byte for byte, so both sides drop it; the expectation also drops the
  // placeholder, leaving `expected` as what must follow the cause.
  actual.remove_prefix(cause);
  expected.remove_prefix(cause + kCause.size());
  if (!actual.starts_with(kCauseOpen)) {
    return false;
  }
  // The cause ends at the first close that the rest of the expectation follows.
  const std::size_t next = expected.find(kCause);
  // With no further {cause}, `next` is npos and the literal is the whole remaining expectation;
  // the recursive call then demands an exact match to the end.
  const std::string_view literal = expected.substr(0, next);
  // The cause may contain “）” itself, so a close that does not fit is passed over and the next one
  // tried. Starting one byte past the opening makes an empty cause fail: the opening takes 12
  // bytes in UTF-8, so a close at byte 12 is not seen by a search from byte 13.
  for (std::size_t close = actual.find(kCauseClose, kCauseOpen.size() + 1);
       close != std::string_view::npos; close = actual.find(kCauseClose, close + 1)) {
    const std::string_view rest = actual.substr(close + kCauseClose.size());
    if (rest.starts_with(literal) && MatchesWithCauses(rest, expected)) {
      return true;
    }
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = MakeProgramDriver();
    ASSERT_NE(driver_, nullptr);
    outputs_ = driver_->Outputs();
    ASSERT_FALSE(outputs_.empty()) << "no output in use to test on";
    // From here on starts_[i] belongs to outputs_[i]. The size check guards the indexing in
    // ExpectOutputs, and a failed assertion in SetUp keeps the test body from running.
    starts_ = driver_->PutStartRamps();
    ASSERT_EQ(starts_.size(), outputs_.size());
  }
  void TearDown() override { driver_.reset(); }

  // `text` with the table's placeholders filled in.
  [[nodiscard]] std::string Expand(std::string_view text) const {
    // The replacements run one after another over the same string, so text put in by an earlier
    // one is searched by the later ones. {cause} is left standing for MatchesWithCauses.
    std::string expanded(text);
    const std::string folder = driver_->Folder();
    std::string names;
    std::string list;
    for (const ListedOutput& output : outputs_) {
      // Two outputs A and B give the names "A、B", while the list gets one tab-separated line for
      // each, such as "A", "主", "256" for a primary with 256 entries.
      names += (names.empty() ? "" : "、") + output.name;
      list += output.name + (output.primary ? "\t主\t" : "\t副\t") +
              std::to_string(output.gammaSize) + "\n";
    }
    ReplaceAll(expanded, "{dir}", folder);
    // Relies on Folder() ending in a separator, which is its last byte; an empty folder would make
    // substr throw.
    ReplaceAll(expanded, "{sep}", folder.substr(folder.size() - 1));
    ReplaceAll(expanded, "{out0}", outputs_.front().name);
    ReplaceAll(expanded, "{outL}", outputs_.back().name);
    ReplaceAll(expanded, "{names}", names);
    ReplaceAll(expanded, "{list}", list);
    ReplaceAll(expanded, "{start0}", test::RampFileText(starts_.front()));
    ReplaceAll(expanded, "{startL}", test::RampFileText(starts_.back()));
    ReplaceAll(expanded, "{file}", test::RampFileText(FileRamp()));
    ReplaceAll(expanded, "{help}", texts::kHelp);
    ReplaceAll(expanded, "{version}",
               std::string("显示器颜色调整器 ") + DCA_EXPECTED_VERSION + "\n");
    return expanded;
  }

  // What standard error holds for `lines`, each after the program's name.
  [[nodiscard]] std::string ErrorOf(const std::vector<std::string>& lines) const {
    // No lines give an empty string, so a case without messages demands a silent standard error.
    std::string err;
    for (const std::string& line : lines) {
      err += kPrefix + Expand(line) + "\n";
    }
    return err;
  }

  // Every output holds what it started with, but those in `changed`, which hold `ramp` as the
  // display keeps it.
  void ExpectOutputs(const std::set<std::size_t>& changed, const GammaRamp& ramp,
                     const std::string& what) const {
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      // Where the outputs share one ramp, a write to one shows on them all, so a single changed
      // index marks each output as changed. With `changed` empty nothing is expected to differ and
      // `ramp` is not looked at; callers then pass the identity as a filler.
      const bool isChanged =
          changed.contains(i) || (!changed.empty() && driver_->OutputsShareOneRamp());
      // `ramp` is what was sent and must first be turned into what the display reads back, whereas
      // starts_ was read back from the display already.
      const GammaRamp expected = isChanged ? driver_->AsDisplayKeepsIt(ramp) : starts_[i];
      EXPECT_EQ(driver_->OutputRamp(i), expected) << what << ", output " << outputs_[i].name;
    }
  }

  [[nodiscard]] std::vector<std::string> AllKeptFiles() const {
    std::vector<std::string> names;
    for (const ListedOutput& output : outputs_) {
      names.push_back(KeptRampFileName(output.name));
    }
    // KeptFiles() answers in sorted order, so the expectation has to be sorted too; the outputs
    // themselves come primary first.
    std::sort(names.begin(), names.end());
    return names;
  }

  // For runs whose messages are known word for word: standard error is compared exactly, so `err`
  // must not hold a {cause}. A program that did not start or ended by a signal has no status, and
  // nullopt equals no number.
  void ExpectRan(const Ran& ran, int status, const std::string& err, const std::string& what) {
    EXPECT_EQ(ran.status, status) << what << ": " << ran.err;
    EXPECT_EQ(ran.out, "") << what;
    EXPECT_EQ(ran.err, err) << what;
  }

  std::unique_ptr<ProgramDriver> driver_;
  std::vector<ListedOutput> outputs_;
  // What each output reads back while nothing changes it, the baseline of ExpectOutputs. A test
  // that alters the display on purpose can read it anew.
  std::vector<GammaRamp> starts_;
};

class CommandLineCaseTest : public ProgramTest, public ::testing::WithParamInterface<Case> {
 protected:
  void PutFiles() const {
    for (const FileToPut& file : GetParam().files) {
      switch (file.content) {
        case Content::FileRamp:
          driver_->PutFile(file.name, test::RampFileText(FileRamp()));
          break;
        case Content::FileRampAndMore:
          // A whole ramp followed by bytes that do not form one, with mixed line ends, words and
          // empty fields.
          driver_->PutFile(
              file.name, test::RampFileText(FileRamp()) + "1,2,3\r\nnot, a ramp\n\r,,\xEF\xBB\xBF");
          break;
        case Content::Bytes:
          driver_->PutFile(file.name, file.bytes);
          break;
        case Content::Folder:
          driver_->PutFolder(file.name);
          break;
      }
    }
  }

  // The ramp a successful run sends to the display, before the display's own rounding;
  // ExpectOutputs applies that through AsDisplayKeepsIt.
  [[nodiscard]] static GammaRamp Sent(const Display& display) {
    switch (display.holds) {
      case Holds::FileRamp:
        return FileRamp();
      case Holds::Identity:
        return IdentityRamp();
      case Holds::Adjusted:
        return test::ExpectedRamp(FileRamp(), display.percents);
      case Holds::AdjustedIdentity:
        return test::ExpectedRamp(test::LinearRamp(), display.percents);
      // Nothing is sent in this case. The identity returned below is a filler that is not
      // compared, because Changed gives an empty set for Holds::Start.
      case Holds::Start:
        break;
    }
    return IdentityRamp();
  }

  [[nodiscard]] std::set<std::size_t> Changed(const Display& display) const {
    if (display.holds == Holds::Start) {
      return {};
    }
    if (display.on == On::First) {
      return {0};
    }
    if (display.on == On::Last) {
      // SetUp has ensured at least one output, so this cannot wrap around. With a single output,
      // On::First and On::Last both mean index 0.
      return {outputs_.size() - 1};
    }
    std::set<std::size_t> every;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      every.insert(i);
    }
    return every;
  }

  // What a display that does not take the ramp makes the program say: every output it was sent
  // to refused it.
  [[nodiscard]] std::vector<std::string> Refusals(const Display& display) const {
    // The wording depends on how the outputs were addressed: a chosen output is named, a lone one
    // is just the display, and several are numbered from 1. Two outputs give two lines, the first
    // for “第 1 个” and the second for “第 2 个”, each with “共 2 个”.
    if (display.on != On::Every) {
      const std::string& name =
          display.on == On::First ? outputs_.front().name : outputs_.back().name;
      return {"显示输出“" + name + "”未接受颜色设置{cause}。"};
    }
    if (outputs_.size() == 1) {
      return {"显示器未接受颜色设置{cause}。"};
    }
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= outputs_.size(); ++i) {
      lines.push_back("第 " + std::to_string(i) + " 个显示输出（共 " +
                      std::to_string(outputs_.size()) + " 个）未接受颜色设置{cause}。");
    }
    return lines;
  }
};

TEST_P(CommandLineCaseTest, DoesWhatTheTableSays) {
  const Case& c = GetParam();
  // The files must be there before the first run, since the arguments may name them.
  PutFiles();
  std::vector<std::string> arguments;
  for (const std::string_view argument : c.arguments) {
    arguments.push_back(Expand(argument));
  }
  const GammaRamp sent = Sent(c.display);
  // A display that refuses the ramp keeps what it had, and the program says so.
  const bool taken = c.display.holds == Holds::Start || driver_->DisplayTakes(sent);
  // A refusal overrules the table: the status becomes 1 and the messages come from Refusals,
  // though standard output is still held to c.out.
  const int status = taken ? c.status : 1;
  const std::string err = ErrorOf(taken ? c.err : Refusals(c.display));
  // Repeated runs get the same arguments with nothing reset in between, and each must end alike;
  // the display and the folder are looked at once, after the last.
  for (int run = 1; run <= c.runs; ++run) {
    const Ran ran = driver_->Run(arguments);
    EXPECT_EQ(ran.status, status) << "run " << run << ": " << ran.err;
    EXPECT_EQ(ran.out, Expand(c.out)) << "run " << run;
    EXPECT_TRUE(MatchesWithCauses(ran.err, err)) << "run " << run << ":\n"
                                                 << ran.err << "expected:\n"
                                                 << err;
  }
  // After a refusal the empty set demands that the outputs still read back their starting ramps.
  ExpectOutputs(taken ? Changed(c.display) : std::set<std::size_t>{}, sent, "after the run");

  // Nothing else is left in the folder: no temporary file, nothing a failure wrote.
  std::set<std::string> entries;
  // The set sorts the names as FolderEntries() does and counts a name once when the program saves
  // over a file that was put there.
  for (const FileToPut& file : c.files) {
    entries.emplace(file.name);
  }
  if (!c.saved.name.empty()) {
    entries.emplace(c.saved.name);
    // FileBytes gives nullopt for a missing file, which equals no text, so a save that did not
    // happen fails here as well.
    EXPECT_EQ(driver_->FileBytes(c.saved.name), Expand(c.saved.text));
  }
  EXPECT_EQ(driver_->FolderEntries(), std::vector<std::string>(entries.begin(), entries.end()));
  EXPECT_FALSE(driver_->KeptFolderExists()) << "only --keep-at-login keeps anything";
}

// What --keep-at-login keeps, followed through the log-in entry and --forget.
class KeptAtLoginTest : public ProgramTest {};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           // The index keeps test names apart when cases share a name: a case X at
                           // position 3 becomes X_3. GoogleTest wants plain letters, digits and
                           // underscores here, which binds the names in the table.
                           return std::string(param.param.name) + "_" + std::to_string(param.index);
                         });

TEST_F(KeptAtLoginTest, KeepAtLoginThenTheLogInEntryBringsEveryRampBack) {
  ExpectRan(driver_->Run({"--keep-at-login"}), 0, "", "--keep-at-login");
  EXPECT_EQ(driver_->KeptFiles(), AllKeptFiles());
  EXPECT_EQ(driver_->LoginCommand(),
            (std::vector<std::string>{driver_->ProgramPath(), "--apply-kept"}));
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    driver_->PutOutputRamp(i, IdentityRamp());
    // Makes sure the kept ramps are really gone from the display; otherwise the check after the
    // log-in entry could pass without anything being restored.
    ASSERT_EQ(driver_->OutputRamp(i), driver_->AsDisplayKeepsIt(IdentityRamp()));
  }
  ExpectRan(driver_->RunLoginEntry(), 0, "", "the log-in entry");
  ExpectOutputs({}, IdentityRamp(), "after the log-in entry");
}

// The other outputs are set to the identity and must stay there, which shows that the log-in entry
// writes to the kept one alone. Where outputs share a ramp, restoring the last one shows on the
// rest, so they are expected to follow it.
TEST_F(KeptAtLoginTest, KeepAtLoginWithAnOutputKeepsThatOneOnly) {
  const std::size_t last = outputs_.size() - 1;
  ExpectRan(driver_->Run({"--keep-at-login", "--output", outputs_[last].name}), 0, "", "keep");
  EXPECT_EQ(driver_->KeptFiles(), std::vector<std::string>{KeptRampFileName(outputs_[last].name)});
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    driver_->PutOutputRamp(i, IdentityRamp());
  }
  ExpectRan(driver_->RunLoginEntry(), 0, "", "the log-in entry");
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const bool kept = i == last || driver_->OutputsShareOneRamp();
    EXPECT_EQ(driver_->OutputRamp(i),
              kept ? starts_[last] : driver_->AsDisplayKeepsIt(IdentityRamp()))
        << outputs_[i].name;
  }
}

TEST_F(KeptAtLoginTest, KeepingAgainReplacesWhatWasKept) {
  ExpectRan(driver_->Run({"--keep-at-login"}), 0, "", "the first keep");
  driver_->PutOutputRamp(0, FileRamp());
  // The second keep names one output, and the files that the first keep left for other outputs
  // must go with it.
  ExpectRan(driver_->Run({"--keep-at-login", "--output", outputs_[0].name}), 0, "", "again");
  EXPECT_EQ(driver_->KeptFiles(), std::vector<std::string>{KeptRampFileName(outputs_[0].name)});
  // The identity replaces the file's ramp, so finding that ramp again afterwards can only come
  // from the second keep.
  driver_->PutOutputRamp(0, IdentityRamp());
  ExpectRan(driver_->RunLoginEntry(), 0, "", "the log-in entry");
  EXPECT_EQ(driver_->OutputRamp(0), driver_->AsDisplayKeepsIt(FileRamp()));
}

TEST_F(KeptAtLoginTest, ApplyKeptSkipsAnOutputThatIsNotThere) {
  driver_->PutKeptFile(KeptRampFileName("GONE-1"), test::RampFileText(IdentityRamp()));
  driver_->PutKeptFile(KeptRampFileName(outputs_[0].name), test::RampFileText(FileRamp()));
  // One kept ramp found its output, so the status stays 0 although the skipped one is reported on
  // standard error.
  ExpectRan(driver_->Run({"--apply-kept"}), 0,
            kPrefix + "显示输出“GONE-1”不在使用中，跳过为它保存的颜色曲线。\n", "--apply-kept");
  ExpectOutputs({0}, FileRamp(), "after --apply-kept");
}

TEST_F(KeptAtLoginTest, ApplyKeptWithoutAnOutputToApplyToExitsOne) {
  driver_->PutKeptFile(KeptRampFileName("GONE-1"), test::RampFileText(FileRamp()));
  driver_->PutKeptFile(KeptRampFileName(outputs_[0].name), "1,x,3\r\n");
  // The kept files are all read and checked before the display is asked for its outputs.
  ExpectRan(driver_->Run({"--apply-kept"}), 1,
            kPrefix + "为显示输出“" + outputs_[0].name +
                "”保存的颜色曲线无法读取：含有不是整数的内容（第 1 行第 3 列，第 2 "
                "个数）。跳过此显示输出。\n" +
                kPrefix + "显示输出“GONE-1”不在使用中，跳过为它保存的颜色曲线。\n",
            "--apply-kept");
  ExpectOutputs({}, IdentityRamp(), "after --apply-kept");
}

TEST_F(KeptAtLoginTest, ApplyKeptWithNothingKeptExitsOne) {
  ExpectRan(driver_->Run({"--apply-kept"}), 1,
            kPrefix + "没有保存的颜色设置（可用 --keep-at-login 保存）。显示器未作更改。\n",
            "--apply-kept");
  ExpectOutputs({}, IdentityRamp(), "after --apply-kept");
}

TEST_F(KeptAtLoginTest, ForgetRemovesTheKeptRampsAndTheEntryAndLeavesTheRampInForce) {
  ExpectRan(driver_->Run({"--keep-at-login"}), 0, "", "--keep-at-login");
  // Without an entry at this point, its absence after --forget would prove nothing.
  ASSERT_TRUE(driver_->LoginCommand().has_value());
  // The ramp in force now differs from the one kept, so a --forget that brought the kept ramp back
  // would be noticed.
  driver_->PutOutputRamp(0, FileRamp());
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    // Moves the baseline to what the display shows now. Each output is read again because, on a
    // shared ramp, the write to output 0 changed them all.
    starts_[i] = driver_->OutputRamp(i);
  }
  ExpectRan(driver_->Run({"--forget"}), 0, "", "--forget");
  EXPECT_FALSE(driver_->KeptFolderExists());
  EXPECT_EQ(driver_->LoginCommand(), std::nullopt);
  ExpectOutputs({}, IdentityRamp(), "after --forget");
  // Forgetting when nothing is kept is a success, not an error.
  ExpectRan(driver_->Run({"--forget"}), 0, "", "--forget with nothing left");
  ExpectRan(driver_->Run({"--apply-kept"}), 1,
            kPrefix + "没有保存的颜色设置（可用 --keep-at-login 保存）。显示器未作更改。\n",
            "--apply-kept after --forget");
}

}  // namespace
}  // namespace dca::commandline
