#!/usr/bin/env bash
# Operators that become calls of the runtime routines (data/sources/nyx18/rt):
# the routines' module read from a library given to the code generator, as
# the driver passes the shipped runtime, and no module defining them at all,
# which names the routine (2164) instead of stopping on the call's missing
# declaration.  The values of every operator and width are nyx18_exec's.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim libwrite; do
  [ -x "$ORVIK_STAGE/nyx/bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
rt=$ORVIK_SOURCE_DIR/data/sources/nyx18/rt
prog='unsigned int a = 300, b = 7, p, q, r;\nlong sa = -300000L, sb = 7, sq, sr;\n__uint24 t = 70000;\nunsigned char c = 200, cq;\n'
prog+='void main(void) {\n  p = a * b; q = a / b; r = a % b; sq = sa / sb; sr = sa % sb;\n  t %= (__uint24)9; cq = c; cq *= 3;\n}'
dumps=(--dump=_p:2 --dump=_q:2 --dump=_r:2 --dump=_sq:4 --dump=_sr:4 --dump=_t:3 --dump=_cq:1)
want='_p = 34 08|_q = 2a 00|_r = 06 00|_sq = 97 58 ff ff|_sr = ff ff ff ff|_t = 07 00 00|_cq = 58'

c_extra="$rt/mul.c $rt/div.c $rt/mod.c" c_extralib=1
c_run NYX18ZQT1 fromlib "$prog" --stack=compiled --- "${dumps[@]}"
check "routines from a library" "0|$want" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"

c_extra="" c_extralib=0
c_run NYX18ZQT1 none "$prog" --stack=compiled
check "no module defines the routines" "99|2164" "$st|$(msgnums "$tmp/c_none/cg.out" | tr ' ' '\n' | sort -u | paste -sd' ')"
grep -qF 'runtime routine "__wmul" is not defined by any module or library given' "$tmp/c_none/cg.out" ||
  fail "2164 text: $(cat "$tmp/c_none/cg.out")"

# x *= y, x /= y and x %= y whose x is a member or reached through a
# pointer, at every width and signedness (long long on), on operands from
# volatile variables so that nothing folds: the 4- and 8-byte products
# through the "as" routines, which take x's address, the others storing
# x = routine(x, y).  Also an "as" product whose destination's address has
# a side effect (*q++, worked out once), one on an element at a variable
# index, and one whose value is used.  Python gives C's results.
python3 - >"$tmp/cmp.c" 2>"$tmp/cmp.want" <<'PY'
import sys
TYPES = [("signed char", 1, 1), ("unsigned char", 1, 0), ("int", 2, 1), ("unsigned int", 2, 0),
         ("__int24", 3, 1), ("__uint24", 3, 0), ("long", 4, 1), ("unsigned long", 4, 0),
         ("long long", 8, 1), ("unsigned long long", 8, 0)]
def wrap(v, n, s):
    v &= (1 << 8 * n) - 1
    return v - (1 << 8 * n) if s and v >> (8 * n - 1) else v
def cdiv(a, b): return -1 if b == 0 else (abs(a) // abs(b)) * (1 if (a < 0) == (b < 0) else -1)
def cmod(a, b): return a if b == 0 else a - cdiv(a, b) * b
OPS = {"*=": lambda a, b: a * b, "/=": cdiv, "%=": cmod}
decl, body, want = [], [], []
def lit(v, n): return "%d%s" % (v, "LL" if n == 8 else "L" if n == 4 else "")
for t, (c, n, s) in enumerate(TYPES):
    top = 1 << (8 * n - 1)
    pairs = [(-(top - 1) // 3, 7), (top - 5, -3), (-top, -1)] if s else \
        [(2 * top - 3, 3), (top + 11, 255), (12345 % (2 * top), 2 * top - 1)]
    res = []
    decl.append("struct S%d { unsigned char k; %s m; } s%d; %s a%d[3], *p%d, r%d[10]; volatile %s x%d, y%d;"
                % (t, c, t, c, t, t, t, c, t, t))
    body.append("p%d = &a%d[2];" % (t, t))
    k = 0
    for d in ("s%d.m", "*p%d"):
        for op, f in OPS.items():
            x, y = pairs[k % 3]
            body.append("x%d = %s; y%d = %s; %s = x%d; %s %s y%d; r%d[%d] = %s;"
                        % (t, lit(x, n), t, lit(y, n), d % t, t, d % t, op, t, t, k, d % t))
            res.append(wrap(f(wrap(x, n, s), wrap(y, n, s)), n, s))
            k += 1
    if n >= 4:
        # a[0] and a[1] through *q++, a[i] (i = 1 again) and the value of s.m *= y.
        x, y = pairs[0]
        body.append("x%d = %s; y%d = %s; a%d[0] = x%d; a%d[1] = y%d; p%d = a%d; *p%d++ *= y%d; *p%d++ *= x%d; *p%d = y%d;"
                    % (t, lit(x, n), t, lit(y, n), t, t, t, t, t, t, t, t, t, t, t, t))
        body.append("i = 1; a%d[i] *= y%d; s%d.m = y%d; r%d[6] = (s%d.m *= x%d);" % (t, t, t, t, t, t, t))
        body.append("r%d[7] = a%d[0]; r%d[8] = a%d[1]; r%d[9] = a%d[2];" % (t, t, t, t, t, t))
        xy = wrap(x * y, n, s)
        res += [xy, xy, wrap(xy * y, n, s), wrap(y, n, s)]
    else:
        res += [0] * 4
    want.append("_r%d = %s" % (t, " ".join("%02x" % ((v >> (8 * b)) & 255) for v in res for b in range(n))))
print("\n".join(decl))
print("unsigned char i = 1;\nvoid main(void) {\n  " + "\n  ".join(body) + "\n}")
sys.stderr.write("|".join(want) + "\n")
PY
dumps=()
for t in 1 1 2 2 3 3 4 4 8 8; do dumps+=("--dump=_r${#dumps[@]}:$((10 * t))"); done
c_extra="$rt/mul.c $rt/div.c $rt/mod.c $rt/asmul.c $rt/longlong.c" c_extralib=1 c_preqopts=-DNYX18RT_LL c_parnopts=--longlong=on
c_run NYX18ZQT1 compound "$(cat "$tmp/cmp.c")" --stack=compiled --ll=3 --- "${dumps[@]}"
check "compound forms on members and through pointers" "0|$(cat "$tmp/cmp.want")" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
c_extra="" c_extralib=0 c_preqopts="" c_parnopts=""

# The floating-point compound forms on a member, an element at a variable
# index and through a pointer (also *p++) call the "as" routines with the
# destination's address, whose value a further assignment takes; an
# unsigned long becomes a 4-byte float as (u >> 8) * 256.0 + (u & 255),
# a 3-byte one through ___lltoft.  Probe routines stand in for the
# runtime, each leaving a - b plus its own tag on the bit patterns, so the
# routine, its operands and where its value goes show in the result.
for size in 3 4; do
  if [ $size = 4 ]; then t="unsigned long" f=fl opt=-MIEEE_FLT; else t="__uint24" f=ft opt=""; fi
  {
    echo "typedef $t u;"
    k=0
    for o in add sub mul div; do
      k=$((k + 1))
      echo "u __$f$o(u a, u b) { return a - b + 0x${k}00; }"
      echo "u __as$f$o(u *p, u b) { u r; r = *p; r = r - b + 0x${k}10; *p = r; return r; }"
    done
    echo "u __xxtofl(long v) { return v + 0x600; }"
    echo "u __lltoft(unsigned long v) { return v + 0x700; }"
  } >"$tmp/asprobe$size.c"
  prog='struct F { unsigned char k; float m; } s = {0, 2.0}; float a[3] = {4.0, 3.0, 0.5}, *p, y = 1.5, v;
unsigned char i = 1, c; unsigned long ul = 0xFEDCBA98UL; float f;
void main(void) {
  p = &a[2];
  s.m += y; a[i] -= y; *p *= y; p = a; *p++ /= y; if (p == &a[1]) c = 1; v = (s.m += y);
  f = ul;
}'
  want=$(python3 - "$size" <<'PY'
import struct, sys
size = int(sys.argv[1])
m = (1 << 8 * size) - 1
def pat(v):
    b = struct.unpack('<I', struct.pack('<f', v))[0]
    return b if size == 4 else b >> 8
y = pat(1.5)
def op(a, tag): return (a - y + tag) & m
sm = op(op(pat(2.0), 0x110), 0x110)
a = [op(pat(4.0), 0x410), op(pat(3.0), 0x210), op(pat(0.5), 0x310)]
ul = 0xFEDCBA98
if size == 4:
    lo = lambda v: (v + 0x600) & m
    f = (((lo(ul >> 8) - pat(256.0) + 0x300) & m) - lo(ul & 255) + 0x100) & m
else:
    f = (ul + 0x700) & m
b = lambda vs: ' '.join('%02x' % (v >> (8 * i) & 255) for v in vs for i in range(size))
print('|'.join(['_s = 00 ' + b([sm]), '_a = ' + b(a), '_v = ' + b([sm]), '_c = 01', '_f = ' + b([f])]))
PY
)
  c_extra="$tmp/asprobe$size.c"
  # shellcheck disable=SC2086
  c_run NYX18ZQT1 "flas$size" "$prog" --stack=compiled $opt --- --dump=_s:$((size + 1)) --dump=_a:$((3 * size)) \
    --dump=_v:$size --dump=_c:1 --dump=_f:$size
  check "$size-byte compound forms and unsigned long" "0|$want" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
done
c_extra=""

e2e_summary nyx18_rtcall "runtime call"
