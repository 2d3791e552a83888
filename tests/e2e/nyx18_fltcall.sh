#!/usr/bin/env bash
# Floating-point operators through the runtime's routines, in the 3-byte
# format and in the 4-byte one (-MIEEE_FLT): which routine each operator,
# relation and conversion calls, its operands' order and where its value
# goes.  Probe routines compiled in the same run stand in for the runtime:
# each returns a - b plus its own tag on the bit patterns (so the routine
# and the order show in the result), the relations compare the patterns
# (the order of positive values), the conversions add a tag.  Python gives
# the patterns.  Each image also runs after the assembler's optimizer.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }

cat >"$tmp/probe3.c" <<'C'
typedef __uint24 u24;
u24 __ftadd(u24 a, u24 b) { return a - b + 0x100; }
u24 __ftsub(u24 a, u24 b) { return a - b + 0x200; }
u24 __ftmul(u24 a, u24 b) { return a - b + 0x300; }
u24 __ftdiv(u24 a, u24 b) { return a - b + 0x400; }
unsigned char __ftge(u24 a, u24 b) { if (a >= b) return 1; return 0; }
long __fttol(u24 a) { long r; r = a; return r + 0x500; }
u24 __awtoft(int v) { u24 r; r = v; return r + 0x600; }
u24 __lbtoft(unsigned char v) { u24 r; r = v; return r + 0x700; }
u24 __altoft(long v) { u24 r; r = v; return r + 0x800; }
C
cat >"$tmp/probe4.c" <<'C'
typedef unsigned long u32;
u32 __fladd(u32 a, u32 b) { return a - b + 0x100; }
u32 __flsub(u32 a, u32 b) { return a - b + 0x200; }
u32 __flmul(u32 a, u32 b) { return a - b + 0x300; }
u32 __fldiv(u32 a, u32 b) { return a - b + 0x400; }
unsigned char __flge(u32 a, u32 b) { if (a >= b) return 1; return 0; }
unsigned char __fleq(u32 a, u32 b) { if (a == b) return 1; return 0; }
long __fltol(u32 a) { return a + 0x500; }
u32 __xxtofl(long v) { return v + 0x600; }
C

# The relations set one bit each in g (as branches) and h (against
# constants); rel holds a relation's value.
prog='float x = 2.0, y = 1.5, z, c1, c2, c3, c4, d1, d2, d3, c5, c6, c7, e1, e2;
int i, iv = -3; long l, lv = 100000; unsigned char g, h, uc = 200, rel;
void main(void) {
  c1 = x + y; c2 = x - y; c3 = x * y; c4 = x / y;
  d1 = x; d1 -= y; d2 = y; d2 /= x; d3 = y; d3 *= 3.0;
  g = 0; h = 0;
  if (x < y) g |= 1;
  if (x >= y) g |= 2;
  if (x > y) g |= 4;
  if (x <= y) g |= 8;
  if (x == y) g |= 16;
  if (x != y) g |= 32;
  if (x == x) g |= 64;
  if (z == 0.0) h |= 1;
  if (x != 0.0) h |= 2;
  if (y < 1.75) h |= 4;
  if (y > 1.75) h |= 8;
  rel = (x > y);
  i = x; l = y;
  c5 = iv; c6 = uc; c7 = lv;
  e1 = -y / x; e2 = (x + y) / (float)iv;
}'
vars=(c1 c2 c3 c4 d1 d2 d3 g h rel i l c5 c6 c7 e1 e2)
for fmt in "3|probe3.c|" "4|probe4.c|-MIEEE_FLT"; do
  IFS='|' read -r size probe opt <<<"$fmt"
  dumps=()
  for v in "${vars[@]}"; do
    case $v in g|h|rel) n=1 ;; i) n=2 ;; l) n=4 ;; *) n=$size ;; esac
    dumps+=("--dump=_$v:$n")
  done
  want=$(python3 - "$size" <<'PY'
import struct, sys
size = int(sys.argv[1])
def pat(v):
    b = struct.unpack('<I', struct.pack('<f', v))[0]
    if size == 4:
        return b
    e, m = (b >> 23) & 255, b & 0x7FFFFF
    return (b >> 8) if (m & 0xFF) == 0 and e else None
x, y, three = pat(2.0), pat(1.5), pat(3.0)
mask = (1 << (8 * size)) - 1
def op(a, b, tag):
    return (a - b + tag) & mask
r = [op(x, y, 0x100), op(x, y, 0x200), op(x, y, 0x300), op(x, y, 0x400),
     op(x, y, 0x200), op(y, x, 0x400), op(y, three, 0x300),
     2 | 4 | 32 | 64, 1 | 2 | 4, 1,
     (x + 0x500) & 0xFFFF, (y + 0x500) & 0xFFFFFFFF]
if size == 4:
    r += [(-3 + 0x600) & mask, 200 + 0x600, 100000 + 0x600]
else:
    r += [(-3 + 0x600) & mask, 200 + 0x700, 100000 + 0x800]
# A negated operand, and a sum over a converted integer (quotients: the
# optimizer may swap the operands of * and +, never of /).
r += [op(y ^ (1 << (8 * size - 1)), x, 0x400), op(op(x, y, 0x100), (-3 + 0x600) & mask, 0x400)]
sizes = [size] * 7 + [1, 1, 1, 2, 4] + [size] * 5
names = ['c1', 'c2', 'c3', 'c4', 'd1', 'd2', 'd3', 'g', 'h', 'rel', 'i', 'l', 'c5', 'c6', 'c7', 'e1', 'e2']
print('|'.join('_%s = %s' % (n, ' '.join('%02x' % ((v >> (8 * k)) & 255) for k in range(s)))
               for n, v, s in zip(names, r, sizes)))
PY
)
  c_extra="$tmp/$probe"
  # shellcheck disable=SC2086
  c_run NYX18ZQT1 "fltcall$size" "$prog" --stack=compiled $opt --- "${dumps[@]}"
  check "$size-byte format" "0|$want" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
done

e2e_summary nyx18_fltcall "floating-point runtime call"
