#!/usr/bin/env bash
# ensure_packages from scripts/lib/deps.sh against stand-ins for id, sudo,
# dpkg-query and apt-get: what the user reads on stderr, what apt-get is asked,
# and where apt-get's own output goes.
# Usage: tst_deps.sh path/to/scripts/lib/deps.sh
set -uo pipefail
deps="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tst_deps.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# A copy in a tree of its own, so that its log lands in $tmp/tree/build.
mkdir -p "$tmp/tree/scripts/lib"
cp "$deps" "$tmp/tree/scripts/lib/deps.sh"
log="$tmp/tree/build/apt-get.log"

# Only these commands are on the PATH, so no real sudo or apt-get can answer.
bin="$tmp/bin"
mkdir "$bin"
for tool in dirname grep mkdir env cat; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/id" <<'STUB'
#!/bin/bash
echo "$STUB_UID"
STUB
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
for p in $STUB_INSTALLED; do [ "$p" = "${!#}" ] && printf 'install ok installed'; done
exit 0
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
[ "${!#}" = update ] && { echo "Hit:1 http://deb.debian.org/debian bookworm InRelease"; exit 0; }
packages=()
recommends=""
for p; do case "$p" in --no-install-recommends) recommends=" $p" ;; -*|install|*::*) ;; *) packages+=("$p") ;; esac; done
echo "${SUDO_STUB:+sudo }${DEBIAN_FRONTEND:-interactive} install$recommends ${packages[*]}" >>"$STUB_CALLS"
for p in "${packages[@]}"; do
    if [ "$p" = "$STUB_UNKNOWN" ]; then echo "E: Unable to locate package $p" >&2; exit 100; fi
    echo "Selecting previously unselected package $p."
    echo "Unpacking $p (1.0) ..."
    echo "Setting up $p (1.0) ..."
done
STUB
cat >"$bin/sudo" <<'STUB'
#!/bin/bash
if [ "$1" = -v ]; then
    [ "$STUB_SUDO" = yes ] && exit 0
    echo "Sorry, user nobody may not run sudo on this host." >&2
    exit 1
fi
SUDO_STUB=1 exec "$@"
STUB
chmod +x "$bin"/*

failures=0
# check NAME UID SUDO(none|yes|no) INSTALLED UNKNOWN EXIT STDERR CALLS PACKAGES...
#   STDERR: all that is said; CALLS: the apt-get install call ([sudo] frontend
#   install packages), or "-" for none.
check() {
    local name="$1" uid="$2" sudo="$3" installed="$4" unknown="$5" exit="$6" said="$7" calls="$8"
    shift 8
    rm -rf "$tmp/tree/build" "$tmp/calls"
    : >"$tmp/calls"
    local path="$bin"
    if [ "$sudo" = none ]; then
        path="$tmp/nosudo"
        rm -rf "$path" && mkdir "$path"
        for f in "$bin"/*; do [ "${f##*/}" = sudo ] || ln -s "$f" "$path/"; done
    fi
    local err status
    err="$(env -i PATH="$path" STUB_UID="$uid" STUB_SUDO="$sudo" STUB_INSTALLED="$installed" \
        STUB_UNKNOWN="$unknown" STUB_CALLS="$tmp/calls" \
        "$BASH" -c '. "$1"; shift; ensure_packages "$@"' test "$tmp/tree/scripts/lib/deps.sh" "$@" 2>&1 >/dev/null)"
    status=$?
    local got_install problems=""
    got_install="$(grep ' install ' "$tmp/calls" || echo -)"
    [ "$status" -eq "$exit" ] || problems+=" exit $status, not $exit;"
    [ "$err" = "$said" ] || problems+=" said \"$err\", not \"$said\";"
    [ "$got_install" = "$calls" ] || problems+=" apt-get call \"$got_install\", not \"$calls\";"
    if [ "$calls" != - ] && ! grep -q "^Unpacking\|^E: " "$log" 2>/dev/null; then
        problems+=" apt-get's output is not in the log;"
    fi
    if [ -n "$problems" ]; then
        echo "FAIL $name:$problems"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

install_call='noninteractive install --no-install-recommends'
done_lines() { printf 'installing: %s …\ndone' "$*"; }
check "nothing missing: silent, no apt-get" 1000 none "a b" "" 0 "" - a b
check "root installs what is missing, in two lines" 0 none "a" "" 0 "$(done_lines qt6-base-dev c)" \
    "$install_call qt6-base-dev c" a qt6-base-dev c
check "a user with sudo installs through it" 1000 yes "" "" 0 "$(done_lines a)" "sudo $install_call a" a
check "a user without sudo: one line, what to run" 1000 none "a" "" 1 \
    "test: missing b c; as root, run: apt-get install --no-install-recommends b c" - a b c
check "a user whom sudo refuses: the same line after sudo's" 1000 no "" "" 1 \
    "Sorry, user nobody may not run sudo on this host."$'\n'"test: missing a; as root, run: apt-get install --no-install-recommends a" - a
check "an unknown package: apt-get's reason and the log" 0 none "" "nosuch" 1 \
    "installing: a nosuch …"$'\n'"test: installing a nosuch failed: Unable to locate package nosuch; apt-get's output is in $log" \
    "$install_call a nosuch" a nosuch

[ "$failures" -eq 0 ]
