/*
** qlelfdump: the dump of an ELF32 file and the driver of its DWARF dumps.
**
** elf_dump prints the header, section headers, symbol and string tables
** (verbosity 1), columns and file positions (2), numeric values behind names
** and the bytes of loaded sections and segments (3), then the program
** headers, and hands the section headers to elf_dwarf_find_secs.  It gives
** 0, without a message, for a file that is not a readable ELF32 file; a cut
** header table is message 1037 and a bad section-name index 1291, both
** ending the dump.  Every count, size and offset read from the file is
** checked against the file's size before anything is read or allocated;
** an entry size below the ELF32 record size is the short read of its table,
** and a name outside its table prints "(unknown)".  The identification's
** data encoding sets the converter's byte order.
**
** elf_dwarf_find_secs fills the DWARF section table from the headers (1301
** for a header whose name cannot be read), then loads and dumps each known
** section in a fixed order.  elf_load_section reads one slot's bytes: a
** section that does not lie inside the file is 666 and keeps no bytes; its
** heading then prints "(not loaded)" and its dump is skipped.
*/
#ifndef ORVIK_QUILLON_QLELFDUMP_H
#define ORVIK_QUILLON_QLELFDUMP_H

#include <cstdint>
#include <cstdio>

struct ElfDumpFile;

int elf_dump(FILE *fp);
void elf_dwarf_find_secs(ElfDumpFile *elf);
/* 1 when the slot now holds its bytes. */
int elf_load_section(ElfDumpFile *elf, uint32_t id);

#endif
