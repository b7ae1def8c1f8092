#!/usr/bin/env bash
# Instruction counts under callgrind beside the anchors, one ROW line each for
# scripts/bench. Counts are the same however loaded the machine is, where CPU
# times vary by a fifth from run to run. A figure a cycle is the difference of a
# long and a short run over the cycles between them, so that starting and
# ending cancel out; its anchor is counted the same way in the same run.
# Usage, from the source folder: bench/callgrind.sh BUILD_DIR WORK_DIR
set -euo pipefail
b=$1
work=$2
mkdir -p "$work"
. scripts/lib/board.sh
export QT_QPA_PLATFORM=offscreen
trap stop_board EXIT

# Runs a command under callgrind into $work/NAME.cg; its stdout goes to $work/NAME.out.
counted() {
    local name=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$@" >"$work/$name.out" 2>"$work/$name.log"
}
instructions() { awk '/^totals:/ { print $2 }' "$work/$1.cg"; }
# Instructions a cycle: (long - short) / cycles between them.
per_cycle() { echo $((($(instructions "$2") - $(instructions "$1")) / $3)); }
kilo() { awk -v n="$1" 'BEGIN { printf "%.1f k", n / 1000 }'; }
load() { awk '{ printf "%.2f / %.2f", $1, $2 }' /proc/loadavg; }
# row WHAT VALUE ANCHOR_TEXT ANCHOR_VALUE GOAL_RATIO
row() {
    awk -v what="$1" -v v="$2" -v anchor="$3" -v a="$4" -v goal="$5" -v load="$(load)" 'BEGIN {
        r = v / a
        printf "ROW\t%s\t%.1f k\t%s\t%.3f\t<= %s\t%s\t%s\n", what, v / 1000, anchor, r, goal, r <= goal ? "met" : "missed", load
    }'
}

short=100
long=300
between=$((long - short))

echo "== callgrind: the window and the plain window, cyclic 50 ms offscreen, $short and $long cycles" >&2
# One turn; mbpoll's two polls and the plain window's turn run as children, not counted.
for n in $short $long; do
    counted "window.$n" "$b/envpanel-bench-window" cyclic 50 "$n" 1 2
done
start_board "$b/envpanel-board-sim" "$work/com1" "$work/board.log" --changing --line-model
for n in $short $long; do
    counted "plain.$n" "$b/envpanel-bench-plain-window" "$board_device" 50 "$n"
done
window=$(per_cycle window.$short window.$long $between)
plain=$(per_cycle plain.$short plain.$long $between)
row "Cyclic 50 ms, offscreen: instructions a cycle (callgrind, $long less $short cycles)" "$window" \
    "plain Qt window $(kilo "$plain")" "$plain" 1.15

echo "== callgrind: envpanel-cli read --interval 50 and mbpoll -l 50 on one board" >&2
for n in 1 $short $long; do
    counted "cli.$n" "$b/envpanel-cli" --port "$board_device" --baud 9600 read --count "$n" --interval 50
done
mbpoll=(mbpoll -m rtu -b 9600 -P none -a 1 -0 -r 0 -c 4 -l 50)
counted mbpoll.1 "${mbpoll[@]}" -1 "$board_device"
# mbpoll polls until SIGINT, then counts its replies.
timeout -s INT 20 valgrind --tool=callgrind --callgrind-out-file="$work/mbpoll.n.cg" \
    "${mbpoll[@]}" "$board_device" >"$work/mbpoll.n.out" 2>"$work/mbpoll.n.log" || true
polls=$(grep -c '^\[3\]:' "$work/mbpoll.n.out" || true)
cli=$(per_cycle cli.$short cli.$long $between)
if [ "${polls:-0}" -gt 1 ]; then
    mbpollPoll=$(per_cycle mbpoll.1 mbpoll.n $((polls - 1)))
    row "envpanel-cli read --interval 50: instructions a cycle (callgrind, --count $long less $short)" "$cli" \
        "mbpoll -l 50 $(kilo "$mbpollPoll") a poll ($polls polls less one)" "$mbpollPoll" 3
else
    echo "callgrind: mbpoll printed no polls" >&2
fi
cliOnce=$(instructions cli.1)
mbpollOnce=$(instructions mbpoll.1)
awk -v c="$cliOnce" -v m="$mbpollOnce" -v load="$(load)" 'BEGIN {
    printf "ROW\tenvpanel-cli read, one reading: instructions of the whole run (callgrind)\t%.2f M\tmbpoll -1 %.2f M\t%.3f\t-\t-\t%s\n",
           c / 1e6, m / 1e6, c / m, load
}'

echo "== callgrind: start-up to the first paint, offscreen, the window and the plain window" >&2
probe="$b/libenvpanel-bench-startup-probe.so"
ENVPANEL_COM_DIR="$work" LD_PRELOAD="$probe" counted start.window "$b/envpanel"
LD_PRELOAD="$probe" counted start.plain "$b/envpanel-bench-plain-window" "$board_device" 50 1
startWindow=$(instructions start.window)
startPlain=$(instructions start.plain)
awk -v w="$startWindow" -v p="$startPlain" -v load="$(load)" 'BEGIN {
    r = w / p
    printf "ROW\tStart-up to the first paint, offscreen: instructions (callgrind)\t%.1f M\tplain window with its counters drawn %.1f M\t%.3f\t<= 1.3\t%s\t%s\n",
           w / 1e6, p / 1e6, r, r <= 1.3 ? "met" : "missed", load
}'
stop_board

echo "== callgrind: 通信诊断 closed and open, 60 and 160 cycles a turn, two turns" >&2
for shown in closed open; do
    for n in 60 160; do
        counted "diag.$shown.$n" "$b/envpanel-bench-diagnostics" 50 "$n" 1 "$shown"
    done
done
# The window redraws once a second, whatever the cycle; under callgrind a
# second holds fewer cycles than it does natively, so its work is counted a
# redraw (the calls of its refresh timer's slot) and spread over the 20 cycles
# of 50 ms a second holds.
calls() {
    local id
    id=$(grep -oE "^c?fn=\([0-9]+\) $2" "$work/$1.cg" | grep -oE '^c?fn=\([0-9]+' | grep -oE '[0-9]+' | head -1)
    awk -v id="($id)" '$1 ~ /^cfn=/ { hit = index($1, id) > 0; next }
        /^calls=/ { if (hit) { split($1, a, "="); n += a[2] } } { hit = 0 } END { print n + 0 }' "$work/$1.cg"
}
slot='envpanel::DiagnosticsWindow::onRefreshTimeout'
redraws=$(($(calls diag.open.160 "$slot") - $(calls diag.open.60 "$slot")))
closed=$((($(instructions diag.closed.160) - $(instructions diag.closed.60))))
open=$((($(instructions diag.open.160) - $(instructions diag.open.60))))
if [ "$redraws" -gt 0 ]; then
    awk -v o="$open" -v c="$closed" -v r="$redraws" -v load="$(load)" 'BEGIN {
        redraw = (o - c) / r
        extra = redraw / 20
        printf "ROW\tDiagnostics window: extra instructions a 50 ms cycle with it open (callgrind, %d redraws in 2 x 100 cycles, one a second)\t+%.1f k (%.2f M a redraw)\tclosed %.1f k a cycle; goal +60 k (0.1 ms)\t%.3f\t<= 1.0\t%s\t%s\n",
               r, extra / 1000, redraw / 1e6, c / 200 / 1000, extra / 60000, extra <= 60000 ? "met" : "missed", load
    }'
else
    echo "callgrind: the diagnostics window did not redraw" >&2
fi
printf 'NOTE\t%s\n' "Instruction counts: valgrind --tool=callgrind, offscreen, the simulated board changing every value with every reply; a figure a cycle is a long run less a short one over the cycles between them, so start and end cancel out; a program's children (the board, mbpoll and the plain window inside the window's benchmark) are not counted."
