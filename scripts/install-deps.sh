#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; nothing from elsewhere.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  libgl-dev
  libcurl4-openssl-dev libsqlite3-dev libsodium-dev libcpp-httplib-dev libboost-dev zlib1g-dev libsimdjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev libzip-dev libzint-dev libgif-dev
  fonts-wqy-microhei fonts-noto-cjk fonts-liberation2 fonts-crosextra-carlito xvfb xauth poppler-utils
  python3-xlwt openssl qt6-translations-l10n
  fp-utils libchm-dev xdg-utils python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
