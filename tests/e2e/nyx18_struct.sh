#!/usr/bin/env bash
# Structures by value in whole programs on the simulator: a 7-byte
# structure passed to functions (read there, copied out, changed and
# returned), structures of two bytes and of one byte (which comes back in
# W) passed and returned, under both stack models; under the reentrant one
# also structures on the software stack (an automatic given a call's
# value, a parameter passed on and returned over itself), members of a
# structure (an automatic, a parameter) passed as arguments and a byte
# sum returned, an array of five structures indexed by a byte
# variable (byte and word members written and read back, constant offsets
# from the index, one element copied to another), elements of 1103 and
# 301 bytes at byte indexes (a global, a parameter, an automatic), and
# copies of 300 bytes from RAM and from program memory,
# whose first and last bytes and words are written and read by name (such
# an object lies across banks: no banked access reaches it).
# Each is compiled (also with the lfsr mode the driver passes), assembled
# with and without the assembler's optimizer, linked and run; what the
# program left in RAM is compared.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/compiled" when it runs under that model only)
# | C text | simulator options | the dumps (joined by "|").
T='struct T { unsigned char a; unsigned int b; unsigned char c[4]; };'
S='struct S { unsigned char a; unsigned int b; unsigned char c; };'
cases=(
  "byvalue|$T\nstruct T s = {1, 0x0203, {4, 5, 6, 7}}, t, u;\nunsigned char x;\nunsigned char sum(struct T v) { x = v.a; x += v.c[3]; return x; }\nvoid put(struct T v) { t = v; }\nstruct T bump(struct T v) { v.b = 0x9988; v.a += 0x10; v.c[0] = v.a; return v; }\nvoid main(void) {\n x = sum(s);\n put(s);\n u = bump(s);\n s.c[2] = 0xEE;\n t.a = x;\n}|--dump=_x:1 --dump=_t:7 --dump=_u:7 --dump=_s:7|_x = 08|_t = 08 03 02 04 05 06 07|_u = 11 88 99 11 05 06 07|_s = 01 03 02 04 05 ee 07"
  "small|struct P { unsigned char a, b; } p = {1, 2}, q;\nstruct O { unsigned char a; } o = {7}, r;\nunsigned char x, y;\nstruct P swap(struct P v) { x = v.a; v.a = v.b; v.b = x; return v; }\nstruct O one(struct O v) { v.a += 1; return v; }\nvoid main(void) {\n q = swap(p);\n r = one(o);\n y = r.a;\n}|--dump=_q:2 --dump=_r:1 --dump=_x:1 --dump=_y:1|_q = 02 01|_r = 08|_x = 01|_y = 08"
  "stack/reentrant|$T\nstruct T s = {1, 0x0203, {4, 5, 6, 7}}, t, u, w;\nunsigned char x, y;\nstruct T pass(struct T v) { return v; }\nunsigned char deep(struct T v) { x = v.c[1]; return v.a; }\nunsigned char fwd(struct T v) { return deep(v); }\nstruct T mk(unsigned char k) { struct T r; r = s; r.a = k; r.b = 0x1234; r.c[3] = k; return r; }\nvoid main(void) {\n  struct T l;\n  l = mk(9);\n  t = l;\n  u = pass(s);\n  l.c[1] = 0x77;\n  y = fwd(l);\n  w = pass(l);\n}|--dump=_t:7 --dump=_u:7 --dump=_w:7 --dump=_x:1 --dump=_y:1|_t = 09 34 12 04 05 06 09|_u = 01 03 02 04 05 06 07|_w = 09 34 12 04 77 06 09|_x = 77|_y = 09"
  "members|struct S { unsigned char a; unsigned int b; unsigned char c; unsigned long d; };\nunsigned char r[4];\nunsigned int rw[2];\nunsigned long rl;\nunsigned char g1(unsigned char x) { return x + 1; }\nunsigned int g2(unsigned int x) { return x + 2; }\nunsigned long g4(unsigned long x) { return x + 3; }\nunsigned char g5(unsigned char x, unsigned int y, unsigned char z) { return x + (unsigned char)y + z; }\nvoid f(struct S t) {\n  struct S s;\n  s = t;\n  s.a = 5;\n  s.b = 0x4321;\n  s.c = 6;\n  s.d = 0x11223344;\n  r[0] = g1(s.a);\n  rw[0] = g2(s.b);\n  r[1] = g1(s.c);\n  rl = g4(s.d);\n  r[2] = g5(s.c, s.b, t.a);\n  rw[1] = g2(t.b);\n}\nstruct S gs = {1, 0x0203, 4, 5};\nvoid main(void) { f(gs); }|--dump=_r:3 --dump=_rw:4 --dump=_rl:4|_r = 06 07 28|_rw = 23 43 05 02|_rl = 47 33 22 11"
  "index|$S\nstruct S a[5];\nunsigned char i, x, y;\nunsigned int w, v;\nvoid main(void) {\n for (i = 0; i < 5; i++) { a[i].a = i; w = i; a[i].b = w; a[i].c = 0x40; }\n i = 2;\n a[i].b = 0x1234;\n x = a[i - 1].c;\n y = a[i + 2].a;\n v = a[i].b;\n a[i + 1].c = x;\n a[i - 2].a = a[i + 2].c;\n a[i + 1].b = a[i].b;\n}|--dump=_a:20 --dump=_x:1 --dump=_y:1 --dump=_v:2|_a = 40 00 00 40 01 01 00 40 02 34 12 40 03 34 12 40 04 04 00 40|_x = 40|_y = 04|_v = 34 12"
  "bigelem|struct big { unsigned char k[1100]; unsigned int x; unsigned char y; } a[2];\nstruct mid { unsigned char k[300]; unsigned char y; } m[2];\nunsigned char g, r[6];\nunsigned int rw[3];\nvoid put(unsigned char i, unsigned int v) {\n  a[i].x = v;\n  a[i].y = i + 5;\n  a[i].k[1099] = i + 2;\n  m[i].y = i + 8;\n}\nunsigned int getx(unsigned char n) {\n  unsigned char i;\n  i = n;\n  r[5] = a[i].k[1099];\n  return a[i].x;\n}\nvoid main(void) {\n  put(1, 0x1234);\n  put(0, 0x5678);\n  g = 1;\n  a[g].k[5] = 9;\n  rw[0] = getx(0);\n  rw[1] = a[g].x;\n  r[0] = a[g].y;\n  r[1] = a[g].k[5];\n  g = 0;\n  r[2] = a[g].k[1099];\n  r[3] = a[g].y;\n  r[4] = m[g].y;\n  rw[2] = a[g].x;\n}|--dump=_r:6 --dump=_rw:6|_r = 06 09 02 05 08 02|_rw = 78 56 34 12 78 56"
  "bigword|struct W { unsigned int w; unsigned char k[298]; unsigned int z; } w1, w2;\nunsigned int v, u;\nvoid main(void) {\n w1.w = 0x1234;\n w1.z = 0x5678;\n w2 = w1;\n v = w2.w;\n u = w2.z;\n w1.w = u;\n}|--dump=_v:2 --dump=_u:2 --dump=_w1:2|_v = 34 12|_u = 78 56|_w1 = 78 56"
  "big|struct B { unsigned char k[300]; } b1, b2;\nconst struct B cb = {{1, 2, 3}};\nunsigned char x, y, z;\nvoid main(void) {\n b1.k[299] = 9;\n b1.k[255] = 8;\n b1.k[1] = 3;\n b1.k[0] = 4;\n b2 = b1;\n x = b2.k[299];\n y = b2.k[255];\n b1 = cb;\n z = b1.k[2];\n}|--dump=_x:1 --dump=_y:1 --dump=_z:1 --dump=_b2:2|_x = 09|_y = 08|_z = 03|_b2 = 04 03"
)
# The flow analysis takes a member store of a stack structure for a use of
# the structure (748); the program is sound.
c_quiet=748
for model in compiled reentrant; do
  for mode in "" -MLFSROK; do
    for c in "${cases[@]}"; do
      IFS='|' read -r name text sim want <<<"$c"
      [[ $name == */* && $name != */$model ]] && continue
      name=${name%/*}
      want=${c#*|*|*|}
      # shellcheck disable=SC2086
      c_run NYX18ZQT1 "$name-$model" "$text" "--stack=$model" $mode --- $sim
      got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
      # shellcheck disable=SC2053
      [[ "$st|$got" == 0\|$want ]] || check "$name ($model $mode)" "0|$want" "$st|$got"
    done
  done
done

# An element of 256 bytes or more is beyond the multiplier's one byte: the
# index is not scaled by the size's low byte (the product is left to
# other rows or refused).
c_run NYX18ZQT1 bigelem 'struct B { unsigned char k[300]; } b[2];\nunsigned char i, x;
void main(void) {\n i = 1;\n x = b[i].k[5];\n}'
n=$(cat "$tmp"/c_bigelem/*.as 2>/dev/null | grep -c 'mullw[[:space:]]*low(300)')
check "element of 300 bytes" "0" "$n"

e2e_summary nyx18_struct "structures by value on the simulator"
