#!/usr/bin/env bash
# Whole programs run: the C programs of bench/cg_size/ that loop over
# arrays indexed by variables (a CRC-16 over a buffer, an insertion sort
# through a pointer parameter) and a table of array forms.  Each is compiled, assembled with and
# without the assembler's optimizer, linked and run on the simulator under
# each stack model it is listed for; the bytes it left in RAM are compared
# with those the same C gives on the host.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
  [ -x "$ORVIK_STAGE/nyx/bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
bench=$(cd "$(dirname "$0")/../../bench/cg_size" && pwd)

# Each case: name (with "/MODEL" when it runs under that stack model only)
# | C text, or "@FILE" for a program of bench/cg_size | simulator options
# | the dumps (joined by "|").  The programs are listed for the compiled
# model: under the reentrant one their locals and parameters are operands
# on the software stack, which these rows do not reach yet.
sorted=$(for i in $(seq 0 15); do printf '%02x 00 ' "$i"; done)
cases=(
  "crc16/compiled|@crc16.c|--dump=_crc:2|_crc = 6b 57"
  "isort/compiled|@isort.c|--dump=_a:32|_a = ${sorted% }"
)
# The flow analysis warns of locals it takes for unassigned in these loops
# (748); the programs are sound.
c_quiet=748
# parn writes the initialisers of automatics as assignments (-R): the code
# generator does not yet take an automatic's initial-value record.
c_parnopts=-R
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name text sim want <<<"$c"
    [[ $name == */* && $name != */$model ]] && continue
    name=${name%/*}
    [[ $text == @* ]] && text=$(<"$bench/${text#@}")
    want=${c#*|*|*|}
    # shellcheck disable=SC2086
    c_run NYX18ZQT1 "$name-$model" "$text" "--stack=$model" --- $sim
    got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
    [[ "$st|$got" == "0|$want" ]] || check "$name ($model)" "0|$want" "$st|$got"
  done
done

e2e_summary nyx18_programs "whole programs run"
