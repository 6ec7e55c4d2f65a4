#!/usr/bin/env bash
# The run's Wine prefix for the Windows tests, with a HOME of its own (Wine
# links the prefix's Documents folder to it):
#   wine_prefix.sh make DIR     a fresh prefix in DIR/prefix, HOME DIR/home
#   wine_prefix.sh remove DIR   its wineserver ended and DIR gone
# Without wine it fails under CI and is skipped (77) elsewhere.
set -euo pipefail
dir=$2
export WINEPREFIX=$dir/prefix HOME=$dir/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's own start-up windows need no display.
unset DISPLAY WAYLAND_DISPLAY
case $1 in
  make)
    if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
      echo "wine_prefix.sh: wine is not installed (./kx test installs it)" >&2
      [ -n "${CI:-}" ] && exit 1
      exit 77
    fi
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$HOME"
    wineboot -i >/dev/null 2>&1
    # Until the prefix is written out whole.
    wineserver -w
    test -f "$WINEPREFIX/system.reg"
    ;;
  remove)
    if [ -d "$WINEPREFIX" ] && command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: wine_prefix.sh make|remove DIR" >&2
    exit 2
    ;;
esac
