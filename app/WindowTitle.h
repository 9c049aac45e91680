/* The window's title, read by the C++ code and by the Windows resource compiler, which takes it
   as the product name of the version resource. UTF-8. */
#pragma once

#define DCA_WINDOW_TITLE "显示器颜色调整器"
