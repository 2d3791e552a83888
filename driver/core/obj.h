/*
** obj: the driver's own reading of the objects and libraries it links.
**
** Before the link the driver reads every object module (and the modules of
** every object library) to learn which symbols each defines and references,
** the psect bounds and the function information the assembler recorded.
** From the references it builds the module graph and reorders the link so
** that modules which refer to each other stand next to each other; the
** modules of a library that the order places are extracted with archon.
**
** Module state: the symbol and psect-bound tables, the call pairs and the
** function information, the byte orders of the first IDENT record, the
** module graph and the module records; obj_reset frees them.
*/
#ifndef ORVIK_DRIVER_CORE_OBJ_H
#define ORVIK_DRIVER_CORE_OBJ_H

#include <cstdint>
#include <cstdio>

struct DagNode;
struct Vector;

struct ObjModule {
  const char *name;
  Vector *defined;      /* ObjSymbol records this module defines */
  Vector *referenced;   /* ObjSymbol records it references, no duplicates */
  DagNode *node;
  ObjModule *library;   /* the library a module was read from, or null */
  int isLibrary;        /* the record of a library itself: referenced lists its modules to link */
  Vector *modules;      /* a library's modules in directory order */
  int placed;           /* 0 not yet, 2 queued in a group walk, 1 placed */
  uint32_t index;       /* position among the modules read */
};

/* A symbol met as a reference only has the flags OBJ_UNDEFINED. */
enum { OBJ_UNDEFINED = 0x16 };

struct ObjSymbol {
  const char *name;
  const char *cls;      /* class or psect name */
  uint32_t flags;
  uint32_t value;
  ObjModule *owner;
};

struct ObjPsectBound {
  const char *name;
  const char *cls;
  uint32_t flags;
  uint32_t low, size;
};

struct ObjFnCall {
  const char *caller, *callee;
};

struct ObjFnInfo {
  const char *name;
  uint32_t first, second;
};

/* Rewrites files (object and library names) in link order; runs archon o
** for a library some of whose modules the order places. */
void obj_orderModules(Vector *files);
/* Reads one object or library; a library's record is appended to libraries. */
void obj_readFile(const char *name, Vector *libraries);
ObjModule *obj_readModule(FILE *fp, const char *name);
ObjModule *obj_readLibrary(FILE *fp, const char *name);
ObjPsectBound *obj_addPsectBound(const char *name, const char *cls, uint32_t flags, uint32_t low, uint32_t size);
/* New Vectors of the records (the records stay the module's). */
Vector *obj_symbols(void);
Vector *obj_psectBounds(void);
Vector *obj_fnInfos(void);
Vector *obj_fnCallPairs(void);
void obj_reset(void);

#endif
