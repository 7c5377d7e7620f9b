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
  assimp-utils
  unzip python3 python3-crcmod
  poppler-utils libreoffice-impress
  liblo-tools
  openssl
  jq pngcheck
  xclip python3-pil
  python3-ezdxf
  python3-numpy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
