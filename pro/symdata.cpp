// Data output: initialised, constant, cleared and persistent objects, string constants (each tail string an equate into a longer
// one), floating constants, the device configuration, the position
// directives and the start-up tail with the objects collected per space.
#include "sym.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "config.h"
#include "hash.h"
#include "lower.h"
#include "optimwp.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "stringcache.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

SymDataState gSymData;

void symdata_reset(void) {
  free(gSymData.floats);
  if (gSymData.endLabels != nullptr) hash_destroy(gSymData.endLabels);
  gSymData = SymDataState{};
}

/* The name position directives give the output file: "stdout" when the
** output goes to standard output. */
static const char *sd_outName(void) { return gCg.outName != nullptr ? gCg.outName : "stdout"; }

/* The file directive of a name.  The assembler's strings know no escapes:
** a name holding a double quote goes between single quotes; one holding
** both quotes or a control character gets no directive (false). */
static int sd_fileDirective(const char *file) {
  int dq = 0, sq = 0;
  for (const unsigned char *p = (const unsigned char *)file; *p; p++) {
    if (*p < 0x20 || *p == 0x7F) return 0;
    dq |= *p == '"';
    sq |= *p == '\'';
  }
  if (dq && sq) return 0;
  if (dq) asmPrintf("\tfile\t'%s'\n", file);
  else asmPrintf("\tfile\t\"%s\"\n", file);
  return 1;
}

void emitFileLine(int32_t line, const char *file, int force) {
  if (suppress_output || gSymData.inDirective || file == nullptr) return;
  gSymData.inDirective = 1;
  int fileChanged = gSymData.lastFile == nullptr || strcmp(gSymData.lastFile, file) != 0;
  if (force || fileChanged) {
    asmEnsurePsect();
    sd_fileDirective(file);
  }
  if (strcmp(file, sd_outName()) == 0) {
    asmPrintf("\tline\t#\n");
  } else if (force || fileChanged || line != gSymData.lastLine) {
    asmPrintf("\tline\t%d\n", (int)line);
    gSymData.lastLine = (int16_t)line;
  }
  gSymData.lastFile = stringcache_add(file);
  gSymData.inDirective = 0;
}

uint32_t floatConstIndex(Node *node) {
  uint32_t size = typeSize(node->t_type);
  uint64_t quals = typeQuals(node->t_type);
  for (uint32_t i = 0; i < gSymData.floatCount; i++) {
    SymFloatConst *f = &gSymData.floats[i];
    if (f->size == size && f->value == node->t_fval && f->quals == quals) return i + 1;
  }
  if (gSymData.floatCount == gSymData.floatCap) {
    gSymData.floatCap += 20;
    SymFloatConst *n = (SymFloatConst *)realloc(gSymData.floats, gSymData.floatCap * sizeof *n);
    if (n == nullptr) alert_fatal(296);
    gSymData.floats = n;
  }
  gSymData.floats[gSymData.floatCount++] = SymFloatConst{node->t_fval, size, quals};
  return gSymData.floatCount;
}

/* ---- Initialisers ---- */

/* The next tree of the initialiser sequence; null at its end. */
static Node *sd_nextTree(void) {
  Vector *seq = gSymData.initSeq;
  while (seq != nullptr && gSymData.initPos < vec_size(seq)) {
    Vector *items = (Vector *)vec_elementAt(seq, gSymData.initPos++);
    if (items != nullptr && vec_size(items) > 0) return seqToTree(items);
  }
  return nullptr;
}

/* The constant a value tree stands for, through conversions; false when
** it is not constant. */
static int sd_constValue(const Node *t, int64_t *value) {
  while (t != nullptr && t->t_op == O_CONV) t = t->t_left;
  if (t == nullptr || t->t_op != O_CONST) return 0;
  *value = t->t_val;
  return 1;
}

/* An automatic's initialising store: value (taken) assigned to the bytes
** at the running offset, read as type.  An element of an array of
** pointers is reached by its index times the element's SIZEOF, which
** the tree builder sizes once the pointer sizes are known. */
static uint32_t sd_storeAuto(Type *type, Node *value) {
  Node *at = newLabelConst(gSymData.storeElem != nullptr ? gSymData.storeIndex++ : gSymData.storeAt);
  at->t_type = gTypes.tUX;
  if (gSymData.storeElem != nullptr) {
    Node *z = buildtree(O_SIZEOF, newTypeNode(gSymData.storeElem), nullptr);
    at = buildtree(O_MUL, at, buildtree(O_CONV, z, newTypeNode(gTypes.tUX)));
  }
  Node *dst = buildtree(O_STAR, buildtree(O_PLUS, buildtree(O_ADDR, idNode(gSymData.storeSym), nullptr), at), nullptr);
  dst->t_type = type;
  Node *a = buildtree(O_ASSIGN, dst, value);
  a->t_type = type;
  vec_add(gSymData.stores, a);
  uint32_t size = typeSize(type);
  gSymData.storeAt += size;
  return size;
}

/* One initialising store of value (freed) as type, through lowering and
** code selection; returns the store's size. */
static uint32_t sd_store(Type *type, Node *value) {
  if (gSymData.stores != nullptr) return sd_storeAuto(type, value);
  Node *n = newNode();
  n->t_op = O_INITOP;
  n->t_type = type;
  n->t_left = value;
  n = treeLower(n);
  uint32_t size = typeSize(n->t_type);
  genStatement(n);
  freeTree(n);
  return size;
}

static Node *sd_constNode(Type *type, int64_t value) {
  Node *c = newNode();
  c->t_op = O_CONST;
  c->t_type = type;
  c->t_val = value;
  return c;
}

/* Bytes the initialiser leaves out: reserved in the data, zero in an
** automatic. */
static void sd_space(uint32_t bytes) {
  if (gSymData.stores == nullptr) {
    emitSpace(bytes);
    return;
  }
  Type *e = gSymData.storeElem;
  if (e != nullptr) {
    for (uint32_t i = 0; i < bytes / typeSize(e); i++)
      sd_store(e, buildtree(O_CONV, sd_constNode(gTypes.tUchar, 0), newTypeNode(e)));
    return;
  }
  for (uint32_t i = 0; i < bytes; i++) sd_store(gTypes.tUchar, sd_constNode(gTypes.tUchar, 0));
}

/* Zero bytes up to the alignment of the next member. */
static uint32_t sd_pad(uint32_t size, uint32_t to, int emit) {
  for (; size < to; size++)
    if (emit) sd_store(gTypes.tUchar, sd_constNode(gTypes.tUchar, 0));
  return size;
}

/* The address of a function identifier, or null. */
static Symbol *sd_funcAddress(const Node *t) {
  while (t != nullptr && t->t_op == O_CONV) t = t->t_left;
  if (t == nullptr || t->t_op != O_ADDR || t->t_left == nullptr || t->t_left->t_op != O_ID) return nullptr;
  Symbol *f = t->t_left->t_sym;
  return f != nullptr && typeIs(f->s_type, T_FTN) ? f : nullptr;
}

static uint32_t sd_scalar(Type *type, Node *tree, int emit, Symbol *sym) {
  Type *ut = typeUnqual(type);
  if (emit && typeIsBit(ut)) alert_msg(732);
  uint32_t size = ut->t_item == T_PTR ? typeSize(type) : typeSize(tree->t_type);
  Symbol *func = sd_funcAddress(tree);
  int toFuncPtr = ut->t_item == T_PTR && typeIs(ut->t_base, T_FTN);
  if (func != nullptr && toFuncPtr) func->s_track |= 0x100;
  if (emit) {
    if (func != nullptr && (func->s_track & 0x20)) {
      freeTree(tree);
      tree = sd_constNode(type, 0);
    }
    Type *st = type;
    if (sym != nullptr && gSymData.stores == nullptr && !(sym->s_flags & SF_MEMBERSYM))
      st = typeForPointNode(type, symPointNode(sym));
    return sd_store(st, tree);
  }
  if (sym != nullptr) {
    if (tree->t_point != nullptr) pointArcNode(symPointNode(sym), tree->t_point, tree->t_plevel);
    if (func != nullptr && toFuncPtr) funcAddrAssigned(func, sym);
  }
  freeTree(tree);
  return size;
}

/* Members from index on until the closing EMPTY.  Consecutive bit-fields
** at one offset are ORed into one unit written when the offset moves on.
** The layout packs bit-fields into bytes whatever their declared type, so
** a unit is one byte. */
static uint32_t sd_struct(Type *ut, uint32_t index, int emit, Symbol *sym) {
  uint32_t size = 0;
  int unitOpen = 0;
  uint32_t unitOffset = 0;
  uint64_t unitValue = 0;
  Type *unitType = nullptr;
  auto closeUnit = [&]() {
    if (!unitOpen) return;
    size = sd_pad(size, unitOffset, emit);
    if (emit) sd_store(unitType, sd_constNode(unitType, (int64_t)unitValue));
    size += typeSize(unitType);
    unitOpen = 0;
  };
  for (Node *t; (t = sd_nextTree()) != nullptr;) {
    if (t->t_op == O_EMPTY) {
      freeTree(t);
      break;
    }
    Symbol *m = typeMemberAt(ut, index++);
    if (m == nullptr) {
      /* More values than members: measured as they are, 240 below. */
      size += typeSize(t->t_type);
      freeTree(t);
      continue;
    }
    if (unitOpen && (!m->s_isbitfield || (uint32_t)m->s_offset != unitOffset)) closeUnit();
    if (m->s_isbitfield) {
      int64_t v = 0;
      if (!sd_constValue(t, &v)) v = 0;
      uint64_t mask = m->s_bitwidth >= 64 ? ~0ull : ((1ull << m->s_bitwidth) - 1);
      if (((uint64_t)v & ~mask) != 0 && !(v < 0 && typeArith(m->s_type) == 1 && ((uint64_t)~v >> (m->s_bitwidth - 1)) == 0))
        alert_msg(1376, (long)v, (unsigned)m->s_bitwidth);
      if (!unitOpen) {
        unitOpen = 1;
        unitOffset = (uint32_t)m->s_offset;
        unitValue = 0;
        unitType = gTypes.tUchar;
      }
      unitValue |= ((uint64_t)v & mask) << m->s_bitoffset;
      freeTree(t);
      continue;
    }
    uint32_t align = (uint32_t)typeAlignment(m->s_type);
    if (align > 1 && size % align) size = sd_pad(size, size + align - size % align, emit);
    size = sd_pad(size, (uint32_t)m->s_offset, emit);
    Symbol *msym = nullptr;
    if (sym != nullptr) {
      PointNode *mn = pointMemberNode(m, symPointNode(sym), 0);
      if (mn != nullptr) msym = mn->p_sym;
    }
    size += readInitializer(m->s_type, t, emit, 0, msym);
  }
  closeUnit();
  return size;
}

uint32_t readInitializer(Type *type, Node *tree, int emit, int nested, Symbol *sym) {
  uint32_t size = 0;
  Type *ut = typeUnqual(type);
  if (tree == nullptr) {
  } else if (tree->t_op == O_LABEL) {
    uint32_t index = tree->t_left != nullptr ? (uint32_t)tree->t_left->t_val : 0;
    freeTree(tree);
    if (ut->t_item == T_STRUCT) {
      if (!nested) {
        Node *open = sd_nextTree();
        if (open == nullptr || open->t_op != O_LABEL) alert_msg(713);
        if (open != nullptr) freeTree(open);
      }
      size = sd_struct(ut, index, emit, sym);
      if (!nested) {
        /* The structure's own closing EMPTY. */
        Node *close = sd_nextTree();
        if (close == nullptr || close->t_op != O_EMPTY) alert_msg(713);
        if (close != nullptr) freeTree(close);
      }
    } else if (ut->t_item == T_ARRAY) {
      for (Node *t; (t = sd_nextTree()) != nullptr;) {
        if (t->t_op == O_EMPTY) {
          freeTree(t);
          break;
        }
        if (t->t_op == O_ASM) {
          if (emit && gSymData.stores == nullptr) genStatement(t);
          freeTree(t);
          continue;
        }
        size += readInitializer(ut->t_base, t, emit, 1, sym);
      }
    }
  } else {
    size = sd_scalar(type, tree, emit, sym);
  }
  uint32_t want = typeSize(type);
  if (size < want) {
    if (emit) sd_space(want - size);
    return want;
  }
  if (want != 0 && size > want) alert_msg(240);
  return size;
}

uint32_t readSymbolInitializer(Symbol *sym, int emit) {
  if (sym->s_init == nullptr || vec_size(sym->s_init) == 0) return 0;
  Vector *saveSeq = gSymData.initSeq;
  uint32_t savePos = gSymData.initPos;
  gSymData.initSeq = sym->s_init;
  gSymData.initPos = 0;
  /* A scalar's value was built when it was read (its member references
  ** need the graph as it was then): while the graph is still being built a
  ** copy of that tree stands for its one item.  Once the graph is complete
  ** the item is built again, as an aggregate's are: the kept tree scales an
  ** index into pointers by the 3 bytes of a pointer before the sizes
  ** settled (&a[1] of an array of 1- or 2-byte pointers would point past
  ** the element). */
  Node *first;
  Type *ut = typeUnqual(sym->s_type);
  if (!gSym.pointGraphCompleted && sym->s_inittree != nullptr && ut->t_item != T_ARRAY && ut->t_item != T_STRUCT) {
    first = treeCopyNode(sym->s_inittree);
    gSymData.initPos = 1;
  } else {
    first = sd_nextTree();
  }
  uint32_t size = readInitializer(sym->s_type, first, emit, 0, sym);
  gSymData.initSeq = saveSeq;
  gSymData.initPos = savePos;
  return size;
}

Vector *symInitStores(Symbol *sym) {
  Symbol *saveSym = gSymData.storeSym;
  uint32_t saveAt = gSymData.storeAt;
  Vector *saveStores = gSymData.stores;
  Type *saveElem = gSymData.storeElem;
  uint32_t saveIndex = gSymData.storeIndex;
  Vector *stores = vec_new();
  Type *e = typeStripFtnArray(sym->s_type);
  gSymData.storeSym = sym;
  gSymData.storeAt = 0;
  gSymData.stores = stores;
  gSymData.storeElem = typeIs(sym->s_type, T_ARRAY) && typeIs(e, T_PTR) ? e : nullptr;
  gSymData.storeIndex = 0;
  readSymbolInitializer(sym, 1);
  gSymData.storeSym = saveSym;
  gSymData.storeAt = saveAt;
  gSymData.stores = saveStores;
  gSymData.storeElem = saveElem;
  gSymData.storeIndex = saveIndex;
  return stores;
}

/* Longest first; equal lengths by the higher serial. */
static int sd_stringOrder(const void *a, const void *b) {
  const StringRec *x = *(StringRec *const *)a, *y = *(StringRec *const *)b;
  if (x->sr_length != y->sr_length) return x->sr_length > y->sr_length ? -1 : 1;
  return x->sr_serial > y->sr_serial ? -1 : x->sr_serial < y->sr_serial;
}

static void sd_string(StringRec *s) {
  Node *label = newNode();
  label->t_op = O_LABEL;
  label->t_sym = s->sr_sym;
  /* The label row prints the name of its ID operand. */
  Node *id = newNode();
  id->t_op = O_ID;
  id->t_sym = s->sr_sym;
  id->t_type = s->sr_sym->s_type;
  label->t_left = id;
  genStatement(label);
  freeNode(id);
  freeNode(label);
  emitStringBytes(s->sr_bytes, s->sr_length);
}

static void sd_strings(void) {
  if (vec_size(gLex.strings) == 0) return;
  emitObjectPsect(nullptr, target_stringsPsect(), 0x200000);
  Vector *v = vec_copy(gLex.strings);
  vec_sort(v, sd_stringOrder);
  for (int pass = 0; pass < 2; pass++)
    for (uint32_t i = 0; i < vec_size(v); i++) {
      StringRec *s = (StringRec *)vec_elementAt(v, i);
      if ((s->sr_length == 0) == (pass == 0)) sd_string(s);
    }
  vec_destroy(v);
  for (uint32_t i = 0; i < vec_size(gLex.tails); i++) {
    StringRec *s = (StringRec *)vec_elementAt(gLex.tails, i);
    asmPrintf("%s\tequ\t%s+%u\n", symName(s->sr_sym), symName(s->sr_parent->sr_sym), (unsigned)s->sr_offset);
  }
}

static void sd_floats(void) {
  for (uint32_t i = 0; i < gSymData.floatCount; i++) {
    SymFloatConst *f = &gSymData.floats[i];
    emitDataPsect(i + 1, stringcache_printf("%#.17g", f->value), f->size, f->quals);
  }
}

static uint64_t sd_bytes(Vector *objects, int bits) {
  uint64_t n = 0;
  for (uint32_t i = 0; i < vec_size(objects); i++) {
    Symbol *s = (Symbol *)vec_elementAt(objects, i);
    if (typeIsBit(typeUnqual(s->s_type)) == bits) n += bits ? 1 : typeSize(s->s_type);
  }
  return bits ? (n + 7) / 8 : n;
}

void emitSpaceObjects(Vector *spaces) {
  int anyInit = 0, anyClear = 0;
  for (uint32_t i = 0; i < vec_size(spaces); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(spaces, i);
    for (int bits = 0; bits < 2; bits++)
      for (uint32_t k = 0; k < vec_size(v->v_list1); k++) {
        Symbol *s = (Symbol *)vec_elementAt(v->v_list1, k);
        if (typeIsBit(typeUnqual(s->s_type)) != bits) continue;
        if (!bits) symSetCurrentPos(s);
        emitAbsObject(s);
      }
    v->v_word1 = sd_bytes(v->v_list1, 0) + sd_bytes(v->v_list1, 1);
    for (int bits = 0; bits < 2; bits++)
      for (uint32_t k = 0; k < vec_size(v->v_list2); k++) {
        Symbol *s = (Symbol *)vec_elementAt(v->v_list2, k);
        if (typeIsBit(typeUnqual(s->s_type)) != bits) continue;
        if ((s->s_flags & ABSADDR) && !(s->s_flags & (DYNABSADDR | 0x10000000))) {
          emitEepromData(s);
          continue;
        }
        emitObjectPsect(s, v->v_data, 0);
        emitFileLine((int32_t)s->s_line, s->s_filename, 1);
        emitAbsObject(s);
      }
    v->v_word2 = sd_bytes(v->v_list2, 0) + sd_bytes(v->v_list2, 1);
    anyInit |= v->v_word2 != 0;
    anyClear |= v->v_word1 != 0;
  }
  bank_forgetAll();
  if (anyInit && (gCg.runtime & 2)) {
    emitFileLine(0, sd_outName(), 1);
    emitVornInitSections(spaces);
  }
  if (anyClear && (gCg.runtime & 4)) {
    emitFileLine(0, sd_outName(), 1);
    emitVornSectionList(spaces);
  }
}

/* An object this module uses but another defines is named to the
** assembler as global, which leaves it to the linker; an undeclared
** undefined name is an assembler error.  The volatile ones (a referenced
** object counts as volatile) had their global line from emitAbsConstSym,
** an absolute one is set to its address there: keep in step with it. */
static void sd_declareExternal(Symbol *s) {
  if ((s->s_flags & (SF_DECLONLY | ABSADDR | SF_REFERENCED)) != (SF_DECLONLY | SF_REFERENCED)) return;
  if (s->s_storage != GLOBVAR || symIsVolatile(s)) return;
  asmPrintf("\tglobal\t%s\n", symName(s));
}

/* The checks of a cleared or persistent object; true when it is defined
** here and so has storage to give. */
static int sd_checked(Symbol *s) {
  symSetCurrentPos(s);
  if (s->s_storage == STATVAR && !typeIsBit(typeUnqual(s->s_type)) && typeSize(s->s_type) == 0)
    alert_msg(744, symName(s));
  if (s->s_storage == GLOBVAR || s->s_storage == STATVAR) emitAbsConstSym(s);
  sd_declareExternal(s);
  return !(s->s_flags & SF_DECLONLY);
}

/* Cleared objects wait in their space's list for the start-up tail;
** persistent ones are reserved at once. */
static void sd_clearedAndPersistent(void) {
  for (uint32_t i = 0; i < vec_size(gAlloc.bssList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.bssList, i);
    if (!sd_checked(s) || s->s_space == nullptr || s->s_space == SYM_NOSPACE) continue;
    if (vec_indexOf(s->s_space->v_list1, s) >= vec_size(s->s_space->v_list1)) vec_add(s->s_space->v_list1, s);
  }
  for (uint32_t i = 0; i < vec_size(gAlloc.nvList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.nvList, i);
    if (sd_checked(s) && btemp_filter(s)) emitAbsObject(s);
  }
}

/* "__end_of" once per name: two modules' objects of one name share it. */
static void sd_endLabel(Symbol *s) {
  if (gSymData.endLabels == nullptr) gSymData.endLabels = hash_new(127, hash_string, hash_stringCompare);
  const char *name = symName(s);
  if (hash_haskey(gSymData.endLabels, name)) return;
  hash_put(gSymData.endLabels, name, name);
  asmPrintf("\tglobal __end_of%s\n__end_of%s:\n", name, name);
}

static int sd_isAbs(const Symbol *s) { return (s->s_flags & ABSADDR) && !(s->s_flags & (DYNABSADDR | 0x10000000)); }
static int sd_hasIdata(const Symbol *s) {
  return s->s_space != nullptr && s->s_space != SYM_NOSPACE && s->s_space->v_idata != nullptr;
}

/* Initialised objects: those of a space with an initial-value psect wait
** in its list for the start-up tail, and their values are written a second
** time into that psect for start-up to copy. */
static void sd_initialised(void) {
  Vector *list = gAlloc.dataList;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    if (s->s_storage == GLOBVAR || s->s_storage == STATVAR) emitAbsConstSym(s);
    VarSpace *v = s->s_space != SYM_NOSPACE ? s->s_space : nullptr;
    if (v != nullptr && v != gSpace.abs && v->v_idata != nullptr) {
      vec_addNotPresent(v->v_list2, s);
      continue;
    }
    if (sd_isAbs(s)) {
      emitEepromData(s);
      continue;
    }
    emitObjectPsect(s, v != nullptr ? v->v_data : nullptr, 0);
    emitObjectLabel(s);
    symSetCurrentPos(s);
    s->s_flags |= 0x1;
    readSymbolInitializer(s, 1);
    sd_endLabel(s);
  }
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    if (!sd_hasIdata(s)) continue;
    emitObjectPsect(s, s->s_space->v_idata, 0);
    symSetCurrentPos(s);
    emitFileLine((int32_t)s->s_line, s->s_filename, 0);
    asmPrintf("\n;initializer for %s\n", symName(s));
    emitConstObjectLabel(s);
    s->s_flags |= 0x1;
    readSymbolInitializer(s, 1);
  }
}

static void sd_constObject(Symbol *s) {
  emitObjectPsect(s, sd_hasIdata(s) ? s->s_space->v_idata : nullptr, 0x200000);
  emitFileLine((int32_t)s->s_line, s->s_filename, 1);
  emitObjectLabel(s);
  readSymbolInitializer(s, 1);
  sd_endLabel(s);
}

/* Constants: bits first, then the rest at their alignment (zero bytes
** keep the running offset of the list), then the absolute ones. */
static void sd_constants(void) {
  Vector *list = gAlloc.constList;
  Vector *bits = vec_new();
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    if (typeSize(s->s_type) == 0 && !(s->s_flags & (ABSADDR | SF_DECLONLY))) vec_add(bits, s);
  }
  vec_sort(bits, cmpObjectsBySpace);
  for (uint32_t i = 0; i < vec_size(bits); i++) sd_constObject((Symbol *)vec_elementAt(bits, i));
  vec_destroy(bits);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    uint32_t size = typeSize(s->s_type);
    sd_declareExternal(s);
    if ((s->s_flags & (ABSADDR | SF_DECLONLY)) || size == 0) continue;
    uint32_t align = (uint32_t)typeAlignment(s->s_type);
    if (align > 1)
      for (; offset % align; offset++) sd_store(gTypes.tUchar, sd_constNode(gTypes.tUchar, 0));
    sd_constObject(s);
    offset += size;
  }
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    if ((s->s_flags & (ABSADDR | SF_DECLONLY)) != ABSADDR) continue;
    if (s->s_init == nullptr || vec_size(s->s_init) == 0) {
      emitAbsObject(s);
      continue;
    }
    emitObjectPsect(s, sd_hasIdata(s) ? s->s_space->v_idata : nullptr, 0x200000);
    emitObjectLabel(s);
    readSymbolInitializer(s, 1);
    sd_endLabel(s);
  }
}

void emitDataAndConfig(void) {
  sd_initialised();
  sd_constants();
  sd_clearedAndPersistent();
  sd_strings();
  sd_floats();
  configEmit();
  if (sd_fileDirective(sd_outName())) asmPrintf("\tline\t#\n");
  emitStartup();
  emitSpaceObjects(gSpace.all);
  emitSpaceObjects(gSpace.sections);
  ivt_emitBaseInit();
  emitEndOfInit();
}
