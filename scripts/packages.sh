# Installs the Debian packages the build and the tests need, when missing:
# with apt-get when run as root, otherwise by saying the exact command.
# Sourced by scripts/run and scripts/test.
vestral_packages="cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev tmux libcurl4-openssl-dev libvterm-dev"

ensure_packages() {
  local missing=()
  local p
  for p in $vestral_packages "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq </dev/null && apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
  else
    echo "These Debian packages are missing; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}
