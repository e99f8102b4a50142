#!/usr/bin/env bash
# Prepares the cross prefix of the Windows build (mingw-w64) under <build>/cross, once:
#   include/  the header-only libraries as Debian ships them (nlohmann-json, spdlog, fmt)
#   lib/      the C libraries the core needs, built from their Debian source packages
#             (pinned versions below, fetched with `apt-get source` through a private apt
#             configuration, so the system's sources stay as they are)
# A stamp per library keeps what was built; delete <build>/cross to rebuild.
#   usage: scripts/windows-deps.sh <build folder>
set -euo pipefail
BUILD_DIR="$1"
PREFIX="$(mkdir -p "$BUILD_DIR/cross" && cd "$BUILD_DIR/cross" && pwd)"
CC="${ORVAN_MINGW_CC:-x86_64-w64-mingw32-gcc-posix}"
AR="${ORVAN_MINGW_AR:-x86_64-w64-mingw32-ar}"
UTF8PROC_VERSION=2.8.0-1

mkdir -p "$PREFIX/include" "$PREFIX/lib" "$PREFIX/src"

# Header-only libraries: only their own folders, never the host's /usr/include as a whole
# (its C library headers would shadow mingw-w64's).
for d in nlohmann spdlog fmt; do
  [ -d "/usr/include/$d" ] || { echo "En-têtes manquants: /usr/include/$d" >&2; exit 1; }
  ln -sfn "/usr/include/$d" "$PREFIX/include/$d"
done

# The Debian sources, through a private apt configuration with a deb-src line.
APT_DIR="$PREFIX/apt"
apt_src() {
  local opts=(-q -o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache")
  if [ ! -f "$APT_DIR/updated" ]; then
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
      > "$APT_DIR/sources.list"
    apt-get "${opts[@]}" update >/dev/null
    touch "$APT_DIR/updated"
  fi
  (cd "$PREFIX/src" && apt-get "${opts[@]}" source "$1" 2>&1 | grep -v "unsandboxed" | tail -n 2)
}

# utf8proc: one C file; Debian's copy carries the Unicode tables it was released with.
if [ ! -f "$PREFIX/lib/.utf8proc-$UTF8PROC_VERSION" ]; then
  upstream="${UTF8PROC_VERSION%-*}"
  [ -f "$PREFIX/src/utf8proc-$upstream/utf8proc.c" ] || apt_src "utf8proc=$UTF8PROC_VERSION"
  src="$PREFIX/src/utf8proc-$upstream"
  "$CC" -O2 -DUTF8PROC_STATIC -c "$src/utf8proc.c" -o "$PREFIX/src/utf8proc.o"
  rm -f "$PREFIX/lib/libutf8proc.a"
  "$AR" rcs "$PREFIX/lib/libutf8proc.a" "$PREFIX/src/utf8proc.o"
  cp "$src/utf8proc.h" "$PREFIX/include/utf8proc.h"
  touch "$PREFIX/lib/.utf8proc-$UTF8PROC_VERSION"
fi
echo "$PREFIX"
