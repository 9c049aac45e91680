# Sourced by the set-up scripts: installs Debian packages that are missing, as root or with sudo.

dca_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "error: need root or sudo to run: $*" >&2
    return 1
  fi
}

# dca_ensure_packages PKG...: installs those of PKG that are not installed yet.
dca_ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  if [ -z "${DCA_APT_UPDATED:-}" ]; then
    dca_as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
    export DCA_APT_UPDATED=1
  fi
  dca_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# Everything the Linux build of the core and controller needs.
DCA_BASE_PACKAGES=(build-essential cmake ninja-build googletest libgtest-dev libgmock-dev
  libbenchmark-dev clang libclang-rt-14-dev clang-format)

# What tools/package.sh needs besides Qt: both toolchains, dpkg-shlibdeps and python3 for the zip.
DCA_PACKAGE_BUILD_PACKAGES=(build-essential cmake ninja-build g++-mingw-w64-x86-64 dpkg-dev file
  python3)
