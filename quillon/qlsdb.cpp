// The converter's SDB symbol tree (see qlsdb.h).
#include "qlsdb.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "freecache.h"
#include "hash.h"
#include "lists.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qltarget.h"
#include "qltype.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Holds the symbol tree of the program being converted: one nameless global block whose members
// are modules, functions, blocks, variables, types and file markers, nested through sdb_block. A
// symbol is made by sdb_new_symbol, put in order by sdb_add_member and, if it is to be found by
// hash, entered by sdb_index_add; these are separate steps. Name lookups and the walks run over
// the member arrays, while sdb_find_type also uses the hash index and climbs the parents from an
// SdbScope. sdb_make_global_block must run before the tree can be searched or dumped to any
// effect. The defines sit beside the tree in sdb_model and feed the frame pointer value.
SdbModel sdb_model;

enum { SDB_MEMBER_GROWTH = 10, SDB_DEFINE_BUCKETS = 8 };

void sdb_model_reset(void) {
  if (sdb_model.defines != nullptr) hash_destroy(sdb_model.defines);
  // Clearing the whole record also forgets the cached frame pointer, so sdb_frameptr reads it anew
  // from the new define table.
  sdb_model = SdbModel{};
  sdb_model.defines = hash_new(SDB_DEFINE_BUCKETS, hash_stringShiftAdd, hash_stringCompare);
}

// The texts are placed in list order and the value is ignored here, so SDB_SCLASSES must list the
// classes by ascending value from 0 without a gap, or sdb_sclass_name returns the wrong text.
static const char *const kClassNames[SDB_SCLASS_COUNT] = {
#define X(name, value, text) text,
    SDB_SCLASSES(X)
#undef X
};

const char *sdb_sclass_name(uint32_t sclass) { return sclass < SDB_SCLASS_COUNT ? kClassNames[sclass] : "?"; }

// Names the classes whose members the recursive search and walk descend into. A new class that
// holds members must be added here, or its contents stay hidden from both.
static int sdb_isBlockClass(uint32_t c) {
  return c == sc_module || c == sc_block || c == sc_func || c == sc_filename || c == sc_asmodule;
}

/* ---- Records, members, the name index ---- */

SdbSymbol *sdb_new_symbol(uint32_t sclass, const char *name, SdbSymbol *parent) {
  // Relies on mem_alloc returning cleared memory: the member count, name index and location vector
  // are tested for zero or null later without being set here.
  SdbSymbol *s = (SdbSymbol *)mem_alloc(sizeof *s);
  s->sdb_sclass = sclass;
  s->sdb_name = name;
  s->sdb_parent = parent;
  // The position the symbol will take if it is the next one added to the parent: 3 for a parent
  // with three members. Creating does not add, so add it before creating a sibling, or both get
  // the same index and sdb_find_type cuts its search at the wrong place.
  s->sdb_index = parent != nullptr ? parent->sdb_block.bl_count : 0;
  return s;
}

void sdb_add_member(SdbSymbol *block, SdbSymbol *sym) {
  SdbBlock *b = &block->sdb_block;
  // The array grows by ten slots: the first member allocates 10, the eleventh moves all to an
  // array of 20. The old array is freed, so a bl_members pointer kept across an add may dangle.
  if (b->bl_count == b->bl_max) {
    uint32_t max = b->bl_max + SDB_MEMBER_GROWTH;
    SdbSymbol **m = (SdbSymbol **)mem_alloc(mem_mulSize(max, sizeof *m));
    if (b->bl_count != 0) memcpy(m, b->bl_members, b->bl_count * sizeof *m);
    free(b->bl_members);
    b->bl_members = m;
    b->bl_max = max;
  }
  b->bl_members[b->bl_count++] = sym;
}

uint32_t sdb_name_bucket(const char *name) {
  if (name == nullptr) return 0;
  // One leading underscore is skipped, so "_foo" and "foo" share a bucket, which sdb_find_type
  // needs to find either by the plain name. The name "_" alone keeps its character.
  if (name[0] == '_' && name[1] != 0) name++;
  uint32_t h = 0;
  // Works from the last character to the first, so the first has weight 1, the next 4, then 16:
  // "ab" gives 97 + 4 * 98 = 489 before the modulo. From the seventeenth character on the weight
  // is a multiple of 2^32 and drops out. The signed char cast gives bytes above 127 the same
  // bucket on every platform.
  for (size_t i = strlen(name); i-- > 0;) h = (uint32_t)(int32_t)(signed char)name[i] + 4 * h;
  return h % SDB_NAME_BUCKETS;
}

void sdb_index_add(SdbSymbol *block, SdbSymbol *sym) {
  SdbBlock *b = &block->sdb_block;
  if (b->bl_names == nullptr) b->bl_names = (SdbSymbol **)mem_alloc(SDB_NAME_BUCKETS * sizeof(SdbSymbol *));
  // Appends at the tail, so among equal names the one added first is found first. A symbol has a
  // single sdb_chain link and can therefore be in one block's index at a time.
  SdbSymbol **link = &b->bl_names[sdb_name_bucket(sym->sdb_name)];
  while (*link != nullptr) link = &(*link)->sdb_chain;
  sym->sdb_chain = nullptr;
  *link = sym;
}

// Returns the head of the whole bucket, which can hold other names too; the caller has to compare
// names along sdb_chain.
SdbSymbol *sdb_index_chain(const SdbSymbol *block, const char *name) {
  const SdbBlock *b = &block->sdb_block;
  return b->bl_names == nullptr ? nullptr : b->bl_names[sdb_name_bucket(name)];
}

SdbLocation *sdb_add_location(SdbSymbol *var, const SdbLocation *loc) {
  // The caller's record is copied, so it may be a local. Serials are raised before use and start
  // at 1 after a reset.
  SdbLocation *l = (SdbLocation *)mem_alloc(sizeof *l);
  *l = *loc;
  l->lc_serial = ++sdb_model.serial;
  if (var->sdb_var.va_locations == nullptr) var->sdb_var.va_locations = vec_new();
  vec_add(var->sdb_var.va_locations, l);
  return l;
}

// va_locations stays null until the first sdb_add_location, so vec_size is called on a null vector
// here for a symbol without locations.
uint32_t sdb_location_count(const SdbSymbol *var) { return vec_size(var->sdb_var.va_locations); }

SdbLocation *sdb_location(const SdbSymbol *var, uint32_t i) {
  return i < sdb_location_count(var) ? (SdbLocation *)vec_elementAt(var->sdb_var.va_locations, i) : nullptr;
}

// Each result begins with a space, which separates it from the type printed before it in the dump.
// A non-empty lc_text wins over the kind; otherwise an absolute value 0x1F in segment 2 gives "
// 1F[2]".
const char *sdb_location_text(const SdbLocation *loc) {
  if (loc->lc_text != nullptr && *loc->lc_text != 0) return stringcache_printf(" %s", loc->lc_text);
  switch (loc->lc_kind) {
  case LOC_ABS: return stringcache_printf(" %" PRIX64 "[%d]", loc->lc_value, (int)loc->lc_seg);
  case LOC_REG: return stringcache_printf(" R%d", (int)loc->lc_value);
  case LOC_STACK: return stringcache_printf(" %d", (int)loc->lc_value);
  default: return " unknown";
  }
}

// The marker becomes a member but is not entered in the name index; sdb_scope_of_file finds it by
// scanning the members.
SdbSymbol *sdb_add_filename(SdbSymbol *block, const char *name, uint32_t line) {
  SdbSymbol *s = sdb_new_symbol(sc_filename, name, block);
  s->sdb_line = line;
  sdb_add_member(block, s);
  return s;
}

/* ---- Lookups ---- */

SdbSymbol *sdb_find_symbol_in(uint32_t count, SdbSymbol *const *members, const char *name) {
  // Depth first: a member's own name is tested before its contents, and its contents before the
  // next sibling, so a nested match can win over a later one at this level. The class of the match
  // is not looked at.
  for (uint32_t i = 0; i < count; i++) {
    SdbSymbol *s = members[i];
    if (s->sdb_name != nullptr && strcmp(s->sdb_name, name) == 0) return s;
    if (sdb_isBlockClass(s->sdb_sclass)) {
      SdbSymbol *t = sdb_find_symbol_in(s->sdb_block.bl_count, s->sdb_block.bl_members, name);
      if (t != nullptr) return t;
    }
  }
  return nullptr;
}

SdbSymbol *sdb_find_symbol(const char *name) {
  SdbSymbol *g = sdb_model.global;
  if (g == nullptr || name == nullptr) return nullptr;
  return sdb_find_symbol_in(g->sdb_block.bl_count, g->sdb_block.bl_members, name);
}

static void sdb_walk_in(uint32_t count, SdbSymbol *const *members, void (*visit)(SdbSymbol *, void *), void *arg) {
  for (uint32_t i = 0; i < count; i++) {
    SdbSymbol *s = members[i];
    // visit may add members to s itself, as its count and array are read afterwards. It must not
    // add to a block already being walked: that count and array were taken on entry, and growing
    // would free the array.
    visit(s, arg);
    if (sdb_isBlockClass(s->sdb_sclass)) sdb_walk_in(s->sdb_block.bl_count, s->sdb_block.bl_members, visit, arg);
  }
}

void sdb_walk_depth_first(void (*visit)(SdbSymbol *s, void *arg), void *arg) {
  SdbSymbol *g = sdb_model.global;
  if (g != nullptr) sdb_walk_in(g->sdb_block.bl_count, g->sdb_block.bl_members, visit, arg);
}

static int sdb_isLocalVar(uint32_t c) { return c == sc_auto || c == sc_param || c == sc_reg; }

SdbSymbol *sdb_find_type(const char *name, SdbScope scope) {
  // Climbs from the inner block outwards. Before each step up, pos becomes this block's own index
  // in its parent, so a block at index 4 lets the scan of an enclosing non-module block see
  // members 3 down to 0.
  for (SdbSymbol *b = scope.block; b != nullptr; scope.pos = b->sdb_index, b = b->sdb_parent) {
    const SdbBlock *bl = &b->sdb_block;
    if (bl->bl_count == 0) continue;
    SdbSymbol *s = sdb_index_chain(b, name);
    for (; s != nullptr; s = s->sdb_chain)
      if (s->sdb_name != nullptr &&
          (strcmp(s->sdb_name, name) == 0 || (s->sdb_name[0] == '_' && strcmp(s->sdb_name + 1, name) == 0)))
        break;
    // The index ignores the position in the block. If the first match in the chain is a local
    // variable, the rest of the chain is not tried and the scan below decides.
    if (s != nullptr && !sdb_isLocalVar(s->sdb_sclass)) return s;
    // A module is scanned whole, while other blocks are scanned up to the scope position, clamped
    // to the member count. Going backwards lets the latest declaration before that point win. Here
    // the name must match exactly, without the underscore rule.
    uint32_t n = b->sdb_sclass == sc_module ? bl->bl_count : (scope.pos < bl->bl_count ? scope.pos : bl->bl_count);
    for (uint32_t i = n; i-- > 0;) {
      SdbSymbol *m = bl->bl_members[i];
      if (m->sdb_sclass != sc_module && m->sdb_sclass != sc_block && m->sdb_name != nullptr && strcmp(m->sdb_name, name) == 0)
        return m;
    }
  }
  return nullptr;
}

// Both end lines count as inside. Assembler modules and file markers do not match, so
// sdb_scope_at_line does not descend into them.
static int sdb_holdsLine(const SdbSymbol *s, uint32_t line) {
  return (s->sdb_sclass == sc_module || s->sdb_sclass == sc_block || s->sdb_sclass == sc_func) &&
         s->sdb_block.bl_first_line <= line && line <= s->sdb_block.bl_last_line;
}

SdbScope sdb_scope_at_line(SdbSymbol *block, uint32_t line) {
  SdbScope sc = {block, 0};
  if (block == nullptr) return sc;
  for (;;) {
    const SdbBlock *b = &sc.block->sdb_block;
    SdbSymbol *inner = nullptr;
    // The first member that holds the line is entered, and the search repeats inside it until no
    // member holds the line.
    for (uint32_t i = 0; i < b->bl_count && inner == nullptr; i++)
      if (sdb_holdsLine(b->bl_members[i], line)) inner = b->bl_members[i];
    if (inner == nullptr) break;
    sc.block = inner;
  }
  const SdbBlock *b = &sc.block->sdb_block;
  while (sc.pos < b->bl_count && b->bl_members[sc.pos]->sdb_line < line) sc.pos++;
  return sc;
}

SdbScope sdb_scope_of_file(const char *file, uint32_t line) {
  SdbSymbol *g = sdb_model.global;
  // The path must match a marker exactly, and the first C module with such a marker is used. With
  // no match the block is null, which sdb_find_type treats as nothing to search.
  for (uint32_t i = 0; g != nullptr && file != nullptr && i < g->sdb_block.bl_count; i++) {
    SdbSymbol *mod = g->sdb_block.bl_members[i];
    if (mod->sdb_sclass != sc_module) continue;
    for (uint32_t k = 0; k < mod->sdb_block.bl_count; k++) {
      const SdbSymbol *m = mod->sdb_block.bl_members[k];
      if (m->sdb_sclass == sc_filename && m->sdb_name != nullptr && strcmp(m->sdb_name, file) == 0)
        return sdb_scope_at_line(mod, line);
    }
  }
  return SdbScope{nullptr, 0};
}

/* ---- Type tests ---- */

static const DebugTypeElem *sdb_lastNonQualifier(const DebugType *t) {
  // type_last is the outermost element, so qualifiers wrapped around a type are stepped over going
  // inwards. A null or empty type gives null, and the tests built on this then answer 0.
  const DebugTypeElem *e = t != nullptr && t->ty_cnt != 0 ? type_last(t) : nullptr;
  while (e != nullptr && e->te_kind == TE_QUAL) e = type_inner(e);
  return e;
}

int isfunc(const DebugType *t) {
  const DebugTypeElem *e = sdb_lastNonQualifier(t);
  return e != nullptr && e->te_kind == TE_FUNC;
}

int isBitType(const DebugType *t) {
  const DebugTypeElem *e = sdb_lastNonQualifier(t);
  return e != nullptr && e->te_kind == TE_BASIC && TYPE_BASIC_CODE(e->te_value) == TB_BIT;
}

// Takes one element, not a whole type, so a qualifier is not skipped; a bit type with size 0 fails
// the test.
int sdb_is_sized_bit(const DebugTypeElem *e) {
  return e != nullptr && e->te_kind == TE_BASIC && TYPE_BASIC_CODE(e->te_value) == TB_BIT && TYPE_BASIC_SIZE(e->te_value) != 0;
}

/* The qualifier bits from the outermost element inwards, up to the first pointer. */
static uint64_t sdb_outerQualifiers(const DebugType *t) {
  uint64_t bits = 0;
  // A pointer ends the walk because qualifiers beyond it belong to what it points at. Functions
  // and arrays do not end it, so qualifiers further in are gathered as well.
  for (const DebugTypeElem *e = t != nullptr && t->ty_cnt != 0 ? type_last(t) : nullptr; e != nullptr && e->te_kind != TE_POINTER;
       e = type_inner(e))
    if (e->te_kind == TE_QUAL) bits |= e->te_value;
  return bits;
}

int sdb_is_reentrant(const DebugType *t) { return isfunc(t) && (sdb_outerQualifiers(t) & 0x40) != 0; }

// All bits of the mask must be present, though they may come from different elements. A mask of 0
// is true for any type, even null.
int sdb_has_qualifier(const DebugType *t, uint64_t mask) { return (sdb_outerQualifiers(t) & mask) == mask; }

int sdb_var_address(const SdbSymbol *var, uint64_t *value, uint32_t *seg) {
  if (var == nullptr) return 0;
  // The class is tested first because va_locations has meaning for variables and typedefs; other
  // classes return 0.
  switch (var->sdb_sclass) {
  case sc_extern: case sc_static: case sc_auto: case sc_param: case sc_typedef: case sc_reg: break;
  default: return 0;
  }
  // The first location that is neither a register nor an unresolved symbol is used, so a stack
  // location counts and its value is a stack offset. On a 0 result value and seg are left
  // untouched, so callers must test it.
  for (uint32_t i = 0; i < sdb_location_count(var); i++) {
    const SdbLocation *l = sdb_location(var, i);
    /* An unresolved symbol has no address to give. */
    if (l->lc_kind == LOC_REG || l->lc_kind == LOC_SYMBOL) continue;
    *value = l->lc_value;
    *seg = l->lc_seg;
    return 1;
  }
  return 0;
}

uint64_t sdb_func_address(const SdbSymbol *func) {
  const SdbSymbol *f = func != nullptr ? func->sdb_block.bl_func : nullptr;
  // Callers must pass a function whose symbol has a location; its first one is taken whatever its
  // kind. The 0 returned otherwise cannot be told from a real address 0.
  DB_ASSERT(f != nullptr && sdb_location_count(f) != 0);
  return f != nullptr && sdb_location_count(f) != 0 ? sdb_location(f, 0)->lc_value : 0;
}

/* ---- Defines ---- */

void sdb_add_define(const char *name, const char *value) {
  // sdb_model_reset clears the whole model but leaves a define table behind, so this is a
  // first-use setup and does not wipe a tree built after a reset.
  if (sdb_model.defines == nullptr) sdb_model_reset();
  hash_insert(sdb_model.defines, stringcache_add(name), stringcache_add(value));
}

const char *sdb_define(const char *name) {
  return sdb_model.defines != nullptr ? (const char *)hash_lookup(sdb_model.defines, name) : nullptr;
}

// Tests for the key, not the value, whereas sdb_define answers null for a missing name.
int sdb_is_defined(const char *name) { return sdb_model.defines != nullptr && hash_haskey(sdb_model.defines, name); }

int sdb_has_framptr(void) { return sdb_is_defined("frameptr"); }

/* A C integer constant that fits in 32 bits; 0 for any other text. */
static uint32_t sdb_parseConstant(const char *p) {
  if (p == nullptr) return 0;
  unsigned base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    // The leading 0 is not skipped, so "0" alone still has a digit; "017" gives 15.
    base = 8;
  }
  uint64_t v = 0;
  const char *digits = p;
  for (;; p++) {
    unsigned d;
    if (*p >= '0' && *p <= '9') d = (unsigned)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') d = (unsigned)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') d = (unsigned)(*p - 'A' + 10);
    else break;
    // Letters a to f are read in every base and refused here, so "12a" gives 0 instead of stopping
    // after 12.
    if (d >= base) return 0;
    v = v * base + d;
    // Checked after each digit, so v is at most 32 bits wide before the multiplication and cannot
    // overflow its 64 bits. "4294967296" gives 0.
    if (v > UINT32_MAX) return 0;
  }
  // Catches a null-length number, such as "0x" with nothing after it.
  if (p == digits) return 0;
  int u = 0, l = 0;
  for (; *p != 0; p++) {
    // Allows one u and up to two l in either order; two l must be adjacent and of the same case.
    // "10uLL" gives 10, "10lL" and "10lul" give 0.
    if ((*p == 'u' || *p == 'U') && !u) u = 1;
    else if ((*p == 'l' || *p == 'L') && l < 2 && (l == 0 || p[-1] == *p)) l++;
    else return 0;
  }
  return (uint32_t)v;
}

uint32_t sdb_frameptr(void) {
  // Parsed once and kept, even when the result is 0, so the define must be in place before the
  // first call; a later change is not seen until the model is reset.
  if (!sdb_model.frameptrDone) {
    sdb_model.frameptr = sdb_parseConstant(sdb_define("frameptr"));
    sdb_model.frameptrDone = 1;
  }
  DB_ASSERT(sdb_model.frameptr > 0);
  return sdb_model.frameptr;
}

uint32_t sdb_float_size(void) { return prefix_seen("IEEE_FLT") ? 4 : 3; }
uint32_t sdb_double_size(void) { return prefix_seen("IEEE_DBL") ? 4 : 3; }

// Function and program symbol are linked by name alone; a block without a function symbol, or one
// without a name, gives null.
QuilSymbol *sdb_func_symbol(const SdbSymbol *func) {
  const SdbSymbol *f = func != nullptr ? func->sdb_block.bl_func : nullptr;
  return f != nullptr && f->sdb_name != nullptr ? quil_find_symbol(f->sdb_name) : nullptr;
}

/* ---- The global block ---- */

void sdb_make_global_block(void) {
  // Must come before global is set, since the reset would clear it again.
  if (sdb_model.defines == nullptr) sdb_model_reset();
  // Having no parent, this block is where the outward search of sdb_find_type ends.
  SdbSymbol *g = sdb_new_symbol(sc_module, nullptr, nullptr);
  sdb_model.global = g;
  sdb_model.current = g;
  const QuilMachine *m = machine_current();
  // The machine's basic types become typedefs of the global block, in both the member list and the
  // index, so sdb_find_type finds them after all inner scopes. Without a current machine none are
  // added.
  for (uint32_t i = 0; m != nullptr && i < m->nbasicTypes; i++) {
    const QuilBasicType *bt = &m->basicTypes[i];
    SdbSymbol *t = sdb_new_symbol(sc_typedef, bt->bt_name, g);
    t->sdb_var.va_type = type_new();
    type_add(t->sdb_var.va_type, TE_BASIC, bt->bt_name, TYPE_BASIC(bt->bt_code, bt->bt_size));
    t->sdb_var.va_size = bt->bt_size;
    sdb_add_member(g, t);
    sdb_index_add(g, t);
  }
}

/* ---- Dump ---- */

static const char *sdb_recordName(const SdbSymbol *r, const char *cname) {
  if (r == nullptr) return "?";
  return cname != nullptr ? cname : (r->sdb_name != nullptr ? r->sdb_name : "?");
}

void sdb_print_type(FILE *fp, const DebugType *t) {
  // Indexed by the basic type code, so the letters must keep the order of the codes up to TB_BIT;
  // the test below turns larger codes away.
  static const char kBasicLetters[] = "viufb";
  const QuilMachine *m = machine_current();
  // Prints from the outermost element inwards: a pointer to an array of 3 starts with "*[3]". A
  // basic type ends the output.
  for (const DebugTypeElem *e = t != nullptr && t->ty_cnt != 0 ? type_last(t) : nullptr; e != nullptr; e = type_inner(e)) {
    const SdbSymbol *r = type_record(e);
    switch (e->te_kind) {
    case TE_FUNC: fputs("(", fp); break;
    case TE_POINTER: fputs("*", fp); break;
    case TE_ENUM: fprintf(fp, "enum %s", sdb_recordName(r, r ? r->sdb_enum.en_cname : nullptr)); break;
    case TE_STRUCT: fprintf(fp, "struct %s", sdb_recordName(r, r ? r->sdb_struct.st_cname : nullptr)); break;
    case TE_ARRAY: fprintf(fp, "[%" PRIu64 "]", e->te_value); break;
    case TE_QUAL:
      for (uint32_t i = 0; m != nullptr && i < m->nquals; i++)
        if (m->quals[i].ql_bits != 0 && (e->te_value & m->quals[i].ql_bits) == m->quals[i].ql_bits)
          fprintf(fp, "%s ", m->quals[i].ql_keyword);
      break;
    case TE_BASIC: {
      uint32_t code = TYPE_BASIC_CODE(e->te_value);
      if (code > TB_BIT) fputs("Unknown type", fp);
      else fprintf(fp, "%c%d", kBasicLetters[code], (int)TYPE_BASIC_SIZE(e->te_value));
      return;
    }
    default: fputs("Unknown type", fp); break;
    }
  }
}

// Declared ahead because sdb_dumpMembers and this function call each other to follow the nesting.
static void sdb_dumpMember(FILE *fp, const SdbSymbol *s, int indent);

static void sdb_dumpMembers(FILE *fp, const SdbSymbol *s, int indent) {
  fputs("{\n", fp);
  for (uint32_t i = 0; i < s->sdb_block.bl_count; i++) sdb_dumpMember(fp, s->sdb_block.bl_members[i], indent + 4);
  fputs("}\n", fp);
}

static void sdb_dumpBlock(FILE *fp, const SdbSymbol *s, int indent) {
  const SdbBlock *b = &s->sdb_block;
  fprintf(fp, "%d-%d", (int)b->bl_first_line, (int)b->bl_last_line);
  if (s->sdb_faked & SDB_FAKED) fputs(" (faked)", fp);
  fputs(" ranges:", fp);
  if (b->bl_ranges == nullptr) fputs(" None", fp);
  for (const DiscreteRange *r = b->bl_ranges; r != nullptr; r = r->next) fprintf(fp, " 0x%X-0x%X", r->lo, r->hi);
  fputs("\n", fp);
  sdb_dumpMembers(fp, s, indent);
}

static const char *sdb_text(const char *t) { return t != nullptr ? t : ""; }

static void sdb_dumpMember(FILE *fp, const SdbSymbol *s, int indent) {
  fprintf(fp, "%*s%s: ", indent, "", sdb_sclass_name(s->sdb_sclass));
  switch (s->sdb_sclass) {
  case sc_extern: case sc_static: case sc_auto: case sc_param: case sc_typedef: case sc_reg: {
    fprintf(fp, "%s `", sdb_text(s->sdb_name));
    sdb_print_type(fp, s->sdb_var.va_type);
    uint32_t n = sdb_location_count(s);
    for (uint32_t i = 0; i < n; i++) {
      const SdbLocation *l = sdb_location(s, i);
      fputs(sdb_location_text(l), fp);
      // The file and line stretch is added when there are at least two locations, to tell which
      // one applies where.
      if (n >= 2) fprintf(fp, "[%s:%d-%d]", sdb_text(l->lc_file), (int)l->lc_first_line, (int)l->lc_last_line);
    }
    if (s->sdb_sclass == sc_static && s->sdb_var.va_local_name != nullptr) fprintf(fp, " %s", s->sdb_var.va_local_name);
    fprintf(fp, " %d\n", (int)s->sdb_line);
    break;
  }
  case sc_module:
  case sc_asmodule:
    fprintf(fp, "\"%s\" %d-%d\n", sdb_text(s->sdb_name), (int)s->sdb_block.bl_first_line, (int)s->sdb_block.bl_last_line);
    sdb_dumpMembers(fp, s, indent);
    break;
  case sc_func: {
    // The name comes from the function's symbol, not from the block record itself.
    const SdbSymbol *f = s->sdb_block.bl_func;
    fprintf(fp, "%s() ", f != nullptr ? sdb_text(f->sdb_name) : "");
    sdb_dumpBlock(fp, s, indent);
    break;
  }
  case sc_block: sdb_dumpBlock(fp, s, indent); break;
  case sc_struct: {
    const SdbStruct *st = &s->sdb_struct;
    fputs(sdb_text(s->sdb_name), fp);
    if (st->st_cname != nullptr) fprintf(fp, "(%s)", st->st_cname);
    fputs(" = {", fp);
    for (uint32_t i = 0; i < st->st_count; i++) {
      fprintf(fp, " %s `", st->st_members[i].sm_name != nullptr ? st->st_members[i].sm_name : ".");
      sdb_print_type(fp, st->st_members[i].sm_type);
    }
    fputs(" }\n", fp);
    break;
  }
  case sc_enum: {
    const SdbEnum *en = &s->sdb_enum;
    fputs(sdb_text(s->sdb_name), fp);
    if (en->en_cname != nullptr) fprintf(fp, "(%s)", en->en_cname);
    fputs(" = {", fp);
    for (uint32_t i = 0; i < en->en_count; i++) fprintf(fp, " %s=%ld", sdb_text(en->en_members[i].en_name), (long)en->en_members[i].en_value);
    fputs(" }\n", fp);
    break;
  }
  case sc_filename: fprintf(fp, "\"%s\"\n", sdb_text(s->sdb_name)); break;
  default: fprintf(fp, "sclass?? = %d\n", (int)s->sdb_sclass); break;
  }
}

void sdb_dump_to(FILE *fp) {
  fputs("\nGlobal block:\n\n", fp);
  const SdbSymbol *g = sdb_model.global;
  for (uint32_t i = 0; g != nullptr && i < g->sdb_block.bl_count; i++) sdb_dumpMember(fp, g->sdb_block.bl_members[i], 0);
  fputs("\n", fp);
}

void sdb_dump_all(void) { sdb_dump_to(stderr); }

void sdb_print_scope_vars(SdbScope scope) {
  const SdbSymbol *b = scope.block;
  const QuilMachine *m = machine_current();
  // Covers the members before the scope position and no enclosing block; with a scope from
  // sdb_scope_at_line, these are the ones declared before the line.
  for (uint32_t i = 0; b != nullptr && i < scope.pos && i < b->sdb_block.bl_count; i++) {
    const SdbSymbol *v = b->sdb_block.bl_members[i];
    switch (v->sdb_sclass) {
    case sc_extern: case sc_global: case sc_static: case sc_auto: case sc_param: case sc_typedef: case sc_reg: break;
    default: continue;
    }
    fprintf(stderr, "%s: `", sdb_text(v->sdb_name));
    sdb_print_type(stderr, v->sdb_var.va_type);
    // A variable without locations passes a null location, so each machine's locationText has to
    // accept one.
    const char *text = m != nullptr ? m->locationText(v, sdb_location(v, 0)) : "";
    fprintf(stderr, " = %s; ", text);
  }
}
