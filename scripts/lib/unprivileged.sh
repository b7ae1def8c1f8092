# Runs a command, as root, under another user's ids in the source tree, in the
# environment a login gives a normal user: a PATH without the system folders,
# and a private folder of its own for HOME, TMPDIR and XDG_RUNTIME_DIR; of the
# caller's environment only the variables the tests read are kept. The build
# tree's two files that ctest and an install write (its Testing folder and
# install_manifest.txt) are handed to that user while it runs. The build tree
# must be readable by that user.
# Usage: run_unprivileged USER GROUP BUILD_DIR COMMAND...
run_unprivileged() {
    local user="$1" group="$2" build="$3"
    shift 3
    local me="${0##*/}"
    clear_stale_pty_locks /var/lock /run/lock /tmp
    if ! setpriv --reuid="$user" --regid="$group" --clear-groups \
            test -r "$build/CTestTestfile.cmake" -a -x "$build"; then
        echo "$me: $user cannot read $PWD/$build; put the tree where every user may read it (not under /root), or run $me as a normal user" >&2
        return 1
    fi
    local scratch
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/envpanel-$user.XXXXXX")"
    chmod 755 "$scratch"
    mkdir -m 700 "$scratch/runtime"
    mkdir -p "$build/Testing"
    touch "$build/install_manifest.txt"
    chown -R "$user:$group" "$scratch" "$build/Testing" "$build/install_manifest.txt"
    local kept=() name
    for name in LANG QT_QPA_PLATFORM ENVPANEL_REQUIRE_PEERS; do
        [ -z "${!name+set}" ] || kept+=("$name=${!name}")
    done
    echo "as $user: $*" >&2
    local status=0
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch" USER="$user" LOGNAME="$user" \
            SHELL=/bin/sh TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" "${kept[@]}" \
        "$@" || status=$?
    chown -R 0:0 "$build/Testing" "$build/install_manifest.txt"
    rm -rf "$scratch"
    return "$status"
}

# A program killed while it held a pseudo-terminal (another suite's as root on
# a shared machine, a test's that ctest stopped at its time-out) leaves its
# lock file, LCK..pts_N, in the lock folder. The next open of pts/N by its
# owner or by root takes the stale lock over; another user may not remove
# root's from that sticky folder, and cannot open pts/N at all when a test of
# its own is handed that number. So, before the suite runs as another user,
# the pseudo-terminals' locks whose process is gone go.
# Usage: clear_stale_pty_locks FOLDER...
clear_stale_pty_locks() {
    local folder lock pid
    for folder in "$@"; do
        for lock in "$folder"/LCK..pts_*; do
            [ -f "$lock" ] && [ ! -L "$lock" ] || continue
            # Qt's lock file: the holder's process id on the first line.
            pid="$(head -n 1 -- "$lock" 2>/dev/null)" || continue
            case "$pid" in '' | *[!0-9]*) continue ;; esac
            [ -d "/proc/$pid" ] || rm -f -- "$lock"
        done
    done
}
