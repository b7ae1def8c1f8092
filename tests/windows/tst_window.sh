#!/usr/bin/env bash
# The window under wine on a virtual X display, on the Linux build's simulated
# board mapped to COM1: it starts from the build folder with comm.set beside it,
# every caption is drawn (no boxes), and "单次" fills the value boxes with the
# board's values. In a prefix of its own, whose wine starts on that display:
# the run's prefix began without one, for the programs that need none.
# Usage: tst_window.sh SCREENSHOT_EXE OUT_DIR BOARD_SIM
set -uo pipefail
tool="$1"
out="$2"
sim="$3"
name=tst_window
mkdir -p "$out"
rm -f "$out/window.png"
. "$(dirname "$0")/wine-prologue.sh"

# The windows platform: the offscreen one finds no fonts under wine.
unset QT_QPA_PLATFORM
said="$(xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$here/../../scripts/lib/wine-run" "$tool" --read "$(wine_path "$out/window.png")")" || {
    echo "tst_window: the picture tool failed" >&2; exit 1; }
values="$(printf '%s\n' "$said" | sed -n 's/^values: //p' | tr -d '\r')"
[ "$values" = "23.45 45.67 100 450" ] || { echo "tst_window: the value boxes show \"$values\"" >&2; exit 1; }
[ "$(head -c 8 "$out/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || {
    echo "tst_window: $out/window.png is not a PNG" >&2; exit 1; }
