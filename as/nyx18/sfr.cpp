// sfr: the NYX18 core special-function-register table (see sfr.h).
#include "sfr.h"

#include "chipinfo.h"
#include "hash.h"
#include "list.h"
#include "orvik/pro/chip.h"
#include "util.h"
#include "zeldebug.h"

// Recognises core registers in operands by looking a constant address up in a hash index that
// leads to a table row. sfr_init has to run before the queries: it copies each address the chip
// supplies into gSfr.rows and indexes that row. The operand queries then compare the row's id with
// literal numbers, so renumbering SFR18_ROWS changes their answers.
SfrState gSfr;

static const SfrEntry kRows[SFR18_COUNT + 1] = {
#define SFR_ROW(id, name) {id, #name, 0},
    SFR18_ROWS(SFR_ROW)
#undef SFR_ROW
    {-1, nullptr, 0},
};

void sfr_reset(void) {
  // The index goes first, since the assignment below overwrites the only pointer to it; that
  // assignment also clears the flag, letting sfr_init run again.
  if (gSfr.sfrtab != nullptr) hash_destroy(gSfr.sfrtab);
  gSfr = SfrState{};
  for (int i = 0; i <= SFR18_COUNT; i++) gSfr.rows[i] = kRows[i];
}

static uint32_t addrKey(const void *key) { return (uint32_t)(uintptr_t)key; }

void sfr_init(ChipInfo *chip) {
  DB_TRACEF("sfr_init: enter");
  if (gSfr.sfrs_initialized) return;
  // A null first name means the rows were never filled; their ids would all be 0, and the loop
  // below would run past the array without meeting -1.
  if (gSfr.rows[0].name == nullptr) sfr_reset();
  gSfr.sfrtab = hash_new(SFR18_BUCKETS, addrKey, hash_ptrCompare);
  for (SfrEntry *sp = gSfr.rows; sp->id != -1; sp++) {
    ChipSfr *r = chip != nullptr ? chip_findSfr(chip, sp->name) : nullptr;
    if (r == nullptr) continue;  // the row keeps address 0 and is not indexed
    sp->addr = r->sfr_address;
    DB_ASSERT(!hash_haskey(gSfr.sfrtab, (const void *)(uintptr_t)sp->addr));
    hash_insert(gSfr.sfrtab, (const void *)(uintptr_t)sp->addr, sp);
    DB_TRACEF("sfr_init: %s at 0x%x", sp->name, sp->addr);
  }
  gSfr.sfrs_initialized = 1;
  DB_TRACEF("sfr_init: exit");
}

uint32_t sfr_address(int32_t id) {
  DB_ASSERT(gSfr.sfrs_initialized);
  DB_ASSERT(id <= 38);
  // Ids start at 1 and rows at 0, so id 21 (wreg) reads rows[20].
  return id >= 1 && id <= SFR18_COUNT ? gSfr.rows[id - 1].addr : 0;
}

static const SfrEntry *rowAt(int64_t addr) {
  DB_ASSERT(gSfr.sfrs_initialized);
  // Negative values are refused before the cast, which would turn them into huge keys.
  if (gSfr.sfrtab == nullptr || addr < 0) return nullptr;
  return (const SfrEntry *)hash_lookup(gSfr.sfrtab, (const void *)(uintptr_t)addr);
}

const char *sfr_nameAt(uint32_t addr) {
  const SfrEntry *e = rowAt(addr);
  return e != nullptr ? e->name : nullptr;
}

int32_t sfr_idAt(int64_t value) {
  const SfrEntry *e = rowAt(value);
  if (e != nullptr) return e->id;
  // Rows are tried first, so a register inside the common range still yields its id.
  return value >= 0 && is_sfrcommon((uint64_t)value) ? -1 : 0;
}

/* The row id of a plain constant operand, or 0. */
static int32_t operandId(const OpOperand *o) {
  if (o == nullptr || o->value.v_rtype != AV_CONST) return 0;
  const SfrEntry *e = rowAt(o->value.v_offs);
  return e != nullptr ? e->id : 0;
}

static int among(const OpOperand *o, int32_t a, int32_t b, int32_t c) {
  int32_t id = operandId(o);
  return id != 0 && (id == a || id == b || id == c);
}

int sfr_fsrIndex(const OpOperand *o) {
  int32_t id = operandId(o);
  // The result is one above the digit in the name: postdec1 has id 24 and gives 2. The fsr0h and
  // fsr0l rows, 19 and 20, fall between the ranges and give 0.
  if (id >= 14 && id <= 18) return 1;
  if (id >= 22 && id <= 26) return 2;
  if (id >= 30 && id <= 34) return 3;
  return 0;
}
int sfr_isIndirect(const OpOperand *o) { return sfr_fsrIndex(o) != 0; }
int sfr_isWreg(const OpOperand *o) { return operandId(o) == 21; }
int sfr_isStatus(const OpOperand *o) { return operandId(o) == 37; }
int sfr_isBsr(const OpOperand *o) { return operandId(o) == 29; }
int sfr_isPcLatch(const OpOperand *o) { return among(o, 5, 6, 7); }
int sfr_isTos(const OpOperand *o) { return among(o, 1, 2, 3); }
int sfr_isTblptr(const OpOperand *o) { return among(o, 8, 9, 10); }
int sfr_isPostdec(const OpOperand *o) { return among(o, 16, 24, 32); }
int sfr_isPostinc(const OpOperand *o) { return among(o, 15, 23, 31); }
int sfr_isPreinc(const OpOperand *o) { return among(o, 17, 25, 33); }
int sfr_isPlusw(const OpOperand *o) { return among(o, 18, 26, 34); }
int sfr_isKnown(const OpOperand *o) { return operandId(o) != 0; }
