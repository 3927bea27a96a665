#!/bin/bash
# A sweep as a Slurm array job: each array task runs its shard of the table, and the first task
# submits a job that merges the shards once every task has succeeded.
#
#   sbatch --array=0-15 tools/slurm/sweep.sbatch TABLE.csv [veltrane-sweep options] LATTICE...
#
# The shards go to TABLE.shards/ beside TABLE.csv; the merged table is byte for byte the one a single
# `veltrane-sweep --output TABLE.csv ...` gives. A task that stops half-way is resumed by submitting
# the same command again: every shard skips the runs it already holds. VELTRANE_SWEEP names the
# program when it is not on the PATH.
#SBATCH --job-name=veltrane-sweep
#SBATCH --array=0-3
#SBATCH --cpus-per-task=1
#SBATCH --output=veltrane-sweep-%A_%a.log
set -euo pipefail

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-(N-1) $0 TABLE.csv [veltrane-sweep options] LATTICE..." >&2
  exit 2
fi
sweep=${VELTRANE_SWEEP:-veltrane-sweep}
table=$1
shift
shards="${table%.csv}.shards"
mkdir -p "$shards"
task=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))

# Shard K/N comes from SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT.
"$sweep" --jobs "${SLURM_CPUS_PER_TASK:-1}" --output "$shards/shard-$task.csv" "$@"

if [ "$task" -eq 0 ]; then
  printf -v merge '%q ' "$sweep" merge --output "$table"
  sbatch --job-name=veltrane-sweep-merge --dependency="afterok:$SLURM_ARRAY_JOB_ID" \
    --output="${table%.csv}.merge.log" --wrap "$merge$(printf "%q" "$shards")/shard-*.csv"
fi
