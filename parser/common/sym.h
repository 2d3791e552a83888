/*
** sym: the parser's scoped symbol table.
**
** Every identifier the lexer meets is a ParseSymbol on one of 256 hash
** chains, each chain ordered by scope level, deepest first.  A name's records
** are also linked on their own in chain order, from an index keyed by the
** whole name, so that a lookup does not walk the other names of a long
** chain (a large file scope).  Name spaces are
** chosen by three global switches (tag, member, label mode) that the parsers
** set around the name they are about to read.  The table checks
** redeclarations, reports unused and undefined names when a scope closes,
** writes prototypes and the cross-reference file, and recycles its records
** with a mark-and-sweep collector.
**
** The collector is generational: a record that file scope reaches when a
** collection runs joins the old generation, which later collections neither
** walk nor sweep, so that each one costs what was made since the last.  An
** old record that the parser may change (one it looks up, declares or
** defines, and those of sym_touch) is walked again, with what it reaches, by
** the next collection; once the old generation has doubled, one collection
** walks everything again and releases what the old generation no longer
** reaches.
**
** Module state: the chains and their used range, the record pool (blocks,
** free list, counters), the serial and tag counters, the current and
** high-water levels, the name-space switches.  Single-threaded.
*/
#ifndef ORVIK_PARSER_SYM_H
#define ORVIK_PARSER_SYM_H

#include <cstdint>
#include <cstdio>

#include "type.h"

struct HashTable;
struct Vector;

/* Storage classes; the keyword classes are the token codes of their keywords. */
enum {
  SC_NONE = 0,
  SC_PARAM = 6,
  LABEL = 7,
  SC_STRUCT = 8,
  SC_UNION = 9,
  SUMEM = 10,
  SC_ENUM = 11,
  SC_ENUMCONST = 12,
  SC_AUTO = 21,
  SC_REGISTER = 38,     /* token sub-code only; never a symbol's class */
  SC_EXTERN = 31,
  SC_STATIC = 43,
  SC_TYPEDEF = 46
};

/* sy_flags: every bit of the word, whichever module sets it. */
enum {
  SY_DEFINED = 0x1,
  SY_USED = 0x2,
  SY_PARAMMARK = 0x8,
  SY_TYPED = 0x10,
  SY_MARK20 = 0x20,
  SY_PROTO = 0x40,
  FAKE = 0x80,
  SY_LAYOUT = 0x100,
  VARARG = 0x200,
  SY_BITFIELD = 0x400,
  SY_ABSOLUTE = 0x1000,
  SY_INITIALISED = 0x2000,  /* an object whose initialiser has been read (program) */
  SY_KEEPNAME = 0x4000,
  SY_SERIAL = 0x8000,
  SY_ANONMEMBERS = 0x10000
};

struct ParseSymbol {
  char *sy_name;              /* heap copy; anonymous symbols share one empty name */
  ParseSymbol *sy_hnext;      /* hash chain */
  ParseSymbol *sy_next;       /* member ring, parameter chain */
  ParseType *sy_lextype;      /* declared type as written (--lextypes=on) */
  ParseType sy_type;
  uint32_t sy_address;        /* absolute address (SY_ABSOLUTE) */
  uint32_t sy_tagnum;         /* label, struct, union and enum number */
  ParseSymbol *sy_owner;      /* member: its struct or union tag; enum constant: its enum tag */
  int64_t sy_value;           /* enumeration constant */
  uint16_t sy_width;          /* bit-field width */
  uint32_t sy_serial;
  uint32_t sy_pos;            /* member or constant index, parameter position */
  uint32_t sy_flags;
  const char *sy_deffile;     /* definition position (interned) */
  uint32_t sy_defline;
  const char *sy_firstfile;   /* first occurrence */
  uint32_t sy_firstline;
  uint8_t sy_declared;
  uint32_t sy_features;       /* formatted-output features of this function's calls */
  uint8_t sy_sclass;
  uint8_t sy_lev;
  uint8_t sy_mark;
  HashTable *sy_members;      /* struct or union tag: member name -> member */
  int64_t sy_memberOffset;    /* member: running position when declared */
  Vector *sy_attribs;         /* attribute instances */
  /* Kept for the other parser modules. */
  uint8_t sy_register;        /* declared `register` */
  uint8_t sy_written;         /* the writer has written its record */
  uint8_t sy_printf;          /* calls get printf-format checks */
  uint8_t sy_intrinsic;
  uint8_t sy_free;            /* on the free list (collector bookkeeping) */
  uint8_t sy_old;             /* in the collector's old generation */
  uint8_t sy_dirty;           /* old, and on the list of records to walk again */
  uint8_t sy_chained;         /* on its hash chain */
  uint32_t sy_visit;          /* the collection that last walked it */
  ParseSymbol *sy_nnext;      /* next record of the same name on its chain */
  uint64_t sy_printfQual;     /* qualifier of a printf-like function's format */
  void *sy_section;           /* named section (section module) */
  ParseSymbol *sy_base;       /* placed relative to this symbol */
  uint32_t sy_offset;
  uint32_t sy_sizeWalk;       /* struct or union tag: the size walk that sized it (type module) */
  uint64_t sy_size;           /* and the size it found */
};

/* Name-space switches. */
extern int gSymTagMode;
extern int gSymMemberMode;
extern int gSymLabelMode;
/* Current scope level. */
extern uint32_t gSymLevel;
/* Register-argument state (pragmas "regarg"/"noregarg"); on by default. */
extern int gSymRegArgs;

void init_symbols(void);
ParseSymbol *lookup_symbol(const char *name);
ParseSymbol *find_symbol(const char *name);
ParseSymbol *declare_symbol(ParseSymbol *s, uint32_t sclass, const ParseType *t, ParseSymbol *owner);
int define_symbol(ParseSymbol *s);
ParseSymbol *new_anonymous_symbol(void);
void relevel_symbol(ParseSymbol *s, uint32_t level);
void unlink_symbol(ParseSymbol *s);
void enter_scope(void);
void leave_scope(void);
/* The level changes alone, without the scope lines of the intermediate code. */
void enter_level(void);
void leave_level(void);
void check_scope_end(void);
ParseSymbol *find_member(ParseSymbol *tag, const char *name);
uint32_t next_tag_number(void);
void print_prototype(void);
/* The symbol's name in the intermediate code (interned; "" for none), and
** the same text written to a stream; both come from the ictext encoder. */
const char *symbol_code_name(const ParseSymbol *s);
void write_symbol_name(const ParseSymbol *s, FILE *fp);
int is_main(const ParseSymbol *s);
int is_interrupt_function(const ParseSymbol *s);
int is_root_function(const ParseSymbol *s);
int is_static_local(const ParseSymbol *s);
[[noreturn]] void report_conflicting_declaration(const ParseSymbol *s);
void write_feature_records(FILE *fp);
/* Local-qualifier check of a declared auto or local static symbol. */
void sym_checkLocalQualifiers(ParseSymbol *s, ParseType *t);
/* Runs the collector now (tests and the end of long scopes). */
void sym_collect(void);
/* A record that may change after the collector last saw it (the parser
** keeps it outside the table's own entry points): the next collection
** walks it again. */
void sym_touch(ParseSymbol *s);
uint32_t sym_liveCount(void);
/* The 8-bit chain index of a name. */
uint32_t sym_hash(const char *name);

#endif
