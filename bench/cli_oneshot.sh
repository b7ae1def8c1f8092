#!/usr/bin/env bash
# One reading from the command line and what its start costs: envpanel-cli read
# on a simulated board that models the line, in turns with `mbpoll -1` on the
# same board; ROW and NOTE lines for scripts/bench. CPU times are the median of
# RUNS runs (user + system, from wait4); instructions are callgrind's count of
# one run, the dynamic loader's included, steadier than CPU on a shared machine.
# Usage: bench/cli_oneshot.sh BUILD_DIR [RUNS]
set -euo pipefail
b=$1
runs=${2:-21}
work="$(mktemp -d "${TMPDIR:-/tmp}/envpanel-oneshot.XXXXXX")"
board=""
cleanup() {
    [ -z "$board" ] || kill "$board" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$b/envpanel-board-sim" --line-model --link "$work/com1" >/dev/null 2>"$work/board.log" &
board=$!
for _ in $(seq 100); do
    [ -e "$work/com1" ] && break
    sleep 0.05
done
device="$work/com1"
cli=("$b/envpanel-cli" --port "$device" read)
peer=(mbpoll -m rtu -b 9600 -P none -a 1 -0 -r 0 -c 4 -1 "$device")

# Median CPU time of runs of each command, in turns, in milliseconds.
cpu=$(python3 - "$runs" "${#cli[@]}" "${cli[@]}" "${peer[@]}" <<'PY'
import os, statistics, subprocess, sys
runs, n = int(sys.argv[1]), int(sys.argv[2])
commands = [sys.argv[3:3 + n], sys.argv[3 + n:]]
times = [[], []]
for _ in range(runs):
    for which, command in enumerate(commands):
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        if status != 0:
            sys.exit("cli_oneshot: %s ended with %d" % (command[0], status))
        times[which].append((usage.ru_utime + usage.ru_stime) * 1000)
print("%.3f %.3f" % (statistics.median(times[0]), statistics.median(times[1])))
PY
)
read -r cli_ms peer_ms <<<"$cpu"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}
cli_ir=$(instructions "${cli[@]}")
peer_ir=$(instructions "${peer[@]}")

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

awk -v c="$cli_ms" -v p="$peer_ms" -v n="$runs" 'BEGIN {
    printf "ROW\tenvpanel-cli read, one reading: CPU time of the whole run, median of %d (bench/cli_oneshot.sh)\t%.2f ms\t" \
           "mbpoll -1 %.2f ms\t%.2f\t<= 4.0\t%s\n", n, c, p, c / p, c <= 4 * p ? "met" : "missed"
}'
awk -v c="$cli_ir" -v p="$peer_ir" 'BEGIN {
    printf "ROW\tenvpanel-cli read, one reading: instructions of the whole run (callgrind)\t%.2f M\t" \
           "mbpoll -1 %.2f M\t%.2f\t-\t-\n", c / 1e6, p / 1e6, c / p
}'
printf 'NOTE\tenvpanel-cli read, one reading: %s libraries linked (%s of them Qt Network); the dynamic loader: %s; the port lock file'"'"'s sync on open: %s\n' \
    "$libraries" "$network" "$loader" "$sync_us"
