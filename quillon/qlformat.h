/*
** qlformat: the converter's format registry.
**
** Seven descriptors in a fixed order, which is also the order in which the
** formats are asked to identify an input and the order of the -l list.
** Each supplies identify (the stream is rewound before the call), read,
** write and dump; an operation a format does not have answers as the table
** below says.  Formats are numbered 1 to 7 in this order; 0 means none.
** A text format's file is reopened in text mode before it is read, and its
** output is written in text mode.
**
** quil_format_lookup takes a key or an unambiguous prefix of one: an empty
** name is fatal 602, two keys that the name begins are fatal 603 unless one
** of them equals it, none is fatal 604.
**
** quil_read_line reads one line of at most cap - 1 characters into buf
** (without its line end): -1 at the end of the file, else the length, with
** *tooLong set when the line was longer (the rest of it is consumed).
*/
#ifndef ORVIK_QUILLON_QLFORMAT_H
#define ORVIK_QUILLON_QLFORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qlcoff.h"
#include "qlelfdump.h"
#include "qlelfwrite.h"
#include "qlubrof.h"

struct QuilFormat {
  int (*identify)(FILE *fp);
  int (*read)(FILE *fp, const char *name);
  int (*write)(FILE *fp, const char *name);
  int (*dump)(FILE *fp);
  const char *name; /* long name */
  const char *key;
  const char *ext;
  uint8_t binary;
};

/*      key        long name                        ext    bin identify         read          write          dump */
#define QUIL_FORMATS(X)                                                                                          \
  X(quilsym, "Tessaly Orvik Quillon Map File", "qdb", 0, quil_qdb_identify, quil_qdb_read, quil_none_false2, quil_nodump_false) \
  X(mirabel, "Mirabel Software", "sym", 0, quil_mirabel_identify, quil_mirabel_read, quil_mirabel_write, quil_nodump_false) \
  X(ihex, "Intel HEX", "hex", 0, quil_ihex_identify, quil_ihex_read, quil_ihex_write, quil_nodump_false)        \
  X(s19, "Motorola HEX", "hex", 0, quil_srec_identify, quil_srec_read, quil_srec_write, quil_nodump_false)     \
  X(ccoff, "Corvane COFF", "cof", 1, ccoff_identify, ccoff_read, ccoff_write, ccoff_dump) \
  X(elf, "ELF/DWARF", "elf", 1, quil_elf_identify, quil_none_false, elf_write, elf_dump)     \
  X(ubrof, "UBROF", "d43", 1, ubrof_identify, quil_none_true, quil_none_true2, ubrof_dump)

enum {
  QUIL_FMT_NONE = 0,
#define X(key, ...) QUIL_FMT_##key,
  QUIL_FORMATS(X)
#undef X
  QUIL_FMT_COUNT_PLUS1
};
enum { QUIL_FORMAT_COUNT = QUIL_FMT_COUNT_PLUS1 - 1 };

/* quil_formats[0] is format 1. */
extern const QuilFormat quil_formats[QUIL_FORMAT_COUNT];
/* The descriptor of a format number 1..7. */
const QuilFormat *quil_format(int number);

/* A format number for a key or prefix, over the registry or a given table. */
int quil_format_lookup(const char *name);
int quil_format_lookupIn(const QuilFormat *table, int count, const char *name);

long quil_read_line(FILE *fp, char *buf, size_t cap, int *tooLong);

/* Operations of the formats that have none yet, and those of this part. */
int quil_identify_false(FILE *fp);
int quil_none_false(FILE *fp, const char *name);
int quil_none_true(FILE *fp, const char *name);
int quil_none_false2(FILE *fp, const char *name);
int quil_none_true2(FILE *fp, const char *name);
/* The writer of a format whose writer this build does not have: fatal 2301
** naming the output, which is then dropped, instead of an empty file
** reported as written. */
int quil_write_notBuilt(FILE *fp, const char *name);
int quil_nodump_false(FILE *fp);
int quil_qdb_identify(FILE *fp);
int quil_qdb_read(FILE *fp, const char *name);
int quil_elf_identify(FILE *fp);
int quil_ihex_identify(FILE *fp);
int quil_ihex_read(FILE *fp, const char *name);
int quil_ihex_write(FILE *fp, const char *name);
int quil_srec_identify(FILE *fp);
int quil_srec_read(FILE *fp, const char *name);
int quil_srec_write(FILE *fp, const char *name);
/* The linker's symbol file.  The reader settles the psect bounds that the
** "__L"/"__H"/"__B"/"__I" symbols give at the "%segments" line, in the order
** the symbols were read; the writer writes no "%segments" section. */
int quil_mirabel_identify(FILE *fp);
int quil_mirabel_read(FILE *fp, const char *name);
int quil_mirabel_write(FILE *fp, const char *name);

#endif
