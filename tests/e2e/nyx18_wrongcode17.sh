#!/usr/bin/env bash
# Values the code generator once got wrong, built by the nyxc18 driver (with
# its own libraries and its memory map of the device) under both stack
# models, plain and optimised, and run on the simulator.  The bytes left in
# RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
nyxc18=$ORVIK_STAGE/nyx/bin/nyxc18
sim=$ORVIK_STAGE/nyx/bin/nyx18sim
for p in "$nyxc18" "$sim"; do
  [ -x "$p" ] || { echo "SKIP: $(basename "$p") is not staged"; exit 0; }
done

# Each case: name | C text (printf %b; main ends in "sleep") | simulator
# options | the dumps (joined by "|"), so a "|" in the C text is written \x7c.
# The bank a call leaves selected, across the rounds of bank propagation:
# tf20 selects dt_r2's bank, then calls id4 and the divide and multiply
# helpers, whose summaries move in a later round as their other callers
# pass in their states.  A function whose callees' summaries moved must be emitted
# again; put back from an earlier round, its code after the calls read gs
# and g9_1 in dt_r2's bank and the loop was not entered (dt_r2[10] stayed
# 248).  The names and the shape are kept as found: they fix the order of
# the walks that shows it.
BANKS="unsigned long dt_r1[50];\nunsigned long dt_r2[50];\nchar g2_1 = ((char)8L);\nshort g3_0 = ((short)(-8386L));\nunsigned short g4_1 = ((unsigned short)16L);\nint g5_0 = 2465;\n__int24 g7_1 = ((__int24)0x24L);\nlong g9_1 = 1028037506;\nchar ga1[6] = {((char)238L), ((char)0x7L), ((char)0x80L), ((char)40L), ((char)0x1L), ((char)39L)};\nchar ga2[6] = {((char)115L), ((char)12L), ((char)0x1BL), ((char)0x28L), ((char)7L), ((char)0x0L)};\nunsigned char gi1 = 5;\nint gi2 = 5;\nstruct dts { signed char f0; unsigned long f1; signed char f2; unsigned char f3; long f4; };\nstruct dts gs = {((signed char)0x0L), 0x1UL, ((signed char)0x10L), ((unsigned char)234L), 0x2DDCA214L};\nstruct dts *gp = &gs;\nchar *gq0 = &g2_1;\n__int24 *gq1 = &g7_1;\nstatic signed char id4(signed char x) { return x; }\nstatic __uint24 rf13(signed char p0) {\n  return p0;\n}\nstatic void tf20(signed char p0, unsigned short p1, unsigned char p2, unsigned char p3, struct dts *ps) {\n  __int24 l0;\n  unsigned short l1;\n  l0 = ((__int24)0x13L);\n  l1 = ((unsigned short)2L);\n  dt_r2[10] = 248; while ((((g3_0 / l1) * (l0 \x7c id4(g5_0))) && ((p3 & l1) ? 256L : (gp->f4 \x7c\x7c g9_1)))) { dt_r2[10] = 176; break; }\n  dt_r2[16] = (char)(((((unsigned char)118L) % ((__uint24)65535L)) \x7c g4_1) && ((ga2[gi2] \x7c\x7c (*gq0)) ? (-(*gq1)) : (-ga1[gi1])));\n}\nstatic void tf21(unsigned char p0, unsigned int p1, int p2, struct dts *ps) {\n  dt_r2[22] = (g5_0 / (+p2)) ? 9 : 341;\n}\nvoid main(void) {\n  dt_r1[35] = rf13(((signed char)0x8L));\n  tf20(((signed char)(-28L)), ((unsigned short)40175L), ((unsigned char)19L), ((unsigned char)0L), &gs);\n  tf21(((unsigned char)0xFFL), 0x7AA7U, (-0x1), &gs);\n  asm(\"sleep\");\n}"
cases=(
  "banks|$BANKS|--dump=_dt_r2+40:4 --dump=_dt_r2+64:1 --dump=_dt_r2+88:1 --dump=_dt_r1+140:1|_dt_r2+40 = b0 00 00 00|_dt_r2+64 = 01|_dt_r2+88 = 09|_dt_r1+140 = 08"
)
for model in compiled reentrant; do
  for opt in none default; do
    for c in "${cases[@]}"; do
      IFS='|' read -r name text simopts _ <<<"$c"
      want=${c#*|*|*|}
      d=$tmp/$name-$model-$opt
      mkdir -p "$d"
      printf '%b\n' "$text" >"$d/t.c"
      if ! (cd "$d" && "$nyxc18" --chip=NYX18ZQ01 --output=intel "--stack=$model" "--opt=$opt" -q t.c) >"$d/cc.out" 2>&1; then
        fail "$name ($model, $opt): not built: $(head -3 "$d/cc.out")"
        continue
      fi
      # shellcheck disable=SC2086
      got=$("$sim" -mcpu=NYX18ZQ01 "--hex=$d/t.hex" "--sym=$d/t.sym" --fill=0xA5 $simopts 2>&1 </dev/null)
      check "$name ($model, $opt)" "stop sleep|$want" "$(sed 's/ pc=.*//' <<<"$got" | paste -sd '|')"
    done
  done
done
e2e_summary nyx18_wrongcode17 "wrong-code"
