#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, running and testing.
# Idempotent: packages already present are skipped, so a second run costs seconds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git mold
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools libqt6opengl6-dev qt6-serialport-dev
  libgl-dev libgl1-mesa-dri libegl1 mesa-utils libxcb1-dev
  xvfb xauth openbox
  fonts-nanum-extra
  libwebp-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libx11-dev libxfixes-dev ffmpeg
  libzip-dev zlib1g-dev
  libbenchmark-dev
  clang libfuzzer-14-dev
  assimp-utils
  unzip python3 python3-crcmod
  poppler-utils libreoffice-impress
  liblo-tools
  openssl
  jq pngcheck
  iproute2
  xclip python3-pil
  python3-ezdxf
  python3-numpy
  nodejs chromium
)
# A node that brings its own npm (as upstream builds do) must not get Debian's npm beside it.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# three.js, esbuild and playwright-core for the HTML 3D viewer, exactly as the lockfile pins
# them; reinstalled only when the lockfile changed. No install scripts run: esbuild's binary
# comes in its platform package.
web="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/web-viewer"
stamp="$web/node_modules/.lockfile-sha256"
want="$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  (cd "$web" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
fi
