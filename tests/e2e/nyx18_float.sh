#!/usr/bin/env bash
# Floating-point constants, copies, negation and the conversions between
# the two formats in whole programs on the
# simulator, in the 3-byte format (the default) and the 4-byte IEEE single
# (float under -MIEEE_FLT, double under -MIEEE_DBL).  The stored bytes are
# compared with Python's IEEE single: its four bytes at 4 bytes, its upper
# three rounded to nearest (ties away from zero) at 3.  Compiled and
# reentrant stack models, each image also after the assembler's optimizer.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }

# Constants: exact in 15 mantissa bits, ones that round (up and down, a
# carry into the exponent), the largest and smallest normal, zeros.
consts=(1.5 -0.375 1024.5 3.0517578125e-05 0.1 -2.7182818 65535.0 1.99999 3.4e38 1.2e-38 0.0 -0.0)
# expect SIZE VALUE...: the bytes of each VALUE, of its copy and of its
# negation (the sign bit flipped, zeros too).
expect() {
  python3 - "$@" <<'PY'
import struct, sys
size = int(sys.argv[1])
def pattern(v):
    b = struct.unpack('<I', struct.pack('<f', v))[0]
    if size == 4:
        return b
    e, m = (b >> 23) & 255, b & 0x7FFFFF
    if e == 0:
        return 0
    if m > 0x7FFF7F:
        r = (e + 1) << 15
    else:
        r = (e << 15) | ((m + 0x80) >> 8)
    return r | (0x800000 if b >> 31 else 0)
def text(p):
    return ' '.join('%02x' % ((p >> (8 * k)) & 255) for k in range(size))
out = []
for i, v in enumerate(sys.argv[2:]):
    p = pattern(float(v))
    n = p ^ (1 << (8 * size - 1))
    out += ['_a%d = %s' % (i, text(p)), '_b%d = %s' % (i, text(p)), '_n%d = %s' % (i, text(n))]
print('|'.join(out))
PY
}

for fmt in "float|3|" "float|4|-MIEEE_FLT" "double|4|-MIEEE_DBL" "double|3|"; do
  IFS='|' read -r type size opt <<<"$fmt"
  decl="" body="" dumps=()
  for i in "${!consts[@]}"; do
    decl+="$type a$i, b$i, n$i;\n"
    body+="a$i = ${consts[$i]}; b$i = a$i; n$i = -b$i;\n"
    dumps+=("--dump=_a$i:$size" "--dump=_b$i:$size" "--dump=_n$i:$size")
  done
  want=$(expect "$size" "${consts[@]}")
  for model in compiled reentrant; do
    # shellcheck disable=SC2086
    c_run NYX18ZQT1 "flt$size$type-$model" "${decl}void main(void) {\n${body}}" "--stack=$model" $opt --- "${dumps[@]}"
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "$type of $size bytes ($model)" "0|$want" "$st|$got"
  done
done

# Between the formats (3-byte float, 4-byte double): each constant as a
# double narrowed to a float (rounded as constants round) and widened
# back, and as a float widened to a double.
decl="" body="" dumps=()
for i in "${!consts[@]}"; do
  decl+="double d$i, w$i; float f$i, n$i;\n"
  body+="d$i = ${consts[$i]}; n$i = d$i; f$i = ${consts[$i]}; w$i = f$i;\n"
  dumps+=("--dump=_n$i:3" "--dump=_w$i:4")
done
want=$(python3 - "${consts[@]}" <<'PY'
import struct, sys
out = []
for i, v in enumerate(sys.argv[1:]):
    b = struct.unpack('<I', struct.pack('<f', float(v)))[0]
    e, m = (b >> 23) & 255, b & 0x7FFFFF
    # A narrowed zero keeps its sign (a constant zero of 3 bytes has none).
    n = (0 if e == 0 else (e + 1) << 15 if m > 0x7FFF7F else (e << 15) | ((m + 0x80) >> 8)) | (b >> 31) << 23
    out += ['_n%d = %s' % (i, ' '.join('%02x' % (n >> (8 * k) & 255) for k in range(3))),
            '_w%d = %s' % (i, ' '.join('%02x' % (((n if e else 0) << 8) >> (8 * k) & 255) for k in range(4)))]
print('|'.join(out))
PY
)
for model in compiled reentrant; do
  c_run NYX18ZQT1 "fltconv-$model" "${decl}void main(void) {\n${body}}" "--stack=$model" -MIEEE_DBL --- "${dumps[@]}"
  got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
  check "between the formats ($model)" "0|$want" "$st|$got"
done

e2e_summary nyx18_float "floating point on the simulator"
