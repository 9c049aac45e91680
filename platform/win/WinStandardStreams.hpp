#pragma once

#include <windows.h>

#include <string_view>

#include "platform/StandardStreams.hpp"
#include "platform/win/WinHandles.hpp"

namespace dca::win {

/// Standard output and error of a GUI-subsystem program: the handles it was given when they are
/// redirected (a pipe or a file, written as UTF-8 bytes), otherwise the console of the process
/// that started it, attached on first need (written as UTF-16 characters), unless told to leave
/// it. Without either the text goes nowhere and the write reports failure.
class WinStandardStreams final : public StandardStreams {
 public:
  /// Whether a stream that was not redirected borrows the console of the starting process.
  enum class ParentConsole { Borrow, Leave };

  explicit WinStandardStreams(ParentConsole parent = ParentConsole::Borrow);

  [[nodiscard]] bool WriteOutput(std::string_view text) override;
  [[nodiscard]] bool WriteError(std::string_view text) override;

 private:
  using OwnedHandle = KernelHandle;

  struct Stream {
    HANDLE handle = nullptr;
    bool console = false;
    OwnedHandle owned;  // a console output opened here
  };

  void Connect(Stream& stream, DWORD which);
  static bool Write(const Stream& stream, std::string_view text);

  Stream output_;
  Stream error_;
  bool borrowConsole_;
  bool attachTried_ = false;
  bool attached_ = false;
};

}  // namespace dca::win
