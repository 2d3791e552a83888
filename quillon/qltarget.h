/*
** qltarget: the two target machine descriptions, NYX18 and NYX12/NYX14.
**
** Each gives its register table (row number = register number; a multi-byte
** register lists the numbers of its byte registers), the prefix words an SDB
** file of the machine may carry, processor names parallel to them (neither
** machine has any), a device-name test, the basic-type table (the same rows
** for both), the location check, the type size of an outermost type element,
** the location text for the SDB dump (empty), the qualifier letters and the
** instruction length and width in address units.
**
** Device-name tests compare fragments without regard to case (stristr):
** NYX18 "18ZQ", "18LZQ", "18J", "USB"; NYX12/NYX14 "NYX12", "NYX14",
** "NYX16", "12ZQ", "14ZQ", "16ZQ" and the family word "NYX", which also
** holds for NYX18 names: the NYX18 test is asked first.
**
** Prefix lists also hold every mode word the code generators write into an
** SDB file's "[p" header ("FULLOPT", "FORCEBANK", the errata and fast
** interrupt words), so an optimised build's header matches its machine.
**
** Type size, for the outermost element e with a factor f from 1: basic
** f * size; function 0; enum or struct f * the record's size; array f * count
** of the element inside (0 when there is none); a qualifier the size of the
** element inside, so an array of const int is not 0 bytes; a pointer with a size of its
** own f * that size, else on NYX18 2f, on NYX12/NYX14 2f when the element
** inside is a qualifier with const or far (0x400004), else f; other kinds 0.
**
** Location check: no variable or location, a symbol location, or a stack
** location without scope is refused; an absolute one passes; a register one
** passes up to register 21 (NYX12/NYX14) or 17 (NYX18).  A stack location
** needs a function block around its scope (through plain blocks); an auto or
** param of a reentrant function stays on the stack; otherwise a location
** text that holds "@" and is the name of a program symbol becomes absolute at
** that symbol's value and segment.
*/
#ifndef ORVIK_QUILLON_QLTARGET_H
#define ORVIK_QUILLON_QLTARGET_H

#include <cstdint>

struct DebugTypeElem;
struct SdbLocation;
struct SdbSymbol;

struct QuilRegister {
  const char *rg_name;
  uint32_t rg_size;        /* bytes */
  int8_t rg_bytes[4];      /* byte registers of a multi-byte register */
};

struct QuilBasicType {
  const char *bt_name;
  uint32_t bt_size;
  uint32_t bt_code;
};

struct QuilQualifier {
  char ql_letter;
  const char *ql_keyword;
  uint64_t ql_bits;
};

struct QuilMachine {
  const char *name;
  const QuilRegister *regs;
  uint32_t nregs;
  const char *const *prefixes;
  uint32_t nprefixes;
  const char *const *procNames; /* parallel to prefixes, or null */
  int (*isProcessor)(const char *device);
  const QuilBasicType *basicTypes;
  uint32_t nbasicTypes;
  int (*checkLocation)(const SdbSymbol *var, SdbLocation *loc, const SdbSymbol *scope);
  uint64_t (*typeSize)(const DebugTypeElem *e);
  const char *(*locationText)(const SdbSymbol *var, const SdbLocation *loc);
  const QuilQualifier *quals;
  uint32_t nquals;
  uint32_t insnLength;
  uint32_t insnWidth;
};

extern const QuilMachine quil_machine_nyx18;
extern const QuilMachine quil_machine_nyx;

/* Byte register i of register reg, or -1 when the table has none there. */
int quil_reg_byte(const QuilMachine *m, uint32_t reg, uint32_t i);
/* The qualifier row of a letter whose bits are not 0, or null. */
const QuilQualifier *quil_qualifier(const QuilMachine *m, char letter);

#endif
