# Sourced by the set-up scripts: what the Qt 6 window, the XRandR and Wayland gamma backends and
# the gamma holder on the session bus (sd-bus and the journal, from libsystemd) need to build and
# run, including a font with the window's Chinese characters and Qt's own texts in Chinese (the
# message box's 确定).
DCA_QT_PACKAGES=(qt6-base-dev libx11-dev libxrandr-dev libx11-xcb-dev libxcb-randr0-dev pkg-config
  libwayland-dev libwayland-bin libsystemd-dev fonts-wqy-zenhei qt6-translations-l10n)
# What the Linux tests build against beyond that: XTest, for input the X server delivers as a
# mouse's; and dbus-daemon, for the private session buses the holder's tests start.
DCA_LINUX_TEST_PACKAGES=(libxtst-dev dbus-daemon)
