/* csmith.h of the differential tests: what a csmith program needs, for
** NYX18 and for the AVR reference alike (int 16, long 32 bits).  The
** checksum is a CRC-32 of the global values folded into dt_crc when the
** program ends; the NYX18 run reads dt_crc from the simulator's memory
** dump, the AVR run sends the same four bytes out of its UART0 as hex
** digits (there is no memory dump in that simulator).  The CRC is worked
** bit by bit: a 1 KiB table would not fit NYX18's RAM beside the program's
** own globals.
**
** The safe arithmetic is written here for 16-bit int: csmith's own bounds
** assume int of 32 bits (shift counts up to 31 on 16-bit operands, products
** of two bytes in int), which is undefined behaviour at these widths and
** would make the two builds differ for no fault of either compiler.  Each
** operation leaves its left operand when the C operation would be
** undefined, as csmith's does. */
#ifndef DT_CSMITH_H
#define DT_CSMITH_H

#include <stdint.h>

uint32_t crc32_context = 0xFFFFFFFFUL;
uint32_t dt_crc;

static void crc32_gentab(void) {}

static void crc32_byte(uint8_t b) {
  uint8_t k;
  crc32_context ^= b;
  for (k = 0; k < 8; k++) {
    if (crc32_context & 1)
      crc32_context = (crc32_context >> 1) ^ 0xEDB88320UL;
    else
      crc32_context >>= 1;
  }
}

static void dt_crc_word(uint32_t v) {
  crc32_byte((uint8_t)v);
  crc32_byte((uint8_t)(v >> 8));
  crc32_byte((uint8_t)(v >> 16));
  crc32_byte((uint8_t)(v >> 24));
}

/* The name and the print flag are not needed: no text is printed. */
#define transparent_crc(val, vname, flag) dt_crc_word((uint32_t)(val))
#define transparent_crc_bytes(ptr, nbytes, vname, flag) dt_crc_bytes((const unsigned char *)(ptr), (nbytes))

static void dt_crc_bytes(const unsigned char *p, int n) {
  int i;
  for (i = 0; i < n; i++) crc32_byte(p[i]);
}

static void platform_main_begin(void) {}

#ifdef __AVR__
/* UART0 of the ATmega1284P (the same addresses on the ATmega328P). */
#define DT_UCSR0A (*(volatile unsigned char *)0xC0)
#define DT_UDR0 (*(volatile unsigned char *)0xC6)

static void dt_put(unsigned char c) {
  while ((DT_UCSR0A & 0x20) == 0) {}
  DT_UDR0 = c;
}
#endif

static void platform_main_end(uint32_t crc, int flag) {
  (void)flag;
  dt_crc = crc;
#ifdef __AVR__
  {
    signed char s;
    dt_put('<');
    for (s = 28; s >= 0; s -= 4) dt_put("0123456789abcdef"[(crc >> s) & 15]);
    dt_put('>');
    dt_put('\n');
    __asm__ volatile("cli\n\tsleep");
  }
#else
  asm("sleep");
#endif
}

/* The safe operations of one signed type T (bounds MIN and MAX) whose
** promoted type has PN bits; then those of one unsigned type T (bound
** MAX), computed in UP (unsigned int, or unsigned long for 32 bits). */
#define DT_SIGNED(T, MIN, MAX, PN) \
  static T safe_unary_minus_func_##T##_s(T si) { return si == MIN ? si : -si; } \
  static T safe_add_func_##T##_s_s(T a, T b) { \
    return ((a > 0 && b > 0 && a > MAX - b) || (a < 0 && b < 0 && a < MIN - b)) ? a : a + b; \
  } \
  static T safe_sub_func_##T##_s_s(T a, T b) { \
    return ((b < 0 && a > MAX + b) || (b > 0 && a < MIN + b)) ? a : a - b; \
  } \
  static T safe_mul_func_##T##_s_s(T a, T b) { \
    return ((a > 0 && b > 0 && a > MAX / b) || (a > 0 && b <= 0 && b < MIN / a) || \
            (a <= 0 && b > 0 && a < MIN / b) || (a <= 0 && b <= 0 && a != 0 && b < MAX / a)) \
               ? a : a * b; \
  } \
  static T safe_mod_func_##T##_s_s(T a, T b) { return (b == 0 || (a == MIN && b == -1)) ? a : a % b; } \
  static T safe_div_func_##T##_s_s(T a, T b) { return (b == 0 || (a == MIN && b == -1)) ? a : a / b; } \
  static T safe_lshift_func_##T##_s_s(T a, int n) { \
    return (a < 0 || n < 0 || n >= PN || a > (MAX >> n)) ? a : a << n; \
  } \
  static T safe_lshift_func_##T##_s_u(T a, unsigned int n) { \
    return (a < 0 || n >= PN || a > (MAX >> n)) ? a : a << n; \
  } \
  static T safe_rshift_func_##T##_s_s(T a, int n) { return (a < 0 || n < 0 || n >= PN) ? a : a >> n; } \
  static T safe_rshift_func_##T##_s_u(T a, unsigned int n) { return (a < 0 || n >= PN) ? a : a >> n; }

#define DT_UNSIGNED(T, MAX, PN, UP) \
  static T safe_unary_minus_func_##T##_u(T a) { return -a; } \
  static T safe_add_func_##T##_u_u(T a, T b) { return a + b; } \
  static T safe_sub_func_##T##_u_u(T a, T b) { return a - b; } \
  static T safe_mul_func_##T##_u_u(T a, T b) { return (UP)a * b; } \
  static T safe_mod_func_##T##_u_u(T a, T b) { return b == 0 ? a : a % b; } \
  static T safe_div_func_##T##_u_u(T a, T b) { return b == 0 ? a : a / b; } \
  static T safe_lshift_func_##T##_u_s(T a, int n) { return (n < 0 || n >= PN || a > (MAX >> n)) ? a : a << n; } \
  static T safe_lshift_func_##T##_u_u(T a, unsigned int n) { return (n >= PN || a > (MAX >> n)) ? a : a << n; } \
  static T safe_rshift_func_##T##_u_s(T a, int n) { return (n < 0 || n >= PN) ? a : a >> n; } \
  static T safe_rshift_func_##T##_u_u(T a, unsigned int n) { return n >= PN ? a : a >> n; }

DT_SIGNED(int8_t, INT8_MIN, INT8_MAX, 16)
DT_SIGNED(int16_t, INT16_MIN, INT16_MAX, 16)
DT_SIGNED(int32_t, INT32_MIN, INT32_MAX, 32)
DT_UNSIGNED(uint8_t, UINT8_MAX, 16, unsigned int)
DT_UNSIGNED(uint16_t, UINT16_MAX, 16, unsigned int)
DT_UNSIGNED(uint32_t, UINT32_MAX, 32, unsigned long)
#ifdef DT_LONGLONG
DT_SIGNED(int64_t, INT64_MIN, INT64_MAX, 64)
DT_UNSIGNED(uint64_t, UINT64_MAX, 64, unsigned long long)
#endif

#endif
