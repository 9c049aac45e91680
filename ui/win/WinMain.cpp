#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "platform/win/GdiGamma.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProcess.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "platform/win/WinShell.hpp"
#include "ui/win/FrmMon.hpp"
#include "ui/win/MessageLoop.hpp"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int showCommand) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // The shell wants COM for the links; without it only they may fail, so the program goes on.
  const dca::win::ComApartment com;
  if (!com.Ready()) {
    OutputDebugStringW(L"CoInitializeEx failed: the links may not open\n");
  }

  dca::win::GdiDisplayGamma display;
  dca::win::WinShell shell;
  dca::win::WinMessageBox messageBox;
  dca::win::WinProgramFiles files;
  dca::win::WinProcess process;
  dca::win::FrmMon window({display, shell, messageBox, files, process});
  if (!window.Create(instance)) {
    return 1;
  }
  window.Show(showCommand);
  return dca::win::RunMessageLoop(window.Window());
}
