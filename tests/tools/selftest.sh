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
set -- env -i \
  "HOME=$work/home" \
  "XDG_DATA_HOME=$work/home/.local/share" \
  "XDG_CONFIG_HOME=$work/home/.config" \
  "XDG_CACHE_HOME=$work/home/.cache" \
  "QL_CENTER_DIR=$work/center" \
  "QL_CENTER_LOG=$work/logs/Center.log" \
  "QL_CENTER_CACHE=$work/cache" \
  "QL_CENTER_DIST=$build/dist/dist" \
  "QL_CENTER_STAGED=$build/dist/staged" \
  "QL_CENTER_MOCK=$source/server/mock/mock_server.py" \
  "QL_CENTER_SCRATCH=$work/scratch" \
  "PATH=/usr/bin:/bin" \
  "$program"

if ! "$@" --install tessera >"$work/install.txt" 2>&1; then
  cat "$work/install.txt"
  echo "the product for the scan could not be installed"
  exit 1
fi

status=0
"$@" --selftest >"$work/selftest.txt" 2>&1 || status=$?
cat "$work/selftest.txt"
last=$(tail -n 1 "$work/selftest.txt")
if [ "$last" != "ALL PASS" ] || [ "$status" -ne 0 ]; then
  echo "self-test ended with status $status and the last line \"$last\""
  exit 1
fi
