# Wine for the Windows programs: a prefix of one's own, COM ports mapped to
# pseudo-terminals, and programs run from the build folder with their DLLs
# found. Source it; the end-to-end tests and ./scripts/test share it.

# Makes a prefix in an empty folder and boots it once. COM1 names no device
# until a test maps it: wine would otherwise hand the machine's /dev/ttyS0 to
# whatever opens COM1.
# Usage: wine_boot_prefix DIR
wine_boot_prefix() {
    local prefix="$1"
    # No Mono or Gecko installer dialogs: the programs need neither.
    WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot --init >/dev/null 2>&1 || return 1
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
    wine_map_com "$prefix" 1 /dev/null/no-port
}

# A fresh prefix in a temporary folder, booted once; prints its path. Wine
# wants the prefix owned by the user who runs it, so it is never shared
# between users.
# Usage: prefix=$(wine_new_prefix)
wine_new_prefix() {
    local prefix
    prefix="$(mktemp -d "${TMPDIR:-/tmp}/envpanel-wine.XXXXXX")"
    wine_boot_prefix "$prefix" || { rm -rf "$prefix"; return 1; }
    printf '%s\n' "$prefix"
}

# Ends the prefix's own wineserver (only this prefix's) and removes it.
# Usage: wine_remove_prefix PREFIX
wine_remove_prefix() {
    local prefix="$1"
    [ -n "$prefix" ] && [ -d "$prefix" ] || return 0
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}

# Maps COMn of the prefix to a device, a pseudo-terminal's /dev/pts/N. Wine
# resets a link in dosdevices/ at each start; the registry entry holds. The
# prefix's wineserver is ended so that the next program reads it again.
# Usage: wine_map_com PREFIX N DEVICE
wine_map_com() {
    local prefix="$1" n="$2" device="$3"
    WINEPREFIX="$prefix" WINEDEBUG=-all \
        wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /d "$device" /f >/dev/null 2>&1 || return 1
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
}

# A host path as the Windows programs see it (drive Z: is the root).
# Usage: wine_path /some/path
wine_path() {
    local p="$1"
    p="${p//\//\\}"
    printf 'Z:%s\n' "$p"
}
