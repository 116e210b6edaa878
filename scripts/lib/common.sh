# Shared by scripts/test and scripts/demo: what Vellmo needs from Debian, installed when missing.

VELLMO_PACKAGES=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-base-dev-tools libgl-dev libgmime-3.0-dev
  qt6-networkauth-dev libgsasl-dev qtkeychain-qt6-dev libsecret-1-0
  dbus gnome-keyring
  dovecot-core dovecot-pop3d
  xvfb xauth fonts-dejavu-core tzdata openssl
  desktop-file-utils appstream file
)

vellmo_root_cmd() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "Missing packages need root: run as root or install sudo." >&2
    return 1
  fi
}

vellmo_ensure_packages() {
  local missing=() pkg
  for pkg in "${VELLMO_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  vellmo_root_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  vellmo_root_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configure one tree for testing, without debug information (most of a build's time would go
# into it): vellmo_configure DIR [cmake options...]
vellmo_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLMO_WERROR=ON -DVELLMO_DEBUG_INFO=OFF \
    "$@" >/dev/null
}

# Configure and build one tree for testing: vellmo_build DIR [cmake options...]
vellmo_build() {
  vellmo_configure "$@"
  cmake --build "$1" -j "$(nproc)"
}

# Configure and build one tree with its benchmarks (which the tree's "all" leaves out):
#   vellmo_build_benchmarks DIR [cmake options...]
vellmo_build_benchmarks() {
  vellmo_build "$@"
  cmake --build "$1" -j "$(nproc)" --target benchmarks
}

# Configure one tree and build only the program in it (no tests, no benchmarks):
#   vellmo_build_program DIR
vellmo_build_program() {
  local dir=$1
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLMO_WERROR=ON >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target vellmo
}
