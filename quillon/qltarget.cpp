// The NYX18 and NYX12/NYX14 target machine descriptions (see qltarget.h).
#include "qltarget.h"

#include <cstring>

#include "qlbytes.h"
#include "qlmodel.h"
#include "qlsdb.h"
#include "qltype.h"

/* ---- Device names ---- */

static int tg_anyFragment(const char *device, const char *const *fragments, uint32_t n) {
  if (device == nullptr) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (stristr(device, fragments[i]) != nullptr) return 1;
  return 0;
}

static const char *const kNyx18Fragments[] = {"18ZQ", "18LZQ", "18J", "USB"};
static const char *const kNyxFragments[] = {"NYX12", "NYX14", "NYX16", "12ZQ", "14ZQ", "16ZQ", "NYX"};

// The 4 here and the 7 below repeat the row counts of the fragment tables, so a fragment appended
// without raising its number is not searched for.
static int tg_isNyx18(const char *device) { return tg_anyFragment(device, kNyx18Fragments, 4); }
static int tg_isNyx(const char *device) { return tg_anyFragment(device, kNyxFragments, 7); }

/* ---- Tables ---- */

#define NOBYTES {-1, -1, -1, -1}
// rg_bytes holds row numbers of this same table, so inserting a row in the middle shifts what the
// lists mean. Row 15, tblptr, lists 7, 8 and 9, which are tblptrl, tblptrh and tblptru.
static const QuilRegister kNyx18Regs[] = {
    {"wreg", 1, NOBYTES},      {"fsr0l", 1, NOBYTES},      {"fsr0h", 1, NOBYTES},   {"fsr1l", 1, NOBYTES},
    {"fsr1h", 1, NOBYTES},     {"fsr2l", 1, NOBYTES},      {"fsr2h", 1, NOBYTES},   {"tblptrl", 1, NOBYTES},
    {"tblptrh", 1, NOBYTES},   {"tblptru", 1, NOBYTES},    {"prodl", 1, NOBYTES},   {"prodh", 1, NOBYTES},
    {"fsr0", 2, {1, 2, -1, -1}}, {"fsr1", 2, {3, 4, -1, -1}}, {"fsr2", 2, {5, 6, -1, -1}},
    {"tblptr", 3, {7, 8, 9, -1}}, {"prod", 2, {10, 11, -1, -1}},
};

// Multi-byte rows overlap here: wtemp0, ttemp0 and ltemp0 all begin at row 9, btemp+0, so a value
// in one shares bytes with the others.
static const QuilRegister kNyxRegs[] = {
    {"wreg", 1, NOBYTES},      {"fsr0l", 1, NOBYTES},      {"fsr0h", 1, NOBYTES},      {"fsr1l", 1, NOBYTES},
    {"fsr1h", 1, NOBYTES},     {"prodl", 1, NOBYTES},      {"prodh", 1, NOBYTES},      {"tblptrl", 1, NOBYTES},
    {"tblptrh", 1, NOBYTES},   {"btemp+0", 1, NOBYTES},    {"btemp+1", 1, NOBYTES},    {"btemp+2", 1, NOBYTES},
    {"btemp+3", 1, NOBYTES},   {"fsr0", 2, {1, 2, -1, -1}}, {"fsr1", 2, {3, 4, -1, -1}}, {"tablreg", 2, {7, 8, -1, -1}},
    {"prod", 2, {5, 6, -1, -1}}, {"wtemp0", 2, {9, 10, -1, -1}}, {"wtemp1", 2, {11, 12, -1, -1}},
    {"ttemp0", 3, {9, 10, 11, -1}}, {"ltemp0", 4, {9, 10, 11, 12}},
};
#undef NOBYTES

static const char *const kNyx18Prefixes[] = {
    "AVOCET", "NOTREGPAR", "HARDFLOAT", "GLOBOPT", "AUTOSTATIC", "FAST_DBL", "IEEE_DBL", "IEEE_FLT",
    "SMALL_MODEL", "LARGE_MODEL", "SMALL_DATA", "LARGE_DATA", "LFSROK", "EMI_BYTE", "EMI_WORD", "SPEEDOPT",
    "SPACEOPT", "PRO_MODE",
    /* Mode words the NYX18 code generator also writes. */
    "FULLOPT", "ERRATA_QRVA_B3", "ERRATA_QRVB_B4", "ERRATA_4000_BOUNDARY", "FAST_INTS", "FORCEBANK",
};

static const char *const kNyxPrefixes[] = {
    "AVOCET", "NOTREGPAR", "HARDFLOAT", "GLOBOPT", "AUTOSTATIC", "NYX12", "NYX14", "NYX17", "IEEE_DBL",
    "IEEE_FLT", "NYXMIDHI", "NYXLOMID", "NYX42A", "PAGED", "NONPAGED", "CANREADCODE", "SPACEOPT", "SPEEDOPT",
    "PRO_MODE", "NYX14E", "NYXREGULAR", "NYXMID", "NYX12E", "NYX12IE", "NYX12COM",
    /* Mode words the NYX12/NYX14 code generator also writes. */
    "FULLOPT", "FORCEBANK",
};

// Size and code do not identify a row: i, s and x are all 2 bytes and TB_SIGNED, so the name has
// to tell them apart.
static const QuilBasicType kBasicTypes[] = {
    {"i", 2, TB_SIGNED},   {"s", 2, TB_SIGNED},   {"c", 1, TB_SIGNED},   {"m", 3, TB_SIGNED},   {"l", 4, TB_SIGNED},
    {"o", 8, TB_SIGNED},   {"ui", 2, TB_UNSIGNED}, {"us", 2, TB_UNSIGNED}, {"uc", 1, TB_UNSIGNED}, {"um", 3, TB_UNSIGNED},
    {"ul", 4, TB_UNSIGNED}, {"uo", 8, TB_UNSIGNED}, {"f", 3, TB_FLOAT},   {"d", 4, TB_FLOAT},    {"x", 2, TB_SIGNED},
    {"ux", 2, TB_UNSIGNED}, {"a", 1, TB_BIT},      {"b", 0, TB_BIT},      {"v", 2, TB_VOID},
};

// These bits must not be mixed with the NYX18 ones: 0x400000 is const here but rom there. C and D
// both give const, and E includes the volatile bit 0x2. tg_typeSize tests this table's const and
// far bits by number, so a change to either has to be made there too.
static const QuilQualifier kNyxQuals[] = {
    {'C', "const", 0x400000},        {'D', "const", 0x400000},       {'V', "volatile", 0x2},
    {'F', "far", 0x4},               {'N', "near", 0x8},             {'I', "interrupt", 0x10},
    {'S', "persistent", 0x20},       {'R', "reentrant", 0x40},       {'T', "inline", 0x100},
    {'K', "__fiq", 0x200},           {'J', "nonreentrant", 0x400},   {'U', "__discrete", 0x800},
    {'A', "__minkvg", 0x1000},       {'L', "low_priority", 0x2000},  {'H', "high_priority", 0x4000},
    {'W', "control", 0x8000},        {'P', "bank0", 0x10000},        {'X', "bank1", 0x20000},
    {'Y', "bank2", 0x40000},         {'Z', "bank3", 0x80000},        {'E', "eeprom", 0x200002},
    {'Q', "__pack", 0x800000},       {'B', "__rom", 0x1000000},      {'M', "__ram", 0x2000000},
};

// Some letters differ in meaning from the table above, such as P, rom here and bank0 there, so a
// letter has to be looked up through its own machine. E again carries the volatile bit 0x2.
static const QuilQualifier kNyx18Quals[] = {
    {'C', "const", 0x200000},        {'V', "volatile", 0x2},         {'F', "far", 0x4},
    {'N', "near", 0x8},              {'I', "interrupt", 0x10},       {'S', "persistent", 0x20},
    {'R', "reentrant", 0x40},        {'T', "inline", 0x100},         {'K', "__fiq", 0x200},
    {'J', "nonreentrant", 0x400},    {'U', "__discrete", 0x800},     {'A', "__minkvg", 0x1000},
    {'L', "low_priority", 0x2000},   {'H', "high_priority", 0x4000}, {'W', "bank0", 0x8000},
    {'P', "rom", 0x400000},          {'X', "bank1", 0x10000},        {'Y', "bank2", 0x20000},
    {'Z', "bank3", 0x40000},         {'E', "eeprom", 0x4000002},     {'Q', "__pack", 0x2000000},
    {'B', "bdata", 0x100000},        {'M', "ram", 0x800000},         {'O', "overlay", 0x1000000},
};

#define TG_COUNT(a) ((uint32_t)(sizeof(a) / sizeof((a)[0])))

int quil_reg_byte(const QuilMachine *m, uint32_t reg, uint32_t i) {
  if (m == nullptr || reg >= m->nregs) return -1;
  const QuilRegister *r = &m->regs[reg];
  // Single-byte registers list no parts, so they give -1 even for i = 0. The test against 4 keeps
  // the index inside rg_bytes whatever rg_size says.
  if (r->rg_size < 2 || i >= r->rg_size || i >= 4) return -1;
  return r->rg_bytes[i];
}

const QuilQualifier *quil_qualifier(const QuilMachine *m, char letter) {
  for (uint32_t i = 0; m != nullptr && i < m->nquals; i++)
    if (m->quals[i].ql_letter == letter && m->quals[i].ql_bits != 0) return &m->quals[i];
  return nullptr;
}

/* ---- Type sizes ---- */

static uint64_t tg_typeSize(const DebugTypeElem *e, int nyx18) {
  // f gathers the array counts met on the way in: for int[3][4] it goes 1, 3, 12, and the basic
  // size 2 gives 24.
  uint64_t f = 1;
  for (; e != nullptr; e = type_inner(e)) {
    switch (e->te_kind) {
    case TE_BASIC: return f * TYPE_BASIC_SIZE(e->te_value);
    // An enum or struct element without a record counts as size 0, which avoids following a null
    // pointer.
    case TE_ENUM: return type_record(e) ? f * type_record(e)->sdb_enum.en_size : 0;
    case TE_STRUCT: return type_record(e) ? f * (uint64_t)type_record(e)->sdb_struct.st_size : 0;
    case TE_ARRAY: f *= e->te_value; break;
    case TE_QUAL: break; /* a qualified type has the size of what it qualifies */
    // The walk ends at a pointer, so the size of what it points to plays no part. An array of five
    // pointers without a written size takes 2 * 5 = 10 bytes on NYX18.
    case TE_POINTER: {
      /* A pointer written with its size ("*.2") has that size on either family. */
      if (e->te_value != 0) return f * e->te_value;
      if (nyx18) return 2 * f;
      const DebugTypeElem *in = type_inner(e);
      // 0x400004 joins const, 0x400000, and far, 0x4, from kNyxQuals. Just the element directly
      // inside is looked at: a pointer to const char takes 2 bytes, a plain char pointer 1.
      return (in != nullptr && in->te_kind == TE_QUAL && (in->te_value & 0x400004) != 0) ? 2 * f : f;
    }
    default: return 0; /* functions and unknown kinds */
    }
  }
  return 0;
}

static uint64_t tg_typeSizeNyx18(const DebugTypeElem *e) { return tg_typeSize(e, 1); }
static uint64_t tg_typeSizeNyx(const DebugTypeElem *e) { return tg_typeSize(e, 0); }

/* ---- Locations ---- */

static int tg_checkLocation(const SdbSymbol *var, SdbLocation *loc, const SdbSymbol *scope, uint32_t maxReg) {
  if (var == nullptr || loc == nullptr) return 0;
  switch (loc->lc_kind) {
  case LOC_ABS: return 1;
  case LOC_REG: return loc->lc_value <= maxReg;
  case LOC_STACK: break;
  default: return 0;
  }
  // A variable may be declared in nested plain blocks, so the climb goes on until a block of
  // another class, or the top, is reached.
  const SdbSymbol *b = scope;
  while (b != nullptr && b->sdb_sclass == sc_block) b = b->sdb_parent;
  if (b == nullptr || b->sdb_sclass != sc_func) return 0;
  const SdbSymbol *fn = b->sdb_block.bl_func;
  // Calls of a reentrant function can overlap, so its autos and parameters have no single fixed
  // address to turn into.
  if ((var->sdb_sclass == sc_auto || var->sdb_sclass == sc_param) && fn != nullptr && sdb_is_reentrant(fn->sdb_var.va_type))
    return 1;
  uint64_t value;
  uint32_t seg;
  // The null test has to come before strchr. When the name is not found the location stays
  // LOC_STACK and is still accepted; when it is found the caller's loc is changed in place, so a
  // second check takes the LOC_ABS path.
  if (loc->lc_text != nullptr && strchr(loc->lc_text, '@') != nullptr && quil_symbol_value(loc->lc_text, &value, &seg)) {
    loc->lc_kind = LOC_ABS;
    loc->lc_value = value;
    loc->lc_seg = seg;
  }
  return 1;
}

static int tg_checkNyx18(const SdbSymbol *var, SdbLocation *loc, const SdbSymbol *scope) {
  return tg_checkLocation(var, loc, scope, 17);
}
static int tg_checkNyx(const SdbSymbol *var, SdbLocation *loc, const SdbSymbol *scope) {
  return tg_checkLocation(var, loc, scope, 21);
}

static const char *tg_locationText(const SdbSymbol *, const SdbLocation *) { return ""; }

// Filled by position, so the order must follow the fields of QuilMachine; the null is procNames.
// The extern declaration in the header gives this const object external linkage, which C++ would
// otherwise not do.
const QuilMachine quil_machine_nyx18 = {
    "NYX18",          kNyx18Regs,      TG_COUNT(kNyx18Regs), kNyx18Prefixes, TG_COUNT(kNyx18Prefixes),
    nullptr,          tg_isNyx18,      kBasicTypes,          TG_COUNT(kBasicTypes), tg_checkNyx18,
    tg_typeSizeNyx18, tg_locationText, kNyx18Quals,          TG_COUNT(kNyx18Quals), 2, 2,
};

const QuilMachine quil_machine_nyx = {
    "NYX12/NYX14",  kNyxRegs,        TG_COUNT(kNyxRegs), kNyxPrefixes, TG_COUNT(kNyxPrefixes),
    nullptr,        tg_isNyx,        kBasicTypes,        TG_COUNT(kBasicTypes), tg_checkNyx,
    tg_typeSizeNyx, tg_locationText, kNyxQuals,          TG_COUNT(kNyxQuals), 1, 1,
};
