/*
** qdbwrite: the QDB file writer.
**
** The file is "%QDB" and then the eight sections in their fixed order, each
** as its documentation block, its header line and its records in table
** order.  The file is written to a temporary next to it and renamed into
** place only when every write and the close succeeded, so a full disk never
** leaves a truncated QDB file behind (the output helper; a device such as
** /dev/null is written in place).
*/
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "outfile.h"
#include "qdb.h"
#include "qdbint.h"
#include "skiplist.h"
#include "vector.h"

/* ---------------------------------------------------------------- output file */

/* ---------------------------------------------------------------- formatted output */


void qdb_printf(const char *fmt, ...) {
  // Once a write has failed, or while no stream is attached, a call returns at once. The record
  // writers can therefore print without testing a result, and qdb_write looks at writeFailed
  // between sections and at the end.
  QdbState *s = &qdb_state;
  if (s->fp == nullptr || qdb_state.writeFailed) return;
  va_list ap;
  va_start(ap, fmt);
  if (vfprintf(s->fp, fmt, ap) < 0) qdb_state.writeFailed = 1;
  va_end(ap);
  // Lines are counted from the format string alone. "%s\n" adds 1 whatever its argument holds, so
  // a newline has to stand in the format and not in the text passed for %s, or s->line falls
  // behind the file.
  for (const char *p = fmt; (p = strchr(p, '\n')) != nullptr; p++) s->line++;
}

/* ---------------------------------------------------------------- documentation blocks */

static const char *const kDocPsects[] = {
    "# %PSECTS Section",
    "# For each object file, details of its psects are enumerated here.",
    "# The begining of the section is indicated by %PSECTS.  The first",
    "# line indicates the name of the first object file, e.g.",
    "#    $foo.obj",
    "# Each line that follows describes a psect in that object file, until",
    "# the next object file.  The lines that describe a psect have the",
    "# format:",
    "#    <psect name> <class name> <space> <link address> <load addresses> <length> <delta>",
    "# All addresses and the length are given in unqualified hexadecimal",
    "# in delta units.  Any other numeric values are decimal.",
    nullptr};

// The closing nullptr is what stops the loop in qdb_writeHeader; without it the loop would read
// past the end of the table. The strings go into the file as they stand, so editing one changes
// the output.
static const char *const kDocUnused[] = {
    "# %UNUSED Section",
    "# This section enumerates the unused ranges of each CLASS. Each entry",
    "# is described on a single line as follows:",
    "#    <class name> <range> <delta>",
    "# Addresses given in the range are in hexadecimal and units of delta.",
    nullptr};

static const char *const kDocLinetab[] = {
    "# %LINETAB Section",
    "# This section enumerates the file/line to address mappings.",
    "# The beginning of the section is indicated by %LINETAB.",
    "# The first line indicates the name of the first object file, e.g.",
    "#   $foo.obj",
    "# Each line that follows describes a single mapping until the next",
    "# object file.  Mappings have the following format:",
    "#    <address> <psect name> <class name> ><line number>:<file name>",
    "# The address is absolute and given given in unqualified hex ",
    "# in delta units of the psect. All mappings within an object file",
    "# are in ascending order of addresses.",
    "# All other numeric values are in decimal.",
    nullptr};

// Describes the record printed by qdb_write_symbol, so the two must change together. The
// adjustment is a sign and a magnitude: a value of 100 with a load-adj of -10 means the load
// address F0, all in hex.
static const char *const kDocSymtab[] = {
    "# %SYMTAB Section",
    "# An enumeration of all symbols in the program.",
    "# The beginning of the section is indicated by %SYMTAB.",
    "# Each line describes a single symbol as follows:",
    "#    <label> <value> [-]<load-adj> <class> <space> <psect> <file-name>",
    "# The value and load-adj are both in unqualified hexadecimal.",
    "# All other numeric values are in decimal.  The load-adj is the",
    "# quantity one needs to add to the symbol value in order to obtain the load",
    "# address of the symbol.  This value may be signed. File-name",
    "# is the name of the object file in which the symbol was defined.",
    nullptr};

// The order promised in the last two lines comes from s->splits. qdb_write prints that vector
// front to back without sorting, so it must already hold the splits in the order they occurred.
static const char *const kDocSplitstab[] = {
    "# %SPLITSTAB Section",
    "# This section enumerates all the psect splits performed by the assembler.",
    "# The beginning of the section is indicated by %SPLITSTAB.",
    "# Each line is a record a particular split, where the parent psect is on",
    "# the left and the child on the right.  Note that a child psect is always",
    "# split form the top of the parent psect. All splits from a given parent",
    "# are listed in the order in which they occurred.",
    nullptr};

// The writer does not supply the "-" of an unlabelled entry: qdb_write_dabs prints qdbd_label as
// stored for both kinds.
static const char *const kDocDabs[] = {
    "# %DABS Section",
    "# This section contains a table of all usuage of the assember",
    "# directive DABS in the program. Each line has the following format:",
    "#   <name> <space> <address> <size>",
    "# If the DABS was originally labelled then that shall be <name>,",
    "# otherwise name will be \"-\".  The <space> number is in decimal.",
    "# <address> and <size> are in byte units as unqaulified hexadecimal",
    nullptr};

static const char *const kDocSegments[] = {
    "# %SEGMENTS Section",
    "# This sections enumerates the segments of the program.  Each segment",
    "# is described on a single line as follows:",
    "#    <name> <space> <link address> <file address> <size> <delta>",
    "# Addresses and size are in unqualified hexadecimal.  The link address",
    "# and size are in units of delta. The file address is in units of bytes.",
    "# All other numeric quantities are in decimal.",
    nullptr};

static const char *const kDocNotes[] = {
    "# %NOTES Section",
    "# This section contains data of all the note-psects.  The beginning of the section",
    "# is indicated by %NOTES. The first line indicates the name and decimal",
    "# byte-length of the first note-psect, e.g.",
    "#   $codecov_info_hdr 16",
    "# Each line that follows contains the byte-data of the psect in hexadecimal as a",
    "# space-separated list. These lines are limited to 16 bytes of data.",
    nullptr};

/* Indexed by section; keep in step with QDB_SECTIONS. */
static const char *const *const kDocs[QDB_NSECTIONS] = {
    kDocPsects, kDocUnused, kDocLinetab, kDocSymtab, kDocSplitstab, kDocDabs, kDocSegments, kDocNotes};

// The section number indexes both kDocs and qdb_sectionHeaders, so it must lie between 0 and
// QDB_NSECTIONS - 1, and the two tables must have the same order.
static void qdb_writeHeader(int section) {
  // The text is passed as an argument and not as the format, because lines such as "# %PSECTS
  // Section" hold percent signs that would be taken for conversions.
  for (const char *const *l = kDocs[section]; *l != nullptr; l++) qdb_printf("%s\n", *l);
  qdb_printf("%s\n", qdb_sectionHeaders[section]);
}

/* ---------------------------------------------------------------- record writers */

static int qdb_write_psect(void *ctx, void *key, void *value) {
  const QdbPsect *p = (const QdbPsect *)value;
  qdb_printf("%s %s %u %" PRIX64 " %" PRIX64 " %" PRIX64 " %u\n", p->qdbps_name, p->qdbps_class, p->qdbps_space,
             p->qdbps_link, p->qdbps_load, p->qdbps_length, p->qdbps_delta);
  return 0;
}

// The outer table maps an object file name to a second skiplist holding its psects. The name line
// has to come first, since the psect records below it do not repeat the object file.
static int qdb_write_psects(void *ctx, void *key, void *value) {
  qdb_printf("$%s\n", (const char *)key);
  skiplist_walk((Skiplist *)value, nullptr, qdb_write_psect);
  return 0;
}

// A class without ranges prints nothing, and one with several repeats its name on each line:
// ranges 0-FF and 200-2FF of CODE with delta 1 give "CODE 0-FF 1" and "CODE 200-2FF 1".
static int qdb_write_unused(void *ctx, void *key, void *value) {
  const QdbUnused *u = (const QdbUnused *)value;
  for (uint32_t i = 0; i < vec_size(u->qdbun_ranges) && !qdb_state.writeFailed; i++) {
    const QdbRange *r = (const QdbRange *)vec_elementAt(u->qdbun_ranges, i);
    qdb_printf("%s %" PRIX64 "-%" PRIX64 " %u\n", u->qdbun_class, r->qdbr_low, r->qdbr_high, u->qdbun_delta);
  }
  return 0;
}

// The object name is printed even when there are no mappings. The lines keep the order of the
// vector, so the ascending addresses promised in the section text must be in place before writing.
static int qdb_write_linetab(void *ctx, void *key, void *value) {
  const QdbLineTab *t = (const QdbLineTab *)value;
  qdb_printf("$%s\n", t->qdblt_obj);
  for (uint32_t i = 0; i < vec_size(t->qdblt_lines) && !qdb_state.writeFailed; i++) {
    const QdbLine *l = (const QdbLine *)vec_elementAt(t->qdblt_lines, i);
    qdb_printf("%" PRIX64 " %s %s >%" PRIu64 ":%s\n", l->qdbln_addr, l->qdbln_psect, l->qdbln_class, l->qdbln_line,
               l->qdbln_file);
  }
  return 0;
}

static int qdb_write_symbol(void *ctx, void *key, void *value) {
  const QdbSymbol *y = (const QdbSymbol *)value;
  /* The magnitude in unsigned arithmetic, which also holds that of INT64_MIN. */
  uint64_t adj = y->qdbsym_adjust < 0 ? 0 - (uint64_t)y->qdbsym_adjust : (uint64_t)y->qdbsym_adjust;
  // The record is printed in parts so that the minus sign can stand before the magnitude. An
  // adjustment of -16 prints as "-10", where PRIX64 on the negative number itself would print
  // FFFFFFFFFFFFFFF0. Only the last format holds a newline, so the record counts as one line.
  qdb_printf("%s %" PRIX64 " ", y->qdbsym_name, y->qdbsym_value);
  if (y->qdbsym_adjust < 0) qdb_printf("-");
  qdb_printf("%" PRIX64 " %s %u %s %s\n", adj, y->qdbsym_class, y->qdbsym_space, y->qdbsym_psect, y->qdbsym_obj);
  return 0;
}

static void qdb_write_dabs(const QdbDabs *d) {
  qdb_printf("%s %u %" PRIX64 " %X\n", d->qdbd_label, d->qdbd_space, d->qdbd_addr, d->qdbd_size);
}

static int qdb_write_labelled(void *ctx, void *key, void *value) {
  qdb_write_dabs((const QdbDabs *)value);
  return 0;
}

static int qdb_write_segment(void *ctx, void *key, void *value) {
  const QdbSegment *g = (const QdbSegment *)value;
  qdb_printf("%s %u %" PRIX64 " %" PRIX64 " %X %u\n", g->qdbseg_name, g->qdbseg_space, g->qdbseg_link,
             g->qdbseg_file, g->qdbseg_size, g->qdbseg_delta);
  return 0;
}

static int qdb_write_note(void *ctx, void *key, void *value) {
  const QdbNote *n = (const QdbNote *)value;
  qdb_printf("$%s %u\n", n->qdbnp_name, n->qdbnp_length);
  for (uint32_t i = 0; i < n->qdbnp_length && !qdb_state.writeFailed; i++) {
    qdb_printf("%02X ", n->qdbnp_data[i]);
    // A line ends after 16 bytes and after the last byte. With 20 bytes the breaks follow index 15
    // and index 19; with 16 both conditions hold at index 15 and still give one newline. A note of
    // length 0 has just its name line.
    if (i % 16 == 15 || i + 1 == n->qdbnp_length) qdb_printf("\n");
  }
  return 0;
}

/* ---------------------------------------------------------------- qdb_write */

/* Walks a table unless a write has failed; without a model there are no records. */
static void qdb_walk(Skiplist *t, SkiplistWalkFunc fn) {
  if (qdb_state.initialised && !qdb_state.writeFailed) skiplist_walk(t, nullptr, fn);
}

void qdb_write(const char *name) {
  QdbState *s = &qdb_state;
  OutFile *out = outfile_open(name);
  if (out == nullptr) alert_msg(378, "QDB", name);
  // The flag may still be set from an earlier call that failed, and qdb_printf prints nothing
  // while it is set, so it is cleared before the first output.
  qdb_state.writeFailed = 0;
  qdb_attach(out->fp, name, 1);
  qdb_printf("%%QDB\n");
  // The header is written even when a table is empty or there is no model, so a file without
  // records still has its eight section headers.
  for (int section = 0; section < QDB_NSECTIONS && !qdb_state.writeFailed; section++) {
    qdb_writeHeader(section);
    switch (section) {
    case QDB_SEC_PSECTS: qdb_walk(s->psects, qdb_write_psects); break;
    case QDB_SEC_UNUSED: qdb_walk(s->unused, qdb_write_unused); break;
    case QDB_SEC_LINETAB: qdb_walk(s->linetabs, qdb_write_linetab); break;
    case QDB_SEC_SYMTAB: qdb_walk(s->symbols, qdb_write_symbol); break;
    case QDB_SEC_SPLITSTAB:
      // The splits are in a vector and cannot go through qdb_walk, so this loop makes the same two
      // tests itself: there is a model, and no write has failed.
      for (uint32_t i = 0; s->initialised && i < vec_size(s->splits) && !qdb_state.writeFailed; i++) {
        const QdbSplit *sp = (const QdbSplit *)vec_elementAt(s->splits, i);
        qdb_printf("%s %s\n", sp->qdbsp_parent, sp->qdbsp_child);
      }
      break;
    case QDB_SEC_DABS:
      // Labelled entries come first, in the order of their table, and then the unlabelled ones in
      // the order of their vector.
      qdb_walk(s->dabs, qdb_write_labelled);
      for (uint32_t i = 0; s->initialised && i < vec_size(s->unlabelled) && !qdb_state.writeFailed; i++)
        qdb_write_dabs((const QdbDabs *)vec_elementAt(s->unlabelled, i));
      break;
    case QDB_SEC_SEGMENTS: qdb_walk(s->segments, qdb_write_segment); break;
    case QDB_SEC_NOTES: qdb_walk(s->notes, qdb_write_note); break;
    }
  }
  // The outcome is saved and the stream detached from the shared state before the output helper
  // finishes with it. A failed write and a failed commit are reported with the same message.
  int ok = !qdb_state.writeFailed;
  qdb_detach();
  if (!ok) {
    outfile_abort(out);
    alert_msg(413, name);
  } else if (outfile_commit(out) != 0) {
    alert_msg(413, name);
  }
}
