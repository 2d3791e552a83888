/*
** qlranges: the two passes the DWARF output runs over the SDB model before
** it writes compile units: the regrouping of module members by source file
** and the code address ranges of functions, blocks, modules and variable
** locations.
**
** sdb_raise_all_files: every module of the global block is walked in member
** order; a file marker selects (or makes) the new module of its path (an
** assembler module when the file kind is assembler source, has all bits of
** 0x800000209, or the name ends in none of ".c", ".h", ".i"); externs,
** statics, typedefs, function blocks, structs, enums and the markers move
** to the current new module (members before a module's first marker to a
** new module named by the old module's path); the others stay behind.  The
** new modules, in hash_values order of a 127-bucket table by path, take the
** old modules' places in ascending order; extra ones are appended, and old
** places left over close up.
**
** sdb_calc_ranges: for each C module and each function block whose
** function has no inline twin, the function's QDB ranges (cut to 32 bits)
** become the block's, and are merged into the module's; nested blocks get
** the pieces of [first line address, last line address] that lie in the
** function's ranges; an auto or param with several locations keeps one
** (the first that is no register) under the location-list mode "never", or
** is split into pieces by the addresses of the lines where each location
** starts under "auto" and "always".  A function without a program symbol,
** and a block or location whose first line has no code address in the
** function's ranges, get no ranges or piece; such a function's locals keep
** their locations unsplit.  A piece that would end before it starts (a
** location whose successor starts at the same address) is not made.
*/
#ifndef ORVIK_QUILLON_QLRANGES_H
#define ORVIK_QUILLON_QLRANGES_H

#include <cstdint>

struct DiscreteRange;
struct SdbSymbol;

void sdb_raise_all_files(void);
void sdb_calc_ranges(void);
void calc_block_ranges_r(SdbSymbol *block, const DiscreteRange *ranges);
void sdb_calc_var_ranges_r(SdbSymbol *block, SdbSymbol *func);
void calc_auto_ranges(SdbSymbol *var, uint32_t first, uint32_t last, SdbSymbol *func, const DiscreteRange *modRanges);

#endif
