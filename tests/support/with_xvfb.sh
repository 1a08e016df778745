#!/usr/bin/env bash
# Runs a command on a virtual X display of its own: Xvfb on a display number it picks free
# itself (-displayfd), ended when the command ends. Exits with the command's status.
#
# With --wine-prefix DIR the command's Windows programs run in the Wine prefix DIR (through
# TOOLKIT_WINE_PREFIX, which cmake/wine-run.in honours), made on first use, whose server is
# ended with the command. A prefix of its own, because a Wine server keeps the desktop it first
# had: the build's prefix, started without a display, would give its programs no windows. Its
# X11 driver is told not to manage windows (Managed=N), without which every hidden window waits
# two seconds for a window manager.
#
# Usage: with_xvfb.sh [--wine-prefix DIR] COMMAND [ARGUMENT...]
set -uo pipefail
prefix=""
if [ "${1:-}" = "--wine-prefix" ]; then
  prefix="$2"
  shift 2
fi
work="$(mktemp -d)"
server=""
finish() {
  if [ -n "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/log" &
server=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "with_xvfb.sh: Xvfb did not start:" >&2
  cat "$work/log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

if [ -n "$prefix" ]; then
  export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TOOLKIT_WINE_PREFIX="$prefix"
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.toolkit-ready" ]; then
      WINEPREFIX="$prefix" wineboot -i >/dev/null 2>&1 </dev/null
      WINEPREFIX="$prefix" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        >/dev/null 2>&1 </dev/null
      touch "$prefix/.toolkit-ready"
    fi
  ) 9>"$prefix.lock"
fi
"$@"
