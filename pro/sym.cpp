// The symbol table: records, lookup with shadowing, per-level lists for
// leaving scopes, naming rules, labels, string and member symbols.
#include "sym.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "bitset.h"
#include "hash.h"
#include "lib.h"
#include "chipinfo.h"
#include "lex.h"
#include "main.h"
#include "cmode.h"
#include "matrix.h"
#include "trees.h"
#include "osdep.h"
#include "skiplist.h"
#include "stackmodel.h"
#include "zassert.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "space.h"
#include "stringcache.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"
#include "zeldebug.h"
#include "decl.h"

// Process-wide state of the symbol table and the points-to graph. Its tables and lists start out
// null and are made by the first function that needs them, so a null member here means "nothing
// entered yet". The serial counters also live here; orders and generated names depend on them.
SymState gSym;

// Symbols made before the call stay readable, but the new state starts counting serials afresh. A
// later symbol can carry the serial of an earlier one, so symbols from both sides must not be
// mixed in one ordered set or name table.
void sym_reset(void) {
  /* The tables go; the symbols and what they hold stay allocated. */
  for (HashTable *h : {gSym.table, gSym.clash, gSym.strings, gSym.structs})
    if (h != nullptr) hash_destroy(h);
  gSym = SymState{};
}

/* Points-to sets iterate by serial, the newest node first. */
static int pointCmpSerial(const void *a, const void *b) {
  // The arguments are addresses of slots holding node pointers, as a sort passes them, hence the
  // double dereference. The serials are compared rather than subtracted, because an unsigned
  // difference would wrap.
  uint32_t sa = (*(PointNode *const *)a)->p_serial, sb = (*(PointNode *const *)b)->p_serial;
  return sa < sb ? 1 : sa > sb ? -1 : 0;
}

/* The set of all nodes iterates by serial, the oldest node first: an
** order of the input alone, never of where the nodes were allocated. */
int pointCmpSerialUp(const void *a, const void *b) {
  uint32_t sa = (*(PointNode *const *)a)->p_serial, sb = (*(PointNode *const *)b)->p_serial;
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

// The node starts with empty sets and with p_sym, p_parent and p_deref null. Callers rely on those
// nulls: a node is either tied to a symbol, tied to a parent by pointDeref, or a nameless
// collection of targets.
PointNode *pointNodeNew(void) {
  PointNode *n = (PointNode *)calloc(1, sizeof *n);
  n->p_members = ptrset_new(pointCmpSerial);
  n->p_targets = ptrset_new(pointCmpSerial);
  n->p_list = vec_new();
  n->p_flags = flags_new();
  n->p_tflags = flags_new();
  n->p_serial = ++gSym.pointSerial;
  return n;
}

void sym_init(void) {
  if (gSym.table == nullptr) gSym.table = hash_new_func(199, hash_string, hash_stringCompare, __FILE__, __LINE__);
}

static HashTable *sym_clashTable(void) {
  if (gSym.clash == nullptr) gSym.clash = hash_new_func(1277, hash_string, hash_stringCompare, __FILE__, __LINE__);
  return gSym.clash;
}

// Makes a bare symbol that is in no table yet. It is of type void and carries the lexer's current
// position until the declaration fills it in. Apart from the fields set here everything is zero.
Symbol *symAlloc(void) {
  Symbol *s = (Symbol *)calloc(1, sizeof *s);
  if (s == nullptr) alert_fatal(296);
  s->s_serial = ++gSym.serial;
  s->s_type = gTypes.tVoid;
  s->s_filename = gLex.file;
  s->s_line = gLex.line;
  s->s_module = gLex.icodeFiles;
  s->s_regsused = bitset_new();
  s->s_users = vec_new_func(__FILE__, __LINE__);
  s->s_usedby = vec_new_func(__FILE__, __LINE__);
  s->s_parmin = -1;
  return s;
}

// For objects the compiler makes itself. All of them share the name "Fake", which is harmless
// because the symbol is not entered in the name table; callers that need a real name overwrite it.
Symbol *symNewFake(void) {
  Symbol *s = symAlloc();
  s->s_flags |= SF_FAKE;
  // A negative level is taken as 0 before narrowing, since -1 stored in eight bits would read as
  // level 255.
  s->s_level = (uint8_t)(gLex.level < 0 ? 0 : gLex.level);
  s->s_scopeline = gLex.line;
  s->s_basename = s->s_lexname = s->s_callname = stringcache_add("Fake");
  return s;
}

/* The list of symbols entered at a level, made on demand. */
static Vector *sym_levelList(uint32_t level) {
  if (gSym.levels == nullptr) gSym.levels = vec_new_func(__FILE__, __LINE__);
  Vector *v = (Vector *)vec_elementAt(gSym.levels, level);
  if (v == nullptr) {
    v = vec_new_func(__FILE__, __LINE__);
    vec_setAt(gSym.levels, v, level);
  }
  return v;
}

// Makes sym the visible meaning of its name. The entry it displaces is not linked here: s_shadow
// must already lead to it if sym_leaveLevel is to bring it back. Level 0 symbols go on no level
// list, as sym_leaveLevel does not go below level 1.
void symEnter(Symbol *sym) {
  sym_init();
  // The old entry goes first, so that the table holds one symbol per name.
  if (hash_haskey(gSym.table, sym->s_lexname)) hash_remove(gSym.table, sym->s_lexname);
  hash_insert_func(gSym.table, sym->s_lexname, sym, __FILE__, __LINE__);
  if (sym->s_level > 0) vec_add(sym_levelList(sym->s_level), sym);
  if (gLib.entered != nullptr) vec_add(gLib.entered, (void *)sym->s_lexname);
}

// Ends all scopes deeper than level: takes their symbols out of the name table and puts back what
// they hid. With lists for levels 0 to 3 and level 1, the loop handles 3 and then 2. Within a
// level the newest entry goes first.
void sym_leaveLevel(uint32_t level) {
  /* Every level above the new one; symbols are only entered at their own
  ** level, so each list holds exactly the entries made there. */
  for (uint32_t l = vec_size(gSym.levels); l-- > level + 1;) {
    Vector *v = (Vector *)vec_elementAt(gSym.levels, l);
    if (v == nullptr) continue;
    for (uint32_t i = vec_size(v); i-- > 0;) {
      Symbol *s = (Symbol *)vec_elementAt(v, i);
      // Removal is by name, so without this test a stale list entry would throw out whichever
      // symbol holds the name now.
      if ((Symbol *)hash_lookup(gSym.table, s->s_lexname) != s) continue; /* replaced or gone */
      hash_remove(gSym.table, s->s_lexname);
      // The hidden symbol may belong to a scope that is being left as well, so the chain is
      // followed to the first one at level or below. It is inserted directly, because symEnter
      // would list it at its level a second time.
      Symbol *sh = s->s_shadow;
      while (sh != nullptr && sh->s_level > level) sh = sh->s_shadow;
      if (sh != nullptr) hash_insert_func(gSym.table, sh->s_lexname, sh, __FILE__, __LINE__);
    }
    // The emptied list stays in place for the next scope at this depth.
    vec_removeAll(v);
  }
}

// Looks only; unlike symLookup it neither creates a symbol nor follows s_sametag.
Symbol *symFind(const char *name) {
  sym_init();
  return (Symbol *)hash_lookup(gSym.table, name);
}

// Finds the name or enters a new symbol for it at the current level, so the result is not null. A
// caller can tell a newly made symbol by its void type and unset class.
Symbol *symLookup(const char *name) {
  sym_init();
  Symbol *s = (Symbol *)hash_lookup(gSym.table, name);
  // An SDECL entry that has an s_sametag stands aside for it: the caller gets that symbol and not
  // the one in the table.
  if (s != nullptr) return s->s_class == SDECL && s->s_sametag ? s->s_sametag : s;
  s = symAlloc();
  s->s_basename = s->s_lexname = s->s_callname = stringcache_add(name);
  s->s_level = (uint8_t)(gLex.level < 0 ? 0 : gLex.level);
  s->s_scopeline = lex_scopeMark();
  symEnter(s);
  return s;
}

// One symbol per string number, made at the first request: 7 gives STR_7 and later calls with 7
// return the same pointer. The number itself serves as the hash key, cast to a pointer and not to
// be dereferenced.
Symbol *stringLabelSym(uint32_t n) {
  if (gSym.strings == nullptr) gSym.strings = hash_new_func(128, hash_identity, hash_ptrCompare, __FILE__, __LINE__);
  Symbol *s = (Symbol *)hash_lookup(gSym.strings, (const void *)(uintptr_t)n);
  if (s != nullptr) return s;
  s = symNewFake();
  s->s_basename = s->s_lexname = s->s_callname = stringcache_printf("STR_%u", n);
  s->s_flags |= SF_STRING;
  s->s_storage = STATVAR;
  // symNewFake took the level of the function being read. With STATVAR storage a level above 1
  // would make symIsLocalStatic treat the string as a function's local static.
  s->s_level = 0;
  s->s_type = gSym.stringType ? gSym.stringType : gTypes.tUchar;
  hash_insert_func(gSym.strings, (const void *)(uintptr_t)n, s, __FILE__, __LINE__);
  return s;
}

/* A private copy of a member's type records down to its pointers: the
** array and qualifier levels and the pointer record itself (what it points
** to stays shared).  The pointer sizes are set in place on a member's copy
** for one object, which must not change the structure's layout, the same
** for every object of the type. */
static Type *sym_typeLevels(const Type *t) {
  if (t == nullptr) return nullptr;
  Type *c = (Type *)malloc(sizeof *c);
  if (c == nullptr) alert_fatal(296);
  *c = *t;
  const Type *b = t->t_base;
  // The copy goes on only while the next record is an array, a qualifier or a pointer, and a
  // pointer record ends it. For an array of const pointers to a structure, the array, qualifier
  // and pointer records are copied and the structure is shared. For an array of int only the array
  // record is.
  if ((t->t_item == T_ARRAY || t->t_item == T_QUAL) && b != nullptr &&
      (b->t_item == T_ARRAY || b->t_item == T_QUAL || b->t_item == T_PTR))
    c->t_base = sym_typeLevels(b);
  return c;
}

/* A copy of the member m standing for it inside var: every field of m, with
** its own serial, register set and user lists (as a fresh symbol has) and a
** private copy of m's type records down to its pointers.  Made straight
** from m rather than through symNewFake, whose fields the copy would
** overwrite at once. */
static Symbol *sym_memberCopy(Symbol *var, const Symbol *m, uint32_t base) {
  Symbol *c = (Symbol *)malloc(sizeof *c);
  if (c == nullptr) alert_fatal(296);
  *c = *m;
  // The struct assignment above also copied m's pointers. The sets and lists are replaced so that
  // uses of this copy are not booked on m, and s_memgroups and s_point are cleared because they
  // describe m and not the member inside var.
  c->s_serial = ++gSym.serial;
  c->s_regsused = bitset_new();
  c->s_users = vec_new_func(__FILE__, __LINE__);
  c->s_usedby = vec_new_func(__FILE__, __LINE__);
  c->s_memgroups = nullptr;
  c->s_point = nullptr;
  c->s_owner = var;
  c->s_membbase = base;
  c->s_flags |= SF_MEMBERSYM | SF_FAKE;
  // A member lives where its variable lives. This is a snapshot: a later change of var's space
  // reaches it through symPropagateSpace, and symGetSpace avoids it by asking the owner.
  c->s_space = var->s_space;
  c->s_storage = var->s_storage;
  /* "var.member", joined by hand: one copy and one lookup in the string
  ** cache instead of a formatted print per member. */
  const char *vn = var->s_basename ? var->s_basename : "";
  const char *mn = m->s_realname ? m->s_realname : "";
  size_t lv = strlen(vn), lm = strlen(mn);
  char small[128];
  // The two extra bytes are the dot and the terminator: "pos" and "x" need 3 + 1 + 2 = 6. Names of
  // up to 126 characters together use the stack buffer, longer ones the heap.
  char *buf = lv + lm + 2 <= sizeof small ? small : (char *)malloc(lv + lm + 2);
  if (buf == nullptr) alert_fatal(296);
  memcpy(buf, vn, lv);
  buf[lv] = '.';
  // One byte more than the name, which brings the terminating zero along.
  memcpy(buf + lv + 1, mn, lm + 1);
  c->s_basename = c->s_callname = stringcache_add(buf);
  if (buf != small) free(buf);
  c->s_type = sym_typeLevels(m->s_type);
  return c;
}

// Returns the symbol that stands for member inside var. The first request for a structure builds
// symbols for all its members at once and caches the list under var and the structure, so the same
// member yields the same pointer each time. base is not in the key: the members keep the base of
// the call that built them.
Symbol *memberSymbol(Symbol *var, Symbol *member, uint32_t base) {
  // A fake array is not split into members; it stands for all of them itself.
  if (typeIs(var->s_type, T_ARRAY) && (var->s_flags & SF_FAKE)) return var;
  if (gSym.members == nullptr) gSym.members = matrix_new(2);
  uint64_t key[2] = {(uint64_t)(uintptr_t)var, (uint64_t)(uintptr_t)member->s_struct};
  Vector *list = (Vector *)(uintptr_t)matrix_get(gSym.members, 2, key);
  if (list == nullptr) {
    Vector *mv = member->s_struct->t_members;
    list = vec_newSized(vec_size(mv));
    if (var->s_memgroups == nullptr) var->s_memgroups = vec_new_func(__FILE__, __LINE__);
    // A group is a pair: slot 0 the structure's tag, slot 1 the list of member symbols.
    // symPropagateSpace reads slot 1 by this layout.
    Vector *group = vec_newSized(2);
    vec_add(group, member->s_struct->t_tag);
    vec_add(group, list);
    vec_add(var->s_memgroups, group);
    for (uint32_t i = 0; i < vec_size(mv); i++) {
      Symbol *c = sym_memberCopy(var, (Symbol *)vec_elementAt(mv, i), base);
      // A member that is itself a structure gets its own group now, with the copy acting as the
      // variable; asking for its first member is enough to build the whole group. An array of
      // structures does not pass the test and is expanded only when someone asks for it.
      Type *st = typeUnqual(c->s_type);
      if (st && st->t_item == T_QUAL) st = st->t_base;
      if (st && st->t_item == T_STRUCT && vec_size(st->t_members) > 0)
        memberSymbol(c, (Symbol *)vec_elementAt(st->t_members, 0), base);
      vec_add(list, c);
    }
    matrix_set(gSym.members, (uint64_t)(uintptr_t)list, 2, key);
  }
  // s_idx must be the member's position in t_members, because the list was filled in that order.
  return (Symbol *)vec_elementAt(list, member->s_idx);
}

const char *symName(const Symbol *sym) { return sym->s_basename; }

int symIsFunction(const Symbol *sym) { return sym != nullptr && typeIs(sym->s_type, T_FTN); }

// Only functions may be called by a name other than s_basename; for other symbols s_callname is
// ignored.
const char *symCallName(const Symbol *sym) {
  if (symIsFunction(sym) && sym->s_callname) return sym->s_callname;
  return sym->s_basename;
}

// Statics at level 0 or 1 do not count as local.
int symIsLocalStatic(const Symbol *sym) { return sym != nullptr && sym->s_storage == STATVAR && sym->s_level > 1; }

// Drops one leading underscore and no more: "_main" shows as "main", "__x" as "_x".
const char *symShownName(const Symbol *sym) {
  const char *name = symName(sym) ? symName(sym) : "";
  return name[0] == '_' ? name + 1 : name;
}

// The name as the programmer wrote it. Local statics use s_realname; an underscore is taken off
// s_lexname unless the symbol is fake; members and EDECL or SDECL symbols fall back to s_realname.
// The result is null when the chosen name is unset, so callers must test it.
const char *symSourceName(const Symbol *sym) {
  if (symIsLocalStatic(sym)) return sym->s_realname;
  if (sym->s_lexname && sym->s_lexname[0] == '_' && !(sym->s_flags & SF_FAKE)) return sym->s_lexname + 1;
  if (sym->s_lexname && sym->s_class != EDECL && sym->s_class != SDECL && !sym->s_ismemb) return sym->s_lexname;
  return sym->s_realname;
}

// Claims name for sym. Null means the claim succeeded; otherwise the holder is returned, which is
// sym itself when it claims the same name twice. Callers wanting a free name repeat with other
// names until they get null.
Symbol *clashNameRegister(Symbol *sym, const char *name) {
  HashTable *h = sym_clashTable();
  Symbol *old = (Symbol *)hash_lookup(h, name);
  if (old != nullptr) return old;
  hash_insert_func(h, stringcache_add(name), sym, __FILE__, __LINE__);
  return nullptr;
}

/* The current function's name without a leading underscore before a letter. */
static const char *sym_funcPart(void) {
  const char *f = gLex.curFunc ? gLex.curFunc->s_basename : "";
  // "_main" gives "main" but "_1" stays whole. Outside a function the part is empty.
  if (f[0] == '_' && isalpha((unsigned char)f[1])) f++;
  return f;
}

// Builds a program-wide name for a local: i in main becomes "main@i". If another symbol holds
// that, the serial is appended, as in "main@i_57" for serial 57, and appended again until the name
// is free. Each call claims a name, so calling twice for one symbol yields a second, longer name.
const char *symLocalName(Symbol *sym, const char *cname) {
  const char *f = sym_funcPart();
  const char *name = stringcache_printf("%s@%s", f, cname);
  if (clashNameRegister(sym, name) == nullptr) return name;
  /* The longer name is entered too, so that no later local takes it. */
  name = stringcache_printf("%s@%s_%u", f, cname, sym->s_serial);
  while (clashNameRegister(sym, name) != nullptr) name = stringcache_printf("%s_%u", name, sym->s_serial);
  return name;
}

// Only locals with a fixed address need a distinct name; those of a reentrant function live on the
// software stack and keep theirs. ST_REENTRANT must therefore be decided before the call for it to
// have this effect.
void symQualifyLocalName(Symbol *sym) {
  if (gLex.curFunc && (gLex.curFunc->s_track & ST_REENTRANT)) return;
  const char *real = sym->s_realname ? sym->s_realname : sym->s_lexname;
  // The first character is dropped whatever it is, so the name has to come with its leading
  // underscore: "_i" is passed on as "i".
  sym->s_basename = symLocalName(sym, real[0] ? real + 1 : real);
  sym->s_callname = sym->s_basename;
}

// Builds a name from the symbol's name, its file and its serial: "_x" from main.c with serial 12
// gives "_x@main$F12". The serial is what separates two symbols of the same name and file.
const char *symClashName(Symbol *sym) {
  const char *base = stringcache_basename(sym->s_filename ? sym->s_filename : "");
  const char *name = sym->s_realname ? sym->s_realname : sym->s_callname;
  const char *dot = strchr(base, '.');
  // The stem ends at the first dot, so "a.b.c" counts as "a".
  size_t stem = dot ? (size_t)(dot - base) : strlen(base);
  const char *r = nullptr;
  if (base[0] != 0 && base[0] != '.') {
    for (size_t i = 0; i < stem; i++) {
      unsigned char c = (unsigned char)base[i];
      // A stem with a character outside letters, digits and underscore is left out entirely: "_x"
      // from my-file.c with serial 12 becomes "_x$F12".
      if (!isalnum(c) && c != '_') {
        r = stringcache_printf("%s$F%u", name, sym->s_serial);
        break;
      }
    }
  }
  if (r == nullptr) {
    if (base[0] == '.') stem = 0;
    r = stringcache_printf("%s@%.*s$F%u", name, (int)stem, base, sym->s_serial);
  }
  if (zeldebug_flags & ZDB_TRACE)
    zeldebug_printf("symClashName: %s %s %s\n", sym->s_filename ? sym->s_filename : "", base, r);
  return r;
}

int symNameIs(const Symbol *sym, const char *text) { return sym->s_basename && strcmp(sym->s_basename, text) == 0; }

// Moves the lexer's position and leaves it there; symMessage and symMessageOnce save and restore
// it around their use.
void symSetPos(Symbol *sym) {
  setSourceFile(sym->s_filename);
  gLex.line = sym->s_line;
}

void symSetCurrentPos(Symbol *sym) {
  if (sym != nullptr && sym->s_filename != nullptr) symSetPos(sym);
}

// The search starts at the owner, so a function does not count as its own owner. A member symbol
// is followed through its variables up to the function.
Symbol *symOwnerFunction(const Symbol *sym) {
  for (Symbol *o = sym ? sym->s_owner : nullptr; o != nullptr; o = o->s_owner)
    if (symIsFunction(o)) return o;
  return nullptr;
}

// Climbs from a member, however deeply nested, to the variable that contains it. The climb stops
// below the function, or at a symbol without an owner.
Symbol *symTopLocal(Symbol *sym) {
  if (sym == nullptr) return nullptr;
  while (sym->s_owner != nullptr && !symIsFunction(sym->s_owner)) sym = sym->s_owner;
  return sym;
}

// Members are resolved through their outermost variable, because the space stored in a member
// symbol was copied when it was made and may lag behind.
VarSpace *symGetSpace(const Symbol *sym) {
  while (sym != nullptr && (sym->s_flags & SF_MEMBERSYM)) sym = sym->s_owner;
  return sym ? sym->s_space : nullptr;
}

// A symbol that is only declared still counts as defined when it has a fixed address, since
// nothing is left for a definition to supply.
int symIsUndefinedRef(const Symbol *sym) { return (sym->s_flags & SF_DECLONLY) && !(sym->s_flags & ABSADDR); }

AttrInst *symLookupLocal(Symbol *sym, const char *name) {
  if (sym->s_attrs == nullptr) return nullptr;
  return (AttrInst *)hash_lookup(sym->s_attrs, stringcache_add(name));
}
int symHasLocal(Symbol *sym, const char *name) { return symLookupLocal(sym, name) != nullptr; }

// Register and memory marks exclude each other, so both are changed in one step here and in
// symClearInReg. Setting s_reg alone would leave the old place marked.
void symSetInReg(Symbol *sym, uint32_t reg) {
  sym->s_reg = reg;
  sym->s_track = (sym->s_track & ~(ST_INMEM | ST_GIVENUP)) | ST_ASSIGNED | ST_INREG;
}

void symClearInReg(Symbol *sym) {
  sym->s_reg = 0;
  sym->s_track = (sym->s_track & ~(ST_ASSIGNED | ST_INREG)) | ST_INMEM | ST_GIVENUP;
}

// Takes the symbols themselves, while symCompareSerialNameRef takes addresses of slots that hold
// them. Symbols that are null or have no name go to the end; the names matter only when the
// serials are equal.
int symCompareSerialName(const void *a, const void *b) {
  const Symbol *x = (const Symbol *)a, *y = (const Symbol *)b;
  if (x == nullptr || x->s_basename == nullptr) return 1;
  if (y == nullptr || y->s_basename == nullptr) return -1;
  if (x->s_serial != y->s_serial) return x->s_serial < y->s_serial ? -1 : 1;
  int c = strcmp(x->s_basename, y->s_basename);
  return c != 0 ? c : 1;
}

int symCompareSerialNameRef(const void *a, const void *b) {
  return symCompareSerialName(*(const Symbol *const *)a, *(const Symbol *const *)b);
}

// Finds the smallest size whose basic types can hold v, trying 1 to 3 bytes and falling back to 4.
// Rows with arith 2 are tested against the unsigned range, rows with arith 1 against the signed
// one. 200 fits one byte if the target has an arith 2 row of that size (up to 255), but not
// through an arith 1 row (up to 127). 70000 needs a 3-byte type, or else gives 4.
uint32_t basicSizeForValue(uint32_t v) {
  for (uint32_t s = 1; s <= 3; s++) {
    uint64_t umax = (1ull << (8 * s)) - 1, smax = (1ull << (8 * s - 1)) - 1;
    for (uint32_t i = 0; i < types_basicCount(); i++) {
      const TargetBasicRow *r = types_basicRow(i);
      if (r->size != s || (r->arith != 1 && r->arith != 2)) continue;
      if (v <= (r->arith == 2 ? umax : smax)) return s;
    }
  }
  return 4;
}

// Compares only the kind of what is pointed to, not the exact type: a pointer to char and one to a
// structure pass. A plain target does not match a qualified one, and two qualified targets must
// have the same qualifiers.
int typePtrCompatible(Type *a, Type *b) {
  if (a == b) return 1;
  if (!typeIs(a, T_PTR) || !typeIs(b, T_PTR)) return 0;
  // Array levels are peeled off below, so an array of char compares as char. The peeling stops at
  // a qualifier record, whose qualifiers would otherwise be lost before the switch looks at them.
  Type *ta = typeSub(a), *tb = typeSub(b);
  while (typeIs(ta, T_ARRAY) && ta->t_item != T_QUAL) ta = ta->t_base;
  while (typeIs(tb, T_ARRAY) && tb->t_item != T_QUAL) tb = tb->t_base;
  switch (ta->t_item) {
  case T_PTR: case T_BASIC: case T_STRUCT: case T_ENUM: return tb->t_item != T_QUAL;
  case T_QUAL: return tb->t_item == T_QUAL && tb->t_quals == ta->t_quals;
  case T_FTN: return tb->t_item == T_FTN;
  default: return 0;
  }
}

// The same key and value give the same label each time. Key 0 asks for a fresh label: the count is
// first used as a value not seen before, then raised again for the label. With the count at 4, the
// pair is (0, 5) and the label 6. Label 0 is not handed out, because 0 in the matrix means no
// entry.
uint64_t labelFor(uint64_t key, uint64_t value) {
  if (gSym.labels == nullptr) gSym.labels = matrix_new(2);
  if (key == 0) value = ++gSym.labelCount;
  uint64_t idx[2] = {key, value};
  uint64_t l = matrix_get(gSym.labels, 2, idx);
  if (l != 0) return l;
  l = ++gSym.labelCount;
  matrix_set(gSym.labels, l, 2, idx);
  return l;
}

uint64_t newLabel(void) { return labelFor(0, 0); }

// Decides whether fn can carry the profiling code and records the answer in SF_PROFILED. The flag
// is cleared first, so that an earlier answer does not survive a changed depth.
int symCheckLimit(Symbol *fn, int report) {
  fn->s_flags &= ~SF_PROFILED;
  /* Profiling is the runtime flag "flp", not a mode bit. */
  if (!(gCg.runtime & target.runtimeFlp)) return 0;
  // Signed 64-bit values let a function deeper than the stack come out negative instead of huge.
  // With a stack depth of 8, a function needing 7 leaves 1 and passes; one needing 8 leaves 0 and
  // fails. Without a chip the depth counts as 0.
  int64_t d = (int64_t)(gCg.chip ? gCg.chip->c_chip.stackdepth : 0) - (int64_t)fn->s_hwprofile;
  if (d < 1) {
    if (report) alert_msgOnce(1461, fn->s_basename);
    return 0;
  }
  fn->s_flags |= SF_PROFILED;
  return 1;
}

Symbol *symNewAbsArray(const char *name, uint64_t quals, uint32_t length, uint64_t address) {
  Symbol *s = symNewFake();
  s->s_basename = s->s_lexname = stringcache_add(name);
  s->s_storage = GLOBVAR;
  s->s_type = typeAddQual(typeArrayOf(gTypes.tUchar, length), quals);
  // The flags and the address have to be in place before symFinishDecl runs, so that it sees an
  // absolute object.
  s->s_flags |= SF_ABSARRAY | ABSADDR;
  s->s_addr = address;
  symFinishDecl(s);
  return s;
}

// Gives a name only when the function belongs to exactly one level and that level is not bit 0. A
// mask of 4 gives "i2"; 1, 6 and 0 give the empty string.
const char *symIntLevelName(const Symbol *fn) {
  uint32_t m = fn->s_levels;
  if (m == 0 || (m & 1) || (m & (m - 1)) != 0) return stringcache_add("");
  uint32_t n = 0;
  while (!(m & 1)) m >>= 1, n++;
  return stringcache_printf("i%u", n);
}

// Reports at the symbol's declaration instead of where the lexer stands, then puts the position
// back so that reading goes on with correct line numbers. sym must not be null.
void symMessage(uint32_t number, Symbol *sym, ...) {
  const char *file = gLex.file;
  uint32_t line = gLex.line;
  symSetPos(sym);
  va_list ap;
  va_start(ap, sym);
  alert_vreport(number, ap);
  va_end(ap);
  setSourceFile(file);
  gLex.line = line;
}

void symMessageOnce(uint32_t number, Symbol *sym, ...) {
  const char *file = gLex.file;
  uint32_t line = gLex.line;
  symSetPos(sym);
  va_list ap;
  va_start(ap, sym);
  alert_vreportOnce(number, ap);
  va_end(ap);
  setSourceFile(file);
  gLex.line = line;
}

// A nonzero s_refcount is enough by itself. Otherwise an absolute, SF_BASICTYPE or
// volatile-qualified symbol counts, unless its space carries flag 0x4; one without a space yet
// counts too.
int symIsVolatile(const Symbol *sym) {
  if (sym->s_refcount != 0) return 1;
  if ((sym->s_flags & (ABSADDR | SF_BASICTYPE)) || (typeQuals(sym->s_type) & Q_VOLATILE))
    return sym->s_space == nullptr || !(sym->s_space->v_flags & 0x4);
  return 0;
}

// Hands the symbol's space down to the member symbols made for it, through nested structures and
// through arrays of structures. Call it after changing s_space, as the members hold their own
// copy.
void symPropagateSpace(Symbol *sym) {
  Type *t = typeUnqual(sym->s_type);
  while (t != nullptr && t->t_item == T_ARRAY) t = typeUnqual(t->t_base);
  if (t == nullptr || t->t_item != T_STRUCT) return;
  // Marks the symbol as being worked on, so that the recursion does not enter it again.
  sym->s_flags |= SF_PROPAGATING;
  for (uint32_t g = 0; g < vec_size(sym->s_memgroups); g++) {
    Vector *list = (Vector *)vec_elementAt((Vector *)vec_elementAt(sym->s_memgroups, g), 1);
    for (uint32_t i = 0; i < vec_size(list); i++) {
      Symbol *c = (Symbol *)vec_elementAt(list, i);
      c->s_space = sym->s_space;
      if (!(c->s_flags & SF_PROPAGATING)) symPropagateSpace(c);
    }
  }
  sym->s_flags &= ~SF_PROPAGATING;
}

// True when fn is also reached from outside the given levels and one of these levels is not
// covered by s_createlevel. With s_levels 3, levels 2 and s_createlevel 1, both masks leave a bit
// and a copy is needed; with s_levels 2 the function belongs to that level alone and is not
// copied. Reentrant functions are exempt, having no fixed frame to be overwritten.
int symNeedsLevelCopy(const Symbol *fn, uint16_t levels) {
  if (fn->s_func == nullptr || (fn->s_track & (ST_REENTRANT | ST_BUILTIN)) || (fn->s_flags & SF_DECLONLY)) return 0;
  if ((fn->s_levels & ~levels) == 0) return 0;
  // A function in asmCalled is kept single, since the calls listed there go by its name.
  if (gCg.asmCalled && hash_haskey(gCg.asmCalled, fn->s_basename)) return 0;
  return (levels & ~fn->s_createlevel) != 0;
}

/* ==== Parameter sizes the calls require ====
** Lowering a call raises the callee's parameter block to the bytes the
** call places in it; the stack model keeps the whole rule (the smallest
** size any call requires, variadic and doubled sizes, the change list). */
void symSetParsize(Symbol *fn, uint32_t size, int doubled) { stack_setParsize(fn, size, doubled); }

void callPtrSetParsize(Node *call, uint32_t size) { stack_callPtrSetParsize(call, size); }
/* ==== end of the parameter sizes the calls require ==== */

/* A qualifier row is listed for the device and the current dialect; a row
** of every dialect applies in every mode, none selected included. */
static int sym_rowApplies(const TargetQualRow *q) {
  if (gCg.chip != nullptr && !chip_hasArch(gCg.chip, q->archMask)) return 0;
  return q->dialectMask == 0xFFFFFFFFu || cmode_test(q->dialectMask) != 0;
}

// Prints the type from the outside in, one record per round. A structure prints its members by
// recursion and ends the walk.
static void sym_describe(FILE *fp, Symbol *sym) {
  if (sym->s_ismemb) fprintf(fp, " %s ", symSourceName(sym) ? symSourceName(sym) : "");
  for (Type *t = sym->s_type; t != nullptr;) {
    if (t->t_item == T_QUAL) {
      const char *seen[64];
      uint32_t nseen = 0;
      for (uint32_t i = 0; types_qualRow(i) != nullptr; i++) {
        const TargetQualRow *q = types_qualRow(i);
        // A row counts only when all its bits are set in the type. Several rows can carry the same
        // keyword, so the printed ones are remembered and not repeated.
        if (q->bits == 0 || (t->t_quals & q->bits) != q->bits || !sym_rowApplies(q)) continue;
        int dup = 0;
        for (uint32_t k = 0; k < nseen; k++) dup |= strcmp(seen[k], q->keyword) == 0;
        if (dup) continue;
        fprintf(fp, nseen ? " %s" : "%s", q->keyword);
        if (nseen < 64) seen[nseen++] = q->keyword;
      }
      if (nseen == 0) fputs("<none>", fp);
      t = t->t_base;
      // All qualifiers of a level are expected in one record; two in a row mean the type was built
      // wrongly.
      if (t != nullptr && t->t_item == T_QUAL) alert_fatal(1095);
      if (t == nullptr) return;
    }
    switch (t->t_item) {
    case T_FTN: fputs(" <ftn> ", fp); break;
    case T_PTR: fputs(" <ptr> ", fp); break;
    case T_ARRAY: fputs(" <ary> ", fp); break;
    case T_STRUCT: {
      Symbol *tag = t->t_tag;
      fprintf(fp, " <su %s>", tag && symSourceName(tag) ? symSourceName(tag) : "");
      for (uint32_t i = 0; i < vec_size(t->t_members); i++) sym_describe(fp, (Symbol *)vec_elementAt(t->t_members, i));
      fputs(" <su> ", fp);
      return;
    }
    default: return;
    }
    t = t->t_base;
  }
}

void symDescribeType(Symbol *sym) { sym_describe(stderr, sym); }

/* ---- Points-to graph ---- */

PointNode *symPointNode(Symbol *sym) {
  // The node stands for the symbol's storage: it is its own only member, and its p_targets are
  // what the symbol may point to. It is made once, so arcs and sets can compare nodes by pointer.
  if (sym->s_point == nullptr) {
    PointNode *n = pointNodeNew();
    n->p_sym = sym;
    ptrset_add(n->p_members, n);
    sym->s_point = n;
  }
  return sym->s_point;
}

// Once the graph is complete this gives a node for the symbol's address: its target, and its
// dereference, is the symbol's plain node. Before completion the plain node itself is returned.
PointNode *symPointNodeFinal(Symbol *sym) {
  if (!gSym.pointGraphCompleted) return symPointNode(sym);
  if (sym->s_pointfinal == nullptr) {
    PointNode *n = pointNodeNew();
    uint32_t size = typeSize(sym->s_type);
    // An object that is only declared may have no size yet, such as an array without a length, so
    // the largest 16-bit value is assumed.
    if (size == 0 && (sym->s_flags & SF_DECLONLY)) size = 65535;
    n->p_maxsize = size;
    n->p_deref = symPointNode(sym);
    ptrset_add(n->p_targets, n->p_deref);
    if ((sym->s_flags & SF_MEMBERSYM) && sym->s_owner) ptrset_add(n->p_targets, symPointNode(sym->s_owner));
    sym->s_pointfinal = n;
  }
  return sym->s_pointfinal;
}

// Turns a node for an object into the node for its address. For a dereference node that is the
// pointer it was made from, kept in p_parent; for a symbol's node symPointNodeFinal supplies it.
PointNode *pointNodeFinal(PointNode *node) {
  if (!gSym.pointGraphCompleted || node == nullptr) return node;
  if (node->p_parent) return node->p_parent;
  ZASSERT(node->p_sym != nullptr);
  return symPointNodeFinal(node->p_sym);
}

// Picks one symbol to represent the targets. Absolute symbols at address 0 are passed over while
// another is available; if there is none, the last target is used, so the result may be such a
// symbol, or null for a node without one.
Symbol *pointFirstTarget(PointNode *node) {
  if (node == nullptr || node->p_targets == nullptr || ptrset_isEmpty(node->p_targets)) return nullptr;
  Vector *v = ptrset_vector(node->p_targets);
  Symbol *found = nullptr;
  for (uint32_t i = 0; i < vec_size(v) && !found; i++) {
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    if (s && !((s->s_flags & ABSADDR) && s->s_addr == 0)) found = s;
  }
  if (!found) found = ((PointNode *)vec_top(v))->p_sym;
  vec_destroy(v);
  return found;
}

/* Through up to two qualifier wrappers. */
static Type *unwrap2(Type *t) {
  for (int i = 0; i < 2 && t && t->t_item == T_QUAL; i++) t = t->t_base;
  return t;
}

static int symTypeIsUnion(const Symbol *s) {
  Type *t = s ? typeUnqual(s->s_type) : nullptr;
  if (t && t->t_item == T_QUAL) t = t->t_base;
  return t && t->t_item == T_STRUCT && (t->t_attr & TA_UNION);
}

static int symTypeIsFunc(const Symbol *s) { return s && typeIs(s->s_type, T_FTN); }

int symIsFuncPtr(PointNode *node) {
  // A nameless node is judged by a single representative target, not by all of them.
  Symbol *s = node->p_sym ? node->p_sym : pointFirstTarget(node);
  if (s == nullptr) return 0;
  Type *t = s->s_type;
  // Qualifiers are peeled here only when they sit on an array, so that an array of function
  // pointers counts like one function pointer.
  while (t && (t->t_item == T_ARRAY || (t->t_item == T_QUAL && t->t_base && t->t_base->t_item == T_ARRAY)))
    t = t->t_item == T_QUAL ? t->t_base->t_base : t->t_base;
  if (!typeIs(t, T_PTR)) return 0;
  t = unwrap2(t);
  Type *to = unwrap2(t->t_base);
  return to && to->t_item == T_FTN;
}

void pointArcAdd(PointNode *node, Ptrset *targets, const char *label) {
  (void)label;
  if (targets == nullptr) return;
  if (node->p_targets == nullptr) node->p_targets = ptrset_new(ptrset_getCmpFunc(node->p_members));
  // Functions are let in for function pointers, for unions, which may hold one, and for a nameless
  // node that has no targets yet to be judged by. Every other node gets the data targets only.
  int funcsOk = symIsFuncPtr(node) || symTypeIsUnion(node->p_sym) ||
                (node->p_sym == nullptr && pointFirstTarget(node) == nullptr);
  if (funcsOk) {
    ptrset_union(node->p_targets, targets);
    return;
  }
  Vector *v = ptrset_vector(targets);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    PointNode *t = (PointNode *)vec_elementAt(v, i);
    if (!symTypeIsFunc(t->p_sym)) ptrset_add(node->p_targets, t);
  }
  vec_destroy(v);
}

static int isNullTarget(const PointNode *n) {
  return n && n->p_sym && n->p_sym == nullTargetSymbol();
}

// Makes the node for what node points to: its members are node's targets, its targets everything
// those point to. If p may point to a and b, a to x and b to y, the result has members a, b and
// targets x, y. The node is kept in p_deref and returned as it stands unless force asks for a
// fresh computation.
PointNode *pointDeref(PointNode *node, uint32_t count, int force) {
  PointNode *d = node->p_deref;
  if (d == nullptr) {
    d = pointNodeNew();
    d->p_parent = node;
    node->p_deref = d;
  } else if (!force) {
    return d;
  }
  ptrset_copy(d->p_members, node->p_targets);
  // At the last level a pointer that leads only to the null target has nothing behind it to merge.
  if (count <= 1) {
    if (isNullTarget(d)) return d;
    if (ptrset_size(d->p_members) == 1 && isNullTarget((PointNode *)ptrset_anyMember(d->p_members))) return d;
  }
  Vector *v = ptrset_vector(node->p_targets);
  for (uint32_t i = 0; i < vec_size(v); i++)
    pointArcAdd(d, ((PointNode *)vec_elementAt(v, i))->p_targets, "pointDeref");
  vec_destroy(v);
  return d;
}

// Until the graph is complete the target sets are partial, so the node itself is returned.
PointNode *pointDerefIfComplete(PointNode *node, uint32_t count, int force) {
  return gSym.pointGraphCompleted ? pointDeref(node, count, force) : node;
}

/* Arcs are ordered by destination and source serials, then by the counts. */
static uint32_t arcHash(const void *key) {
  const PointArc *a = (const PointArc *)key;
  // Destination 3 and source 5 give 0x30005. Different arcs may share a value; arcCompare tells
  // them apart.
  return (a->dst->p_serial << 16) | a->src->p_serial;
}

static int arcCompare(const void *x, const void *y) {
  const PointArc *a = (const PointArc *)x, *b = (const PointArc *)y;
  // The source serial is compared first. The arc's own serial takes no part, which lets a probe
  // with serial 0 find an arc already recorded.
  if (a->src->p_serial != b->src->p_serial) return a->src->p_serial < b->src->p_serial ? -1 : 1;
  if (a->dst->p_serial != b->dst->p_serial) return a->dst->p_serial < b->dst->p_serial ? -1 : 1;
  if (a->sdeg != b->sdeg) return a->sdeg < b->sdeg ? -1 : 1;
  if (a->ddeg != b->ddeg) return a->ddeg < b->ddeg ? -1 : 1;
  return 0;
}

// Works in two phases. Before the graph is complete it only records the arc and returns 1 if it
// was new. Afterwards it merges the source's targets into the destination at once and returns 0.
int pointArcDeref(PointNode *dst, uint32_t ddeg, PointNode *src, uint32_t sdeg) {
  if (!gSym.pointGraphCompleted) {
    ZASSERT(src->p_sym != nullptr);
    Symbol *s = src->p_sym;
    // A degree 0 arc from a member is recorded from its owner instead, with the member's
    // s_membbase as the degree.
    if (sdeg == 0 && (s->s_flags & SF_MEMBERSYM) && s->s_owner) {
      src = symPointNode(s->s_owner);
      sdeg = s->s_membbase;
    }
    if (gSym.arcs == nullptr) gSym.arcs = skiplist_new(arcHash, arcCompare, nullptr);
    PointArc probe = {src, dst, sdeg, ddeg, 0};
    if (skiplist_haskey(gSym.arcs, &probe)) return 0;
    PointArc *arc = (PointArc *)malloc(sizeof *arc);
    if (arc == nullptr) alert_fatal(296);
    *arc = probe;
    arc->serial = ++gSym.arcSerial;
    skiplist_insert(gSym.arcs, arc, arc);
    return 1;
  }
  if (dst == nullptr || src == nullptr || src->p_targets == nullptr || gSym.arcsKept) return 0;
  pointArcAdd(dst, src->p_targets, "pointArc (after PGC)");
  /* The dereference nodes below the destination see the new targets. */
  uint32_t count = ddeg;
  // Each dereference node was computed from the one above it, so the chain is recomputed from the
  // top down. The count stops at 0 instead of wrapping: from 2 it runs 2, 1, 0, 0.
  for (PointNode *n = dst; n && n->p_deref; count = count ? count - 1 : 0)
    n = pointDeref(n, count, 1);
  return 0;
}

int pointArcNode(PointNode *dst, PointNode *src, uint32_t sdeg) { return pointArcDeref(dst, 1, src, sdeg); }

// Applies pointArcAdd's rule after the fact to a set that already holds functions. The kept
// targets go into a new set and the old one is destroyed, so no one may hold on to the old
// p_targets across this call.
void pointTargetsDropFuncs(PointNode *node, int keepPointers) {
  if (symIsFuncPtr(node) || symTypeIsUnion(node->p_sym)) return;
  if (keepPointers && node->p_sym && typeIs(node->p_sym->s_type, T_PTR)) return;
  if (node->p_targets == nullptr) return;
  Ptrset *kept = ptrset_new(ptrset_getCmpFunc(node->p_targets));
  Vector *v = ptrset_vector(node->p_targets);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    PointNode *t = (PointNode *)vec_elementAt(v, i);
    if (!symTypeIsFunc(t->p_sym)) ptrset_add(kept, t);
  }
  vec_destroy(v);
  ptrset_destroy(node->p_targets);
  node->p_targets = kept;
}

// With varargOnly the mark and s_vastart must be found on the same symbol.
int pointSetHasFlag(PointNode *node, uint64_t bits, int varargOnly) {
  if (node == nullptr || node->p_targets == nullptr) return 0;
  Vector *v = ptrset_vector(node->p_targets);
  int found = 0;
  for (uint32_t i = 0; i < vec_size(v) && !found; i++) {
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    found = s && (s->s_track & bits) && (!varargOnly || s->s_vastart);
  }
  vec_destroy(v);
  return found;
}

// For messages and dumps. A nameless node shows its targets as "->(a,b)" or, having none, its
// members as "(a,b)". A target without a symbol leaves an empty place between commas.
const char *pointNodeName(PointNode *node) {
  if (node->p_sym) {
    const char *name = node->p_sym->s_basename ? node->p_sym->s_basename : "";
    return stringcache_add(name[0] == '_' ? name + 1 : name);
  }
  int hasTargets = node->p_targets && !ptrset_isEmpty(node->p_targets);
  std::string text = hasTargets ? "->" : "";
  Vector *v = ptrset_vector(hasTargets ? node->p_targets : node->p_members);
  text += '(';
  int cut = 0;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    if (i > 0) text += ',';
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    if (s == nullptr) continue;
    const char *name = s->s_basename ? s->s_basename : "";
    // The arrow and bracket count toward the 16 characters. A name that would pass the limit is
    // replaced by "..." and ends the list.
    if (text.size() + strlen(name) > 16) {
      cut = 1;
      break;
    }
    text += name;
  }
  vec_destroy(v);
  if (cut) text += "...";
  text += ')';
  return stringcache_add(text.c_str());
}

// Finds the node for member inside the object node stands for. A symbol's node leads straight to
// the member symbol's node. For a dereference node, the member is looked up in every named target
// of the pointer: if p may point to a and b, the result covers a.m and b.m.
PointNode *pointMemberNode(Symbol *member, PointNode *node, uint32_t count) {
  Type *st = member->s_struct;
  if (st && st->t_tag && (st->t_tag->s_flags & 0x800)) return node;
  if (node->p_sym) return symPointNode(memberSymbol(node->p_sym, member, count));
  ZASSERT(gSym.pointGraphCompleted && node->p_parent != nullptr);
  PointNode *of = node->p_parent;
  if (gSym.memberNodes == nullptr) gSym.memberNodes = matrix_new(2);
  uint64_t key[2] = {(uint64_t)(uintptr_t)member, (uint64_t)(uintptr_t)of};
  PointNode *mn = (PointNode *)(uintptr_t)matrix_get(gSym.memberNodes, 2, key);
  // The collected node is kept per member and pointer, so targets the pointer gains later are not
  // picked up here.
  if (mn == nullptr) {
    mn = pointNodeNew();
    Vector *v = ptrset_vector(of->p_targets);
    for (uint32_t i = 0; i < vec_size(v); i++) {
      PointNode *t = (PointNode *)vec_elementAt(v, i);
      if (t->p_sym) ptrset_add(mn->p_targets, pointMemberNode(member, t, count));
    }
    vec_destroy(v);
    pointSize(mn);
    matrix_set(gSym.memberNodes, (uint64_t)(uintptr_t)mn, 2, key);
  }
  return pointDeref(mn, count, 0);
}

Bitset *pointCallRegs(PointNode *node) {
  // The possible callees are not known yet, so the call is assumed to use every register.
  if (!gSym.pointGraphCompleted) return regSet(target.regAll);
  if (node->p_regs == nullptr) {
    // The union is computed once and kept, so the callees' s_regsused should be settled before the
    // first request.
    node->p_regs = bitset_new();
    Vector *v = ptrset_vector(node->p_targets);
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
      if (s && typeIs(s->s_type, T_FTN) && s->s_regsused) bitset_union(&node->p_regs, s->s_regsused);
    }
    vec_destroy(v);
  }
  return node->p_regs;
}

// Returns type with its pointer size set to what node's targets need. The type is returned
// unchanged when the size already fits, when it is not a pointer or an array of them, or when it
// is a pointer to a function.
Type *typeForPointNode(Type *type, PointNode *node) {
  if (!gSym.pointGraphCompleted || node == nullptr) return type;
  Type *level = typeStripFtnArray(type);
  if (level == nullptr || level->t_item != T_PTR) return type;
  Type *to = unwrap2(level->t_base);
  if (typeIs(type, T_PTR) && to && to->t_item == T_FTN) return type;
  uint32_t size = pointSize(node);
  if (size == typeSize(type)) return type;
  // The records may be shared with other symbols, so the size goes into a copy. pointerSizesUpdate
  // is the place that changes them for everyone.
  Type *copy = typeCopyDeep(type);
  Type *cl = typeStripFtnArray(copy);
  if (cl == nullptr || cl->t_item != T_PTR) alert_fatal(1104);
  cl->t_size = size;
  return copy;
}

// Brings declared pointer types in line with the graph and returns the symbols whose size changed,
// in a new list that the caller owns. Nodes without targets are skipped and keep the size they
// have.
Vector *pointerSizesUpdate(void) {
  Vector *changed = vec_new_func(__FILE__, __LINE__);
  Vector *nodes = gSym.pointNodes ? ptrset_vector(gSym.pointNodes) : nullptr;
  for (uint32_t i = 0; nodes && i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    if (n->p_sym == nullptr || n->p_targets == nullptr || ptrset_isEmpty(n->p_targets)) continue;
    Type *p = typeStripFtnArray(n->p_sym->s_type);
    if (p == nullptr || p->t_item != T_PTR) continue;
    uint32_t size = pointSize(n);
    if (size == p->t_size) continue;
    /* In place: every user of this pointer type takes the node's size. */
    p->t_size = size;
    vec_add(changed, n->p_sym);
  }
  vec_destroy(nodes);
  // A pointer of a new size shifts the members behind it, so the structures holding pointers are
  // laid out again once all sizes are set.
  for (uint32_t i = 0; gSym.ptrStructs && i < vec_size(gSym.ptrStructs); i++)
    typeLayout((Type *)vec_elementAt(gSym.ptrStructs, i));
  return changed;
}

/* ---- Absolute objects ---- */

void absObjectsCollect(Vector *allocList) {
  /* The symbols standing for absolute Vorn data sections are allocated too. */
  Vector *vornSyms = target.vornSteps ? vornAbsSectionSymbols() : nullptr;
  for (uint32_t i = 0; vornSyms != nullptr && i < vec_size(vornSyms); i++) {
    Symbol *s = (Symbol *)vec_elementAt(vornSyms, i);
    // Only symbols that are missing from allocList are added, so a repeated call does not list a
    // section twice.
    if (vec_indexOf(allocList, s) == VEC_NOT_FOUND) allocationListAdd(s);
  }
  for (uint32_t i = 0; i < vec_size(allocList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(allocList, i);
    if (!(s->s_flags & ABSADDR)) continue;
    if (gSpace.absObjects == nullptr) gSpace.absObjects = vec_new_func(__FILE__, __LINE__);
    // Symbols already collected are left alone, so the list can be extended by several calls.
    vec_addNotPresent(gSpace.absObjects, s);
  }
}
