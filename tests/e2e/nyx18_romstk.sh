#!/usr/bin/env bash
# Elements of tables in program memory at indexes held in automatics and
# parameters (on the software stack under the reentrant model): byte
# indexes at the first and the last element, a byte index into a table of
# more than 256 bytes (its carry into the upper bytes of the table
# pointer) and word indexes past 255, under both stack models, plain and
# at -Og9.  Then the driver's whole build of such a program: an external
# constant table is named to the linker, so the debug records find it (no
# 1303) and the program reads the right byte.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# big[n] = (7n + 3) mod 256: big[255] = fc, big[256] = 03, big[299] = 30.
big=$(for ((n = 0; n < 300; n++)); do printf '%d,' $(((7 * n + 3) & 255)); done)
ROMS="const unsigned char tab[3] = {1, 2, 3};\nconst unsigned char big[300] = {${big%,}};\nvolatile unsigned char out = 2, va = 0, vc = 255;\nvolatile int vk = 299;\nunsigned char r0, r2, r3, r4;\nstatic void f(unsigned char a, unsigned char c, int k) { unsigned char i = out; r0 = tab[a]; out = tab[i]; r2 = big[c]; r3 = big[k]; k = k - 43; r4 = big[k]; }\nvoid main(void) { f(va, vc, vk); }"
cases=(
  "romstk|$ROMS|--dump=_r0:1 --dump=_out:1 --dump=_r2:1 --dump=_r3:1 --dump=_r4:1|_r0 = 01|_out = 03|_r2 = fc|_r3 = 30|_r4 = 03"
)
c_runCases NYX18ZQT1

bin="$ORVIK_STAGE/nyx/bin"
mkdir -p "$tmp/drv" && cd "$tmp/drv" || exit 1
printf '%s\n' 'const unsigned char tab[]={1,2,3}; volatile unsigned char out = 2; void main(void){unsigned char i=out; out=tab[i]; for(;;);}' >p.c
for chip in NYX18ZQ01 NYX18ZQT1; do
  for model in compiled reentrant; do
    rm -f p.hex p.sym
    msgs=$(timeout 120 "$bin/nyxc18" "--chip=$chip" --output=intel "--stack=$model" -q p.c 2>&1)
    check "$chip $model: no message" "" "$(msgnums <<<"$msgs")"
    check "$chip $model: the table named" "1" "$(grep -c '^_tab ' p.sym)"
    got=$("$bin/nyx18sim" "-mcpu=$chip" --hex=p.hex --sym=p.sym --max-cycles=2000 --dump=_out:1 2>&1 </dev/null | grep -v '^stop ')
    check "$chip $model: value" "_out = 03" "$got"
  done
done
e2e_summary nyx18_romstk "program-memory tables at stack indexes"
