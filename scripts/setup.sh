#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages only) and
# builds the project into build/. Safe to run again: installs only what is
# missing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  libpugixml-dev libcli11-dev libgtest-dev libgmock-dev
  gettext translate-toolkit libxml2-utils
)
if [ "${GLOSSMITH_BUILD_GUI:-ON}" = "ON" ]; then
  packages+=(qt6-base-dev xvfb xauth fonts-dejavu-core)
fi
if [ -n "${GLOSSMITH_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$GLOSSMITH_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

preset="${GLOSSMITH_PRESET:-release}"
cmake --preset "$preset" -DGLOSSMITH_BUILD_GUI="${GLOSSMITH_BUILD_GUI:-ON}" >/dev/null
cmake --build --preset "$preset" -j 2
