/*
 * Starts the Windows program: it builds the platform services, hands them to the main window and
 * runs the message loop, whose result becomes the exit code.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "frmMon/win/FrmMon.hpp"
#include "frmMon/win/MessageLoop.hpp"
#include "platform/win/GdiGamma.hpp"
#include "platform/win/WinMessageBox.hpp"
#include "platform/win/WinProcess.hpp"
#include "platform/win/WinProgramFiles.hpp"
#include "platform/win/WinShell.hpp"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int showCommand) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  // Registers the trackbar class, among others, before any window is created from it.
  InitCommonControlsEx(&controls);

  // The services are declared before the window and so are destroyed after it.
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
