#!/usr/bin/env bash
# The packages as a user gets them. tools/package.sh runs on two clones of the commit, in folders
# of different names, at once; their dist/ files must be byte-identical. Then, on those files:
# lintian and appstreamcli on the .deb, the window's picture named in its metainfo, its icons
# against the drawings, its texts in English and Chinese against the sources they describe
# (tests/packaging/check_texts.py), the manual pages rendered without a warning, its relations
# (a Chinese font that apt would pull in on this machine were none installed), `dpkg -i`,
# fontconfig finding a Chinese font for the window, the installed program started on a private
# Xorg server (its window appears and it closes with status 0), `dpkg -r` removing every file it
# put in place; and the .exe from the zip started under Wine from a folder with Chinese
# characters and spaces in its name.
# Works on Debian 12 as root or through sudo; installs what it needs. Tests the committed HEAD.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/packages.sh
source tools/lib/linux-desktop-packages.sh

readonly PACKAGE=display-colour-adjuster
readonly PY=/usr/bin/python3  # Debian's, which has python3-xlib and python3-pil

fail() {
  echo "test-packages: FAILED: $*" >&2
  exit 1
}

# dpkg ARGS...: as root, waiting while apt or another dpkg holds the package database.
dpkg_waiting() {
  local tries=0 output
  until output=$(dca_as_root dpkg "$@" 2>&1); do
    if ! grep -q "lock" <<<"$output" || [ "$tries" -ge 120 ]; then
      echo "$output" >&2
      return 1
    fi
    tries=$((tries + 1))
    sleep 5
  done
}

if [ "${1:-}" = --inside-display ]; then
  work=$2
  # The title both windows and the Windows version resource share.
  title=$(sed -n 's/^#define DCA_WINDOW_TITLE "\([^"]*\)".*/\1/p' app/WindowTitle.h)
  [ -n "$title" ] || fail "no window title in app/WindowTitle.h"

  echo "--- the installed program on the X server ---"
  (cd / && exec /usr/bin/$PACKAGE) &
  program=$!
  if ! "$PY" tests/packaging/close_window.py "$title" 60; then
    kill "$program" 2>/dev/null || true
    wait "$program" || true
    fail "the installed program showed no window titled $title"
  fi
  status=0
  wait "$program" || status=$?
  [ "$status" -eq 0 ] || fail "the installed program closed with status $status"
  echo "the installed program showed its window and closed with status 0"
  # Its only module is the window's; the Wayland and session-bus code is part of the program.
  modules=$(dpkg -L "$PACKAGE" | grep '\.so$' | xargs -r -n1 basename)
  [ "$modules" = "$PACKAGE-window.so" ] || fail "the package's modules are: $modules"
  # With a WAYLAND_DISPLAY that leads nowhere and no session bus, the X server takes the ramp.
  runtime=$(mktemp -d)
  (cd / && env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" \
    WAYLAND_DISPLAY=dca-no-such-display /usr/bin/$PACKAGE --reset) ||
    fail "the installed program's --reset failed with WAYLAND_DISPLAY set"
  rm -rf "$runtime"
  echo "the installed program has the window as its one module and reset the X server's ramp"

  echo "--- the .exe from the zip under Wine ---"
  folder="$work/显示器 颜色 调整"
  mkdir -p "$folder"
  "$PY" -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$work/one/dist/$PACKAGE-"*-windows-x64.zip "$folder"
  export WINEPREFIX=$work/wineprefix
  bash tools/setup-wine.sh "$WINEPREFIX" >/dev/null
  repo=$PWD
  (cd "$folder" && exec bash "$repo/tools/wine-run.sh" "$folder/$PACKAGE.exe") &
  program=$!
  if ! "$PY" tests/packaging/close_window.py "$title" 90; then
    kill "$program" 2>/dev/null || true
    wait "$program" || true
    WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
    fail "the .exe from the zip showed no window titled $title under Wine"
  fi
  status=0
  wait "$program" || status=$?
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  [ "$status" -eq 0 ] || fail "the .exe from the zip closed with status $status under Wine"
  echo "the .exe from $folder showed its window under Wine and closed with status 0"
  exit 0
fi

dca_ensure_packages "${DCA_PACKAGE_BUILD_PACKAGES[@]}" "${DCA_QT_PACKAGES[@]}" git lintian \
  appstream desktop-file-utils python3-xlib python3-pil man-db groff-base fontconfig
# The Chinese font the scripts install for the window; the package must name it among its fonts.
script_font=$(printf '%s\n' "${DCA_QT_PACKAGES[@]}" | grep '^fonts-') ||
  fail "DCA_QT_PACKAGES names no font package"

commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "test-packages: note: testing commit $commit; uncommitted changes are not in it"
fi
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(VERSION) in CMakeLists.txt"

work=$(mktemp -d /tmp/dca-packages.XXXXXX)
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    dpkg_waiting -P "$PACKAGE" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "--- two builds of $commit ---"
# Four builds run at once (two programs in two clones): share the processors among them.
jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$(((jobs + 3) / 4))
for clone in one "second clone"; do
  git clone -q --no-hardlinks "$PWD" "$work/$clone"
  git -C "$work/$clone" checkout -q --detach "$commit"
done
(cd "$work/one" && bash tools/package.sh >"$work/one.log" 2>&1) &
first=$!
second_status=0
# The second build with another umask, time zone and language: none of them may show.
(cd "$work/second clone" && umask 0027 && TZ=Asia/Shanghai LANG=zh_CN.UTF-8 \
  bash tools/package.sh >"$work/second.log" 2>&1) || second_status=$?
first_status=0
wait "$first" || first_status=$?
[ "$first_status" -eq 0 ] || { cat "$work/one.log" >&2; fail "tools/package.sh failed"; }
[ "$second_status" -eq 0 ] || { cat "$work/second.log" >&2; fail "tools/package.sh failed"; }
# The packages, and the Windows program itself as built.
sums() {
  (cd "$1" && sha256sum -- dist/* build/windows-package/ui/win/$PACKAGE.exe)
}
sums "$work/one" >"$work/one.sums"
sums "$work/second clone" >"$work/second.sums"
cat "$work/one.sums"
diff "$work/one.sums" "$work/second.sums" || fail "the two builds differ"
deb="$work/one/dist/${PACKAGE}_${version}_amd64.deb"
zip="$work/one/dist/$PACKAGE-$version-windows-x64.zip"
[ -f "$deb" ] && [ -f "$zip" ] || fail "dist/ lacks the .deb or .zip of version $version"
[ "$(find "$work/one/dist" -type f | wc -l)" -eq 2 ] || fail "dist/ holds more than the two packages"
echo "both builds gave the same bytes"

echo "--- the Windows zip ---"
notice=$(sed -n 's/.*kRampRefusedNotice = "\([^"]*\)".*/\1/p' app/Texts.hpp)
[ -n "$notice" ] || fail "no refused notice in app/Texts.hpp"
"$PY" - "$zip" "$notice" "$work/README.txt" <<'PYTHON' || fail "the zip is not the .exe and its README"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
assert names == ["README.txt", "display-colour-adjuster.exe"], names
size = archive.getinfo("display-colour-adjuster.exe").file_size
assert size <= 512 * 1024, f"the .exe is {size} bytes"
readme = archive.read("README.txt").decode("utf-8-sig")
for needed in ("mc.ms", sys.argv[2], "GdiIcmGammaRange",
               "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM", "256"):
    assert needed in readme, f"README.txt does not mention {needed}"
open(sys.argv[3], "w", encoding="utf-8").write(readme)
print(f"zip: README.txt and the .exe ({size} bytes)")
PYTHON

echo "--- the Debian package ---"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
contents=$work/contents
dpkg-deb -x "$deb" "$contents"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli rejects the metainfo"
# The metainfo shows software centres the window: the committed picture, at its size, on the
# home page's host.
"$PY" - "$contents"/usr/share/metainfo/*.metainfo.xml "$work/one/packaging/screenshots/window-linux.png" \
  <<'PYTHON' || fail "the metainfo does not name the window's picture"
import struct, sys, urllib.parse, xml.etree.ElementTree as ElementTree
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
component = ElementTree.parse(sys.argv[1]).getroot()
shots = component.findall("screenshots/screenshot")
assert [shot.get("type") for shot in shots] == ["default"], "not one default screenshot"
images = shots[0].findall("image")
assert [image.get("type") for image in images] == ["source"], "not one source image"
captions = sorted(str(caption.get(XML_LANG)) for caption in shots[0].findall("caption"))
assert captions == ["None", "zh-CN"], f"captions in {captions}, not English and zh-CN"
with open(sys.argv[2], "rb") as picture:
    header = picture.read(24)
assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", "the picture is no PNG"
size = struct.unpack(">II", header[16:24])
named = (int(images[0].get("width")), int(images[0].get("height")))
assert named == size, f"the metainfo gives {named}, the picture is {size}"
address = urllib.parse.urlsplit(images[0].text.strip())
home = urllib.parse.urlsplit(component.find("url[@type='homepage']").text.strip())
assert address.scheme == "https" and address.hostname == home.hostname, address.geturl()
assert address.path.endswith("/window-linux.png"), address.geturl()
print(f"metainfo: the window's picture ({size[0]}x{size[1]}) at {address.geturl()}")
PYTHON
desktop-file-validate "$contents/usr/share/applications/$PACKAGE.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
# The dependencies are what dpkg-shlibdeps finds in the package's programs and modules.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PACKAGE" "$PACKAGE" \
  >"$work/shlibdeps/debian/control"
mapfile -t elf_files < <(find "$contents" -type f -exec sh -c \
  'head -c 4 "$1" | grep -q "^.ELF" && echo "$1"' sh {} \; | sort)
[ "${#elf_files[@]}" -ge 1 ] || fail "no program in the package"
for elf in "${elf_files[@]}"; do
  [[ "$(file "$elf")" == *", stripped"* ]] || fail "${elf#"$contents"} is not stripped"
done
expected=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${elf_files[@]}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p') || fail "dpkg-shlibdeps cannot read the programs"
[ -n "$expected" ] || fail "dpkg-shlibdeps finds no libraries"
# Depends is that list and one group of Chinese fonts, the one the scripts install among them.
depends=$(dpkg-deb -f "$deb" Depends)
mapfile -t relations < <(sed 's/, /\n/g' <<<"$depends")
mapfile -t libraries < <(sed 's/, /\n/g' <<<"$expected")
for library in "${libraries[@]}"; do
  printf '%s\n' "${relations[@]}" | grep -qxF -- "$library" || fail "Depends lacks $library: $depends"
done
mapfile -t extra < <(printf '%s\n' "${relations[@]}" | grep -vxF -f <(printf '%s\n' "${libraries[@]}"))
[ "${#extra[@]}" -eq 1 ] || fail "Depends has ${#extra[@]} relations besides the libraries: $depends"
mapfile -t fonts < <(sed 's/ | /\n/g' <<<"${extra[0]}")
for font in "${fonts[@]}"; do
  [[ "$font" == fonts-* ]] || fail "Depends' group ${extra[0]} is not of font packages"
  apt-cache show "$font" >/dev/null 2>&1 || fail "apt knows no package $font of Depends"
done
printf '%s\n' "${fonts[@]}" | grep -qxF "$script_font" ||
  fail "Depends' fonts ${extra[0]} leave out $script_font, the scripts' font"
recommends=$(dpkg-deb -f "$deb" Recommends)
for wanted in qt6-wayland qt6-translations-l10n; do
  sed 's/, /\n/g' <<<"$recommends" | grep -qxF "$wanted" || fail "Recommends lacks $wanted: $recommends"
done
echo "Depends: the libraries and ${extra[0]}; Recommends: $recommends"
"$PY" tests/packaging/check_icons.py app/images/window_icon.xpm app/images/window_icon_256.png \
  "$contents/usr/share/icons/hicolor" "$PACKAGE" || fail "the icons are not the drawings"
dpkg-deb -f "$deb" Description >"$work/description"
"$PY" tests/packaging/check_texts.py "$PWD" "$contents" "$work/description" "$work/README.txt" ||
  fail "the texts outside the window are incomplete or disagree"
for page in "$contents"/usr/share/man/man1/$PACKAGE.1.gz "$contents"/usr/share/man/zh_CN/man1/$PACKAGE.1.gz; do
  warnings=$(zcat "$page" | preconv | groff -man -Tutf8 -wall -z 2>&1) || fail "groff fails on $page"
  [ -z "$warnings" ] || fail "groff warns about ${page#"$contents"}: $warnings"
done
echo "groff renders both manual pages without a warning"

echo "--- apt on this machine as if no Chinese font were installed ---"
# The packages that hold a font covering Simplified Chinese, by fontconfig, leave apt's view of
# the installed packages together with the package's fonts and Recommends.
mapfile -t cjk_files < <(fc-list :lang=zh-cn file | sed 's/: *$//' | sort -u)
mapfile -t dropped < <({
  for file in "${cjk_files[@]}"; do
    dpkg -S "$file" 2>/dev/null | sed 's/: [^:]*$//; s/, /\n/g'
  done
  printf '%s\n' "${fonts[@]}" qt6-wayland qt6-translations-l10n
} | sort -u)
awk -v drop="$(printf '%s\n' "${dropped[@]}")" '
  BEGIN { n = split(drop, names, "\n"); for (i = 1; i <= n; i++) skip[names[i]] = 1; RS = ""; ORS = "\n\n" }
  { if (match($0, /(^|\n)Package: [^\n]+/)) { name = substr($0, RSTART, RLENGTH); sub(/^\n?Package: /, "", name); if (name in skip) next } print }
' /var/lib/dpkg/status >"$work/status-without-cjk"
for with_recommends in 0 1; do
  plan=$(apt-get -s -o Debug::NoLocking=true -o Dir::State::status="$work/status-without-cjk" \
    -o APT::Install-Recommends=$with_recommends install "$deb" 2>&1) ||
    { echo "$plan" >&2; fail "apt-get -s install cannot resolve the package"; }
  mapfile -t pulled < <(sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$plan")
  printf '%s\n' "${pulled[@]}" | grep -qxF "$PACKAGE" || fail "apt-get -s would not install $PACKAGE"
  font_pulled=$(printf '%s\n' "${pulled[@]}" | grep -xF -f <(printf '%s\n' "${fonts[@]}") | head -1) ||
    { echo "$plan" >&2; fail "apt-get -s install pulls in none of ${fonts[*]} (recommends $with_recommends)"; }
  for wanted in qt6-wayland qt6-translations-l10n; do
    if printf '%s\n' "${pulled[@]}" | grep -qxF "$wanted"; then
      [ "$with_recommends" -eq 1 ] || fail "$wanted comes without Recommends: it is a Depends"
    else
      [ "$with_recommends" -eq 0 ] || fail "apt-get -s with Recommends leaves out $wanted"
    fi
  done
  echo "apt-get -s (Recommends $with_recommends) without ${dropped[*]} pulls in $font_pulled" \
    "$(printf '%s\n' "${pulled[@]}" | grep -x 'qt6-wayland\|qt6-translations-l10n' | tr '\n' ' ')"
done

# One install test at a time on this machine: others' runs wait here until this one ends.
exec 9>/tmp/dca-test-packages.lock
flock 9
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q "ok installed"; then
  fail "$PACKAGE is installed already; remove it before the test"
fi
listed=$(dpkg-deb -c "$deb" | awk '{ print substr($0, index($0, "./") + 1) }' | sed 's|/$||' |
  grep -v '^$')
existing_before=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <<<"$listed" || true)
installed=yes
dpkg_waiting -i "$deb" || fail "dpkg -i failed"
[ -x /usr/bin/$PACKAGE ] || fail "/usr/bin/$PACKAGE is not in place"
[ -f /usr/share/applications/$PACKAGE.desktop ] || fail "the desktop entry is not in place"
while read -r path; do
  [ -e "$path" ] || fail "dpkg -i left out $path"
done <<<"$listed"
echo "dpkg -i put $(wc -l <<<"$listed") paths in place"
# The window's fonts are SimSun and the like (app/Layout.hpp); fontconfig must find a font with
# Chinese characters for them, from one of the font packages the package depends on.
font_file=$(fc-match -f '%{file}' 'SimSun:lang=zh-cn') || fail "fc-match finds no font"
fc-query -f '%{lang}\n' "$font_file" | tr '|' '\n' | grep -qx 'zh-cn' ||
  fail "fc-match gives $font_file for SimSun, which does not cover Simplified Chinese"
font_owner=$(dpkg -S "$font_file" 2>/dev/null | sed 's/: [^:]*$//') ||
  fail "$font_file is in no package"
printf '%s\n' "${fonts[@]}" | grep -qxF "$font_owner" ||
  fail "SimSun's font $font_file comes from $font_owner, none of ${fonts[*]}"
echo "fc-match gives SimSun $font_file from $font_owner, which covers Simplified Chinese"
[ "$(man -w $PACKAGE)" = /usr/share/man/man1/$PACKAGE.1.gz ] || fail "man finds no English page"
[ "$(man -w -L zh_CN $PACKAGE)" = /usr/share/man/zh_CN/man1/$PACKAGE.1.gz ] ||
  fail "man -L zh_CN finds no Chinese page"
echo "man finds both pages: $(man -w $PACKAGE) and $(man -w -L zh_CN $PACKAGE)"
reported=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/$PACKAGE --version) ||
  fail "the installed program's --version failed"
[[ "$reported" == *" $version" ]] || fail "the installed program says '$reported', not $version"

# The lock stays with this script, not with the servers and programs started from here.
bash tools/with-xorg.sh -- bash "$0" --inside-display "$work" 9>&-

dpkg_waiting -r "$PACKAGE" || fail "dpkg -r failed"
while read -r path; do
  if [ -e "$path" ] && ! grep -qxF -- "$path" <<<"$existing_before"; then
    fail "dpkg -r left $path behind"
  fi
done <<<"$listed"
echo "dpkg -r removed everything it had installed"
# dpkg keeps a record of a removed package with maintainer scripts until it is purged.
dpkg_waiting -P "$PACKAGE" || fail "dpkg -P failed"
installed=""
