#!/usr/bin/env bash
# envpanel-cli.exe's network side under wine, in a prefix of its own with the
# Linux build's simulated board on COM1 (23.45 °C, 45.67 %RH, 100 lx, 450 ppm):
# - serve.exe on COM1, asked by pymodbus and by the Linux build's envpanel-cli
#   over modbus-tcp://, which prints what it prints reading the board itself;
# - envpanel-cli.exe through ser2net (tcp://) and through the Linux build's
#   serve (modbus-tcp://), beside the Linux build's envpanel-cli on the same
#   peer: the same stdout, stderr and status, a gateway refusing the connection
#   and one going away mid-run included;
# - envpanel-cli.exe copied alone into a folder: a serial read works, a
#   gateway or serve says the network library is missing, status 3;
# - a run that ends right after opening COM1 ends.
#
# Usage: tst_network.sh WINDOWS_CLI LINUX_CLI BOARD_SIM
set -uo pipefail
win_cli=$1 linux_cli=$2 sim=$3
name=tst_network
. "$(dirname "$0")/wine-prologue.sh"
root="$(cd "$here/../.." && pwd)"
python=/usr/bin/python3
ser2net="$(command -v ser2net || echo /usr/sbin/ser2net)"
for program in "$win_cli" "$linux_cli"; do
    [ -x "$program" ] || { echo "$name: $program: missing" >&2; exit 1; }
done
[ -x "$ser2net" ] || { echo "$name: ser2net is not installed" >&2; exit 1; }
"$python" -c 'import pymodbus' 2>/dev/null || { echo "$name: Debian's python3-pymodbus is not installed" >&2; exit 1; }

serve_pid=""
ser2net_pid=""
stop_serve() {
    [ -z "$serve_pid" ] || { kill "$serve_pid" 2>/dev/null; wait "$serve_pid" 2>/dev/null; }
    serve_pid=""
}
stop_ser2net() {
    [ -z "$ser2net_pid" ] || { kill "$ser2net_pid" 2>/dev/null; wait "$ser2net_pid" 2>/dev/null; }
    ser2net_pid=""
}
trap 'stop_serve; stop_ser2net; stop_board; wine_remove_prefix "$WINEPREFIX"; rm -rf "$work"' EXIT

# Each a process of its own when started in the background, for a signal to reach.
linux_run=(env ENVPANEL_COM_DIR="$work" "$linux_cli")
windows_run=("$root/scripts/lib/wine-run" "$win_cli")
on_linux() { "${linux_run[@]}" "$@"; }
on_windows() { "${windows_run[@]}" "$@"; }

free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Usage: start_ser2net PORT: ser2net on 127.0.0.1:PORT in front of the board,
# raw bytes both ways, ready once it accepts (a probe connection let go at once).
start_ser2net() {
    local port=$1
    cat >"$work/ser2net.yaml" <<EOF
%YAML 1.1
---
connection: &board
    accepter: tcp,127.0.0.1,$port
    enable: on
    options:
      kickolduser: true
      mdns: false
    connector: serialdev,$board_device,9600n81,local
EOF
    "$ser2net" -n -u -P "$work/ser2net.pid" -c "$work/ser2net.yaml" >"$work/ser2net.log" 2>&1 &
    ser2net_pid=$!
    local tries
    for tries in $(seq 250); do
        if (exec 5<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            return 0
        fi
        kill -0 "$ser2net_pid" 2>/dev/null || break
        # A refused connection returns at once: wait on the process instead of spinning.
        timeout 0.02 tail --pid="$ser2net_pid" -f /dev/null
    done
    echo "$name: ser2net does not accept on port $port" >&2
    cat "$work/ser2net.log" >&2
    exit 1
}

# Usage: start_serve linux|windows ARG...: that build's serve with the arguments
# given; sets serve_port from its first line on stderr, the
# rest of which goes to $work/serve.err.
start_serve() {
    local -n command="$1_run"
    shift
    rm -f "$work/serve.fifo"
    mkfifo "$work/serve.fifo"
    "${command[@]}" "$@" serve --listen 127.0.0.1:0 >"$work/serve.out" 2>"$work/serve.fifo" &
    serve_pid=$!
    local first=""
    exec 4<"$work/serve.fifo"
    read -r -t 60 -u 4 first || true
    printf '%s\n' "$first" >"$work/serve.err"
    cat <&4 >>"$work/serve.err" &
    exec 4<&-
    serve_port="$(printf '%s\n' "$first" | sed -nE 's/^envpanel-cli: serving .* on 127\.0\.0\.1:([0-9]+)$/\1/p')"
    if [ -z "$serve_port" ]; then
        echo "$name: serve did not start: $first" >&2
        exit 1
    fi
}

# What may differ: the time of a reading, how long the board took to answer,
# and, for PORT, the port's name at the start of a summary or message.
normalize() {
    sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?([+-][0-9]{2}:[0-9]{2}|Z)?/TIME/g' \
        -e 's/(p50|p95|p99|max) [0-9.]+ ms/\1 T ms/g' \
        -e 's/"(p50|p95|p99|max)":[0-9.]+/"\1":T/g' \
        ${port_label:+-e "s#^(envpanel-cli: )?$port_label#\\1PORT#"}
}
port_label=""

failures=0
fail() {
    failures=$((failures + 1))
    echo "FAIL: $*"
}
# Usage: same NAME A B: the runs saved as $work/A.{out,err,status} and
# $work/B.{out,err,status} printed the same and ended with the same status.
same() {
    local name=$1 a=$2 b=$3 ok=true
    [ "$(cat "$work/$a.status")" = "$(cat "$work/$b.status")" ] || ok=false
    cmp -s <(normalize <"$work/$a.out") <(normalize <"$work/$b.out") || ok=false
    cmp -s <(normalize <"$work/$a.err") <(normalize <"$work/$b.err") || ok=false
    if $ok; then
        echo "ok: $name (status $(cat "$work/$a.status"))"
    else
        fail "$name: status $(cat "$work/$a.status") by $a, $(cat "$work/$b.status") by $b"
        diff <(normalize <"$work/$a.out") <(normalize <"$work/$b.out") | sed 's/^/  stdout: /'
        diff <(normalize <"$work/$a.err") <(normalize <"$work/$b.err") | sed 's/^/  stderr: /'
    fi
}
# Usage: run AS RUN ARG...: saves the command's output and status as $work/AS.*.
run() {
    local as=$1
    shift
    "$@" >"$work/$as.out" 2>"$work/$as.err"
    echo $? >"$work/$as.status"
}
# Usage: compare NAME PORT ARG...: the command on PORT by both builds.
compare() {
    local name=$1 port=$2
    shift 2
    run linux on_linux --port "$port" "$@"
    run windows on_windows --port "$port" "$@"
    same "$name" linux windows
}

# --- serve.exe on COM1 ------------------------------------------------------
# The Linux build reads the board itself first, while the line is free.
direct=("read --count 2 --interval 0" "read --format json" "address")
for i in "${!direct[@]}"; do
    run "direct$i" on_linux --port COM1 ${direct[$i]}
done
start_serve windows --port COM1 --timeout 100 --retries 0
# What the board holds, as pymodbus reads it; a write while writes are not
# allowed is refused as an illegal function (1), 126 registers as an illegal
# value (3), and a unit nobody answers is the gateway's target failing (11).
expected="registers: 2345 4567 100 450
address: 1
write: exception 1
long read: exception 3
unit 2: exception 11"
got="$("$python" "$here/modbus_client.py" --port "$serve_port" 2>&1)"
if [ "$got" = "$expected" ]; then
    echo "ok: pymodbus through serve.exe"
else
    fail "pymodbus through serve.exe printed:"
    printf '%s\n' "$got" | sed 's/^/  /'
fi
port_label="(COM1 \\([^)]*\\)|modbus-tcp://127\\.0\\.0\\.1:$serve_port)"
for i in "${!direct[@]}"; do
    run "served$i" on_linux --port "modbus-tcp://127.0.0.1:$serve_port" ${direct[$i]}
    same "${direct[$i]} through serve.exe, as on the line" "direct$i" "served$i"
done
port_label=""
# Ctrl+C ends it with the summary of each address asked.
kill -INT "$serve_pid"
wait "$serve_pid"
status=$?
serve_pid=""
if [ "$status" = 0 ] && grep -q '^COM1 (COM1) address 250: ' "$work/serve.err"; then
    echo "ok: serve.exe ends on Ctrl+C with its summary"
else
    fail "serve.exe ended with status $status"
    sed 's/^/  stderr: /' "$work/serve.err"
fi

# --- envpanel-cli.exe through ser2net -------------------------------------
gateway_port="$(free_port)"
gateway="tcp://127.0.0.1:$gateway_port"
start_ser2net "$gateway_port"
compare "read through ser2net" "$gateway" read --count 2 --interval 0
compare "read json through ser2net" "$gateway" read --format json
compare "read csv through ser2net" "$gateway" read --format csv
compare "info through ser2net" "$gateway" info
compare "address through ser2net" "$gateway" address
compare "read at an address nobody answers through ser2net" "$gateway" --timeout 100 --retries 0 read --address 9
compare "check through ser2net" "$gateway" check --count 3 --format json

# ser2net switched off after the second reading of a counted read: the run
# ends with the reason and the summary.
for as in linux windows; do
    [ -n "$ser2net_pid" ] || start_ser2net "$gateway_port"
    rm -f "$work/away.fifo"
    mkfifo "$work/away.fifo"
    "on_$as" --port "$gateway" read --count 100 --interval 1000 >"$work/away.fifo" 2>"$work/away-$as.err" &
    reader=$!
    exec 3<"$work/away.fifo"
    : >"$work/away-$as.out"
    for line in 1 2; do
        IFS= read -r -t 60 -u 3 reading && printf '%s\n' "$reading" >>"$work/away-$as.out"
    done
    stop_ser2net
    cat <&3 >>"$work/away-$as.out"
    exec 3<&-
    wait "$reader"
    echo $? >"$work/away-$as.status"
done
same "ser2net going away mid-run" away-linux away-windows
[ "$(wc -l <"$work/away-windows.out")" = 2 ] && grep -q 'closed the connection' "$work/away-windows.err" ||
    fail "envpanel-cli.exe did not read twice before ser2net went away: $(cat "$work/away-windows.err")"

# Nothing listening: the connection is refused.
nobody="$(free_port)"
compare "a tcp:// gateway refusing the connection" "tcp://127.0.0.1:$nobody" read
compare "a modbus-tcp:// gateway refusing the connection" "modbus-tcp://127.0.0.1:$nobody" read

# --- envpanel-cli.exe through the Linux build's serve -----------------------
start_serve linux --port "$board_device" --timeout 100 --retries 0
served="modbus-tcp://127.0.0.1:$serve_port"
compare "read through serve" "$served" read --count 2 --interval 0
compare "read json through serve" "$served" read --format json
compare "address through serve" "$served" address
compare "read at an address nobody answers through serve" "$served" read --address 2
compare "check through serve" "$served" check --count 3 --format json
stop_serve

# --- envpanel-cli.exe without its network library ---------------------------
mkdir "$work/alone"
cp "$win_cli" "$work/alone/"
alone="$work/alone/$(basename "$win_cli")"
run alone-serial "$root/scripts/lib/wine-run" "$alone" --port COM1 read --format csv
if [ "$(cat "$work/alone-serial.status")" = 0 ] &&
    [ "$(tail -n 1 "$work/alone-serial.out" | cut -d, -f2-)" = "1,23.45,45.67,100,450" ]; then
    echo "ok: a serial read without the network library"
else
    fail "a serial read without the network library: status $(cat "$work/alone-serial.status")"
    sed 's/^/  /' "$work/alone-serial.out" "$work/alone-serial.err"
fi
missing=": the network transports cannot be loaded: no libenvpanel-net\\.dll in "
for what in "tcp://127.0.0.1:$nobody info" "modbus-tcp://127.0.0.1:$nobody info" "COM1 serve --listen 0"; do
    set -- $what
    port=$1
    shift
    label=$port
    [ "$1" != serve ] || label=127.0.0.1:0
    run alone "$root/scripts/lib/wine-run" "$alone" --port "$port" "$@"
    if [ "$(cat "$work/alone.status")" = 3 ] && [ ! -s "$work/alone.out" ] &&
        grep -qE "^envpanel-cli: ${label//./\\.}$missing" "$work/alone.err"; then
        echo "ok: $what without the network library (status 3)"
    else
        fail "$what without the network library: status $(cat "$work/alone.status")"
        sed 's/^/  stderr: /' "$work/alone.err"
    fi
done

# A run that ends at once after opening COM1, here a serve that cannot listen:
# the port's close once waited for ever, now and then, for a read its reader
# thread had not yet begun. A few runs, each given 30 s.
for attempt in 1 2 3 4 5 6; do
    timeout 30 "$root/scripts/lib/wine-run" "$win_cli" --port COM1 serve --listen 192.0.2.1:80 >/dev/null 2>&1
    status=$?
    if [ "$status" != 3 ]; then
        fail "serve.exe that cannot listen, run $attempt: status $status (124: it did not end)"
        break
    fi
done
[ "$status" != 3 ] || echo "ok: serve.exe that cannot listen ends at once, six times (status 3)"

[ "$failures" = 0 ]
