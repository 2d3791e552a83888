/*
** treesswitch: lowering a switch node into code by the strategies the
** target registered.  switchLower builds a descriptor of the cases, asks
** every strategy that handles the selector's width for its cost, chooses
** one by the requested criterion (t_switch of the node), and, when none
** handles the width, partitions the switch into a top-level switch on the
** high part of the value and sub-switches on the rest, recursively.  The
** chosen strategies write the code after a comment listing the candidates
** with their costs.
**
** Module state: gSwitch (the strategies in registration order and the
** descriptor serial counter); switch_reset.  Descriptors live only while
** one switch is lowered.
*/
#ifndef ORVIK_PRO_TREESSWITCH_H
#define ORVIK_PRO_TREESSWITCH_H

#include <cstdint>

struct Node;
struct Symbol;
struct Vector;

struct SwitchCase {
  uint64_t value;   /* masked to the width */
  uint32_t label;
  uint32_t width;   /* bytes */
};

struct SwitchStrategy;

struct SwitchDesc {
  const SwitchStrategy *sw_strategy;  /* null while undecided */
  Node *sw_node;
  Vector *sw_cases;    /* SwitchCase, sorted by value */
  uint32_t sw_width;   /* bytes of value this (sub-)switch tests */
  uint32_t sw_offset;  /* which part of the selector */
  uint32_t sw_base;    /* number of parts */
  uint32_t sw_type;    /* requested type (SWITCH_TYPES index) */
  uint32_t sw_default;
  uint64_t sw_max, sw_min;
  uint32_t sw_instr, sw_cycles;
  uint32_t sw_label;   /* a sub-switch's first code label */
  uint32_t sw_serial;
  Vector *sw_subs;     /* SwitchDesc of a partitioned switch, else null */
  char *sw_comment;    /* owned */
};

/* A code strategy of the target.  sizes: bit w-1 for w-byte values;
** types: bit t when it satisfies requested type t; cost gives false when it
** cannot be used, else fills sw_instr and sw_cycles. */
struct SwitchStrategy {
  const char *name;
  uint32_t sizes;
  uint32_t types;
  uint8_t fixed;
  uint8_t last;
  int (*cost)(SwitchDesc *d);
  void (*emit)(SwitchDesc *d);
  uint8_t shown;
  uint8_t inlinable;
};

/* The requested types by t_switch value; keep in step with the names the
** switch pragma accepts. */
#define SWITCH_TYPES(X) \
  X(AUTO, "auto") X(SIMPLE, "simple") X(SEARCH, "search") X(DIRECT, "direct") X(SPEED, "speed") \
  X(SPACE, "space") X(TIME, "time") X(JUMPTABLE, "jumptable") X(RANGETABLE, "rangetable")      \
  X(SPACEDRANGE, "spacedrange") X(LOCATEDRANGE, "locatedrange")
#define SWITCH_ENUM(id, text) SWT_##id,
enum { SWITCH_TYPES(SWITCH_ENUM) SWT_COUNT };
#undef SWITCH_ENUM

struct SwitchState {
  Vector *strategies;  /* const SwitchStrategy *, registration order */
  uint32_t serial;
};
extern SwitchState gSwitch;

void switch_reset(void);
void switch_register(const SwitchStrategy *s);
const char *switch_typeName(uint32_t type);

void switchLower(Node *node);
SwitchDesc *switchSelect(SwitchDesc *d);
SwitchDesc *switchChooseStrategy(SwitchDesc *d);
SwitchDesc *switchPartition(SwitchDesc *d);
void switchSortCases(SwitchDesc *d);
SwitchDesc *switchCopy(const SwitchDesc *d);
void switchFree(SwitchDesc *d);
void switchEmit(SwitchDesc *d);
void switchMarkInline(SwitchDesc *d, Symbol *fn);
/* Sort orders over element slots. */
int caseCompareMasked(const void *a, const void *b);
int caseCompareSigned(const void *a, const void *b);
int strategyCompare(const void *a, const void *b);

#endif
