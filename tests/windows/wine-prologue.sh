# What the Windows tests begin with: a prefix of their own and the Linux
# build's simulated board on its COM1, reading 23.45 °C, 45.67 %RH, 100 lx and
# 450 ppm; both go when the test ends, with the folder work. Source it with
# name (the test's, for its messages) and sim (the board's program) set.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib/wine.sh"
. "$here/../../scripts/lib/board.sh"
if ! [ -x "$sim" ]; then
    echo "$name: $sim: missing: build the regular preset first" >&2
    exit 1
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/envpanel-${name#tst_}-wine.XXXXXX")"
WINEPREFIX=""
trap 'stop_board; wine_remove_prefix "$WINEPREFIX"; rm -rf "$work"' EXIT
WINEPREFIX="$(wine_new_prefix)" || { echo "$name: no wine prefix" >&2; exit 1; }
export WINEPREFIX
start_board "$sim" "$work/com1" "$work/board.log" --fixed 0929,11D7,0064,01C2 || exit 1
wine_map_com "$WINEPREFIX" 1 "$board_device" || { echo "$name: COM1 not mapped" >&2; exit 1; }
