#!/usr/bin/env bash
# The README's command blocks work as written, in order. Every fenced block of README.md must be
# marked by the comment line before it:
#   <!-- run -->                         run, in the folder the blocks before it left the shell in
#   <!-- run: in the source folder -->   run in a source folder whose build/ is the build under test
#   <!-- run: named form -->             run once `rwytoll --help` names --elasticity; skipped before
#   <!-- skip: REASON -->                not run here; REASON says how it is checked instead
# The blocks run in one bash, in a temporary HOME, so `~` in them is a folder of the test's own.
# rwytoll-sample is given --traffic-periods 40 there, so that a run of all 74 airports takes
# seconds, not the hour of the full sample year.
#
# usage: readme_test.sh BUILD_DIR SOURCE_DIR   (exit 77, with one line saying why, when it cannot run)
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
readme=$src/README.md
[ -x "$build/rwytoll" ] || { echo "readme_test: no $build/rwytoll"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rwytoll-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/src"
# The source folder of the blocks: the tree's scripts and tools, and the build under test as build/.
for entry in scripts tools Makefile CMakeLists.txt; do ln -s "$src/$entry" "$work/src/$entry"; done
ln -s "$build" "$work/src/build"

named=0
"$build/rwytoll" --help 2>/dev/null | grep -q -- '--elasticity' && named=1

# Write the script of the marked blocks; a block without a mark fails the test.
script=$work/blocks.sh
{
  echo 'set -eE -o pipefail'
  echo 'rwytoll-sample() { command rwytoll-sample "$@" --traffic-periods 40; }'
  echo "trap 'echo \"readme_test: FAIL: the block at README.md line \$block stopped with status \$?\" >&2' ERR"
} >"$script"
awk -v named="$named" -v srcdir="$work/src" -v script="$script" '
  /^```/ && !inside {
    inside = 1; start = NR; mark = last
    if (mark !~ /^<!-- (run|run: in the source folder|run: named form|skip: .+) -->$/) {
      printf "readme_test: FAIL: the block at README.md line %d has no mark (<!-- run --> or <!-- skip: why -->)\n", NR
      bad = 1
    }
    keep = mark ~ /^<!-- run/ && !(mark ~ /named form/ && !named)
    if (mark ~ /^<!-- skip: /) { sub(/^<!-- skip: /, "", mark); sub(/ -->$/, "", mark); printf "readme_test: line %d not run: %s\n", NR, mark; skipped++ }
    else if (!keep) { printf "readme_test: line %d not run: the named form is not built yet (rwytoll --help has no --elasticity)\n", NR; skipped++ }
    else { printf "block=%d\n", NR >> script; ran++; if (mark ~ /source folder/) printf "cd \"%s\"\n", srcdir >> script }
    next
  }
  /^```/ && inside { inside = 0; next }
  inside { if (keep) print >> script; next }
  NF { last = $0 }
  END {
    if (inside) { printf "readme_test: FAIL: the block at README.md line %d is not closed\n", start; bad = 1 }
    printf "readme_test: %d blocks to run, %d not run\n", ran, skipped
    exit bad
  }' "$readme" || exit 1

(cd "$work" && env -u RWYTOLL_THREADS HOME="$work/home" bash "$script") >"$work/out.log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  tail -n 40 "$work/out.log"
  exit 1
fi
echo "readme_test: every block ran"
