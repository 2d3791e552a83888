/* stdint.h of the differential tests: the exact-width integer types at
** NYX18's widths (char 8, int 16, long 32, long long 64 when enabled), used
** for both builds of a program so that the reference compiler sees the same
** types.  Only what the generated programs use is here. */
#ifndef DT_STDINT_H
#define DT_STDINT_H

typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef int int16_t;
typedef unsigned int uint16_t;
typedef long int32_t;
typedef unsigned long uint32_t;
#ifdef DT_LONGLONG
typedef long long int64_t;
typedef unsigned long long uint64_t;
#endif

#define INT8_MIN (-127 - 1)
#define INT8_MAX 127
#define UINT8_MAX 255
#define INT16_MIN (-32767 - 1)
#define INT16_MAX 32767
#define UINT16_MAX 65535U
#define INT32_MIN (-2147483647L - 1)
#define INT32_MAX 2147483647L
#define UINT32_MAX 4294967295UL
#ifdef DT_LONGLONG
#define INT64_MIN (-9223372036854775807LL - 1)
#define INT64_MAX 9223372036854775807LL
#define UINT64_MAX 18446744073709551615ULL
#endif

#define INT_MIN INT16_MIN
#define INT_MAX INT16_MAX
#define UINT_MAX UINT16_MAX
#define CHAR_BIT 8

#endif
