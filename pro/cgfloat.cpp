/*
** cgfloat: the bit patterns of floating constants in the output, shared by
** the code generators of both targets (target.h declares fltConstBits).
*/
#include <cstring>

#include "target.h"

/* IEEE single precision for sizes up to 4; the 24-bit format is its upper
** three bytes (sign, 8-bit exponent, 15-bit mantissa) rounded to nearest.
** Negative zero and negative denormals keep their sign only with negZero. */
uint64_t fltConstBits(uint32_t size, int negZero, double value) {
  float f = (float)value;
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  uint32_t e = (b >> 23) & 0xFF;
  if (size == 4 && e == 0) return negZero && (b >> 31) ? 0x80000000u : 0;
  if ((b & 0x7FFFFF80u) == 0) return 0;
  if (size != 3) return b;
  uint32_t m = b & 0x7FFFFF;
  uint32_t sign = (b >> 31) << 23;
  if (m > 0x7FFF7F) return e + 1 >= 255 ? 0x7FFFFF : sign | ((e + 1) << 15);
  return sign | (e << 15) | (((m + 0x80) >> 8) & 0x7FFF);
}
