#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.hpp"
#include "app/Texts.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinFileWriter.hpp"
#include "platform/win/WinHandles.hpp"
#include "platform/win/WinKeptAdjustment.hpp"
#include "platform/win/WinLog.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProcess.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "platform/win/WinShell.hpp"
#include "platform/win/WinStandardStreams.hpp"
#include "ui/win/AdjusterWindow.hpp"
#include "ui/win/MessageLoop.hpp"

namespace {

using ArgumentList = dca::win::LocalMemory<LPWSTR>;

// The arguments after the program's name, as UTF-8; Windows' own splitting rules, so quoted
// paths with spaces and any characters arrive whole.
std::vector<std::string> CommandLineArguments() {
  int count = 0;
  const ArgumentList list(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  for (int i = 1; list != nullptr && i < count; ++i) {
    arguments.push_back(dca::win::WideToUtf8(list.get()[i]));
  }
  return arguments;
}

int RunCommandLine(const std::vector<std::string>& arguments) {
  dca::win::GdiDisplayGamma display;
  dca::win::WinProgramFiles files;
  dca::win::WinFileWriter writer;
  dca::win::WinStandardStreams streams;
  dca::win::WinKeptAdjustment kept(files, writer);
  return static_cast<int>(dca::RunCommandLine(
      arguments, dca::CommandLineServices{display, files, writer, streams, kept}));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int showCommand) {
  // The command line runs before anything of the window starts.
  if (const std::vector<std::string> arguments = CommandLineArguments(); !arguments.empty()) {
    return RunCommandLine(arguments);
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  dca::win::WinLog log(std::string(dca::texts::kProgramName) +
                       std::string(dca::texts::kMessageSeparator));
  // The shell wants COM for the links; without it only they may fail, so the program goes on.
  const dca::win::ComApartment com;
  if (!com.Ready()) {
    log.Write("CoInitializeEx failed: the links may not open");
  }

  dca::win::GdiDisplayGamma display;
  dca::win::WinShell shell;
  dca::win::WinMessageBox messageBox;
  dca::win::WinProgramFiles files;
  dca::win::WinProcess process;
  dca::win::AdjusterWindow window({display, shell, messageBox, files, process, log});
  if (!window.Create(instance)) {
    return 1;
  }
  window.Show(showCommand);
  return dca::win::RunMessageLoop(window.Window());
}
