#!/bin/sh
# Runs the real program's self-test the way CI does: a private home and XDG
# folders, one shipped product installed into that home first (the scan of
# this computer needs one), the mock of the checkout and the build's
# distribution files. Passes only when the last line is "ALL PASS".
#
#   selftest.sh <qlcenter> <source folder> <build folder>
set -eu
program=$1
source=$2
build=$3
work="$build/selftest-run"

rm -rf "$work"
mkdir -p "$work/home"
home="$work/home"
. "$(dirname "$0")/center_env.sh"

if ! center --install tessera >"$work/install.txt" 2>&1; then
  cat "$work/install.txt"
  echo "the product for the scan could not be installed"
  exit 1
fi

status=0
center --selftest >"$work/selftest.txt" 2>&1 || status=$?
cat "$work/selftest.txt"
last=$(tail -n 1 "$work/selftest.txt")
if [ "$last" != "ALL PASS" ] || [ "$status" -ne 0 ]; then
  echo "self-test ended with status $status and the last line \"$last\""
  exit 1
fi
