// Runs the DPI tests (DpiTest.cpp) with the system DPI switched, as a user with a larger text
// size setting has it.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/platform/win/WinTestSupport.hpp"

namespace dca::wintest {
namespace {

constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kLogPixels = L"LogPixels";

// Sets the DPI that newly started programs get, and puts the old setting back.
class SystemDpiSetting {
 public:
  explicit SystemDpiSetting(DWORD dpi) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) == ERROR_SUCCESS) {
      previous_ = value;
    }
    set_ = RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &dpi,
                           sizeof(dpi)) == ERROR_SUCCESS;
  }
  SystemDpiSetting(const SystemDpiSetting&) = delete;
  SystemDpiSetting& operator=(const SystemDpiSetting&) = delete;
  ~SystemDpiSetting() {
    if (previous_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &*previous_,
                      sizeof(*previous_));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
    }
  }
  [[nodiscard]] bool IsSet() const { return set_; }

 private:
  std::optional<DWORD> previous_;
  bool set_ = false;
};

class DpiSwitchTest : public ::testing::TestWithParam<int> {};

TEST_P(DpiSwitchTest, TheLayoutAndFontsScaleWithTheDpi) {
  const SystemDpiSetting setting(static_cast<DWORD>(GetParam()));
  ASSERT_TRUE(setting.IsSet());
  EXPECT_EQ(RunProgram(ThisProgramDirectory() / L"dca_ui_win_dpi_tests.exe",
                       {std::to_wstring(GetParam())}, 60000),
            std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Dpis, DpiSwitchTest, ::testing::Values(120, 144, 192),
                         [](const auto& testInfo) {
                           return "Dpi" + std::to_string(testInfo.param);
                         });

}  // namespace
}  // namespace dca::wintest
