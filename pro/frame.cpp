// Frame blocks, parameter symbols and their layout, temporaries, "sp_"
// companions, absolute functions, call targets and register moves.
#include "frame.h"

#include <cstdio>

#include "alert.h"
#include "bitset.h"
#include "callgraph.h"
#include "decl.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "matrix.h"
#include "ptrset.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

// Makes the symbols that stand for a function's data and finds the function behind a call. Blocks
// are created on first request, through symParamBlock and symAutoBlock; parameter symbols are
// attached to them by symBuildParamList for pointers to functions, or by symMakeParamSyms, which
// ends in symLayoutParams to give registers or offsets. Both paths draw registers from the shared
// set gFrame.regsFree, so the order of parameters decides who gets one. Once
// gSym.pointGraphCompleted is set, behaviour changes: calls through pointers are resolved to real
// targets, those targets become aliases, and new pointer temporaries are entered in the graph. The
// tables in gFrame are made when first needed.
FrameState gFrame;

void frame_reset(void) { gFrame = FrameState{}; }

static int frame_isReentrant(const Symbol *fn) { return (fn->s_track & ST_REENTRANT) != 0; }

/* "?"/"??" and the call name; a global or static whose name is taken uses
** its clash name instead. */
static void frame_nameBlock(Symbol *block, Symbol *fn, const char *prefix) {
  // The caller must have set s_callname, since both the plain and the clash name are built from
  // it.
  const char *name = stringcache_printf("%s%s", prefix, block->s_callname);
  if ((fn->s_storage == GLOBVAR || fn->s_storage == STATVAR) && clashNameRegister(block, name) != nullptr)
    name = stringcache_printf("%s%s", prefix, symClashName(block));
  block->s_basename = name;
  block->s_flags |= SF_FRAMEBLOCK;
  block->s_class = VAR;
}

/* The parameter block's offset below the frame base: the result's size,
** aligned down. */
static void frame_blockOffset(Symbol *fn, Symbol *block) {
  // typeAlignment gives a mask, one less than the alignment, so a + 1 is the step to round to.
  Type *t = block->s_type;
  uint32_t a = (uint32_t)typeAlignment(t);
  int16_t base = (int16_t)(mach_frameBase(fn) - (int32_t)typeSize(t));
  int32_t v = (int16_t)(base - (int16_t)a);
  // The unsigned remainder rounds towards minus infinity for negative offsets too, because a + 1
  // is a power of two. With a frame base of 0, a size of 4 and a mask of 3, base is -4, v is -7,
  // the remainder is 1 and the offset becomes -8. With mask 0 it stays -4.
  block->s_offset = (int16_t)(v - (int32_t)((uint32_t)v % (a + 1)));
}

// Makes both blocks and hangs them on the function. It does not look for existing ones, so go
// through symEnsureFrameSyms unless the function is known to have none.
void symMakeFrameSyms(Symbol *fn) {
  Symbol *p = symNewFake();
  // The block is attached before symPtrTargetSym is called below, which may itself build parameter
  // lists and further blocks.
  fn->s_parblock = p;
  p->s_owner = fn;
  p->s_storage = PARVAR;
  symAssignSpace(p);
  // The block of a non-reentrant absolute function takes over its ABSADDR flag.
  if (!frame_isReentrant(fn) && (fn->s_flags & SF_ABSARRAY)) p->s_flags |= fn->s_flags & ABSADDR;
  p->s_level = fn->s_level;
  p->s_callname = symCallName(fn);
  frame_nameBlock(p, fn, "?");
  // The block has the type of what the function yields, taken from its "sp_" companion;
  // frame_blockOffset needs this type for size and alignment.
  p->s_type = symPtrTargetSym(fn)->s_type;
  if (frame_isReentrant(fn)) frame_blockOffset(fn, p);
  symFinishDecl(p);

  Symbol *a = symNewFake();
  fn->s_autoblock = a;
  a->s_owner = fn;
  a->s_storage = AUTOVAR;
  symAssignSpace(a);
  a->s_level = fn->s_level;
  a->s_callname = symCallName(fn);
  a->s_track |= p->s_track & ST_REENTRANT;
  frame_nameBlock(a, fn, "??");
  symFinishDecl(a);
}

void symEnsureFrameSyms(Symbol *fn) {
  if (fn->s_parblock == nullptr) symMakeFrameSyms(fn);
}

// The offset is computed again at each request for a reentrant function, so a block made before
// the function became reentrant still gets its frame offset.
Symbol *symParamBlock(Symbol *fn) {
  symEnsureFrameSyms(fn);
  if (frame_isReentrant(fn)) frame_blockOffset(fn, fn->s_parblock);
  return fn->s_parblock;
}

Symbol *symAutoBlock(Symbol *fn) {
  symEnsureFrameSyms(fn);
  return fn->s_autoblock;
}

// Register 0 means that the parameter did not get a register, so there is nothing to take.
static void frame_takeReg(uint32_t reg) {
  if (reg != 0) bitset_remove(&gFrame.regsFree, reg);
}

/* A pointer to a function without parameter symbols gets them. */
static void frame_paramsForPtrFtn(Symbol *sym) {
  Type *t = typeStripFtnArray(sym->s_type);
  if (t != nullptr && typeIs(t, T_PTR) && typeIs(typeUnqual(t)->t_base, T_FTN) && sym->s_paramlist == nullptr)
    symBuildParamList(sym);
}

// Walks through pointers and arrays to the first pointer to a function and makes one symbol for
// each member of that function type. An array of function pointers therefore gets the parameters
// of its elements' type. A type without such a pointer leaves an empty list.
void symBuildParamList(Symbol *ptr) {
  // Set before anything else, so that the list is non-null even when no function type is found and
  // symParamListEnsure does not try again.
  ptr->s_paramlist = vec_new();
  Type *t = ptr->s_type;
  Type *ftn = nullptr;
  while (t != nullptr) {
    Type *u = typeUnqual(t);
    if (u->t_item == T_PTR && typeIs(u->t_base, T_FTN)) {
      ftn = typeUnqual(u->t_base);
      break;
    }
    if (u->t_item != T_PTR && u->t_item != T_ARRAY) break;
    t = u->t_base;
  }
  if (ftn == nullptr) {
    ptr->s_callname = ptr->s_basename;
    return;
  }
  // The parameters of a new function type start with the full register set, whatever an earlier
  // function took.
  bitset_copy(&gFrame.regsFree, regsAll);
  Symbol *block = symParamBlock(ptr);
  for (uint32_t i = 0; i < vec_size(ftn->t_members); i++) {
    Type *pt = (Type *)vec_elementAt(ftn->t_members, i);
    Symbol *m = symNewFake();
    m->s_type = pt;
    m->s_storage = PARVAR;
    m->s_space = block->s_space;
    m->s_basename = stringcache_printf("%s$%u", ptr->s_basename, (unsigned)i);
    m->s_owner = ptr;
    vec_add(ptr->s_paramlist, m);
    m->s_preg = param_inWreg(ptr, i, pt);
    frame_paramsForPtrFtn(m);
    // Taken after the nested call above, because building the parameters of a function pointer
    // refills the free set and would put this register back.
    frame_takeReg(m->s_preg);
  }
  ptr->s_callname = ptr->s_basename;
}

// Adds one symbol per member of the function type to the list, which should be empty on entry, as
// existing entries are kept and the numbering starts at 0. The symbol's type must be a function
// type.
void symMakeParamSyms(Symbol *fn) {
  Type *ftn = typeUnqual(fn->s_type);
  if (fn->s_paramlist == nullptr) fn->s_paramlist = vec_new();
  for (uint32_t i = 0; i < vec_size(ftn->t_members); i++) {
    Symbol *m = symNewFake();
    m->s_type = (Type *)vec_elementAt(ftn->t_members, i);
    m->s_basename = stringcache_printf("%s$%u", fn->s_basename, (unsigned)i);
    vec_add(fn->s_paramlist, m);
    // The owner has to be known before symOwnerFunction is asked below.
    m->s_owner = fn;
    if (target.vornSteps && vornPlaceRomObject(m)) continue;
    Symbol *owner = symOwnerFunction(m);
    if (owner != nullptr && frame_isReentrant(owner)) m->s_space = varspaceFind("STACK");
    else symAssignSpace(m);
  }
  symLayoutParams(fn);
}

void symParamListEnsure(Symbol *ptr) {
  if (ptr->s_paramlist == nullptr) symBuildParamList(ptr);
}

// Returns null when there is no parameter list; an index beyond the list is an assertion failure.
Symbol *symNthParam(Symbol *sym, uint32_t index) {
  Symbol *fp = sym;
  // With the graph complete, a pointer's parameters are those of the first target that has a list,
  // so that arguments go to the real function's symbols and not to the pointer's own.
  if (gSym.pointGraphCompleted && !symIsFunction(sym) && sym->s_point != nullptr) {
    Vector *targets = ptrset_vector(symPointNodeFinal(sym)->p_targets);
    for (uint32_t i = 0; i < vec_size(targets); i++) {
      Symbol *t = ((PointNode *)vec_elementAt(targets, i))->p_sym;
      if (t != nullptr && t->s_paramlist != nullptr) {
        fp = t;
        break;
      }
    }
    vec_destroy(targets);
  }
  if (fp->s_paramlist == nullptr) return nullptr;
  ZASSERT(index < vec_size(fp->s_paramlist));
  return (Symbol *)vec_elementAt(fp->s_paramlist, index);
}

// Gives each parameter either a register or a place in the parameter block. It can be run again on
// the same function: flags, register and offset of a parameter are set anew, and s_parregs is
// emptied first. Parameters in registers add nothing to the returned size.
uint32_t symLayoutParams(Symbol *fn) {
  Symbol *block = symParamBlock(fn);
  VarSpace *space = block->s_space;
  uint32_t n = 0;
  if (fn->s_parregs == nullptr) fn->s_parregs = bitset_new();
  bitset_empty(&fn->s_parregs);
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    p->s_track |= 0x40;
    p->s_storage = PARVAR;
    p->s_flags = (p->s_flags & ~(uint64_t)0x4000) | 0x40;
    Type *stripped = typeStripFtnArray(p->s_type);
    // The pointer type is adapted to its points-to node first, because register choice, size and
    // alignment below all depend on the type.
    if (stripped != nullptr && typeIs(stripped, T_PTR)) p->s_type = typeForPointNode(p->s_type, symPointNode(p));
    p->s_parpos = 0;
    uint32_t r = param_inWreg(fn, i, p->s_type);
    p->s_reg = r;
    if (r != 0) {
      p->s_track |= ST_ASSIGNED | ST_INREG;
      frame_takeReg(r);
      bitset_add(&fn->s_parregs, r);
      bitset_add(&gFrame.regsHeld, r);
      // A parameter that arrives in a register has no slot in the parameter block and is treated
      // as a local.
      p->s_storage = AUTOVAR;
    } else {
      p->s_flags |= 0x4000;
      p->s_track = (p->s_track & ~(uint64_t)(ST_ASSIGNED | ST_INREG)) | ST_INMEM;
      uint32_t a = (uint32_t)typeAlignment(p->s_type), size = typeSize(p->s_type);
      if (frame_isReentrant(fn)) {
        // Here n is the distance to the far end of the parameter, rounded up to its alignment. A
        // one-byte parameter with mask 0 followed by a two-byte one with mask 1 gives n = 1 and
        // then (1 + 2 + 1) & ~1 = 4, so they lie at the frame base minus 1 and minus 4.
        n = (n + size + a) & ~a;
        int32_t off = mach_frameBase(fn) - (int32_t)n;
        // The s_bigretsize bytes lie between the frame base and the parameters, except in a
        // function with s_vastart set.
        if (!fn->s_vastart) off -= (int32_t)fn->s_bigretsize;
        p->s_offset = (int16_t)off;
      } else {
        if (p->s_space != space) {
          p->s_space = space;
          if (gFrame.spaceChanged == nullptr) gFrame.spaceChanged = vec_new();
          // The function is noted once, however many of its parameters changed space.
          vec_addNotPresent(gFrame.spaceChanged, fn);
        }
        // Here k is the start of the parameter and n the first byte after it. The same one-byte
        // and two-byte pair gives k = 0 with n = 1, then k = 2 with n = 4; both are counted from
        // the block's offset plus s_bigretsize.
        uint32_t k = (n + a) & ~a;
        p->s_offset = (int16_t)((fn->s_bigretsize & 0xFFFF) + (uint32_t)block->s_offset + k);
        n = k + size;
      }
    }
    p->s_preg = p->s_reg;
  }
  return n;
}

// The companion is made once and kept in s_retsym, so later calls return the same symbol.
Symbol *symPtrTargetSym(Symbol *sym) {
  if (sym->s_retsym != nullptr) return sym->s_retsym;
  Symbol *c = symNewFake();
  sym->s_retsym = c;
  c->s_basename = c->s_callname = stringcache_printf("sp_%s", sym->s_basename);
  c->s_storage = sym->s_storage;
  c->s_level = 0;
  // The companion is its own companion. Without this, building its frame symbols would ask for a
  // companion of the companion and not end.
  c->s_retsym = c;
  c->s_owner = sym->s_owner;
  c->s_space = sym->s_space;
  Type *t = sym->s_type;
  while (t != nullptr && typeIs(t, T_PTR)) t = typeUnqual(t)->t_base;
  t = typeStripFtnArray(t);
  // A pointer left after stripping is derived afresh from its base, which drops qualifiers on the
  // pointer itself but keeps those of what it points to.
  if (t != nullptr && typeIs(t, T_PTR)) t = typeDerive(typeUnqual(t)->t_base, T_PTR);
  c->s_type = t;
  if (c->s_paramlist == nullptr) symBuildParamList(c);
  return c;
}

// Fills in a symbol as a local of fn with the node's type. It may be given a symbol it has set up
// before, as newTempVar does, so the lists take it only when it is not present yet. A non-zero
// keep also enters it in s_templist.
void initNodeTempVar(Symbol *temp, Symbol *fn, Node *node, int keep) {
  temp->s_basename = temp->s_callname = stringcache_printf("%s$%u", fn->s_basename, (unsigned)temp->s_serial);
  temp->s_class = VAR;
  temp->s_storage = AUTOVAR;
  temp->s_owner = fn;
  temp->s_type = node->t_type;
  if (frame_isReentrant(fn)) temp->s_space = varspaceFind("STACK");
  if (typeIs(temp->s_type, T_PTR)) {
    symPointNode(temp);
    frame_paramsForPtrFtn(temp);
  }
  Type *u = typeUnqual(temp->s_type);
  // A basic type of size 0 would leave the temporary without storage, so it becomes a char.
  if (u != nullptr && u->t_item == T_BASIC && u->t_arith == 4 && u->t_size == 0) temp->s_type = gTypes.tChar;
  if (fn->s_autolist == nullptr) fn->s_autolist = vec_new();
  vec_addNotPresent(fn->s_autolist, temp);
  if (keep) {
    if (fn->s_templist == nullptr) fn->s_templist = vec_new();
    vec_addNotPresent(fn->s_templist, temp);
  }
  // A temporary made after the graph was completed would otherwise have no targets. It gets an arc
  // to the node's own points-to node, and its type is then adapted to the targets found.
  if (typeIs(temp->s_type, T_PTR) && gSym.pointGraphCompleted && node->t_point != nullptr) {
    PointNode *tp = symPointNode(temp);
    ptrset_add(gSym.pointNodes, tp);
    Ptrset *one = ptrset_new(nullptr);
    ptrset_add(one, node->t_point);
    pointArcAdd(tp, one, "initNodeTempVar");
    ptrset_destroy(one);
    if (ptrset_size(tp->p_targets) != 0) temp->s_type = typeForPointNode(temp->s_type, tp);
  }
  symFinishDecl(temp);
}

Symbol *symNewAnon(Symbol *fn, Node *node, int keep) {
  Symbol *s = symNewFake();
  initNodeTempVar(s, fn, node, keep);
  return s;
}

// Looks the temporary up by function and current s_tempcount. When the count has been set back to
// 0, the next call finds the symbol made for number 0 and sets it up again with the new node's
// type instead of making another; its name stays, since it comes from the serial number.
Symbol *newTempVar(Symbol *fn, Node *node) {
  if (gFrame.temps == nullptr) gFrame.temps = matrix_new(2);
  uint64_t key[2] = {(uint64_t)(uintptr_t)fn, fn->s_tempcount};
  Symbol *t = (Symbol *)(uintptr_t)matrix_get(gFrame.temps, 2, key);
  if (t == nullptr) {
    t = symNewFake();
    initNodeTempVar(t, fn, node, 0);
    matrix_set(gFrame.temps, (uint64_t)(uintptr_t)t, 2, key);
  } else {
    initNodeTempVar(t, fn, node, 0);
  }
  fn->s_tempcount++;
  return t;
}

// The first call for an address fixes the symbol and its type; later calls return it unchanged.
// The type must be a function type, because symMakeParamSyms reads its members.
Symbol *absFunctionSymbol(uint64_t address, Type *type) {
  if (gFrame.absFuncs == nullptr) gFrame.absFuncs = hash_new(128, hash_identity, hash_ptrCompare);
  const void *key = (const void *)(uintptr_t)address;
  Symbol *s = (Symbol *)hash_lookup(gFrame.absFuncs, key);
  if (s == nullptr) {
    s = symNewAbsArray("Absolute function", target.qualConst, 1, address);
    s->s_type = type;
    s->s_paramlist = vec_new();
    CallGraph(s);
    symMakeParamSyms(s);
    s->s_autolist = vec_new();
    hash_insert_func(gFrame.absFuncs, key, s, __FILE__, __LINE__);
    s->s_space = nullptr;
    symAssignSpace(s);
  } else if (address != 0 && !typeCompare(type, s->s_type, 1)) {
    alert_msgOnce(1098, stringcache_printf("Function @ absolute address 0x%lX", (unsigned long)address),
                  s->s_filename ? s->s_filename : "", (int)s->s_line);
  }
  symFinishDecl(s);
  return s;
}

Symbol *targetSymbolFor(uint64_t address, Type *type, Type *pointer, int nullOrDefault) {
  if (typeIs(type, T_FTN)) return absFunctionSymbol(address, type);
  return pointTargetSymbol(type, pointer, (int64_t)address, nullOrDefault);
}

/* The level copy of a function for the level being walked, or itself. */
static Symbol *frame_levelCopy(Symbol *f) { return cg_levelCopy(f, gInt.intlevel); }

PointNode *callPointerNode(const Node *callee) {
  if (callee == nullptr || callee->t_op != O_STAR || callee->t_left == nullptr) return nullptr;
  const Node *op = callee->t_left;
  /* A function pointer named by its identifier is its symbol's own node: built
  ** again once the graph is complete, the identifier carries the node of
  ** its address, whose one target is the pointer, not a function. */
  Type *t = op->t_op == O_ID && op->t_sym != nullptr ? op->t_sym->s_type : nullptr;
  if (typeIs(t, T_PTR) && typeIs(typeUnqual(t)->t_base, T_FTN)) return symPointNode(op->t_sym);
  return op->t_point;
}

void callTargetAliases(Node *callee) {
  if (!gSym.pointGraphCompleted || callee == nullptr || callee->t_op != O_STAR || callee->t_left == nullptr) return;
  PointNode *pn = callPointerNode(callee);
  Type *ct = callee->t_type;
  Vector *targets = pn != nullptr ? ptrset_vector(pn->p_targets) : vec_new();
  // A single target has nothing to share a block with.
  if (vec_size(targets) > 1) {
    Vector *fs = vec_new();
    for (uint32_t i = 0; i < vec_size(targets); i++) {
      Symbol *t = ((PointNode *)vec_elementAt(targets, i))->p_sym;
      // The function at absolute address 0 only stands for an unknown target, so it is no alias.
      if (t == nullptr || !symIsFunction(t) || ((t->s_flags & ABSADDR) && t->s_addr == 0)) continue;
      if (!typeCompare(t->s_type, ct, 1)) continue;
      vec_add(fs, frame_levelCopy(t));
    }
    for (uint32_t i = 0; i < vec_size(fs); i++) {
      Symbol *f = (Symbol *)vec_elementAt(fs, i);
      if (f->s_aliases == nullptr) f->s_aliases = ptrset_new(symCompareSerialNameRef);
      for (uint32_t k = 0; k < vec_size(fs); k++) ptrset_add(f->s_aliases, vec_elementAt(fs, k));
    }
    // An alias set can hold members from earlier calls, so it is pruned after the additions. A
    // function with s_levels 1 keeps members with 0 or 1 and drops those with 2; one with s_levels
    // 0 is not pruned.
    for (uint32_t i = 0; i < vec_size(fs); i++) {
      Symbol *f = (Symbol *)vec_elementAt(fs, i);
      if (f->s_levels == 0) continue;
      // The walk is over a separate vector, since members are removed from the set meanwhile.
      Vector *members = ptrset_vector(f->s_aliases);
      for (uint32_t k = 0; k < vec_size(members); k++) {
        Symbol *m = (Symbol *)vec_elementAt(members, k);
        if (!typeCompare(m->s_type, f->s_type, 1) || (m->s_levels != 0 && m->s_levels != f->s_levels))
          ptrset_remove(f->s_aliases, m);
      }
      vec_destroy(members);
    }
    vec_destroy(fs);
  }
  vec_destroy(targets);
}

// A direct call gives the identifier's symbol. A call through a pointer gives the first target
// whose type matches; failing that, the absolute function at address 0 once the graph is complete,
// or before that the pointer's own symbol, whose parameter list then serves the call.
Symbol *callTargetSymbol(Node *callee) {
  /* Only a function or a pointer to one is called in any tree a front end
  ** writes; anything else comes from a damaged intermediate file. */
  Type *ct = callee->t_type;
  if (!(typeIs(ct, T_FTN) || (typeIs(ct, T_PTR) && typeIs(typeUnqual(ct)->t_base, T_FTN))) ||
      (callee->t_op != O_ID && callee->t_op != O_STAR))
    alert_fatal(714);
  if (callee->t_op == O_ID) return callee->t_sym;
  Node *op = callee->t_left;
  PointNode *pn = callPointerNode(callee);
  int complete = gSym.pointGraphCompleted;
  // Runs before the target is chosen, so that the aliases are recorded even though only one
  // function is returned.
  callTargetAliases(callee);
  Vector *targets = pn != nullptr ? ptrset_vector(pn->p_targets) : vec_new();
  Symbol *found = nullptr;
  for (uint32_t i = 0; i < vec_size(targets) && found == nullptr; i++) {
    Symbol *t = ((PointNode *)vec_elementAt(targets, i))->p_sym;
    if (t == nullptr || (t->s_flags & SF_FAKE)) continue;
    Type *tt = t->s_type;
    if (!symIsFunction(t)) {
      Type *st = typeStripFtnArray(tt);
      if (st == nullptr || !typeIs(st, T_PTR) || !typeIs(typeUnqual(st)->t_base, T_FTN)) continue;
      // A target may itself be a pointer to a function, or an array of them; then the function
      // type behind it is compared.
      tt = typeUnqual(st)->t_base;
    }
    if (typeCompare(typeUnqual(tt), typeUnqual(ct), 1)) found = t;
  }
  vec_destroy(targets);
  if (found != nullptr) return complete ? frame_levelCopy(found) : found;
  if (complete) {
    Type *pointee = typeIs(op->t_type, T_PTR) ? typeUnqual(op->t_type)->t_base : ct;
    Symbol *s = absFunctionSymbol(0, pointee);
    symParamListEnsure(s);
    // The shared symbol for address 0 takes the type of the pointer being called, replacing that
    // of an earlier call.
    if (op->t_sym != nullptr && typeIs(op->t_sym->s_type, T_PTR)) s->s_type = typeUnqual(op->t_sym->s_type)->t_base;
    return s;
  }
  ZASSERT(pn != nullptr && pn->p_sym != nullptr);
  symParamListEnsure(pn->p_sym);
  return pn->p_sym;
}

Node *symLoadTree(Symbol *sym, uint32_t reg) {
  // A symbol held in another register still needs the move, hence the comparison with reg.
  if ((sym->s_track & ST_INREG) && sym->s_reg == reg) {
    Node *e = newNode();
    e->t_op = O_EMPTY;
    return e;
  }
  if (!suppress_output && gCg.regAnnotate) asmPrintf("; %s loaded to %s\n", sym->s_basename, regText(reg));
  return buildtree(O_ASSIGN, regNode(sym, reg), idNode(sym));
}

Node *symStoreTree(Symbol *sym, uint32_t reg) {
  // Kept so that building the tree leaves the current line as it was.
  uint32_t line = gLex.line;
  if (!suppress_output && gCg.regAnnotate) asmPrintf(";%s stored from %s\n", sym->s_basename, regText(reg));
  Node *t = buildtree(O_ASSIGN, idNode(sym), regNode(sym, reg));
  gLex.line = line;
  return t;
}
