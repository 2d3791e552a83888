#!/usr/bin/env bash
# nyxc18's --help: one option's page by any spelling of its name, the
# keyword list with its default mark and closing lines, an unknown name,
# and the full list (titled rows in name order, terminal rows marked).
# Each case: arguments | lines the output must hold, separated by "^".
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"

optpage='--opt: Optimization options^ *  2                    Optimization level 2^    all                  All of the above^    none                 None of the above^    default              Default values (*)^This option may have any of the following arguments:'
cases=(
  "--help=opt|$optpage"
  "--help=--opt|$optpage"
  "--help=OPT|$optpage"
  "--opt=help|$optpage"
  "--help=pass1|--pass1: Produce Corvane intermediate P-code"
  "--help=std|This option may have one of the following arguments:^    default              Default value (*)"
  "--help=bogus|Bad option: bogus^Compiler Options:^      --chip=argument                Select processor"
  "--help|Compiler Options:^      --chip=argument                Select processor^ !    --help<=argument>              Help^ ! Compilation stops after processing this option^Help for a specific option can be obtained by specifying an argument to --help."
)
fail=0
for c in "${cases[@]}"; do
  args=${c%%|*}
  out=$("$nyxc18" "$args" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || { echo "FAIL $args: status $status"; fail=1; }
  IFS='^' read -r -a lines <<<"${c#*|}"
  for l in "${lines[@]}"; do
    grep -qxF -- "$l" <<<"$out" || { echo "FAIL $args: no line '$l'"; fail=1; }
  done
done

# The list: only titled rows, -C ... -V before --addrqual, five terminal rows.
out=$("$nyxc18" --help 2>&1)
rows=$(sed -n '/^Compiler Options:/,/^ ! Compilation/p' <<<"$out" | grep -E '^ (!| ) ')
first=$(sed -n '1p' <<<"$rows" | awk '{print $1}')
[ "$first" = "-C" ] || { echo "FAIL: first row $first"; fail=1; }
v=$(grep -n -- ' -V ' <<<"$rows" | cut -d: -f1)
a=$(grep -n -- ' --addrqual' <<<"$rows" | cut -d: -f1)
[ -n "$v" ] && [ -n "$a" ] && [ "$v" -lt "$a" ] || { echo "FAIL: -V ($v) not before --addrqual ($a)"; fail=1; }
marked=$(grep -c '^ !    --' <<<"$rows")
[ "$marked" -eq 5 ] || { echo "FAIL: $marked terminal rows"; fail=1; }
for name in setup help chipinfo ver memmap; do
  grep -qE "^ !    --$name([<= ]|\$)" <<<"$rows" || { echo "FAIL: --$name not marked"; fail=1; }
done
grep -q -- '--chipinforaw' <<<"$rows" && { echo "FAIL: untitled row listed"; fail=1; }
exit $fail
