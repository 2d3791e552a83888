/*
** qlcoff: the Corvane COFF variant, written from the program model and the
** SDB symbol tree, read back into the model and dumped.
**
** Layout, all little-endian whatever -b says (the byte-order flag is saved
** and restored around each operation): file header (20 bytes), optional
** header (18), section headers (40 each), section data, each section's
** line-number entries (16 bytes), the symbol table (20-byte entries,
** auxiliary entries counted), the string table (a u32 size that counts its
** own 4 bytes, then NUL-terminated strings; a string is stored once).  A
** name of up to 8 characters is stored in place (exactly 8 without a NUL),
** a longer one as 4 zero bytes and its string-table offset.
**
** Writer.  -p gives the processor name (empty: fatal 600), the processor
** number in hexadecimal (unreadable: 600) and, as a third field "NYX<n>",
** the instruction width (12, 14, 16: ROM 2 bytes a unit and that width; 18
** the defaults of 1 byte and 8 bits; another: 600); without that field a
** name whose second character is not "8" gives ROM 2 bytes a unit and width
** 0.  Sections: "ABS", a bss section per segment outside the code spaces,
** a text section per data block.  Symbols: each C module's file markers,
** variables, blocks and functions (.bf/.ef), the bit variables gathered
** into one structure per byte, the program symbols not written so far as
** labels, and a .file/.eof pair per assembler source with lines.  A .file
** that gets no entry before the next marker is removed again, and so is its
** file name when the string table got it from that .file.  Line entries:
** one per instruction address (the target's step and size) for the lines
** of each function and of each assembler source; a section keeps at most
** 65535 of them (its count is 16 bits wide), warning 2440 for the rest.  A
** short write is fatal 413 naming the output.
**
** Reader and dump.  Every count and offset taken from the file is checked
** against the file's size before it is read or allocated: a part that would
** pass the end is message 1037 naming it, never an allocation of the stated
** size.  A name offset outside the string table gives "??".
**
** Module state: ccoff (CcoffState), reset by ccoff_reset.
*/
#ifndef ORVIK_QUILLON_QLCOFF_H
#define ORVIK_QUILLON_QLCOFF_H

#include <cstdint>
#include <cstdio>

struct CcoffState {
  uint32_t romUnit, ramUnit;   /* bytes per address unit [1] */
  uint32_t romWidth, ramWidth; /* bits [8] */
  uint32_t procNum;
};
extern CcoffState ccoff;
void ccoff_reset(void);

/* Takes the units and widths from the -p fields; fatal 600 as above. */
void ccoff_target_units(const char *procName, const char *number, const char *arch);

int ccoff_identify(FILE *fp);
int ccoff_read(FILE *fp, const char *name);
int ccoff_write(FILE *fp, const char *name);
int ccoff_dump(FILE *fp);

/* The name of a section header or symbol entry: the 8 bytes in place
** (copied into buf, which holds 9) when the first four are not all zero,
** else the string at the offset in bytes 4 to 7 of a string table of len
** bytes; "??" for an offset outside it. */
const char *ccoff_name(const uint8_t *entry, const uint8_t *strtab, uint32_t len, char *buf);

#endif
