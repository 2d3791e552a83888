/*
** space: the memory spaces of the data.
**
** A VarSpace stands for an address range objects are placed in: one per
** range of every data class of the device, a bit space beside plain RAM,
** the standard spaces ("CODE", "DATA", "ABS", "NULL", "STACK") and one per
** named section.  Spaces are linked to the largest space that contains them
** (their parent) and ordered by cost; placement tries them in that order.
** Spaces are never freed: removing one only takes it out of the lists.
**
** Module state: gSpace (the lists of spaces, the standard spaces, the
** qualifier index and the linking flags); space_reset.
*/
#ifndef ORVIK_PRO_SPACE_H
#define ORVIK_PRO_SPACE_H

#include <cstdint>

struct DagNode;
struct DagUniverse;
struct MemoryClass;
struct PsectDesc;
struct Skiplist;
struct Vector;

/* v_flags bits. */
enum : uint32_t {
  VS_AUTOS = 0x1,     /* has a compiled-stack psect; in the auto-space list */
  VS_BIT = 0x2,       /* bit space */
  VS_REG = 0x4,       /* register space: not linked, numbered or allocated */
  VS_CARVED = 0x8,    /* trimmed or split around an absolute object */
  VS_BIGRAM = 0x10,
  VS_SECTION = 0x20,  /* space of a named section */
  VS_ABSOK = 0x40     /* may hold objects at absolute addresses */
};

struct VarSpace {
  const char *v_name;
  VarSpace *v_parent;
  int32_t v_bank;       /* digits of the class name; -3 none; -1 common, -2 big, -4 far RAM */
  uint32_t v_unit;      /* bits per address unit: 8 or 1 */
  PsectDesc *v_cstack, *v_bss, *v_data, *v_idata, *v_nv;
  Vector *v_list1;
  uint64_t v_word1;
  Vector *v_list2;
  uint64_t v_word2;
  uint32_t v_quals;     /* qualifier bits that select the space */
  MemoryClass *v_class;
  uint32_t v_size;      /* bytes (a bit space's bits rounded up) */
  uint32_t v_low;
  uint32_t v_autos;     /* highest extent of the frames placed in it */
  uint32_t v_globbytes;
  uint32_t v_globbits;  /* global bit objects other than persistent ones */
  uint32_t v_nvbits;    /* persistent global bit objects */
  uint32_t v_stackres;
  uint32_t v_use2;
  uint32_t v_subuse;    /* total use of the sub-spaces */
  DagNode *v_node;
  Vector *v_subs;
  int32_t v_cost;       /* placement preference, lower first */
  uint32_t v_flags;     /* VS_* */
  uint32_t v_serial;
  int32_t v_space;      /* 0 program memory, 1 data memory, -1 none */
};

struct SpaceState {
  Vector *all;          /* every space; creation order until sorted */
  Vector *autos, *bits, *sections;
  VarSpace *code, *data, *abs, *null, *stack;
  Skiplist *qualIndex;  /* v_quals value -> Vector of the spaces with exactly it */
  uint32_t bankQuals;   /* union of every v_quals (only grows) */
  uint32_t serial;
  int linked;           /* parents linked for good */
  int carved;           /* absolute objects carved out */
  Vector *absObjects;   /* the objects at absolute addresses, carved around */
  DagUniverse *graph;   /* the space graph: an arc from each parent to each child */
};
extern SpaceState gSpace;

void space_reset(void);
/* A new space appended to the list of all spaces; unit 0 means 8. */
VarSpace *varspaceMake(const char *name, uint32_t unit, VarSpace *parent, int32_t space, uint32_t flags);
VarSpace *varspaceNew(const char *name);
VarSpace *varspaceFind(const char *name);
/* Symbol table, standard spaces, basic types and the target's space types. */
void spacesInit(void);
/* Links each data space to the largest enclosing one and renumbers v_cost. */
void varspaceLinkParents(void);
void varspaceLinkParentsOnce(void);
/* Sorts the space lists into placement order and rebuilds the qualifier index. */
void varspaceIndex(void);
/* The spaces of exactly these selecting qualifiers; null when none. */
Vector *varspaceForQuals(uint32_t quals);
uint32_t varspaceUsed(const VarSpace *space);
/* A copy of the descriptor with "h" appended to its name; null for null. */
PsectDesc *psectDescCloneHigh(const PsectDesc *desc);
/* Recomputes v_subuse of every space below a top-level one, children first
** through the space graph. */
void varspaceSumUsage(void);
/* Once: gives every absolute object its space and cuts the spaces it
** overlaps ("l"/"h" halves, trimmed or removed), then links the parents,
** fills each parent's sub-space list and makes the space graph (a node per
** space, an arc from each parent to each child). */
void varspaceCarveAbsolute(void);

#endif
