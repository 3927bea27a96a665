#!/usr/bin/env bash
# Runs a sweep as a four-task Slurm array job on a one-node Slurm started in a temporary folder,
# and checks that the merged table equals the table of a local run byte for byte.
# Needs root (the daemons run as root, munged as user munge); installs slurm-wlm and munge when
# missing. Usage: tools/slurm-test.sh [BUILD_DIR]   (default: build/dev)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$top/build/dev}" && pwd)"
sweep="$build/tools/sweep/veltrane-sweep"
[ -x "$sweep" ] || { echo "slurm-test: $sweep not built" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "slurm-test: skipped: the one-node Slurm needs root" >&2
  exit 0
fi

missing=()
for p in slurm-wlm munge; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "slurm-test: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d /tmp/veltrane-slurm.XXXXXX)"
chmod 755 "$work"
stop() {
  for pidfile in "$work/d.pid" "$work/ctld.pid" "$work/munge/munged.pid"; do
    if [ -s "$pidfile" ]; then
      pid="$(cat "$pidfile")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap stop EXIT
fail() {
  echo "slurm-test: $*" >&2
  for log in "$work"/ctld.log "$work"/d.log "$work"/munge/munged.log "$work"/run/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

# munge, with its key, socket and pid file in the temporary folder.
mkdir -p "$work/munge"
head -c 1024 /dev/urandom >"$work/munge/munge.key"
chown -R munge: "$work/munge"
chmod 755 "$work/munge"
chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
runuser -u munge -- munged --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" \
  --seed-file="$work/munge/munged.seed" || fail "munged did not start"

# Two free ports for the daemons.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 30000))
    ss -ltn 2>/dev/null | grep -q ":$p " || { echo "$p"; return; }
  done
}
host="$(hostname -s)"
mkdir -p "$work/state" "$work/spool" "$work/run"
cat >"$work/slurm.conf" <<CONF
ClusterName=veltranetest
SlurmctldHost=$host
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldLogFile=$work/ctld.log
SlurmdLogFile=$work/d.log
SlurmctldPidFile=$work/ctld.pid
SlurmdPidFile=$work/d.pid
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$host CPUs=4 RealMemory=4000 State=UNKNOWN
PartitionName=debug Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -i || fail "slurmctld did not start"
slurmd || fail "slurmd did not start"
for _ in $(seq 60); do
  sinfo -h -o %T 2>/dev/null | grep -qx idle && break
  sleep 0.5
done
sinfo -h -o %T | grep -qx idle || fail "the node did not come up"

# The same table locally and as a four-task array.
cp "$top/examples/maze.txt" "$top/examples/detour.txt" "$work/run/"
table=(--seeds 1-6 --behaviours 0,1 --generations 150 maze.txt detour.txt)
(cd "$work/run" && "$sweep" --jobs 4 --output local.csv "${table[@]}" 2>local.log) || fail "the local sweep failed"
job="$(cd "$work/run" && VELTRANE_SWEEP="$sweep" sbatch --parsable --array=0-3 \
  --output="$work/run/task-%a.log" "$top/tools/slurm/sweep.sbatch" "$work/run/cluster.csv" "${table[@]}")" ||
  fail "sbatch refused the job"
echo "slurm-test: submitted array job $job" >&2
for _ in $(seq 240); do
  [ -z "$(squeue -h -o %i 2>/dev/null)" ] && [ -f "$work/run/cluster.csv" ] && break
  sleep 0.5
done
[ -f "$work/run/cluster.csv" ] || fail "no merged table after 120 s"
ls "$work/run/cluster.shards" | grep -c '^shard-[0-3]\.csv$' | grep -qx 4 || fail "not four shards"
cmp "$work/run/local.csv" "$work/run/cluster.csv" || fail "the merged table differs from the local one"
echo "slurm-test: the merged table of 4 array tasks equals the local one ($(($(wc -l <"$work/run/local.csv") - 1)) runs)" >&2
