#!/usr/bin/env bash
# Installs every build and test dependency of Corvane from Debian's packages.
# Idempotent: packages already present are left alone and apt is not asked again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  liblua5.4-dev
  libssl-dev
  libcurl4-openssl-dev
  libzip-dev zlib1g-dev
  nlohmann-json3-dev
  libfmt-dev
  libcli11-dev
  libcpp-httplib-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libstb-dev
  libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0 libegl1 xvfb xauth
  nginx-light curl unzip libarchive-tools
  love
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
