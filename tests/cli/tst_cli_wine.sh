#!/usr/bin/env bash
# envpanel-cli.exe under wine and the Linux build's envpanel-cli on one simulated
# board, its pseudo-terminal mapped to COM1 in a wine prefix of this run's own:
# each command prints the same lines, the time and the device aside, and ends
# with the same status; a second envpanel-cli.exe on the port is refused.
#
# Usage: tst_cli_wine.sh WINDOWS_CLI LINUX_CLI BOARD_SIM
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/scripts/lib/wine.sh"
. "$root/scripts/lib/board.sh"
win_cli=$1 linux_cli=$2 sim=$3
for program in "$win_cli" "$linux_cli" "$sim"; do
    if ! [ -x "$program" ]; then
        echo "tst_cli_wine: $program: missing: build the regular preset first" >&2
        exit 1
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/envpanel-cli-wine.XXXXXX")"
prefix=""
holder=""
cleanup() {
    [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
    stop_board
    wine_remove_prefix "$prefix"
    rm -rf "$work"
}
trap cleanup EXIT

prefix="$(wine_new_prefix)" || { echo "tst_cli_wine: no wine prefix" >&2; exit 1; }
start_board "$sim" "$work/com1" "$work/board.log" --fixed 0929,11D7,0064,01C2 || exit 1
wine_map_com "$prefix" 1 "$board_device" || { echo "tst_cli_wine: COM1 not mapped" >&2; exit 1; }

on_linux() { ENVPANEL_COM_DIR="$work" "$linux_cli" --port COM1 "$@"; }
on_windows() { WINEPREFIX="$prefix" "$root/scripts/lib/wine-run" "$win_cli" --port COM1 "$@"; }

# What may differ: the time of a reading or a report, the device COM1 stands for,
# and how long the board took to answer.
normalize() {
    sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?([+-][0-9]{2}:[0-9]{2}|Z)?/TIME/g' \
        -e 's#COM1 \([^)]*\)#COM1 (DEVICE)#g' \
        -e 's/(p50|p95|p99|max) [0-9.]+ ms/\1 T ms/g' \
        -e 's/"(p50|p95|p99|max)":[0-9.]+/"\1":T/g'
}

failures=0
# A command that puts the board back as it was after the Linux run.
between=""
# Usage: compare NAME ARG...: the command on both, its output and status compared;
# the readings of read --format json are then byte for byte the same but the time.
compare() {
    local name=$1
    shift
    on_linux "$@" >"$work/linux.out" 2>"$work/linux.err"
    local linux_status=$?
    [ -z "$between" ] || on_linux $between >/dev/null 2>&1
    on_windows "$@" >"$work/windows.out" 2>"$work/windows.err"
    local windows_status=$?
    local ok=true
    [ "$linux_status" = "$windows_status" ] || ok=false
    cmp -s <(normalize <"$work/linux.out") <(normalize <"$work/windows.out") || ok=false
    cmp -s <(normalize <"$work/linux.err") <(normalize <"$work/windows.err") || ok=false
    if $ok; then
        echo "ok: $name (status $linux_status)"
    else
        failures=$((failures + 1))
        echo "FAIL: $name: status $linux_status on Linux, $windows_status under wine"
        diff <(normalize <"$work/linux.out") <(normalize <"$work/windows.out") | sed 's/^/  stdout: /'
        diff <(normalize <"$work/linux.err") <(normalize <"$work/windows.err") | sed 's/^/  stderr: /'
    fi
}

compare "read json" read --count 3 --format json
compare "read text" read --count 2
compare "read csv" read --address 1 --format csv
compare "read at an address nobody answers" --timeout 100 --retries 0 read --address 9
compare "scan" scan --from 1 --to 3
compare "info" info
compare "address" address
compare "check" check --count 5
compare "check json" check --count 5 --format json
# set-address changes the board: each run from 1 to 7, and back by Linux.
between="set-address --from 7 --to 1"
compare "set-address" set-address --from 1 --to 7
on_linux $between >/dev/null 2>&1
between=""
compare "set-address from an address nobody answers" --timeout 100 --retries 0 set-address --from 9 --to 7

# Short replies, handed over once the line has been quiet: a board that refuses
# every request (five bytes), and one that sends only the first nine of thirteen.
for fault in "--exception 2" "--truncate 9" ""; do
    stop_board
    start_board "$sim" "$work/com1" "$work/board.log" --fixed 0929,11D7,0064,01C2 $fault || exit 1
    wine_map_com "$prefix" 1 "$board_device" || { echo "tst_cli_wine: COM1 not mapped" >&2; exit 1; }
    [ -n "$fault" ] || break
    compare "read, board with $fault" --retries 0 read
    compare "check, board with $fault" check --count 3 --format json
done

# One envpanel-cli.exe holds the port from its first reading on; a second one
# is refused as long as it does.
mkfifo "$work/holder.out"
on_windows read --count 100 --interval 50 >"$work/holder.out" 2>"$work/holder.err" &
holder=$!
exec 3<"$work/holder.out"
if ! read -r -t 60 -u 3 first; then
    failures=$((failures + 1))
    echo "FAIL: the first envpanel-cli.exe read nothing"
else
    on_windows read >"$work/second.out" 2>"$work/second.err"
    status=$?
    if [ "$status" = 3 ] && grep -q "COM1 (COM1) is in use by another program" "$work/second.err"; then
        echo "ok: a second envpanel-cli.exe on COM1 is refused (status 3)"
    else
        failures=$((failures + 1))
        echo "FAIL: a second envpanel-cli.exe on COM1: status $status"
        sed 's/^/  stderr: /' "$work/second.err"
    fi
fi
cat <&3 >/dev/null
exec 3<&-
wait "$holder"
holder_status=$?
holder=""
if [ "$holder_status" != 0 ]; then
    failures=$((failures + 1))
    echo "FAIL: the first envpanel-cli.exe ended with status $holder_status"
    sed 's/^/  stderr: /' "$work/holder.err"
fi

[ "$failures" = 0 ]
