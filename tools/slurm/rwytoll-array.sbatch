#!/bin/bash
# One rwytoll run as a Slurm job array: array task N runs job N of the split (by default one airport
# per task, so for 1 to 74 an array of 1-74), and a dependent job appends the results to the input
# folder's output files in airport order, as after one run of the whole range. Submit both from the
# input folder (the jobs run there; it must be on a file system that every node sees):
#
#   jid=$(sbatch --parsable --array=1-74 rwytoll-array.sbatch 15 1 74)
#   sbatch --dependency=afterok:${jid%%;*} rwytoll-array.sbatch --merge 15 1 74
#
# The arguments after the script are those of rwytoll-spread (see rwytoll-spread --help): the run's
# own arguments and, for instance, --airports-per-job K (give both submissions the same options; the
# array then needs as many tasks as `rwytoll-spread --plan ...` lists, more do no harm), --input DIR,
# --rwytoll PATH. The merge job's console output (the "processing airport" lines) is its log file.
#
# If a task fails, the merge job is cancelled (--kill-on-invalid-dep) and nothing is appended. Run
# `rwytoll-spread --merge ...` (or this script with --merge) to see the failed tasks with their
# diagnostics, resubmit only those (--array=4,17) and then the merge job again.
#
# rwytoll-spread is taken from $RWYTOLL_SPREAD, else from beside this script's folder (when run by
# hand), else from PATH; Slurm runs a copy of this script, so on a cluster install the tools or set
# RWYTOLL_SPREAD. Each task runs with $SLURM_CPUS_PER_TASK threads unless RWYTOLL_THREADS is set.
#
#SBATCH --job-name=rwytoll
#SBATCH --output=rwytoll-%A_%a.log
#SBATCH --kill-on-invalid-dep=yes
set -euo pipefail

spread=${RWYTOLL_SPREAD:-}
if [ -z "$spread" ]; then
  beside=$(dirname "$0")/../rwytoll-spread
  if [ -x "$beside" ]; then spread=$beside; else spread=rwytoll-spread; fi
fi

if [ -z "${RWYTOLL_THREADS:-}" ] && [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then
  export RWYTOLL_THREADS=$SLURM_CPUS_PER_TASK
fi

if [ "${1:-}" = "--merge" ]; then
  shift
  exec "$spread" --merge "$@"
fi

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "rwytoll-array.sbatch: not an array task (submit with --array, or pass --merge first)" >&2
  exit 2
fi
exec "$spread" --task "$SLURM_ARRAY_TASK_ID" "$@"
