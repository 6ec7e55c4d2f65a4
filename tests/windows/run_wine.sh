#!/usr/bin/env bash
# Runs a Windows test program under Wine in the run's prefix:
#   run_wine.sh WINEDIR PROGRAM.exe ARGUMENT...
# WINEDIR is where wine_prefix.sh made the prefix. Without wine or the
# program it fails under CI and is skipped (77) elsewhere.
set -euo pipefail
dir=$1
shift
if ! command -v wine >/dev/null || [ ! -f "$1" ] || [ ! -f "$dir/prefix/system.reg" ]; then
  echo "run_wine.sh: wine, $1 or the run's prefix is missing" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
export WINEPREFIX=$dir/prefix HOME=$dir/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
