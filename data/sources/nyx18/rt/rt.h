/*
** rt.h: the integer routines of the NYX18 runtime, which the code
** generator calls for multiplication, division and remainder.
**
** A routine's name is the operation's letters as the code generator
** spells them: "a" signed or "l" unsigned (division and remainder only;
** the low bits of a product do not depend on the signedness), the width
** b 1, w 2, t 3, l 4 or o 8 bytes, then mul, div or mod.  Its operands
** come in the order they stand in the expression: x / y calls
** __lwdiv(x, y).  x *= y, x /= y and x %= y on a variable call the same
** routines and store the result.  Where x is not a plain variable (a
** member, an array element, an object reached through a pointer) x *= y
** at 4 and 8 bytes calls the "as" form instead, __aslmul(&x, y) or
** __asomul(&x, y): it takes the destination's address first, stores the
** product there and returns it, so that the address is worked out once.
**
** Division by zero is defined here: the quotient is all ones and the
** remainder is the dividend (what the shift-and-subtract loop leaves),
** never a trap or a hang.  Signed division truncates toward zero and the
** remainder takes the dividend's sign, as C says; the minimum divided by
** -1 wraps to the minimum.  The routines keep no state.
**
** The 8-byte routines (longlong.c) are there with long long on and
** NYX18RT_LL defined, as the library compiles them in every variant.
**
** The floating-point routines (flt.h) keep the same order and take and
** return the formats' bit patterns in integers of their size: x + y calls
** __ftadd(x, y) (3 bytes) or __fladd(x, y) (4 bytes), likewise sub, mul
** and div; x op= y stores the value in x.  The relations call __ftge(x, y)
** or __flge(x, y), 1 when x >= y and 0 otherwise (<= and > swap the
** operands, < and > test for 0), and __fleq(x, y) for == and != of the
** 4-byte format (the 3-byte format's equality is >= both ways).  An
** integer becomes a 3-byte float through __abtoft ... __lotoft by its
** type, a 4-byte one through __xxtofl(long) or __xotofl(long long); a
** float becomes an integer through __fttol or __fltol, whose long is then
** converted to the integer's type.
*/
#ifndef NYX18RT_RT_H
#define NYX18RT_RT_H

typedef unsigned char rti_u8;
typedef signed char rti_i8;
typedef unsigned int rti_u16;
typedef int rti_i16;
typedef __uint24 rti_u24;
typedef __int24 rti_i24;
typedef unsigned long rti_u32;
typedef long rti_i32;
#ifdef NYX18RT_LL
typedef unsigned long long rti_u64;
typedef long long rti_i64;
#endif

/* Products (mul.c, longlong.c). */
rti_u8 __bmul(rti_u8 a, rti_u8 b);
rti_u16 __wmul(rti_u16 a, rti_u16 b);
rti_u24 __tmul(rti_u24 a, rti_u24 b);
rti_u32 __lmul(rti_u32 a, rti_u32 b);
#ifdef NYX18RT_LL
rti_u64 __omul(rti_u64 a, rti_u64 b);
#endif
/* The "as" products: *p = *p * b, returned (asmul.c, longlong.c). */
rti_u32 __aslmul(rti_u32 *p, rti_u32 b);
#ifdef NYX18RT_LL
rti_u64 __asomul(rti_u64 *p, rti_u64 b);
#endif

/* Quotients (div.c, longlong.c). */
rti_i8 __abdiv(rti_i8 a, rti_i8 b);
rti_u8 __lbdiv(rti_u8 a, rti_u8 b);
rti_i16 __awdiv(rti_i16 a, rti_i16 b);
rti_u16 __lwdiv(rti_u16 a, rti_u16 b);
rti_i24 __atdiv(rti_i24 a, rti_i24 b);
rti_u24 __ltdiv(rti_u24 a, rti_u24 b);
rti_i32 __aldiv(rti_i32 a, rti_i32 b);
rti_u32 __lldiv(rti_u32 a, rti_u32 b);
#ifdef NYX18RT_LL
rti_i64 __aodiv(rti_i64 a, rti_i64 b);
rti_u64 __lodiv(rti_u64 a, rti_u64 b);
#endif

/* Remainders (mod.c, longlong.c). */
rti_i8 __abmod(rti_i8 a, rti_i8 b);
rti_u8 __lbmod(rti_u8 a, rti_u8 b);
rti_i16 __awmod(rti_i16 a, rti_i16 b);
rti_u16 __lwmod(rti_u16 a, rti_u16 b);
rti_i24 __atmod(rti_i24 a, rti_i24 b);
rti_u24 __ltmod(rti_u24 a, rti_u24 b);
rti_i32 __almod(rti_i32 a, rti_i32 b);
rti_u32 __llmod(rti_u32 a, rti_u32 b);
#ifdef NYX18RT_LL
rti_i64 __aomod(rti_i64 a, rti_i64 b);
rti_u64 __lomod(rti_u64 a, rti_u64 b);
#endif

/* The routines' bodies, stamped out per width (T, S, U; n bits) by
** mul.c, div.c, mod.c and longlong.c. */

/* Shift and add over the multiplier's set bits. */
#define RTI_MUL(name, T)              \
  T name(T a, T b) {                  \
    T r;                              \
    r = 0;                            \
    while (b != 0) {                  \
      if ((b & 1) != 0) r += a;       \
      a = a << 1;                     \
      b = b >> 1;                     \
    }                                 \
    return r;                         \
  }

/* The unsigned shift-and-subtract loop of the quotients and
** remainders: a becomes the quotient and r the remainder.  r stays
** below b, so when its top bit is set before a shift the shifted value
** exceeds b and the subtraction wraps to the right remainder.  With b = 0
** every step subtracts nothing: a ends all ones and r holds the dividend. */
#define RTI_UDIVLOOP(T, n, a, b, r)                 \
  do {                                              \
    rti_u8 i_, top_;                                \
    r = 0;                                          \
    for (i_ = n; i_ != 0; i_--) {                   \
      top_ = (rti_u8)(r >> (n - 1));                \
      r = (T)(r << 1);                              \
      if ((rti_u8)(a >> (n - 1)) != 0) r |= 1;      \
      a = (T)(a << 1);                              \
      if (top_ != 0 || r >= b) {                    \
        r -= b;                                     \
        a |= 1;                                     \
      }                                             \
    }                                               \
  } while (0)

/* Unsigned quotients and remainders are the loop's two results; signed
** quotients divide the magnitudes and negate when the signs differ, signed
** remainders take the dividend's sign. */
#define RTI_UDIV(name, T, n)          \
  T name(T a, T b) {                  \
    T r;                              \
    RTI_UDIVLOOP(T, n, a, b, r);      \
    return a;                         \
  }

#define RTI_SDIV(name, S, U, udiv) \
  S name(S a, S b) {               \
    U ua, ub;                      \
    rti_u8 neg;                    \
    if (b == 0) return (S)-1;      \
    ua = (U)a;                     \
    ub = (U)b;                     \
    neg = 0;                       \
    if (a < 0) {                   \
      ua = -ua;                    \
      neg = 1;                     \
    }                              \
    if (b < 0) {                   \
      ub = -ub;                    \
      neg ^= 1;                    \
    }                              \
    ua = udiv(ua, ub);             \
    if (neg != 0) ua = -ua;        \
    return (S)ua;                  \
  }

#define RTI_UMOD(name, T, n)          \
  T name(T a, T b) {                  \
    T r;                              \
    RTI_UDIVLOOP(T, n, a, b, r);      \
    return r;                         \
  }

#define RTI_SMOD(name, S, U, umod) \
  S name(S a, S b) {               \
    U ua, ub;                      \
    ua = (U)a;                     \
    ub = (U)b;                     \
    if (a < 0) ua = -ua;           \
    if (b < 0) ub = -ub;           \
    ua = umod(ua, ub);             \
    if (a < 0) ua = -ua;           \
    return (S)ua;                  \
  }

#endif
