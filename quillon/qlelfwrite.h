/*
** qlelfwrite: the ELF/DWARF writer, one 32-bit executable ELF file from the
** program model.
**
** Layout, in file order: the 52-byte header; from offset 52, with no
** padding, one section per segment in model order (PROGBITS holding the
** segment's bytes, holes and a short tail written as zeros, so the section
** never claims its neighbour's bytes; NOBITS when the segment has flag s
** and no data), ".strtab", ".symtab", the DWARF sections of non-zero size,
** one section per QDB note sorted by note name (".codecov_info" type
** 0x80000CC0, ".codecov_info.hdr" 0x80000CC1, "." name 0x80000000 for any
** other), ".shstrtab"; then the section headers and the program headers.
** Every multi-byte field goes through the converter's byte-order writers.
**
** Program headers: entry 0 keeps its place as PT_NULL (no LOAD covers the
** header table, so it cannot be a PT_PHDR), then one PT_LOAD per segment of
** non-zero size with p_filesz the data extent and p_memsz the segment size.
** A segment of a code space is executable (SHF_EXECINSTR, PF_X) whatever its
** flags; the extension's section-flags operation has the last word.
** Header addresses are byte addresses divided by sg_delta; st_value is the
** model's value.
**
** Symbols: the absolute ones (SHN_ABS) of every file, then segment by
** segment; locals first and globals after them, each in that order, with
** sh_info of ".symtab" the first global's index.  The type comes from the
** first SDB record of the same name.
**
** The file is laid out completely before its first byte is written and then
** written front to back without seeking, so it may go to a pipe.  A short
** write is fatal: 621 for a DWARF section, 413 for anything else.
**
** elf_write is the format's write operation: the DWARF sections come from
** dwarf_write (qldwwrite) unless --disable-dwarf was given.
** elf_write_sections takes the maker of the DWARF sections from the caller
** (null for none); it runs once the symbols are laid out.
*/
#ifndef ORVIK_QUILLON_QLELFWRITE_H
#define ORVIK_QUILLON_QLELFWRITE_H

#include <cstdint>
#include <cstdio>

struct ElfOutSection {
  const char *name;
  uint64_t size;
  const uint8_t *bytes;
};

/* Fills out[0 .. *n - 1] (at most 7) with DWARF sections. */
typedef int (*ElfDwarfMaker)(ElfOutSection *out, uint32_t *n);

int elf_write(FILE *fp, const char *name);
int elf_write_sections(FILE *fp, const char *name, ElfDwarfMaker makeDwarf);

#endif
