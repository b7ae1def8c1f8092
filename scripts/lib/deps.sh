# apt's own output goes here; ensure_packages names it when an install fails.
ENVPANEL_APT_LOG="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/apt-get.log"

# Installs the Debian packages that are missing, through sudo when not root.
# It says one line before and one after; apt-get's output goes to
# $ENVPANEL_APT_LOG. Without root or sudo it says, on one line, what is
# missing and what to run as root, and fails.
# Usage: ensure_packages pkg...
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local me="${0##*/}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        # sudo -v asks for the password here, before the install begins.
        if ! command -v sudo >/dev/null 2>&1 || ! sudo -v; then
            echo "$me: missing ${missing[*]}; as root, run: apt-get install --no-install-recommends ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    mkdir -p "$(dirname "$ENVPANEL_APT_LOG")"
    echo "installing: ${missing[*]} …" >&2
    # Waits for another apt or dpkg to finish instead of failing at once.
    if ! { "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update &&
           "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
               install -y --no-install-recommends "${missing[@]}"; } >"$ENVPANEL_APT_LOG" 2>&1; then
        local why
        why="$(grep -m 1 '^E: ' "$ENVPANEL_APT_LOG" || true)"
        echo "$me: installing ${missing[*]} failed${why:+: ${why#E: }}; apt-get's output is in $ENVPANEL_APT_LOG" >&2
        return 1
    fi
    echo "done" >&2
}

# What every build needs; libmodbus-dev, lintian, ser2net (the gateway in
# front of the simulated board for RTU over TCP), python3-pymodbus with the
# serial modules its server imports and Debian does not pull in (a standard
# slave that echoes the address write) and groff-base (the manual pages as a
# terminal shows them) for its tests.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev fonts-noto-cjk qt6-translations-l10n libmodbus-dev lintian ser2net python3-pymodbus python3-serial-asyncio groff-base)
# What ./scripts/bench needs beside: the codec benchmarks, the peers (mbpoll,
# libmodbus), the X server with a window manager, and Damage and XTest for the
# client that times the screen; callgrind and strace for the one reading's start.
BENCH_PACKAGES=(libbenchmark-dev mbpoll xvfb xauth twm libx11-dev libxdamage-dev libxtst-dev valgrind strace)

# The Windows programs: the cross compiler, wine to run them and their tests,
# NSIS for the installer, Qt's Chinese catalogues to ship, unzip and the virtual
# display for the tests of the package and the window.
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 nsis qt6-translations-l10n unzip xvfb xauth)

# The site watcher's tests feed the real engines (prometheus brings promtool),
# and check the service's unit with systemd-analyze.
SITE_TEST_PACKAGES=(prometheus prometheus-node-exporter mosquitto mosquitto-clients systemd)
# The peers of the Modbus TCP tests: a pymodbus server and client, mbpoll and
# collectd's modbus plugin, each reading the board through the line's server.
MODBUS_TCP_TEST_PACKAGES=(python3-pymodbus mbpoll collectd-core)
