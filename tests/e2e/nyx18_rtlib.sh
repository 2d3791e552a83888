#!/usr/bin/env bash
# The NYX18 runtime libraries the build compiles and stages in nyx/lib:
# every variant a device can select holds one module per source of
# nyx/sources/nyx18/rt, and together they define every routine the
# runtime headers declare; the variants no device can select, and the
# standard libraries, stay empty.  The driver names the built library for
# each selectable set of options.  A program calling runtime routines by
# their C names, built by nyxc18 alone, links the routines from the staged
# library, writes a HEX file srec_info accepts, and computes on the
# simulator what the host computes.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin" lib="$ORVIK_STAGE/nyx/lib" rt="$ORVIK_SOURCE_DIR/data/sources/nyx18/rt"
for p in nyxc18 preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }
cd "$tmp" || exit 1

# libdir FILE: one line per module, "name: symbol..." (types other than
# defined are marked), read from the library's directory.
libdir() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
n = struct.unpack_from('<H', d, 2)[0]
o = 4
for _ in range(n):
    o += 12
    e = d.index(b'\0', o); name = d[o:e].decode(); o = e + 1
    count = struct.unpack_from('<H', d, o - len(name) - 1 - 10)[0]
    syms = []
    for _ in range(count):
        t = d[o]; e = d.index(b'\0', o + 1)
        syms.append(d[o + 1:e].decode() + ('' if t == 0 else '?%d' % t)); o = e + 1
    print(name + ':', ' '.join(syms))
PY
}

# The modules the sources make, and the routines the headers declare for
# the NYX18 build (their assembly names), the 8-byte ones included: every
# variant holds them, compiled with long long on.
want_modules=$(cd "$rt" && ls *.c | sed 's/\.c$/.parn/' | sort)
declared=$(for h in "$rt"/*.h; do cpp -P -undef -DNYX18RT_LL -I"$rt" "$h"; done 2>/dev/null |
  sed -En 's/^[a-z_0-9 ]+[ *]((__|rt_)[a-zA-Z0-9_]+)\(.*\);$/_\1/p' | sort -u)
[ -n "$declared" ] || fail "no routine declared in $rt"

# "clib double float" of the variants a device can select; keep in step
# with data/nyx18rt.cmake.
built="c90/d24-f24 c90/d32-f24 c90/d32-f32 c99/d32-f32"
for clib in c90 c99; do
  for df in d24-f24 d24-f32 d32-f24 d32-f32; do
    for o in sp sz; do
      name=$clib/nyx18-intlib-mrb-$df-$o.lpp
      if [[ " $built " == *" $clib/$df "* ]]; then
        dir=$(libdir "$lib/$name")
        check "$name: modules" "$want_modules" "$(sed 's/:.*//' <<<"$dir" | sort)"
        check "$name: routines" "" "$(comm -23 <(echo "$declared") <(sed 's/^[^:]*://' <<<"$dir" | tr ' ' '\n' | sort -u))"
        check "$name: every symbol defined" "" "$(grep -o '[^ ]*?[0-9]' <<<"$dir")"
      else
        check "$name: empty" "00000000" "$(od -An -tx1 "$lib/$name" | tr -d ' \n')"
      fi
      check "$clib stdlib $df-$o: empty" "00000000" "$(od -An -tx1 "$lib/$clib/nyx18-stdlib-mrb-$df-$o.lpp" | tr -d ' \n')"
    done
  done
done

# A program of negations and widenings of edge patterns, of integer
# arithmetic and of float arithmetic through the library, each result sent
# to the port byte by byte, and the host's results.  Negation flips the
# sign bit of every pattern, not-a-number included, as the host's float
# negation does; the 24-bit format is the single's top three bytes,
# widened by a zero low byte.
python3 - <<'PY'
import struct
def f32(b): return struct.unpack('<f', struct.pack('<I', b))[0]
def bits(x): return struct.unpack('<I', struct.pack('<f', x))[0]
def neg(b): return b ^ 0x80000000 if f32(b) != f32(b) else bits(-f32(b))
fl = [0x00000000, 0x80000000, 0x3F800000, 0xBFC00000, 0x7F7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00800000, 0x12345678]
ft = [0x000000, 0x800000, 0x3F8000, 0xBFC000, 0x7F7FFF, 0x7F8000, 0x123456]
# (the result's variable, the call, the host's result)
cases = [('r', '__flneg(0x%08XUL)' % b, neg(b)) for b in fl]
cases += [('q', '__ftneg(0x%06XUL)' % b, neg(b << 8) >> 8) for b in ft]
cases += [('r', 'rt_fttofl(0x%06XUL)' % b, bits(f32(b << 8))) for b in ft]
# Products, quotients and remainders the code generator hands to the
# library's routines, on volatile operands (C's truncation toward zero,
# the remainder taking the dividend's sign; a zero divisor as the
# runtime defines it).
def cdiv(a, b): return -1 if b == 0 else (abs(a) // abs(b)) * (1 if (a < 0) == (b < 0) else -1)
def cmod(a, b): return a if b == 0 else a - cdiv(a, b) * b
for x, y in ((300, 211), (65535, 65535), (1234, 0)):
    cases.append(('w', 'wa * wb', (x * y) & 0xFFFF, 'wa = %d; wb = %d; ' % (x, y)))
for x, y in ((-100000, 7), (2147483647, -2), (-5, 0), (123456789, 1000)):
    cases.append(('r', 'la / lb', cdiv(x, y) & 0xFFFFFFFF, 'la = %dL; lb = %dL; ' % (x, y)))
    cases.append(('r', 'la % lb', cmod(x, y) & 0xFFFFFFFF, 'la = %dL; lb = %dL; ' % (x, y)))
# A float multiplied, divided and converted to and from long, in the
# 24-bit format the driver's default float size selects: each result is
# the exact one rounded once to 16 significant bits, ties away from zero,
# its pattern sent (257 * 257 is a tie, -1 / 3 rounds).
from fractions import Fraction as F
def to24(v):
    sign, v = (0x800000 if v < 0 else 0), abs(F(v))
    if v == 0: return sign
    e = 0
    while v >= 2 * 2 ** e: e += 1
    while v < F(2) ** e: e -= 1
    k = int(v / F(2) ** e * 2 ** 15 + F(1, 2))
    if k == 2 ** 16: k, e = k // 2, e + 1
    return sign | (e + 127) << 15 | (k - 2 ** 15)
for a, b in ((F(3, 2), F(-9, 4)), (257, 257)):
    cases.append(('q', '*(__uint24 *)&fr', to24(F(a) * b), 'fa = %s; fb = %s; fr = fa * fb; ' % (float(a), float(b))))
for a, b in ((10, 4), (-1, 3)):
    cases.append(('q', '*(__uint24 *)&fr', to24(F(a) / b), 'fa = %s; fb = %s; fr = fa / fb; ' % (float(a), float(b))))
cases.append(('r', '(unsigned long)(long)fa', -123456 & 0xFFFFFFFF, 'fa = -123456.75; '))
cases.append(('q', '*(__uint24 *)&fr', to24(-16777216), 'la = -16777217L; fr = la; '))
with open('t.c', 'w') as c:
    c.write('volatile unsigned char LATA @ 0xF63;\n'
            'unsigned long __flneg(unsigned long a);\n'
            '__uint24 __ftneg(__uint24 a);\n'
            'unsigned long rt_fttofl(__uint24 a);\n'
            'void out4(unsigned long v) {\n'
            '    LATA = (unsigned char)(v >> 24);\n'
            '    LATA = (unsigned char)(v >> 16);\n'
            '    LATA = (unsigned char)(v >> 8);\n'
            '    LATA = (unsigned char)v;\n'
            '}\n'
            'unsigned long r;\n'
            'unsigned int w;\n'
            'volatile unsigned int wa, wb;\n'
            'volatile long la, lb;\n'
            'volatile float fa, fb;\n'
            'float fr;\n'
            '__uint24 q;\n'
            'void main(void) {\n')
    for case in cases:
        var, call, _ = case[:3]
        c.write('    %s%s = %s;\n    out4(%s);\n' % (case[3] if len(case) > 3 else '', var, call, var))
    c.write('    for (;;)\n        ;\n}\n')
with open('want', 'w') as w:
    for case in cases:
        v = case[2]
        for s in (24, 16, 8, 0): w.write('LATA 0x%02X\n' % ((v >> s) & 255))
PY
want=$(cat want)
out=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel t.c 2>&1)
check "build status" "0" "$?" || echo "$out"
check "build messages" "1262" "$(msgnums <<<"$out")"
srec_info t.hex -Intel >/dev/null 2>&1 || fail "srec_info rejects t.hex"
run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=t.hex --out=LATA --max-cycles=200000 --fill=0xA5 2>&1 </dev/null)
check "run" "$want|stop cycle limit" "$(grep '^LATA' <<<"$run" | sed 's/ @[0-9]*$//')|$(tail -1 <<<"$run" | sed 's/ pc=.*//')"

# The driver asks for the built library for each selectable set of
# options (the intermediate code of t.c serves every C library, as the
# routines' own does).
"$bin/nyxc18" --chip=NYX18ZQ01 --pass1 t.c >/dev/null 2>&1 || fail "--pass1 failed"
while read -r want opts; do
  got=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -v $opts t.parn 2>&1 | grep -o '[^ ]*/nyx18-intlib[^ ]*' | head -1)
  check "library for $opts" "$lib/$want" "$got"
done <<'T'
c90/nyx18-intlib-mrb-d24-f24-sz.lpp --std=c90
c90/nyx18-intlib-mrb-d32-f24-sp.lpp --std=c90 --double=32 --opt=speed
c90/nyx18-intlib-mrb-d32-f32-sz.lpp --std=c90 --float=32 --double=32
c90/nyx18-intlib-mrb-d24-f24-sp.lpp --std=c99 --runtime=+c90lib --float=24 --double=24 --opt=speed
c99/nyx18-intlib-mrb-d32-f32-sz.lpp --std=c99
c99/nyx18-intlib-mrb-d32-f32-sp.lpp --std=c99 --opt=speed
T

# Long long products, quotients and remainders of a program built with
# long long on, from the staged library's 8-byte routines (which every
# variant holds, compiled with long long on): edge values, a zero divisor,
# *= through a pointer (the "as" product), /= on a member, and a store
# through a pointer whose one target is the structure of its member.
python3 - >ll.c 2>ll.want <<'PY'
import sys
M = (1 << 64) - 1
def s64(v): v &= M; return v - (1 << 64) if v >> 63 else v
def cdiv(a, b): return -1 if b == 0 else (abs(a) // abs(b)) * (1 if (a < 0) == (b < 0) else -1)
def cmod(a, b): return a if b == 0 else a - cdiv(a, b) * b
def udiv(a, b): return M if b == 0 else a // b
def umod(a, b): return a if b == 0 else a % b
sp = [(-1234567890123, 98765), (-(1 << 63), -1), ((1 << 63) - 1, -2), (-7, 0), (1 << 40, 3 << 20)]
up = [(M - 58, 4294967311), (M, M), (12345, 0), (1 << 63, 3)]
body, want = [], []
def lit(v): return "(-0x7FFFFFFFFFFFFFFFLL - 1)" if v == -(1 << 63) else "%dLL" % v
for k, (x, y) in enumerate(sp):
    body.append("x = %s; y = %s; r[%d] = x * y; r[%d] = x / y; r[%d] = x %% y;"
                % (lit(x), lit(y), 3 * k, 3 * k + 1, 3 * k + 2))
    want += [s64(x * y), s64(cdiv(x, y)), s64(cmod(x, y))]
for k, (x, y) in enumerate(up):
    body.append("ux = %dULL; uy = %dULL; u[%d] = ux * uy; u[%d] = ux / uy; u[%d] = ux %% uy;"
                % (x, y, 3 * k, 3 * k + 1, 3 * k + 2))
    want += [(x * y) & M, udiv(x, y), umod(x, y)]
x, y = sp[0]
body.append("x = %s; y = %s; a[1] = x; p = &a[1]; *p *= y; r[15] = a[1]; s.m = a[1]; s.m /= x; r[16] = s.m;"
            % (lit(x), lit(y)))
# A pointer whose one target is a structure it points into: the member
# it was given, not the structure's start.
body.append("s.m = y; pm = &s.m; *pm = x; r[17] = s.m;")
want += [s64(x * y), s64(cdiv(s64(x * y), x)), s64(x)]
print("volatile long long x, y; volatile unsigned long long ux, uy; long long r[18], a[2], *p, *pm;\n"
      "unsigned long long u[12];\n"
      "struct { unsigned char k; long long m; } s;\nvoid main(void) {\n  " + "\n  ".join(body) + "\n}")
b = lambda vs: " ".join("%02x" % ((v & M) >> (8 * i) & 255) for v in vs for i in range(8))
sys.stderr.write("_r = %s|_u = %s\n" % (b(want[:15] + want[27:]), b(want[15:27])))
PY
c_libs="$lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp" c_parnopts=--longlong=on
c_run NYX18ZQT1 longlong "$(cat ll.c)" --stack=compiled --ll=3 --- --dump=_r:144 --dump=_u:96
check "long long routines from the library" "0|$(cat ll.want)" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
c_libs="" c_parnopts=""

# Long long to both formats from the staged library (__xotofl, __aotoft,
# __lotoft): zero, ones, the extremes, powers of two, values past 24 and
# past 32 bits whose dropped bits round (the sticky bit decides).  The
# same C built for the host gives the bytes.
if command -v cc >/dev/null; then
  python3 - <<'PY'
vals = [0, 1, -1, 2**24 + 1, 2**24 + 3, -(2**31), 2**32 + 2**8 + 1, 2**40 + 2**16, 2**62 + 2**38 + 1,
        2**63 - 1, -(2**63), 0x0123456789ABCDEF, -0x0123456789ABCDEF]
uvals = [v % 2**64 for v in vals] + [2**64 - 1, 2**63, 2**63 + 2**39 + 1]
n, m = len(vals), len(uvals)
lit = lambda v: '(-0x7FFFFFFFFFFFFFFFLL - 1)' if v == -(2**63) else '%dLL' % v
sv = ', '.join(lit(v) for v in vals)
uv = ', '.join('0x%XULL' % v for v in uvals)
common = '#include "flt.h"\nrt_i64 sv[%d] = {%s};\nrt_u64 uv[%d] = {%s};\n' % (n, sv, m, uv)
body = ''.join('  f[%d] = __xotofl(sv[%d]);\n  t[%d] = __aotoft(sv[%d]);\n' % (k, k, k, k) for k in range(n)) + \
    ''.join('  u[%d] = __lotoft(uv[%d]);\n' % (k, k) for k in range(m))
open('llf.c', 'w').write(common + 'rt_u32 f[%d]; rt_u24 t[%d], u[%d];\nvoid main(void) {\n%s}\n' % (n, n, m, body))
open('llfhost.c', 'w').write('#include <stdio.h>\n' + common +
    'rt_u32 f[%d]; rt_u24 t[%d], u[%d];\n'
    'static void dump(const char *name, const rt_u32 *v, int count, int width) {\n'
    '  int i, b;\n  printf("%%s =", name);\n'
    '  for (i = 0; i < count; i++) for (b = 0; b < width; b++) printf(" %%02x", (unsigned)(v[i] >> (8 * b)) & 255);\n'
    '  printf("\\n");\n}\n'
    'int main(void) {\n%s  dump("_f", f, %d, 4); dump("_t", t, %d, 3); dump("_u", u, %d, 3);\n  return 0;\n}\n'
    % (n, n, m, body, n, n, m))
open('llf.dumps', 'w').write('--dump=_f:%d --dump=_t:%d --dump=_u:%d\n' % (4 * n, 3 * n, 3 * m))
PY
  cc -std=c99 -DNYX18RT_HOST -I"$rt" -o llfhost llfhost.c "$rt/flll.c" "$rt/fltcore.c" ||
    fail "the host build of the long long conversions"
  c_libs="$lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp" c_parnopts=--longlong=on c_preqopts="-DNYX18RT_LL -I$rt"
  c_run NYX18ZQT1 llconv "$(cat llf.c)" --stack=compiled --ll=3 --- $(cat llf.dumps)
  check "long long to the formats from the library" "0|$(./llfhost | paste -sd '|')" \
    "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
  c_libs="" c_parnopts="" c_preqopts=""
fi
# Compound floating-point assignments through pointers and on members,
# which call the "as" routines (the destination's address, stored and
# returned), at 3 bytes, from the staged library; the values are exact,
# so their bytes are known.
python3 - >asf.want <<'PY'
import struct
b = lambda x, w: ' '.join('%02x' % c for c in struct.pack('<f', x)[4 - w:])
print('_rf = %s %s' % (b(7.5, 3), b(1.875, 3)))
PY
c_libs="$lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_run NYX18ZQT1 asfloat "float af[2], *pf, rf[2];
struct { unsigned char k; float f; } s;
void main(void) {
  af[1] = 1.5; pf = &af[1]; *pf += 2.25; *pf *= 2.0; rf[0] = af[1];
  s.f = 7.5; s.f /= 4.0; rf[1] = s.f;
}" --stack=compiled --- --dump=_rf:6
check "float compound assignments through the as routines" "0|$(cat asf.want)" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
c_libs=""
# The same on elements at a variable index, whose address the reentrant
# model pushes for the routine.
python3 - >asfe.want <<'PY'
import struct
b = lambda x: ' '.join('%02x' % c for c in struct.pack('<f', x)[1:])
print('_rf = %s %s %s' % (b(3.25), b(1.5), b(0.375)))
PY
c_libs="$lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
for model in compiled reentrant; do
  c_run NYX18ZQT1 "asfelem-$model" "float af[3], rf[3];
unsigned char i = 1, j = 2;
float x = 0.5;
void main(void) {
  af[i] = 1.5; af[j] = 3.0;
  af[i] += 2.25; af[j] *= x; af[i] -= x; rf[0] = af[i]; rf[1] = af[j];
  af[j] /= 4.0; rf[2] = af[j];
}" "--stack=$model" --- --dump=_rf:9
  check "float compound assignments on elements ($model)" "0|$(cat asfe.want)" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
done
c_libs=""
# A 3-byte float changed by a 4-byte double constant: the constant is
# taken to the float's format before the routine reads it.
c_libs="$lib/c90/nyx18-intlib-mrb-d32-f24-sz.lpp"
c_run NYX18ZQT1 mixfloat "float f, r[4];
void main(void) {
  f = 7.5; f /= 4.0; r[0] = f; f *= 0.5; r[1] = f; f += 0.25; r[2] = f; f -= 1.0; r[3] = f;
}" --stack=compiled -MIEEE_DBL --- --dump=_r:12
check "float changed by a double constant" \
  "0|_r = $(python3 -c "import struct; print(' '.join(struct.pack('<f', x)[1:].hex(' ') for x in (1.875, 0.9375, 1.1875, 0.1875)))")" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
c_libs=""
# The same float changed by doubles whose values the float's format does
# not hold: worked in the double's format and the result narrowed once
# (7.5 / 0.3 is then 25, where the operand narrowed first gives
# 24.9995), on a variable, on a member, by a double variable and in a
# plain assignment; a double call value narrowed to the float.  Python
# gives the bytes: the single rounds to even, the float's format to 16
# significant bits with ties away from zero.
python3 - >mix2.want <<'PY'
import struct
from fractions import Fraction as F
def rnd(v, bits, even):
    v = F(v); s = -1 if v < 0 else 1; v = abs(v)
    if v == 0: return v
    e = 0
    while v >= 2 * F(2) ** e: e += 1
    while v < F(2) ** e: e -= 1
    m = v / F(2) ** e * 2 ** (bits - 1); k = int(m)
    if m - k > F(1, 2) or (m - k == F(1, 2) and (not even or k % 2)): k += 1
    return s * k * F(2) ** e / 2 ** (bits - 1)
fl = lambda v: rnd(v, 24, True)
ft = lambda v: rnd(v, 16, False)
t = fl(F(3, 10))
want = [ft(fl(F(15, 2) / t)), ft(fl(1 + t)), ft(fl(F(3, 2) * t)), ft(fl(F(5, 4) * t)), ft(fl(F(15, 2) / t)), ft(fl(F(2, 3)) * 2)]
assert want[0] == 25 and ft(F(15, 2) / ft(t)) != 25
print('_r = ' + ' '.join(struct.pack('<f', float(v))[1:].hex(' ') for v in want))
PY
c_libs="$lib/c90/nyx18-intlib-mrb-d32-f24-sz.lpp"
c_run NYX18ZQT1 mixfloat2 "float f, r[6];
struct { unsigned char k; float f; } s;
double x;
double twice(double v) { return v * 2.0; }
void main(void) {
  f = 7.5; f /= 0.3; r[0] = f;
  f = 1.0; f += 0.3; r[1] = f;
  s.f = 1.5; s.f *= 0.3; r[2] = s.f;
  f = 1.25; f = f * 0.3; r[3] = f;
  x = 0.3; f = 7.5; f /= x; r[4] = f;
  x = 2.0 / 3.0; r[5] = twice(x);
}" --stack=compiled -MIEEE_DBL --- --dump=_r:18
check "float changed by a double in the double's format" "0|$(cat mix2.want)" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
# Through a pointer and at a variable index the float's "as" routines
# are called, given the double narrowed (exact values here).
c_run NYX18ZQT1 mixfloat3 "float af[2], *pf, r[2];
double x;
volatile unsigned char i;
void main(void) {
  af[1] = 1.5; pf = &af[1]; *pf += 2.0; x = 0.25; *pf *= x; r[0] = af[1];
  i = 0; af[0] = 3.5; af[i] /= 0.5; af[i] -= x; r[1] = af[0];
}" --stack=compiled -MIEEE_DBL --- --dump=_r:6
check "float through a pointer changed by a double" \
  "0|_r = $(python3 -c "import struct; print(' '.join(struct.pack('<f', x)[1:].hex(' ') for x in (0.875, 6.75)))")" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
# A double narrowed inline to the float (a plain variable, and into an
# element): NaNs whose rounding would carry into zero or drop their only
# set bits, quiet and signalling NaNs, infinities, the largest double
# (rounds to infinity) and ties, against rt_fltoft on the same bits built
# for the host.
if command -v cc >/dev/null; then
  python3 - <<'PY'
bits = [0x7FFFFF80, 0xFFFFFFFF, 0x7F800001, 0xFF80007F, 0x7FC00000, 0x7F800100, 0x7F800000,
        0xFF800000, 0x7F7FFFFF, 0x3F800080, 0xBFFFFF80, 0x3F80007F]
body = ''.join(' x.u = 0x%08XUL; d = x.d; f = d; r[%d] = f; r[%d] = d;\n' % (b, 2 * i, 2 * i + 1)
               for i, b in enumerate(bits))
open('narrow.c', 'w').write('union { double d; unsigned long u; } x;\ndouble d;\nfloat f, r[%d];\n'
                            'void main(void) {\n%s}' % (2 * len(bits), body))
open('narrowhost.c', 'w').write(
    '#include <stdio.h>\n#include "flt.h"\nint main(void) {\n static const rt_u32 v[] = {%s};\n'
    ' unsigned i, k;\n printf("_r =");\n for (i = 0; i < sizeof v / sizeof v[0]; i++)\n'
    '  for (k = 0; k < 6; k++) printf(" %%02x", (unsigned)(rt_fltoft(v[i]) >> 8 * (k %% 3)) & 255);\n'
    ' printf("\\n");\n return 0;\n}\n' % ', '.join('0x%08XUL' % b for b in bits))
PY
  cc -DNYX18RT_HOST -I"$rt" -o narrowhost narrowhost.c "$rt/fltcore.c" || fail "the host build of rt_fltoft"
  c_run NYX18ZQT1 narrow "$(cat narrow.c)" --stack=compiled -MIEEE_DBL --- --dump=_r:72
  check "double narrowed inline as rt_fltoft narrows" "0|$(./narrowhost)" \
    "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
fi
c_libs=""
# 4-byte doubles in array elements (at a constant and at a variable
# index), in members (also through a structure pointer) and reached
# through a pointer: stored, read, changed, passed to and returned from a
# function, negated, compared, converted; Python's single arithmetic
# gives the bytes.  The copies alone also run under the reentrant model.
python3 - >dpl.want <<'PY'
import struct
f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
x, y = 1.5, f(0.1)
r2 = f(x + y)
r = [x, y, r2, f(y * 2), 3.25, f(r2 * 2), 6.5, f(f(r2 * 2) * 2), 1.5, f(y + x), f(2.0 / 3), 1 + 4 + 8, 20.0]
print('_r = ' + ' '.join(struct.pack('<f', v).hex(' ') for v in r))
print('_c = ' + ' '.join(struct.pack('<f', v).hex(' ') for v in (x, y, x, 2.5, -1.5, y, y)))
print('_c = ' + ' '.join(struct.pack('<f', v).hex(' ') for v in (y, y, x, x, -2.5, 2.5, y)) +
      '|_cf = ' + ' '.join(struct.pack('<f', v)[1:].hex(' ') for v in (0.75, 0.5)))
PY
c_libs="$lib/c90/nyx18-intlib-mrb-d32-f24-sz.lpp"
c_run NYX18ZQT1 dplaces "double d[4], x, y, *pd, r[13];
struct S { unsigned char k; double d; } s, *ps;
volatile unsigned char i, j;
double twice(double v) { return v * 2.0; }
void main(void) {
  i = 2; j = 3; x = 1.5; y = 0.1;
  d[i] = x; r[0] = d[i];
  d[1] = y; r[1] = d[1];
  s.d = x; s.d += y; r[2] = s.d;
  pd = &d[1]; r[3] = *pd * 2.0;
  *pd = 3.25; r[4] = d[1];
  d[i] = twice(s.d); r[5] = d[i];
  s.d = twice(*pd); r[6] = s.d;
  *pd = twice(d[i]); r[7] = *pd;
  d[i] = -x; r[8] = -d[i];
  ps = &s; ps->d = y; r[9] = ps->d + x;
  d[i] = (double)i; r[10] = d[i] / 3.0;
  d[j] = 0.0; r[11] = 0.0;
  if (d[i] > x) r[11] += 1.0;
  if (s.d != y) r[11] += 2.0;
  if (*pd == d[1]) r[11] += 4.0;
  if (d[j] == 0.0) r[11] += 8.0;
  i = (unsigned char)(d[i] * 10.0); r[12] = i;
}" --stack=compiled -MIEEE_DBL --- --dump=_r:52
check "doubles in elements, members and through pointers" "0|$(sed -n 1p dpl.want)" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
# A table of doubles in program memory, read at a variable and at a
# constant index, into variables, elements, members and arguments.
c_run NYX18ZQT1 dtable "const double cd[3] = {0.1, -2.5, 1e30};
double d[2], r[5];
struct { unsigned char k; double d; } s;
volatile unsigned char i, j;
void main(void) {
  i = 2; j = 0; r[0] = cd[i]; r[1] = cd[1];
  d[i - 1] = cd[0]; r[2] = d[1];
  s.d = cd[i]; r[3] = s.d;
  r[4] = cd[j] + cd[1];
}" --stack=compiled -MIEEE_DBL --- --dump=_r:20
check "doubles from a table in program memory" \
  "0|_r = $(python3 -c "
import struct
f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
print(' '.join(struct.pack('<f', v).hex(' ') for v in (1e30, -2.5, 0.1, 1e30, f(f(0.1) - 2.5))))")" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
c_libs=""
for model in compiled reentrant; do
  c_run NYX18ZQT1 dcopies-$model "double d[4], x, y, *pd, c[7];
struct S { unsigned char k; double d; } s, *ps;
volatile unsigned char i;
void main(void) {
  i = 2; x = 1.5; y = 0.1;
  d[i] = x; c[0] = d[i];
  s.d = y; c[1] = s.d;
  pd = &d[1]; *pd = d[i]; c[2] = d[1];
  *pd = 2.5; c[3] = *pd;
  d[i] = -x; c[4] = d[i];
  ps = &s; c[5] = ps->d;
  d[3] = s.d; c[6] = d[3];
}" --stack=$model -MIEEE_DBL --- --dump=_c:28
  check "double copies ($model)" "0|$(sed -n 2p dpl.want)" \
    "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
  # Doubles and floats as parameters, autos and values (on the software
  # stack under the reentrant model), from and into those places.
  c_run NYX18ZQT1 dcalls-$model "double d[4], x, *pd, c[7];
struct S { unsigned char k; double d; } s;
float f, cf[2];
volatile unsigned char i;
double id(double v) { return v; }
double k(void) { double t; t = -2.5; return t; }
void put(double v) { c[6] = v; }
double cp(double v) { double t; t = v; return id(t); }
float fk(float v) { float t; t = 0.75; cf[1] = v; return t; }
void main(void) {
  i = 2; x = 0.1; pd = &d[1];
  d[i] = id(x); c[0] = d[i];
  s.d = id(d[i]); c[1] = s.d;
  *pd = id(1.5); c[2] = *pd;
  c[3] = cp(*pd);
  c[4] = k();
  put(2.5); c[5] = c[6];
  put(s.d);
  f = 0.5; cf[0] = fk(f);
}" --stack=$model -MIEEE_DBL --- --dump=_c:28 --dump=_cf:6
  check "double parameters and values ($model)" "0|$(sed -n 3p dpl.want)" \
    "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"
done

# Results that fall exactly halfway between two values of their format,
# through the chain: the single keeps the even one (sums, a difference, a
# product), the 24-bit format rounds away from zero.  The same C built
# for the host gives the bytes (the unit test checks its rounding).
if command -v cc >/dev/null; then
  python3 - <<'PY'
ties = [('__fladd', 0x3F800000, 0x33800000), ('__fladd', 0x3F800000, 0x34400000),
        ('__fladd', 0x3F800001, 0x33800000), ('__flsub', 0x3F800000, 0x33000000),
        ('__flmul', 0x3F800800, 0x3F800800), ('__flsub', 0xBF800001, 0x33800000),
        ('__ftadd', 0x3F8000, 0x378000), ('__ftsub', 0x3F8000, 0x370000),
        ('__ftmul', 0x3F8080, 0x3F8080), ('__ftsub', 0xBF8000, 0x378000)]
body = ''.join(' out4(%s(0x%XUL, 0x%XUL));\n' % t for t in ties)
for name, prefix, tail in (('tie.c', 'volatile unsigned char LATA @ 0xF63;\n#include "flt.h"\n'
                            'void out4(rt_u32 v) {\n LATA = (unsigned char)(v >> 24);\n'
                            ' LATA = (unsigned char)(v >> 16);\n LATA = (unsigned char)(v >> 8);\n'
                            ' LATA = (unsigned char)v;\n}\nvoid main(void) {\n', ' asm("sleep");\n}\n'),
                           ('tiehost.c', '#include <stdio.h>\n#include "flt.h"\nvoid out4(rt_u32 v) {\n int s;\n'
                            ' for (s = 24; s >= 0; s -= 8) printf("LATA 0x%02X\\n", (unsigned)(v >> s) & 255);\n}\n'
                            'int main(void) {\n', ' return 0;\n}\n')):
    open(name, 'w').write(prefix + body + tail)
PY
  cc -DNYX18RT_HOST -I"$rt" -o tiehost tiehost.c "$rt/fladd.c" "$rt/flmul.c" "$rt/fltcore.c" ||
    fail "the host build of the floating-point routines"
  want=$(./tiehost)
  out=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --std=c90 --float=32 --double=32 -I"$rt" --output=intel tie.c 2>&1)
  check "halfway results: build status" "0" "$?" || echo "$out"
  run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=tie.hex --out=LATA --max-cycles=2000000 --fill=0xA5 2>&1 </dev/null)
  check "halfway results: run" "$want|stop sleep" \
    "$(grep '^LATA' <<<"$run" | sed 's/ @[0-9]*$//')|$(tail -1 <<<"$run" | sed 's/ pc=.*//')"
fi

e2e_summary nyx18_rtlib "runtime library"
