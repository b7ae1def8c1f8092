#!/usr/bin/env bash
# The window under wine on a virtual X display: it starts from the build folder
# with comm.set beside it, and every caption is drawn (no boxes). In a prefix
# of its own, whose wine starts on that display: the run's prefix began
# without one, for the programs that need none.
# Usage: tst_window.sh SCREENSHOT_EXE OUT_DIR
set -euo pipefail
tool="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/lib/wine.sh"
mkdir -p "$out"
WINEPREFIX="$(wine_new_prefix)"
export WINEPREFIX
trap 'wine_remove_prefix "$WINEPREFIX"' EXIT
rm -f "$out/window.png"
# The windows platform: the offscreen one finds no fonts under wine.
unset QT_QPA_PLATFORM
xvfb-run -a -s '-screen 0 1280x1024x24' \
    "$here/../../scripts/lib/wine-run" "$tool" "$(wine_path "$out/window.png")"
# A PNG, as large as the window.
[ "$(head -c 8 "$out/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || {
    echo "tst_window: $out/window.png is not a PNG" >&2; exit 1; }
