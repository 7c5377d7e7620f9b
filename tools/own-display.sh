#!/usr/bin/env bash
# Runs one test program on an X server of its own. Tests run side by side, and on one shared
# display their windows cover each other and take each other's focus and clipboard.
# The program also gets a home of its own inside the test's: two runs of one build tree at
# the same time share the test's home, and with it its settings files.
set -uo pipefail
dir="$(mktemp -d)"
server=
trap '[ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -rf "$dir" "${run_home:-}"' EXIT
run_home=
if [ -n "${HOME:-}" ] && [ -d "$HOME" ]; then
  run_home="$(mktemp -d "$HOME/run.XXXXXX")" && export HOME="$run_home"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  "$@"
  exit
fi
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
unset XAUTHORITY
"$@"
