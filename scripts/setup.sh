#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, when missing.
# Safe to run again: it asks apt only for what dpkg does not already have.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  libboost-dev libfreexl-dev libpcap-dev zlib1g-dev libexpat1-dev
  libturbojpeg0-dev libjpeg62-turbo-dev libjpeg-turbo-progs libx11-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  clang libclang-rt-14-dev
  xvfb xauth x11-apps iproute2 procps fonts-wqy-microhei
  python3-pyatspi at-spi2-core dbus
  python3-xlwt python3-xlrd time
  lintian desktop-file-utils appstream file libcap2-bin util-linux
  openbox fluxbox xdotool x11-utils qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then sudo=(sudo); else
    echo "setup: these packages are missing and this is not root: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
