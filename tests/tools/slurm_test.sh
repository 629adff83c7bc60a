#!/usr/bin/env bash
# End-to-end test of the Slurm path on a real one-machine Slurm (scripts/local-slurm): the README's
# install step and its two sbatch lines, run as they stand on six airports of sample data, must leave
# the three output files and the console file exactly as one plain run of rwytoll does; a failed task
# must cancel the merge and append nothing, and the README's recovery must complete the study.
#
# usage: slurm_test.sh BUILD_DIR SOURCE_DIR   (exit 77, with one line saying why, when it cannot run)
set -uo pipefail

BIN=$(cd "$1" && pwd) SRC=$(cd "$2" && pwd)
skip() { echo "slurm end-to-end test skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the local Slurm's daemons must be started as root"
for p in slurmctld slurmd sbatch munged; do
  command -v "$p" >/dev/null || skip "$p is not installed (scripts/setup-deps installs slurmctld, slurmd, slurm-client and munge)"
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d /tmp/rwytoll-slurm-test.XXXXXX) || exit 1
cluster=''
cleanup() {
  if [ -n "$cluster" ]; then
    if [ "$failures" -gt 0 ]; then
      for f in "$cluster"/log/*.log; do echo "--- $f"; tail -n 15 "$f"; done
    fi
    "$SRC/scripts/local-slurm" stop "$cluster"
  fi
  rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Job cgroups live in the machine's one cgroup tree under the node's name: one local cluster at a
# time runs jobs (other copies of this test wait here).
exec 8>"$("$SRC/scripts/local-slurm" lock)"
flock -w 600 8 || { echo "FAIL: the local Slurm lock stayed taken for 10 minutes"; exit 1; }
# (The daemons are started without the lock's descriptor, so only this script holds it.)
cluster=$("$SRC/scripts/local-slurm" start 8>&-) || { cluster=''; echo "FAIL: the local Slurm did not start"; exit 1; }
export SLURM_CONF=$cluster/slurm.conf

# The README's install step, in a home of the test's own.
export HOME=$tmp/home
mkdir -p "$HOME"
install_lines=$(sed -n '/^On a Slurm cluster/,/^## /p' "$SRC/README.md" | grep -E '^(    )?(cmake --install|export PATH)')
[ "$(wc -l <<<"$install_lines")" -eq 2 ] || { echo "FAIL: no install lines in the README's Slurm part"; exit 1; }
cd "$SRC" && eval "${install_lines//cmake --install build/cmake --install $BIN}" >/dev/null ||
  { echo "FAIL: the README's install step failed"; exit 1; }
cd "$tmp" || exit 1

# The README's two lines, for airports 1 to 6 instead of 1 to 74.
array_line=$(grep -m 1 -E '^(    )?jid=\$\(sbatch ' "$SRC/README.md")
merge_line=$(grep -m 1 -E '^(    )?sbatch --dependency=' "$SRC/README.md")
[ -n "$array_line" ] && [ -n "$merge_line" ] || { echo "FAIL: no sbatch lines in the README"; exit 1; }
array_line=${array_line//--array=1-74/--array=1-6} array_line=${array_line// 15 1 74/ 15 1 6}
merge_line=${merge_line// 15 1 74/ 15 1 6}

earlier=$'a line of an earlier run\r\n'
outputs=(opt15c.tmp opt15c.tmpp fcvc.tmp)
"$BIN/rwytoll-sample" --out "$tmp/data" --airports 1-6 --traffic-periods 30 --seed 1 >/dev/null || exit 1
code() { sed -n "${1}p" "$tmp/data/alphabyapt.dat" | cut -c 1-3; }

# A fresh input folder: copies of the sample files and output files that hold an earlier line, then
# `tail` (if given) appended to each output file.
prepare() {
  local dir=$tmp/$1 f
  mkdir -p "$dir" && cp "$tmp"/data/* "$dir/"
  for f in "${outputs[@]}"; do printf '%s%s' "$earlier" "${2:-}" >"$dir/$f"; done
  printf '%s\n' "$dir"
}

# One plain run in a folder prepared as `prepare NAME TAIL` does; its standard output in console.
one_run() {
  local dir
  dir=$(prepare "$@")
  (cd "$dir" && "$HOME/rwytoll/bin/rwytoll" 15 1 6 >console 2>stderr) || fail "one run in $dir failed"
}

# Submit the README's lines in folder $1, with `extra` added to the array line's sbatch options and
# `args` before the script's arguments on both.
submit() {
  local dir=$1 extra=${2:-} args=${3:-} a m
  a=${array_line/--array=/$extra --array=} m=$merge_line
  a=${a// 15 1 6/ $args 15 1 6} m=${m// 15 1 6/ $args 15 1 6}
  (cd "$dir" && eval "$a" && eval "$m") >"$dir/submit.out" 2>&1 || fail "sbatch in $dir: $(cat "$dir/submit.out")"
}

# Wait until the cluster has no job left, at most 60 s.
wait_idle() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -z "$(squeue -h -o %i)" ] && return 0
    sleep 0.1
  done
  fail "jobs still queued after 60 s: $(squeue -h -o '%i %T %r' | paste -sd ',')"
}

# The three output files of folder $1 and its console file equal those of one run in folder $2.
same_as_one_run() {
  local got=$tmp/$1 want=$tmp/$2 f
  for f in "${outputs[@]}"; do
    cmp -s "$got/$f" "$want/$f" || fail "$1/$f differs from one run's ($(stat -c %s "$got/$f") bytes, one run wrote $(stat -c %s "$want/$f"))"
  done
  cmp -s "$got/console-15.txt" "$want/console" || fail "$1/console-15.txt differs from one run's standard output"
}

# A wrapper of rwytoll that notes, in each job folder, its threads setting and the CPUs it may use.
cat >"$tmp/rwytoll-noted" <<EOF
#!/bin/sh
echo "\${RWYTOLL_THREADS-unset} \$(nproc) \$(grep Cpus_allowed_list /proc/self/status | cut -f 2)" >cpus.txt
exec "$HOME/rwytoll/bin/rwytoll" "\$@"
EOF
chmod +x "$tmp/rwytoll-noted"

start=$(date +%s%N)
cut_tail='XYZ  12 34'  # a record cut by a killed writer: no line end
short=$(code 4)2005.dat

one_run one
one_run one-cut "$cut_tail"
prepare plain >/dev/null
prepare cut "$cut_tail" >/dev/null
prepare failed >/dev/null
prepare cpus >/dev/null
prepare named >/dev/null
head -c 100000 "$tmp/data/$short" >"$tmp/failed/$short"  # a traffic file that ends early

submit "$tmp/plain"
submit "$tmp/cut"
submit "$tmp/failed"
submit "$tmp/cpus" --cpus-per-task=2 "-n 2 --rwytoll $tmp/rwytoll-noted --keep"
saved=$merge_line
merge_line=${merge_line/ --output=console-15.txt --error=merge-15.log/}
submit "$tmp/named"
merge_line=$saved
wait_idle

# 1. The README's lines give the files and the console of one run; the diagnostics file is empty.
same_as_one_run plain one
[ -s "$tmp/plain/merge-15.log" ] && fail "plain/merge-15.log is not empty: $(cat "$tmp/plain/merge-15.log")"

# 2. After a record cut at the end of the output files, the same as one run would leave.
same_as_one_run cut one-cut
# The cut characters are moved aside as one run moves them, and the diagnostics file says so.
for f in "${outputs[@]}"; do
  cmp -s "$tmp/cut/$f.cut" "$tmp/one-cut/$f.cut" || fail "cut/$f.cut differs from one run's"
  grep -q "cut record moved, .*/cut/$f: 10 characters" "$tmp/cut/merge-15.log" ||
    fail "cut/merge-15.log does not name the tail moved from $f: $(cat "$tmp/cut/merge-15.log")"
done

# 3. A failed task: the merge is cancelled, nothing is appended, and the merge by hand lists the task.
printf '%s' "$earlier" >"$tmp/earlier"
for f in "${outputs[@]}"; do
  cmp -s "$tmp/failed/$f" "$tmp/earlier" || fail "failed/$f was appended to"
done
[ -e "$tmp/failed/console-15.txt" ] && fail "the merge ran after a failed task"
listed=$(cd "$tmp/failed" && rwytoll-spread --merge 15 1 6 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "rwytoll-spread --merge after a failed task: status $status"
grep -q "^rwytoll-spread: job 4, airports 4-4, failed with exit status 1 at airport $(code 4)" <<<"$listed" ||
  fail "the merge does not list task 4: $listed"
grep -q "^    end-of-file during read, unit 1, file $short" <<<"$listed" ||
  fail "the merge does not show task 4's diagnostic: $listed"
grep -q "^rwytoll-spread: jobs without a result: 4$" <<<"$listed" || fail "the merge's summary: $listed"

# 4. -n 2 with --cpus-per-task=2: three tasks of two airports, each on two CPUs with two threads.
same_as_one_run cpus one
noted=$(cat "$tmp"/cpus/rwytoll-spread-opt15c-1-6/job-*/cpus.txt 2>/dev/null)
[ "$(wc -l <<<"$noted")" -eq 3 ] || fail "three tasks expected, noted: $noted"
while read -r threads cpus list; do
  [ "$threads" = 2 ] && [ "$cpus" = 2 ] || fail "a task ran $threads threads on $cpus CPUs ($list), not 2 on 2"
done <<<"$noted"

# 5. Without --output, the merge's log has a name of its own and holds the console of one run.
merge_log=$(cd "$tmp/named" && ls rwytoll-*-merge.log 2>/dev/null)
if [ -z "$merge_log" ]; then
  fail "no rwytoll-JOBID-merge.log: $(cd "$tmp/named" && ls rwytoll-*.log | paste -sd ' ')"
else
  mv "$tmp/named/$merge_log" "$tmp/named/console-15.txt" && same_as_one_run named one
fi

# 6. The README's recovery: the traffic file mended, the failed task resubmitted, then the merge.
cp "$tmp/data/$short" "$tmp/failed/$short"
a=${array_line/--array=1-6/--array=4}
(cd "$tmp/failed" && eval "$a" && eval "$merge_line") >"$tmp/failed/submit.out" 2>&1 ||
  fail "resubmitting: $(cat "$tmp/failed/submit.out")"
wait_idle
same_as_one_run failed one

echo "slurm end-to-end test: $failures failures, $((($(date +%s%N) - start) / 1000000)) ms of jobs"
[ "$failures" -eq 0 ]
