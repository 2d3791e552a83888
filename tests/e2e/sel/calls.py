#!/usr/bin/env python3
"""Calls run on the simulator: arguments of one to four bytes in every
position (the first byte parameter in W under the compiled model, all of
them pushed on the software stack under the reentrant one), values
returned at each size and read back by the caller, recursion, variadic
callees, switches on call values, one program per case and model, each
image plain and after asnyx18 -O.  The dumps of the globals after the run
are the results.  Beside them, the parameter block sizes of the listing
under size floors (-N).
"""
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pipe18  # noqa: E402

DECLS = """volatile unsigned char LATA @ 0xF63;
unsigned char b1, b2, gb; unsigned int w2; short long t3; long l4;
"""

OPERANDS = """
unsigned char xb, yb, xz, cnt, ob1, ob2, ob3, ob4, ob5, ob6, ob7, ob9, ob10, ob11, ob12, ob13, ob14, ob15;
int ow13; long ol9; unsigned char xs, xu, ob16, ob17, ob19; signed char sx, sy, ob18;
int xw, yw, ow1, ow2, ow3, ow4, ow5, ow6, ow7, ow8, ow9, ow10, ow11, ow12, ok2, ok4;
unsigned short long xt, ot1, ot2, ot3, ok3;
long xl, yl, ol1, ol2, ol3, ol4, ol5, ol6, ol7, ol8, ok1, ok5;
unsigned char oz1, oz2, oz3, oz4, op1, op4, op5, op6, op7, op8; int op2; long op3;
unsigned char cb(void) { return yb; }
int cw(void) { return yw; }
unsigned short long ct(void) { return 0x123456; }
long cl(void) { return yl; }
unsigned char cc(void) { cnt++; return 1; }
signed char cs(void) { return -5; }
void prm(unsigned char a, int b, long c) {
  op1 = xb - a; op2 = b + xw; op3 = xl - c; op4 = xw < b; op5 = c != xl;
  if (a > xb) op6 = 1; else op6 = 2;
  op7 = b ? a : 3; op8 = xb; op8 += a;
}
void main(void) {
  xb = 0x5A; yb = 0x0F; xz = 0; xw = -300; yw = 0x1234; xl = 0x10000; yl = -2; xt = 0xFFFFFE;
  ob1 = xb + cb(); ob2 = xb - cb(); ob3 = xb & cb(); ob4 = xb | cb(); ob5 = xb ^ cb();
  ob6 = xb << (cb() - 13); ob7 = xb >> (cb() - 13); ob9 = cb() == 15;
  ob10 = xb && cb(); ob11 = xz || cb(); ob12 = xb ? cb() : 1; ob13 = ~cb(); ob14 = -cb(); ob15 = !cb();
  ow1 = xw + cw(); ow2 = xw - cw(); ow3 = xw & cw(); ow4 = xw | cw(); ow5 = xw ^ cw();
  ow6 = xw < cw(); ow7 = cw() >= xw; ow8 = xw > cw(); ow9 = xw; ow9 -= cw(); ow10 = xw ? cw() : 7;
  ow11 = cw() >> 4; ow12 = xw << (cb() - 13);
  ol1 = xl + cl(); ol2 = xl - cl(); ol3 = xl & cl(); ol4 = xl | cl(); ol5 = xl ^ cl();
  ol6 = cl() < xl; ol7 = xl; ol7 += cl(); ol8 = cl() != yl; ow13 = cb(); ol9 = cs();
  xs = 0x21; ob16 = (xs <<= cb() - 13); xu = 0x90; ob17 = (xu >>= cb() - 13);
  sx = -64; ob18 = (sx >>= cb() - 13); sy = -64; ob19 = sy >> (cb() - 13);
  ot1 = xt + ct(); ot2 = xt - ct(); ot3 = xt > ct();
  ok1 = xl && 3; ok2 = xw || 0; ok3 = 5 && xt; ok4 = xz && 7; ok5 = 0 || xz;
  oz1 = xz && cc(); oz2 = xb || cc(); oz3 = xb && cc(); oz4 = xz || cc();
  prm(0x10, 1000, 0x12345);
}"""
OPERANDS_WANT = {
    "_ob1": "69", "_ob2": "4b", "_ob3": "0a", "_ob4": "5f", "_ob5": "55", "_ob6": "68", "_ob7": "16",
    "_ob9": "01", "_ob10": "01", "_ob11": "01", "_ob12": "0f", "_ob13": "f0", "_ob14": "f1", "_ob15": "00",
    "_ow1": "08 11", "_ow2": "a0 ec", "_ow3": "14 12", "_ow4": "f4 fe", "_ow5": "e0 ec", "_ow6": "01 00", "_ow7": "01 00",
    "_ow8": "00 00", "_ow9": "a0 ec", "_ow10": "34 12", "_ow11": "23 01", "_ow12": "50 fb", "_ow13": "0f 00", "_ol9": "fb ff ff ff",
    "_xs": "84", "_ob16": "84", "_xu": "24", "_ob17": "24", "_sx": "f0", "_ob18": "f0", "_ob19": "f0",
    "_ol1": "fe ff 00 00", "_ol2": "02 00 01 00", "_ol3": "00 00 01 00", "_ol4": "fe ff ff ff", "_ol5": "fe ff fe ff",
    "_ol6": "01 00 00 00", "_ol7": "fe ff 00 00", "_ol8": "00 00 00 00",
    "_ot1": "54 34 12", "_ot2": "a8 cb ed", "_ot3": "01 00 00",
    "_ok1": "01 00 00 00", "_ok2": "01 00", "_ok3": "01 00 00", "_ok4": "00 00", "_ok5": "00 00 00 00",
    "_oz1": "00", "_oz2": "01", "_oz3": "01", "_oz4": "01", "_cnt": "02",
    "_op1": "4a", "_op2": "bc 02", "_op3": "bb dc ff ff", "_op4": "01", "_op5": "01", "_op6": "02", "_op7": "10", "_op8": "6a",
}
# Calls through pointers to reentrant functions: the arguments pushed, the
# value read and the pushed bytes dropped as for a direct call; pointers in
# globals and on the software stack with two targets each (LATA reads 0,
# so the second runs), a pointer parameter, a variadic target (its byte
# value survives the removal of the pushed bytes, also when called
# directly), call values through pointers as arguments of another call.
PTR_REENT = """
unsigned char sel, r1, r2, r3; unsigned int rw, rw2; long rl, rl2;
typedef unsigned int (*WF)(unsigned int);
unsigned char (*gp)(unsigned char, unsigned char);
long (*lp)(unsigned char, long);
unsigned char first(unsigned char a, unsigned char b) { gb = b; return a; }
unsigned char second(unsigned char a, unsigned char b) { gb = a; return b; }
unsigned int idw(unsigned int x) { return x; }
unsigned int notw(unsigned int x) { return ~x; }
long idl(unsigned char a, long x) { r3 = a; return x; }
long negl(unsigned char a, long x) { r3 = a; r3 += 1; return -x; }
unsigned char va1(unsigned char n, ...) { r2 = n; return 0x61; }
unsigned char va2(unsigned char n, ...) { r2 = n; r2 += 0x10; return 0x62; }
unsigned int apply(WF f, unsigned int v) { return f(v); }
long mk(void) { return 0x01020304; }
long mk2(void) { return 0x05060708; }
long two(unsigned int a, long b) { rw2 = a; return b; }
void main(void) {
  WF loc;
  unsigned char (*vp)(unsigned char, ...);
  long (*mp)(void);
  sel = LATA;
  if (sel) { gp = first; lp = idl; } else { gp = second; lp = negl; }
  b1 = gp(0x31, 0x5C); t3 = gb;
  rl = lp(7, 0x11223344);
  loc = sel ? idw : notw;
  w2 = loc(0x1234);
  vp = sel ? va1 : va2;
  r1 = vp(5, 1, 2);
  rw = apply(loc, 0x00FF);
  mp = sel ? mk : mk2;
  rl2 = two(loc(0x0F0F), mp());
  b2 = va1(9);
}"""
PTR_REENT_WANT = {"_b1": "5c", "_b2": "61", "_r1": "62", "_r2": "09", "_r3": "08", "_t3": "31 00 00",
                  "_w2": "cb ed", "_rw": "00 ff", "_rw2": "f0 f0", "_rl": "bc cc dd ee", "_rl2": "08 07 06 05"}

# name | models | C text after DECLS | dumps wanted (symbol: bytes, low first)
# [| code generator options]
CASES = [
    ("mixed", ("compiled", "reentrant"), """
unsigned char f1(unsigned char a) { return a; }
unsigned int f2(unsigned char a, unsigned int b) { b1 = a; return b; }
short long f3(unsigned int b, short long c, unsigned char d) { b2 = d; w2 = b; return c; }
long f4(unsigned char a, unsigned int b, short long c, long d) { b1 = a; w2 = b; t3 = c; return d; }
void main(void) {
  b2 = f1(0x5A); LATA = b2;
  w2 = 0x1234; w2 = f2(7, w2);
  t3 = 0x345678; t3 = f3(0xBEEF, t3, 0x81);
  l4 = 0x11223344; l4 = f4(0xC3, 0x0102, 0x0A0B0C, l4);
}""", {"_b1": "c3", "_b2": "81", "_w2": "02 01", "_t3": "0c 0b 0a", "_l4": "44 33 22 11"}),
    ("wfirst", ("compiled", "reentrant"), """
unsigned char pick(unsigned char a, unsigned char b) { return b; }
unsigned char first(unsigned char a, unsigned char b) { return a; }
void main(void) { b1 = 0x21; b1 = pick(b1, 0x42); b2 = first(0x99, b1); }""", {"_b1": "42", "_b2": "99"}),
    ("switch", ("compiled", "reentrant"), """
volatile unsigned char v1; volatile unsigned int v2;
unsigned char sw(unsigned char x) { switch (x) { case 3: return 1; case 5: return 2; case 9: return 3; default: return 4; } }
void main(void) {
  v1 = 9;
  b1 = sw(5); b2 = sw(6);
  v2 = 0x0203;
  switch (v2) { case 0x0103: w2 = 1; break; case 0x0203: w2 = 2; break; case 0x0204: w2 = 3; break; default: w2 = 4; }
  v2 = 0x0303;
  switch (v2) { case 0x0103: t3 = 1; break; case 0x0203: t3 = 2; break; default: t3 = 4; }
  switch (v1) { case 3: l4 = 1; break; case 9: l4 = 9; break; }
}""", {"_b1": "02", "_b2": "04", "_w2": "02 00", "_t3": "04 00 00", "_l4": "09 00 00 00"}),
    ("pointer-asm", ("compiled",), """
void (*fp)(void);
unsigned char (*gp)(unsigned char);
unsigned char b3;
void h(void) { b1 = 0x66; }
unsigned char twice(unsigned char a) { b2 = a; return 0x5C; }
void main(void) {
  fp = h; fp();
  gp = twice; b3 = gp(0x31);
  asm("movlw 0x42");
  asm("movff wreg,_t3");
}""", {"_b1": "66", "_b2": "31", "_b3": "5c", "_t3": "42 00 00"},
     # Code pointers of two bytes: the device's 64K of program memory make
     # them three, and the three-byte call rows come with the pointer work.
     ("-Promsize=0x8000",)),
    ("nested", ("compiled", "reentrant"), """
unsigned char inner(unsigned char a) { return a; }
unsigned int outer(unsigned int x) { b1 = inner(0x77); return x; }
void main(void) { w2 = outer(0x4321); b2 = inner(b1); }""", {"_b1": "77", "_b2": "77", "_w2": "21 43"}),
    # Recursion keeps each call's parameter and locals in its own frame;
    # the helpers work in globals (a stack operand of an arithmetic
    # operator is another row set), and the product is repeated addition.
    ("recursion", ("reentrant",), """
unsigned char gn; unsigned int gr, gt; unsigned long ga, gres, f10;
unsigned int fib(unsigned char n) {
  unsigned int a;
  gn = n;
  if (gn < 2) { gr = gn; return gr; }
  gn--; a = fib(gn);
  gn = n; gn -= 2; gr = fib(gn);
  gt = a; gr += gt;
  return gr;
}
unsigned long mul(unsigned long a, unsigned char b) {
  ga = a; gb = b; gres = 0;
  while (gb != 0) { gres += ga; gb--; }
  return gres;
}
unsigned long fact(unsigned char n) {
  unsigned long r;
  gn = n;
  if (gn == 0) return 1;
  gn--; r = fact(gn);
  return mul(r, n);
}
void main(void) { w2 = fib(10); f10 = fact(10); }""", {"_w2": "37 00", "_f10": "00 5f 37 00"}),
    # Values wider than the arguments (the caller reserves the room), a
    # local kept across a call, a parameter copied within the frame.
    ("frames", ("reentrant",), """
long mk(void) { long v; v = 0x01020304; return v; }
long wid(unsigned char x) { b2 = x; return 0x55667788; }
unsigned int keep(unsigned int x) { unsigned int y; unsigned char z; y = x; z = 3; b1 = z; return y; }
void main(void) {
  unsigned int loc; unsigned char c;
  c = 0x6E;
  l4 = mk(); gb = c;
  loc = keep(0xABCD); w2 = loc;
  t3 = 0x10203; l4 = wid(c);
}""", {"_b1": "03", "_b2": "6e", "_gb": "6e", "_w2": "cd ab", "_l4": "88 77 66 55"}),
    # A parameter returned: the value's place overlaps the parameters (the
    # bytes are copied in the order the overlap needs).
    ("params", ("compiled", "reentrant"), """
unsigned int r2; short long r3; long r4;
unsigned char p1(unsigned char a, unsigned char b) { return b; }
unsigned int p2(unsigned char a, unsigned int b) { return b; }
short long p3(unsigned char a, short long b) { return b; }
long p4(unsigned char a, long b) { return b; }
unsigned int p5(unsigned int a) { return a; }
void main(void) {
  b1 = p1(1, 0x5A); r2 = p2(7, 0x1234); r3 = p3(9, 0x345678); r4 = p4(3, 0x11223344); w2 = p5(0xBEEF);
}""", {"_b1": "5a", "_r2": "34 12", "_r3": "78 56 34", "_r4": "44 33 22 11", "_w2": "ef be"}),
    # A variadic callee removes the pushed bytes and their count itself.
    ("variadic", ("reentrant",), """
unsigned char va(unsigned char n, ...) { b1 = n; return n; }
unsigned int vw(unsigned int n, ...) { w2 = n; return 0x4321; }
long vl(unsigned char n, ...) { b2 = n; return 0x0A0B0C0D; }
void vv(unsigned char n, ...) { gb = n; }
void main(void) {
  unsigned int loc;
  b2 = va(3, 0x11, 0x2233);
  loc = vw(0x1234, 5); w2 = loc;
  l4 = vl(9);
  vv(0x44, 1, 2);
}""", {"_b1": "03", "_b2": "09", "_gb": "44", "_w2": "21 43", "_l4": "0d 0c 0b 0a"}),
    # Call values as arguments of an outer call: a wider value moves down
    # over the inner call's pushed bytes (a variadic inner callee has
    # removed them itself).
    ("call-args", ("reentrant",), """
unsigned int w1; long l1;
unsigned int id2(unsigned int x) { return x; }
long id4(long x) { return x; }
long mk(void) { return 0x01020304; }
unsigned int va(unsigned char n, ...) { b2 = n; return 0x5566; }
long two(unsigned int a, long b) { w2 = a; return b; }
void main(void) {
  l1 = two(id2(0x1234), id4(0x0A0B0C0D)); w1 = w2;
  l4 = two(va(7, 1), mk());
}""", {"_w1": "34 12", "_l1": "0d 0c 0b 0a", "_w2": "66 55", "_l4": "04 03 02 01", "_b2": "07"}),
    # The switch code reads its selector once per tested byte: a call's
    # value goes into a temporary first; a two-byte constant selector.
    ("switch-values", ("compiled", "reentrant"), """
unsigned char g1(unsigned char a) { return a; }
unsigned int g2(unsigned int a) { return a; }
void main(void) {
  switch (g1(5)) { case 3: b1 = 1; break; case 5: b1 = 2; break; default: b1 = 3; }
  switch (g2(0x0203)) { case 0x0103: w2 = 1; break; case 0x0203: w2 = 2; break; default: w2 = 3; }
  switch (0x0203) { case 0x0103: t3 = 1; break; case 0x0203: t3 = 2; break; default: t3 = 3; }
  switch (g1(7)) { case 3: l4 = 1; break; case 5: l4 = 2; break; default: l4 = 3; }
}""", {"_b1": "02", "_w2": "02 00", "_t3": "02 00 00", "_l4": "03 00 00 00"}),
    # ?: as a value inside larger expressions, also where the optimiser
    # knows the condition (a jump on 0 then disappears).
    ("quest-values", ("compiled",), """
unsigned char c; volatile unsigned char vc; unsigned int w1;
unsigned int g(unsigned char x) { return x ? 0x1234 : 0x5678; }
void main(void) {
  c = 1; b1 = 3 + (c ? 4 : 5);
  c = 0; b2 = 3 + (c ? 4 : 5);
  vc = 0;
  w1 = 0x100 + (vc ? 0x200 : 0x300);
  w2 = g(vc);
  l4 = vc ? 1 : 0x10000;
  t3 = w1;
}""", {"_b1": "07", "_b2": "08", "_w2": "78 56", "_t3": "00 04 00", "_l4": "00 00 01 00"}),
    # Call results and parameters as operands of the operators (a call's
    # value goes into a temporary first), the operands of && and || still
    # evaluated only when needed; && and || with a constant operand as
    # values of every size.
    ("operands", ("compiled", "reentrant"), OPERANDS, OPERANDS_WANT),
    ("operands-Og9", ("compiled", "reentrant"), OPERANDS, OPERANDS_WANT, ("-Og9",)),
    # Several arguments through pointers under either model: the stores
    # to the pointer's own parameters go to its target's (compiled), or
    # become pushes (reentrant); a pointer with two targets, and pointers
    # whose one target makes the call a direct one.
    ("pointer-args", ("compiled", "reentrant"), """
unsigned char sel, c1, c2, c3;
void (*vp)(unsigned char, unsigned char);
unsigned char (*gp)(unsigned char, unsigned char);
unsigned int (*wp)(unsigned int);
long (*lp)(unsigned char, long);
void f1(unsigned char a, unsigned char b) { c1 = a; c2 = b; }
void f2(unsigned char a, unsigned char b) { c1 = b; c2 = a; }
unsigned char pick(unsigned char a, unsigned char b) { gb = a; return b; }
unsigned int idw(unsigned int x) { return x; }
long idl(unsigned char a, long x) { c3 = a; return x; }
void main(void) {
  sel = LATA;
  if (sel) vp = f1; else vp = f2;
  vp(0x11, 0x22);
  gp = pick; b1 = gp(0x31, 0x5C); b2 = gb;
  wp = idw; w2 = wp(0x1234);
  lp = idl; l4 = lp(7, 0x11223344);
}""", {"_b1": "5c", "_b2": "31", "_c1": "22", "_c2": "11", "_c3": "07", "_w2": "34 12", "_l4": "44 33 22 11"}),
    # A variadic callee's own arguments through <stdarg.h>: words, longs
    # after two named parameters, ints read back as bytes, none at all.
    # Compiled, the callee's block must hold its largest call's arguments
    # (the five-word and three-long calls), its locals beyond them.
    ("va_arg", ("compiled", "reentrant"), """
#include <stdarg.h>
unsigned int r, r2, r3, r5; unsigned char rb, rb2; long rl, rl3;
unsigned int wsum(unsigned char n, ...) {
  va_list ap; unsigned int s = 0;
  va_start(ap, n);
  while (n--) s += va_arg(ap, unsigned int);
  va_end(ap);
  return s;
}
unsigned int sum(unsigned char n, ...) {
  va_list ap; unsigned int s;
  va_start(ap, n);
  s = 0;
  while (n != 0) { s += va_arg(ap, unsigned int); n--; }
  va_end(ap);
  return s;
}
long lsum(unsigned int k, unsigned char n, ...) {
  va_list ap; long s;
  va_start(ap, n);
  s = k;
  while (n != 0) { s += va_arg(ap, long); n--; }
  return s;
}
unsigned char bytes(unsigned char n, ...) {
  va_list ap; unsigned char s;
  va_start(ap, n);
  s = 0;
  while (n != 0) { s ^= (unsigned char)va_arg(ap, int); n--; }
  return s;
}
void vnone(unsigned char n, ...) { va_list ap; va_start(ap, n); rb = (unsigned char)va_arg(ap, int); }
void main(void) {
  r = sum(3, 1, 2, 0x100);
  r2 = sum(0);
  r5 = sum(5, 0x1000, 0x0200, 0x0030, 0x0004, 0x2000);
  r3 = wsum(3, 1000, 2000, 3000);
  rl = lsum(0x10, 2, 0x11223344L, 0x01000000L);
  rl3 = lsum(1, 3, -2L, 0x00010000L, 0x7F000000L);
  vnone(1, 0x5A);
  rb2 = bytes(4, 1, 2, 4, 0x80);
}""", {"_r": "03 01", "_r2": "00 00", "_r5": "34 32", "_r3": "70 17", "_rl": "54 33 22 12",
       "_rl3": "ff ff 00 7f", "_rb": "5a", "_rb2": "87"}),
    # Variadic callees that call themselves: the automatic model makes them
    # reentrant only once the call graph is known, after their bodies were
    # read, so the list is then read from the pushed arguments.  The inner
    # calls pass more arguments than they read.
    ("va_arg-recursive", ("auto",), """
#include <stdarg.h>
unsigned int r; long rl;
unsigned int rsum(unsigned char n, ...) {
  va_list ap; unsigned int s = 0;
  va_start(ap, n);
  if (n != 0) { s = va_arg(ap, unsigned int); s += rsum(n - 1, 0x10, 0x20); }
  va_end(ap);
  return s;
}
long lrsum(unsigned char n, ...) {
  va_list ap; long s = 0;
  va_start(ap, n);
  while (n != 0) { s += va_arg(ap, long); n--; }
  va_end(ap);
  if (s > 0x100000L) s += lrsum(2, -3L, 0x10L);
  return s;
}
void main(void) {
  r = rsum(3, 0x100, 0x200, 0x300);
  rl = lrsum(2, 0x11223344L, 0x01000000L);
}""", {"_r": "20 01", "_rl": "51 33 22 12"}),
    # Code pointers of three bytes (the device's 64K), and of two.
    ("pointer-reentrant", ("reentrant",), PTR_REENT, PTR_REENT_WANT),
    ("pointer-reentrant2", ("reentrant",), PTR_REENT, PTR_REENT_WANT, ("-Promsize=0x8000",)),
    # A plain assignment as an operand, beside a call and not: the value
    # stored is the operand (the operands case's dumps are full).
    ("assign-operands", ("compiled", "reentrant"), """
unsigned char ga, gb2, yb, ob20, ob21; int gw2, yw, ow14; long gl, ol10;
unsigned char cb(void) { return yb; }
int cw(void) { return yw; }
void main(void) {
  yb = 0x0F; yw = 0x1234;
  ob20 = (ga = 9) + cb(); ow14 = (gw2 = 0x0102) + cw();
  ob21 = (gb2 = yb + 1) - yb; ol10 = (gl = 0x10000) + gl;
}""", {"_ga": "09", "_ob20": "18", "_gw2": "02 01", "_ow14": "36 13", "_gb2": "10", "_ob21": "01",
       "_gl": "00 00 01 00", "_ol10": "00 00 02 00"}),
]

# Size floors (-N) of functions that have a body yield to the layout, with
# a variadic parameter list or not: the block is what the parameters and
# the largest call need, as without the floors.  (The compiled model.)
FLOORS = """unsigned char g;
void f(unsigned char a, unsigned char b) { g = a + b; }
unsigned char vf(unsigned char n, ...) { return n; }
unsigned char vg(unsigned char n, ...) { return n; }
void main(void) { f(1, 2); g = vf(1); g = vg(1, 2, 3L); }"""
FLOOR_CASES = [
    ((), {"_f": 1, "_vf": 1, "_vg": 7}),
    (("-N_f:0:6", "-N_vf:0:6", "-N_vg:0:9"), {"_f": 1, "_vf": 1, "_vg": 7}),
]


def floors(scratch):
    fails = 0
    for k, (opts, want) in enumerate(FLOOR_CASES):
        d = os.path.join(scratch, "floors%d" % k)
        rc, out = pipe18.compile_c(d, "floors", FLOORS, ["--stack=compiled"] + list(opts))
        got = {}
        if rc == 0:
            with open(os.path.join(d, "floors.as"), encoding="latin-1") as f:
                for m in re.finditer(r"^\?(_\w+):\t; (\d+) bytes", f.read(), re.M):
                    if m.group(1) in want:
                        got[m.group(1)] = int(m.group(2))
        if got != want:
            print("FAIL floors %s: want %s, got %s (status %d) %s" % (" ".join(opts), want, got, rc, out))
            fails += 1
    return fails


def main():
    if not pipe18.staged():
        print("SKIP: the tool chain is not staged")
        return 0
    tmp = os.environ.get("TMPDIR", "/tmp")
    import tempfile
    fails = 0
    with tempfile.TemporaryDirectory(dir=tmp) as scratch:
        for case in CASES:
            name, models, text, want = case[:4]
            copts = list(case[4]) if len(case) > 4 else []
            dumps = ["--dump=%s:%d" % (s, len(v.split())) for s, v in want.items()]
            for model in models:
                d = os.path.join(scratch, "%s-%s" % (name, model))
                try:
                    # 750: the constant operands of && and || are meant.
                    plain, opt = pipe18.run_c(d, name, DECLS + text, ["--stack=" + model] + copts, dumps,
                                              quiet=(1262, 750))
                except pipe18.Failed as e:
                    print("FAIL %s (%s): %s" % (name, model, e))
                    fails += 1
                    continue
                got = {ln.split(" = ")[0]: ln.split(" = ")[1] for ln in plain if " = " in ln}
                gotopt = {ln.split(" = ")[0]: ln.split(" = ")[1] for ln in opt if " = " in ln}
                if got != want or gotopt != want:
                    print("FAIL %s (%s): want %s, got %s, after -O %s" % (name, model, want, got, gotopt))
                    fails += 1
        fails += floors(scratch)
    if fails:
        print("%d call case(s) failed" % fails)
        return 1
    print("calls: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
