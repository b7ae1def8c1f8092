#!/usr/bin/env bash
# check_can_run from scripts/lib/preflight.sh against stand-ins for id, sudo,
# dpkg-query, getent and setpriv: silent when the user has all it needs, else
# one line that names what is missing.
# Usage: tst_preflight.sh path/to/scripts/lib/preflight.sh
set -uo pipefail
preflight="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tst_preflight.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tree"

bin="$tmp/bin"
mkdir "$bin"
for tool in grep cat; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/id" <<'STUB'
#!/bin/bash
[ "${1:-}" = -un ] && { [ "$STUB_UID" = 0 ] && echo root || echo alice; exit 0; }
echo "$STUB_UID"
STUB
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
for p in $STUB_INSTALLED; do [ "$p" = "${!#}" ] && printf 'install ok installed'; done
exit 0
STUB
cat >"$bin/getent" <<'STUB'
#!/bin/bash
exit 0
STUB
cat >"$bin/setpriv" <<'STUB'
#!/bin/bash
[ "$STUB_NOBODY_READS" = yes ]
STUB
chmod +x "$bin"/*
# sudo is on the PATH only where a case says so.
sudobin="$tmp/sudobin"
mkdir "$sudobin"
printf '#!/bin/bash\nexit 0\n' >"$sudobin/sudo"
chmod +x "$sudobin/sudo"

failures=0
# check NAME UID SUDO(yes|no) NOBODY_READS INSTALLED EXIT STDERR PACKAGES...
check() {
    local name="$1" uid="$2" sudo="$3" reads="$4" installed="$5" exit="$6" expected="$7"
    shift 7
    local path="$bin" err status problems=""
    [ "$sudo" = yes ] && path="$bin:$sudobin"
    err="$(cd "$tmp/tree" && env -i PATH="$path" STUB_UID="$uid" STUB_NOBODY_READS="$reads" \
        STUB_INSTALLED="$installed" "$BASH" -c '. "$1"; shift; check_can_run "$@"' test "$preflight" "$@" 2>&1)"
    status=$?
    [ "$status" -eq "$exit" ] || problems+=" exit $status, not $exit;"
    [ "$err" = "$expected" ] || problems+=" said \"$err\", not \"$expected\";"
    if [ -n "$problems" ]; then
        echo "FAIL $name:$problems"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "a user with everything installed: silent" 1000 no yes "cmake g++" 0 "" cmake g++
check "a user with packages missing and sudo: the install asks later" 1000 yes yes "cmake" 0 "" cmake g++ clang
check "a user with packages missing and no sudo: one line" 1000 no yes "cmake" 1 \
    "test: cannot run as alice: missing g++ clang and no sudo to install them; as root, run: apt-get install --no-install-recommends g++ clang" \
    cmake g++ clang
check "root in a tree nobody cannot read: one line" 0 no no "cmake" 1 \
    "test: cannot run as root: nobody cannot read $tmp/tree; put the tree where every user may read it (not under /root), or run test as a normal user" \
    cmake
check "root, everything there: silent" 0 no yes "cmake" 0 "" cmake

[ "$failures" -eq 0 ]
