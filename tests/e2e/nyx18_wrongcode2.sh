#!/usr/bin/env bash
# Programs the code generator once built without a message and ran to a
# wrong value: automatic arrays, structures and unions given their value
# by an initial-value record (const ones, those sized by their
# initialiser, and any other when parn writes no assignments) or by
# parn's assignments, set again at each entry, the elements and members
# the initialiser leaves out zero; arrays of pointers (into RAM and to string literals, global
# and on the software stack, given locals' addresses) indexed, stepped
# and addressed by the size the pointer sizes give the elements, not by
# that of a pointer before they settled; the room a reentrant callee with
# a pointer parameter keeps below its frame for its value (the pointer
# pushed narrower than before the pointer sizes settled); a pointer
# parameter aimed at string literals read at an offset (s[1], *(s + 1),
# *++s).  Each runs under the stack models and code generator options
# listed, each image also after the assembler's optimizer; the values
# are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only)
# | the code generator's option sets it runs with ("-" for none; without
# the global optimiser arrays of pointers and pointer arithmetic on a
# parameter are not generated, 712; nor are stack arrays of pointers
# under the compiled model) | C text | simulator options | what the
# simulator printed (lines joined by "|").
cases=(
  "autoinit|- -Og2|volatile unsigned char LATA @ 0xF63;\nstruct S { unsigned char a; unsigned int b; unsigned char c, d; long e; };\nunsigned char n = 2;\nstatic void f(unsigned char x) {\n  const unsigned char a[3] = { 4, 5, 6 };\n  const unsigned int w[4] = { 0x1234, 0x5678 };\n  const struct S s = { 1, 0x2233, 5, 9, -2L };\n  unsigned char b[5] = { 7 };\n  const char t[4] = \"ab\";\n  struct S u[2] = { { 3 }, { 4, 5 } };\n  LATA = a[0] + a[1] + a[2];\n  LATA = w[2] == 0 && w[3] == 0;\n  LATA = (unsigned char)(w[1] >> 8);\n  LATA = s.a + s.c + s.d;\n  LATA = (unsigned char)(s.b >> 8);\n  LATA = (unsigned char)(s.e >> 24);\n  LATA = b[0] + b[n] + b[4];\n  LATA = t[1] + t[n] + t[3];\n  LATA = u[1].a + u[1].b + u[0].b + (unsigned char)u[1].e;\n  b[n] = x;\n  LATA = b[n];\n}\nvoid main(void) { f(1); f(0); }|--out=LATA|LATA 0x0F|LATA 0x01|LATA 0x56|LATA 0x0F|LATA 0x22|LATA 0xFF|LATA 0x07|LATA 0x62|LATA 0x09|LATA 0x01|LATA 0x0F|LATA 0x01|LATA 0x56|LATA 0x0F|LATA 0x22|LATA 0xFF|LATA 0x07|LATA 0x62|LATA 0x09|LATA 0x00"
  "autosized|- -Og2|volatile unsigned char LATA @ 0xF63;\nvoid main(void) { unsigned char b[] = { 1, 2, 3 }; char t[] = \"xy\"; union { unsigned char c; unsigned int w; } u = { 5 }; LATA = b[0] + b[1] + b[2] + sizeof b + sizeof t + t[1] + t[2]; LATA = u.c; }|--out=LATA|LATA 0x85|LATA 0x05"
  "ptrtab|-Og2|char a[] = \"ab\", b[] = \"cd\";\nchar *tab[3] = { a, b, a };\nconst char *ctab[2] = { \"ab\", \"cd\" };\nchar **pp;\nunsigned char i = 1;\nunsigned char r[7];\nvoid main(void) {\n  r[0] = tab[1][0];\n  r[1] = ctab[1][0];\n  r[2] = tab[i][1];\n  r[3] = ctab[i][1];\n  pp = tab;\n  pp++;\n  r[4] = pp == &tab[1];\n  pp += 1;\n  r[5] = pp == &tab[2];\n  pp--;\n  r[6] = pp == &tab[1];\n}|--dump=_r:7|_r = 63 63 64 64 01 01 01"
  "stkaddr/reentrant|- -Og2|int g = 1;\nlong gl = 1;\nint r1, r4;\nlong r2, r3;\nvoid f(void) { int l = 2; int *t[2]; t[0] = &l; t[1] = &g; r1 = *t[0]; }\nvoid h(void) { long l = 2; long *t[2] = { &gl, &l }; r2 = *t[1]; r3 = *t[0]; }\nvoid k(void) { int m = 5; int *const u[3] = { &g, &m }; r4 = *u[1] + *u[0]; }\nvoid main(void) { f(); h(); k(); }|--dump=_r1:2 --dump=_r2:4 --dump=_r3:4 --dump=_r4:2|_r1 = 02 00|_r2 = 02 00 00 00|_r3 = 01 00 00 00|_r4 = 06 00"
  "stkstr/reentrant|-Og2|int r5;\nvoid q(void) { const char *v[3] = { \"x\", \"yz\" }; r5 = v[1][1]; }\nvoid main(void) { q(); }|--dump=_r5:2|_r5 = 7a 00"
  "retroom|- -Og2|unsigned int g;\nunsigned int result, r2;\nunsigned char ca = 3, cb = 4;\nstatic unsigned long get(unsigned int *p) { return 0x11223344UL + *p; }\nstatic void t(void) {\n  unsigned int a = g;\n  unsigned long r = get(&g);\n  result = a + (r != 0x11223344UL);\n}\nstatic int p(unsigned char *q) { return *q + 1; }\nstatic void u(void) { int k = 100; r2 = p(&ca) + p(&cb) + k; }\nvoid main(void) { result = 0x5555; t(); u(); }|--dump=_result:2 --dump=_r2:2|_result = 00 00|_r2 = 6d 00"
  "romparam|-Og2|int result, r2, r3, r4;\nstatic int p(const char *s) { return s[1]; }\nstatic int q(const char *s) { return *(s + 1); }\nstatic int w(const char *s) { return *++s; }\nstatic int z(const char *s) { return *s; }\nvoid main(void) {\n  result = p(\":3\");\n  r2 = q(\":4\");\n  r3 = w(\":5\");\n  r4 = z(\"6\");\n}|--dump=_result:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_result = 33 00|_r2 = 34 00|_r3 = 35 00|_r4 = 36 00"
)
# LATA is declared in the program itself, outside the RAM spaces: 1262.
# The flow analysis takes a structure given its value member by member for
# possibly unassigned (748), as it does for parn's assignments.
c_quiet="1262 748"
# parn writes the initialisers of automatics as records, or (-R, as the
# driver has it) those of automatics neither const nor pointers as
# assignments: each case runs both ways.
for parn in "" -R; do
  c_parnopts=$parn
  for model in compiled reentrant; do
    for c in "${cases[@]}"; do
      IFS='|' read -r name opts text sim want <<<"$c"
      [[ $name == */* && $name != */$model ]] && continue
      name=${name%/*}
      want=${c#*|*|*|*|}
      for opt in $opts; do
        [ "$opt" = - ] && opt=""
        # shellcheck disable=SC2086
        c_run NYX18ZQT1 "$name-$model$opt$parn" "$text" "--stack=$model" ${opt:+"$opt"} --- $sim
        got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | sed 's/ @[0-9]*$//' | paste -sd '|')
        # shellcheck disable=SC2053
        [[ "$st|$got" == 0\|$want ]] || check "$name ($model$opt $parn)" "0|$want" "$st|$got"
      done
    done
  done
done

# A const automatic structure holding pointers (its member offsets are not
# known while the initialiser is read) is reported, not left unset.
c_parnopts=-R
c_run NYX18ZQT1 ptrstruct "int g = 3;\nint r;\nstruct P { int *p; unsigned char k; };\nvoid main(void) { const struct P s = { &g, 4 }; r = *s.p + s.k; }" -Og2
[[ $st == 99 && $c_out == *"(2210) "* ]] || fail "ptrstruct: want 2210, got $st: $c_out"

e2e_summary nyx18_wrongcode2 "mended wrong-code programs"
