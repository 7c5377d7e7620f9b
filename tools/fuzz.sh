#!/usr/bin/env bash
# Builds the harnesses of fuzz/ as libFuzzer programs (clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60).
#   tools/fuzz.sh [SECONDS] [HARNESS...]
# Build folder: build-fuzz/ beside build/ (or $TG_FUZZ_BUILD_DIR). Each harness grows its corpus
# in <build>/corpus/<harness>, starting from its seeds, and keeps what crashed, hung or leaked in
# <build>/findings/<harness>; the log of its run is <build>/logs/<harness>.log. A finding that
# is mended belongs in fuzz/findings/<harness>/, where the test run replays it.
# TG_FUZZ_JOBS harnesses run at once (default 1), each pinned to a core of its own: the last
# cores this process may use, or those listed in TG_FUZZ_CORES (e.g. "4 5 6 7").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TG_FUZZ_BUILD_DIR:-${TG_BUILD_DIR:-$root/build}-fuzz}"
seconds="${1:-60}"
shift || true
case "$seconds" in '' | *[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS] [HARNESS...]" >&2; exit 2 ;; esac

bash "$root/tools/setup.sh"

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*.cpp; do
    name="$(basename "$source" .cpp)"
    case "$name" in replay_main | FuzzSupport) ;; *) harnesses+=("$name") ;; esac
  done
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only"
configure=(-G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=$flags"
           -DTG_FUZZ=ON -DTG_BUILD_TESTS=OFF -DTG_BUILD_BENCH=OFF)
if command -v ccache >/dev/null 2>&1; then configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if command -v mold >/dev/null 2>&1; then configure+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=mold); fi
cmake -S "$root" -B "$build" "${configure[@]}" >/dev/null
targets=()
for name in "${harnesses[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" --target "${targets[@]}" -j "${TG_FUZZ_BUILD_JOBS:-$(nproc)}"

jobs="${TG_FUZZ_JOBS:-1}"
if [ -n "${TG_FUZZ_CORES:-}" ]; then
  read -r -a cores <<<"$TG_FUZZ_CORES"
else
  # The cores this process may use, expanded from a list such as "0-3,6".
  allowed="$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')"
  cores=()
  IFS=',' read -r -a ranges <<<"${allowed:-0-$(($(nproc) - 1))}"
  for range in "${ranges[@]}"; do
    first="${range%-*}"; last="${range#*-}"
    for ((c = first; c <= last; c++)); do cores+=("$c"); done
  done
  cores=("${cores[@]: -$jobs}")
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/logs"

run_one() {
  local name="$1" core="$2"
  local corpus="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  while IFS= read -r seed; do
    [ -n "$seed" ] && cp -n "$seed" "$corpus/" 2>/dev/null || true
  done <"$build/fuzz/$name.seeds"
  # stdout closed: the sensor drivers print status lines there.
  local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1 -close_fd_mask=1
                 -artifact_prefix="$findings/")
  local dict="$root/fuzz/dict/$name.dict"
  [ "$name" = project_records ] && dict="$root/fuzz/dict/project_file.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  # Each run in a folder of its own: the harnesses' temporary folders and Qt's files stay apart.
  local home="$build/home/$name"
  mkdir -p "$home"
  local pin=()
  command -v taskset >/dev/null 2>&1 && pin=(taskset -c "$core")
  if HOME="$home" TMPDIR="$home" "${pin[@]}" "$build/fuzz/fuzz_$name" "${options[@]}" "$corpus" \
       >"$build/logs/$name.log" 2>&1; then
    echo "$name: no finding"
  else
    echo "$name: FINDING, see $build/logs/$name.log and $findings"
  fi
}

pids=()
slot=0
for name in "${harnesses[@]}"; do
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || true
    pids=("${pids[@]:1}")
  fi
  run_one "$name" "${cores[$((slot % ${#cores[@]}))]}" &
  pids+=("$!")
  slot=$((slot + 1))
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

# Executions, coverage and findings per harness.
status=0
printf '%-20s %12s %8s %8s %9s\n' harness executions cov ft findings
for name in "${harnesses[@]}"; do
  log="$build/logs/$name.log"
  execs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  ft="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)"
  # Slow units are kept for a look but are no finding.
  found="$(find "$build/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)"
  printf '%-20s %12s %8s %8s %9s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}" "$found"
  [ "$found" -eq 0 ] || status=1
done
exit "$status"
