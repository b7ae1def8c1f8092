#!/usr/bin/env bash
# The installer under wine, in a prefix of its own with the Linux build's
# simulated board on COM1: /S installs silently, the installed envpanel-cli.exe
# reads the board without the build's DLL folders, and /S uninstalls every file
# it put there, the entry and the shortcut too.
# Usage: tst_installer.sh SETUP_EXE ZIP BOARD_SIM
set -euo pipefail
setup="$1"
zip="$2"
sim="$3"
name=tst_installer
export WINEDEBUG=-all
. "$(dirname "$0")/wine-prologue.sh"
title='PV5937K温湿度光照度及二氧化碳看板'
dir="$WINEPREFIX/drive_c/Program Files/envpanel"
lnk="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$title.lnk"
fail() { echo "tst_installer: $*" >&2; exit 1; }

# Every file of drive C but the temporary folders.
snapshot() { find "$WINEPREFIX/drive_c" -path '*/Temp' -prune -o -type f -print | sort; }

[ ! -e "$dir" ] || fail "$dir is there before the install"
before="$(snapshot)"
wine "$setup" /S
wineserver -w
[ -f "$dir/envpanel.exe" ] || fail "no envpanel.exe in $dir"
[ -f "$lnk" ] || fail "no Start-menu entry \"$title\""

# The installed tree is the zip's, with the uninstaller beside it.
installed="$(cd "$dir" && find . -type f | sed 's|^\./||' | sort)"
zipped="$(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)"
[ "$installed" = "$(printf '%s\nuninstall.exe\n' "$zipped" | sort)" ] ||
    fail "installed files differ from the zip's: $(diff <(echo "$installed") <(echo "$zipped") || true)"

# The network library and Qt Network are shipped beside the programs.
for dll in libenvpanel-net.dll Qt6Network.dll; do
    printf '%s\n' "$zipped" | grep -qx "$dll" || fail "$dll is not in the zip"
done

# The installed programs find their DLLs beside them, not in the build's folders.
unset WINEPATH
out="$(wine "C:\\Program Files\\envpanel\\envpanel-cli.exe" --version)"
[ "$out" = "envpanel-cli $(basename "$zip" | sed 's/^envpanel-\(.*\)-windows-x64\.zip$/\1/')" ] ||
    fail "envpanel-cli.exe --version said \"$out\""
wine "C:\\Program Files\\envpanel\\envpanel-cli.exe" --help | grep -q '^Usage: envpanel-cli' ||
    fail "envpanel-cli.exe --help printed no usage"
read="$(wine "C:\\Program Files\\envpanel\\envpanel-cli.exe" --port COM1 read --format csv)" ||
    fail "envpanel-cli.exe read failed: $read"
[ "$(printf '%s\n' "$read" | tail -n 1 | cut -d, -f2-)" = "1,23.45,45.67,100,450" ] ||
    fail "envpanel-cli.exe read printed: $read"
# Its network library is installed beside it: a gateway nobody listens at is
# refused, not a library missing.
status=0
gateway="$(wine "C:\\Program Files\\envpanel\\envpanel-cli.exe" --port tcp://127.0.0.1:1 info 2>&1)" || status=$?
[ "$status" = 3 ] && ! printf '%s\n' "$gateway" | grep -q 'cannot be loaded' ||
    fail "envpanel-cli.exe through a gateway ended with $status: $gateway"

wine "C:\\Program Files\\envpanel\\uninstall.exe" /S
# The uninstaller runs from a copy of itself in a temporary folder.
wineserver -w
after="$(snapshot)"
[ "$before" = "$after" ] || fail "left behind: $(diff <(echo "$before") <(echo "$after") | grep '^>' || true)"
[ ! -e "$dir" ] || fail "$dir is left"
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\envpanel' >/dev/null 2>&1; then
    fail "the uninstall entry is left"
fi
