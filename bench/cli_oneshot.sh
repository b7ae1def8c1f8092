#!/usr/bin/env bash
# What the start of one reading from the command line loads, beside the rows
# that time it against `mbpoll -1` (envpanel-bench-window cli, bench/callgrind.sh):
# the libraries linked, the dynamic loader's own figures, and the sync of the
# port's lock file at open; one NOTE line for scripts/bench, on a simulated
# board that models the line.
# Usage: bench/cli_oneshot.sh BUILD_DIR
set -euo pipefail
b=$1
work="$(mktemp -d "${TMPDIR:-/tmp}/envpanel-oneshot.XXXXXX")"
board=""
cleanup() {
    [ -z "$board" ] || kill "$board" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The board names its terminal once the link to it is in place.
exec 3< <(exec "$b/envpanel-board-sim" --line-model --link "$work/com1" 2>"$work/board.log")
board=$!
read -r -t 5 _ <&3
device="$work/com1"
cli=("$b/envpanel-cli" --port "$device" read)

# The dynamic loader's own figures for one run.
LD_DEBUG=statistics LD_DEBUG_OUTPUT="$work/ld" "${cli[@]}" >/dev/null 2>&1
loader=$(cat "$work"/ld.* | awk '
    /total startup time in dynamic loader/ { sub(/.*loader: */, ""); time = $0 }
    /number of relocations:/ && !seen++ { relocations = $NF }
    END { printf "%s, %s relocations", time, relocations }')
libraries=$(ldd "$b/envpanel-cli" | wc -l)
network=$(ldd "$b/envpanel-cli" | grep -c libQt6Network || true)

# The port's lock file, written at every open: the time its sync takes.
sync_us=$(strace -f -T -e trace=fsync,fdatasync "${cli[@]}" 2>&1 >/dev/null |
    awk -F'<' '/fsync|fdatasync/ { sub(/>.*/, "", $NF); total += $NF; calls++ }
               END { printf "%d call(s), %.0f us", calls, total * 1e6 }')

printf 'NOTE\tenvpanel-cli read, one reading: %s libraries linked (%s of them Qt Network); the dynamic loader: %s; the port lock file'"'"'s sync on open: %s\n' \
    "$libraries" "$network" "$loader" "$sync_us"
