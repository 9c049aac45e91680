/*
 * Holds the kept ramps and the log-in entry in memory, so a test can watch them being written,
 * read back and dropped. Keep and RegisterAtLogin fill the two stores and Forget empties both,
 * while PutRamp, Ramps and Entry reach the same state without a log entry. Each overridden call
 * looks at its own failure setting first: when one is set, it logs the call as failed, returns
 * that error and leaves the stores as they were. A failure stays in force until the test sets
 * nullopt again.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeptAdjustment.hpp"
#include "tests/support/fakes/EventLog.hpp"

namespace dca::fake {

/// What the program keeps, held in memory. Log entries: "KeptAdjustment.Keep <names>",
/// "KeptAdjustment.Kept", "KeptAdjustment.RegisterAtLogin <arguments>", "KeptAdjustment.Forget"
/// (each + " failed" when told to fail).
class FakeKeptAdjustment final : public KeptAdjustment {
 public:
  // The log is held by reference, so it must outlive the fake.
  explicit FakeKeptAdjustment(EventLog& log) : log_(log) {}

  /// The kept ramps' texts by output name.
  [[nodiscard]] const std::map<std::string, std::string>& Ramps() const { return ramps_; }
  /// Keeps `text` for `output`, as an earlier run would have.
  void PutRamp(const std::string& output, std::string text) { ramps_[output] = std::move(text); }
  /// The arguments of the log-in entry; nullopt when there is none.
  [[nodiscard]] const std::optional<std::vector<std::string>>& Entry() const { return entry_; }

  /// While set, the call fails with `error`.
  void FailKeep(std::optional<Error> error) { failKeep_ = std::move(error); }
  void FailKept(std::optional<Error> error) { failKept_ = std::move(error); }
  void FailRegister(std::optional<Error> error) { failRegister_ = std::move(error); }
  void FailForget(std::optional<Error> error) { failForget_ = std::move(error); }

  // Replaces the whole set instead of merging: an output kept before but absent from `ramps` is
  // gone, and an empty span leaves none. If a name comes twice the later text wins, though the log
  // shows both.
  [[nodiscard]] std::expected<void, Error> Keep(std::span<const RampToKeep> ramps) override {
    std::string names;
    // Each name brings its own leading space, so two outputs log as "KeptAdjustment.Keep A B" and
    // none leaves no trailing space.
    for (const RampToKeep& ramp : ramps) {
      names += " " + ramp.outputName;
    }
    if (failKeep_) {
      log_.Record("KeptAdjustment.Keep" + names + " failed");
      return std::unexpected(*failKeep_);
    }
    log_.Record("KeptAdjustment.Keep" + names);
    ramps_.clear();
    for (const RampToKeep& ramp : ramps) {
      ramps_[ramp.outputName] = ramp.text;
    }
    return {};
  }

  // The ramps come back sorted by output name, the order of the map, not in the order they were
  // kept.
  [[nodiscard]] std::expected<std::vector<KeptRampFile>, Error> Kept(std::size_t limit) override {
    if (failKept_) {
      log_.Record("KeptAdjustment.Kept failed");
      return std::unexpected(*failKept_);
    }
    log_.Record("KeptAdjustment.Kept");
    std::vector<KeptRampFile> kept;
    for (const auto& [name, text] : ramps_) {
      // With a limit of 10, a text of 10 bytes is complete; one of 11 comes back as its first 10
      // bytes, marked incomplete.
      const bool complete = text.size() <= limit;
      kept.push_back({name, FileContents{FileReadStatus::Read, text.substr(0, limit), complete}});
    }
    return kept;
  }

  [[nodiscard]] std::expected<void, Error> RegisterAtLogin(
      std::span<const std::string> arguments) override {
    std::string shown;
    for (const std::string& argument : arguments) {
      shown += " " + argument;
    }
    if (failRegister_) {
      log_.Record("KeptAdjustment.RegisterAtLogin" + shown + " failed");
      return std::unexpected(*failRegister_);
    }
    log_.Record("KeptAdjustment.RegisterAtLogin" + shown);
    // An empty argument list still makes an entry, which differs from the nullopt of no entry.
    entry_ = std::vector<std::string>(arguments.begin(), arguments.end());
    return {};
  }

  [[nodiscard]] std::expected<void, Error> Forget() override {
    if (failForget_) {
      log_.Record("KeptAdjustment.Forget failed");
      return std::unexpected(*failForget_);
    }
    log_.Record("KeptAdjustment.Forget");
    ramps_.clear();
    entry_.reset();
    return {};
  }

 private:
  EventLog& log_;
  std::map<std::string, std::string> ramps_;
  std::optional<std::vector<std::string>> entry_;
  std::optional<Error> failKeep_;
  std::optional<Error> failKept_;
  std::optional<Error> failRegister_;
  std::optional<Error> failForget_;
};

}  // namespace dca::fake
