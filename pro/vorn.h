/*
** vorn: the named sections of the Vorn dialects.  The parser passes each
** Vorn section pragma as an "S" record of the "[p" records; this module
** keeps the sections, the current section of each kind, the interned sets
** of the four current sections recorded per source position, and the
** section-to-space map.  Outside the Vorn modes every entry point answers
** with nothing.
**
** Module state: gVorn (tables, current sections, recorded spaces); sections
** and sets live until vorn_reset.
*/
#ifndef ORVIK_PRO_VORN_H
#define ORVIK_PRO_VORN_H

#include <cstdint>

#include "vector.h"

struct HashTable;
struct IcodeReader;
struct VarSpace;

/* Section kinds, in the order of a set's members. */
enum { VORN_UDATA, VORN_IDATA, VORN_ROMDATA, VORN_CODE, VORN_KINDS };

struct VornSection {
  uint32_t sec_kind;      /* 'c', 'r', 'i' or 'u' */
  const char *sec_name;   /* string-cache string */
  int sec_access, sec_overlay, sec_absolute;
  uint32_t sec_address;   /* meaningful when absolute */
  VarSpace *sec_varspace; /* the space holding the section's objects, or null */
  Vector *sec_syms;
};

/* The four current sections at a point; null members are the defaults.
** Interned: equal sets are one record, so sets compare by pointer. */
struct VornSet {
  VornSection *vs_sec[VORN_KINDS];
};

struct VornState {
  VornSection *current[VORN_KINDS];
  HashTable *byKey;       /* "%s%c%u%u%u%u" name, kind, access, overlay, absolute, address */
  HashTable *byName;
  HashTable *sets;        /* VornSet -> itself */
  HashTable *secToSpace;  /* section name -> space name */
  HashTable *spaceToSecs; /* space name -> Vector of section names */
  Vector *absSpaces;      /* spaces of absolute data sections */
};
extern VornState gVorn;

/* The all-null set that stands for the default sections. */
extern VornSet gVornDefaultSet;

void vorn_reset(void);
void vornInit(void);

/* A "[p" record whose first token starts with letter: "I" (an interrupt
** pragma, ignored) or "S" (a section record).  True when handled, the
** record's closing "]" then read; false leaves the reader's 715 to it. */
int vornSectionDirective(int letter, IcodeReader *r);

VornSection *vornSectionFind(const char *name);
int vornSectionKind(const char *name);

void vornSectionMapSpace(const char *section, const char *space);
Vector *vornSpaceSections(const char *space);
int vornHashHasValue(const char *space);
void vornAddVarSection(VarSpace *space);
void vornGetVarSections(Vector *into);

/* The keyword class of a name of the NYX18 assembler (any case), or -1. */
int asmKeywordClass(const char *name);

#endif
