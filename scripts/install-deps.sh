#!/usr/bin/env bash
# Installs every Debian 12 package the Importer needs to build, run, test and benchmark.
# Idempotent: packages already present are left alone. Run as root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc libgl-dev
  libzip-dev libexpat1-dev libgsf-1-dev libsqlite3-dev libssl-dev zlib1g-dev
  libboost-dev
  # tests
  googletest libgtest-dev libgmock-dev xvfb xauth
  unixodbc unixodbc-dev libsqliteodbc sqlite3
  python3 python3-openpyxl python3-xlrd
  # fonts so offscreen and Xvfb windows draw text
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
