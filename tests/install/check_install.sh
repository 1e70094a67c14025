#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a temporary prefix and checks what a desktop expects:
# the programs in bin/, a valid desktop entry that names the installed program
# and icon, the icon in the hicolor theme, nothing else installed, and that the
# installed program finds its libraries and starts; the licence and notices
# in the package's doc folder.
# Usage: check_install.sh <cmake> <build folder> <1 if qtm830-sim is built, else 0>
set -uo pipefail

cmake=$1
build=$2
with_sim=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >/dev/null; then
    echo "FAIL: cmake --install $build --prefix $prefix" >&2
    exit 1
fi

programs=(qtm830-config qtm830ctl)
[ "$with_sim" = 1 ] && programs+=(qtm830-sim)
desktop=share/applications/qtm830-config.desktop
icon_dir=share/icons/hicolor/scalable/apps

# Exactly these files: no test program, library or header may come along.
expected=$({
    printf 'bin/%s\n' "${programs[@]}"
    echo "$desktop"
    echo "$icon_dir/qtm830-config.svg"
    echo share/doc/qtm830-config/copyright
    echo share/doc/qtm830-config/THIRD-PARTY-NOTICES.txt
} | sort)
actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
if [ "$expected" != "$actual" ]; then
    fail "the installed files are not the expected ones (- expected, + installed):"
    diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | sed 's/^</-/;s/^>/+/' >&2
fi

for p in "${programs[@]}"; do
    exe=$prefix/bin/$p
    if [ ! -x "$exe" ]; then
        fail "bin/$p is missing or not executable"
        continue
    fi
    if ldd "$exe" | grep -q 'not found'; then
        fail "bin/$p does not find its libraries:"
        ldd "$exe" | grep 'not found' >&2
    fi
    # An installed program must not look for libraries in the build folder.
    if readelf -d "$exe" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "bin/$p keeps a library path into the build folder"
    fi
done

entry=$prefix/$desktop
if [ -f "$entry" ]; then
    if ! desktop-file-validate "$entry" >&2; then
        fail "desktop-file-validate rejects $desktop"
    fi
    key() { sed -n "s/^$1=//p" "$entry"; }
    # The entry and each of its actions start the installed program.
    while read -r exec_line; do
        exec_program=${exec_line%% *}
        [ "$exec_program" = qtm830-config ] || fail "Exec names '$exec_program', not qtm830-config"
        [ -x "$prefix/bin/$exec_program" ] || fail "Exec names '$exec_program', which is not installed"
    done < <(key Exec)
    grep -qx 'Exec=qtm830-config --lang en' "$entry" || fail "the desktop entry offers no English action"
    icon=$(key Icon)
    [ "$icon" = qtm830-config ] || fail "Icon is '$icon', not qtm830-config"
    [ -f "$prefix/$icon_dir/$icon.svg" ] || fail "the icon '$icon' is not in $icon_dir"
    for k in Name Comment; do
        [ -n "$(key "$k")" ] || fail "the desktop entry has no $k"
    done
    # The Chinese comment must hold Chinese text, not a copy of the English one.
    LC_ALL=C grep -q '^Comment\[zh_CN\]=.*[^ -~]' "$entry" ||
        fail "the desktop entry has no Chinese Comment[zh_CN]"
    for c in Utility Engineering; do
        key Categories | tr ';' '\n' | grep -qx "$c" || fail "Categories lacks $c"
    done
else
    fail "$desktop is not installed"
fi

svg=$prefix/$icon_dir/qtm830-config.svg
if [ -f "$svg" ]; then
    grep -q '<svg[^>]*xmlns="http://www.w3.org/2000/svg"' "$svg" && grep -q '</svg>' "$svg" ||
        fail "$icon_dir/qtm830-config.svg is not an SVG document"
fi

# The installed program starts and keeps running until it is stopped: timeout
# ends it with 124; a crash or an early exit gives another status.
if [ -x "$prefix/bin/qtm830-config" ]; then
    status=0
    XDG_CONFIG_HOME=$prefix/config QT_QPA_PLATFORM=offscreen \
        timeout 3 "$prefix/bin/qtm830-config" >/dev/null 2>&1 || status=$?
    [ "$status" = 124 ] || fail "the installed qtm830-config ended with status $status instead of running"
    # A language it does not have: told, and no window.
    status=0
    said=$(XDG_CONFIG_HOME=$prefix/config QT_QPA_PLATFORM=offscreen \
        timeout 3 "$prefix/bin/qtm830-config" --lang fr 2>&1) || status=$?
    [ "$status" = 2 ] || fail "qtm830-config --lang fr ended with status $status, not 2"
    grep -q 'is not a language' <<<"$said" || fail "qtm830-config --lang fr does not say why"
fi

# The command-line program answers without a display and without a module.
if [ -x "$prefix/bin/qtm830ctl" ]; then
    # Whole outputs first: grep -q stops reading at its match, and a long help
    # cut off by that would fail the pipeline, not the program.
    version=$(XDG_CONFIG_HOME=$prefix/config "$prefix/bin/qtm830ctl" --version) || fail "the installed qtm830ctl --version failed"
    grep -q '^qtm830ctl [0-9]' <<<"$version" ||
        fail "the installed qtm830ctl does not print its version"
    # In Chinese by default, in English when asked: its translations are built in.
    help=$(XDG_CONFIG_HOME=$prefix/config "$prefix/bin/qtm830ctl" --help) ||
        fail "the installed qtm830ctl --help failed"
    grep -q '^用法: qtm830ctl' <<<"$help" ||
        fail "the installed qtm830ctl does not print its help in Chinese"
    help=$(XDG_CONFIG_HOME=$prefix/config "$prefix/bin/qtm830ctl" --lang en --help) ||
        fail "the installed qtm830ctl --lang en --help failed"
    grep -q '^Usage: qtm830ctl' <<<"$help" ||
        fail "the installed qtm830ctl does not print its help in English"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed layout, desktop entry and start-up are correct (${programs[*]})"
