#!/usr/bin/env bash
# Runs one test program on an X server of its own. Tests run side by side, and on one shared
# display their windows cover each other and take each other's focus and clipboard.
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
dir="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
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
