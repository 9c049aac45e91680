# Sourced by the set-up scripts: what the Qt 6 window and the XRandR backend need to build and
# run, including a font with the window's Chinese characters.
DCA_QT_PACKAGES=(qt6-base-dev libx11-dev libxrandr-dev fonts-wqy-zenhei)
