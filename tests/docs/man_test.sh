#!/usr/bin/env bash
# The manual pages: each program's page made by the build reads with `man -l` and holds its
# synopsis, options and example, and after `cmake --install` into a fresh prefix `man rwytoll`
# finds the installed page with MANPATH set to the prefix's share/man.
#
# usage: man_test.sh BUILD_DIR SOURCE_DIR   (exit 77, with one line saying why, when it cannot run)
set -euo pipefail
build=$1
command -v man >/dev/null || { echo "man_test: no man here (Debian's man-db)"; exit 77; }
[ -d "$build/man" ] || { echo "man_test: the build made no manual pages (Debian's help2man missing)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rwytoll-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
export MANPAGER=cat MANWIDTH=100 LC_ALL=C.UTF-8
failed=0
fail() { echo "man_test: $*"; failed=1; }

for name in rwytoll rwytoll-check rwytoll-export rwytoll-report rwytoll-sample rwytoll-spread rwytoll-append; do
  page=$build/man/$name.1
  [ -f "$page" ] || { fail "no page $page"; continue; }
  man -l "$page" >"$work/$name.txt" 2>"$work/$name.err" || { fail "man -l $page failed: $(cat "$work/$name.err")"; continue; }
  [ -s "$work/$name.err" ] && fail "man -l $page warned: $(cat "$work/$name.err")"
  grep -q "^NAME" "$work/$name.txt" || fail "$name: no NAME section"
  grep -Eq "^ *$name +- " "$work/$name.txt" || fail "$name: the NAME section does not name $name"
  grep -q "^SYNOPSIS" "$work/$name.txt" || fail "$name: no SYNOPSIS section"
  grep -q "MIT License" "$work/$name.txt" || fail "$name: the licence is not named"
  if [ "$name" != rwytoll ]; then  # rwytoll's own help is laid out by its command line
    for section in OPTIONS EXAMPLES; do
      grep -q "^$section" "$work/$name.txt" || fail "$name: no $section section"
    done
  fi
done

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for name in rwytoll rwytoll-spread; do
  [ -f "$work/prefix/share/man/man1/$name.1" ] || fail "cmake --install put no $name.1 under share/man/man1"
done
MANPATH=$work/prefix/share/man man rwytoll >"$work/installed.txt" 2>&1 || fail "man rwytoll after the install: $(cat "$work/installed.txt")"
grep -Eq "^ *rwytoll +- +value" "$work/installed.txt" || fail "man rwytoll shows another page"
for doc in LICENSE README.md doc/output-files.md; do
  [ -f "$work/prefix/share/doc/rwytoll/$doc" ] || fail "cmake --install put no $doc under share/doc/rwytoll"
done
[ $failed -eq 0 ] && echo "man_test: 7 pages read with man -l; man rwytoll after cmake --install"
exit $failed
