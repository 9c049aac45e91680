# Sourced by the set-up scripts: what the Qt 6 window, the XRandR and Wayland gamma backends need
# to build and run, including a font with the window's Chinese characters and Qt's own texts in
# Chinese (the message box's 确定).
DCA_QT_PACKAGES=(qt6-base-dev libx11-dev libxrandr-dev libx11-xcb-dev libxcb-randr0-dev pkg-config
  libwayland-dev libwayland-bin fonts-wqy-zenhei qt6-translations-l10n)
# What the Linux tests build against beyond that: XTest, for input the X server delivers as a
# mouse's.
DCA_LINUX_TEST_PACKAGES=(libxtst-dev)
# The colour-profile backend of GNOME and KDE: LittleCMS for the profiles, sd-bus for colord.
DCA_QT_PACKAGES+=(liblcms2-dev libsystemd-dev)
# The tests of that backend: LittleCMS for profiles of their own, libcolord for the night light's
# colour as Mutter computes it.
DCA_LINUX_TEST_PACKAGES+=(liblcms2-dev libcolord-dev)
