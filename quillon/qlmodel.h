/*
** qlmodel: the converter's model of the linked program.
**
** Every reader adds to it and every writer reads it: source files, symbols,
** line entries, psects with their address ranges, segments with the psect
** ranges they gather, and blocks of image bytes.  The tables are made once
** (quil_model_reset) and live for the run; records are zero-filled, never
** freed, so a reader may keep pointers to them; names come from the string
** cache.  File and segment indexes are 1-based, 0 meaning none.
**
** Segments.  add_seg_internal appends a copy of a record (a name already
** in the table is ignored); with gathering it collects the ranges of every
** psect of the segment's space (psects with flag 8 excluded) that lie inside
** its load range (link range for a psect with ps_linkmatch), sorts them by
** that address, takes the first range's psect flags and recomputes the size;
** a range whose psect has other flags starts a new segment named
** quil_unique_segment_name(psect name), so a segment is cut at every change
** of flags.
**
** Data.  map_data_list_to_segments (once; later calls do nothing) ties
** every block to a segment: each unassigned block is cut to the first
** segment in table order (PDB_NOSPACE segments skipped) that holds one of its
** bytes, the cut-off parts visited later; a block in no segment goes to the
** current stray segment when it continues it, else to a new
** "_stray_data_%u_".  The blocks are then sorted by (segment, address) and
** adjacent ones merged; a segment left with several blocks, or with one that
** does not fill it, is cut into "name$k" pieces, one per block (piece 0 in
** the old place and index); finally a segment grows to cover its first
** block.  The first-segment search uses an index by load address with the
** running maximum of segment ends, so it costs the segments that overlap a
** block rather than the whole table.
**
** Completing (quil_complete_model, after the mapping): line ends from the
** next line's address (warning 1289 for a gap of 256 or more within one
** file), then the per-file symbol and line arrays (fatal 606, 607 when the
** counts kept while reading disagree).  Each file's lines are sorted by
** line number, so quil_find_line_address finds the entries around a line
** by a binary search.
**
** Module state: quil_model (QuilModel), made by quil_model_reset.
*/
#ifndef ORVIK_QUILLON_QLMODEL_H
#define ORVIK_QUILLON_QLMODEL_H

#include <cstdint>

struct Vector;
struct HashTable;
struct Set;
struct DiscreteRange;

enum { PDB_WRITE = 1, PDB_EXEC = 2, PDB_NOSPACE = 4, PDB_FLAG8 = 8 };

struct QuilSymbol;
struct QuilLine;
struct QuilPsect;

struct QuilFile {
  const char *sf_name;
  QuilSymbol **sf_syms;
  uint32_t sf_nsyms;
  QuilLine **sf_lines;
  uint32_t sf_nlines;
  uint32_t sf_index;
};

enum { QSY_ABSOLUTE = 1, QSY_LOCAL = 2, QSY_DABS = 16 };

struct QuilSymbol {
  uint32_t sy_file;
  uint64_t sy_value;
  uint64_t sy_load;
  QuilPsect *sy_psect;
  uint32_t sy_seg;
  uint32_t sy_flags;
  const char *sy_name;
  uint32_t sy_space;
};

struct QuilLine {
  uint32_t ln_file;
  uint64_t ln_addr;
  uint64_t ln_end;
  uint32_t ln_seg;
  uint32_t ln_kind;
  uint64_t ln_line;
  QuilPsect *ln_psect;
};

struct QuilRange {
  uint64_t rg_lo, rg_hi; /* link addresses, rg_hi inclusive */
  uint64_t rg_load;
  const char *rg_module;
  QuilPsect *rg_psect;
};

struct QuilPsect {
  uint32_t ps_flags;
  uint8_t ps_linkmatch;
  uint64_t ps_init;
  const char *ps_name;
  uint32_t ps_space;
  uint32_t ps_delta;
  Vector *ps_ranges; /* of QuilRange* */
  QuilPsect *ps_split_prev, *ps_split_next;
};

struct QuilSegRange {
  QuilPsect *sr_psect;
  uint32_t sr_index;
};

struct QuilSegment {
  uint32_t sg_index;
  uint64_t sg_addr, sg_load, sg_size;
  uint32_t sg_flags;
  const char *sg_name;
  uint32_t sg_delta;
  uint32_t sg_space;
  Vector *sg_ranges; /* of QuilSegRange* */
  uint8_t sg_fixed;
};

struct QuilData {
  uint64_t da_addr, da_len;
  uint8_t *da_data;
  uint32_t da_seg;
};

struct QuilModel {
  Vector *files;          /* QuilFile*, 1-based by sf_index */
  HashTable *fileByName;  /* letters compared without regard to case */
  Vector *symbols;
  HashTable *symByName, *symByValue;
  Vector *lines;
  HashTable *psects;      /* by name; the only container of psects */
  Vector *segments;
  Vector *data;
  HashTable *psectFlags;  /* psect name -> flags + 1 */
  int psectFlagsGiven;
  Set *codeSpaces, *dataSpaces, *eepromSpaces;
  uint32_t fakeAbsSeg;
  uint32_t codeDelta;     /* [1] */
  QuilSegment *stray;
  uint32_t strayCount;
  int mapped;
  HashTable *segNames;    /* names in the segment table */
};
extern QuilModel quil_model;

/* Fresh empty tables (the old ones are dropped, not freed). */
void quil_model_reset(void);

uint32_t quil_add_file(const char *name);
QuilSymbol *quil_add_symbol(QuilSymbol rec);
QuilLine *quil_add_line(QuilLine rec);
QuilData *quil_add_data(uint64_t addr, uint64_t len, const uint8_t *bytes, uint32_t seg);
/* n > 0: the first n bytes move to a new block; n < 0: the last -n. */
void quil_split_data(QuilData *d, int64_t n);

QuilPsect *quil_add_psect(const char *name, uint32_t space, uint32_t delta);
/* lo, end (exclusive) and load in address units. */
QuilRange *quil_add_psect_range(QuilPsect *ps, uint64_t lo, uint64_t end, uint64_t load, const char *module);
void quil_psect_set_lo(QuilPsect *ps, uint64_t v);
void quil_psect_set_hi(QuilPsect *ps, uint64_t v);
void quil_psect_set_load(QuilPsect *ps, uint64_t v);
uint64_t quil_psect_lo(QuilPsect *ps);
uint64_t quil_psect_hi(QuilPsect *ps);
uint64_t quil_psect_load(QuilPsect *ps);
QuilPsect *quil_find_psect(const char *name);
uint32_t quil_psect_range_count(const QuilPsect *ps);
QuilRange *quil_psect_range(const QuilPsect *ps, uint32_t i);
int quil_psect_flags_given(void);
/* 1 and *flags when --psect-flags= named the psect. */
int quil_psect_flags_for(const char *name, uint32_t *flags);
void quil_set_psect_flags(QuilPsect *ps, uint32_t dflt);
/* Records --psect-flags= flags for a psect (a later pair replaces an earlier). */
void quil_note_psect_flags(const char *name, uint32_t flags);
QuilRange *quil_find_psect_range(const QuilPsect *ps, uint64_t address, int allowEnd);

QuilSymbol *quil_find_symbol(const char *name);
QuilSymbol *quil_find_symbol_at(uint64_t value);
QuilFile *quil_file(uint32_t index);
QuilSegment *quil_segment(uint32_t index);
QuilFile *quil_find_file(const char *name);
QuilSymbol *quil_find_symbol_in_file(const char *file, const char *name);
int quil_symbol_value(const char *name, uint64_t *value, uint32_t *seg);
int quil_file_symbol_value(const char *file, const char *name, uint64_t *value, uint32_t *seg);

QuilSegment *quil_add_segment(const QuilSegment *rec);
QuilSegment *add_seg_internal(int gather, const QuilSegment *rec);
QuilSegment *quil_find_segment(const char *name);
uint32_t quil_segment_of(uint64_t value, uint32_t seg, uint32_t unit);
const char *quil_unique_segment_name(const char *base);
/* table maps names to their counters; the caller makes it (hash_new). */
const char *quil_unique_symbol_name(HashTable *table, const char *name);

int quil_is_code_space(uint32_t space);
int quil_is_data_space(uint32_t space);
int quil_is_eeprom_space(uint32_t space);
int quil_is_code_seg(const QuilSegment *sg);
int quil_is_data_seg(const QuilSegment *sg);
int quil_is_eeprom_seg(const QuilSegment *sg);
int quil_is_code_index(uint32_t seg);
int quil_is_data_index(uint32_t seg);
int quil_is_eeprom_index(uint32_t seg);
/* Lowest member of a space set; 0 when it is empty. */
uint32_t quil_lowest_space(Set *s);

void map_data_list_to_segments(void);
void quil_complete_model(void);

/* 1 exact, -1 the next line with code, 0 not found; *addr the address. */
int quil_find_line_address(const char *file, uint64_t line, const DiscreteRange *ranges, uint64_t *addr);
int quil_find_line_address_any(const char *file, uint64_t line, const DiscreteRange *ranges, uint64_t *addr);

#endif
