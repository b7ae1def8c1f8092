# Qt warns on every start of a window without XDG_RUNTIME_DIR: when it is not
# set, a private folder inside DIR (removed with DIR) stands in for it.
# Usage: ensure_runtime_dir DIR
ensure_runtime_dir() {
    [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}
