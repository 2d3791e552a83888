#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator under both stack models, plain and at -Og9.  The bytes left in
# RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"), so a "|" in the C text is written \x7c.
# In-place floating-point operations (the routines that take the
# destination's address) on elements outside bank 0, placed there by
# address and by size, through a pointer moved on, at a variable index
# with a side effect: the pointer argument keeps its high byte.  The
# 4- and 2-byte products beside them.
AT="float fa[3] @ 0x210;\nlong la[2] @ 0x220;\nunsigned int wa[2] @ 0x228;\nfloat *p;\nlong *q;\nunsigned char j = 1, k = 1;\nvoid main(void) {\n  fa[0] = 1.5; fa[1] = 2.25; fa[2] = 3.0;\n  la[0] = -3; la[1] = 100000;\n  wa[0] = 7; wa[1] = 300;\n  p = &fa[0]; q = &la[0];\n  *p++ *= 2.0;\n  fa[j++] += 1.0;\n  *p++ -= 0.25;\n  la[k] *= 3;\n  *q++ *= -5;\n  wa[k] *= 3;\n}"
BIG="unsigned char f0[250], f1[250];\nfloat fb[60];\nunsigned char j = 58;\nvoid main(void) {\n  f0[j] = 1; f1[j] = 2;\n  fb[58] = 1.5;\n  fb[j++] *= 2.0;\n  fb[j--] = 1.0;\n  fb[j++] /= 4.0;\n}"
# Structure copies between pointer targets, members and elements, with
# the source or the destination reached through a second pointer (one of
# them a pointer read through a pointer), in a function through its
# parameters, members of members.  Some of the forms only plain: -Og9
# has no row for them yet.
SC="struct P { unsigned char a, b, c; };\nstruct Q { unsigned char t; struct P s; };\nstruct Q q0 = {9, {1, 2, 3}};\nstruct Q *pq = &q0;\nstruct P pa[3];\nstruct P *pp = &pa[0];\nstruct P *pb;\nstruct Q qa[2];\nvoid cp(struct P *d, struct P *s) { *d = *s; }\nvoid main(void) {\n  struct P *const *ppp;\n  pb = &pa[1];\n  ppp = &pb;\n  *pp = pq->s;\n  **ppp = pa[0];\n  cp(&pa[2], pb);\n  qa[1].s = pa[2];\n  cp(&qa[0].s, &qa[1].s);\n}"
SCP="struct P { unsigned char a, b, c; };\nstruct Q { unsigned char t; struct P s; };\nstruct P pa[3] = {{1, 2, 3}};\nstruct P *pp = &pa[0];\nstruct Q qa[3];\nstruct Q *pr;\nunsigned char i = 2;\nvoid cpm(struct Q *d, struct Q *s) { d->s = s->s; }\nvoid main(void) {\n  pa[i] = *pp;\n  pr = &qa[1];\n  pr->s = *pp;\n  qa[0].s = pr->s;\n  cpm(&qa[2], pr);\n}"
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
F3="00 40 40"
cases=(
  "asat|$AT|--dump=0x210:9 --dump=0x220:12 --dump=_j:1|0x210 = $F3 $F3 $F3|0x220 = 0f 00 00 00 e0 93 04 00 07 00 84 03|_j = 02"
  "asbig|$BIG|--dump=_fb+174:6 --dump=_j:1|_fb+174 = 00 40 3f 00 80 3f|_j = 3b"
  "scopy|$SC|--dump=_pa:9 --dump=_qa:8|_pa = 01 02 03 01 02 03 01 02 03|_qa = 00 01 02 03 00 01 02 03"
  "scopyp:|$SCP|--dump=_pa:9 --dump=_qa:12|_pa = 01 02 03 00 00 00 01 02 03|_qa = 00 01 02 03 00 01 02 03 00 01 02 03"
)
c_runCases NYX18ZQT1

# Two interrupt levels and main through the driver, for NYX18ZQ01: the
# frames of the level placed first were counted twice in the common bank,
# which then had no room left for the second level's temporaries (error
# 1358 under the hybrid model).  The program builds and main's values are
# C's.
LEVELS="unsigned long a0 = 3, a1 = 5, a2 = 7, acc, hacc, macc;
float f0 = 1.5, f1 = 2.0, f2 = 3.0;
static unsigned long mix(unsigned long x, unsigned long y) { return (x * y) ^ (x + y) * (x - y); }
void __interrupt(low_priority) lo(void) { acc = mix(a0, a1) * a2 + acc * a1 + (acc / (a2 | 1)); f1 = f1 * f2 + f0 / f1; }
void __interrupt(high_priority) hi(void) { hacc = mix(a2, a0) * a1 + hacc * a0 + (hacc % (a1 | 1)); f0 = f2 / 3.0 - f1; }
void main(void) { macc = mix(a0, a2) * a1 / (a0 | 1); f2 = f0 * f1 + f2 / f0; for (;;) continue; }"
for model in hybrid reentrant; do
  for opt in none default; do
    d=$tmp/levels_${model}_$opt
    mkdir -p "$d"
    printf '%s\n' "$LEVELS" >"$d/levels.c"
    (cd "$d" && "$ORVIK_STAGE/nyx/bin/nyxc18" --chip=NYX18ZQ01 --output=intel "--stack=$model" "--opt=$opt" -q levels.c) \
      >"$d/out.txt" 2>&1
    st=$?
    got=$(msgnums "$d/out.txt" | grep -v '^1262$' | paste -sd ' ')
    if [ $st -ne 0 ] || [ -n "$got" ]; then
      check "levels ($model, $opt)" "0" "$st $got"
      continue
    fi
    a=$(awk '$1 == "_macc" { print $2 }' "$d/levels.sym") b=$(awk '$1 == "_f2" { print $2 }' "$d/levels.sym")
    got=$("$ORVIK_STAGE/nyx/bin/nyx18sim" -mcpu=NYX18ZQ01 "--hex=$d/levels.hex" --fill=0xA5 --max-cycles=2000000 \
      "--dump=0x$a:4" "--dump=0x$b:3" | grep -v '^stop ' | sed 's/^[^=]*= //' | paste -sd '|')
    check "levels ($model, $opt)" "00 55 55 55|00 a0 40" "$got"
  done
done
e2e_summary nyx18_wrongcode14 "wrong-code"
