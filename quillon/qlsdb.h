/*
** qlsdb: the converter's debug symbol tree from the code generators' SDB
** files.
**
** Records (SdbSymbol) hang from the global block: modules, blocks, function
** blocks, variables with their locations, typedefs, structs, unions, enums
** and source-file markers.  A record carries the common fields and the part
** of its class (variable, block, struct or enum); records and their arrays
** are zero-filled and never freed.  A block's members keep reading order;
** its name index has 47 buckets chained through sdb_chain, new records at
** the end of their chain.  The bucket of a name is taken over the name
** without a leading "_" (a lone "_" is hashed whole), from the last
** character to the first: h = (signed) character + 4h, modulo 47.  File
** markers are members but are not in the name index.
**
** Lookups.  sdb_find_symbol searches depth-first from the global block in
** member order, comparing names exactly and searching modules, blocks,
** function blocks, file markers and assembler modules inside before the
** next member.  sdb_find_type looks from a scope (block, member position)
** outwards: in a block with members the name's bucket gives its first record
** named name or "_" name; that is the answer unless it is an auto, param or
** reg variable, in which case the members before the position (all of a
** module's) are searched backwards for a record of exactly that name that
** is not a module or block; then the parent is searched from the block's own
** sdb_index.
**
** Queries.  isfunc / isBitType look at the last element that is not a
** qualifier.  sdb_is_reentrant (function types only) and sdb_has_qualifier
** gather the bits of the qualifier elements from the outermost inwards up to
** the first pointer.  sdb_var_address gives the first location of a
** variable of class extern, static, auto, param, typedef or reg that has an
** address or frame offset (absolute or stack); a register location or an
** unresolved symbol is no address.
**
** Defines: 8 buckets hashed by hash_stringShiftAdd; the first definition of
** a name is kept.  sdb_frameptr reads the "frameptr" define once as a C
** integer constant (decimal, "0x" hexadecimal or leading-0 octal, optional
** u/l suffixes) that must be positive and fit in 32 bits; anything else
** gives 0, never a wrapped value.
**
** Dump (sdb_dump_all, on stderr): "\nGlobal block:\n\n", each member of the
** global block, "\n".  A member line starts with its indentation (4 per
** level) and "class: "; variables print name, " `", the compact type, their
** location texts (with "[file:first-last]" after each when there are two or
** more), " local-name" for a static, " line"; modules the quoted name and
** "first-last"; function blocks "name() " then as blocks; blocks
** "first-last", " (faked)", " ranges:" and " 0x%X-0x%X" per range or
** " None"; nested members go between unindented "{" and "}" lines.  Structs
** and enums print "name(cname) = {" with " name `type" or " name=value" per
** member and " }".  File markers print the quoted name.  An unnamed struct
** member prints as ".".
**
** Module state: sdb_model (SdbModel), made by sdb_model_reset; the model is
** made once per run and kept.
*/
#ifndef ORVIK_QUILLON_QLSDB_H
#define ORVIK_QUILLON_QLSDB_H

#include <cstdint>
#include <cstdio>

struct DebugType;
struct DebugTypeElem;
struct DiscreteRange;
struct HashTable;
struct QuilSymbol;
struct Vector;

/*        class          value  display name */
#define SDB_SCLASSES(X)       \
  X(sc_null, 0, "null")       \
  X(sc_extern, 1, "extern")   \
  X(sc_global, 2, "global")   \
  X(sc_static, 3, "static")   \
  X(sc_auto, 4, "auto")       \
  X(sc_param, 5, "param")     \
  X(sc_typedef, 6, "typedef") \
  X(sc_module, 7, "module")   \
  X(sc_line, 8, "line")       \
  X(sc_block, 9, "block")     \
  X(sc_func, 10, "func")      \
  X(sc_reg, 11, "reg")        \
  X(sc_struct, 12, "struct")  \
  X(sc_enum, 13, "enum")      \
  X(sc_filename, 14, "filename") \
  X(sc_asmodule, 15, "asmodule")

enum {
#define X(name, value, text) name = value,
  SDB_SCLASSES(X)
#undef X
  SDB_SCLASS_COUNT
};

enum { LOC_REG = 0, LOC_ABS = 1, LOC_STACK = 2, LOC_SYMBOL = 3 };
enum { SDB_NAME_BUCKETS = 47, SDB_FAKED = 1 };

struct SdbLocation {
  const char *lc_file;     /* "nofile" when there is none */
  uint32_t lc_first_line;
  uint32_t lc_lo;
  uint32_t lc_last_line;   /* 0 while it is the newest location */
  uint32_t lc_hi;
  uint32_t lc_kind;
  uint32_t lc_serial;      /* orders locations that start on one line */
  const char *lc_text;
  uint64_t lc_value;
  uint32_t lc_seg;
};

struct SdbVar {
  uint64_t va_size;
  const char *va_local_name;
  const char *va_alt_name;
  DebugType *va_type;
  int32_t va_dim;
  Vector *va_locations;    /* of SdbLocation*, made with the first */
  uint32_t va_inline_addr;
};

struct SdbBlock {
  uint32_t bl_first_line;
  const char *bl_file;
  uint32_t bl_last_line;
  uint32_t bl_tail[4];
  uint32_t bl_max, bl_count;
  struct SdbSymbol **bl_members;
  struct SdbSymbol **bl_names; /* SDB_NAME_BUCKETS chain heads, made at first use */
  struct SdbSymbol *bl_func;   /* function blocks: the function's record */
  uint32_t bl_inline_addr;
  uint32_t bl_nranges;
  DiscreteRange *bl_ranges;
};

struct SdbMember {
  const char *sm_name;     /* null for an unnamed member */
  DebugType *sm_type;
  int64_t sm_size;
  int64_t sm_offset;
  uint32_t sm_bit_width;   /* 0 and 0 for a member that is no bit-field */
  uint32_t sm_bit_offset;
};

struct SdbStruct {
  uint8_t st_union;
  int64_t st_size;
  const char *st_cname;
  uint32_t st_count;
  SdbMember *st_members;
};

struct SdbEnumerator {
  char *en_name;
  int64_t en_value;
};

struct SdbEnum {
  uint64_t en_size;
  const char *en_cname;
  uint16_t en_count;
  SdbEnumerator *en_members;
};

struct SdbSymbol {
  const char *sdb_name;
  SdbSymbol *sdb_chain;
  Vector *sdb_out_list;
  uint32_t sdb_out_index;
  uint32_t sdb_faked;
  uint32_t sdb_line;
  uint32_t sdb_sclass;
  SdbSymbol *sdb_parent;
  uint32_t sdb_index;      /* the parent's member count when it was made */
  SdbVar sdb_var;
  SdbBlock sdb_block;
  SdbStruct sdb_struct;
  SdbEnum sdb_enum;
};

/* A position for scoped lookups: the members of block before pos. */
struct SdbScope {
  SdbSymbol *block;
  uint32_t pos;
};

struct SdbModel {
  SdbSymbol *global;
  SdbSymbol *current;      /* the block records are read into */
  uint32_t serial;         /* of the newest location */
  HashTable *defines;
  int frameptrDone;
  uint32_t frameptr;
};
extern SdbModel sdb_model;
void sdb_model_reset(void);

const char *sdb_sclass_name(uint32_t sclass);
/* A record of the class, with its parent and position set but not added. */
SdbSymbol *sdb_new_symbol(uint32_t sclass, const char *name, SdbSymbol *parent);
void sdb_add_member(SdbSymbol *block, SdbSymbol *sym);
uint32_t sdb_name_bucket(const char *name);
void sdb_index_add(SdbSymbol *block, SdbSymbol *sym);
/* The first record of the name's bucket (null when it is empty). */
SdbSymbol *sdb_index_chain(const SdbSymbol *block, const char *name);
/* Appends a copy of loc to the variable with the next serial number. */
SdbLocation *sdb_add_location(SdbSymbol *var, const SdbLocation *loc);
uint32_t sdb_location_count(const SdbSymbol *var);
/* Location i of the variable, or null past its last. */
SdbLocation *sdb_location(const SdbSymbol *var, uint32_t i);
/* " text", or " %lX[%d]", " R%d", " %d", " unknown" by kind. */
const char *sdb_location_text(const SdbLocation *loc);

SdbSymbol *sdb_add_filename(SdbSymbol *block, const char *name, uint32_t line);
SdbSymbol *sdb_find_symbol(const char *name);
SdbSymbol *sdb_find_symbol_in(uint32_t count, SdbSymbol *const *members, const char *name);
/* Calls visit for every record of the tree in the order sdb_find_symbol
** examines them, so the first named record a name meets is the one
** sdb_find_symbol gives: one walk indexes every name. */
void sdb_walk_depth_first(void (*visit)(SdbSymbol *s, void *arg), void *arg);
SdbSymbol *sdb_find_type(const char *name, SdbScope scope);
SdbScope sdb_scope_at_line(SdbSymbol *block, uint32_t line);
/* The scope at a line of the first module holding a marker of the file. */
SdbScope sdb_scope_of_file(const char *file, uint32_t line);

int isfunc(const DebugType *t);
int isBitType(const DebugType *t);
/* A basic bit element with a non-zero size. */
int sdb_is_sized_bit(const DebugTypeElem *e);
int sdb_is_reentrant(const DebugType *t);
int sdb_has_qualifier(const DebugType *t, uint64_t mask);
int sdb_var_address(const SdbSymbol *var, uint64_t *value, uint32_t *seg);
uint64_t sdb_func_address(const SdbSymbol *func);

/* Enters a define; a name already defined keeps its first value. */
void sdb_add_define(const char *name, const char *value);
const char *sdb_define(const char *name);
int sdb_is_defined(const char *name);
int sdb_has_framptr(void);
uint32_t sdb_frameptr(void);
uint32_t sdb_float_size(void);
uint32_t sdb_double_size(void);
QuilSymbol *sdb_func_symbol(const SdbSymbol *func);

/* Makes the global block, with one typedef per basic type of the target. */
void sdb_make_global_block(void);

void sdb_print_type(FILE *fp, const DebugType *t);
void sdb_dump_to(FILE *fp);
void sdb_dump_all(void);
/* A scope's variables as "name: `type = text; " on stderr. */
void sdb_print_scope_vars(SdbScope scope);

#endif
