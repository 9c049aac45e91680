#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/AdjusterController.hpp"
#include "app/AdjusterView.hpp"
#include "platform/Log.hpp"

namespace dca::bench {

// The view reduced to what the controller reads and writes.
class PlainView final : public AdjusterView {
 public:
  // Limits are dropped, so values are stored unclamped.
  void SetSliderMinimum(ChannelIndex, int) override {}
  void SetSliderMaximum(ChannelIndex, int) override {}
  void SetSliderValue(ChannelIndex index, int value) override {
    // The index must be 0 to 2; nothing checks it.
    values[static_cast<std::size_t>(index)] = value;
  }
  [[nodiscard]] int SliderValue(ChannelIndex index) const override {
    return values[static_cast<std::size_t>(index)];
  }
  void SetChannelLabelText(ChannelIndex index, std::string_view text) override {
    // Copies the text, so the caller's buffer may go afterwards.
    labels[static_cast<std::size_t>(index)] = text;
  }
  void SetWindowTitle(std::string_view) override {}
  [[nodiscard]] NativeWindow Handle() const override { return 0; }

  // Writing here notifies nobody: after values[1] = 20 the caller must still call OnSliderChanged.
  std::array<int, 3> values{};
  std::array<std::string, 3> labels;
};

class NoShell final : public Shell {
 public:
  bool OpenWebAddress(NativeWindow, std::string_view) override { return false; }
};
class NoBox final : public MessageBoxService {
 public:
  void ShowWarning(NativeWindow, std::string_view, std::string_view) override {}
};
class NoFiles final : public ProgramFiles {
 public:
  std::optional<FilePath> ExecutableDirectory() override { return std::nullopt; }
  bool RampFileExists(const FilePath&) override { return false; }
  FileContents ReadFile(const FilePath&, std::size_t) override { return {}; }
};
class NoProcess final : public ProcessControl {
 public:
  void EndProcess() override {}
};
class NoLog final : public Log {
 public:
  void Write(std::string_view) override {}
};

// Every service but the display's, doing nothing; the display takes the log too.
struct QuietServices {
  NoShell shell;
  NoBox box;
  NoFiles files;
  NoProcess process;
  NoLog log;
  // The result refers to these members, so this struct must outlive the controller using it.
  AdjusterServices With(DisplayGammaService& display) {
    return {display, shell, box, files, process, log};
  }
};

}  // namespace dca::bench
