/*
** mxops: the hex tool's image operations between reading the inputs and
** computing the checksums: -FIND (with REPLACE or DELETE), -MASK, -SERIAL,
** -STRING, -STRPACK and -FILL.
**
** Each option is parsed into a specification when it is read; the run
** applies them in its fixed order (finds, serials and strings from the last
** given to the first, fills in the order given), every byte going through
** store_cell.  Masks are parsed here and kept in the image, since the store
** rule applies them from the first input byte on.
**
** Module state: mxops (MxOpsState): the lists of fills, finds, serials
** and strings; mxops_reset.
*/
#ifndef ORVIK_HEX_MXOPS_H
#define ORVIK_HEX_MXOPS_H

#include <cstdint>

#define MXOPS_MAX_FILLS 64
#define MXOPS_MAX_FINDS 3
#define MXOPS_MAX_SERIALS 4
#define MXOPS_MAX_STRINGS 4
#define MXOPS_FILL_BYTES 32
#define MXOPS_TITLE_MAX 14

struct FillSpec {
  uint8_t pattern[MXOPS_FILL_BYTES];
  uint32_t len;        /* 1 to 32 */
  uint32_t increment;  /* 0: none; a decrement is its negation */
  uint32_t start, end;
  int dataRowsOnly;
  int forced;
};

struct FindSpec {
  int width;           /* bytes, 1 to 8 */
  uint32_t code, mask;
  uint32_t count;      /* matches */
  int warn;
  uint32_t start, end, align;
  int del;
  int replace;         /* a replace code was given */
  uint32_t replaceCode, replaceMask;
  char title[MXOPS_TITLE_MAX + 1];
};

struct SerialSpec {
  uint32_t address, value;
  int bytes;           /* 1 to 4 */
  uint32_t repeat, increment, interval;
  int forced;
};

struct StringSpec {
  uint32_t address;
  const char *text;
  int packed;
  uint32_t trail;
  int trailBytes;
  int forced;
};

struct MxOpsState {
  FillSpec fills[MXOPS_MAX_FILLS];
  int nFills;
  FindSpec finds[MXOPS_MAX_FINDS];
  int nFinds;
  SerialSpec serials[MXOPS_MAX_SERIALS];
  int nSerials;
  StringSpec strings[MXOPS_MAX_STRINGS];
  int nStrings;
};

extern MxOpsState mxops;

void mxops_reset(void);

/* Option values (the text after the option's name; for -FILL, -FIND, -MASK
** and -SERIAL after its "=" as well). */
void mxops_optMask(const char *value);
void mxops_optFind(const char *value);
void mxops_optSerial(const char *value, int forced);
void mxops_optString(const char *value, int packed, int forced);
void mxops_optFill(const char *value, int forced);

/* The operations, each list in its order of the run.  The searches log
** their results through mxlog. */
void mxops_runFinds(void);
void mxops_runSerials(void);
void mxops_runStrings(void);
void mxops_runFills(void);

/* The fill byte of f at address a (advancing an incrementing pattern). */
uint8_t fill_byte(FillSpec *f, uint32_t a);

#endif
