#!/usr/bin/env bash
# Builds of different programs run at once in one directory, as a parallel
# make runs them: each keeps its start-up module under its own name
# (<program>.startup.as, .obj, .lst and .rlf), none writes a file another
# reads, and every image runs its own program on the simulator.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
for p in nyxc18 preq parn cgnyx18 asnyx18 linkra romgen mergix nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1
n=32
# Program i writes i + 0x40 to LATA; the odd ones carry a second function,
# so the programs and their start-up modules differ in size.
for i in $(seq 1 "$n"); do
  {
    printf 'volatile unsigned char LATA @ 0xF63;\n'
    [ $((i % 2)) -eq 1 ] && printf 'unsigned char twice(unsigned char x) { return x + x; }\n'
    printf 'void main(void) { LATA = %d; }\n' $((i + 0x40))
  } >"p$i.c"
done
pids=()
for i in $(seq 1 "$n"); do
  timeout 300 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -q "p$i.c" >"p$i.out" 2>&1 &
  pids+=($!)
done
for i in $(seq 1 "$n"); do
  wait "${pids[$((i - 1))]}"
  st=$?
  check "p$i: status" 0 "$st" || cat "p$i.out"
  run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 "--hex=p$i.hex" --out=LATA --max-cycles=2000 --fill=0xA5 2>&1 </dev/null)
  check "p$i: run" "$(printf 'LATA 0x%02X' $((i + 0x40)))" "$(grep '^LATA' <<<"$run" | sed 's/ @[0-9]*$//' | head -n 1)"
  for ext in as obj lst rlf; do
    [ -s "p$i.startup.$ext" ] || fail "p$i: no p$i.startup.$ext"
  done
done
check "shared start-up files" "" "$(ls -- startup.* 2>/dev/null)"
e2e_summary nyxc18_parallel "parallel-build"
