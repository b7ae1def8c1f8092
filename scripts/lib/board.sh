# The simulated board behind COM1 for the scripts (demo, soak, bench): started
# with its link, waited for, stopped.

board_pid=""
board_device=""

# Usage: start_board SIM LINK LOG [OPTION...]
# Starts the simulated board SIM with its device linked at LINK (DIR/com1 is COM1
# when ENVPANEL_COM_DIR is DIR) and the options given; its stderr goes to LOG, or
# stays on the terminal when LOG is empty. Waits up to 5 s for its first line on
# stdout, the device, which it prints once the link is made. Sets board_pid and
# board_device; returns 1 with the board's reason when it did not start.
start_board() {
    local sim=$1 link=$2 log=$3
    shift 3
    local ready
    ready="$(mktemp -u "$(dirname "$link")/.board-ready.XXXXXX")"
    mkfifo "$ready"
    if [ -n "$log" ]; then
        "$sim" --link "$link" "$@" >"$ready" 2>"$log" &
    else
        "$sim" --link "$link" "$@" >"$ready" &
    fi
    board_pid=$!
    board_device=""
    # The open waits for the board's end of the pipe; the read ends at its first
    # line, at its exit or after 5 s.
    read -r -t 5 board_device <"$ready" || true
    rm -f "$ready"
    if [ -z "$board_device" ] || ! [ -L "$link" ]; then
        echo "the simulated board did not start${log:+:}" >&2
        [ -z "$log" ] || cat "$log" >&2
        stop_board
        return 1
    fi
}

# Stops the board start_board started, if it still runs.
stop_board() {
    if [ -n "$board_pid" ]; then
        kill "$board_pid" 2>/dev/null || true
        wait "$board_pid" 2>/dev/null || true
        board_pid=""
    fi
}
