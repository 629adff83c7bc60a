#!/usr/bin/env bash
# The stored bytes of fixed sample runs: SHA-256 of the three output files and the console of
# each run, against tests/golden/baseline.sha256, so that a change that moves one output bit fails
# even when every build agrees with every other.
#
#   golden.sh BUILD_DIR SOURCE_DIR [--write | --one-form]
#
# The runs: sample seed 1, airports 1-3 with 2000 traffic periods, at elasticities 0.5, 1.5 and
# 2.0; and the full year of airport 1 at 1.5. Each run is made once for every search form this
# machine runs (RWYTOLL_SEARCH_FORMS: portable always, avx and avx512 where the processor has
# them), and every one must give the stored bytes; --one-form runs the fastest form only (for the
# sanitizer build, whose runs are slow). --write stores the sums of the portable form instead
# (only when the output is meant to change, with the reason in the commit).
set -euo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
write=${3:-}
baseline="$src/tests/golden/baseline.sha256"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/rwytoll-sample" --out "$work/short" --seed 1 --airports 1-3 --traffic-periods 2000 >/dev/null
"$bin/rwytoll-sample" --out "$work/year" --seed 1 --airports 1 >/dev/null

# The forms to run: the portable ones always, the wider ones where this processor has them.
flags=$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null || true)
forms=portable
[[ " $flags " == *" avx "* ]] && forms="$forms avx"
[[ " $flags " == *" avx512f "* ]] && forms="$forms avx512"
[ "$write" = --one-form ] && forms=${forms##* }

# run FORM NAME DATA RUNSTRING: one run in a copy of DATA; prints its sums as "SUM  NAME/FILE".
run() {
  local dir="$work/run-$1-$2" elast=${4%% *}
  cp -r "$work/$3" "$dir"
  (cd "$dir" && RWYTOLL_SEARCH_FORMS=$1 "$bin/rwytoll" $4 >console 2>stderr) || {
    echo "golden: rwytoll $4 ($2, search forms $1) failed:" >&2
    cat "$dir/stderr" >&2
    exit 1
  }
  for f in "opt${elast}c.tmp" "opt${elast}c.tmpp" fcvc.tmp console; do
    printf '%s  %s/%s\n' "$(sha256sum <"$dir/$f" | cut -d' ' -f1)" "$2" "$f"
  done
}

sums() {
  run "$1" short-05 short "05 1 3"
  run "$1" short-15 short "15 1 3"
  run "$1" short-20 short "20 1 3"
  run "$1" year-15 year "15 1 1"
}

status=0
for form in $forms; do
  sums "$form" >"$work/sums-$form"
  if [ "$write" = --write ]; then
    cp "$work/sums-$form" "$baseline"
    echo "golden: wrote $baseline from search forms $form"
    exit 0
  fi
  if ! diff -u "$baseline" "$work/sums-$form" >&2; then
    echo "golden: the output of search forms $form differs from the stored baseline" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "golden: the stored bytes from search forms: $forms"
exit "$status"
