/*
** qdb: the QDB model of a link, its file writer, reader and queries.
**
** A QDB file is the text record a link leaves of the final placement: the
** psects of every object file, the free ranges of every class, the line
** tables, the symbols, the psect splits, the DABS uses, the segments and the
** bytes of the note psects.  The linker fills the one model of the process
** through the builder operations and writes it with qdb_write; the drivers
** and the debug file converter read it back with qdb_load and query it.
** Records read from a file go through the same builder operations, so every
** record passes the same checks.
**
** Every keyed table is a Skiplist ordered by hash_string (djb2) of its key,
** then by byte order of the key; that order is the order of the written
** file.  The free ranges of one class, the mappings of one object, the
** splits and the unlabelled DABS keep the order in which they were added.
** Names held in records are interned; absent names are stored as "-" where
** a field allows it.  Addresses of psects, free ranges, mappings and the
** link address and size of segments are in delta units (delta = bytes per
** address unit); symbol values, DABS addresses and sizes and segment file
** addresses are in bytes.
**
** Problems with a record are reported as message 1437 "QDB error: %s"; while
** a file is read or written the report carries the QDB file name and line.
**
** Module state (qdb.cpp): the tables, the initialised flag, the stream of the
** file being read or written with its name and current line, the tokens and
** text of the line being read, the saved pre-report hook and the flag that
** splits were added since the split chains were built.  Single-threaded.
*/
#ifndef QDB_H
#define QDB_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Vector;
struct QdbPsect;

/* A psect's place in the chain of psects split from one another; both null
** until the chains are built by the first function-range query. */
struct QdbChain {
  QdbPsect *next;
  QdbPsect *prev;
};

struct QdbPsect {
  const char *qdbps_obj;
  const char *qdbps_name;
  const char *qdbps_class;
  uint32_t qdbps_space;
  uint64_t qdbps_link;
  uint64_t qdbps_load;
  uint64_t qdbps_length;
  uint32_t qdbps_delta;
  QdbChain qdbps_chain;   /* ignored by qdb_add_psect */
};

/* An inclusive address range in delta units. */
struct QdbRange {
  uint64_t qdbr_low;
  uint64_t qdbr_high;
};

struct QdbUnused {
  const char *qdbun_class;
  uint32_t qdbun_delta;   /* the delta given with the class's first range */
  Vector *qdbun_ranges;   /* of QdbRange, in the order added */
};

struct QdbLine {
  const char *qdbln_obj;
  const char *qdbln_file;
  uint64_t qdbln_line;
  uint64_t qdbln_addr;
  const char *qdbln_psect;
  const char *qdbln_class;
};

struct QdbLineTab {
  const char *qdblt_obj;
  Vector *qdblt_lines;    /* of QdbLine */
  int qdblt_sorted;       /* the lines are in qdb_cmp_line order */
};

struct QdbSymbol {
  const char *qdbsym_name;
  uint64_t qdbsym_value;
  int64_t qdbsym_adjust;  /* value + adjust is the load address */
  const char *qdbsym_class;
  uint32_t qdbsym_space;
  const char *qdbsym_psect;
  const char *qdbsym_obj;
};

/* The child was split from the top of the parent. */
struct QdbSplit {
  const char *qdbsp_parent;
  const char *qdbsp_child;
  uint8_t qdbsp_linked;   /* entered into the split chains */
};

struct QdbDabs {
  const char *qdbd_label; /* "-" when unlabelled */
  uint32_t qdbd_space;
  uint64_t qdbd_addr;
  uint32_t qdbd_size;
};

struct QdbSegment {
  const char *qdbseg_name;
  uint32_t qdbseg_space;
  uint64_t qdbseg_link;
  uint64_t qdbseg_file;
  uint32_t qdbseg_size;
  uint32_t qdbseg_delta;
};

struct QdbNote {
  const char *qdbnp_name;
  uint32_t qdbnp_length;
  uint8_t *qdbnp_data;
  uint32_t qdbnp_size;    /* bytes allocated at qdbnp_data */
};

/* ---- Model ---- */
/* Discards a model that exists and starts an empty one. */
void qdb_init(void);
/* Frees every table with its records; no model afterwards. */
void qdb_reset(void);
void qdb_free(void);

/* ---- Builder: records by value (names need not be interned); the stored record or null ---- */
QdbPsect *qdb_add_psect(QdbPsect psect);
QdbUnused *qdb_add_unused(const char *cls, uint32_t delta, uint64_t low, uint64_t high);
QdbLine *qdb_add_line(QdbLine line);
QdbSymbol *qdb_add_symbol(QdbSymbol sym);
void qdb_add_split(const char *parent, const char *child);
void qdb_add_dabs(QdbDabs dabs);
QdbSegment *qdb_add_segment(QdbSegment seg);
void qdb_append_note(const char *name, uint32_t count, const uint8_t *bytes);

/* Message 1437 with the formatted text; at the QDB file and line while one is read or written. */
void qdb_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* The pre-report hook installed while a QDB file is read or written. */
void qdb_set_position(void);

/* ---- Writer ---- */
/* Writes the model to the file; fatal 378 when it cannot be created, fatal
** 413 on a write error (no partial file is left). */
void qdb_write(const char *name);
/* Formatted output to the QDB stream; counts the line feeds of the format. */
void qdb_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* ---- Line reading ---- */
/* New line with its line feed (free it), of any length; null at end of
** file, also for a last line without a line feed. */
char *qdb_getline(FILE *fp);
char *qdb_getlineLen(FILE *fp, size_t *len);
/* The same into a caller's buffer *buf of *size bytes, grown as needed
** (both may start 0); the line's length, or -1 at end of file. */
long qdb_getlineBuf(FILE *fp, char **buf, size_t *size);
/* The next line that is neither a comment nor empty, without its line end;
** the module keeps it until the next call.  Null at end of file. */
const char *qdb_next_line(FILE *fp);

/* ---- Loading ---- */
/* The first significant line of the stream (rewound first) begins "%QDB". */
int qdb_isQDB(FILE *fp);
/* A fresh model; with a name, read from that file (fatal 141 when it cannot be opened). */
int qdb_load(const char *name);
/* Reads the stream into a fresh model and closes it; true when all eight sections were found. */
int qdb_read(FILE *fp, const char *name);

/* ---- Queries: none or a new Vector (the caller destroys it; the records stay the model's) ---- */
QdbPsect *qdb_find_psect(const char *psect, const char *obj);
Vector *qdb_get_psects(void);
QdbUnused *qdb_find_unused(const char *cls);
Vector *qdb_get_unused(void);
void qdb_sort_linetabs(void);
Vector *qdb_get_linetabs(void);
Vector *qdb_get_lines(const char *obj);
QdbSymbol *qdb_find_symbol(const char *name);
Vector *qdb_get_symbols(void);
Vector *qdb_get_splits(void);
QdbDabs *qdb_find_dabs(const char *label);
Vector *qdb_get_dabs(void);
QdbSegment *qdb_find_segment(const char *name);
Vector *qdb_get_segments(void);
QdbNote *qdb_find_note(const char *name);
Vector *qdb_get_notes(void);
QdbPsect *qdb_find_symbol_psect(const QdbSymbol *sym);
/* New Vector of new QdbRange records; free with qdb_free_ranges. */
Vector *qdb_get_function_ranges(const char *label);
uint64_t qdb_get_function_size(const char *label);
uint64_t qdb_ranges_size(const Vector *ranges);
void qdb_free_ranges(Vector *ranges);

/* Address, then source file, then line, then psect; a and b point to QdbLine slots. */
int qdb_cmp_line(const void *a, const void *b);

#endif
