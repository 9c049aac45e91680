#pragma once

#include <array>
#include <string_view>

namespace dca::texts {

/// Label prefixes of the channels, each two characters and a space.
inline constexpr std::array<std::string_view, 3> kChannelPrefixes{"红色 ", "绿色 ", "蓝色 "};

inline constexpr std::string_view kWarningTitle = "提示";
inline constexpr std::string_view kRampFileMissing = "未找到配置文件，本次仅恢复到默认的状态！";

/// Appended to the window title while the display refuses the ramp.
inline constexpr std::string_view kRampRefusedNotice = "（显示器未接受颜色设置）";

}  // namespace dca::texts
