#!/bin/sh
# Runs a command on an X server of its own (Xvfb, no window manager) and gives its exit code.
# Fails loudly when Xvfb is missing or does not start: such a run tests nothing.
set -eu
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_on_xvfb: Xvfb is not installed (Debian package xvfb)" >&2
  exit 1
fi
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo_dir/display" 2>"$fifo_dir/log" &
server=$!
tries=0
while [ ! -s "$fifo_dir/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $server 2>/dev/null; then
    echo "run_on_xvfb: Xvfb did not start:" >&2
    cat "$fifo_dir/log" >&2
    kill $server 2>/dev/null || true
    exit 1
  fi
  sleep 0.1
done
status=0
DISPLAY=":$(cat "$fifo_dir/display")" QT_QPA_PLATFORM=xcb "$@" || status=$?
kill $server 2>/dev/null || true
wait $server 2>/dev/null || true
exit $status
