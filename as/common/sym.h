/*
** sym: the assembler's names: ordinary symbols, psects and class names.
**
** All three kinds live in one chained hash table of 60493 buckets (hash
** h = 2h + byte over the name, head insertion) and are told apart by two
** namespace bits of the flag word, so that a label, a psect and a class can
** share a name.  Bucket order is the order in which the object writer
** writes its SYM entries, so the table's shape is part of the output.
** Records are never moved while the table is in use and never freed except
** by sym_free.  A psect's record carries its layout and optimisation
** settings and its instruction list (PsectList, list.h); the psect vector
** holds every psect list in creation order.
**
** Module state (SymState): the bucket array, the symbol, serial, psect and
** generated-label counters, the longest name, the psect vector, the current
** and default psects, the inline-marker table and the cross-reference file.
** sym_reset returns all of it to the state before sym_init.
*/
#ifndef ORVIK_AS_SYM_H
#define ORVIK_AS_SYM_H

#include <cstdint>
#include <cstdio>

#include "expr.h"

struct MacroDef;
struct OpNode;
struct PsectList;
struct Vector;
struct HashTable;

#define SYM_BUCKETS 60493u

/* Namespaces (the whole kind word of sym_lookup). */
enum { SYM_ORDINARY = 0, SYM_PSECT = 0x100, SYM_CLASS = 0x8000, SYM_NAMESPACE = 0x8100 };

/* Flag bits of ordinary symbols. */
enum : uint64_t {
  SF_REPEAT = 0x4,
  SF_GLOBAL = 0x10,
  SF_UNDEFINED = 0x200,
  SF_LOCAL = 0x800,
  SF_MACRO = 0x1000,
  SF_MACROPARAM = 0x2000,
  SF_EXTERN = 0x10000,
  SF_LABELSEEN = 0x20000,
  SF_EQU = 0x40000,
  SF_FNADDR = 0x80000,
  SF_FNROOT = 0x100000,
  SF_SIGNAT = 0x200000,
  SF_SET = 0x400000,
  SF_FNSIZE = 0x2000000,
  SF_USESRTS = 0x10000000,
  SF_LOCALEXPORT = 0x20000000
};

/* Psect flag bits (the values of the object's PSECT record). */
enum : uint64_t {
  PF_GLOBAL = 0x10, PF_PURE = 0x20, PF_OVRLD = 0x40, PF_ABS = 0x80,
  PF_BIT = 0x400, PF_LOCAL = 0x800, PF_NOTE = 0x1000,
  PF_BOUNDSET = 0x20000000   /* layout: the start bound is set */
};

/* The psect part of a record (zero in a new psect). */
struct PsectInfo {
  uint64_t p_bound;       /* start bound: lowest address laid out (layout) */
  uint64_t p_top;         /* size in bytes after layout */
  uint64_t p_curr;        /* location counter in bytes while emitting */
  uint64_t p_hiwater;     /* highest byte position written into TEXT records */
  uint64_t p_size;        /* size= */
  uint64_t p_reloc;       /* reloc= */
  AsmSymbol *p_class;     /* class= (a class-namespace record) */
  AsmSymbol *p_with;      /* with= */
  PsectList *p_node;      /* instruction list */
  Vector *p_extra;        /* the empty vector kept with every psect */
  uint32_t p_depth;       /* scratch of psect_orderWith */
  uint16_t p_number;      /* creation order */
  uint16_t p_limit;       /* PSECTLIM limit */
  uint32_t p_cline;       /* C line when the source last left the psect */
  uint8_t p_space;
  uint8_t p_delta;        /* bytes per address unit (1 or 2; 0 not given) */
  uint8_t p_pad;
  uint8_t p_merge;
  uint32_t p_split;       /* 0 not given, 1 split=1, 2 split=0 */
  uint32_t p_group;
  uint8_t p_inline;
  uint8_t p_keep;
  uint8_t p_noexec;
  uint8_t p_lowdata;      /* NYX18 lowdata */
  uint32_t p_optim;
  struct CodeLayout *p_layout;  /* the target layout's transfer lists and far-transfer counts */
};

struct AsmSymbol {
  const char *s_name;       /* interned */
  AsmValue s_value;
  PsectInfo s_psect;
  const char *s_file;       /* where first met */
  uint64_t s_line;
  AsmSymbol *s_next;        /* bucket chain */
  AsmSymbol *s_defpsect;    /* psect current at the label's definition */
  void *s_calls, *s_args, *s_breaks, *s_indirs;  /* function information sets */
  OpNode *s_label;          /* label node that defined the symbol */
  MacroDef *s_macro;        /* SF_MACRO: the definition */
  uint64_t s_flags;
  uint32_t s_index;         /* macro parameter index; number of a generated label */
  uint16_t s_signat;
  uint32_t s_refcount;      /* use count; 32 bits so that heavy use never wraps to 0 */
  uint16_t s_fnsize[2];
  uint32_t s_serial;
  uint32_t s_hash;           /* the name's hash before the bucket modulus: compared before the names */
};

/* Use count that directives give a symbol they must keep. */
#define SYM_KEEP_COUNT 32767u

/* One slot of the lookup index (name null: empty; sym null: removed). */
struct SymIndexSlot {
  const char *name;         /* interned */
  uint32_t ns;
  AsmSymbol *sym;
};

struct SymState {
  AsmSymbol **buckets;
  /* The lookup index: interned name and namespace to the record a chain
  ** search would find first.  The chains keep their order (it is the order
  ** of the output); the index only makes finding a record cheap. */
  SymIndexSlot *index;
  uint32_t indexCap, indexUsed;
  uint32_t count;           /* records created by sym_lookup */
  uint32_t serial;
  uint32_t psectCount;
  uint32_t labelCount;      /* generated "L%u" labels */
  uint32_t longest;         /* longest name created */
  Vector *psects;           /* PsectList of every psect, in creation order */
  AsmSymbol *current;       /* psect receiving statements */
  AsmSymbol *defaultPsect;
  HashTable *inlined;       /* "_inlined$name" -> value */
  FILE *xref;               /* cross-reference file, or null */
  int flattened;            /* sym_flatten has run */
  uint32_t flatCount;
};
extern SymState gSym;

void sym_init(void);
void sym_reset(void);
AsmSymbol *sym_lookup(const char *name, uint32_t kind);
AsmSymbol *sym_find(const char *name);
AsmSymbol *sym_define(const char *name, int64_t number);
AsmSymbol *sym_newLabel(void);
void sym_remove(AsmSymbol *s);
void sym_insert(AsmSymbol *s);
AsmSymbol *sym_copy(const AsmSymbol *s);
void sym_free(AsmSymbol *s);
void sym_flatten(void);
/* Bucket of a name. */
uint32_t sym_hash(const char *name);
/* Calls fn for every record in bucket order (or sorted order after sym_flatten). */
void sym_forEach(void (*fn)(AsmSymbol *s, void *ctx), void *ctx);

Vector *psect_orderWith(void);
int psect_isAbsolute(const AsmSymbol *psect);

void sym_noteInlined(AsmSymbol *fn, AsmSymbol *psect, int64_t value);
void sym_defineInlined(void);

/* Label definition of the grammar: messages 845 and 848. */
void sym_defineLabel(AsmSymbol *s, OpNode *label, AsmSymbol *psect);

#endif
