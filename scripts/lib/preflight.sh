# What ./scripts/test needs of the user it runs as, checked before anything is
# built, so that a run does not stop halfway for want of a permission.
# Usage: check_can_run PACKAGE...
# Silent when all is there; otherwise one line on stderr that names everything
# missing, and status 1.
check_can_run() {
    local me="${0##*/}" who problems=()
    who="$(id -un 2>/dev/null || id -u)"
    [ -w . ] || problems+=("it cannot write to $PWD, where the builds go")
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
        problems+=("missing ${missing[*]} and no sudo to install them; as root, run: apt-get install --no-install-recommends ${missing[*]}")
    fi
    if [ "$(id -u)" -eq 0 ]; then
        # The last stage runs the suite once more as nobody.
        if ! command -v setpriv >/dev/null 2>&1; then
            problems+=("no setpriv (package util-linux) to run the suite as nobody")
        elif ! getent passwd nobody >/dev/null || ! getent group nogroup >/dev/null; then
            problems+=("no user nobody or no group nogroup to run the suite as")
        elif ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -r . -a -x . 2>/dev/null; then
            problems+=("nobody cannot read $PWD; put the tree where every user may read it (not under /root), or run $me as a normal user")
        fi
    fi
    [ ${#problems[@]} -eq 0 ] && return 0
    local line="${problems[0]}"
    for p in "${problems[@]:1}"; do
        line+="; $p"
    done
    echo "$me: cannot run as $who: $line" >&2
    return 1
}
