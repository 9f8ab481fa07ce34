#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Quendrix need.
# Safe to run again: it only calls apt-get when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev libpq-dev postgresql openssl libsodium-dev
  xvfb xauth x11-utils imagemagick
  fonts-wqy-microhei fonts-dejavu-core
  dpkg-dev fakeroot file lintian desktop-file-utils xdotool
  libzint-dev libcairo2-dev libcups2-dev cups-daemon cups-client poppler-utils zbar-tools dmtx-utils
  libcurl4-openssl-dev libmosquitto-dev mosquitto
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
