/*
** qlelfext: the ELF target extensions and their choice by OS ABI value.
**
** Three extensions, tried in the order NYX18, NYX12/NYX14, default: NYX18
** serves an OS ABI value with a bit of 0x82, NYX12/NYX14 one with a bit of
** 0x60, the default every value.  The two NYX extensions OR 5 into e_flags;
** the default leaves the header.  All give the default section flags,
** st_other 0, the DWARF accessor table, SP register index 0 (a failed
** internal check: these targets have none) and debug-section type
** SHT_PROGBITS.
**
** The OS ABI table (23 rows, the family rows first) is shared by the ELF
** writer and the ELF dump.  elf_ext_select takes the names after the
** processor name of -p in order; the first that is contained (with case) in
** a row's description gives that row's value, 0 when none does; the first
** extension serving the value becomes current.  None is fatal 1302.
**
** Module state: elf_ext_state (current extension and OS ABI), reset by
** elf_ext_reset.
*/
#ifndef ORVIK_QUILLON_QLELFEXT_H
#define ORVIK_QUILLON_QLELFEXT_H

#include <cstdint>
#include <elf.h>

struct DwarfAccessors;
struct QuilSegment;
struct QuilSymbol;

struct ElfExtension {
  const char *name;
  int (*is_for_target)(uint32_t osabi);
  int (*adjust_header)(Elf32_Ehdr *ehdr);
  int (*reserved2)(void);
  uint32_t (*section_flags)(const QuilSegment *seg, uint64_t fileSize, uint32_t dflt);
  uint8_t (*symbol_other)(const QuilSymbol *sym, uint8_t stInfo);
  const DwarfAccessors *(*accessors)(void);
  int (*reserved6)(void);
  uint32_t (*sp_register_index)(void);
  uint32_t debug_section_type;
};

enum { ELF_EXTENSION_COUNT = 3 };
extern const ElfExtension elf_ext_nyx18, elf_ext_nyx, elf_ext_default;
/* In trial order. */
extern const ElfExtension *const elf_extensions[ELF_EXTENSION_COUNT];

struct ElfOsAbi {
  uint32_t value;
  const char *description;
};
enum { ELF_OSABI_COUNT = 23 };
extern const ElfOsAbi elf_osabi_table[ELF_OSABI_COUNT];

struct ElfExtState {
  const ElfExtension *current;
  uint32_t osabi;
};
extern ElfExtState elf_ext_state;
void elf_ext_reset(void);

/* The OS ABI value the names give (0 when none is in the table). */
uint32_t elf_osabi_for_names(const char *const *names, uint32_t n);
const ElfExtension *elf_ext_select(const char *const *names, uint32_t n);
/* Slots 6 and 7 of the current extension (a failed check and 0 without one). */
int elf_ext_reserved(void);
uint32_t elf_ext_sp_register_index(void);

#endif
