// The linker's symbol file: identify, read into the program model, write
// the model back (globals, then "%locals" with each file's entries).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileutils.h"
#include "hash.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "qlsdb.h"
#include "qlsdbread.h"
#include "stringcache.h"
#include "vector.h"

// Recognises the linker's symbol file, reads it line by line into the program model and writes
// symbols and line numbers back. Section lines switch flags in MbReader, file name lines set the
// current file, and mb_dataLine turns the rest into segments, line entries or symbols according to
// those flags. Names that may give a psect bound wait in MbReader until "%segments", where
// mb_settle decides on them; symbols get their psects only after the last line. The writer merges
// two sorted lists, one of symbols and one of lines.
enum { MB_LINE_MAX = 255, MB_DEFER_BUCKETS = 127, MB_MAX_WORDS = 8 };

/* A "+" or "-" and hexadecimal digits; the sign alone counts too. */
static int mb_isHexWord(const char *w) {
  if (*w == '+' || *w == '-') w++;
  for (; *w; w++)
    if (!strchr("0123456789abcdefABCDEF", *w)) return 0;
  return 1;
}

/* One line of at most MB_LINE_MAX characters ending in a line feed, the
** line feed and a carriage return before it removed; 0 at the end of the
** file, for a longer line and for a last line without a line feed. */
static int mb_readLine(FILE *fp, char *buf) {
  // Room for 255 characters, the line feed and the closing zero, so a caller's buffer must hold
  // MB_LINE_MAX + 2 = 257 bytes.
  if (fgets(buf, MB_LINE_MAX + 2, fp) == nullptr) return 0;
  size_t n = strlen(buf);
  if (n == 0 || buf[n - 1] != '\n') return 0;
  buf[--n] = 0;
  if (n > 0 && buf[n - 1] == '\r') buf[--n] = 0;
  return 1;
}

static int mb_split(char *line, char **words) {
  int n = 0;
  // strtok cuts the line in place: the words point into it, runs of spaces count as one, and a
  // ninth word is dropped.
  for (char *p = strtok(line, " "); p != nullptr && n < MB_MAX_WORDS; p = strtok(nullptr, " ")) words[n++] = p;
  return n;
}

int quil_mirabel_identify(FILE *fp) {
  char line[MB_LINE_MAX + 2];
  if (!mb_readLine(fp, line)) return 0;
  if (strcmp(line, "%locals") == 0 || strcmp(line, "%segments") == 0) return 1;
  char *w[MB_MAX_WORDS];
  int n = mb_split(line, w);
  return n >= 3 && mb_isHexWord(w[1]) && mb_isHexWord(w[2]);
}

/* ---- Reading ---- */

/* A bound symbol kept until "%segments" settles it. */
struct MbDeferred {
  QuilSymbol sym;
};

struct MbReader {
  const char *name;
  uint32_t file;
  SdbSymbol *module;
  int inSegments, inLocals;
  HashTable *deferred;          /* name -> MbDeferred*, made at first use */
  std::vector<MbDeferred *> order; /* the deferred symbols in reading order */
  uint64_t lastW2, lastW3, lastLoad;
};

// "__Lcode" qualifies, "__L" is too short to name a psect, and names beginning "__LOG" stay
// ordinary symbols.
static int mb_isBoundName(const char *n) {
  if (strlen(n) < 4 || strncmp(n, "__", 2) != 0) return 0;
  if (n[2] == 'B' || n[2] == 'H' || n[2] == 'I') return 1;
  return n[2] == 'L' && strncmp(n, "__LOG", 5) != 0;
}

static void mb_defer(MbReader *r, const QuilSymbol &s) {
  if (r->deferred == nullptr) r->deferred = hash_new(MB_DEFER_BUCKETS, hash_string, hash_stringCompare);
  MbDeferred *d = (MbDeferred *)hash_lookup(r->deferred, s.sy_name);
  if (d == nullptr) {
    d = new MbDeferred{s};
    hash_insert(r->deferred, d->sym.sy_name, d);
    r->order.push_back(d);
  } else {
    // A repeated name takes the new value but keeps its first place in the reading order.
    d->sym = s;
  }
}

/* Each deferred symbol, in reading order, sets a bound of its psect or
** becomes an ordinary symbol. */
static void mb_settle(MbReader *r) {
  for (MbDeferred *d : r->order) {
    const QuilSymbol &s = d->sym;
    const char *rest = s.sy_name + 3;
    uint32_t flags;
    // When psect flags were given they decide; otherwise the psect must have both its ends. With
    // "__Lcode" and "__Hcode" read, "__Bcode" is a bound of "code"; without "__Hcode" all of them
    // become symbols.
    int bound = quil_psect_flags_given()
                    ? quil_psect_flags_for(rest, &flags)
                    : hash_haskey(r->deferred, stringcache_printf("__L%s", rest)) &&
                          hash_haskey(r->deferred, stringcache_printf("__H%s", rest));
    if (!bound) {
      quil_add_symbol(s);
      hash_remove(r->deferred, s.sy_name);
      continue;
    }
    QuilPsect *ps = quil_find_psect(rest);
    if (ps == nullptr) ps = quil_add_psect(rest, 0, 1);
    switch (s.sy_name[2]) {
    case 'B': quil_psect_set_load(ps, s.sy_value); break;
    case 'H': quil_psect_set_hi(ps, s.sy_value); break;
    case 'I': ps->ps_init = s.sy_value; break;
    default:
      quil_psect_set_lo(ps, s.sy_value);
      // The low bound is passed as the load address too, which serves a psect with no "__B"
      // symbol. With "__Lcode" 100 and then "__Bcode" 4000, this call passes 0x100 and the later
      // one 0x4000.
      quil_psect_set_load(ps, s.sy_value);
      ps->ps_space = s.sy_space;
      if (s.sy_flags & QSY_ABSOLUTE) ps->ps_linkmatch = 1;
      break;
    }
  }
  // The records are freed only after the loop, because s refers into them. The table still points
  // at them until hash_clear, so no lookup may come between.
  for (MbDeferred *d : r->order) delete d;
  r->order.clear();
  if (r->deferred != nullptr) hash_clear(r->deferred);
}

static int mb_isFileLine(const char *line, FileKind *kind) {
  *kind = fileid(line);
  return fileid_is_c_fid(*kind) || fileid_is_asm_fid(*kind) || fileid_match(*kind, 0x10020);
}

/* A hexadecimal word, or the value that word had on an earlier line. */
static uint64_t mb_hex(const char *w, uint64_t *last) {
  unsigned long v;
  // The memory is kept per column in MbReader: after 100, a lone "+" has no digits to read and
  // gives 0x100 again.
  if (sscanf(w, "%lx", &v) == 1) *last = v;
  return *last;
}

static void mb_dataLine(MbReader *r, char *line) {
  if (r->file == 0) r->file = quil_add_file(r->name);
  char *w[MB_MAX_WORDS];
  int n = mb_split(line, w);
  if (n < 2) return;
  uint64_t w2 = mb_hex(w[1], &r->lastW2);
  uint64_t w3 = n >= 3 ? mb_hex(w[2], &r->lastW3) : 0;
  uint32_t seg = 0, flags;
  if (n < 4 || strcmp(w[3], "ABS") == 0) {
    flags = r->inLocals ? QSY_ABSOLUTE | QSY_LOCAL : QSY_ABSOLUTE;
  } else {
    QuilSegment *sg = quil_find_segment(w[3]);
    if (sg == nullptr) {
      QuilSegment rec = {};
      rec.sg_index = vec_size(quil_model.segments) + 1;
      rec.sg_name = w[3];
      rec.sg_delta = 1;
      quil_add_segment(&rec);
      // Segment numbers start at 1 and 0 stands for absolute, so the vector's size after the
      // addition is the new segment's number.
      seg = vec_size(quil_model.segments);
    } else {
      seg = vec_indexOf(quil_model.segments, sg) + 1;
    }
    flags = r->inLocals ? QSY_LOCAL : 0;
  }
  unsigned space = 0;
  if (r->inSegments) {
    uint64_t load = n >= 5 ? mb_hex(w[4], &r->lastLoad) : w2;
    if (n < 6 || sscanf(w[5], "%u", &space) != 1) space = 0;
    QuilSegment rec = {};
    rec.sg_index = seg;
    rec.sg_name = w[0];
    rec.sg_addr = w2;
    // The third word is the last address, inclusive: 100 to 1FF gives 1FF + 1 - 100 = 0x100 bytes.
    rec.sg_size = w3 + 1 - w2;
    rec.sg_load = load;
    rec.sg_space = space;
    rec.sg_delta = 1;
    quil_add_segment(&rec);
  } else if (w[0][0] >= '0' && w[0][0] <= '9') {
    QuilLine l = {};
    l.ln_line = (uint64_t)strtol(w[0], nullptr, 10);
    l.ln_addr = w2;
    l.ln_seg = seg;
    l.ln_kind = 2;
    l.ln_file = r->file;
    quil_add_line(l);
  } else {
    if (n >= 5) {
      if (sscanf(w[4], "%u", &space) != 1) space = 0;
      // The space given with a symbol is stored in its segment as well, so the last such symbol of
      // a segment decides.
      if (seg != 0) quil_segment(seg)->sg_space = space;
    }
    QuilSymbol s = {};
    s.sy_file = r->file;
    s.sy_value = w2;
    s.sy_seg = seg;
    s.sy_flags = flags;
    s.sy_name = stringcache_add(w[0]);
    s.sy_space = space;
    if (mb_isBoundName(w[0])) mb_defer(r, s);
    else quil_add_symbol(s);
  }
}

static int mb_assignPsect(void *ctx, void *key, void *value) {
  QuilPsect *ps = (QuilPsect *)value;
  uint32_t n = vec_size(quil_model.symbols);
  for (uint32_t i = 0; i < n; i++) {
    QuilSymbol *s = (QuilSymbol *)vec_elementAt(quil_model.symbols, i);
    // Where psect ranges overlap, the one walked last wins.
    if (quil_find_psect_range(ps, s->sy_value, 0) != nullptr) s->sy_psect = ps;
  }
  return 0;
}

int quil_mirabel_read(FILE *fp, const char *name) {
  MbReader r = {};
  r.name = name;
  char line[MB_LINE_MAX + 2];
  while (mb_readLine(fp, line)) {
    FileKind kind;
    if (strcmp(line, "%segments") == 0) {
      mb_settle(&r);
      r.inSegments = 1;
    } else if (strcmp(line, "%locals") == 0) {
      r.inLocals = 1;
      r.inSegments = 0;
    } else if (mb_isFileLine(line, &kind)) {
      r.file = quil_add_file(line);
      if (fileid_match(kind, 0x10020)) r.module = sdb_read_module(line);
      else if (r.module != nullptr && r.module->sdb_sclass == sc_asmodule) sdb_add_filename(r.module, line, 0);
    } else {
      mb_dataLine(&r, line);
    }
  }
  /* Symbols still deferred had no "%segments" line to settle them. */
  for (MbDeferred *d : r.order) delete d;
  if (r.deferred != nullptr) hash_destroy(r.deferred);
  // Runs after the whole file, since mb_settle may make psects at "%segments" and more symbols can
  // follow in "%locals".
  hash_walk(quil_model.psects, nullptr, mb_assignPsect);
  return 1;
}

/* ---- Writing ---- */

static const char *mb_segName(uint32_t seg) {
  QuilSegment *sg = quil_segment(seg);
  return sg != nullptr ? sg->sg_name : "";
}

int quil_mirabel_write(FILE *fp, const char *name) {
  QuilModel *m = &quil_model;
  std::vector<QuilSymbol *> syms(vec_size(m->symbols));
  for (uint32_t i = 0; i < syms.size(); i++) syms[i] = (QuilSymbol *)vec_elementAt(m->symbols, i);
  std::vector<QuilLine *> lines(vec_size(m->lines));
  for (uint32_t i = 0; i < lines.size(); i++) lines[i] = (QuilLine *)vec_elementAt(m->lines, i);
  /* Stable, so entries with equal keys keep the reading order and a file
  ** read back is written as it was. */
  std::stable_sort(syms.begin(), syms.end(), [](const QuilSymbol *a, const QuilSymbol *b) {
    if (a->sy_file != b->sy_file) return a->sy_file < b->sy_file;
    if (a->sy_seg != b->sy_seg) return a->sy_seg < b->sy_seg;
    return a->sy_value < b->sy_value;
  });
  std::stable_sort(lines.begin(), lines.end(), [](const QuilLine *a, const QuilLine *b) {
    if (a->ln_file != b->ln_file) return a->ln_file < b->ln_file;
    if (a->ln_seg != b->ln_seg) return a->ln_seg < b->ln_seg;
    return a->ln_addr < b->ln_addr;
  });
  size_t si = 0, li = 0;
  uint32_t prevFile = 0, named = 0;
  int locals = 0;
  while (si < syms.size() || li < lines.size()) {
    QuilLine *l = nullptr;
    QuilSymbol *s = nullptr;
    if (si < syms.size() && li < lines.size()) {
      QuilLine *a = lines[li];
      QuilSymbol *b = syms[si];
      // Symbols win ties: a symbol and a line with the same file, segment and address come out
      // symbol first.
      int lineFirst = a->ln_file < b->sy_file || (a->ln_file == b->sy_file && a->ln_seg < b->sy_seg) ||
                      (a->ln_file == b->sy_file && a->ln_seg == b->sy_seg && a->ln_addr < b->sy_value);
      if (lineFirst) l = a;
      else s = b;
    } else if (li < lines.size()) {
      l = lines[li];
    } else {
      s = syms[si];
    }
    uint32_t file = l != nullptr ? l->ln_file : s->sy_file;
    // prevFile starts at 0 and file 0 sorts first, so its entries come before "%locals"; the first
    // other file number prints that line, once.
    if (file != prevFile) {
      if (!locals) fprintf(fp, "%%locals\n");
      locals = 1;
      // Names of files without entries are written too, so no number is skipped: entries in files
      // 1 and 3 print name 1, then names 2 and 3. The last name before an entry is the one the
      // reader takes as its file.
      for (; named < file; named++) {
        QuilFile *f = quil_file(named + 1);
        fprintf(fp, "%s\n", f != nullptr ? f->sf_name : "");
      }
      prevFile = file;
    }
    if (l != nullptr) {
      fprintf(fp, "%ld %lX %X", (long)l->ln_line, (unsigned long)l->ln_addr, l->ln_seg);
      if (l->ln_seg != 0) fprintf(fp, " %s", mb_segName(l->ln_seg));
      fputc('\n', fp);
      li++;
    } else {
      if (s->sy_flags & QSY_ABSOLUTE) {
        // Two words are enough: mb_dataLine takes an entry of fewer than four words as absolute.
        fprintf(fp, "%s %lX\n", s->sy_name, (unsigned long)s->sy_value);
      } else {
        fprintf(fp, "%s %lX %X", s->sy_name, (unsigned long)s->sy_value, s->sy_seg);
        if (s->sy_seg != 0) fprintf(fp, " %s", mb_segName(s->sy_seg));
        fputc('\n', fp);
      }
      si++;
    }
  }
  (void)name;
  return 1;
}
