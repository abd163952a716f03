#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the build and the tests need (Debian packages only) and
# builds the project into build/. Safe to run again: installs only what is
# missing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  libpugixml-dev libcli11-dev libgtest-dev libgmock-dev
  gettext translate-toolkit libxml2-utils libreoffice-calc-nogui
  python3 python3-fusepy e2fsprogs help2man man-db
)
if [ "${GLOSSMITH_BUILD_GUI:-ON}" = "ON" ]; then
  packages+=(qt6-base-dev xvfb xauth openbox fonts-dejavu-core desktop-file-utils)
fi
if [ -n "${GLOSSMITH_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$GLOSSMITH_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

scripts/install-packages.sh "${packages[@]}"

preset="${GLOSSMITH_PRESET:-release}"
cmake --preset "$preset" -DGLOSSMITH_BUILD_GUI="${GLOSSMITH_BUILD_GUI:-ON}" >/dev/null
cmake --build --preset "$preset" -j 2
