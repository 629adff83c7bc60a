#!/bin/bash
# One rwytoll run as a Slurm job array: array task N runs job N of the split (by default one airport
# per task, so for 1 to 74 an array of 1-74), and a dependent job appends the results to the input
# folder's output files in airport order, as after one run of the whole range. With the tools
# installed (`cmake --install build --prefix ~/rwytoll`) and ~/rwytoll/bin on PATH, submit both from
# the input folder (the jobs run there; it must be on a file system that every node sees):
#
#   jid=$(sbatch --parsable --array=1-74 ~/rwytoll/share/rwytoll/slurm/rwytoll-array.sbatch 15 1 74)
#   sbatch --dependency=afterok:${jid%%;*} --output=console-15.txt --error=merge-15.log \
#     ~/rwytoll/share/rwytoll/slurm/rwytoll-array.sbatch --merge 15 1 74
#
# The arguments after the script are those of rwytoll-spread (see rwytoll-spread --help): the run's
# own arguments and, for instance, --airports-per-job K (give both submissions the same options; the
# array then needs as many tasks as `rwytoll-spread --plan ...` lists, more do no harm), --input DIR,
# --rwytoll PATH. The merge job's standard output is the console output of one run (the "processing
# airport" lines); its standard error holds the notes and diagnostics of the merge and of the jobs.
# Without --output the merge's log is rwytoll-JOBID-merge.log; a task's is rwytoll-JOBID_TASK.log.
#
# If a task fails, the merge job is cancelled (--kill-on-invalid-dep) and nothing is appended. Run
# `rwytoll-spread --merge ...` to see the failed tasks with their diagnostics, resubmit only those
# (--array=4,17) and then the merge job again.
#
# rwytoll-spread is taken from $RWYTOLL_SPREAD, else from beside this script's folder (when it is run
# by hand from the source tree), else from PATH (Slurm runs a copy of this script, and sbatch hands
# the submitting shell's PATH to the jobs). rwytoll-spread runs the rwytoll beside it, else the one
# on PATH, unless --rwytoll names one.
#
# Each task gets one CPU unless sbatch is given --cpus-per-task=C, and runs rwytoll with as many
# threads as it has CPUs ($SLURM_CPUS_PER_TASK), so that an array never puts more threads on a node
# than it has cores. RWYTOLL_THREADS, when set, is used as it stands.
#
#SBATCH --job-name=rwytoll
#SBATCH --output=rwytoll-%A_%a.log
#SBATCH --cpus-per-task=1
#SBATCH --kill-on-invalid-dep=yes
set -euo pipefail

spread=${RWYTOLL_SPREAD:-}
if [ -z "$spread" ]; then
  beside=$(dirname "$0")/../rwytoll-spread
  if [ -x "$beside" ]; then
    spread=$beside
  elif ! spread=$(command -v rwytoll-spread); then
    echo "rwytoll-array.sbatch: rwytoll-spread is not on PATH ($PATH): put the installed tools' bin folder on PATH before sbatch, or set RWYTOLL_SPREAD" >&2
    exit 2
  fi
fi

if [ -z "${RWYTOLL_THREADS:-}" ] && [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then
  export RWYTOLL_THREADS=$SLURM_CPUS_PER_TASK
fi

if [ "${1:-}" = "--merge" ]; then
  shift
  # The default log name outside an array carries Slurm's "no task" number; give the merge's log
  # (the file Slurm opened for this job, nothing else) a name of its own.
  if [ -n "${SLURM_JOB_ID:-}" ] && [ -n "${SLURM_SUBMIT_DIR:-}" ]; then
    default=$SLURM_SUBMIT_DIR/rwytoll-${SLURM_JOB_ID}_4294967294.log
    named=$SLURM_SUBMIT_DIR/rwytoll-${SLURM_JOB_ID}-merge.log
    if [ "$(readlink -f /proc/$$/fd/1)" = "$default" ] && [ ! -e "$named" ]; then
      mv -- "$default" "$named" || true
    fi
  fi
  exec "$spread" --merge "$@"
fi

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "rwytoll-array.sbatch: not an array task (submit with --array, or pass --merge first)" >&2
  exit 2
fi
exec "$spread" --task "$SLURM_ARRAY_TASK_ID" "$@"
