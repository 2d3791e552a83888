#!/usr/bin/env bash
# Expressions whose operands are both computed values, in whole programs
# on the simulator: 4-byte values combined and compared with each other
# (each in a scratch register of its own), a shift count in W while the
# shifted constant is loaded, relations used as values (stored wider,
# or-ed into a long, chains of && returned as a byte) and relations
# against computed values, a computed byte as the argument passed in W,
# two calls' values in one expression and as the arguments of a third.
# The operands are a function's parameters, so
# nothing folds; the results are compared with the same C compiled on the
# host.  Compiled and reentrant stack models, each image also after the
# assembler's optimizer.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
command -v cc >/dev/null || { echo "SKIP: no host C compiler"; exit 0; }

# The program: calc fills r and q from its parameters; main calls it on
# one row of operands, the host on each.
body='
u32 r[18]; u8 q[4];
u8 both(u32 x, u32 y) { return x != 0 && y != 0 && x >= y; }
u32 mag3(u8 sign, u32 m, u8 bits) { return ((u32)sign << 31) | (m >> bits); }
u32 inc(u32 x) { return x + 1; }
i32 neg(u32 x) { return -(i32)x; }
u32 sub(u32 x, u32 y) { return x - y; }
u32 widen(u16 x) { return (u32)x << 3; }
u8 ge(u32 x, u32 y) {
  if (x >= y) return 1;
  return 0;
}
u8 wge(u16 x, u16 y) { return ge(widen(x), widen(y)); }
void calc(u32 a, u32 b, u8 n, i32 s) {
  u8 t = s < 0;
  u32 m;
  r[0] = (a >> 1) | (a & 1);
  r[1] = (a + b) - (b >> 3);
  r[2] = (a ^ b) & (a | 5);
  r[3] = 1UL << (n - 1);
  r[4] = (u32)n << (n + 8);
  r[5] = a & ((1UL << n) - 1);
  r[6] = a >= (2UL << n);
  if (b >= (2UL << n)) r[7] = 1; else r[7] = 2;
  r[8] = a | (b != 0);
  r[9] = (u32)0 - (u32)s;
  m = mag3(s < 0, a, n);
  r[10] = m + t;
  r[11] = (a >> n) + (b << 2);
  if ((a >> 20) == 0x123) r[12] = b & 0xFF; else r[12] = ((a >> 7) < (b >> 7)) + 3;
  r[13] = (i32)(a >> 4) < (i32)(b << 1) ? 7 : (u32)((i32)a >= s);
  r[14] = inc(a) + inc(b);
  r[15] = inc(a) < inc(b);
  r[16] = neg(a) >= neg(b);
  r[17] = sub(inc(a), inc(b));
  q[2] = wge(n, n);
  q[3] = wge(n, n + 1);
  q[0] = both(a, b);
  q[1] = both(b, a);
}'
cat >"$tmp/host.c" <<C
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
typedef uint32_t u32; typedef int32_t i32; typedef uint8_t u8; typedef uint16_t u16;
$body
int main(int argc, char **argv) {
  unsigned i;
  (void)argc;
  calc((u32)strtoul(argv[1], 0, 0), (u32)strtoul(argv[2], 0, 0), (u8)atoi(argv[3]), (i32)strtoul(argv[4], 0, 0));
  printf("_r =");
  for (i = 0; i < 4 * 18; i++) printf(" %02x", (unsigned)(r[i / 4] >> (8 * (i % 4)) & 255));
  printf("\n_q = %02x %02x %02x %02x\n", q[0], q[1], q[2], q[3]);
  return 0;
}
C
cc -std=c99 -o "$tmp/host" "$tmp/host.c" || fail "the host program does not compile"
# a | b | n (below 24: every shift stays inside 32 bits) | s (its bit
# pattern)
rows=(
  '0x12345678|0x89ABCDEF|5|0xFFFFFFF9'
  '0|0xFFFFFFFF|1|0x7FFFFFFF'
  '0x80000000|0x80000000|23|0x80000000'
  '0x12300001|0x12300000|22|0'
)
for row in "${rows[@]}"; do
  IFS='|' read -r a b n s <<<"$row"
  want=$("$tmp/host" "$a" "$b" "$n" "$s" | paste -sd '|')
  for model in compiled reentrant; do
    c_run NYX18ZQT1 "valexpr-$model" "typedef unsigned long u32; typedef long i32; typedef unsigned char u8; typedef unsigned u16;\n${body}\nvoid main(void) { calc(${a}UL, ${b}UL, $n, (i32)${s}UL); }" \
      "--stack=$model" --- --dump=_r:72 --dump=_q:4
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "$row ($model)" "0|$want" "$st|$got"
  done
done

e2e_summary nyx18_valexpr "computed operands"
