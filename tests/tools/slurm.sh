#!/usr/bin/env bash
# tools/slurm-classes.sh on a one-node Slurm cluster started here (munge,
# slurmctld and slurmd on this host, in a scratch directory, on free ports):
# four array tasks and the merge give the classes of one run.
# Usage: slurm.sh GRAFEQ SLURM_CLASSES COLLECTION
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 script=$2 collection=$3
# The daemons are stopped, and have ended, before their directory goes.
stop_daemons() {
    local p pid
    for p in "$scratch"/*.pid; do
        [ -f "$p" ] || continue
        pid=$(cat "$p")
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    done
    rm -rf "$scratch"
}
trap stop_daemons EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
node=$(hostname -s)
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/out"
dd if=/dev/urandom of="$scratch/munge.key" bs=1024 count=1 status=none
chmod 600 "$scratch/munge.key"
munged --socket="$scratch/munge.sock" --key-file="$scratch/munge.key" \
    --pid-file="$scratch/munged.pid" --log-file="$scratch/munged.log" \
    --seed-file="$scratch/munge.seed" --force || fail "munged did not start"
cpus=$(nproc)
cat >"$scratch/slurm.conf" <<CONF
ClusterName=grafeqtest
SlurmctldHost=$node(127.0.0.1)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge.sock
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$scratch/slurm.conf
slurmctld -i -f "$SLURM_CONF" || fail "slurmctld did not start: $(tail -5 "$scratch/slurmctld.log")"
slurmd -f "$SLURM_CONF" || fail "slurmd did not start: $(tail -5 "$scratch/slurmd.log" 2>/dev/null)"
for _ in $(seq 60); do
    sinfo -h -o %t 2>/dev/null | grep -q idle && break
    sleep 0.5
done
sinfo -h -o %t | grep -q idle || fail "the node did not come up: $(tail -5 "$scratch/slurmd.log")"

"$grafeq" --classes "$collection" >"$scratch/one.txt" 2>/dev/null
GRAFEQ=$grafeq "$script" "$collection" 4 "$scratch/out" >/dev/null || fail "sbatch"
for _ in $(seq 120); do
    [ -z "$(squeue -h 2>/dev/null)" ] && break
    sleep 0.5
done
[ "$(ls "$scratch"/out/classes.*.jsonl | wc -l)" -eq 4 ] || fail "not one result file per task"
cmp -s "$scratch/one.txt" "$scratch/out/classes.txt" ||
    fail "merged array tasks differ from one run: $(cat "$scratch/out/"*.log | tail -5)"
echo "ok: four array tasks merge to the classes of one run"
