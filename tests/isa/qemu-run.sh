#!/bin/sh
# qemu-run.sh <pass|sigill> <qemu> <cpu> <program> [args...]
# Runs the program under qemu user emulation of the given CPU model. With
# "pass" the program's own status decides; with "sigill" the run passes only
# when the program dies of an illegal instruction. No core files are left.
expect=$1 qemu=$2 cpu=$3
shift 3
ulimit -c 0
echo "VEXEL_CPU_MASK=${VEXEL_CPU_MASK-<unset>} $qemu -cpu $cpu $*"
"$qemu" -cpu "$cpu" "$@"
status=$?
case $expect in
  pass) exit $status ;;
  sigill)
    if [ $status -eq 132 ]; then
      echo "died of SIGILL, as it must on $cpu"
      exit 0
    fi
    echo "expected death by SIGILL (status 132) on $cpu, got status $status"
    exit 1 ;;
esac
echo "qemu-run.sh: unknown expectation '$expect'"
exit 2
