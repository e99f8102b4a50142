#!/usr/bin/env bash
# Runs inside dbus-run-session (see scripts/test): unlocks a throw-away keyring, starts Xvfb,
# runs ctest, and stops what it started.
set -uo pipefail
BUILD_DIR="$1"; JOBS="$2"; shift 2

export ORVAN_TEST_HOME="$(mktemp -d)"
export ORVAN_TEST_BIN_DIR="$(cd "$BUILD_DIR" && pwd)"
export ORVAN_TEST_ARTIFACTS="$ORVAN_TEST_BIN_DIR/artifacts"
export QT_QPA_PLATFORM=offscreen
# The keyring daemon keeps its files under HOME: give it a throw-away one.
KEYRING_HOME="$ORVAN_TEST_HOME/keyring-home"
mkdir -p "$KEYRING_HOME"
if command -v gnome-keyring-daemon >/dev/null; then
  if eval "$(echo -n orvan-test | HOME="$KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"; then
    export ORVAN_TEST_SECRET_SERVICE=1
  fi
fi

XVFB_PID=""
if command -v Xvfb >/dev/null; then
  exec 3> "$ORVAN_TEST_HOME/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$ORVAN_TEST_HOME/display" ] && break
    sleep 0.05
  done
  if [ -s "$ORVAN_TEST_HOME/display" ]; then
    export DISPLAY=":$(head -n1 "$ORVAN_TEST_HOME/display")"
    export ORVAN_TEST_XVFB=1
  fi
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
rc=$?

[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
rm -rf "$ORVAN_TEST_HOME"
exit $rc
