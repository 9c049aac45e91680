# Sourced by the scripts that show the Windows window under Wine on a private Xorg server.
#
# dca_make_wine_test_prefix PREFIX: a fresh 64-bit prefix with the test-only settings. No window
# manager runs on the private server, so Wine manages and decorates its windows itself (unmanaged
# windows also close without waiting for one), and the table's font names map to an installed
# font with the Chinese glyphs (fonts-wqy-zenhei). Debian's Wine does not find its own fonts, so
# the frame's buttons and the scroll bars' arrows, drawn with Marlett, would show as letters
# ("0 1 r"): Marlett goes into the prefix's font folder. Needs DISPLAY; sets WINEPREFIX and the
# other Wine variables for the caller.
dca_make_wine_test_prefix() {
  local prefix=$1 tools
  tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  bash "$tools/setup-wine.sh" --force "$prefix" || return 1
  cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/" || return 1
  # regedit reads UTF-16 with a byte-order mark and CR LF line ends.
  local settings=$prefix/drive_c/dca-test-settings.reg
  {
    printf '\xff\xfe'
    sed 's/$/\r/' <<'SETTINGS' | iconv -f UTF-8 -t UTF-16LE
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Zen Hei"
"宋体"="WenQuanYi Zen Hei"
"YouYuan"="WenQuanYi Zen Hei"
"幼圆"="WenQuanYi Zen Hei"
SETTINGS
  } >"$settings"
  # Without address space randomisation, as tools/wine-run.sh explains.
  setarch -R wine regedit /S 'C:\dca-test-settings.reg' </dev/null >/dev/null 2>&1
  if ! setarch -R wine reg query 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun \
    </dev/null 2>/dev/null | grep -q "WenQuanYi Zen Hei"; then
    echo "error: the Wine test settings were not applied in $prefix" >&2
    return 1
  fi
  wineserver -w
}
