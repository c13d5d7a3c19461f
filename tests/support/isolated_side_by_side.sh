#!/usr/bin/env bash
# Two isolated runs side by side: run A starts its display, run B starts and ends its own while
# A is still running, then A's display must still take connections, and the X socket folder
# outside both runs must be as it was. Usage: isolated_side_by_side.sh PATH/TO/scripts/isolated
set -euo pipefail
isolated="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
before="$(ls -A /tmp/.X11-unix 2>/dev/null || true)"
python="$(command -v /usr/bin/python3 || command -v python3)"

# Connects to the X socket of $DISPLAY; fails when nothing listens there.
probe='import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect("/tmp/.X11-unix/X" + os.environ["DISPLAY"].lstrip(":"))'

"$isolated" bash -c '
  "$3" -c "$1" || exit 10
  touch "$2/a-ready"
  for _ in $(seq 600); do [ -e "$2/b-done" ] && break; sleep 0.1; done
  [ -e "$2/b-done" ] || exit 11
  "$3" -c "$1" || exit 12
' run-a "$probe" "$work" "$python" &
a=$!
for _ in $(seq 600); do [ -e "$work/a-ready" ] && break; sleep 0.1; done
[ -e "$work/a-ready" ] || { echo "run A did not start its display"; kill "$a"; exit 1; }
during="$(ls -A /tmp/.X11-unix 2>/dev/null || true)"
[ "$before" = "$during" ] || { echo "run A's socket is in the shared folder: '$during'"; exit 1; }

"$isolated" bash -c '"$2" -c "$1"' run-b "$probe" "$python" || { echo "run B failed"; exit 1; }
touch "$work/b-done"
status=0
wait "$a" || status=$?
[ "$status" -eq 0 ] || { echo "run A failed with $status after run B ended"; exit 1; }

after="$(ls -A /tmp/.X11-unix 2>/dev/null || true)"
[ "$before" = "$after" ] || { echo "the shared X socket folder changed: '$before' -> '$after'"; exit 1; }
echo "both isolated runs passed"
