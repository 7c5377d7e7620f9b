#!/usr/bin/env bash
# Configures and builds into build/ (or $TG_BUILD_DIR). Extra arguments are targets.
# TG_BUILD_BENCH=OFF leaves the benchmarks out.
# With TG_SANITIZE set, everything is built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TG_BUILD_DIR:-$root/build}"
extra=()
if [ -n "${TG_SANITIZE:-}" ]; then
  extra+=("-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")
  # The programs the app and tutorial tests start run several times slower under the sanitizers.
  extra+=("-DTG_TEST_TIMEOUT=2400")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TG_BUILD_TYPE:-Release}" \
  -DTG_BUILD_BENCH="${TG_BUILD_BENCH:-ON}" "${extra[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@"
else
  cmake --build "$build"
fi
