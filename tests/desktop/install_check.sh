#!/bin/sh
# Installs the build into a fresh prefix with a space in it and checks what the
# desktop finds there: the entry's program and icon, and the polkit action.
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/opt/quellon center"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "desktop_install: $*" >&2; exit 1; }
entry="$prefix/share/applications/com.quellon.center.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
exec_line=$(grep '^Exec=' "$entry")
[ "$exec_line" = "Exec=\"$prefix/bin/qlcenter\" -- %u" ] || fail "unexpected $exec_line"
[ -x "$prefix/bin/qlcenter" ] || fail "the entry's program is not there"
grep -qx 'Icon=com.quellon.center' "$entry" || fail "no Icon= line"
[ -s "$prefix/share/icons/hicolor/scalable/apps/com.quellon.center.svg" ] || fail "no scalable icon"
png="$prefix/share/icons/hicolor/48x48/apps/com.quellon.center.png"
[ -s "$png" ] || fail "no 48 x 48 icon"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 0 48 0 0 0 48" ] || fail "the 48 x 48 icon is $size"

policy="$prefix/share/polkit-1/actions/com.quellon.center.policy"
[ -f "$policy" ] || fail "no polkit action"
helper="$prefix/libexec/qlcenter/qlcenter-admin"
[ -x "$helper" ] || fail "no helper at $helper"
[ "$(grep -c "<annotate key=\"org.freedesktop.policykit.exec.path\">$helper</annotate>" "$policy")" = 2 ] ||
  fail "the action does not name the installed helper"
python3 -I -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$policy" ||
  fail "the action is not well-formed XML"
echo "desktop_install: ok"
