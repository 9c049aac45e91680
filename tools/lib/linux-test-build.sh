# Sourced by the Linux test phases: installs what the Linux test build needs and brings that
# build (preset linux-test, ASan+UBSan) up to date.
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
source "$(dirname "${BASH_SOURCE[0]}")/linux-desktop-packages.sh"

dca_build_linux_tests() {
  dca_ensure_packages "${DCA_BASE_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}" \
    "${DCA_LINUX_TEST_PACKAGES[@]}"
  cmake --preset linux-test
  cmake --build --preset linux-test
}
