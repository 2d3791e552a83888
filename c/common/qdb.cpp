/*
** qdb: the model, the builder operations with their checks, the queries
** and the function ranges.
*/
#include "qdb.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "qdbint.h"
#include "skiplist.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Collects debug records in the tables of the one global qdb_state and answers questions about
// them. qdb_init must come first: until then the add functions store nothing and the queries give
// null or an empty vector. An add function checks its argument, reports through qdb_error, and
// stores its own copy with interned texts, which stays the tables' property until qdb_reset.
// Function ranges are computed on request from symbols, psects and splits; splits are recorded by
// name and turned into psect chains only when a function's end lies in another psect than its
// start.
#define QDB_MSG 1437

// The list macro is expanded with only its header texts, so the entries follow the order of
// QDB_SECTIONS.
const char *const qdb_sectionHeaders[QDB_NSECTIONS] = {
#define QDB_X(id, header) header,
    QDB_SECTIONS(QDB_X)
#undef QDB_X
};

QdbState qdb_state;

static Skiplist *qdb_newTable(void) { return skiplist_new(hash_string, hash_stringCompare, nullptr); }

static const char *qdb_intern(const char *s) { return s != nullptr ? stringcache_add(s) : nullptr; }

/* ---------------------------------------------------------------- model */

static int qdb_freeValue(void *ctx, void *key, void *value) {
  free(value);
  return 0;
}

// The psect table has two levels: object file name, then psect name. The records must go before
// the inner table that leads to them; the outer table is destroyed by qdb_dropTable.
static int qdb_freeObject(void *ctx, void *key, void *value) {
  Skiplist *psects = (Skiplist *)value;
  skiplist_walk(psects, nullptr, qdb_freeValue);
  skiplist_destroy(psects);
  return 0;
}

// Frees the elements as well as the vector, so it suits only vectors that own their records, not
// the copies handed out by the queries.
static void qdb_freeVector(Vector *v) {
  for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
  vec_destroy(v);
}

static int qdb_freeUnused(void *ctx, void *key, void *value) {
  QdbUnused *u = (QdbUnused *)value;
  qdb_freeVector(u->qdbun_ranges);
  free(u);
  return 0;
}

static int qdb_freeLineTab(void *ctx, void *key, void *value) {
  QdbLineTab *t = (QdbLineTab *)value;
  qdb_freeVector(t->qdblt_lines);
  free(t);
  return 0;
}

static int qdb_freeNote(void *ctx, void *key, void *value) {
  QdbNote *n = (QdbNote *)value;
  free(n->qdbnp_data);
  free(n);
  return 0;
}

/* Destroys a table after calling fn on each entry; null tables are skipped. */
static void qdb_dropTable(Skiplist **t, SkiplistWalkFunc fn) {
  if (*t == nullptr) return;
  skiplist_walk(*t, nullptr, fn);
  skiplist_destroy(*t);
  *t = nullptr;
}

// Works on a partly built state too, because null tables and vectors of records are skipped.
// Clearing psects matters beyond the memory: qdb_init and qdb_free take a non-null psects as the
// sign that there is something to free. The report hook and fp are left alone.
void qdb_reset(void) {
  QdbState *s = &qdb_state;
  qdb_dropTable(&s->psects, qdb_freeObject);
  qdb_dropTable(&s->unused, qdb_freeUnused);
  qdb_dropTable(&s->linetabs, qdb_freeLineTab);
  qdb_dropTable(&s->symbols, qdb_freeValue);
  qdb_dropTable(&s->dabs, qdb_freeValue);
  qdb_dropTable(&s->segments, qdb_freeValue);
  qdb_dropTable(&s->notes, qdb_freeNote);
  if (s->splits != nullptr) qdb_freeVector(s->splits);
  if (s->unlabelled != nullptr) qdb_freeVector(s->unlabelled);
  s->splits = s->unlabelled = nullptr;
  vec_destroy(s->currtoks);
  s->currtoks = nullptr;
  free(s->text);
  free(s->tokbuf);
  s->text = s->tokbuf = nullptr;
  s->textSize = s->tokSize = 0;
  s->splitsChanged = 0;
  s->initialised = 0;
}

void qdb_init(void) {
  QdbState *s = &qdb_state;
  /* A failed read leaves its tables behind without the flag: free them too. */
  if (s->initialised || s->psects != nullptr) qdb_reset();
  s->psects = qdb_newTable();
  s->unused = qdb_newTable();
  s->linetabs = qdb_newTable();
  s->symbols = qdb_newTable();
  s->splits = vec_new();
  s->dabs = qdb_newTable();
  s->unlabelled = vec_new();
  s->segments = qdb_newTable();
  s->notes = qdb_newTable();
  s->initialised = 1;
  // With no file attached, qdb_error takes its alert_assertMsg branch until qdb_attach sets fp.
  s->fp = nullptr;
}

void qdb_free(void) {
  if (qdb_state.initialised || qdb_state.psects != nullptr) qdb_reset();
}

/* ---------------------------------------------------------------- messages */

void qdb_error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *text = mem_vsprintf(fmt, ap);
  va_end(ap);
  // An attached file means the message concerns the file being worked on, so it goes out as an
  // ordinary alert; otherwise it goes to alert_assertMsg.
  if (qdb_state.fp != nullptr) alert_msg(QDB_MSG, text);
  else alert_assertMsg(QDB_MSG, text);
  free(text);
}

// Hands over the address of the line counter rather than its value, so the counter must stay in
// qdb_state while the position is in use.
void qdb_set_position(void) { alert_setPosition(qdb_state.file, &qdb_state.line, nullptr, nullptr); }

// Must be paired with qdb_detach, and pairs must not nest: there is one savedHook, and a second
// attach would save this module's own hook over the caller's. The file stays the caller's to
// close.
void qdb_attach(FILE *fp, const char *name, uint32_t line) {
  QdbState *s = &qdb_state;
  s->fp = fp;
  s->line = line;
  s->file = stringcache_add(name != nullptr ? name : "");
  s->savedHook = alert_getPreReportHook();
  alert_setPreReportHook(qdb_set_position);
}

void qdb_detach(void) {
  QdbState *s = &qdb_state;
  alert_setPreReportHook(s->savedHook);
  /* Leave no position pointing at the QDB file: the caller's hook, if any,
  ** sets its own before each report. */
  alert_setPosition(nullptr, nullptr, nullptr, nullptr);
  s->savedHook = nullptr;
  s->fp = nullptr;
}

/* ---------------------------------------------------------------- builder */

static int qdb_absentOrEmpty(const char *s) { return s == nullptr || *s == 0; }

/* A name with a line break would put lines of its own into the file: such a
** record is reported and not stored. */
static int qdb_breaks(const char *what, const char *name) {
  // A null name passes, so callers for whom null is an error test for it themselves.
  if (name == nullptr || strpbrk(name, "\n\r") == nullptr) return 0;
  qdb_error("%s holds a line break", what);
  return 1;
}

// A psect is identified by object file and name together, so the same name may occur in several
// object files. A null name or object, a duplicate or a line break rejects the record; an empty
// text, zero length or zero delta is reported but the record is still stored.
QdbPsect *qdb_add_psect(QdbPsect p) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return nullptr;
  if (qdb_absentOrEmpty(p.qdbps_name)) qdb_error("psect name is NULL or an empty string");
  if (qdb_absentOrEmpty(p.qdbps_obj)) qdb_error("psect object file name is NULL or an empty string");
  // Null cannot serve as a table key, so it ends here, while an empty string goes on as a usable
  // key.
  if (p.qdbps_name == nullptr || p.qdbps_obj == nullptr) return nullptr;
  Skiplist *obj = (Skiplist *)skiplist_lookup(s->psects, p.qdbps_obj);
  if (obj != nullptr && skiplist_lookup(obj, p.qdbps_name) != nullptr) {
    qdb_error("psect (%s) from object file \"%s\" already defined", p.qdbps_name, p.qdbps_obj);
    return nullptr;
  }
  if (p.qdbps_class == nullptr) p.qdbps_class = "-";
  else if (*p.qdbps_class == 0) qdb_error("psect's class name is an empty string");
  if (p.qdbps_length == 0) qdb_error("psect with a zero length");
  if (p.qdbps_delta == 0) qdb_error("psect with a zero delta");
  if (qdb_breaks("psect name", p.qdbps_name) || qdb_breaks("psect object file name", p.qdbps_obj) ||
      qdb_breaks("psect's class name", p.qdbps_class))
    return nullptr;

  QdbPsect *r = (QdbPsect *)mem_alloc(sizeof *r);
  *r = p;
  r->qdbps_obj = qdb_intern(p.qdbps_obj);
  r->qdbps_name = qdb_intern(p.qdbps_name);
  r->qdbps_class = qdb_intern(p.qdbps_class);
  // The copied chain pointers are the caller's and mean nothing here; only qdb_linkSplits sets
  // them.
  r->qdbps_chain.next = r->qdbps_chain.prev = nullptr;
  // The object's table is made only once a psect has passed every check, so a rejected one leaves
  // no empty table behind. Its key is the interned name, not the caller's string.
  if (obj == nullptr) {
    obj = qdb_newTable();
    skiplist_insert(s->psects, r->qdbps_obj, obj);
  }
  skiplist_insert(obj, r->qdbps_name, r);
  return r;
}

// Keeps one record per class and appends a range to it on each accepted call. The delta of the
// first call stays: after a first range with delta 2, a later one with delta 1 is still listed
// under 2. A low address above the high one is reported but stored.
QdbUnused *qdb_add_unused(const char *cls, uint32_t delta, uint64_t low, uint64_t high) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return nullptr;
  if (qdb_absentOrEmpty(cls)) {
    qdb_error("unused memory in a class with a NULL name or empty string");
    return nullptr;
  }
  if (low > high)
    qdb_error("unused memory low address (0x%llX) is > high address (0x%llX)", (unsigned long long)low,
              (unsigned long long)high);
  if (delta == 0) qdb_error("unused memory range with a delta of 0");
  if (qdb_breaks("unused memory class name", cls)) return nullptr;
  QdbUnused *u = (QdbUnused *)skiplist_lookup(s->unused, cls);
  if (u == nullptr) {
    u = (QdbUnused *)mem_alloc(sizeof *u);
    u->qdbun_class = qdb_intern(cls);
    u->qdbun_delta = delta;
    u->qdbun_ranges = vec_new();
    skiplist_insert(s->unused, u->qdbun_class, u);
  }
  QdbRange *r = (QdbRange *)mem_alloc(sizeof *r);
  r->qdbr_low = low;
  r->qdbr_high = high;
  vec_add(u->qdbun_ranges, r);
  return u;
}

QdbLine *qdb_add_line(QdbLine l) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return nullptr;
  // Unlike a symbol's, none of a line's texts may be missing. The tests run in this order and only
  // the first failure is reported.
  const char *why = qdb_absentOrEmpty(l.qdbln_obj)     ? "no object file defined for the line"
                    : qdb_absentOrEmpty(l.qdbln_file)  ? "no source file defined for the line"
                    : qdb_absentOrEmpty(l.qdbln_psect) ? "no psect defined for the line"
                    : qdb_absentOrEmpty(l.qdbln_class) ? "no class defined for the line"
                    : l.qdbln_line == 0                ? "zero line number"
                                                       : nullptr;
  if (why != nullptr) {
    qdb_error("%s", why);
    return nullptr;
  }
  if (qdb_breaks("line's object file name", l.qdbln_obj) || qdb_breaks("line's source file name", l.qdbln_file) ||
      qdb_breaks("line's psect name", l.qdbln_psect) || qdb_breaks("line's class name", l.qdbln_class))
    return nullptr;
  QdbLineTab *t = (QdbLineTab *)skiplist_lookup(s->linetabs, l.qdbln_obj);
  if (t == nullptr) {
    t = (QdbLineTab *)mem_alloc(sizeof *t);
    t->qdblt_obj = qdb_intern(l.qdbln_obj);
    t->qdblt_lines = vec_new();
    skiplist_insert(s->linetabs, t->qdblt_obj, t);
  }
  // An appended line can break the address order, so the next qdb_sort_linetabs has to sort this
  // table again.
  t->qdblt_sorted = 0;
  QdbLine *r = (QdbLine *)mem_alloc(sizeof *r);
  *r = l;
  r->qdbln_obj = t->qdblt_obj;
  r->qdbln_file = qdb_intern(l.qdbln_file);
  r->qdbln_psect = qdb_intern(l.qdbln_psect);
  r->qdbln_class = qdb_intern(l.qdbln_class);
  vec_add(t->qdblt_lines, r);
  return r;
}

// Symbol names are unique across all object files, and the first one stored stays. A null class,
// psect or object file becomes "-", while an empty one is reported and kept as it is.
QdbSymbol *qdb_add_symbol(QdbSymbol y) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return nullptr;
  if (qdb_absentOrEmpty(y.qdbsym_name)) {
    qdb_error("symbol name is NULL or an empty string");
    return nullptr;
  }
  if (skiplist_lookup(s->symbols, y.qdbsym_name) != nullptr) {
    qdb_error("symbol with the same name (%s) already in the table", y.qdbsym_name);
    return nullptr;
  }
  if (y.qdbsym_class == nullptr) y.qdbsym_class = "-";
  else if (*y.qdbsym_class == 0) qdb_error("symbol's (%s) linker class is an empty string", y.qdbsym_name);
  if (y.qdbsym_psect == nullptr) y.qdbsym_psect = "-";
  else if (*y.qdbsym_psect == 0) qdb_error("symbol's (%s) psect is an empty string", y.qdbsym_name);
  if (y.qdbsym_obj == nullptr) y.qdbsym_obj = "-";
  else if (*y.qdbsym_obj == 0) qdb_error("symbol's (%s) object file name is an empty string", y.qdbsym_name);
  if (qdb_breaks("symbol name", y.qdbsym_name) || qdb_breaks("symbol's linker class", y.qdbsym_class) ||
      qdb_breaks("symbol's psect", y.qdbsym_psect) || qdb_breaks("symbol's object file name", y.qdbsym_obj))
    return nullptr;
  QdbSymbol *r = (QdbSymbol *)mem_alloc(sizeof *r);
  *r = y;
  r->qdbsym_name = qdb_intern(y.qdbsym_name);
  r->qdbsym_class = qdb_intern(y.qdbsym_class);
  r->qdbsym_psect = qdb_intern(y.qdbsym_psect);
  r->qdbsym_obj = qdb_intern(y.qdbsym_obj);
  skiplist_insert(s->symbols, r->qdbsym_name, r);
  return r;
}

// Only the two names are recorded, so the psects may be added later.
void qdb_add_split(const char *parent, const char *child) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return;
  if (qdb_absentOrEmpty(parent)) {
    qdb_error("parent of a psect split is NULL or an empty string");
    return;
  }
  if (qdb_absentOrEmpty(child)) {
    qdb_error("child of a psect split is NULL or an empty string");
    return;
  }
  if (qdb_breaks("parent of a psect split", parent) || qdb_breaks("child of a psect split", child)) return;
  QdbSplit *r = (QdbSplit *)mem_alloc(sizeof *r);
  r->qdbsp_parent = qdb_intern(parent);
  r->qdbsp_child = qdb_intern(child);
  vec_add(s->splits, r);
  // Asks for a linking walk at the next function that spans psects. Only a new split sets this, so
  // psects should be in place before such a query: one added after the walk is not linked until
  // another split arrives.
  s->splitsChanged = 1;
}

void qdb_add_dabs(QdbDabs d) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return;
  if (d.qdbd_label == nullptr) d.qdbd_label = "-";
  else if (*d.qdbd_label == 0) qdb_error("dabs label is an empty string");
  if (qdb_breaks("dabs label", d.qdbd_label)) return;
  QdbDabs *r = (QdbDabs *)mem_alloc(sizeof *r);
  *r = d;
  r->qdbd_label = qdb_intern(d.qdbd_label);
  // Records without a label, or with the label "-" given outright, may repeat and go to a plain
  // list; the others are keyed by label.
  if (strcmp(r->qdbd_label, "-") == 0) vec_add(s->unlabelled, r);
  else if (!skiplist_insert(s->dabs, r->qdbd_label, r)) free(r);  /* the first of a label stays */
}

QdbSegment *qdb_add_segment(QdbSegment g) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised);
  if (!s->initialised) return nullptr;
  if (qdb_absentOrEmpty(g.qdbseg_name)) {
    qdb_error("segment name is NULL or an empty string");
    return nullptr;
  }
  if (skiplist_lookup(s->segments, g.qdbseg_name) != nullptr) {
    qdb_error("segment (%s) already defined", g.qdbseg_name);
    return nullptr;
  }
  // A zero delta is reported but does not keep the segment out, unlike a missing or repeated name.
  if (g.qdbseg_delta == 0) qdb_error("segment (%s) has a zero delta", g.qdbseg_name);
  if (qdb_breaks("segment name", g.qdbseg_name)) return nullptr;
  QdbSegment *r = (QdbSegment *)mem_alloc(sizeof *r);
  *r = g;
  r->qdbseg_name = qdb_intern(g.qdbseg_name);
  skiplist_insert(s->segments, r->qdbseg_name, r);
  return r;
}

// Repeated calls with one name join their bytes in call order. A call with no bytes still creates
// the note, so an empty note can be listed.
void qdb_append_note(const char *name, uint32_t count, const uint8_t *bytes) {
  QdbState *s = &qdb_state;
  DB_ASSERT(s->initialised && name != nullptr);
  if (!s->initialised || name == nullptr || qdb_breaks("note-psect name", name)) return;
  QdbNote *n = (QdbNote *)skiplist_lookup(s->notes, name);
  if (n == nullptr) {
    // The length, size and data are not set here; the growth below counts on mem_alloc handing
    // back zeroed memory.
    n = (QdbNote *)mem_alloc(sizeof *n);
    n->qdbnp_name = qdb_intern(name);
    skiplist_insert(s->notes, n->qdbnp_name, n);
  }
  if (count == 0 || bytes == nullptr) return;
  uint64_t need = (uint64_t)n->qdbnp_length + count;
  if (need > UINT32_MAX) alert_msg(296);
  // With 90 bytes used of 100, adding 20 needs 110 and doubles the buffer to 200; adding 500 needs
  // 590, more than double, and gets exactly 590.
  if (need > n->qdbnp_size) {
    /* The linker appends a note piece by piece: grow geometrically. */
    uint64_t size = n->qdbnp_size * 2 > need ? n->qdbnp_size * 2 : need;
    // Doubling can pass the 32-bit size field although the needed length still fits, so the exact
    // length is taken instead.
    if (size > UINT32_MAX) size = need;
    uint8_t *data = (uint8_t *)mem_alloc((uint32_t)size);
    if (n->qdbnp_length != 0) memcpy(data, n->qdbnp_data, n->qdbnp_length);
    free(n->qdbnp_data);
    n->qdbnp_data = data;
    n->qdbnp_size = (uint32_t)size;
  }
  memcpy(n->qdbnp_data + n->qdbnp_length, bytes, count);
  n->qdbnp_length = (uint32_t)need;
}

/* ---------------------------------------------------------------- queries */

static Vector *qdb_values(Skiplist *t) { return qdb_state.initialised ? skiplist_values(t) : vec_new(); }

// The guard shared by the find functions: a null key or a model not yet set up is simply not
// found.
static void *qdb_lookup(Skiplist *t, const char *key) {
  return qdb_state.initialised && key != nullptr ? skiplist_lookup(t, key) : nullptr;
}

QdbPsect *qdb_find_psect(const char *psect, const char *obj) {
  Skiplist *o = (Skiplist *)qdb_lookup(qdb_state.psects, obj);
  return o != nullptr && psect != nullptr ? (QdbPsect *)skiplist_lookup(o, psect) : nullptr;
}

static int qdb_addObjectPsects(void *ctx, void *key, void *value) {
  Vector *all = (Vector *)ctx;
  Vector *v = skiplist_values((Skiplist *)value);
  vec_addAll(all, v);
  vec_destroy(v);
  return 0;
}

// Flattens the two table levels into one new vector. The caller destroys the vector but not the
// psects, which still belong to the tables.
Vector *qdb_get_psects(void) {
  Vector *all = vec_new();
  if (qdb_state.initialised) skiplist_walk(qdb_state.psects, all, qdb_addObjectPsects);
  return all;
}

QdbUnused *qdb_find_unused(const char *cls) { return (QdbUnused *)qdb_lookup(qdb_state.unused, cls); }
Vector *qdb_get_unused(void) { return qdb_values(qdb_state.unused); }

// The sort passes pointers to the vector's elements, hence the double indirection. Lines are
// ordered by address, then file, line number and psect; unsigned numbers are compared rather than
// subtracted, as a difference could wrap.
int qdb_cmp_line(const void *a, const void *b) {
  const QdbLine *x = *(const QdbLine *const *)a, *y = *(const QdbLine *const *)b;
  if (x->qdbln_addr != y->qdbln_addr) return x->qdbln_addr < y->qdbln_addr ? -1 : 1;
  int c = strcmp(x->qdbln_file, y->qdbln_file);
  if (c != 0) return c;
  if (x->qdbln_line != y->qdbln_line) return x->qdbln_line < y->qdbln_line ? -1 : 1;
  return strcmp(x->qdbln_psect, y->qdbln_psect);
}

static int qdb_sortLineTab(void *ctx, void *key, void *value) {
  QdbLineTab *t = (QdbLineTab *)value;
  if (!t->qdblt_sorted) vec_sort(t->qdblt_lines, qdb_cmp_line);
  t->qdblt_sorted = 1;
  return 0;
}

void qdb_sort_linetabs(void) {
  if (qdb_state.initialised) skiplist_walk(qdb_state.linetabs, nullptr, qdb_sortLineTab);
}

// Gives the object file names, not the tables; each name can be passed to qdb_get_lines.
Vector *qdb_get_linetabs(void) { return qdb_state.initialised ? skiplist_keys(qdb_state.linetabs) : vec_new(); }

Vector *qdb_get_lines(const char *obj) {
  QdbLineTab *t = (QdbLineTab *)qdb_lookup(qdb_state.linetabs, obj);
  if (t == nullptr) return vec_new();
  Vector *v = vec_copy(t->qdblt_lines);
  // Only the copy is sorted, so the table keeps its order and its flag. Calling qdb_sort_linetabs
  // beforehand spares this sort on each query.
  if (!t->qdblt_sorted) vec_sort(v, qdb_cmp_line);
  return v;
}

QdbSymbol *qdb_find_symbol(const char *name) { return (QdbSymbol *)qdb_lookup(qdb_state.symbols, name); }
Vector *qdb_get_symbols(void) { return qdb_values(qdb_state.symbols); }

Vector *qdb_get_splits(void) { return qdb_state.initialised ? vec_copy(qdb_state.splits) : vec_new(); }

QdbDabs *qdb_find_dabs(const char *label) { return (QdbDabs *)qdb_lookup(qdb_state.dabs, label); }

// Unlabelled records come first, in the order they were added, followed by the labelled ones.
Vector *qdb_get_dabs(void) {
  if (!qdb_state.initialised) return vec_new();
  Vector *v = vec_copy(qdb_state.unlabelled);
  Vector *labelled = skiplist_values(qdb_state.dabs);
  vec_addAll(v, labelled);
  vec_destroy(labelled);
  return v;
}

QdbSegment *qdb_find_segment(const char *name) { return (QdbSegment *)qdb_lookup(qdb_state.segments, name); }
Vector *qdb_get_segments(void) { return qdb_values(qdb_state.segments); }

QdbNote *qdb_find_note(const char *name) { return (QdbNote *)qdb_lookup(qdb_state.notes, name); }
Vector *qdb_get_notes(void) { return qdb_values(qdb_state.notes); }

/* ---------------------------------------------------------------- psects of symbols and functions */

struct QdbHolder {
  const QdbSymbol *sym;
  // Stays null until qdb_holds finds a psect, which also tells the rest of the walk to do nothing.
  QdbPsect *found;
};

// Looks in each object file for a psect with the symbol's psect name; the symbol's own object file
// name is not consulted.
static int qdb_holds(void *ctx, void *key, void *value) {
  QdbHolder *h = (QdbHolder *)ctx;
  if (h->found != nullptr) return 0;
  QdbPsect *p = (QdbPsect *)skiplist_lookup((Skiplist *)value, h->sym->qdbsym_psect);
  /* A psect with a zero delta (reported when it was added) has no addresses
  ** to hold a symbol and would divide by zero. */
  if (p == nullptr || p->qdbps_delta == 0) return 0;
  uint64_t unit = h->sym->qdbsym_value / p->qdbps_delta;
  // The symbol's value is divided by the delta to match the link address. With delta 2, link 0x100
  // and length 0x10, value 0x220 gives unit 0x110, which still counts: the upper bound is
  // inclusive so that an end label just behind the psect is found.
  if (p->qdbps_link <= unit && unit <= p->qdbps_link + p->qdbps_length) h->found = p;
  return 0;
}

QdbPsect *qdb_find_symbol_psect(const QdbSymbol *sym) {
  if (!qdb_state.initialised || sym == nullptr || sym->qdbsym_psect == nullptr) return nullptr;
  QdbHolder h = {sym, nullptr};
  skiplist_walk(qdb_state.psects, &h, qdb_holds);
  return h.found;
}

// Runs once per object file and links a split in the first one that holds both its psects. Splits
// not matched yet are tried again in later object files and later walks.
static int qdb_linkSplits(void *ctx, void *key, void *value) {
  Skiplist *obj = (Skiplist *)value;
  Vector *splits = qdb_state.splits;
  for (uint32_t i = 0; i < vec_size(splits); i++) {
    QdbSplit *sp = (QdbSplit *)vec_elementAt(splits, i);
    if (sp->qdbsp_linked) continue;
    QdbPsect *parent = (QdbPsect *)skiplist_lookup(obj, sp->qdbsp_parent);
    QdbPsect *child = (QdbPsect *)skiplist_lookup(obj, sp->qdbsp_child);
    if (parent == nullptr || child == nullptr) continue;
    // Set before the self-split test, so such a split is settled too and not tried again.
    sp->qdbsp_linked = 1;
    /* A psect split from itself, or a child named by a second split, would
    ** make a chain run in a circle; the chains stay plain lists. */
    if (parent == child) continue;
    QdbChain *c = &child->qdbps_chain;
    // The child leaves its old chain before the parent's next is read; otherwise a child already
    // standing behind this parent would end up pointing to itself. It moves alone, and its former
    // followers stay where they were.
    if (c->prev != nullptr) c->prev->qdbps_chain.next = c->next;
    if (c->next != nullptr) c->next->qdbps_chain.prev = c->prev;
    // The child goes directly behind the parent, ahead of earlier children: splits A to B and then
    // A to C give the chain A, C, B.
    c->next = parent->qdbps_chain.next;
    if (c->next != nullptr) c->next->qdbps_chain.prev = child;
    parent->qdbps_chain.next = child;
    c->prev = parent;
  }
  return 0;
}

static void qdb_addRange(Vector *v, uint64_t low, uint64_t high) {
  QdbRange *r = (QdbRange *)mem_alloc(sizeof *r);
  r->qdbr_low = low;
  r->qdbr_high = high;
  vec_add(v, r);
}

/* Address unit of the end symbol's value: the unit before it, as the end
** label stands just behind the function, unless that is the start. */
static uint64_t qdb_endUnit(const QdbSymbol *end, const QdbPsect *p, uint64_t start) {
  uint64_t high = end->qdbsym_value / p->qdbps_delta;
  // With delta 2, an end value of 0x220 is unit 0x110, so the last unit is 0x10F. Keeping a high
  // of 0 avoids wrapping below zero, and keeping one equal to the start stops the range from
  // ending before it begins.
  return high == 0 || high == start ? high : high - 1;
}

// Gives the function's address ranges, both ends inclusive, in a new vector to be freed with
// qdb_free_ranges. An unknown label or an end symbol that is missing or outside every psect gives
// an empty vector. A function within one psect has one range; one that spans psects gets the rest
// of the first, the whole psects between, and the start of the last.
Vector *qdb_get_function_ranges(const char *label) {
  QdbState *s = &qdb_state;
  Vector *v = vec_new();
  if (!s->initialised || label == nullptr) return v;
  QdbSymbol *sym = qdb_find_symbol(label);
  if (sym == nullptr) return v;
  QdbPsect *p = qdb_find_symbol_psect(sym);
  if (p == nullptr) {
    // A known symbol outside every psect is told apart from an unknown one by this single range 0
    // to 0, which qdb_ranges_size counts as one unit.
    qdb_addRange(v, 0, 0);
    return v;
  }
  // The end label is found by name alone: for "_main" it is "__end_of_main".
  QdbSymbol *end = qdb_find_symbol(stringcache_concat("__end_of", label));
  if (end == nullptr) return v;
  QdbPsect *ep = qdb_find_symbol_psect(end);
  if (ep == nullptr) return v;  /* an end outside every psect gives no ranges */
  uint64_t low = sym->qdbsym_value / p->qdbps_delta;
  if (ep == p) {
    qdb_addRange(v, low, qdb_endUnit(end, p, low));
    return v;
  }
  // The chains are needed only from here on, so linking waits until a function really spans
  // psects.
  if (s->splitsChanged) {
    skiplist_walk(s->psects, nullptr, qdb_linkSplits);
    s->splitsChanged = 0;
  }
  // Link plus length is the first unit behind the psect, hence the minus one: link 0x100 and
  // length 0x10 end at 0x10F.
  qdb_addRange(v, low, p->qdbps_link + p->qdbps_length - 1);
  // Follows the chain from the first psect and stops before the one with the end label, which is
  // added below with its own upper bound.
  for (QdbPsect *q = p->qdbps_chain.next; q != nullptr && q != ep; q = q->qdbps_chain.next)
    qdb_addRange(v, q->qdbps_link, q->qdbps_link + q->qdbps_length - 1);
  qdb_addRange(v, ep->qdbps_link, qdb_endUnit(end, ep, ep->qdbps_link));
  return v;
}

uint64_t qdb_ranges_size(const Vector *ranges) {
  uint64_t size = 0;
  for (uint32_t i = 0; i < vec_size(ranges); i++) {
    const QdbRange *r = (const QdbRange *)vec_elementAt(ranges, i);
    // Both ends belong to the range, so 0x100 to 0x10F counts 16. The sum is in address units, not
    // in bytes.
    size += r->qdbr_high + 1 - r->qdbr_low;
  }
  return size;
}

// The size is 0 when no ranges are found, so an unknown label cannot be told from one without a
// usable end.
uint64_t qdb_get_function_size(const char *label) {
  Vector *v = qdb_get_function_ranges(label);
  uint64_t size = qdb_ranges_size(v);
  qdb_free_ranges(v);
  return size;
}

// Meant for the vectors of qdb_get_function_ranges, whose ranges belong to the caller. The other
// queries return records still held by the tables, which must not be freed this way.
void qdb_free_ranges(Vector *ranges) {
  if (ranges != nullptr) qdb_freeVector(ranges);
}
