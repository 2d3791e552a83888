/*
** qdbread: the line readers and the QDB file reader.
**
** The reader takes the file line by line (comment and empty lines are
** skipped but counted, so messages carry the physical line), checks that
** the eight section headers come in their fixed order and hands each record
** to the builder operation of its section, after reporting what is wrong
** with its tokens.  A record's tokens point into a copy of the line; only
** the names that the builder keeps are interned.
*/
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "qdb.h"
#include "qdbint.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

/* ---------------------------------------------------------------- line readers */

long qdb_getlineBuf(FILE *fp, char **buf, size_t *size) {
  if (fp == nullptr) return -1;
  errno = 0;
  /* getline grows the buffer geometrically, so a long line costs linear time. */
  ssize_t n = getline(buf, size, fp);
  if (n < 0) {
    if (errno == ENOMEM) alert_msg(296);
    return -1;
  }
  if ((*buf)[n - 1] != '\n') return -1;  /* a last line without its line feed is not a line */
  return (long)n;
}

char *qdb_getlineLen(FILE *fp, size_t *len) {
  char *buf = nullptr;
  size_t size = 0;
  long n = qdb_getlineBuf(fp, &buf, &size);
  if (n < 0) {
    free(buf);
    return nullptr;
  }
  if (len != nullptr) *len = (size_t)n;
  return buf;
}

char *qdb_getline(FILE *fp) { return qdb_getlineLen(fp, nullptr); }

/* Cuts the line end (LF, or CR LF) off text of length n; the new length. */
static long qdb_chop(char *text, long n) {
  if (n > 0 && text[n - 1] == '\n') text[--n] = 0;
  if (n > 0 && text[n - 1] == '\r') text[--n] = 0;
  return n;
}

/* Splits the current line at runs of blanks into qdb_state.currtoks. */
static void qdb_tokenize(long n) {
  QdbState *s = &qdb_state;
  if (s->tokSize < (size_t)n + 1) {
    free(s->tokbuf);
    s->tokSize = (size_t)n + 1 > 2 * s->tokSize ? (size_t)n + 1 : 2 * s->tokSize;
    s->tokbuf = (char *)mem_alloc((uint32_t)s->tokSize);
  }
  memcpy(s->tokbuf, s->text, (size_t)n + 1);
  if (s->currtoks == nullptr) s->currtoks = vec_new();
  vec_removeAll(s->currtoks);
  for (char *p = s->tokbuf;;) {
    while (*p == ' ') p++;
    if (*p == 0) break;
    vec_add(s->currtoks, p);
    while (*p != ' ' && *p != 0) p++;
    if (*p == 0) break;
    *p++ = 0;
  }
}

const char *qdb_next_line(FILE *fp) {
  QdbState *s = &qdb_state;
  for (;;) {
    long n = qdb_getlineBuf(fp, &s->text, &s->textSize);
    s->line++;
    if (n < 0) return nullptr;
    if (s->text[0] == '#') continue;
    n = qdb_chop(s->text, n);
    if (s->text[0] == 0) continue;
    qdb_tokenize(n);
    return s->text;
  }
}

int qdb_isQDB(FILE *fp) {
  if (fp == nullptr) return 0;
  rewind(fp);
  char *buf = nullptr;
  size_t size = 0;
  int found = 0;
  for (long n; (n = qdb_getlineBuf(fp, &buf, &size)) >= 0;) {
    if (buf[0] == '#' || qdb_chop(buf, n) == 0) continue;
    found = strncmp(buf, "%QDB", 4) == 0;
    break;
  }
  free(buf);
  return found;
}

/* ---------------------------------------------------------------- tokens and numbers */

static const char *qr_tok(uint32_t k) {
  Vector *t = qdb_state.currtoks;
  if (k >= vec_size(t)) {
    qdb_error("no token at index %u", k);
    return "";
  }
  const char *x = (const char *)vec_elementAt(t, k);
  if (*x == 0) qdb_error("empty token at index %u", k);
  return x;
}

static uint64_t qr_num(uint32_t k, int base) {
  const char *x = qr_tok(k);
  char *end;
  uint64_t v = strtoull(x, &end, base);
  if (*end != 0) qdb_error("token %u is not unsigned long of base %d", k, base);
  return v;
}

/* The 32-bit decimal fields: spaces, deltas and note lengths. */
static uint32_t qr_num32(uint32_t k) {
  uint64_t v = qr_num(k, 10);
  if (v > 0xFFFFFFFFu) qdb_error("value of token %u (base %d) is wider than unsigned int", k, 10);
  return (uint32_t)v;
}

static int64_t qr_signed(uint32_t k) {
  const char *x = qr_tok(k);
  char *end;
  int64_t v = strtoll(x, &end, 16);
  if (*end != 0) qdb_error("token %u is not unsigned long of base %d", k, 16);
  return v;
}

/* ---------------------------------------------------------------- sections */

/* What the reader carries from line to line. */
struct QdbReader {
  const char *psectObj;  /* object of the current "%PSECTS" group, null before the first */
  const char *lineObj;   /* object of the current "%LINETAB" group, null before the first */
  const char *note;      /* current note psect, null when none */
  uint32_t declared;     /* its declared length */
  uint32_t read;         /* and the bytes read for it */
};

static void qr_psects(QdbReader *r, const char *line) {
  if (line[0] == '$') {
    r->psectObj = stringcache_add(line + 1);
    if (*r->psectObj == 0) qdb_error("Nameless object file");
    return;
  }
  if (r->psectObj == nullptr) {
    qdb_error("psect defined outside of an object file");
    return;
  }
  QdbPsect p = {};
  p.qdbps_obj = r->psectObj;
  p.qdbps_class = qr_tok(1);
  p.qdbps_name = qr_tok(0);
  p.qdbps_space = qr_num32(2);
  p.qdbps_delta = qr_num32(6);
  p.qdbps_link = qr_num(3, 16);
  p.qdbps_length = qr_num(5, 16);
  p.qdbps_load = qr_num(4, 16);
  if (qdb_add_psect(p) == nullptr && qdb_find_psect(p.qdbps_name, p.qdbps_obj) != nullptr)
    qdb_error("duplicate psect entry");
}

static void qr_unused(QdbReader *r, const char *line) {
  const char *cls = qr_tok(0);
  uint32_t delta = qr_num32(2);
  const char *range = qr_tok(1);
  const char *dash = range[0] != 0 ? strchr(range + 1, '-') : nullptr;
  uint64_t low = 0, high = 0;
  if (dash == nullptr) {
    qdb_error("token %u is not a valid range token", 1);
  } else {
    char *end;
    low = strtoull(range, &end, 16);
    if (end != dash) qdb_error("low address of token %u is not an unsigned long of base %d", 1, 16);
    high = strtoull(dash + 1, &end, 16);
    if (*end != 0) qdb_error("high address of token %u is not an unsigned long of base %d", 1, 16);
  }
  qdb_add_unused(cls, delta, low, high);
}

static void qr_linetab(QdbReader *r, const char *line) {
  if (line[0] == '$') {
    r->lineObj = stringcache_add(line + 1);
    return;
  }
  QdbLine l = {};
  l.qdbln_addr = qr_num(0, 16);
  l.qdbln_psect = qr_tok(1);
  l.qdbln_class = qr_tok(2);
  const char *gt = strchr(line, '>');
  if (gt == nullptr || gt[1] == 0) {
    qdb_error("missing line:file token");
    return;
  }
  const char *colon = strchr(gt + 1, ':');
  if (colon == nullptr || colon[1] == 0) {
    qdb_error("Invalid line:file token");
    l.qdbln_file = "";
  } else {
    l.qdbln_file = colon + 1;
    const char *number = stringcache_prefix(gt + 1, (uint32_t)(colon - gt - 1));
    char *end;
    l.qdbln_line = strtoull(number, &end, 10);
    if (*end != 0) qdb_error("line number (%s) is not an unsigned long of base 10", number);
  }
  l.qdbln_obj = r->lineObj;
  qdb_add_line(l);
}

static void qr_symtab(QdbReader *r, const char *line) {
  QdbSymbol y = {};
  y.qdbsym_name = qr_tok(0);
  y.qdbsym_value = qr_num(1, 16);
  y.qdbsym_adjust = qr_signed(2);
  y.qdbsym_class = qr_tok(3);
  y.qdbsym_space = qr_num32(4);
  y.qdbsym_psect = qr_tok(5);
  y.qdbsym_obj = qr_tok(6);
  qdb_add_symbol(y);
}

static void qr_splitstab(QdbReader *r, const char *line) {
  const char *child = qr_tok(1);
  const char *parent = qr_tok(0);
  if (*parent == 0) qdb_error("parent of a psect split is NULL or an empty string");
  else if (*child == 0) qdb_error("child of a psect split is NULL or an empty string");
  else qdb_add_split(parent, child);
}

static void qr_dabs(QdbReader *r, const char *line) {
  QdbDabs d = {};
  d.qdbd_label = qr_tok(0);
  d.qdbd_space = qr_num32(1);
  d.qdbd_addr = qr_num(2, 16);
  d.qdbd_size = (uint32_t)qr_num(3, 16);
  qdb_add_dabs(d);
}

static void qr_segments(QdbReader *r, const char *line) {
  QdbSegment g = {};
  g.qdbseg_name = qr_tok(0);
  g.qdbseg_space = qr_num32(1);
  g.qdbseg_link = qr_num(2, 16);
  g.qdbseg_file = qr_num(3, 16);
  g.qdbseg_size = (uint32_t)qr_num(4, 16);
  g.qdbseg_delta = qr_num32(5);
  qdb_add_segment(g);
}

/* The current note got as many bytes as it declared. */
static void qr_noteDone(QdbReader *r) {
  if (r->note != nullptr && r->declared != r->read)
    qdb_error("note-psect \"%s\" has length %u, but read only %u bytes", r->note, r->declared, r->read);
}

#define QDB_NOTE_ROW 16

static void qr_notes(QdbReader *r, const char *line) {
  DB_TRACEF("notes: line %u: %s", qdb_state.line, line);
  if (line[0] == '$') {
    qr_noteDone(r);
    const char *name = qr_tok(0) + 1;
    r->note = nullptr;
    if (*name == 0) qdb_error("missing note-psect name");
    else r->note = stringcache_add(name);
    r->declared = qr_num32(1);
    if (r->declared == 0) qdb_error("note-psect cannot have zero length");
    r->read = 0;
    DB_TRACEF("notes: name %s, length %u", r->note != nullptr ? r->note : "", r->declared);
    return;
  }
  if (r->note == nullptr) {
    qdb_error("missing note-psect name and length");
    return;
  }
  uint32_t count = vec_size(qdb_state.currtoks);
  if (count == 0 || count > QDB_NOTE_ROW) {
    qdb_error("line must contain (0,%u] bytes of data", QDB_NOTE_ROW);
    return;
  }
  uint8_t bytes[QDB_NOTE_ROW];
  for (uint32_t k = 0; k < count; k++) {
    uint64_t v = qr_num(k, 16);
    if (v > 0xFF) qdb_error("value of token %u (base %d) is wider than unsigned char", k, 16);
    bytes[k] = (uint8_t)v;
  }
  qdb_append_note(r->note, count, bytes);
  r->read += count;
  DB_TRACEF("notes: %u bytes in the row, %u read", count, r->read);
  if (zeldebug_flags & ZDB_TRACE) zeldebug_hexdump(r->note, bytes, count, QDB_NOTE_ROW, 0, __FILE__, __LINE__);
}

/* Record handlers by section; keep in step with QDB_SECTIONS. */
static void (*const kReaders[QDB_NSECTIONS])(QdbReader *, const char *) = {
    qr_psects, qr_unused, qr_linetab, qr_symtab, qr_splitstab, qr_dabs, qr_segments, qr_notes};

/* ---------------------------------------------------------------- loading */

int qdb_read(FILE *fp, const char *name) {
  QdbState *s = &qdb_state;
  qdb_init();
  if (fp == nullptr) {
    s->initialised = 0;
    return 0;
  }
  qdb_attach(fp, name, 0);
  rewind(fp);
  QdbReader r = {};
  const char *line = qdb_next_line(fp);  /* the header; qdb_isQDB is what looks at it */
  if (line != nullptr) line = qdb_next_line(fp);
  int ok = 1;
  for (int section = 0; section < QDB_NSECTIONS && ok; section++) {
    if (line == nullptr || strcmp(line, qdb_sectionHeaders[section]) != 0) {
      qdb_error("Did not find section %s", qdb_sectionHeaders[section]);
      ok = 0;
      break;
    }
    while ((line = qdb_next_line(fp)) != nullptr && line[0] != '%') kReaders[section](&r, line);
  }
  if (ok) qr_noteDone(&r);
  else s->initialised = 0;
  qdb_detach();
  fclose(fp);
  return s->initialised;
}

int qdb_load(const char *name) {
  qdb_init();
  if (name == nullptr) return 1;
  FILE *fp = fopen(name, "r");
  if (fp == nullptr) alert_msg(141, "QDB", name);
  return qdb_read(fp, name);
}
