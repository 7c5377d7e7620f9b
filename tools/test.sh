#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under a
# virtual X server (Mesa's llvmpipe renders the GPU tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TG_BUILD_DIR:-$root/build}"
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"
cd "$build"
jobs="$(nproc 2>/dev/null || echo 2)"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j "$jobs" "$@"
