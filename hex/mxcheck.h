/*
** mxcheck: the hex tool's checksums and hashes (-CK).
**
** Up to three specifications, each an address range, an algorithm, a
** result width and a destination where the result goes, optionally
** interleaved with a trailing code.  Their destinations are reserved
** (kind "Reserved for checksum") before the fills, so that no fill takes
** them; then the results are computed in passes: a checksum whose range
** still holds another's reservation waits for a later pass, so results that
** lie inside other ranges are computed in dependency order whatever the
** order of the options.  One still waiting when a pass stores nothing is
** fatal 945 (a range over its own result, or a cycle).
**
** The algorithm codes are one table (MXCK_CODES); the accumulation step and
** the finishing of each code are in mxcheck.cpp.
**
** Module state: mxck (MxCheckState): the -CK entries; mxck_reset.
*/
#ifndef ORVIK_HEX_MXCHECK_H
#define ORVIK_HEX_MXCHECK_H

#include <cstdint>

#include "shahash.h"

#define MXCK_MAX 3

/* Code, result width in bytes (0: from the w control, 1 to 4), what it is. */
#define MXCK_CODES(X)                                    \
  X(1, 0, "add each byte")                               \
  X(-1, 0, "subtract each byte")                         \
  X(2, 0, "add 16-bit little-endian words")              \
  X(-2, 0, "subtract 16-bit little-endian words")        \
  X(3, 0, "add 24-bit words")                            \
  X(-3, 0, "subtract 24-bit words")                      \
  X(4, 0, "add 32-bit little-endian words")              \
  X(-4, 0, "subtract 32-bit little-endian words")        \
  X(5, 0, "CRC, most significant bit first")             \
  X(-5, 0, "CRC, reflected")                             \
  X(7, 2, "Fletcher over bytes, folded every 20 bytes")  \
  X(-7, 2, "Fletcher over bytes, never folded")          \
  X(8, 4, "Fletcher over 16-bit words, folded every 256 words") \
  X(-8, 4, "Fletcher over 16-bit words, never folded")   \
  X(9, 2, "Fletcher over bytes, folded every 256 bytes") \
  X(-9, 2, "Fletcher over bytes, never folded")          \
  X(10, 32, "SHA-256")

enum { MXCK_PENDING = 1, MXCK_RANGE_DONE = 2, MXCK_STORED = 3 };

struct CkSpec {
  uint32_t dest, start, end;
  uint32_t init;
  int code;
  int width;            /* result bytes */
  int msbFirst;         /* the given width was positive */
  uint32_t poly;
  uint32_t trail;
  int trailBytes;       /* 0: no trailing code */
  int perTrail;         /* result bytes before each trailing code, 1 to 255 */
  int reverse;          /* 0 or 2 */
  int skipWidth;        /* 0: no skipping */
  int skipCount;
  int state;            /* MXCK_* */
  int forced;
  uint8_t *result;      /* width bytes */
};

struct MxCheckState {
  CkSpec specs[MXCK_MAX];
  int n;
};

extern MxCheckState mxck;

void mxck_reset(void);
/* One -CK value (the text after "-CK="); fatal and error messages as
** documented.  A specification with an unknown code is reported (1240) and
** not kept. */
void parse_checksum_spec(const char *value, int forced);
/* Stores each destination layout as reservation and trailing code. */
void mxck_reserve(void);
/* Computes and stores every result (fatal 945, 2071; warning 963). */
void mxck_compute(void);

/* The accumulation over a byte sequence, for tests and the computation:
** begin, add bytes (each with its address), finish into spec->result. */
struct MxCkAcc {
  uint64_t a, b, n;
  uint64_t rpoly;
  Sha256Ctx sha;
};
void mxck_begin(const CkSpec *s, MxCkAcc *acc);
void mxck_add(const CkSpec *s, MxCkAcc *acc, uint8_t byte, uint32_t address);
void mxck_finish(CkSpec *s, MxCkAcc *acc);

#endif
