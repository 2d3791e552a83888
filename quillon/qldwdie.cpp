// The entries of one compile unit per SDB module (see qldwdie.h).
#include "qldwdie.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "lists.h"
#include "osdep.h"
#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwinfo.h"
#include "qldwline.h"
#include "qldwloc.h"
#include "qldwsmall.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "qltype.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// The values index DwarfDieState::lists, and die_create_type_id searches them in this order, so a
// global type wins over a registered one with the same id.
enum { DD_GLOBAL = 0, DD_REGISTERED = 1, DD_LISTS = 2 };
enum { DD_CONST = 1, DD_VOLATILE = 2, DD_INLINE_BITS = 0x100 };
// Language codes of the unit entry; die_compile_unit picks the assembler one for an sc_asmodule
// module and C89 for other modules.
enum { DD_LANG_C89 = 1, DD_LANG_ASSEMBLER = 0x8001 };

/* One list of types: its records in order, the first record of each id,
** and the positions of the records waiting to be written (referenced, not
** written, not void), smallest first. */
struct DdTypeList {
  // Owns the records: dd_clearList deletes them. A record's dt_pos is its index here, so taking a
  // single record out would break the positions of those after it.
  std::vector<DwarfType *> records;
  std::unordered_map<std::string, DwarfType *> byId;
  // Kept by dd_sync. The set is ordered, so create_delayed_types writes the waiting types in the
  // order in which they were registered.
  std::set<uint32_t> waiting;
};

// Outlives a single unit. die_compile_unit empties the files, the directories and the registered
// types, while the global types, the producer text, the path map and the sorted lines stay until
// dwarf_die_reset. Lines or files added to the model after the first use are therefore not picked
// up before a reset.
struct DwarfDieState {
  DdTypeList lists[DD_LISTS];
  // Raised when a type is postponed and cleared by dd_writeDelayed, which takes it as the sign
  // that another pass over both lists is needed.
  int hasDelayedTypes;
  DwarfCompileUnitInfo *unit;
  DwarfPubnamesUnit *names;
  std::vector<DwarfFile *> files;
  // A directory's position is the index given in the file table, with 0 standing for no directory.
  std::vector<std::string> dirs; /* entry 0 is "" */
  // The file of the latest marker; entries written after it take their file number from here.
  DwarfFile *current;
  const char *producer;
  int absFilesMade;
  std::unordered_map<std::string, uint32_t> absFiles; /* absolute path -> sf_index */
  /* The line table sorted once, and each model file's entries in that order. */
  int linesSorted;
  std::vector<const QuilLine *> lines;
  // Values are ascending positions in lines, not copies, so the entries of several files can be
  // merged back into address order by sorting plain numbers.
  std::unordered_map<uint32_t, std::vector<uint32_t>> linesOfFile;
};

DwarfDieState *dwarf_die;

// Pointers to types or files obtained before this call must not be used with the new state. The
// parentheses after the type zero the plain ints and pointers, so flags start clear and pointers
// null.
void dwarf_die_reset(void) {
  delete dwarf_die;
  dwarf_die = new DwarfDieState();
}

static DwarfDieState *dd(void) {
  if (dwarf_die == nullptr) dwarf_die_reset();
  return dwarf_die;
}

/* ---- Type records ---- */

static int dd_isVoid(const DebugTypeElem *e) {
  // A qualified void has a TE_QUAL element outermost and so does not count as void here.
  return e != nullptr && e->te_kind == TE_BASIC && TYPE_BASIC_CODE(e->te_value) == TB_VOID;
}

/* Keeps a record's place in the waiting set in step with its fields. */
static void dd_sync(DwarfType *t) {
  // To be called after a change of dt_referenced or dt_offset. Inserting a position already
  // present or erasing an absent one does nothing, so repeated calls do no harm.
  std::set<uint32_t> &w = dd()->lists[t->dt_list].waiting;
  if (t->dt_referenced && t->dt_offset == 0 && !dd_isVoid(t->dt_type)) w.insert(t->dt_pos);
  else w.erase(t->dt_pos);
}

// Adds a record even if the id is already known; lookups through byId then keep finding the first
// one. The position is the list size before the push, so the first record gets 0.
static DwarfType *dd_add(uint32_t list, const char *id, const DebugTypeElem *top, const DebugTypeElem *base) {
  DdTypeList &l = dd()->lists[list];
  DwarfType *t = new DwarfType{stringcache_add(id), top, base, 0, 0, list, (uint32_t)l.records.size()};
  l.records.push_back(t);
  l.byId.try_emplace(t->dt_id, t);
  return t;
}

// byId points at the deleted records and waiting holds their positions, so all three containers
// have to be emptied together.
static void dd_clearList(uint32_t list) {
  DdTypeList &l = dd()->lists[list];
  for (DwarfType *t : l.records) delete t;
  l.records.clear();
  l.byId.clear();
  l.waiting.clear();
}

// A record put in the registered list is deleted when the next unit begins, so its pointer must
// not be kept beyond that; a global record stays.
DwarfType *die_register_global_type(const char *name, const DebugTypeElem *top, const DebugTypeElem *base, int global) {
  return dd_add(global ? DD_GLOBAL : DD_REGISTERED, name, top, base);
}

/* A qualifier element with neither const nor volatile writes no entry: the
** type stands for what it qualifies. */
static const DebugTypeElem *dd_skipPlainQualifiers(const DebugTypeElem *e) {
  while (e != nullptr && e->te_kind == TE_QUAL && (e->te_value & (DD_CONST | DD_VOLATILE)) == 0) e = type_inner(e);
  return e;
}

// Texts "*" and "i", outermost first, give the id "*i". A plain qualifier inside the chain still
// adds its text, so callers that want it ignored at the top must skip it first, as
// die_create_type_id does.
const char *die_type_id(const DebugTypeElem *top) {
  std::string id;
  for (const DebugTypeElem *e = top; e != nullptr; e = type_inner(e))
    if (e->te_text != nullptr) id += e->te_text;
  // The search for a bit type looks through qualifiers, so a const bit gets its offset in the id
  // too.
  const DebugTypeElem *b = top;
  while (b != nullptr && b->te_kind == TE_QUAL) b = type_inner(b);
  // Bits 40 to 47 of te_value hold the bit offset. Two bit types that differ in nothing else thus
  // get separate entries.
  if (b != nullptr && type_elem_is_bit(b)) id += std::to_string((b->te_value >> 40) & 0xFF);
  return stringcache_add(id.c_str());
}

// Passes null on, which the entry writers' callers use for "no type reference".
static const char *dd_idOf(const DwarfType *t) { return t != nullptr ? t->dt_id : nullptr; }

// Gives 0 before the unit's first file marker. Real numbers start at 1, so 0 cannot be taken for a
// file.
static uint64_t dd_currentFileNumber(void) { return dd()->current != nullptr ? dd()->current->df_number : 0; }

// A row matches on code and text together. The encodings are the DW_ATE values of DWARF, such as 5
// for signed and 6 for signed char.
struct DdBasicName {
  uint32_t code;
  const char *text;
  const char *name;
  uint8_t encoding;
};
/*             code text  name                       encoding */
#define DD_BASIC_NAMES(X)                                       \
  X(TB_SIGNED, "c", "signed char", 6)                           \
  X(TB_SIGNED, "s", "short int", 5)                             \
  X(TB_SIGNED, "i", "int", 5)                                   \
  X(TB_SIGNED, "m", "short long int", 5)                        \
  X(TB_SIGNED, "l", "long int", 5)                              \
  X(TB_SIGNED, "o", "long long int", 5)                         \
  X(TB_UNSIGNED, "uc", "unsigned char", 8)                      \
  X(TB_UNSIGNED, "us", "short unsigned int", 7)                 \
  X(TB_UNSIGNED, "ui", "unsigned int", 7)                       \
  X(TB_UNSIGNED, "um", "short long unsigned int", 7)            \
  X(TB_UNSIGNED, "ul", "long unsigned int", 7)                  \
  X(TB_UNSIGNED, "uo", "long long unsigned int", 7)             \
  X(TB_FLOAT, "f", "float", 4)                                  \
  X(TB_FLOAT, "d", "double", 4)

static const DdBasicName dd_basicNames[] = {
#define X(code, text, name, enc) {code, text, name, enc},
    DD_BASIC_NAMES(X)
#undef X
};

// The name and encoding are first set from the type's class and then refined from the table.
// Signed "c" starts with encoding 5 and ends as "signed char" with 6; a signed text without a row
// keeps its id as name and encoding 5.
static uint64_t dd_writeBasic(const DebugTypeElem *e, const char *id, DwarfCompileUnitInfo *unit) {
  uint32_t code = TYPE_BASIC_CODE(e->te_value);
  const char *name = id;
  uint8_t encoding = 0;
  int isBit = 0;
  uint64_t size = TYPE_BASIC_SIZE(e->te_value);
  switch (code) {
  case TB_SIGNED: encoding = 5; break;
  case TB_UNSIGNED: encoding = 7; break;
  case TB_FLOAT: encoding = 4; break;
  case TB_BIT:
    // A stored size of 0 marks a single bit, written with size 1 and its bit offset; a TB_BIT type
    // with a size is an ordinary boolean.
    if (size == 0) name = "bit", isBit = 1, size = 1, encoding = 7;
    else name = "_Bool", encoding = 2;
    break;
  default: break; /* codes above 4: the id as name, encoding 0 */
  }
  if (code >= TB_SIGNED && code <= TB_FLOAT)
    for (const DdBasicName &b : dd_basicNames)
      if (b.code == code && e->te_text != nullptr && strcmp(b.text, e->te_text) == 0) name = b.name, encoding = b.encoding;
  DwarfInfoEntry *entry = dwarf_info_start_basic_type_entry(unit, dwarf_abbrev_get_basic_type_entry(isBit), name, id,
                                                            size, encoding, isBit, (uint8_t)((e->te_value >> 40) & 0xFF));
  return dwarf_info_finish_basic_type_entry(entry);
}

// Member types are postponed rather than written, because an entry started here would end up
// nested in the structure. This also ends the recursion for a structure holding a pointer to
// itself: the pointer is merely marked while the structure is being written.
static uint64_t dd_writeStruct(const DebugTypeElem *e, const char *id, DwarfCompileUnitInfo *unit) {
  const SdbSymbol *rec = type_record(e);
  if (rec == nullptr) return 0;
  const SdbStruct *st = &rec->sdb_struct;
  // hasMembers selects the abbreviation and is passed to the start and the finish call alike; the
  // three have to agree on whether children follow.
  int hasMembers = st->st_count > 0, isUnion = st->st_union != 0;
  uint64_t size = (uint64_t)st->st_size;
  uint64_t code = isUnion ? dwarf_abbrev_get_union_type_entry(hasMembers, st->st_cname != nullptr, size)
                          : dwarf_abbrev_get_structure_type_entry(hasMembers, st->st_cname != nullptr, size);
  DwarfInfoEntry *entry =
      dwarf_info_start_compound_type(unit, code, hasMembers, st->st_cname, id, size, dd_currentFileNumber(), rec->sdb_line);
  for (uint32_t i = 0; i < st->st_count; i++) {
    const SdbMember *m = &st->st_members[i];
    int isBitField = m->sm_bit_width != 0;
    const DebugTypeElem *mt = m->sm_type != nullptr ? type_last(m->sm_type) : nullptr;
    // The 0 forbids writing now. The record returned may still lack an offset, so the member
    // refers to it by id.
    DwarfType *t = mt != nullptr ? die_create_type_id(mt, nullptr, 0, unit) : nullptr;
    if (t == nullptr) {
      alert_msg(1293, m->sm_name != nullptr ? m->sm_name : "");
      continue;
    }
    uint64_t mcode = dwarf_abbrev_get_member_entry(isBitField, isUnion);
    // The offset is counted from the most significant end of the storage unit. A field in 2 bytes
    // with bit offset 3 and width 5 gives 16 - (3 + 5) = 8.
    uint64_t bitOffset = isBitField ? (uint64_t)m->sm_size * 8 - (m->sm_bit_offset + m->sm_bit_width) : 0;
    DwarfInfoEntry *me = dwarf_info_start_member_entry(unit, mcode, m->sm_name, t->dt_id, (uint64_t)m->sm_size,
                                                       m->sm_bit_width, bitOffset, isUnion ? 0 : (uint64_t)m->sm_offset,
                                                       isUnion);
    dwarf_info_finish_member_entry(me);
  }
  uint64_t offset = dwarf_info_entry_offset(entry); /* the finish frees the entry */
  dwarf_info_finish_compound_type_entry(entry, hasMembers);
  return offset;
}

/* Writes the entry of a type whose outermost element is e; gives its offset,
** 0 when nothing was written. */
static uint64_t dd_writeType(const DebugTypeElem *e, const char *id, DwarfCompileUnitInfo *unit) {
  // Apart from structures, whose members are postponed, a kind that refers to another type creates
  // that type before starting its own entry. The two entries then become neighbours and not parent
  // and child.
  const DebugTypeElem *inner = type_inner(e);
  switch (e->te_kind) {
  case TE_BASIC:
    if (TYPE_BASIC_CODE(e->te_value) == TB_VOID) return 0;
    return dd_writeBasic(e, id, unit);
  case TE_FUNC: {
    DwarfType *ret = inner != nullptr ? die_create_type_id(inner, nullptr, 1, unit) : nullptr;
    if (ret != nullptr && dd_isVoid(ret->dt_type)) ret = nullptr;
    DwarfInfoEntry *entry =
        dwarf_info_start_subroutine_entry(unit, dwarf_abbrev_get_subroutine_type_entry(0, ret != nullptr), id, dd_idOf(ret), 0);
    return dwarf_info_finish_subroutine_entry(entry, 0);
  }
  case TE_POINTER: {
    // Null for a pointer to void. The abbreviation is chosen from the same test, so the entry then
    // carries no type at all.
    DwarfType *target = inner != nullptr ? die_create_type_id(inner, nullptr, 1, unit) : nullptr;
    /* A sized pointer ("*.N") holds its size in bytes; the machine's type
       size gives that or the target's default pointer size. */
    const QuilMachine *m = machine_current();
    uint64_t size = m != nullptr ? m->typeSize(e) : e->te_value;
    DwarfInfoEntry *entry = dwarf_info_start_pointer_type_entry(unit, dwarf_abbrev_get_pointer_type_entry(target != nullptr),
                                                                id, dd_idOf(target), size, (uint8_t)e->te_value);
    return dwarf_info_finish_pointer_type_entry(entry);
  }
  case TE_ENUM: {
    const SdbSymbol *rec = type_record(e);
    if (rec == nullptr) return 0;
    const SdbEnum *en = &rec->sdb_enum;
    DwarfInfoEntry *entry = dwarf_info_start_enum_type_entry(
        unit, dwarf_abbrev_get_enum_type_entry(en->en_cname != nullptr, en->en_size != 0), en->en_cname, id, en->en_size,
        dd_currentFileNumber(), rec->sdb_line);
    // The enumerators are written between the start and finish of the enum entry, which makes them
    // its children.
    uint64_t code = dwarf_abbrev_get_enumerator_entry();
    for (uint32_t i = 0; i < en->en_count; i++)
      dwarf_info_finish_enumerator_entry(
          dwarf_info_start_enumerator_entry(unit, code, en->en_members[i].en_name, en->en_members[i].en_value));
    return dwarf_info_finish_enum_type_entry(entry);
  }
  case TE_STRUCT: return dd_writeStruct(e, id, unit);
  case TE_ARRAY: {
    // Nested arrays become one entry with a subrange per dimension. For an array of 2 arrays of 3
    // ints this walk stops at int, and the loop below writes the upper bounds 1 and 2, outermost
    // first.
    const DebugTypeElem *elem = inner;
    while (elem != nullptr && elem->te_kind == TE_ARRAY) elem = type_inner(elem);
    DwarfType *et = elem != nullptr ? die_create_type_id(elem, nullptr, 1, unit) : nullptr;
    // Covers an array of void as well, since die_create_type_id gives null for a type it could not
    // write.
    if (et == nullptr) return 0;
    DwarfInfoEntry *entry = dwarf_info_start_array_type_entry(unit, dwarf_abbrev_get_array_type_entry(), id, et->dt_id);
    uint64_t code = dwarf_abbrev_get_subrange_entry();
    for (const DebugTypeElem *a = e; a != nullptr && a->te_kind == TE_ARRAY; a = type_inner(a))
      dwarf_info_finish_subrange_entry(dwarf_info_start_subrange_entry(unit, code, a->te_value - 1));
    return dwarf_info_finish_array_type_entry(entry);
  }
  case TE_QUAL: {
    DwarfType *base = inner != nullptr ? die_create_type_id(inner, nullptr, 1, unit) : nullptr;
    uint64_t codes[2];
    uint32_t n = 0;
    uint64_t bits = e->te_value;
    // Const comes before volatile. With both bits set the const entry refers to the volatile one,
    // so it has a type even when the base is void; with const alone it has one just when the base
    // was written.
    if (bits & DD_CONST) codes[n++] = dwarf_abbrev_get_const_type_entry((bits & DD_VOLATILE) != 0 || base != nullptr);
    if (bits & DD_VOLATILE) codes[n++] = dwarf_abbrev_get_volatile_type_entry(base != nullptr);
    if (n == 0) return 0; /* such qualifiers are skipped before the id is made */
    DwarfInfoEntry *entry = dwarf_info_start_qualified_type_entry(unit, codes, n, id, dd_idOf(base));
    return dwarf_info_finish_qualified_type_entry(entry);
  }
  default: return 0;
  }
}

// With canCreate 0 the result may have no offset yet, so callers refer to a type by dt_id. With
// canCreate set the entry is written at the current place, which has to be at unit level, and null
// means nothing was written.
DwarfType *die_create_type_id(const DebugTypeElem *top, const DebugTypeElem *base, int canCreate,
                              DwarfCompileUnitInfo *unit) {
  (void)base; /* every element reaches its base through type_inner */
  top = dd_skipPlainQualifiers(top);
  if (top == nullptr) return nullptr;
  DwarfDieState *st = dd();
  const char *id = die_type_id(top);
  DwarfType *t = nullptr;
  // The search stops at the first list that has the id, so a registered type does not hide a
  // global one.
  for (uint32_t l = 0; l < DD_LISTS && t == nullptr; l++)
    if (auto it = st->lists[l].byId.find(id); it != st->lists[l].byId.end()) t = it->second;
  if (t == nullptr) {
    // te_index is the element's distance from the base, so stepping back by it gives the base
    // element.
    const DebugTypeElem *first = top - top->te_index;
    t = dd_add(DD_REGISTERED, id, top, first);
  }
  if (t->dt_offset != 0) {
    DB_TRACEF("%s: Type already registered", t->dt_id);
    return t;
  }
  // Set before the canCreate test because dd_sync puts a record in the waiting set only if it is
  // referenced.
  t->dt_referenced = 1;
  if (!canCreate) {
    DB_TRACEF("%s: Not in \"compile unit\" level, do not create type yet, postpone to later stage", t->dt_id);
    st->hasDelayedTypes = 1;
    dd_sync(t);
    return t;
  }
  // Uses the record's own elements, which may be those of an earlier caller with the same id.
  // Writing can register further types and grow the record vector, but t points at the record
  // itself and stays valid.
  uint64_t offset = dd_writeType(t->dt_type, t->dt_id, unit);
  // The offset has to be stored before dd_sync, which then takes the record out of the waiting
  // set; later requests return early on it.
  t->dt_offset = offset;
  dd_sync(t);
  /* A void type is written nowhere and stands for no type. */
  if (offset == 0) return nullptr;
  return t;
}

/* Writes the first waiting record of a list; 0 when none waits. */
static int create_delayed_types(uint32_t list, DwarfCompileUnitInfo *unit) {
  std::set<uint32_t> &w = dd()->lists[list].waiting;
  if (w.empty()) return 0;
  DwarfType *t = dd()->lists[list].records[*w.begin()];
  // This may make more types wait, in either list, so the set has to be looked at afresh on the
  // next call.
  die_create_type_id(t->dt_type, t->dt_last, 1, unit);
  if (t->dt_offset == 0) {
    /* Nothing could be written for it: it leaves the queue. */
    t->dt_referenced = 0;
    dd_sync(t);
  }
  // Also 1 when nothing could be written: the set has shrunk, and the caller should go on with the
  // next record.
  return 1;
}

static void dd_writeDelayed(DwarfCompileUnitInfo *unit) {
  DwarfDieState *st = dd();
  while (st->hasDelayedTypes) {
    // Cleared before the lists are drained, so a type postponed meanwhile raises it again. A
    // registered structure can have a member of a global type after the global list has already
    // been emptied; the next pass writes that one.
    st->hasDelayedTypes = 0;
    while (create_delayed_types(DD_GLOBAL, unit)) {}
    while (create_delayed_types(DD_REGISTERED, unit)) {}
  }
}

/* ---- Files ---- */

/* The model file of an absolute path: the QDB may name a file relative to
   the directory of the run where the SDB file has its absolute path. */
static uint32_t dd_modelFileOfPath(const char *path) {
  // The map is built on first use, because making the paths absolute goes through the whole file
  // list. If two model files have the same absolute path, the first keeps it. The result is 0 when
  // no file matches.
  DwarfDieState *st = dd();
  if (!st->absFilesMade) {
    st->absFilesMade = 1;
    for (uint32_t i = 1; i <= vec_size(quil_model.files); i++) {
      const QuilFile *f = quil_file(i);
      if (f == nullptr || f->sf_name == nullptr) continue;
      char *abs = osdep_absPath(f->sf_name);
      if (abs != nullptr) st->absFiles.try_emplace(abs, f->sf_index);
      free(abs);
    }
  }
  auto it = st->absFiles.find(path);
  return it != st->absFiles.end() ? it->second : 0;
}

// "/src/a/x.c" is split into "/src/a" and "x.c". A pair already in the unit's list just becomes
// the current file again, so returning from an include adds no second record.
static void dd_fileMarker(const SdbSymbol *marker) {
  DwarfDieState *st = dd();
  const char *name = marker->sdb_name != nullptr ? marker->sdb_name : "";
  char *abs = osdep_isAbsPath(name) ? nullptr : osdep_absPath(name);
  const char *path = abs != nullptr ? abs : name;
  const char *base = osdep_basename(path);
  // The directory still ends in its slash here. The loop below strips it but leaves a lone "/", so
  // a file in the root keeps a directory.
  std::string dir(path, (size_t)(base - path));
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const char *baseName = stringcache_add(base);
  for (DwarfFile *f : st->files)
    if (strcmp(f->df_name, baseName) == 0 && dir == f->df_dir) {
      st->current = f;
      free(abs);
      return;
    }
  DwarfFile *f = new DwarfFile{};
  f->df_name = baseName;
  f->df_dir = stringcache_add(dir.c_str());
  if (!dir.empty()) {
    // Starts after entry 0, which stands for no directory. This needs the list to hold that entry
    // already, as die_compile_unit arranges.
    auto it = std::find(st->dirs.begin() + 1, st->dirs.end(), dir);
    if (it != st->dirs.end()) {
      f->df_dirIndex = (uint64_t)(it - st->dirs.begin());
    } else {
      // Taken before the push, so the first directory gets index 1.
      f->df_dirIndex = st->dirs.size();
      st->dirs.push_back(dir);
    }
  }
  st->files.push_back(f);
  // Taken after the push, so numbers start at 1 and match the order in which lnno_compile_unit
  // writes the file names.
  f->df_number = (uint32_t)st->files.size();
  // The name as written in the marker is tried first; the comparison by absolute path is the
  // fallback.
  const QuilFile *mf = quil_find_file(name);
  f->df_modelFile = mf != nullptr ? mf->sf_index : dd_modelFileOfPath(path);
  st->current = f;
  // path and base may point into abs, so it is freed after their last use.
  free(abs);
}

/* ---- Variables and scopes ---- */

static int symblock(SdbSymbol *block, int atUnitLevel, DwarfCompileUnitInfo *unit, DwarfPubnamesUnit *names);

/* The amount a stack location of the variable is lowered by, or 0 with
** *apply clear when its offsets stay as they are. */
static uint64_t dd_stackBias(const SdbSymbol *var, int *apply) {
  // Adds up slot 0 of the enclosing blocks out to the function. Two blocks with 2 and 3 inside a
  // reentrant function with 4 give 9; in a function that is not reentrant the sum is not applied.
  uint64_t s = 0;
  const SdbSymbol *b = var->sdb_parent;
  for (; b != nullptr && b->sdb_sclass == sc_block; b = b->sdb_parent) s += b->sdb_block.bl_tail[0];
  *apply = 1;
  if (b != nullptr && b->sdb_sclass == sc_func) {
    const SdbSymbol *f = b->sdb_block.bl_func;
    if (f != nullptr && sdb_is_reentrant(f->sdb_var.va_type)) s += b->sdb_block.bl_tail[0];
    else *apply = 0;
  }
  return s;
}

static void die_variable(SdbSymbol *var, int atUnitLevel, DwarfCompileUnitInfo *unit, DwarfPubnamesUnit *names) {
  const SdbVar *v = &var->sdb_var;
  // Functions get their entry from their sc_func block through die_subprogram_add.
  if (isfunc(v->va_type)) return;
  const DebugTypeElem *top = v->va_type != nullptr ? type_last(v->va_type) : nullptr;
  // atUnitLevel doubles as canCreate: a local's type would otherwise be written inside the
  // function's entry.
  DwarfType *t = top != nullptr ? die_create_type_id(top, nullptr, atUnitLevel, unit) : nullptr;
  if (t == nullptr) {
    alert_msg(1293, var->sdb_name != nullptr ? var->sdb_name : "");
    return;
  }
  // The count picks both the abbreviation and the start call below, so later changes to it must
  // come before either. A parameter keeps its count, whereas a declaration is set to 0.
  uint32_t n = v->va_inline_addr != 0 ? 0 : sdb_location_count(var);
  int isExtern = 0, isDeclaration = 0;
  uint64_t code;
  if (var->sdb_sclass == sc_param) {
    code = dwarf_abbrev_get_parameter_entry(n);
  } else {
    isExtern = var->sdb_sclass == sc_extern;
    isDeclaration = v->va_dim == 0;
    if (isDeclaration) n = 0;
    code = dwarf_abbrev_get_variable_entry(isExtern, isDeclaration, n);
  }
  /* The locations as written: copies, so the model keeps its values. */
  SdbSymbol copy = *var;
  int bit = isBitType(v->va_type), apply = 0;
  uint64_t bias = 0;
  if ((var->sdb_sclass == sc_auto || var->sdb_sclass == sc_param) && n > 0) bias = dd_stackBias(var, &apply);
  std::vector<SdbLocation> locs;
  for (uint32_t i = 0; i < n; i++) {
    SdbLocation l = *sdb_location(var, i);
    // A bit address becomes the address of the byte holding it: bit address 10 gives byte 1.
    if (bit && l.lc_kind == LOC_ABS) l.lc_value /= 8;
    if (apply && l.lc_kind == LOC_STACK) l.lc_value -= bias;
    locs.push_back(l);
  }
  // The copied symbol still shares the model's location vector, so it gets a new one before
  // anything is added.
  copy.sdb_var.va_locations = vec_new();
  // A separate loop, run once locs is complete: growing locs would move elements whose addresses
  // had been handed over.
  for (SdbLocation &l : locs) vec_add(copy.sdb_var.va_locations, &l);
  const char *name = v->va_alt_name != nullptr ? v->va_alt_name : var->sdb_name;
  DwarfInfoEntry *entry;
  if (n == 0)
    entry = dwarf_info_start_variable_entry_no_location(unit, code, name, dd_currentFileNumber(), var->sdb_line, t->dt_id,
                                                        isExtern, isDeclaration);
  else if (n == 1)
    entry = dwarf_info_start_variable_entry_single_location(unit, code, name, dd_currentFileNumber(), var->sdb_line,
                                                            t->dt_id, isExtern, sdb_location(&copy, 0));
  else
    entry = dwarf_info_start_variable_entry_multiple_locations(unit, code, name, dd_currentFileNumber(), var->sdb_line,
                                                               t->dt_id, isExtern, dwarf_loc_add_location_list(&copy));
  // Frees the temporary vector, not the model's. It has to last until the start call that reads
  // the copy has returned.
  vec_destroy(copy.sdb_var.va_locations);
  uint64_t offset = dwarf_info_finish_variable_entry(entry);
  if (isExtern) dwarf_pubnames_add_name(names, offset, name);
}

static void die_typedef(SdbSymbol *td, int atUnitLevel, DwarfCompileUnitInfo *unit) {
  const DebugTypeElem *top = td->sdb_var.va_type != nullptr ? type_last(td->sdb_var.va_type) : nullptr;
  // Void is tested up front because below unit level die_create_type_id returns a record even for
  // void, and the typedef would refer to an id without an entry.
  DwarfType *base = top != nullptr && !dd_isVoid(top) ? die_create_type_id(top, nullptr, atUnitLevel, unit) : nullptr;
  /* The shape follows the type actually referred to: a DW_AT_type in the
     abbreviation without its value would misread every later entry. */
  int hasType = base != nullptr;
  DwarfInfoEntry *entry = dwarf_info_start_typedef_entry(unit, dwarf_abbrev_get_typedef_entry(hasType), td->sdb_name,
                                                         dd_currentFileNumber(), td->sdb_line, dd_idOf(base));
  dwarf_info_finish_typedef_entry(entry);
}

// The members are written between start and finish and so become children of the block. They are
// passed as not at unit level, which postpones their types.
static void die_block(SdbSymbol *block, DwarfCompileUnitInfo *unit, DwarfPubnamesUnit *names) {
  const SdbBlock *b = &block->sdb_block;
  int hasChildren = b->bl_count > 0, noCode = b->bl_inline_addr != 0;
  uint64_t code = dwarf_abbrev_get_lexical_block_entry(hasChildren, noCode, b->bl_nranges);
  DwarfInfoEntry *entry = dwarf_info_start_lexical_block(unit, code, block, hasChildren, noCode);
  symblock(block, 0, unit, names);
  dwarf_info_finish_lexical_block(entry, hasChildren);
}

static int die_subprogram_add(SdbSymbol *fb, const DiscreteRange *ranges, uint32_t count, DwarfCompileUnitInfo *unit,
                              DwarfPubnamesUnit *names) {
  const SdbSymbol *f = fb->sdb_block.bl_func;
  if (f == nullptr) return 1;
  const SdbVar *v = &f->sdb_var;
  // 0 means the function has no va_inline_addr; otherwise the value is DWARF's inline code, 3 when
  // the type carries the inline bits and 1 when it does not.
  uint8_t inlineValue = v->va_inline_addr == 0 ? 0 : type_has_qualifier_bits(v->va_type, DD_INLINE_BITS) ? 3 : 1;
  /* The return type: the element inside the function element. */
  const DebugTypeElem *fe = v->va_type != nullptr ? type_last(v->va_type) : nullptr;
  while (fe != nullptr && fe->te_kind == TE_QUAL) fe = type_inner(fe);
  const DebugTypeElem *re = fe != nullptr ? type_inner(fe) : nullptr;
  // Postponed, not written. A void return type therefore comes back as a record and not as null,
  // which is why the next line tests for void.
  DwarfType *ret = re != nullptr ? die_create_type_id(re, nullptr, 0, unit) : nullptr;
  int hasType = ret != nullptr && !dd_isVoid(ret->dt_type);
  int hasChildren = fb->sdb_block.bl_count > 0, isExtern = f->sdb_sclass == sc_extern;
  /* DW_OP_addr 0 would send a debugger to address 0: a device without a
     frame pointer gives no frame base. */
  int frameBase = sdb_is_reentrant(v->va_type) && sdb_frameptr() > 0;
  const char *name = v->va_alt_name != nullptr ? v->va_alt_name : f->sdb_name;
  uint64_t code = dwarf_abbrev_get_subprogram_entry(hasChildren, hasType, frameBase, isExtern, inlineValue != 0, count);
  DwarfInfoEntry *entry = dwarf_info_start_subprogram_entry(unit, code, name, hasType ? ret->dt_id : nullptr, isExtern,
                                                            dd_currentFileNumber(), f->sdb_line, frameBase, inlineValue,
                                                            ranges, count, hasChildren);
  const DiscreteRange *r = ranges;
  // hi is the last address inside the range and the table wants the one after it: 0x100 to 0x1FF
  // is added as 0x100 and 0x200. It is widened first so the addition cannot wrap at 32 bits. count
  // limits the walk because a caller may pass one node of a longer list.
  for (uint32_t i = 0; i < count && r != nullptr; i++, r = r->next) dwarf_aranges_add_range(r->lo, (uint64_t)r->hi + 1);
  symblock(fb, 0, unit, names);
  uint64_t offset = dwarf_info_finish_subprogram_entry(entry, hasChildren);
  if (isExtern) dwarf_pubnames_add_name(names, offset, name);
  return 1;
}

// Walks the members in order, which matters: a file marker sets the file number for the members
// that follow it. Blocks and functions come back here for their own members with atUnitLevel 0.
static int symblock(SdbSymbol *block, int atUnitLevel, DwarfCompileUnitInfo *unit, DwarfPubnamesUnit *names) {
  const SdbBlock *b = &block->sdb_block;
  for (uint32_t i = 0; i < b->bl_count; i++) {
    SdbSymbol *m = b->bl_members[i];
    switch (m->sdb_sclass) {
    case sc_extern:
    case sc_global:
    case sc_static:
    case sc_auto:
    case sc_param:
    case sc_reg: die_variable(m, atUnitLevel, unit, names); break;
    case sc_typedef: die_typedef(m, atUnitLevel, unit); break;
    case sc_block: die_block(m, unit, names); break;
    case sc_func:
      // Without range lists a function gets one subprogram entry per range, with its children
      // repeated in each, and none if it has no ranges. Otherwise a single entry covers the whole
      // list.
      if (dwarf_settings.useRanges == DWARF_USE_NEVER) {
        for (const DiscreteRange *r = m->sdb_block.bl_ranges; r != nullptr; r = r->next)
          die_subprogram_add(m, r, 1, unit, names);
      } else {
        die_subprogram_add(m, m->sdb_block.bl_ranges, m->sdb_block.bl_nranges, unit, names);
      }
      break;
    case sc_filename: dd_fileMarker(m); break;
    default: break;
    }
    // The member's entry is finished by now, so the types it postponed can be written as children
    // of the unit.
    if (atUnitLevel) dd_writeDelayed(unit);
  }
  return 1;
}

/* ---- Line program ---- */

static void dd_sortLines(void) {
  DwarfDieState *st = dd();
  if (st->linesSorted) return;
  st->linesSorted = 1;
  for (uint32_t i = 0; i < vec_size(quil_model.lines); i++) st->lines.push_back((const QuilLine *)vec_elementAt(quil_model.lines, i));
  std::stable_sort(st->lines.begin(), st->lines.end(), [](const QuilLine *a, const QuilLine *b) {
    if (a->ln_addr != b->ln_addr) return a->ln_addr < b->ln_addr;
    if (a->ln_line != b->ln_line) return a->ln_line < b->ln_line;
    return a->ln_file < b->ln_file;
  });
  // Positions are added in rising order, so each file's list is sorted by address already.
  for (uint32_t i = 0; i < st->lines.size(); i++) st->linesOfFile[st->lines[i]->ln_file].push_back(i);
}

static uint64_t lnno_compile_unit(void) {
  DwarfDieState *st = dd();
  const QuilMachine *m = machine_current();
  uint8_t minInst = m != nullptr ? (uint8_t)(m->insnLength & 0xFF) : 1;
  // Address advances are counted in units of this length, so it must not be 0; the low byte of
  // insnLength can be.
  if (minInst == 0) minInst = 1;
  DwarfLineUnitInfo *lu = dwarf_line_start_compile_unit_information((uint16_t)dwarf_version(), minInst);
  dwarf_line_start_include_directories_record();
  // Skips the empty entry 0, so the first directory written is number 1, as df_dirIndex expects.
  for (size_t i = 1; i < st->dirs.size(); i++) dwarf_line_add_include_directory(st->dirs[i].c_str());
  dwarf_line_finish_include_directories_record();
  dwarf_line_start_file_names_record();
  for (const DwarfFile *f : st->files) dwarf_line_add_file_name(f->df_name, f->df_dirIndex, 0, 0);
  dwarf_line_finish_file_names_record();
  dwarf_line_start_statement_program(lu);

  /* The unit's entries in the sorted table's order; a model file named by
     several records goes to the last of them. */
  dd_sortLines();
  std::unordered_map<uint32_t, uint32_t> numberOf;
  // Later records overwrite earlier ones with the same model file, so its lines are written under
  // one number.
  for (const DwarfFile *f : st->files) numberOf[f->df_modelFile] = f->df_number;
  std::vector<uint32_t> picked;
  for (const auto &[file, number] : numberOf) {
    (void)number;
    auto it = st->linesOfFile.find(file);
    if (it != st->linesOfFile.end()) picked.insert(picked.end(), it->second.begin(), it->second.end());
  }
  // Merges the files by position in the sorted table. Positions 0 and 3 of one file and 1 and 2 of
  // another become 0, 1, 2, 3, which is address order whatever order the map was walked in.
  std::sort(picked.begin(), picked.end());
  uint64_t prevAddr = 0, prevLine = 1;
  uint32_t currentFile = 1;
  for (uint32_t k : picked) {
    const QuilLine *ln = st->lines[k];
    uint32_t number = numberOf[ln->ln_file];
    if (number != currentFile) {
      dwarf_line_set_file(number);
      currentFile = number;
    }
    int64_t lineDelta = (int64_t)(ln->ln_line - prevLine);
    uint64_t addrDelta = ln->ln_addr - prevAddr;
    // While prevAddr is 0 the entry starts a sequence, and addrDelta is then its full address.
    if (prevAddr == 0) dwarf_line_start_sequence(lu, lineDelta, addrDelta);
    else dwarf_line_advance_line_and_pc(lu, lineDelta, addrDelta);
    prevAddr = ln->ln_addr;
    prevLine = ln->ln_line;
  }
  dwarf_line_end_sequence(lu);
  dwarf_line_finish_statement_program();
  return dwarf_line_finish_compile_unit_information(lu);
}

/* ---- The unit ---- */

int die_compile_unit(SdbSymbol *module, uint8_t addrSize) {
  DwarfDieState *st = dd();
  for (DwarfFile *f : st->files) delete f;
  st->files.clear();
  // Entry 0 must be there before the first file marker, since dd_fileMarker searches from the
  // entry after it.
  st->dirs.assign(1, std::string());
  st->current = nullptr;
  // Offsets are relative to a unit, so a type written in the previous unit cannot be referred to
  // from this one. Registered types are dropped, and the global ones are set back to unwritten
  // just below.
  dd_clearList(DD_REGISTERED);
  for (DwarfType *t : st->lists[DD_GLOBAL].records) t->dt_offset = 0, t->dt_referenced = 0;
  st->lists[DD_GLOBAL].waiting.clear();
  st->hasDelayedTypes = 0;
  if (st->producer == nullptr) st->producer = stringcache_printf("Corvane Tessaly Orvik Compiler v%s", version_string());

  DwarfCompileUnitInfo *unit = dwarf_info_start_compile_unit((uint16_t)dwarf_version(), 0, addrSize);
  st->unit = unit;
  uint64_t unitOffset = dwarf_info_compile_unit_offset(unit);
  DwarfPubnamesUnit *names = dwarf_pubnames_start_unit(unitOffset);
  DwarfArangesUnit *aranges = dwarf_aranges_start_unit(unitOffset);
  st->names = names;
  const SdbBlock *mb = &module->sdb_block;
  const char *name = module->sdb_name != nullptr ? module->sdb_name : "";
  int hasChildren = mb->bl_count > 1;
  uint64_t code = dwarf_abbrev_get_compile_unit_entry(hasChildren, !osdep_isAbsPath(name), mb->bl_nranges);
  // Read before the unit entry, which has to name the place of its line program, although that
  // program is written last. Nothing else may be added to the line section in between; the
  // assertion at the end checks this.
  uint64_t lineOffset = dwarf_line_current_offset();
  DwarfInfoEntry *entry =
      dwarf_info_start_compile_unit_entry(unit, code, lineOffset, st->producer,
                                          module->sdb_sclass == sc_asmodule ? DD_LANG_ASSEMBLER : DD_LANG_C89, name,
                                          mb->bl_nranges, mb->bl_ranges);
  // The 1 lets types be written directly and makes symblock drain the postponed ones after each
  // member.
  int result = symblock(module, 1, unit, names);
  dwarf_info_finish_compile_unit_entry(entry, hasChildren);
  uint64_t length = dwarf_info_finish_compile_unit(unit);
  st->unit = nullptr;
  // The length does not count its own 4-byte field, so adding 4 gives the size of the whole unit.
  dwarf_pubnames_finish_unit(names, length + 4);
  dwarf_aranges_finish_unit(aranges);
  // Has to follow symblock, because the file markers met there fill the directory and file lists
  // this writes.
  uint64_t actual = lnno_compile_unit();
  DB_ASSERT(actual == lineOffset);
  (void)actual;
  return result;
}
