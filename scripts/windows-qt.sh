#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt 6.4.2 for 64-bit Windows once, with Debian's mingw-w64, and installs
# it into a cache outside the checkout. Sourced by scripts/windows; run on its
# own (bash scripts/windows-qt.sh) it only builds Qt.
#
# qtbase comes from Debian's source package qt6-base (the same 6.4.2 the Linux
# build uses), qtserialport and qtcharts from Qt's source archives: downloaded
# from Qt's site, or taken from ../shared/deps/ where that site cannot be reached.
set -euo pipefail

QTM830_QT_VERSION=6.4.2
QTM830_CACHE=${QTM830_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qtm830}
QTM830_QT_PREFIX=${QTM830_QT_PREFIX:-$QTM830_CACHE/qt-$QTM830_QT_VERSION-mingw64}
QTM830_QT_ARCHIVES=(qtserialport qtcharts)
QTM830_QT_SITE=https://download.qt.io/archive/qt/6.4/$QTM830_QT_VERSION/submodules

qtm830_windows_qt_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Qt's own qt.toolchain.cmake loads the toolchain file Qt was configured with, by
# its path: the cache keeps a copy of its own, so that no built or half-built Qt
# points into the checkout that happened to build it.
qtm830_windows_toolchain=$QTM830_QT_PREFIX/lib/cmake/qtm830-mingw-w64-x86_64.cmake

# Copies the checkout's toolchain file into the cache and points an installed
# qt.toolchain.cmake at that copy, also one written by an older version of this
# script, which named the checkout's file.
qtm830_cache_toolchain() {
  mkdir -p "$(dirname "$qtm830_windows_toolchain")"
  cp "$qtm830_windows_qt_root/cmake/mingw-w64-x86_64.cmake" "$qtm830_windows_toolchain"
  local qt_toolchain=$QTM830_QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake
  if [ -f "$qt_toolchain" ]; then
    sed -i -E "s|\"[^\"]*/mingw-w64-x86_64\.cmake\"|\"$qtm830_windows_toolchain\"|g" "$qt_toolchain"
  fi
}

qtm830_sudo() {
  if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

# qt6-base's source needs a deb-src entry for the suite the system installs from;
# it goes into a file of its own, so nothing of the system's own list changes.
qtm830_qtbase_source() { # FOLDER -> prints the unpacked source folder
  local into=$1 list=/etc/apt/sources.list.d/qtm830-deb-src.sources
  mkdir -p "$into"
  local found
  found=$(find "$into" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
  if [ -n "$found" ] && [ -f "$found/CMakeLists.txt" ]; then
    echo "$found"
    return
  fi
  if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    qtm830_sudo tee "$list" >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    qtm830_sudo apt-get update -qq >&2
  fi
  (cd "$into" && apt-get source -qq qt6-base >&2)
  find "$into" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1
}

qtm830_qt_archive() { # NAME FOLDER -> prints the archive's path
  local name=$1 into=$2
  local file=$name-everywhere-src-$QTM830_QT_VERSION.tar.xz
  local shared=$qtm830_windows_qt_root/../shared/deps/$file
  if [ -f "$shared" ]; then
    echo "$shared"
  elif [ -f "$into/$file" ]; then
    echo "$into/$file"
  else
    curl -fsSL -o "$into/$file.part" "$QTM830_QT_SITE/$file" >&2
    mv "$into/$file.part" "$into/$file"
    echo "$into/$file"
  fi
}

qtm830_build_windows_qt() {
  qtm830_cache_toolchain
  if [ -f "$QTM830_QT_PREFIX/.complete" ]; then
    return 0
  fi
  local work=$QTM830_CACHE/work jobs
  jobs=$(nproc)
  mkdir -p "$work"
  local started
  started=$(date +%s)

  if [ ! -f "$QTM830_QT_PREFIX/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
    local base
    base=$(qtm830_qtbase_source "$work/src")
    echo "scripts/windows: building qtbase for Windows from $base (about an hour)"
    cmake -S "$base" -B "$work/build-qtbase" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$qtm830_windows_toolchain" \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$QTM830_QT_PREFIX" \
      -DQT_HOST_PATH=/usr \
      -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo \
      -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
      -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
      -DFEATURE_accessibility=OFF -DFEATURE_tabletevent=OFF \
      -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
      -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF -DFEATURE_openssl=OFF
    cmake --build "$work/build-qtbase" -j"$jobs"
    cmake --install "$work/build-qtbase"
  fi

  local name
  for name in "${QTM830_QT_ARCHIVES[@]}"; do
    if [ -f "$work/$name.installed" ]; then continue; fi
    local archive
    archive=$(qtm830_qt_archive "$name" "$work")
    rm -rf "$work/$name-everywhere-src-$QTM830_QT_VERSION" "$work/build-$name"
    tar -xf "$archive" -C "$work"
    "$QTM830_QT_PREFIX/bin/qt-cmake" -S "$work/$name-everywhere-src-$QTM830_QT_VERSION" \
      -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    cmake --build "$work/build-$name" -j"$jobs"
    cmake --install "$work/build-$name"
    touch "$work/$name.installed"
  done
  echo $(($(date +%s) - started)) >"$QTM830_QT_PREFIX/.build-seconds"
  touch "$QTM830_QT_PREFIX/.complete"
  echo "scripts/windows: Qt for Windows built in $(cat "$QTM830_QT_PREFIX/.build-seconds") s into $QTM830_QT_PREFIX"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  source "$qtm830_windows_qt_root/scripts/deps.sh"
  qtm830_install_missing "${QTM830_WINDOWS_PACKAGES[@]}"
  qtm830_build_windows_qt
fi
