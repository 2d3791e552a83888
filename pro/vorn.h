/*
** vorn: the named sections of the Vorn dialects.  The parser passes each
** Vorn section pragma as an "S" record of the "[p" records; this module
** keeps the sections, the current section of each kind, the interned sets
** of the four current sections recorded per source position, and the
** section-to-space map.  It decides for every global and static symbol the
** section that applies to it (from the set in force at its declaration)
** and answers the questions of placement and output about sections: sizes,
** banks, spaces, and the symbols that stand for absolute data sections.
** It also scans Vorn inline assembly, which names C objects without their
** leading underscore, for the names it uses.  Outside the Vorn modes every
** entry point answers with nothing.
**
** Module state: gVorn (tables, current sections, recorded spaces, the noted
** symbols, the absolute-section symbols and the assembly name map);
** sections and sets live until vorn_reset.
*/
#ifndef ORVIK_PRO_VORN_H
#define ORVIK_PRO_VORN_H

#include <cstdint>

#include "vector.h"

struct HashTable;
struct IcodeReader;
struct Symbol;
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
  Vector *noted;          /* symbols a section applies to, no repeats */
  int distributed;        /* noted symbols entered in their sections' lists */
  Vector *absSyms;        /* "vornabssec_" symbols, made on first request */
  HashTable *asmNames;    /* internal name -> VornAsmName */
};

/* A name Vorn inline assembly used: as written, and the C symbol it stands
** for once looked up. */
struct VornAsmName {
  const char *an_written;
  Symbol *an_sym;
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

/* Stage 0: a source file became current (symbol null); 1: a declaration
** record was read; 2: a symbol's initial value was read.  Fixes the set in
** force at the symbol's declaration and notes the symbol when a section
** applies to it. */
void vornDeclEvent(int stage, Symbol *sym);

/* The section that applies to a symbol and its parts; 0 or null when none. */
int vornSymSectionKind(Symbol *sym);
VornSection *vornSymSection(Symbol *sym);
const char *vornSymSectionName(Symbol *sym);
VarSpace *vornSymSectionSpace(Symbol *sym);
const char *vornSymSectionMapped(Symbol *sym);

VornSection *vornSectionFind(const char *name);
int vornSectionKind(const char *name);
/* The symbols of a section (every noted symbol is entered in the list of
** the section that applies to it on the first call of this or of
** vornSectionSize, and never again); null for a name that is no section. */
Vector *vornSectionSymbols(const char *name);
/* The sum of the sizes of the section's symbols; 0 for no section. */
uint32_t vornSectionSize(const char *name);
/* -3 for no section, a code or rom section or one without a space; for an
** absolute section the target's bank of its bytes; else its space's bank. */
int32_t vornSectionBank(const char *name);

void vornSectionMapSpace(const char *section, const char *space);
Vector *vornSpaceSections(const char *space);
int vornHashHasValue(const char *space);
void vornAddVarSection(VarSpace *space);
void vornGetVarSections(Vector *into);

/* One "vornabssec_<name>" symbol per absolute data section, an array of
** volatile unsigned char covering the section at its address; made on the
** first call, the same vector afterwards. */
Vector *vornAbsSectionSymbols(void);

/* The internal names ("_" and the name, or the symbol's basename) of the C
** objects a line of Vorn inline assembly names as operands; a new vector. */
Vector *vornAsmScan(const char *text);
/* The name as written in the assembly for an internal name the scan
** recorded; null when never recorded or no such symbol exists. */
const char *vornAsmSymLookup(const char *internal);
/* The keyword class of a name of the NYX18 assembler (any case), or -1. */
int asmKeywordClass(const char *name);

#endif
