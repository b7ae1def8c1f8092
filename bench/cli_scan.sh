#!/usr/bin/env bash
# envpanel-cli scanning 1..250 at 38400 baud with --timeout 30, against one
# simulated board at 249 that models the line; three runs, one ROW line for
# scripts/bench. The anchor is the physical limit: 250 addresses, each an
# 8-byte request on the wire (2.08 ms) and the time-out after it.
# Usage: bench/cli_scan.sh BUILD_DIR
set -euo pipefail
b=$1

exec 3< <(exec "$b/envpanel-board-sim" --line-model --address 249 2>/dev/null)
board=$!
trap 'kill "$board" 2>/dev/null || true' EXIT
read -r -t 5 device <&3

times=()
for _ in 1 2 3; do
    start=$(date +%s%N)
    found=$("$b/envpanel-cli" --port "$device" --baud 38400 --timeout 30 scan)
    end=$(date +%s%N)
    if [ "$found" != 249 ]; then
        echo "cli_scan: the scan found '$found', not 249" >&2
        exit 1
    fi
    times+=($(((end - start) / 1000000)))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
awk -v ms="$median" 'BEGIN {
    request = 8 * 10 * 1000 / 38400
    limit = 250 * (request + 30)
    printf "ROW\tenvpanel-cli scan 1..250 at 38400 baud, --timeout 30, median of 3\t%.2f s\t" \
           "physical limit 250 x (%.2f ms + 30 ms) = %.2f s\t%.3f\t< 15 s (absolute)\t%s\n",
           ms / 1000, request, limit / 1000, ms / limit, ms < 15000 ? "met" : "missed"
}'
