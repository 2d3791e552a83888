/*
** reg: the register model of code selection and the choice of class
** members and temporaries.
**
** One unsigned number names a register, a class or a temporary: 0 is no
** register, 1 up to the first class byte registers and composites, then
** the classes up to MAXREG, and from TEMPREG on temporaries (TEMPREG + k is
** a k-byte temporary in a class list, and a byte offset of the statement's
** temporary area after allocation).  The target hands over its description
** as one RegModel record (for NYX18 built from cg/nyx18/regs.def); nothing
** here knows a register by number except through that record.
**
** Register sets are two-word Bitsets of byte-register and temporary numbers.
** Each byte register owns one bit of the 64-bit masks, in the order the
** model lists the byte registers (a byte register may follow composites).
** The sets regSet, regMaskSet and regSetCanon return are shared and
** canonical: callers never change or free them, and compare canonical sets
** by identity.
**
** Module state (gReg): the model and the tables derived from it (masks,
** cost words, component lists), the editable class lists, the four caches,
** usedRegs, missingRegs, tempOffset and the text buffer.  reg_reset
** forgets the caches and restores the class lists.  Single-threaded.
*/
#ifndef ORVIK_PRO_REG_H
#define ORVIK_PRO_REG_H

#include <cstdint>

struct Bitset;
struct Node;

enum { REG_MAXCOMP = 56, REG_MAXMEMBERS = 16, REG_MAXNUMBERS = 128, REG_MAXCLASSES = 16 };

/* A register: components are zero-terminated, empty for a byte register;
** cost is the byte register's cost word, or what a composite adds to the sum
** of its components' words. */
struct RegDesc {
  uint32_t rd_number;
  const char *rd_id;     /* the name rule sources use */
  const char *rd_text;   /* the assembly text */
  int32_t rd_cost;
  uint8_t rd_comp[REG_MAXCOMP];
};

/* A class: members in preference order, zero-terminated. */
struct RegClassDesc {
  uint32_t rc_number;
  const char *rc_id;
  uint32_t rc_members[REG_MAXMEMBERS];
};

struct RegModel {
  const RegDesc *regs;       /* ascending numbers, 1 .. clbase-1 with gaps */
  uint32_t nregs;
  const RegClassDesc *classes;
  uint32_t nclasses;
  uint32_t clbase;           /* first class number */
  uint32_t maxreg;           /* every register or class number n: 0 < n < maxreg */
  uint32_t tempreg;          /* first temporary */
  uint32_t allreg;           /* the composite covering every register */
};

enum { REG_TEXTSIZE = 128, REG_COSTMASK = 0x7F, REG_NOLIST = 0x80 };
/* The text of a register set: past REG_SETTEXTCUT characters it ends in
** "+more..." without its closing bracket. */
enum { REG_SETTEXTSIZE = 378, REG_SETTEXTCUT = 328 };

/* In cheapest choice a temporary costs more than every register. */
enum { REG_TEMPCOST = 0x7F };

struct RegState {
  const RegModel *model;
  uint64_t mask[REG_MAXNUMBERS];      /* by number below maxreg */
  int32_t cost[REG_MAXNUMBERS];
  const uint8_t *comp[REG_MAXNUMBERS];  /* null: a byte register or unused */
  const char *text[REG_MAXNUMBERS];
  const char *id[REG_MAXNUMBERS];
  uint32_t members[REG_MAXCLASSES][REG_MAXMEMBERS];  /* class lists by number - clbase */
  struct HashTable *numberCache;   /* regSet, numbers from REG_MAXNUMBERS on */
  Bitset *numberSet[REG_MAXNUMBERS];  /* regSet below it */
  struct HashTable *maskMemo;      /* regMaskSet: key the caller's mask pointer */
  struct HashTable *canon;         /* regSetCanon */
  struct Vector *hasTemp;          /* regClassHasTemp memo by number */
  Bitset *usedRegs;
  Bitset *missingRegs;
  uint16_t tempOffset;
  char buf[REG_TEXTSIZE];
  char setbuf[REG_SETTEXTSIZE];
};
extern RegState gReg;

/* Installs a model: derives masks and costs, copies the class lists and
** forgets the caches. */
void reg_setModel(const RegModel *model);
void reg_reset(void);

static inline int reg_isTemp(uint32_t n) { return n >= gReg.model->tempreg; }
static inline int reg_isClass(uint32_t n) { return n >= gReg.model->clbase && n < gReg.model->maxreg; }
static inline uint32_t reg_ncomp(uint32_t n) {
  uint32_t k = 0;
  if (n < gReg.model->maxreg && gReg.comp[n]) while (gReg.comp[n][k]) k++;
  return k;
}
/* The number whose id is name (registers, then classes), or 0. */
uint32_t reg_lookupId(const char *name);

Bitset *regSet(uint32_t number);
Bitset *regMaskSet(const uint64_t *mask);
Bitset *regSetCanon(const Bitset *set);
void regSetAddReg(Bitset **rp, uint32_t number);
/* Temporaries count as contained in every set. */
int regSetCovers(const Bitset *set, uint32_t number);
int regSetOverlapsReg(const Bitset *set, uint32_t number);
int regSet_intersects(const Bitset *a, const Bitset *b);
int regSet_meetsReg(const Bitset *set, uint32_t number);
int regSet_isEmpty(const Bitset *set);
/* Reports 749 for every word naming no listable register. */
Bitset *parseRegList(const char *text);
int regClassDropTemp(uint32_t cls);
int regClassRemove(uint32_t cls, uint32_t reg);
const char *regText(uint64_t number);
/* "[name]" of the highest register whose set is the set, else the members
** ascending, runs of consecutive numbers as "first-last", joined by "+";
** the text lives until the next call. */
const char *regSetText(const Bitset *set);
/* The highest register (allreg down to 1) whose set equals set, or 0. */
uint32_t regFromSet(const Bitset *set);
/* The first class, then the first register, whose member or component at
** position is number; 0 when there is none. */
uint32_t regComponentOwner(uint32_t number, uint32_t position);
/* Adds to *set the registers of the class's current members (a member
** class by its own members); temporaries add nothing. */
void regClassSet(Bitset **set, uint32_t cls);

uint32_t regClassHas(const Bitset *allowed, uint32_t number);
uint32_t regClassPick(const Bitset *allowed, uint32_t cls);
uint32_t regClassChoose(const Bitset *allowed, uint32_t number, const Bitset *wanted);
uint32_t regClassSelect(const Bitset *allowed, const Bitset *wanted, const Bitset *within, uint32_t number, int cheapest);
int regClassHasTemp(uint32_t number);
uint32_t regTempAlloc(Node *node, uint32_t number);

#endif
