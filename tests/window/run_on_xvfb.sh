#!/bin/sh
# Runs a command on an X server of its own (Xvfb), with a session bus of its own, as a desktop
# gives both, and gives its exit code; with --wm first, under the openbox window manager. Fails
# loudly when Xvfb or openbox is missing or does not start: such a run tests nothing. (Without
# a session bus, Qt 6.8's desktop services lose the call they make to it at start-up, and the
# address sanitizer's leak check fails the run.)
#
#   run_on_xvfb.sh [--wm] command [arguments...]
set -eu
with_wm=0
if [ "${1:-}" = "--wm" ]; then
  with_wm=1
  shift
  if ! command -v openbox >/dev/null 2>&1; then
    echo "run_on_xvfb: openbox is not installed (Debian package openbox)" >&2
    exit 1
  fi
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_on_xvfb: Xvfb is not installed (Debian package xvfb)" >&2
  exit 1
fi
if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "run_on_xvfb: dbus-run-session is not installed (Debian package dbus-bin)" >&2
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
display=":$(cat "$fifo_dir/display")"
wm=
if [ $with_wm = 1 ]; then
  DISPLAY=$display openbox --sm-disable >"$fifo_dir/wm.log" 2>&1 &
  wm=$!
  # The window manager is up once it owns the screen's selection.
  tries=0
  until DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $wm 2>/dev/null; then
      echo "run_on_xvfb: openbox did not start:" >&2
      cat "$fifo_dir/wm.log" >&2
      kill $wm $server 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
fi
status=0
DISPLAY=$display QT_QPA_PLATFORM=xcb dbus-run-session -- "$@" || status=$?
[ -z "$wm" ] || kill $wm 2>/dev/null || true
kill $server 2>/dev/null || true
wait $server 2>/dev/null || true
exit $status
