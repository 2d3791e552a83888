// The QDB file reader: the linker's placement translated into the program
// model (see qlqdb.h).
#include "qlqdb.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "fileutils.h"
#include "qdb.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qlsdbread.h"
#include "set.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Translates a loaded QDB file into the program model. process_qdb_segments runs the steps in a
// fixed order because later ones look up what earlier ones added: symbols need psects and
// segments, splits need psects, data blocks flag symbols, and lines need psects and the grown
// segment table. The symbol and line steps both find segments through qq_index, which holds only
// while the segment table stays the same, so each of them rebuilds it first. The counter in
// quil_qdb runs on from one file to the next until quil_qdb_reset.
QuilQdbState quil_qdb;

void quil_qdb_reset(void) { quil_qdb = QuilQdbState{}; }

/* A bound symbol ("__L", "__H", "__B", "__I" and a rest) that the bounds of
** a psect make redundant. */
static int qq_dropBound(const char *name) {
  // Below four characters there is no rest after the letter. The length test also keeps the
  // terminator out of the strchr below, which would find it in the letter string.
  if (strlen(name) < 4 || strncmp(name, "__", 2) != 0 || strncmp(name, "__LOG", 5) == 0) return 0;
  if (strchr("BHIL", name[2]) == nullptr) return 0;
  const char *rest = name + 3;
  // All four letters are judged by the low and high pair: "__Btext" looks up "__Ltext" and
  // "__Htext" and is kept when either is absent.
  QdbSymbol *lo = qdb_find_symbol(stringcache_printf("__L%s", rest));
  QdbSymbol *hi = qdb_find_symbol(stringcache_printf("__H%s", rest));
  if (lo == nullptr || hi == nullptr) return 0;
  return quil_find_psect(rest) != nullptr || lo->qdbsym_value + hi->qdbsym_value == 0;
}

/* The segments by space and load address, with the running maximum of
** their ends, built for one step while the segment table does not change:
** the segments that hold an address are found by a binary search and a
** short walk back instead of a scan of the whole table per entry. */
struct QqSeg {
  uint64_t load, end;  /* end exclusive */
  uint32_t index;      /* position + 1 */
  uint64_t maxEnd;     /* the highest end of this and every earlier entry of the space */
};
static std::map<uint32_t, std::vector<QqSeg>> qq_index;

static void qq_buildIndex(void) {
  qq_index.clear();
  // A fake absolute segment is taken to sit at position 1, so starting at 2 keeps it out of the
  // lookups.
  uint32_t first = quil_model.fakeAbsSeg != 0 ? 2 : 1;
  for (uint32_t i = first; i <= vec_size(quil_model.segments); i++) {
    QuilSegment *sg = quil_segment(i);
    qq_index[sg->sg_space].push_back(QqSeg{sg->sg_load, sg->sg_load + sg->sg_size, i, 0});
  }
  for (auto &sp : qq_index) {
    std::vector<QqSeg> &v = sp.second;
    std::stable_sort(v.begin(), v.end(), [](const QqSeg &a, const QqSeg &b) { return a.load < b.load; });
    uint64_t m = 0;
    // Segments 0-100, 10-20 and 30-40 all get maxEnd 100. A lookup of 50 can then walk back over
    // the two short ones to the first, where their own ends would have stopped it too early.
    for (QqSeg &e : v) e.maxEnd = m = std::max(m, e.end);
  }
}

/* The last segment in table order (without the fake absolute one) of the
** space whose load range holds addr; 0 for none. */
static uint32_t qq_segmentFor(uint32_t space, uint64_t addr) {
  auto it = qq_index.find(space);
  if (it == qq_index.end()) return 0;
  const std::vector<QqSeg> &v = it->second;
  // Counts the entries that start at or below addr; the ones after them start too late to hold it.
  size_t k = (size_t)(std::upper_bound(v.begin(), v.end(), addr, [](uint64_t a, const QqSeg &e) { return a < e.load; }) -
                      v.begin());
  uint32_t best = 0;
  // maxEnd never falls from one entry to the next, so the first entry whose maxEnd is not above
  // addr ends the walk: nothing before it can reach addr. The walk does not stop at a hit, because
  // an earlier entry may have a higher table index.
  while (k-- > 0 && v[k].maxEnd > addr)
    if (addr < v[k].end && v[k].index > best) best = v[k].index;
  return best;
}

static void qq_psects(void) {
  Vector *v = qdb_get_psects();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbPsect *p = (QdbPsect *)vec_elementAt(v, i);
    QuilPsect *ps = quil_add_psect(p->qdbps_name, p->qdbps_space, p->qdbps_delta);
    // The flag is ored in, so flags the psect already has stay.
    if (strcmp(p->qdbps_class, "-") == 0) ps->ps_flags |= PDB_WRITE;
    quil_add_file(p->qdbps_obj);
    // The end is the address after the last one: link 100 with length 20 gives 100 to 120.
    quil_add_psect_range(ps, p->qdbps_link, p->qdbps_link + p->qdbps_length, p->qdbps_load, p->qdbps_obj);
  }
  vec_destroy(v);
}

static void qq_segments(void) {
  DB_TRACEF("process_qdb_segments ENTER");
  Vector *v = qdb_get_segments();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSegment *s = (QdbSegment *)vec_elementAt(v, i);
    QuilSegment rec = {};
    // The one-based position this record will take, in line with the numbers given to
    // quil_segment.
    rec.sg_index = vec_size(quil_model.segments) + 1;
    // The cast makes the product 64 bits wide. With a delta of 2, link address 0x1000 becomes
    // 0x2000, while the load address is taken unscaled.
    rec.sg_addr = (uint64_t)s->qdbseg_delta * s->qdbseg_link;
    rec.sg_load = s->qdbseg_file;
    rec.sg_size = (uint32_t)(s->qdbseg_delta * s->qdbseg_size);
    rec.sg_name = s->qdbseg_name;
    rec.sg_delta = s->qdbseg_delta;
    rec.sg_space = s->qdbseg_space;
    quil_add_segment(&rec);
  }
  vec_destroy(v);
  DB_TRACEF("process_qdb_segments EXIT");
}

// Needs the psects and segments in place. Class "ABS" sets the absolute flag, "-" leaves the
// symbol without a psect, and any other class is looked up by psect name; if that psect is unknown
// the value stays unscaled.
static void qq_symbols(void) {
  qq_buildIndex();
  Vector *v = qdb_get_symbols();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSymbol *q = (QdbSymbol *)vec_elementAt(v, i);
    if (qq_dropBound(q->qdbsym_name)) continue;
    QuilSymbol s = {};
    s.sy_name = q->qdbsym_name;
    s.sy_value = q->qdbsym_value;
    // Formed from the unscaled value, before the division below. With value 0x200, adjust 0x1000
    // and delta 2, sy_load is 0x1200 and sy_value ends as 0x100.
    s.sy_load = q->qdbsym_value + (uint64_t)q->qdbsym_adjust;
    s.sy_space = q->qdbsym_space;
    s.sy_file = quil_add_file(q->qdbsym_obj);
    if (strcmp(q->qdbsym_class, "ABS") == 0) {
      s.sy_flags = QSY_ABSOLUTE;
    } else if (strcmp(q->qdbsym_class, "-") != 0) {
      QuilPsect *ps = quil_find_psect(q->qdbsym_psect);
      if (ps != nullptr) {
        s.sy_psect = ps;
        // A delta of 0 counts as 1, which avoids a division by zero.
        s.sy_value = q->qdbsym_value / (ps->ps_delta != 0 ? ps->ps_delta : 1);
      }
    }
    if (s.sy_psect != nullptr || qdb_find_dabs(s.sy_name) != nullptr) s.sy_seg = qq_segmentFor(s.sy_space, s.sy_load);
    else s.sy_seg = quil_model.fakeAbsSeg;
    quil_add_symbol(s);
  }
  vec_destroy(v);
}

// Puts each child directly behind its parent in a doubly linked chain. If A is split into B and
// later into C, the chain reads A, C, B.
static void qq_splits(void) {
  Vector *v = qdb_get_splits();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbSplit *sp = (QdbSplit *)vec_elementAt(v, i);
    QuilPsect *parent = quil_find_psect(sp->qdbsp_parent);
    QuilPsect *child = quil_find_psect(sp->qdbsp_child);
    DB_ASSERT(parent != nullptr);
    DB_ASSERT(child != nullptr);
    // A psect split from itself is skipped because linking it would make it its own neighbour, and
    // a walk along the chain would not end.
    if (parent == nullptr || child == nullptr || parent == child) continue;
    // The old successor has to be read before the parent's link is overwritten, or the rest of the
    // chain would be lost.
    QuilPsect *next = parent->ps_split_next;
    child->ps_split_next = next;
    parent->ps_split_next = child;
    child->ps_split_prev = parent;
    if (next != nullptr) next->ps_split_prev = child;
  }
  vec_destroy(v);
}

static void qq_dabs(void) {
  Vector *v = qdb_get_dabs();
  for (uint32_t i = 0; i < vec_size(v); i++) {
    QdbDabs *d = (QdbDabs *)vec_elementAt(v, i);
    int labelled = strcmp(d->qdbd_label, "-") != 0;
    if (d->qdbd_size != 0 && quil_is_data_space(d->qdbd_space)) {
      QuilSegment rec = {};
      rec.sg_index = vec_size(quil_model.segments) + 1;
      // The counter moves only when an unlabelled block gets a segment, so blocks that are passed
      // over leave no gap in the numbers.
      rec.sg_name = labelled ? stringcache_printf("dabs$%s", d->qdbd_label) : stringcache_printf("dabs$%u", quil_qdb.unlabelled++);
      rec.sg_addr = rec.sg_load = d->qdbd_addr;
      rec.sg_size = d->qdbd_size;
      rec.sg_flags = PDB_WRITE | PDB_NOSPACE;
      rec.sg_delta = 1;
      rec.sg_space = d->qdbd_space;
      rec.sg_fixed = 1;
      quil_add_segment(&rec);
    }
    if (labelled)
      if (QuilSymbol *s = quil_find_symbol(d->qdbd_label)) s->sy_flags |= QSY_DABS;
  }
  vec_destroy(v);
}

static void qq_lines(void) {
  // The index from the symbol step is out of date here, since qq_dabs has added segments.
  qq_buildIndex();
  Vector *tabs = qdb_get_linetabs();
  for (uint32_t t = 0; t < vec_size(tabs); t++) {
    const char *obj = (const char *)vec_elementAt(tabs, t);
    quil_add_file(obj);
    SdbSymbol *mod = sdb_read_module(obj);
    Vector *lines = qdb_get_lines(obj);
    // Holds the source file of the last entry kept, and starts afresh for each object. Entries
    // from a.c, a.c, b.h and a.c count as three changes of file; skipped entries do not touch it.
    const char *prev = nullptr;
    for (uint32_t i = 0; i < vec_size(lines); i++) {
      QdbLine *q = (QdbLine *)vec_elementAt(lines, i);
      QuilPsect *ps = quil_find_psect(q->qdbln_psect);
      if (ps == nullptr || !quil_is_code_space(ps->ps_space)) continue;
      QuilLine l = {};
      l.ln_kind = 2;
      l.ln_line = q->qdbln_line;
      l.ln_addr = q->qdbln_addr;
      l.ln_file = quil_add_file(q->qdbln_file);
      l.ln_psect = ps;
      // The line address is scaled by the psect's delta to match the load ranges in the index:
      // 0x10 with delta 2 is looked up as 0x20.
      l.ln_seg = qq_segmentFor(ps->ps_space, q->qdbln_addr * ps->ps_delta);
      quil_add_line(l);
      if (prev == nullptr || strcmp(prev, q->qdbln_file) != 0) {
        if (mod != nullptr && mod->sdb_sclass == sc_asmodule) {
          sdb_add_filename(mod, q->qdbln_file, 0);
        } else if (fileid_is_asm_fid(fileid(q->qdbln_file))) {
          if (SdbSymbol *am = sdb_read_module(q->qdbln_file)) sdb_add_filename(am, q->qdbln_file, 0);
        }
      }
      prev = q->qdbln_file;
    }
    vec_destroy(lines);
  }
  vec_destroy(tabs);
}

int process_qdb_segments(FILE *fp, const char *name) {
  /* qdb_read closes the stream it reads, so it gets one of its own. */
  FILE *own = fp != nullptr ? fopen(name, "r") : nullptr;
  if (own == nullptr || !qdb_read(own, name)) return 0;
  qq_psects();
  qq_segments();
  qq_symbols();
  qq_splits();
  qq_dabs();
  // Has to stay ahead of qq_lines, whose index copies the segment table as it stands when that
  // step starts.
  map_data_list_to_segments();
  qq_lines();
  // The copied bounds would go out of date with the next added segment, so the index is not kept.
  qq_index.clear();
  return 1;
}

int quil_qdb_read(FILE *fp, const char *name) { return process_qdb_segments(fp, name); }
