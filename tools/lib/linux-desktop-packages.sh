# Sourced by the set-up scripts: what the Qt 6 window, the RandR (over XCB) and Wayland gamma
# backends and the gamma holder on the session bus (sd-bus and the journal, from libsystemd) need
# to build and run, including a font with the window's Chinese characters and Qt's own texts in
# Chinese (the message box's 确定).
DCA_QT_PACKAGES=(qt6-base-dev libxcb1-dev libxcb-randr0-dev pkg-config libwayland-dev
  libwayland-bin libsystemd-dev fonts-wqy-zenhei qt6-translations-l10n)
DCA_QT_PACKAGES+=(qt6-wayland) # the window's own Wayland platform: niri, for one, has no Xwayland
# What the Linux tests build against beyond that: Xlib and libXrandr for their own view of the X
# server's gamma, apart from the program's XCB code, XTest for input the X server delivers as a
# mouse's, and dbus-daemon for the private session buses the holder's tests start; and what they
# take the window's picture with and compare it (ImageMagick, x11-utils, python3-xlib).
DCA_LINUX_TEST_PACKAGES=(libx11-dev libxrandr-dev libxtst-dev dbus-daemon imagemagick x11-utils
  python3-xlib)
# The colour-profile backend of GNOME and KDE: LittleCMS for the profiles (colord through sd-bus).
DCA_QT_PACKAGES+=(liblcms2-dev)
# The tests of that backend: LittleCMS for profiles of their own, libcolord for the night light's
# colour as Mutter computes it.
DCA_LINUX_TEST_PACKAGES+=(liblcms2-dev libcolord-dev)
# The GNOME Wayland session of those tests: real libmutter as the compositor through Mutter's
# test context (its header and library, and what libmutter-11.pc names to build against it). The
# program's native window there (that session has no Xwayland) takes qt6-wayland from above.
DCA_LINUX_TEST_PACKAGES+=(libmutter-test-11 libmutter-11-dev)
