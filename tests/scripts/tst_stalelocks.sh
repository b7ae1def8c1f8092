#!/usr/bin/env bash
# clear_stale_pty_locks from scripts/lib/unprivileged.sh in a lock folder of
# its own: a pseudo-terminal's lock whose process is gone goes; one whose
# process runs, a serial port's, and anything that is no lock file stay.
# Usage: tst_stalelocks.sh path/to/scripts/lib/unprivileged.sh
set -uo pipefail
. "$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tst_stalelocks.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
locks="$tmp/lock"
mkdir "$locks"

# No process has an id above the kernel's largest.
gone=$(( $(cat /proc/sys/kernel/pid_max) + 1 ))
printf '%s\nenvpanel-cli\nhost\n' "$gone" >"$locks/LCK..pts_3"
printf '%s\nenvpanel-cli\nhost\n' "$$" >"$locks/LCK..pts_4"
printf '%s\nenvpanel-cli\nhost\n' "$gone" >"$locks/LCK..ttyUSB0"
printf 'garbled\n' >"$locks/LCK..pts_5"
ln -s "$locks/LCK..pts_3" "$locks/LCK..pts_6"
: >"$locks/LCK..pts_7"

clear_stale_pty_locks "$locks" "$tmp/missing"

failures=0
expect() {
    local name="$1" present="$2"
    if { [ "$present" = yes ] && [ -e "$locks/$name" -o -L "$locks/$name" ]; } ||
       { [ "$present" = no ] && [ ! -e "$locks/$name" ] && [ ! -L "$locks/$name" ]; }; then
        echo "ok   $name $([ "$present" = yes ] && echo stays || echo goes)"
    else
        echo "FAIL $name should $([ "$present" = yes ] && echo stay || echo go)"
        failures=$((failures + 1))
    fi
}
expect LCK..pts_3 no      # its process is gone
expect LCK..pts_4 yes     # its process runs
expect LCK..ttyUSB0 yes   # a serial port's: not the suite's to judge
expect LCK..pts_5 yes     # no process id in it
expect LCK..pts_6 yes     # a link, not a lock file
expect LCK..pts_7 yes     # empty
[ "$failures" -eq 0 ]
