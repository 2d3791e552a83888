#!/usr/bin/env bash
# run.sh N [GEN] [OPTION...]: N new seeds of a generator (csmith, the
# default, or expr) under both stack models, the optimizer on and off.
# Prints generated, skipped, compiled, refused (by message number), agreed
# and disagreed per model; each disagreeing program is kept in
# tests/difftest/results/GEN-SEED/ (prog.c and report.txt), or in the
# folder DIFFTEST_RESULTS names.  Further options go to difftest.py run
# (e.g. --models reentrant, --jobs 4, --count 100).
set -u
here=$(cd "$(dirname "$0")" && pwd)
n=${1:?usage: run.sh N [csmith|expr] [OPTION...]}
shift
gen=csmith
case ${1:-} in csmith|expr) gen=$1; shift ;; esac
results=${DIFFTEST_RESULTS:-$here/results}
mkdir -p "$results"
exec python3 "$here/difftest.py" run --gen "$gen" --new "$n" --results "$results" "$@"
