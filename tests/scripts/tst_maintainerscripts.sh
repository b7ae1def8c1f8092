#!/usr/bin/env bash
# The package's maintainer scripts in a root of their own (DPKG_ROOT), with
# stand-ins for deb-systemd-helper, deb-systemd-invoke and systemctl: remove
# disables every enabled watcher and keeps /etc/envpanel; purge removes it; an
# upgrade leaves the instances alone.
# Usage: tst_maintainerscripts.sh path/to/packaging/debian
set -uo pipefail
scripts="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tst_maintainerscripts.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
bin="$tmp/bin"
mkdir "$bin"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$tmp/calls" >"$bin/$tool"
    chmod +x "$bin/$tool"
done

# A root with one line configured and its watcher enabled, beside another
# package's enabled unit.
make_root() {
    root="$tmp/root"
    rm -rf "$root" "$tmp/calls"
    mkdir -p "$root/etc/envpanel" "$root/etc/systemd/system/multi-user.target.wants" "$root/run/envpanel"
    echo PORT=/dev/ttyUSB0 >"$root/etc/envpanel/line1.conf"
    echo "envpanel_reading 1" >"$root/run/envpanel/line1.prom"
    ln -s /lib/systemd/system/envpanel-watch@.service \
        "$root/etc/systemd/system/multi-user.target.wants/envpanel-watch@line1.service"
    ln -s /lib/systemd/system/other.service "$root/etc/systemd/system/multi-user.target.wants/other.service"
}

run() {
    local script="$1"
    shift
    DPKG_ROOT="$root" PATH="$bin:/usr/bin:/bin" sh "$scripts/$script" "$@"
}

failures=0
problems=""
expect() {
    local what="$1"
    shift
    "$@" || problems+=" $what;"
}
report() {
    if [ -n "$problems" ]; then
        echo "FAIL $1:$problems"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
    problems=""
}
wants="etc/systemd/system/multi-user.target.wants"

make_root
expect "prerm remove failed" run prerm remove
expect "postrm remove failed" run postrm remove
expect "the watcher's link is left" test ! -e "$root/$wants/envpanel-watch@line1.service" -a ! -L "$root/$wants/envpanel-watch@line1.service"
expect "another package's link went" test -L "$root/$wants/other.service"
expect "/etc/envpanel went on remove" test -f "$root/etc/envpanel/line1.conf"
expect "deb-systemd-helper was not asked to disable the instance" \
    grep -qx "deb-systemd-helper disable envpanel-watch@line1.service" "$tmp/calls"
report "remove: the enabled watcher disabled, the lines' settings kept"

expect "postrm purge failed" run postrm purge
expect "/etc/envpanel is left" test ! -e "$root/etc/envpanel"
expect "/run/envpanel is left" test ! -e "$root/run/envpanel"
expect "another package's link went" test -L "$root/$wants/other.service"
report "purge: nothing of the watchers left"

make_root
expect "prerm upgrade failed" run prerm upgrade 1.0
expect "postinst configure failed" run postinst configure 1.0
expect "the upgrade disabled the watcher" test -L "$root/$wants/envpanel-watch@line1.service"
expect "the upgrade touched /etc/envpanel" test -f "$root/etc/envpanel/line1.conf"
report "upgrade: the watchers stay as they were"

# Every systemd call waits for a system that runs it: none in another root.
expect "systemctl or deb-systemd-invoke called for another root" \
    sh -c '! grep -q "^systemctl\|^deb-systemd-invoke" "$1" 2>/dev/null' sh "$tmp/calls"
# On the running system, remove stops every instance, not only the enabled ones.
expect "prerm does not stop every instance" grep -q "deb-systemd-invoke stop 'envpanel-watch@\*.service'" "$scripts/prerm"
report "systemd: asked only on a running system, every instance stopped"

[ "$failures" -eq 0 ]
