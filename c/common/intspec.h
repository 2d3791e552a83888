/*
** intspec: interrupt specifiers, the arguments of __interrupt(...).
**
** An IntSpec records the priority and default flags of one interrupt
** function, the interrupt numbers it serves and the vector-table base
** addresses it belongs to.  It is read one token at a time by a small state
** machine that reports misplaced, duplicate and unknown parts, then compared,
** merged and printed.  The module also owns the device's table of interrupt
** source names and numbers, the set of all known numbers, the vectored flag
** (set by the first registered source) and the default vector-table base;
** they are created on first use and live for the whole process.
*/
#ifndef ORVIK_C_COMMON_INTSPEC_H
#define ORVIK_C_COMMON_INTSPEC_H

#include <cstdint>

#include "numset.h"

/* Reader states (_state). */
enum {
  ISP_STATE_START = 0,     /* between parts */
  ISP_STATE_BASE = 1,      /* after "base", "(" expected */
  ISP_STATE_BASE_LIST = 2, /* inside the base list */
  ISP_STATE_IRQ = 3,       /* after "irq", "(" expected */
  ISP_STATE_IRQ_LIST = 4,  /* inside the irq list */
  ISP_STATE_FINISHED = 5
};

/* Status codes of isp_parse and isp_finish. */
enum {
  ISP_UPDATE_OK = 0,
  ISP_UPDATE_BAD_ARGS = 1,          /* null specification or token */
  ISP_UPDATE_NOT_SPEC = 2,          /* token does not belong to the interrupt specifier */
  ISP_UPDATE_UNKNOWN_NAME = 3,      /* 2008 */
  ISP_UPDATE_UNKNOWN_IRQ = 4,       /* 2008 */
  ISP_UPDATE_DUP_LOW = 5,           /* 2003 */
  ISP_UPDATE_DUP_HIGH = 6,          /* 2003 */
  ISP_UPDATE_DUP_DEFAULT = 7,       /* 2003 */
  ISP_UPDATE_MISPLACED_KEYWORD = 8, /* 2000 */
  ISP_UPDATE_MISPLACED_OPEN = 9,    /* 2001 */
  ISP_UPDATE_MISPLACED_CLOSE = 10,  /* 2001 */
  ISP_UPDATE_MISPLACED_NAME = 11,   /* 2010 */
  ISP_UPDATE_MISPLACED_NUMBER = 12, /* 2009 */
  ISP_UPDATE_EMPTY_IRQ = 13,        /* 2004 */
  ISP_UPDATE_DUP_IRQ = 14,          /* 2006 */
  ISP_UPDATE_DUP_BASE = 15,         /* 2007 */
  ISP_UPDATE_EMPTY_BASE = 16,       /* 2005 */
  ISP_UPDATE_PRIORITY = 17,         /* 2002 */
  ISP_UPDATE_OPEN_EXPECTED = 18,    /* 317 */
  ISP_UPDATE_CLOSE_EXPECTED = 19,   /* 194 */
  ISP_UPDATE_BAD_BASE = 20          /* 2011 */
};

/* isp_compare result bits; ISP_CMP_OK when nothing conflicts. */
enum {
  ISP_CMP_OK = 0,
  ISP_CMP_PRIORITY = 1,
  ISP_CMP_DEFAULT = 2,
  ISP_CMP_IRQ_DIFF = 4,
  ISP_CMP_BASE_DIFF = 8,
  ISP_CMP_IRQ_INTR = 16,
  ISP_CMP_BASE_INTR = 32
};

struct IntSpec {
  uint8_t isp_lowPriority;
  uint8_t isp_highPriority;
  uint8_t isp_default;
  Numset *isp_irqs;       /* interrupt numbers */
  Numset *isp_bases;      /* vector-table base addresses */
  uint32_t isp_unique;    /* from a process-wide counter, first 0 */
  uint32_t _state;        /* ISP_STATE_* */
  uint32_t isp_irqCount;  /* entries read inside the current irq list */
  uint32_t isp_baseCount; /* entries read inside the current base list */
};

IntSpec *isp_new(void);
void isp_destroy(IntSpec *spec);
/* Copy with its own sets; keeps the unique number and the state. */
IntSpec *isp_dup(const IntSpec *spec);
/* Feed one token of the argument list; an ISP_UPDATE_* code. */
uint32_t isp_parse(IntSpec *spec, const char *token);
/* End of the argument list: 0, or 19 (194) with a list open, 18 (317) after "irq"/"base" without "(". */
uint32_t isp_finish(IntSpec *spec);
/* No priority flag and both sets empty; a null specification is empty. */
int isp_isEmpty(const IntSpec *spec);
/* ISP_CMP_* bits; 0 for one object twice, or when either is null or empty. */
uint32_t isp_compare(const IntSpec *l, const IntSpec *r);
/* ORs r's flags into l and adds r's sets to l's. */
void isp_merge(IntSpec *l, const IntSpec *r);
void isp_clearPriority(IntSpec *spec);
/* Interned text form; split at white space it gives back the tokens. */
const char *isp_toString(const IntSpec *spec);
void isp_dump(const IntSpec *spec, const char *file, int line);

/* The device's interrupt sources; registering one makes the device vectored. */
void isp_addINTSRC(uint32_t number, const char *name);
int isp_hasINTSRC(const char *name);
/* Number of a registered source; 0xFFFFFFFF for a name that is not registered. */
uint32_t isp_getINTSRC(const char *name);
/* The default vector-table base, also the lowest base accepted; never 0. */
void isp_setDefaultBase(uint32_t address);

#endif
