/*
** decl: the declaration records of the intermediate code: "[v"
** declarations, "[s" and "[u" structure and union tags with their members,
** "[c" enumeration constants and "[n" member names; entering a declaration
** into the symbol table (new, shadowing, or merged with an earlier one of
** the same level) and the names of locals and statics.
**
** Declaration completion (symFinishDecl) refuses bit parameters, marks the
** symbols of the reentrant model and ends with the target's own completion
** (targetFinishDecl); the interrupt specifier of "__interrupt" is not read
** yet.  Space assignment (symAssignSpace) does nothing yet; structure
** layout sums the member sizes.
**
** Module state: none of its own (the reader's and the symbol table's).
*/
#ifndef ORVIK_PRO_DECL_H
#define ORVIK_PRO_DECL_H

struct IcodeReader;
struct Symbol;

Symbol *readVarDecl(IcodeReader *r);
void readStructRecord(IcodeReader *r, int kind);
void readEnumRecord(IcodeReader *r);
void readMemberRecord(IcodeReader *r);
Symbol *symRedeclare(Symbol *sym);
void symFinishDecl(Symbol *sym);
void symAssignSpace(Symbol *sym);

#endif
