#!/usr/bin/env bash
# scripts/check-conflicts on small trees: a conflict left by a merge fails it, naming the
# file and line; a Markdown heading underlined with '=' does not; and this repository has none.
set -euo pipefail
src=$1
check=$src/scripts/check-conflicts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The markers are built here, so that this file holds none of its own.
open=$(printf '<%.0s' 1 2 3 4 5 6 7) mid=$(printf '=%.0s' 1 2 3 4 5 6 7)
close=$(printf '>%.0s' 1 2 3 4 5 6 7)
failed=0

# tree NAME FILE TEXT: a fresh git tree holding one file (not added: new files count too).
tree() {
  rm -rf "$work/$1"
  mkdir -p "$work/$1"
  git -C "$work/$1" init -q
  printf '%s' "$3" >"$work/$1/$2"
}
# expect NAME EXIT-STATUS TEXT-IN-STDERR
expect() {
  local rc=0
  "$check" "$work/$1" 2>"$work/err" || rc=$?
  if [ "$rc" != "$2" ] || { [ -n "$3" ] && ! grep -qF -- "$3" "$work/err"; }; then
    printf 'FAIL %s: exit %s (wanted %s), stderr:\n%s\n' "$1" "$rc" "$2" "$(cat "$work/err")"
    failed=1
  fi
}

tree conflict notes.md "# Notes
$open HEAD
ours
$mid
theirs
$close main
"
expect conflict 1 "notes.md:2:$open HEAD"
grep -qF "notes.md:6:$close main" "$work/err" || { echo "FAIL conflict: the closing marker"; failed=1; }
tree bare_markers a.txt "x
$open
$close
"
expect bare_markers 1 "a.txt:2:"
tree heading README.md "Title
$mid

A line that starts with $open in the middle is text.
${open}< eight is not a marker
"
expect heading 0 ""
tree none b.cpp "int main() {}
"
expect none 0 ""
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  "$check" "$src" || { echo "FAIL: this repository holds conflict markers"; failed=1; }
else
  echo "$src is not a git checkout: its own check is left to CI"
fi
exit "$failed"
