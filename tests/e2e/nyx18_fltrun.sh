#!/usr/bin/env bash
# The floating-point routines of the staged runtime library on the
# simulator: one program per family (comparisons, negations, sums and
# differences, products, quotients, conversions to integers, from integers
# of every size, between the two formats), built by nyxc18 against the
# staged library with and without optimization under the compiled and the
# reentrant stack model, calls each routine on a table of edge operands
# (zeros of both signs, ones, the extremes, the smallest normal, powers of
# two, infinities, a not-a-number, values that round, products that
# overflow and vanish; for the conversions the extremes of every integer
# size and values past 24 bits) and sends each result's four bytes to the
# port.  The same C built on the host
# (NYX18RT_HOST, where the unit test checks it against IEEE single) gives
# the bytes the simulator must send, bit for bit.  The routines the code
# generator cannot compile yet are listed in WAITING: the test says so for
# each family, and says when they compile now.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin" rt="$ORVIK_SOURCE_DIR/data/sources/nyx18/rt"
for p in nyxc18 preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }
command -v cc >/dev/null || { echo "SKIP: no host C compiler"; exit 0; }
cd "$tmp" || exit 1

# Routines a program of theirs does not compile yet (712 in the routine).
WAITING=""

families=(
  "compare|__flge __fleq __ftge"
  "negate|__flneg __ftneg"
  "add|__fladd __flsub __ftadd __ftsub"
  "multiply|__flmul __ftmul"
  "divide|__fldiv __ftdiv"
  "toint|__fltol __fttol"
  "formats|rt_fltoft rt_fttofl"
  "fromint|__xxtofl __altoft __lltoft __abtoft __lbtoft __awtoft __lwtoft __attoft __lttoft"
)

# gen ROUTINE...: fam.c, run() calling each routine on every operand
# (pairs for the binary ones; the 24-bit operand is the single's upper
# three bytes) and passing each result to out4.
gen() {
  python3 - "$@" <<'PY'
import struct, sys
def bits(x): return struct.unpack('<I', struct.pack('<f', x))[0]
FL = [0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x40000000, 0x3F000000, 0x40400000,
      0x3FC00000, 0x7F7FFFFF, 0xFF7FFFFF, 0x00800000, 0x80800000, 0x7F800000, 0xFF800000,
      0x7FC00000, 0x3F800001, 0x3EAAAAAB, 0x4B7FFFFF, 0x3DCCCCCD, bits(1e30), bits(1e-30), 0xC0490FDB]
FLB = [0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x7F7FFFFF, 0x00800000, 0x7F800000,
       0x7FC00000, 0x3EAAAAAB, bits(1e30), bits(1e-30), 0x40400000]
INTS = [0, 1, -1, 127, -128, 255, 32767, -32768, 65535, 8388607, -8388608, 16777215, 16777217,
        -16777216, 33554435, 2147483647, -2147483648, 4294967295, 65537, -7]
UNARY = {'__flneg': 'a', '__ftneg': 'a3', '__fltol': 'a', '__fttol': 'a3', 'rt_fltoft': 'a', 'rt_fttofl': 'a3'}
BINARY = {'__flge': 'a, b', '__fleq': 'a, b', '__ftge': 'a3, b3', '__fladd': 'a, b', '__flsub': 'a, b',
          '__ftadd': 'a3, b3', '__ftsub': 'a3, b3', '__flmul': 'a, b', '__ftmul': 'a3, b3',
          '__fldiv': 'a, b', '__ftdiv': 'a3, b3'}
FROMINT = {'__xxtofl': 'rt_i32', '__altoft': 'rt_i32', '__lltoft': 'rt_u32', '__abtoft': 'rt_i8',
           '__lbtoft': 'rt_u8', '__awtoft': 'rt_i16', '__lwtoft': 'rt_u16', '__attoft': 'rt_i24',
           '__lttoft': 'rt_u24'}
rs = sys.argv[1:]
un, bi, fi = [r for r in rs if r in UNARY], [r for r in rs if r in BINARY], [r for r in rs if r in FROMINT]
out, calls = ['#include "flt.h"', 'void out4(rt_u32 v);'], []
if un or bi:
    out.append('void each(rt_u32 a, rt_u32 b, rt_u24 a3, rt_u24 b3) {\n  rt_u32 v;')
    out += ['  if (b == 0) {\n    v = %s(%s);\n    out4(v);\n  }' % (r, UNARY[r]) for r in un]
    out += ['  v = %s(%s);\n  out4(v);' % (r, BINARY[r]) for r in bi]
    out.append('}')
    calls += ['  each(0x%08XUL, 0x%08XUL, 0x%06XUL, 0x%06XUL);' % (a, b, a >> 8, b >> 8)
              for a in FL for b in (FLB if bi else [0])]
if fi:
    out.append('void each2(rt_u32 k) {\n  rt_u32 v;')
    # The host's 24-bit types are 32 bits wide: k is taken to 24 bits first.
    conv = {'rt_i24': '(rt_i24)(((k & 0xFFFFFFUL) ^ 0x800000UL) - 0x800000UL)', 'rt_u24': '(rt_u24)(k & 0xFFFFFFUL)'}
    out += ['  v = %s(%s);\n  out4(v);' % (r, conv.get(FROMINT[r], '(%s)k' % FROMINT[r])) for r in fi]
    out.append('}')
    calls += ['  each2(0x%08XUL);' % (k & 0xFFFFFFFF) for k in INTS]
# In parts of 16 calls: one function's code is one psect, and under the
# reentrant model each call pushes its constants byte by byte.
parts = [calls[k:k + 16] for k in range(0, len(calls), 16)]
out += ['void run%d(void) {\n%s\n}' % (k, '\n'.join(c)) for k, c in enumerate(parts)]
out.append('void run(void) {\n' + '\n'.join('  run%d();' % k for k in range(len(parts))) + '\n}')
open('fam.c', 'w').write('\n'.join(out) + '\n')
PY
}

cp "$rt"/flt.h "$rt"/fltcore.h .
cat >target.c <<'C'
#include "fam.c"
volatile unsigned char LATA @ 0xF63;
void out4(rt_u32 w) {
  LATA = (unsigned char)(w >> 24);
  LATA = (unsigned char)(w >> 16);
  LATA = (unsigned char)(w >> 8);
  LATA = (unsigned char)w;
}
void main(void) {
  run();
  asm("sleep");
}
C
cat >host.c <<'C'
#include <stdio.h>
#include "fam.c"
void out4(rt_u32 w) {
  int s;
  for (s = 24; s >= 0; s -= 8) printf("LATA 0x%02X\n", (unsigned)(w >> s) & 255);
}
int main(void) {
  run();
  return 0;
}
C
hostsrc=()
for f in fltcore fladd flmul fldiv flneg flcmp fltol fltoft; do hostsrc+=("$rt/$f.c"); done

# build OPT: t.hex from target.c and fam.c under the stack model in
# $model, or status 1 with the messages in build.out.
build() {
  timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --std=c90 --double=32 --float=32 --stack="$model" --output=intel -q "$1" \
    target.c >build.out 2>&1 && [ -s target.hex ]
}

waiting() { [[ " $(echo $WAITING) " == *" $1 "* ]]; }
# Each family under both stack models: under the reentrant one the
# routines' pointer parameters and unpacked values live on the software
# stack.
for model in compiled reentrant; do
for fam in "${families[@]}"; do
  name=${fam%%|*} ok=() waits=()
  for r in ${fam#*|}; do
    if waiting "$r"; then waits+=("$r"); else ok+=("$r"); fi
  done
  # The waiting routines together: one build says whether they compile.
  if [ ${#waits[@]} -gt 0 ]; then
    gen "${waits[@]}"
    rm -f target.hex
    if build --opt=default; then
      echo "WAITING $name/$model: ${waits[*]} compile now (move them out of WAITING)"
    else
      echo "WAITING $name/$model: ${waits[*]} (still do not compile)"
    fi
  fi
  [ ${#ok[@]} -gt 0 ] || continue
  gen "${ok[@]}"
  cc -std=c99 -DNYX18RT_HOST -I. -o host host.c "${hostsrc[@]}" || { fail "$name: the host program does not compile"; continue; }
  want=$(./host)
  for opt in --opt=default --opt=none; do
    rm -f target.hex
    build "$opt" || { fail "$name/$model ${ok[*]} ($opt): $(grep -m1 -o '([0-9]*) .*' build.out)"; continue; }
    got=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=target.hex --out=LATA --max-cycles=60000000 --fill=0xA5 2>&1 </dev/null)
    check "$name/$model ${ok[*]} ($opt)" "$want|stop sleep" \
      "$(grep '^LATA' <<<"$got" | sed 's/ @[0-9]*$//')|$(tail -1 <<<"$got" | sed 's/ pc=.*//')"
  done
done
done

# The operators themselves in functions of each model, through the rows
# that call the routines: + - * / and unary -, a compound assignment, the
# six relations and the conversions to and from long, on parameters,
# automatics, constants and call values; the host's single-precision
# arithmetic gives the bytes.
cat >ops.c <<'C'
typedef union {
  float f;
  unsigned long u;
} FU;
void out1(unsigned char b);
void out4(unsigned long w) {
  out1((unsigned char)(w >> 24));
  out1((unsigned char)(w >> 16));
  out1((unsigned char)(w >> 8));
  out1((unsigned char)w);
}
FU fu;
void outf(float f) {
  fu.f = f;
  out4(fu.u);
}
float add(float a, float b) { return a + b; }
float sub(float a, float b) { return a - b; }
float mul(float a, float b) { return a * b; }
float dvd(float a, float b) { return a / b; }
float neg(float a) { return -a; }
unsigned char rel(float a, float b) {
  unsigned char r = 0;
  if (a < b) r |= 1;
  if (a <= b) r |= 2;
  if (a > b) r |= 4;
  if (a >= b) r |= 8;
  if (a == b) r |= 16;
  if (a != b) r |= 32;
  return r;
}
long tol(float a) { return (long)a; }
float froml(long l) { return l; }
void each(float a, float b) {
  float s;
  s = a;
  s += b;
  outf(s);
  outf(add(a, b));
  outf(sub(a, b));
  outf(mul(a, b));
  outf(dvd(a, b));
  outf(neg(a));
  out1(rel(a, b));
}
/* Conversions of values within range of long. */
void conv(float a) {
  out4((unsigned long)tol(a));
  outf(froml(tol(a)));
}
void run(void) {
  each(1.5, 2.25);
  each(-3.0, 0.1);
  each(1e30, 1e-30);
  each(0.0, -0.0);
  each(7.0, 7.0);
  each(123456.7, -0.001);
  each(-8388607.0, 3.0e9);
  conv(1.5);
  conv(-3.0);
  conv(123456.7);
  conv(-8388607.0);
  conv(2.1e9);
  conv(-0.001);
}
C
cat >optarget.c <<'C'
#include "ops.c"
volatile unsigned char LATA @ 0xF63;
void out1(unsigned char b) { LATA = b; }
void main(void) {
  run();
  asm("sleep");
}
C
cat >ophost.c <<'C'
#include <stdio.h>
#include "ops.c"
void out1(unsigned char b) { printf("LATA 0x%02X\n", b); }
int main(void) {
  run();
  return 0;
}
C
if cc -std=c99 -o ophost ophost.c; then
  want=$(./ophost)
  for model in compiled reentrant; do
    for opt in --opt=default --opt=none; do
      rm -f optarget.hex
      if ! timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --std=c90 --double=32 --float=32 --stack="$model" --output=intel -q \
        "$opt" optarget.c >build.out 2>&1 || [ ! -s optarget.hex ]; then
        fail "operators/$model ($opt): $(grep -v '(1262)' build.out | grep -m1 -o '([0-9]*) .*')"
        continue
      fi
      got=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=optarget.hex --out=LATA --max-cycles=20000000 --fill=0xA5 2>&1 </dev/null)
      check "operators/$model ($opt)" "$want|stop sleep" \
        "$(grep '^LATA' <<<"$got" | sed 's/ @[0-9]*$//')|$(tail -1 <<<"$got" | sed 's/ pc=.*//')"
    done
  done
else
  fail "operators: the host program does not compile"
fi

e2e_summary nyx18_fltrun "float routines on the simulator"
