#!/usr/bin/env bash
# ./scripts/test --help says what it does and its stages and starts nothing; an
# unknown option is refused and starts nothing either. cmake, ctest, apt-get,
# sudo and dpkg-query are stand-ins that record being called.
# Usage: tst_testhelp.sh path/to/scripts/test
set -uo pipefail
script="$1"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/tst_testhelp.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
bin="$tmp/bin"
mkdir "$bin"
for tool in dirname cat id nproc; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
for tool in cmake ctest apt-get sudo dpkg-query setpriv; do
    printf '#!/bin/bash\necho %s >>"%s"\n' "$tool" "$tmp/calls" >"$bin/$tool"
    chmod +x "$bin/$tool"
done

failures=0
check() {
    local name="$1" exit="$2" stream="$3"
    shift 3
    local out err status problems=""
    out="$(env -i PATH="$bin" "$BASH" "$script" "$@" 2>"$tmp/err")"
    status=$?
    err="$(cat "$tmp/err")"
    [ "$status" -eq "$exit" ] || problems+=" exit $status, not $exit;"
    [ -e "$tmp/calls" ] && problems+=" it ran $(tr '\n' ' ' <"$tmp/calls");"
    local text="$out"
    [ "$stream" = stderr ] && text="$err"
    for word in "usage: ./scripts/test" sanitizer build-asan fuzz build-fuzz regular "build/" nobody root; do
        [[ "$text" == *"$word"* ]] || problems+=" no \"$word\" on $stream;"
    done
    rm -f "$tmp/calls"
    if [ -n "$problems" ]; then
        echo "FAIL $name:$problems"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "--help: what it does and the stages, on stdout" 0 stdout --help
check "-h: the same" 0 stdout -h
check "an unknown option: refused, with the usage on stderr" 2 stderr --fast

[ "$failures" -eq 0 ]
