/*
** qual: the qualifier table.
**
** Row i of the table is qualifier bit i of a type (ParseType.ty_qualif):
** the built-in rows and those that -Q options and the configuration add,
** each with its letter in the intermediate code, its flags and the message
** a use of it reports.  The roles name the rows the parser treats specially
** (interrupt, far, near, ...).
**
** Module state: the table, the role masks, the auto and static masks, and
** whether "__fastcall16" was registered.  qual_init resets it all.
** Single-threaded.
*/
#ifndef ORVIK_PARSER_QUAL_H
#define ORVIK_PARSER_QUAL_H

#include <cstdint>

/* ---- Qualifier table ---- */

enum {
  QF_INCOMPAT = 0x01,   /* 'i' */
  QF_UNIVERSAL = 0x02,  /* 'u' */
  QF_READONLY = 0x04,   /* 'm' */
  QF_WRITEONLY = 0x08,  /* 'r' */
  QF_UNDERSCORE = 0x10, /* '_' */
  QF_NOCODE = 0x20,     /* '0' */
  QF_NODESCR = 0x40     /* 'x' */
};
enum { QUAL_ROWS = 32 };

struct QualRow {
  char *qr_name;        /* null ends the used rows */
  char qr_letter;
  uint8_t qr_flags;
  uint8_t qr_number;
  uint64_t qr_mask;
  uint32_t qr_msg;
};

/* Masks of the qualifiers the parser treats specially; 0 when not registered. */
struct QualRoles {
  uint64_t qr_interrupt, qr_compact, qr_large, qr_small, qr_far, qr_near;
  uint64_t qr_persistent, qr_using, qr_reentrant, qr_bank1, qr_bank2, qr_bank3;
  uint64_t qr_sfr, qr_inline, qr_rom, qr_ram, qr_minkvg, qr_pack;
  int qr_farRow;
};

extern QualRow gQualTab[QUAL_ROWS];
extern QualRoles gQualRole;
extern uint64_t gQualAutoMask;      /* flag 'a' */
extern uint64_t gQualStaticMask;    /* flag 's' */
extern int gQualFastcall16;         /* "__fastcall16" was registered */

void qual_init(void);
/* A -Q option's text after "-Q"; 0, or 1 after error 233. */
int qual_option(const char *text);
void define_qualifier(const char *name, const char *spec);
uint64_t qualifier_lookup(const char *name);
/* Same search without the once-per-position message and the -F rule. */
uint64_t qualifier_find(const char *name);
const QualRow *qualifier_row(uint64_t mask);
const char *qualifier_name(uint64_t bit);   /* row name of one bit, or null */
uint64_t minkvg_mask(void);
uint64_t without_minkvg(uint64_t mask);

#endif
