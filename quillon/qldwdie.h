/*
** qldwdie: the entries of one compile unit per SDB module: the unit entry,
** subprograms, lexical blocks, variables, parameters, typedefs and the type
** entries they refer to, the unit's names and address ranges, and its line
** program.
**
** Types.  A type's id is the te_text of its elements from the outermost to
** the base, a bit type's bit offset (decimal) after it; equal ids are one
** type in a unit.  die_create_type_id looks an id up among the global types
** (the target's basic types, registered once by name) and then the unit's
** registered types, registering a miss; a type met below unit level (a
** local's, a member's or a return type) is only marked and written after
** the unit-level member that needed it, the references waiting for it being
** patched by the entry writer.  A qualifier element without the const (1)
** or volatile (2) bit stands for the type inside it, so no reference ever
** waits for an id that is never written.  A delayed type that cannot be
** written (void, an array of void, an unknown kind) is dropped from the
** queue, so the delayed loop always ends.
**
** Variables.  A bit variable's absolute locations are divided by 8 and an
** auto's or parameter's stack offsets are made relative to its function
** (the bl_tail slot 0 of the enclosing blocks, and of a reentrant function)
** on a copy: the SDB model is never changed, so a function written once per
** range gets the same locations in every copy.  A subprogram has a frame
** base only when its function is reentrant and "frameptr" is above 0.
**
** Files.  A file marker's path is made absolute and split into directory
** and base name; file records are matched by both, so a.h of two
** directories are two files.  Line entries of files outside the unit are
** skipped; the whole line table is sorted once (address, line, file) and
** split by file for the units.
**
** Missing type of a variable or member: warning 1293, the entry is left
** out.
**
** Module state: dwarf_die (DwarfDieState), reset by dwarf_die_reset (the
** global types survive dwarf_die_begin_unit, the registered ones do not).
*/
#ifndef ORVIK_QUILLON_QLDWDIE_H
#define ORVIK_QUILLON_QLDWDIE_H

#include <cstdint>

struct DebugTypeElem;
struct DwarfCompileUnitInfo;
struct SdbSymbol;
struct Vector;

struct DwarfType {
  const char *dt_id;
  const DebugTypeElem *dt_type; /* outermost element */
  const DebugTypeElem *dt_last; /* base element */
  uint64_t dt_offset;           /* unit offset of its entry; 0 while not written */
  int dt_referenced;
  uint32_t dt_list;             /* 0 global, 1 registered */
  uint32_t dt_pos;              /* position in its list */
};

struct DwarfFile {
  uint32_t df_number;    /* 1-based position in the unit's list */
  const char *df_name;   /* base name */
  const char *df_dir;    /* absolute directory, "" for none */
  uint64_t df_dirIndex;
  uint32_t df_modelFile; /* sf_index, 0 when the model has no such file */
};

struct DwarfDieState;
extern DwarfDieState *dwarf_die;

void dwarf_die_reset(void);
/* Registers a global type (global != 0) or a unit type named name. */
DwarfType *die_register_global_type(const char *name, const DebugTypeElem *top, const DebugTypeElem *base, int global);
/* Writes the module's compile unit; gives its symblock's result. */
int die_compile_unit(SdbSymbol *module, uint8_t addrSize);
DwarfType *die_create_type_id(const DebugTypeElem *top, const DebugTypeElem *base, int canCreate,
                              DwarfCompileUnitInfo *unit);
/* The type id of the type whose elements run from base to top. */
const char *die_type_id(const DebugTypeElem *top);

#endif
