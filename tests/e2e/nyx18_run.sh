#!/usr/bin/env bash
# Whole C programs run: C through preq, parn and cgnyx18, assembled (with
# and without the assembler's optimizer), linked behind the test start-up
# module and run on the simulator from reset, under the compiled and the
# reentrant stack models.  The start-up code clears and initialises the
# data (the RAM starts filled with 0xA5), main's closing jump ends the run.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# The register definitions every generated file includes: the core
# registers by their lower-case names at the device's own addresses (a
# device with its own register list differs), one file per alias.
inc=$ORVIK_STAGE/nyx/include/proc
core="tosu tosh tosl stkptr pclatu pclath pcl tblptru tblptrh tblptrl tablat prodh prodl indf0 postinc0 postdec0
  preinc0 plusw0 fsr0h fsr0l wreg indf1 postinc1 postdec1 preinc1 plusw1 fsr1h fsr1l bsr indf2 postinc2 postdec2
  preinc2 plusw2 fsr2h fsr2l status"
missing=""
for r in $core; do grep -q "^$r equ 0x[0-9A-F]*$" "$inc/nyx18zqt1.cgen.inc" || missing+=" $r"; done
check "core registers defined" "" "$missing"
check "register addresses" "lata equ 0xF63|wreg equ 0xFF3|postdec1 equ 0xFDA|wreg equ 0x1FF3" \
  "$(grep -hE '^(wreg|postdec1|lata) ' "$inc/nyx18zqt1.cgen.inc" | paste -sd '|')|$(grep '^wreg ' "$inc/nyx18zq04.cgen.inc")"
check "alias shares its device's file" "no" "$([ -e "$inc/nyx18lzq01.cgen.inc" ] && echo yes || echo no)"

# Each case: name | C text | simulator options | what the run prints (lines
# joined by "|", cycle counts and stop positions left out).
cases=(
  'store|unsigned char x; void main(void) { x = 5; }|--dump=_x:1|stop halt|_x = 05'
  'zero|unsigned char x = 7; void main(void) { x = 0; }|--dump=_x:1|stop halt|_x = 00'
  'data|unsigned char a = 7, b;\nunsigned int c = 0x1234;\nvoid main(void) { }|--dump=_a:1 --dump=_b:1 --dump=_c:2|stop halt|_a = 07|_b = 00|_c = 34 12'
  'const|const unsigned char t[3] = {1, 2, 3};\nunsigned char v;\nvoid main(void) { v = 1; }|--dump=_v:1|stop halt|_v = 01'
  'call|volatile unsigned char LATA @ 0xF63;\nunsigned char g;\nvoid f(void) { g = 3; }\nvoid main(void) { f(); LATA = g; }|--out=LATA|LATA 0x03|stop halt'
  # Values a function returns and takes through pointers: a byte value
  # kept in W while a frame of more than 4 bytes is released, a byte
  # widened to the 4-byte value, 3-byte values through pointer parameters
  # aimed only at the caller's automatics (a stack object's address pushed),
  # a structure copied between two such targets, a call value wider than
  # the callee's arguments passed on to another call, a byte argument of a
  # function defined after its call.
  'values|volatile unsigned char LATA @ 0xF63;\nstruct P { unsigned char a, b; unsigned long c; };\nvoid fill(struct P *p, unsigned char v) { p->a = v; p->b = v + 1; p->c = 0x11223344UL; }\nvoid copy(struct P *d, struct P *s) { *d = *s; }\nunsigned char same(unsigned long a, unsigned long b) { unsigned long t, u; unsigned char r; t = a + 1; u = b + 1; r = 0; if (t == u) r = 1; return r; }\nunsigned long wide(unsigned char c) { unsigned char d; d = c + 1; return d; }\nvoid put3(__uint24 *p, __uint24 v) { *p = v; }\n__uint24 get3(__uint24 *p) { return *p; }\nunsigned long lw(unsigned char c) { return 0x11223300UL + c; }\nvoid put4(unsigned long v) { LATA = (unsigned char)(v >> 8); LATA = (unsigned char)v; }\nunsigned long late(signed char v);\nvoid main(void) {\n struct P s, t;\n __uint24 x;\n unsigned long w;\n fill(&s, 0x21);\n copy(&t, &s);\n LATA = t.a; LATA = t.b; LATA = (unsigned char)(t.c >> 16);\n LATA = same(4, 4); LATA = same(4, 3);\n w = wide(0x41); LATA = (unsigned char)w; LATA = (unsigned char)(w >> 24);\n put3(&x, 0x654321UL);\n w = get3(&x); LATA = (unsigned char)(w >> 16); LATA = (unsigned char)(w >> 24);\n put4(lw(0x44));\n w = late(-2); LATA = (unsigned char)w; LATA = (unsigned char)(w >> 24);\n}\nunsigned long late(signed char v) { return v; }|--out=LATA|LATA 0x21|LATA 0x22|LATA 0x22|LATA 0x01|LATA 0x00|LATA 0x42|LATA 0x00|LATA 0x65|LATA 0x00|LATA 0x33|LATA 0x44|LATA 0xFE|LATA 0xFF|stop halt'
)
# LATA is declared in the program itself, outside the RAM spaces: 1262.
c_quiet=1262
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name text sim want <<<"$c"
    want=${c#*|*|*|}
    # shellcheck disable=SC2086
    c_run NYX18ZQT1 "$name-$model" "$text" "--stack=$model" --- $sim
    got=$(printf '%s\n' "$c_out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')
    check "$name ($model)" "0|$want" "$st|$got"
  done
done

# Automatics with initial values the front end writes as records (a
# pointer, a const automatic, a pointer set to 0 in a loop's block): each
# is stored where it is declared, every time its block is entered; no
# warning that one is read before it is given a value (748).
c_run NYX18ZQT1 autoinit 'unsigned char g = 5, h, r[4];
void f(unsigned char *a, unsigned char n) {
  unsigned char *u = a;
  const unsigned char k = n;
  unsigned char i;
  for (i = 0; i < 2; i++) {
    unsigned char *t = 0;
    if (i == 0) r[1] = 0xEE;
    if (t) r[1] = *t;
    t = u;
    if (i == 0) r[2] = *t;
    else r[3] = *t + 1;
  }
  r[0] = k;
  {
    unsigned char *w = &h;
    *w = 0x77;
  }
}
void main(void) { f(&g, 9); }' --stack=compiled --- --dump=_r:4 --dump=_h:1
check "automatics' initial values" "0|stop halt|_r = 09 ee 05 06|_h = 77" "$st|$(printf '%s\n' "$c_out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')"

# A further C module goes into the same code-generator run (c_more): main
# calls a function defined there, which sets a global of the main file.
c_more='extern unsigned char g;\nvoid f(void) { g = 7; }'
c_run NYX18ZQT1 extra 'unsigned char g;\nvoid f(void);\nvoid main(void) { f(); }' --- --dump=_g:1
c_more=""
got=$(printf '%s\n' "$c_out" | grep '^_g')
check "extra C file" "0|_g = 07" "$st|$got"

# Calls read before the called function's definition, which a prototype
# declared: the arguments reach the definition's parameters, whether the
# definition follows in the same file or comes from a further module.
proto='unsigned long g;\nunsigned char h;\nunsigned long f(unsigned long a, unsigned long b);\nunsigned char k(unsigned char c);\nvoid main(void) { g = f(0x11223344UL, 0x5566UL); h = k(9); }'
def='unsigned long f(unsigned long a, unsigned long b) { return a ^ b; }\nunsigned char k(unsigned char c) { return c; }'
for where in same more; do
  if [ $where = same ]; then text="$proto\n$def"; c_more=""; else text=$proto; c_more=$def; fi
  c_run NYX18ZQT1 "proto-$where" "$text" --- --dump=_g:4 --dump=_h:1
  got=$(printf '%s\n' "$c_out" | grep '^_[gh]' | paste -sd '|')
  check "call before the definition ($where)" "0|_g = 22 66 22 11|_h = 09" "$st|$got"
done
c_more=""

e2e_summary nyx18_run "whole-program run"
