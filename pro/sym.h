/*
** sym: the symbol records and the global symbol table.
**
** Every named or compiler-made entity is a Symbol: variables, parameters,
** functions, tags and members, type names, string constants and the
** compiler's own records.  The global table maps a lexical name to the
** symbol that stands for it now; a symbol of an inner scope level hides the
** outer one through s_shadow, and leaving a scope puts the outer one back.
** Each scope level keeps the list of symbols entered at it, so leaving a
** level costs in proportion to its own symbols (sym_leaveLevel).
**
** The module also owns the naming rules (function-qualified local names,
** clash names), the code-label counter, the string-constant symbols and the
** member symbols of structured variables.
**
** Module state: gSym (tables, counters, the per-level lists); sym_reset.
*/
#ifndef ORVIK_PRO_SYM_H
#define ORVIK_PRO_SYM_H

#include <cstdint>

struct Bitset;
struct HashTable;
struct Matrix;
struct Ptrset;
struct Skiplist;
struct Type;
struct Vector;
struct VarSpace;
struct PointNode;
struct FuncRec;

/* Symbol classes (s_class). */
enum { VAR = 'G', SDECL = 'D', EDECL = '>', TDECL = 'P' };
/* Storage classes (s_storage). */
enum { PARVAR = 1, AUTOVAR = 2, GLOBVAR = 4, STATVAR = 5 };

/* s_flags bits named by the front end. */
enum : uint64_t {
  SF_USED = 0x1,
  SF_REFERENCED = 0x2,
  SF_WRITTEN = 0x4,
  SF_REGPARAM = 0x8,
  SF_WHOLE = 0x40,
  ABSADDR = 0x80,
  SF_RUNTIME = 0x100,
  SF_FAKE = 0x400,
  SF_UNIONTAG = 0x800,
  SF_BASICTYPE = 0x1000,
  SF_FRAMEBLOCK = 0x8000,
  SF_DECLONLY = 0x10000,
  SF_STRING = 0x80000,
  SF_ABSARRAY = 0x100000,
  DYNABSADDR = 0x400000,
  SF_PTRSTRUCT = 0x1000000,
  SF_MEMBERSYM = 0x2000000,
  SF_PROPAGATING = 0x8000000,
  SF_PROFILED = 0x20000000
};

/* s_track bits named by the front end. */
enum : uint64_t {
  ST_INMEM = 0x1,
  ST_ASSIGNED = 0x2,
  ST_INREG = 0x4,
  ST_GIVENUP = 0x8,
  ST_VOLATILE = 0x10,
  ST_BUILTIN = 0x800,
  ST_REENTRANT = 0x4000,
  ST_LEAF = 0x20000,
  ST_RECURSIVE = 0x80000000
};

struct Symbol {
  const char *s_basename;
  const char *s_lexname;
  const char *s_filename;
  const char *s_callname;
  const char *s_realname;
  const char *s_textname;
  uint32_t s_line;
  uint32_t s_module;
  Symbol *s_shadow;
  Vector *s_memgroups;
  Vector *s_nodes;
  Type *s_type;
  int16_t s_offset;
  uint64_t s_flags;
  uint32_t s_refcount;
  uint32_t s_savedrefs;
  uint32_t s_localrefs;
  uint64_t s_track;
  uint32_t s_scopeline;
  uint32_t s_serial;
  uint32_t s_idx;
  int32_t s_libnum;
  VarSpace *s_space;
  uint32_t s_reg;
  uint32_t s_regchoice;
  uint32_t s_preg;
  char s_class;
  uint8_t s_level;
  uint32_t s_storage;
  uint8_t s_smallsize;
  Bitset *s_regsused;
  Bitset *s_parregs;
  FuncRec *s_func;
  Vector *s_levelcopies;
  Symbol *s_parblock;
  Symbol *s_autoblock;
  Symbol *s_owner;
  Symbol *s_absbase;
  Symbol *s_sametag;
  void *s_vornsecs;
  uint32_t s_calllevel;
  uint32_t s_extindex;
  Vector **s_datalist;
  Ptrset *s_aliases;
  void *s_calls;
  Symbol *s_retsym;
  uint32_t s_autosize, s_tempsize;
  int32_t s_parsize;
  int32_t s_parmin;
  uint32_t s_argsize, s_bigretsize;
  uint32_t s_savesize;
  uint32_t s_stackown, s_stackcallee, s_hwused, s_hwcalled, s_hwprofile;
  uint32_t s_hwbase, s_hwdepth;  /* hardware stack: s_hwused own, s_hwcalled below, then base and depth */
  uint64_t s_features;
  HashTable *s_attrs;
  void *s_section;
  Vector *s_paramlist;
  Vector *s_autolist;
  Vector *s_templist;
  Vector *s_statics;
  Vector *s_usedby;
  Vector *s_users;
  struct UserSet *s_usedbyset, *s_usersset;  /* the members of both vectors, for constant-time tests */
  PointNode *s_point;
  uint32_t s_membbase;
  PointNode *s_pointfinal;
  Vector *s_init;
  uint64_t s_inknown, s_invalues;
  uint64_t s_startknown, s_startvalues;
  uint64_t s_outknown, s_outvalues;
  uint64_t s_keepmask;
  int8_t s_inset;
  uint8_t s_ismemb;
  Type *s_struct;
  uint16_t s_dumpedlevels;
  uint64_t s_addr;
  union {            /* enum constant: C name; parameter: position; object: initialiser tree */
    const char *s_membname;
    uint64_t s_parpos;
    struct Node *s_inittree;
  };
  uint32_t s_endline;
  union {
    uint32_t s_bitwidth;
    uint16_t s_createlevel;
  };
  uint16_t s_levels;
  union {
    uint32_t s_bitoffset;
    uint16_t s_writtenlevels;
  };
  uint16_t s_ointlevel;
  uint8_t s_isbitfield;
  uint32_t s_tempcount;
  uint8_t s_vastart;
  int32_t s_callparsize;  /* variadic: the most argument bytes a call of it placed in its block */
  void *s_intspec;
  /* Frame figures of the stack model: the parameter size the layout gave,
  ** the return-value extension, the reentrant extra bytes and the two
  ** stack increments the target's frame hook sets. */
  uint32_t s_parbase, s_retext, s_reentextra, s_incstack, s_incstack2;
};

/* A node of the points-to graph: a symbol's object, a dereference, an
** address or a member.  Both pointer sets order their members by serial,
** higher first. */
struct PointNode {
  Symbol *p_sym;         /* the symbol of a construction node; else null */
  Ptrset *p_members;     /* a symbol's node: itself; a dereference: its parent's targets */
  Ptrset *p_targets;     /* the nodes this node may point to */
  Vector *p_list;
  PointNode *p_parent;   /* a dereference node: the node it dereferences */
  Ptrset *p_flags;       /* pointer-target flags: what it may point at */
  Ptrset *p_tflags;      /* the node's own target kinds */
  PointNode *p_deref;    /* its dereference node; an address node: the symbol's node */
  bool p_hastargets;
  uint32_t p_maxsize;
  Bitset *p_regs;
  uint32_t p_serial;
};

struct SymState {
  HashTable *table;      /* lexical name -> Symbol (199 buckets) */
  HashTable *clash;      /* generated name -> first taker (1277) */
  HashTable *strings;    /* string number -> STR_ symbol (128) */
  Matrix *labels;        /* (key, value) -> label */
  uint64_t labelCount;
  Matrix *members;       /* (variable, struct type) -> member list */
  uint32_t serial;
  Vector *levels;        /* per scope level: Vector of the symbols entered at it */
  Type *stringType;      /* element type of string constants */
  HashTable *structs;    /* structure definitions -> the first tag with it (100) */
  Vector *ptrStructs;    /* structure types that hold pointers, laid out again at the end */
  uint32_t pointSerial;  /* last points-to node serial */
  uint32_t arcSerial;    /* last arc serial */
  Skiplist *arcs;        /* the constraints, each once (PointArc) */
  Ptrset *pointNodes;    /* the nodes completion works on */
  Matrix *memberNodes;   /* (member, dereferenced node) -> member node */
  int pointGraphCompleted;
  /* Set while trees are made again from their node lists after completion:
  ** the graph already holds what their assignments say, and adding it again
  ** in the final form would give a pointer's address node its targets. */
  int arcsKept;
};

/* A constraint: every node reached from dst in ddeg - 1 target steps may
** point to every node reached from src in sdeg target steps.  So &x into p
** is {x, p, 0, 1}, q into p {q, p, 1, 1}, q into *p {q, p, 1, 2}. */
struct PointArc {
  PointNode *src, *dst;
  uint32_t sdeg, ddeg;
  uint32_t serial;
};
extern SymState gSym;

void sym_reset(void);
/* A new points-to node: empty sets and list, two empty flag sets, next serial. */
PointNode *pointNodeNew(void);
/* Orders a set of nodes by serial, oldest first (gSym.pointNodes). */
int pointCmpSerialUp(const void *a, const void *b);
/* The symbol's construction node (its own member), made on first use. */
PointNode *symPointNode(Symbol *sym);
/* Before completion symPointNode; after it the symbol's address node. */
PointNode *symPointNodeFinal(Symbol *sym);
/* Before completion the node; after it the node whose targets are the
** objects the node's expression designates. */
PointNode *pointNodeFinal(PointNode *node);
/* The symbol of the node's first target that is not the object at address
** 0, else of its last target; null without targets. */
Symbol *pointFirstTarget(PointNode *node);
int symIsFuncPtr(PointNode *node);
/* Adds the set to the node's targets; functions only where it may point at them. */
void pointArcAdd(PointNode *node, Ptrset *targets, const char *label);
PointNode *pointDeref(PointNode *node, uint32_t count, int force);
PointNode *pointDerefIfComplete(PointNode *node, uint32_t count, int force);
/* Records a constraint (true when new); after completion propagates at once. */
int pointArcDeref(PointNode *dst, uint32_t ddeg, PointNode *src, uint32_t sdeg);
int pointArcNode(PointNode *dst, PointNode *src, uint32_t sdeg);
void pointTargetsDropFuncs(PointNode *node, int keepPointers);
int pointSetHasFlag(PointNode *node, uint64_t bits, int varargOnly);
/* The node's symbol name, or "->(a,b,...)" of its targets (members without
** targets), cut at 16 characters with "..."; interned. */
const char *pointNodeName(PointNode *node);
/* The node of a member of the object(s) the node denotes (a union's
** members share the object's node). */
PointNode *pointMemberNode(Symbol *member, PointNode *node, uint32_t count);
/* The registers a call through the node may use: "allreg" before
** completion, the union of the target functions' sets after it. */
Bitset *pointCallRegs(PointNode *node);
/* After completion the type with its pointer level re-sized for the node
** (a copy when the size changes; a function pointer keeps its size). */
Type *typeForPointNode(Type *type, PointNode *node);
/* After completion: every pointer symbol of the node set whose size differs
** from the one its targets give has its pointer type changed in place (the
** vector of those symbols is returned, the caller's); then the structures
** that hold pointers are laid out again. */
Vector *pointerSizesUpdate(void);
void sym_init(void);
/* Points-to completion, one call: the links of function pointers,
** parameters, member instances and variadic parameter blocks, then the
** targets along the arcs recorded before the call until nothing more is
** added, then every node's summary (p_maxsize, p_hastargets, the targets'
** address-taken mark).  True exactly when a target was added or a member
** arc recorded; arcs recorded meanwhile act from the next call on. */
int pointGraphComplete(void);
void funcPtrPtrPropogate(PointNode *node);
/* Adds every node reached from node in exactly depth target steps. */
void pointCollectAtDepth(Ptrset *set, PointNode *node, uint32_t depth);
void pointShareTargetFrames(PointNode *node);
int pointArcMembers(PointArc *arc);
int pointAddTarget(PointNode *dst, PointNode *target);

Symbol *symAlloc(void);
Symbol *symNewFake(void);
Symbol *symLookup(const char *name);
Symbol *symFind(const char *name);
/* Enters sym under its s_lexname, replacing an entry; notes it at its level. */
void symEnter(Symbol *sym);
/* Scope levels: the symbols entered above level are removed or replaced by
** their shadows. */
void sym_leaveLevel(uint32_t level);
Symbol *stringLabelSym(uint32_t n);
Symbol *memberSymbol(Symbol *var, Symbol *member, uint32_t base);

const char *symName(const Symbol *sym);
const char *symCallName(const Symbol *sym);
const char *symSourceName(const Symbol *sym);
/* The name the function reports and messages show: the assembly name
** without the "_" that a global's name begins with; a local's "func@name"
** is shown whole. */
const char *symShownName(const Symbol *sym);
void symQualifyLocalName(Symbol *sym);
Symbol *clashNameRegister(Symbol *sym, const char *name);
const char *symClashName(Symbol *sym);
int symNameIs(const Symbol *sym, const char *text);
/* The "%s@%s" name of a local of the current function, or its longer form
** with "_" and the serial (further "_serial" while that too is taken);
** entered in the clash-name table. */
const char *symLocalName(Symbol *sym, const char *cname);

void symSetCurrentPos(Symbol *sym);
void symSetPos(Symbol *sym);
Symbol *symOwnerFunction(const Symbol *sym);
Symbol *symTopLocal(Symbol *sym);
int symIsLocalStatic(const Symbol *sym);
VarSpace *symGetSpace(const Symbol *sym);
int symIsFunction(const Symbol *sym);
int symIsUndefinedRef(const Symbol *sym);
struct AttrInst *symLookupLocal(Symbol *sym, const char *name);
int symHasLocal(Symbol *sym, const char *name);
void symSetInReg(Symbol *sym, uint32_t reg);
void symClearInReg(Symbol *sym);
int symCompareSerialName(const void *a, const void *b);
/* The same order over pointers to symbols, as sorts and pointer sets pass them. */
int symCompareSerialNameRef(const void *a, const void *b);
uint32_t basicSizeForValue(uint32_t v);
int typePtrCompatible(Type *a, Type *b);

/* Whether the function may be profiled (runtime "flp" and hardware-stack
** room); 1461 when it has no room and report is set. */
int symCheckLimit(Symbol *fn, int report);

/* The objects of the allocation list at absolute addresses join, once
** each, the absolute-object list the spaces are carved around. */
void absObjectsCollect(Vector *allocList);
/* A global absolute array of length unsigned chars at address (qualified
** by quals when non-zero). */
Symbol *symNewAbsArray(const char *name, uint64_t quals, uint32_t length, uint64_t address);
/* "i%u" for a function reached at exactly one interrupt level above 0. */
const char *symIntLevelName(const Symbol *fn);
/* Message number at the symbol's file and line. */
void symMessage(uint32_t number, Symbol *sym, ...);
/* The same, at most once per message number and position. */
void symMessageOnce(uint32_t number, Symbol *sym, ...);
int symIsVolatile(const Symbol *sym);
/* The symbol's qualifier and type structure on stderr (the qualifier dump). */
void symDescribeType(Symbol *sym);
/* The members of a structured variable take its space (nested ones too). */
void symPropagateSpace(Symbol *sym);
/* A function with a body reached at levels it was not made for needs a copy. */
int symNeedsLevelCopy(const Symbol *fn, uint16_t levels);

/* ==== Parameter sizes the calls require (reader time) ==== */
/* Raises fn's s_parsize to size (doubled for a call whose result ":="
** stores; a doubled 0 changes nothing). */
void symSetParsize(Symbol *fn, uint32_t size, int doubled);
/* symSetParsize for every function a call through a pointer may reach,
** once the points-to graph is complete. */
void callPtrSetParsize(Node *call, uint32_t size);
/* ==== end of the parameter sizes the calls require ==== */

/* ==== Global allocation (symalloc.cpp) ==== */
/* The no-space marker: a silent choice that found no space. */
extern VarSpace sym_noSpaceMarker;
#define SYM_NOSPACE (&sym_noSpaceMarker)
/* Whether the space can take the object now. */
int varspaceAccepts(VarSpace *space, Symbol *sym);
/* The first space that takes the object (a named section's own first);
** on failure 1250 and null with report, else SYM_NOSPACE. */
VarSpace *varspaceAddSym(Symbol *sym, int report);
/* The space of a newly declared object or frame symbol. */
void symAssignSpace(Symbol *sym);
/* One pass over the global objects in the order given; false when an
** object found no space and report is off. */
int allocGlobalsPass(Vector *changed, int qualifiedOnly, int report, int (*order)(const void *, const void *));
/* A silent pass in weight order and, when it fails, a reporting pass in
** size order; what moved is appended to changed once. */
void allocGlobals(Vector *changed, int qualifiedOnly);
uint64_t allocPlacementWeight(Symbol *sym, int sizeOrder);
/* vec_sort orders of symbols: heavier first, equal weights in serial
** order, coverage objects last. */
int allocCompareByWeight(const void *a, const void *b);
int allocCompareBySize(const void *a, const void *b);

/* ==== Data output (symdata.cpp) ==== */
struct SymFloatConst {
  double value;
  uint32_t size;
  uint64_t quals;
};
struct SymDataState {
  SymFloatConst *floats;  /* floating constants; an entry's index from 1 names it */
  uint32_t floatCount, floatCap;
  const char *lastFile;   /* position directives: the last file and line written */
  int16_t lastLine;
  uint8_t inDirective;
  Vector *initSeq;        /* the initialiser sequence being read (s_init) and its cursor */
  uint32_t initPos;
  HashTable *endLabels;   /* names that have their "__end_of" label */
  /* While symInitStores runs: the automatic given its value, the offset
  ** of its next byte and the assignments made so far; for an array of
  ** pointers the element type and the next element's index (its stores
  ** step by the element size the pointer sizes give it later). */
  Symbol *storeSym;
  uint32_t storeAt;
  Vector *stores;
  Type *storeElem;
  uint32_t storeIndex;
};
extern SymDataState gSymData;
void symdata_reset(void);
/* The initialised and constant lists, cleared objects collected per space
** and persistent ones reserved (744 for a static one of size 0), strings
** (tails as equates), floating constants, the configuration, then the
** start-up tail with the objects collected per space. */
void emitDataAndConfig(void);
/* Reads the initialiser starting with tree (freed) against type, taking
** further trees from the symbol's s_init items; returns its size in bytes.
** With emit the values are written, else they are only measured and the
** points-to arcs and function addresses they give are recorded (713, 732,
** 1376, 240). */
uint32_t readInitializer(Type *type, Node *tree, int emit, int nested, Symbol *sym);
/* The assignments, in order, that give an automatic aggregate the value of
** its initialiser (s_init) where it is declared: each value stored at its
** byte offset (an array of pointers: at its element index), and the bytes
** the initialiser leaves out (padding, the elements it does not name) set
** to zero. */
Vector *symInitStores(Symbol *sym);
/* Reads the whole initialiser of the symbol (0 without items). */
uint32_t readSymbolInitializer(Symbol *sym, int emit);
void emitSpaceObjects(Vector *spaces);
/* Position directives; the output file itself is "line #".  A name that
** cannot be written as an assembler string gets no file directive. */
void emitFileLine(int32_t line, const char *file, int force);
/* The 1-based index of the FCONST's value in the floating constant table. */
uint32_t floatConstIndex(Node *node);

uint64_t labelFor(uint64_t key, uint64_t value);
uint64_t newLabel(void);

#endif
