#!/bin/sh
# The real-home check run against a temporary HOME (never the real one):
# without an owner's copy of M-Strip's Audio Unit, with one (put back byte for
# byte), with one the Center must refuse to replace, and with a backup left
# by an earlier run (the run stops and touches nothing).
#
#   realhome.sh <qlcenter> <source folder> <build folder>
set -eu
program=$1
source=$2
build=$3
work="$build/realhome-run"
failed=0

fail() {
  echo "FAILED: $*"
  failed=1
}

# A fresh home for one case; sets $home, $target, $trash, $scratch.
fresh() {
  rm -rf "$work"
  mkdir -p "$work/home"
  home="$work/home"
  target="$home/Library/Audio/Plug-Ins/Components/M-Strip.component"
  trash="$home/.local/share/Trash"
  scratch="$home/.cache/com.quellon.center/selftest-real-home"
}

. "$(dirname "$0")/center_env.sh"

# Runs the check; sets $status and $out.
check_run() {
  status=0
  center --selftest-real-home >"$work/out.txt" 2>&1 || status=$?
  out=$(cat "$work/out.txt")
  echo "$out"
}

trash_empty() {
  [ -z "$(ls -A "$trash/files" 2>/dev/null)" ] && [ -z "$(ls -A "$trash/info" 2>/dev/null)" ]
}

owners_copy() {
  center --install mstrip --formats au >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; fail "owner's copy not installed"; }
  cp -a "$target" "$work/pristine"
}

echo "== no owner's copy"
fresh
check_run
[ "$status" -eq 0 ] || fail "exit $status"
[ "$(echo "$out" | tail -n 1)" = "ALL PASS" ] || fail "last line"
echo "$out" | grep -q "restored byte for byte" && fail "a restore line without an owner's copy"
[ -e "$target" ] && fail "the test's copy stayed in the plug-in folder"
trash_empty || fail "the Trash keeps the test's copy"

echo "== an owner's copy"
fresh
owners_copy
check_run
[ "$status" -eq 0 ] || fail "exit $status"
[ "$(echo "$out" | tail -n 1)" = "ALL PASS" ] || fail "last line"
echo "$out" | grep -qx "PASS  owner's M-Strip.component restored byte for byte" || fail "no restore line"
diff -r "$work/pristine" "$target" || fail "the owner's copy differs"
trash_empty || fail "the Trash keeps a copy"
[ -e "$scratch/backup" ] && fail "the backup stayed after a good restore"

echo "== an owner's copy that is not from Quellon"
fresh
mkdir -p "$target/Contents"
cat >"$target/Contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.someone.else</string></dict></plist>
PLIST
cp -a "$target" "$work/pristine"
check_run
[ "$status" -eq 1 ] || fail "exit $status"
echo "$out" | grep -q "^FAIL  real-home install — .*is not from Quellon" || fail "no install failure"
echo "$out" | grep -qx "PASS  owner's M-Strip.component restored byte for byte" || fail "no restore line"
diff -r "$work/pristine" "$target" || fail "the owner's copy differs"
trash_empty || fail "the Trash keeps a copy"

echo "== a backup left by an earlier run"
fresh
owners_copy
mkdir -p "$scratch/backup/M-Strip.component"
echo "kept" >"$scratch/backup/M-Strip.component/only-copy"
check_run
[ "$status" -eq 1 ] || fail "exit $status"
echo "$out" | grep -qF "$scratch/backup" || fail "the backup's place is not named"
[ "$(cat "$scratch/backup/M-Strip.component/only-copy" 2>/dev/null)" = "kept" ] || fail "the left backup is gone"
[ -e "$scratch/mock" ] && fail "the run went on"
diff -r "$work/pristine" "$target" || fail "the owner's copy was touched"

exit $failed
