#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under a
# virtual X server (Mesa's llvmpipe renders the GPU tests).
#   tools/test.sh [--sanitize] [CTEST ARGUMENTS...]
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $TG_BUILD_DIR) and fails a test on the first report; leaks inside libraries that are not
# ours are suppressed by tools/lsan.supp, each by name.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export TG_SANITIZE=1
  export TG_BUILD_DIR="${TG_BUILD_DIR:-$root/build-asan}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:allocator_may_return_null=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  # Mesa unloads its GL driver when the X connection closes, before the leak check at exit:
  # the blocks the driver's globals still hold then look leaked and cannot be named. Loaded
  # first, the driver stays mapped and LeakSanitizer sees them held.
  driver="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)"
  if [ -n "$driver" ]; then
    export LD_PRELOAD="$driver${LD_PRELOAD:+:$LD_PRELOAD}"
    ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
  fi
fi
build="${TG_BUILD_DIR:-$root/build}"
# The benchmarks are no tests: leaving them out spares a twentieth of a clean build.
export TG_BUILD_BENCH="${TG_BUILD_BENCH:-OFF}"
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"
cd "$build"
# One test more than there are cores: many tests spend part of their time waiting on a peer's
# timeout, a browser or a child program, and the spare worker fills that time.
jobs="$(( $(nproc 2>/dev/null || echo 2) + 1 ))"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure -j "$jobs" "$@"
