// The converter's model of the linked program.
#include "qlmodel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "alert.h"
#include "hash.h"
#include "lists.h"
#include "osdep.h"
#include "qlopt.h"
#include "set.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Collects files, symbols, lines, psects, segments and image bytes into the global tables of
// quil_model, then ties them together in two late passes. Adders append zero-filled records to
// vectors and index them by name in hash tables. Segments pick up psect ranges as they are added,
// so psects have to be in place first. map_data_list_to_segments then cuts, merges and assigns the
// data blocks, and quil_complete_model builds the per-file arrays that the lookups by file and by
// source line depend on. quil_model_reset has to run before all of this.
QuilModel quil_model;

// Asking for at least one byte means a null result can stand for failure alone, so callers need no
// check of their own. The zero fill matters too: adders leave fields unset and count on 0 or null.
static void *qm_alloc(size_t n) {
  void *p = calloc(1, n ? n : 1);
  if (p == nullptr) alert_fatal(296);
  return p;
}

#define QM_SYM_BUCKETS 65521

// Spaces are stored as integers cast to pointers, so comparing the pointers orders the members by
// space number. quil_lowest_space relies on that order.
static int qm_spaceCmp(const void *a, const void *b) { return a == b ? 0 : (a < b ? -1 : 1); }

// The adders and finders use these tables unchecked, so none of them may be called before this has
// run. It also clears the mapped flag and the stray state, which lets the mapping run again on the
// new model.
void quil_model_reset(void) {
  QuilModel *m = &quil_model;
  m->files = vec_newSized(25);
  m->fileByName = hash_new(199, hash_stringNoCase, hash_stringNoCaseCompare);
  m->symbols = vec_newSized(100);
  /* The symbol tables are only looked up, never walked, so their bucket
     count shows in no output; a link of 10^5 symbols needs far more than the
     classic 2003 to keep lookups short. */
  m->symByName = hash_new(QM_SYM_BUCKETS, hash_string, hash_stringCompare);
  m->symByValue = hash_new(QM_SYM_BUCKETS, hash_identity, hash_ptrCompare);
  m->lines = vec_newSized(100);
  // Unlike the symbol tables this one is walked, when segments gather their ranges. Another bucket
  // count may therefore change the order of ranges that share a match address, because the later
  // sort is stable.
  m->psects = hash_new(123, hash_string, hash_stringCompare);
  m->segments = vec_newSized(25);
  m->data = vec_newSized(100);
  m->psectFlags = hash_new(199, hash_string, hash_stringCompare);
  m->psectFlagsGiven = 0;
  m->codeSpaces = set_new(qm_spaceCmp);
  m->dataSpaces = set_new(qm_spaceCmp);
  m->eepromSpaces = set_new(qm_spaceCmp);
  m->fakeAbsSeg = 0;
  m->codeDelta = 1;
  m->stray = nullptr;
  m->strayCount = 0;
  m->mapped = 0;
  m->segNames = hash_new(199, hash_string, hash_stringCompare);
}

/* The stored form of a file name: interned, extension removed under -e. */
static const char *qm_fileName(const char *name) {
  return quil_opt.stripExtensions ? stringcache_stripExtension(name) : stringcache_add(name);
}

/* ---- Files, symbols, lines, data ---- */

uint32_t quil_add_file(const char *name) {
  // The lookup uses the stored form of the name, so two names that differ just in extension become
  // one file under -e. A name seen before yields its old index and adds nothing.
  const char *n = qm_fileName(name);
  QuilFile *f = (QuilFile *)hash_lookup(quil_model.fileByName, n);
  if (f != nullptr) return f->sf_index;
  f = (QuilFile *)qm_alloc(sizeof *f);
  f->sf_name = n;
  vec_add(quil_model.files, f);
  // Taken after the append, so the first file gets 1 and quil_file can subtract one to reach the
  // vector slot.
  f->sf_index = vec_size(quil_model.files);
  hash_insert(quil_model.fileByName, n, f);
  return f->sf_index;
}

// The upper bound is not checked here; quil_complete_model tests the index against the file count
// before calling.
QuilFile *quil_file(uint32_t index) {
  return index == 0 ? nullptr : (QuilFile *)vec_elementAt(quil_model.files, index - 1);
}

// The name goes through the same conversion as in quil_add_file, otherwise a name with an
// extension would miss its entry under -e.
QuilFile *quil_find_file(const char *name) {
  return (QuilFile *)hash_lookup(quil_model.fileByName, qm_fileName(name));
}

// Stores a copy of the record, with a null name turned into an empty one. sy_file has to be final
// by now, because the count raised here for that file later sizes its symbol array and is checked
// against the symbols found.
QuilSymbol *quil_add_symbol(QuilSymbol rec) {
  QuilSymbol *s = (QuilSymbol *)qm_alloc(sizeof *s);
  *s = rec;
  s->sy_name = stringcache_add(rec.sy_name ? rec.sy_name : "");
  /* hash_insert never replaces, so the newest entry is put in front by hand. */
  hash_remove(quil_model.symByName, s->sy_name);
  hash_insert(quil_model.symByName, s->sy_name, s);
  // Names beginning with 'F' stay out of the lookup by value, though they can still be found by
  // name. No removal comes first here, so an earlier symbol with the same value is not displaced,
  // the opposite of the rule for names.
  if (s->sy_name[0] != 'F') hash_insert(quil_model.symByValue, (void *)(uintptr_t)s->sy_value, s);
  QuilFile *f = quil_file(s->sy_file);
  if (f != nullptr) f->sf_nsyms++;
  vec_add(quil_model.symbols, s);
  return s;
}

QuilSymbol *quil_find_symbol(const char *name) { return (QuilSymbol *)hash_lookup(quil_model.symByName, name); }

QuilSymbol *quil_find_symbol_at(uint64_t value) {
  return (QuilSymbol *)hash_lookup(quil_model.symByValue, (void *)(uintptr_t)value);
}

// Finds nothing until quil_complete_model has built sf_syms. The file name ignores case while the
// symbol name must match exactly, and the first match in table order wins.
QuilSymbol *quil_find_symbol_in_file(const char *file, const char *name) {
  QuilFile *f = quil_find_file(file);
  if (f == nullptr || f->sf_syms == nullptr) return nullptr;
  for (uint32_t i = 0; i < f->sf_nsyms; i++)
    if (strcmp(f->sf_syms[i]->sy_name, name) == 0) return f->sf_syms[i];
  return nullptr;
}

// Either output pointer may be null when the caller doesn't need that part. On a null symbol both
// outputs are left untouched, so the return value has to be tested before they are used.
static int qm_giveValue(const QuilSymbol *s, uint64_t *value, uint32_t *seg) {
  if (s == nullptr) return 0;
  if (value) *value = s->sy_value;
  if (seg) *seg = s->sy_seg;
  return 1;
}

int quil_symbol_value(const char *name, uint64_t *value, uint32_t *seg) {
  return qm_giveValue(quil_find_symbol(name), value, seg);
}

int quil_file_symbol_value(const char *file, const char *name, uint64_t *value, uint32_t *seg) {
  return qm_giveValue(quil_find_symbol_in_file(file, name), value, seg);
}

// ln_end is deliberately not taken from the record: it stays 0 until quil_complete_model derives
// it from the following entry. The file's line count raised here sizes sf_lines later.
QuilLine *quil_add_line(QuilLine rec) {
  QuilLine *l = (QuilLine *)qm_alloc(sizeof *l);
  l->ln_file = rec.ln_file;
  l->ln_addr = rec.ln_addr;
  l->ln_seg = rec.ln_seg;
  l->ln_kind = rec.ln_kind;
  l->ln_line = rec.ln_line;
  l->ln_psect = rec.ln_psect;
  QuilFile *f = quil_file(l->ln_file);
  if (f != nullptr) f->sf_nlines++;
  vec_add(quil_model.lines, l);
  return l;
}

// The block owns a private copy of the bytes, so the caller's buffer may be reused, or may even
// belong to another block, as it does in quil_split_data. A seg of 0 leaves the block for the
// mapping to place.
QuilData *quil_add_data(uint64_t addr, uint64_t len, const uint8_t *bytes, uint32_t seg) {
  QuilData *d = (QuilData *)qm_alloc(sizeof *d);
  d->da_addr = addr;
  d->da_len = len;
  d->da_data = (uint8_t *)qm_alloc((size_t)len);
  if (len) memcpy(d->da_data, bytes, (size_t)len);
  d->da_seg = seg;
  vec_add(quil_model.data, d);
  return d;
}

// For a block at 0x100 of length 0x10, n = 4 makes a new block 0x100-0x103 and leaves d at 0x104
// with length 0xC. With n = -4 the new block is 0x10C-0x10F and d keeps address 0x100 with length
// 0xC.
void quil_split_data(QuilData *d, int64_t n) {
  uint64_t m = (uint64_t)(n < 0 ? -n : n);
  DB_ASSERT(m <= d->da_len);
  // Cutting off nothing or the whole block changes nothing, so neither part can end up empty.
  if (m == 0 || m >= d->da_len) return;
  uint64_t rest = d->da_len - m;
  uint8_t *keep = (uint8_t *)qm_alloc((size_t)rest);
  QuilData *nd;
  if (n > 0) {
    // Segment 0 marks the cut-off part as unassigned. It lands at the end of the data list, where
    // the loop in map_data_list_to_segments reaches it later.
    nd = quil_add_data(d->da_addr, m, d->da_data, 0);
    memcpy(keep, d->da_data + m, (size_t)rest);
    d->da_addr += m;
  } else {
    nd = quil_add_data(d->da_addr + rest, m, d->da_data + rest, 0);
    memcpy(keep, d->da_data, (size_t)rest);
  }
  // The old buffer may go only now, since both the new block and keep were copied from it.
  free(d->da_data);
  d->da_data = keep;
  d->da_len = rest;
  DB_TRACEF("split off [%lX-%lX]", (unsigned long)nd->da_addr, (unsigned long)(nd->da_addr + nd->da_len - 1));
}

/* ---- Psects ---- */

void quil_note_psect_flags(const char *name, uint32_t flags) {
  const char *n = stringcache_add(name);
  hash_remove(quil_model.psectFlags, n);
  // Storing flags + 1 keeps an explicit flag value of 0 apart from a missing entry, which the
  // lookup reports as null. Flags 0 are stored as 1 and flags 5 as 6; quil_psect_flags_for
  // subtracts the one again.
  hash_insert(quil_model.psectFlags, n, (void *)(uintptr_t)(flags + 1));
  quil_model.psectFlagsGiven = 1;
}

int quil_psect_flags_given(void) { return quil_model.psectFlagsGiven; }

int quil_psect_flags_for(const char *name, uint32_t *flags) {
  uintptr_t v = (uintptr_t)hash_lookup(quil_model.psectFlags, name);
  if (v == 0) return 0;
  if (flags) *flags = (uint32_t)(v - 1);
  return 1;
}

// Flags recorded by quil_note_psect_flags take precedence, and dflt applies just to psects that
// were not named there.
void quil_set_psect_flags(QuilPsect *ps, uint32_t dflt) {
  uint32_t f;
  ps->ps_flags = quil_psect_flags_for(ps->ps_name, &f) ? f : dflt;
}

QuilPsect *quil_find_psect(const char *name) { return (QuilPsect *)hash_lookup(quil_model.psects, name); }

// Adding a known name returns the existing psect, which must agree in space and delta; its flags
// and ranges are left alone.
QuilPsect *quil_add_psect(const char *name, uint32_t space, uint32_t delta) {
  QuilPsect *ps = quil_find_psect(name);
  if (ps != nullptr) {
    DB_ASSERT(ps->ps_space == space && ps->ps_delta == delta);
    return ps;
  }
  ps = (QuilPsect *)qm_alloc(sizeof *ps);
  ps->ps_name = stringcache_add(name);
  ps->ps_space = space;
  ps->ps_delta = delta;
  ps->ps_ranges = vec_new();
  uint32_t f;
  // Flags are settled once, at creation. Recorded flags and the set of data spaces therefore have
  // to be filled in beforehand, or the psect gets the default for a space that is not data.
  if (quil_psect_flags_for(ps->ps_name, &f)) {
    ps->ps_flags = f;
  } else if (quil_is_data_space(space)) {
    ps->ps_flags = PDB_WRITE | PDB_NOSPACE;
    DB_TRACEF("flags => PDB_WRITE|PDB_NOSPACE");
  } else {
    ps->ps_flags = PDB_WRITE;
    DB_TRACEF("flags => PDB_WRITE");
  }
  hash_insert(quil_model.psects, ps->ps_name, ps);
  return ps;
}

// Addresses are scaled by the psect's delta and the exclusive end becomes inclusive. With delta 2,
// lo 0x100 and end 0x180 give rg_lo 0x200 and rg_hi 0x2FF. When lo equals end, rg_hi + 1 - rg_lo
// is 0, which add_seg_range takes as empty and skips.
QuilRange *quil_add_psect_range(QuilPsect *ps, uint64_t lo, uint64_t end, uint64_t load, const char *module) {
  QuilRange *r = (QuilRange *)qm_alloc(sizeof *r);
  r->rg_lo = ps->ps_delta * lo;
  r->rg_hi = ps->ps_delta * end - 1;
  r->rg_load = ps->ps_delta * load;
  r->rg_module = stringcache_add(module ? module : "");
  r->rg_psect = ps;
  vec_add(ps->ps_ranges, r);
  DB_TRACEF("quil_add_psect_range(%lX-%lX) -> psect(%s)", (unsigned long)r->rg_lo, (unsigned long)r->rg_hi, ps->ps_name);
  return r;
}

/* The single range of a psect, made {0, all ones, 0} when it has none. */
static QuilRange *qm_single(QuilPsect *ps) {
  // Getters come through here as well, so merely reading the bounds of a psect without ranges adds
  // one and raises its range count. The length of this default range wraps to 0, so segments do
  // not gather it until a bound is set.
  if (vec_size(ps->ps_ranges) == 0) {
    QuilRange *r = (QuilRange *)qm_alloc(sizeof *r);
    r->rg_hi = ~(uint64_t)0;
    r->rg_module = stringcache_add("");
    r->rg_psect = ps;
    vec_add(ps->ps_ranges, r);
  }
  return (QuilRange *)vec_elementAt(ps->ps_ranges, 0);
}

// These accessors work on the first range and store or return values as they are, without the
// delta scaling that quil_add_psect_range applies.
void quil_psect_set_lo(QuilPsect *ps, uint64_t v) { qm_single(ps)->rg_lo = v; }
void quil_psect_set_hi(QuilPsect *ps, uint64_t v) { qm_single(ps)->rg_hi = v; }
void quil_psect_set_load(QuilPsect *ps, uint64_t v) { qm_single(ps)->rg_load = v; }
uint64_t quil_psect_lo(QuilPsect *ps) { return qm_single(ps)->rg_lo; }
uint64_t quil_psect_hi(QuilPsect *ps) { return qm_single(ps)->rg_hi; }
uint64_t quil_psect_load(QuilPsect *ps) { return qm_single(ps)->rg_load; }

uint32_t quil_psect_range_count(const QuilPsect *ps) { return vec_size(ps->ps_ranges); }
QuilRange *quil_psect_range(const QuilPsect *ps, uint32_t i) { return (QuilRange *)vec_elementAt(ps->ps_ranges, i); }

// The address is in address units and is scaled by the delta before it is compared with the stored
// bounds, both of which are inclusive.
QuilRange *quil_find_psect_range(const QuilPsect *ps, uint64_t address, int allowEnd) {
  uint64_t a = address * ps->ps_delta;
  uint32_t n = vec_size(ps->ps_ranges);
  for (uint32_t i = 0; i < n; i++) {
    QuilRange *r = quil_psect_range(ps, i);
    if (r->rg_lo <= a && a <= r->rg_hi) return r;
  }
  // The end address is tried in a second pass so that a range really holding the address wins.
  // With ranges 0-F and 10-1F and delta 1, address 10 gives the second; the first is returned for
  // it just when no range contains 10.
  if (allowEnd)
    for (uint32_t i = 0; i < n; i++) {
      QuilRange *r = quil_psect_range(ps, i);
      if (r->rg_hi + 1 == a) return r;
    }
  return nullptr;
}

/* ---- Spaces ---- */

static int qm_inSet(Set *s, uint32_t space) { return set_contains(s, (void *)(uintptr_t)space); }
int quil_is_code_space(uint32_t space) { return qm_inSet(quil_model.codeSpaces, space); }
int quil_is_data_space(uint32_t space) { return qm_inSet(quil_model.dataSpaces, space); }
int quil_is_eeprom_space(uint32_t space) { return qm_inSet(quil_model.eepromSpaces, space); }
// A null segment belongs to no kind of space, so the index forms below can be given 0 and simply
// answer no.
int quil_is_code_seg(const QuilSegment *sg) { return sg != nullptr && quil_is_code_space(sg->sg_space); }
int quil_is_data_seg(const QuilSegment *sg) { return sg != nullptr && quil_is_data_space(sg->sg_space); }
int quil_is_eeprom_seg(const QuilSegment *sg) { return sg != nullptr && quil_is_eeprom_space(sg->sg_space); }
int quil_is_code_index(uint32_t seg) { return quil_is_code_seg(quil_segment(seg)); }
int quil_is_data_index(uint32_t seg) { return quil_is_data_seg(quil_segment(seg)); }
int quil_is_eeprom_index(uint32_t seg) { return quil_is_eeprom_seg(quil_segment(seg)); }

uint32_t quil_lowest_space(Set *s) {
  /* Iterations give the small members in ascending order. */
  return set_isEmpty(s) ? 0 : (uint32_t)(uintptr_t)set_anyMember(s);
}

/* ---- Segments ---- */

QuilSegment *quil_segment(uint32_t index) {
  return index == 0 ? nullptr : (QuilSegment *)vec_elementAt(quil_model.segments, index - 1);
}

// The name table settles misses at once. A hit is resolved by walking the vector, so the result is
// the first segment of that name in table order.
QuilSegment *quil_find_segment(const char *name) {
  if (!hash_haskey(quil_model.segNames, name)) return nullptr;
  uint32_t n = vec_size(quil_model.segments);
  for (uint32_t i = 0; i < n; i++) {
    QuilSegment *sg = quil_segment(i + 1);
    if (strcmp(sg->sg_name, name) == 0) return sg;
  }
  return nullptr;
}

// Tries base, then base_1, base_2 and so on until one is free. The name is not reserved here; it
// counts as taken once a segment with it is appended.
const char *quil_unique_segment_name(const char *base) {
  if (!hash_haskey(quil_model.segNames, base)) return stringcache_add(base);
  for (uint32_t k = 1;; k++) {
    const char *n = stringcache_printf("%s_%u", base, k);
    if (!hash_haskey(quil_model.segNames, n)) return n;
  }
}

// The table holds how often each name was asked for, kept in the pointer value itself. Three
// requests for "foo" give "foo", "foo1" and "foo2", while the counter goes 1, 2, 3.
const char *quil_unique_symbol_name(HashTable *table, const char *name) {
  const char *n = stringcache_add(name);
  uintptr_t count = (uintptr_t)hash_lookup(table, n);
  if (count == 0) {
    hash_insert(table, n, (void *)(uintptr_t)1);
    return n;
  }
  // hash_insert does not replace an entry, so the old counter has to be removed before the raised
  // one goes in.
  hash_remove(table, n);
  hash_insert(table, n, (void *)(count + 1));
  return stringcache_printf("%s%d", n, (int)count);
}

// Scales the value by unit and returns the one-based table position of the first segment that
// carries index seg and whose link addresses contain it. If there is none, seg comes back
// unchanged. The search is needed because sg_index is copied from the caller's record and is not
// checked against the position.
uint32_t quil_segment_of(uint64_t value, uint32_t seg, uint32_t unit) {
  uint64_t a = value * unit;
  uint32_t n = vec_size(quil_model.segments);
  for (uint32_t i = 0; i < n; i++) {
    QuilSegment *sg = quil_segment(i + 1);
    if (sg->sg_index == seg && sg->sg_addr <= a && a < sg->sg_addr + sg->sg_size) return i + 1;
  }
  return seg;
}

/* Appends a segment to the table and notes its name. */
static QuilSegment *qm_appendSegment(const QuilSegment *rec) {
  QuilSegment *sg = (QuilSegment *)qm_alloc(sizeof *sg);
  *sg = *rec;
  sg->sg_name = stringcache_add(rec->sg_name ? rec->sg_name : "");
  // The structure copy also took over the record's list pointer, so a new list is made to keep the
  // two from sharing one.
  sg->sg_ranges = vec_new();
  vec_add(quil_model.segments, sg);
  hash_put(quil_model.segNames, sg->sg_name, sg);
  return sg;
}

// Whichever address is chosen here is compared with the segment's load range, and the same choice
// orders the ranges in add_seg_internal; both have to use this function to agree.
static uint64_t qm_matchAddr(const QuilRange *r) { return r->rg_psect->ps_linkmatch ? r->rg_lo : r->rg_load; }

// A segment range refers to its psect range by position, so ranges may be appended to a psect but
// not removed or reordered afterwards.
static QuilRange *qm_srRange(const QuilSegRange *sr) { return quil_psect_range(sr->sr_psect, sr->sr_index); }

struct QmGather {
  QuilSegment *sg;
};

/* Adds the ranges of one psect that lie inside the segment. */
static int add_seg_range(void *ctx, void *key, void *value) {
  QuilSegment *sg = ((QmGather *)ctx)->sg;
  QuilPsect *ps = (QuilPsect *)value;
  DB_TRACEF("sp = [%u]\"%s\", pp = \"%s\"", sg->sg_index, sg->sg_name, ps->ps_name);
  if ((ps->ps_flags & PDB_FLAG8) || ps->ps_space != sg->sg_space) return 0;
  uint32_t n = vec_size(ps->ps_ranges);
  for (uint32_t i = 0; i < n; i++) {
    QuilRange *r = quil_psect_range(ps, i);
    uint64_t len = r->rg_hi + 1 - r->rg_lo;
    uint64_t a = qm_matchAddr(r);
    // A range must lie wholly inside the segment; one that sticks out is left out, not cut. For a
    // segment loaded at 0x100 with size 0x80, a range of 0x80 at 0x100 fits, but one of 0x20 at
    // 0x170 ends at 0x190 and is skipped.
    if (len == 0 || a < sg->sg_load || a + len > sg->sg_load + sg->sg_size) continue;
    QuilSegRange *sr = (QuilSegRange *)qm_alloc(sizeof *sr);
    sr->sr_psect = ps;
    sr->sr_index = i;
    vec_add(sg->sg_ranges, sr);
    DB_TRACEF("  ADD RANGE: \"%s\" @[%lX-%lX][%lX+%lX]", ps->ps_name, (unsigned long)r->rg_lo, (unsigned long)r->rg_hi,
              (unsigned long)r->rg_load, (unsigned long)len);
  }
  return 0;
}

static void qm_traceSegment(const QuilSegment *sg) {
  if (!(zeldebug_flags & ZDB_TRACE)) return;
  DB_TRACEF("SEGMENT: \"%s\" @[%lX-%lX] space[%u] flags[%s] delta[%u]", sg->sg_name, (unsigned long)sg->sg_addr,
            (unsigned long)(sg->sg_addr + sg->sg_size - 1), sg->sg_space, space_flags_string(sg->sg_flags), sg->sg_delta);
  uint32_t n = vec_size(sg->sg_ranges);
  for (uint32_t i = 0; i < n; i++) {
    QuilRange *r = qm_srRange((QuilSegRange *)vec_elementAt(sg->sg_ranges, i));
    DB_TRACEF("  RANGE: \"%s\" @[%lX-%lX] flags[%s]", r->rg_psect->ps_name, (unsigned long)r->rg_lo,
              (unsigned long)r->rg_hi, space_flags_string(r->rg_psect->ps_flags));
  }
}

// Returns null when the name is taken, otherwise the first segment made, even if changes of flags
// created more behind it. A fixed segment is stored exactly as given, with no gathering, cutting
// or new size.
QuilSegment *add_seg_internal(int gather, const QuilSegment *rec) {
  if (quil_find_segment(rec->sg_name ? rec->sg_name : "") != nullptr) return nullptr;
  QuilSegment *sg = qm_appendSegment(rec);
  DB_TRACEF("SEGMENT: \"%s\" @[%lX-%lX][%lX+%lX] space[%u] flags[%s] delta[%u]", sg->sg_name, (unsigned long)sg->sg_addr,
            (unsigned long)(sg->sg_addr + sg->sg_size - 1), (unsigned long)sg->sg_load, (unsigned long)sg->sg_size,
            sg->sg_space, space_flags_string(sg->sg_flags), sg->sg_delta);
  if (sg->sg_fixed) return sg;
  if (gather) {
    QmGather g = {sg};
    hash_walk(quil_model.psects, &g, add_seg_range);
  }
  // Without gathering the list is still empty here, so the segment keeps the size and flags of its
  // record. split_segment depends on this when it adds pieces.
  uint32_t n = vec_size(sg->sg_ranges);
  if (n == 0) return sg;
  std::vector<QuilSegRange *> rs(n);
  for (uint32_t i = 0; i < n; i++) rs[i] = (QuilSegRange *)vec_elementAt(sg->sg_ranges, i);
  std::stable_sort(rs.begin(), rs.end(),
                   [](QuilSegRange *a, QuilSegRange *b) { return qm_matchAddr(qm_srRange(a)) < qm_matchAddr(qm_srRange(b)); });
  // The ranges are handed out again below, possibly to several segments, so the list starts over
  // from empty.
  vec_removeAll(sg->sg_ranges);
  QuilSegment *cur = sg;
  cur->sg_flags = rs[0]->sr_psect->ps_flags;
  cur->sg_size = 0;
  for (QuilSegRange *sr : rs) {
    QuilRange *r = qm_srRange(sr);
    // The comparison is with the segment being filled, not with earlier ones, so ranges with flags
    // 1, 2, 1 end up in three segments. Each size is the sum of its range lengths: 0x20 and 0x10
    // with equal flags give 0x30.
    if (sr->sr_psect->ps_flags != cur->sg_flags) {
      QuilSegment nr = {};
      // One more than the present count is the table position the new segment is about to get,
      // which keeps sg_index usable with quil_segment.
      nr.sg_index = vec_size(quil_model.segments) + 1;
      nr.sg_addr = r->rg_lo;
      nr.sg_load = r->rg_load;
      nr.sg_flags = sr->sr_psect->ps_flags;
      nr.sg_delta = cur->sg_delta;
      nr.sg_space = cur->sg_space;
      nr.sg_fixed = cur->sg_fixed;
      nr.sg_name = quil_unique_segment_name(sr->sr_psect->ps_name);
      cur = qm_appendSegment(&nr);
    }
    vec_add(cur->sg_ranges, sr);
    cur->sg_size += r->rg_hi + 1 - r->rg_lo;
  }
  return sg;
}

QuilSegment *quil_add_segment(const QuilSegment *rec) { return add_seg_internal(1, rec); }

/* ---- Mapping data to segments ---- */

/* The segments that existed when the mapping started, by load address, with
** the running maximum of their ends, so that the segments overlapping a block
** are found by a binary search and a short walk back. */
struct QmIndex {
  std::vector<QuilSegment *> byLoad;
  std::vector<uint64_t> maxEnd;
  std::vector<uint32_t> pos; /* table position of each */
};

static void qm_buildIndex(QmIndex *ix) {
  uint32_t n = vec_size(quil_model.segments);
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < n; i++) {
    QuilSegment *sg = quil_segment(i + 1);
    // Empty segments and those marked PDB_NOSPACE can hold no image bytes, so leaving them out
    // here keeps blocks from being assigned to them.
    if (!(sg->sg_flags & PDB_NOSPACE) && sg->sg_size != 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](uint32_t a, uint32_t b) { return quil_segment(a + 1)->sg_load < quil_segment(b + 1)->sg_load; });
  uint64_t run = 0;
  for (uint32_t i : order) {
    QuilSegment *sg = quil_segment(i + 1);
    ix->byLoad.push_back(sg);
    ix->pos.push_back(i);
    // Long segments may enclose later ones, so ends are not ascending. The running maximum is, and
    // that is what tells the backward walk when nothing further down can reach the block.
    run = std::max(run, sg->sg_load + sg->sg_size);
    ix->maxEnd.push_back(run);
  }
}

/* Table position of the first indexed segment holding a byte of [a, e). */
static int64_t qm_firstOverlap(const QmIndex *ix, uint64_t a, uint64_t e) {
  /* Segments with sg_load < e. */
  size_t k = (size_t)(std::lower_bound(ix->byLoad.begin(), ix->byLoad.end(), e,
                                       [](QuilSegment *s, uint64_t v) { return s->sg_load < v; }) -
                      ix->byLoad.begin());
  int64_t best = -1;
  // With segments 0-FF, 10-1F and 30-3F each maxEnd is 0x100, so a block at 0x50 walks back over
  // all three and matches the first. Once maxEnd is not above a, every remaining segment ends at
  // or before the block and the walk stops.
  while (k > 0 && ix->maxEnd[k - 1] > a) {
    k--;
    QuilSegment *sg = ix->byLoad[k];
    // Among overlapping segments the lowest table position wins, not the nearest address, so the
    // walk must go on after a first match.
    if (sg->sg_load + sg->sg_size > a && (best < 0 || ix->pos[k] < (uint64_t)best)) best = ix->pos[k];
  }
  return best;
}

// Applies the index's conditions directly to one segment. It serves the stray segments, which are
// created after the index was built.
static int qm_overlaps(const QuilSegment *sg, uint64_t a, uint64_t e) {
  return !(sg->sg_flags & PDB_NOSPACE) && sg->sg_size != 0 && sg->sg_load < e && a < sg->sg_load + sg->sg_size;
}

/* Cuts the block to the segment and assigns it. */
static void qm_assign(QuilData *d, QuilSegment *sg) {
  // Say the segment loads at 0x100-0x1FF and the block is 0xF0 with length 0x200. The first cut
  // removes 0x10 bytes in front, the second the last 0xF0, leaving 0x100-0x1FF. The second test
  // has to read the block again because the first cut changes it. The caller guarantees an
  // overlap, so something always remains.
  uint64_t L = sg->sg_load, E = sg->sg_load + sg->sg_size;
  if (d->da_addr < L) quil_split_data(d, (int64_t)(L - d->da_addr));
  if (d->da_addr + d->da_len > E) quil_split_data(d, -(int64_t)(d->da_addr + d->da_len - E));
  // Later steps pass da_seg to quil_segment as a table index, so sg_index has to match the
  // segment's position in the table.
  d->da_seg = sg->sg_index;
  DB_TRACEF("data [%lX-%lX] -> seg[%s,%lX-%lX]\n", (unsigned long)d->da_addr, (unsigned long)(d->da_addr + d->da_len - 1),
            sg->sg_name, (unsigned long)L, (unsigned long)(E - 1));
}

static void qm_toStray(QuilData *d) {
  QuilModel *m = &quil_model;
  // Just the latest stray can be extended, and only by a block starting exactly at its end. Blocks
  // 0x100+0x10 and 0x110+0x10 share one stray of size 0x20, and a following block at 0x200 opens
  // another.
  if (m->stray != nullptr && d->da_addr == m->stray->sg_load + m->stray->sg_size) {
    m->stray->sg_size += d->da_len;
    d->da_seg = m->stray->sg_index;
    return;
  }
  QuilSegment rec = {};
  rec.sg_index = vec_size(m->segments) + 1;
  rec.sg_name = stringcache_printf("_stray_data_%u_", m->strayCount++);
  rec.sg_addr = rec.sg_load = d->da_addr;
  rec.sg_size = d->da_len;
  rec.sg_flags = PDB_WRITE;
  rec.sg_delta = m->codeDelta;
  rec.sg_space = quil_lowest_space(m->codeSpaces);
  m->stray = qm_appendSegment(&rec);
  d->da_seg = m->stray->sg_index;
}

// The sort hands over pointers to the vector's elements, which are themselves pointers, hence the
// double step. Segment comes before address so that each segment's blocks form one run, as
// qm_merge and ensure_contiguous_data require.
static int qm_dataCmp(const void *pa, const void *pb) {
  const QuilData *a = *(QuilData *const *)pa, *b = *(QuilData *const *)pb;
  if (a->da_seg != b->da_seg) return a->da_seg < b->da_seg ? -1 : 1;
  if (a->da_addr != b->da_addr) return a->da_addr < b->da_addr ? -1 : 1;
  return 0;
}

/* Sorts the blocks and joins each one that continues the last kept block of its segment. */
static void qm_merge(void) {
  Vector *old = quil_model.data;
  vec_sort(old, qm_dataCmp);
  uint32_t n = vec_size(old);
  std::vector<QuilData *> ds(n);
  for (uint32_t i = 0; i < n; i++) ds[i] = (QuilData *)vec_elementAt(old, i);
  Vector *out = vec_newSized(100);
  for (uint32_t i = 0; i < n;) {
    /* A run of blocks that each start where the previous one ends. */
    uint32_t j = i + 1;
    uint64_t len = ds[i]->da_len;
    while (j < n && ds[j]->da_seg == ds[i]->da_seg && ds[j]->da_addr == ds[i]->da_addr + len) len += ds[j++]->da_len;
    QuilData *keep = ds[i];
    // A block with no continuation keeps its buffer. Otherwise the bytes of the run are copied
    // into one new buffer, and blocks separated by a gap or overlapping stay apart.
    if (j > i + 1) {
      uint8_t *bytes = (uint8_t *)qm_alloc((size_t)len);
      uint64_t at = 0;
      for (uint32_t k = i; k < j; k++) {
        memcpy(bytes + at, ds[k]->da_data, (size_t)ds[k]->da_len);
        at += ds[k]->da_len;
        free(ds[k]->da_data);
        // The absorbed records are freed, so a pointer got from quil_add_data must not be used
        // after the mapping.
        if (k > i) free(ds[k]);
      }
      keep->da_data = bytes;
      keep->da_len = len;
    }
    vec_add(out, keep);
    i = j;
  }
  vec_destroy(old);
  quil_model.data = out;
}

/* Cuts a segment into one piece per block ("name$k"). */
static void split_segment(QuilSegment *sg, QuilData **blocks, uint32_t count) {
  // A single block of the segment's full size needs no cut, and the segment keeps its name.
  if (count == 1 && blocks[0]->da_len == sg->sg_size) return;
  DB_TRACEF("seg[%s] has these data blocks", sg->sg_name);
  uint32_t pos = 0;
  while (quil_segment(pos + 1) != sg) pos++;
  Vector *ranges = sg->sg_ranges;
  const char *oldName = sg->sg_name;
  uint64_t oldAddr = sg->sg_addr, oldLoad = sg->sg_load;
  // The old name leaves the table because piece 0 takes over this segment's slot under the name
  // "name$0".
  hash_remove(quil_model.segNames, oldName);
  for (uint32_t k = 0; k < count; k++) {
    QuilData *d = blocks[k];
    DB_TRACEF("%-3u) addr[%lx] size[%lx]", k, (unsigned long)d->da_addr, (unsigned long)d->da_len);
    QuilSegment rec = {};
    rec.sg_name = stringcache_printf("%s$%u", oldName, k);
    // Each piece keeps the distance between link and load address. If the segment links at 0 and
    // loads at 0x1000, the piece for a block at 0x1010 links at 0x10.
    rec.sg_addr = d->da_addr + oldAddr - oldLoad;
    rec.sg_load = d->da_addr;
    rec.sg_size = d->da_len;
    rec.sg_flags = sg->sg_flags;
    rec.sg_delta = sg->sg_delta;
    rec.sg_space = sg->sg_space;
    // Piece 0 inherits the old index, so its block and anything else that refers to the segment by
    // index stay valid; later pieces get the next free position.
    rec.sg_index = k == 0 ? sg->sg_index : vec_size(quil_model.segments) + 1;
    QuilSegment *piece = add_seg_internal(0, &rec);
    if (piece == nullptr) { /* a piece of that name exists already */
      // When piece 0 cannot be added the old segment stays in its slot, so its name is entered
      // again.
      if (k == 0) hash_put(quil_model.segNames, oldName, sg);
      continue;
    }
    vec_destroy(piece->sg_ranges);
    // All pieces point to the old segment's one list, so changing or destroying it through one
    // piece would affect the others.
    piece->sg_ranges = ranges;
    DB_TRACEF("     seg: %s", piece->sg_name);
    if (k == 0) {
      // add_seg_internal appended the piece at the end. It is taken off there and put into the old
      // slot, so the table does not grow and the index it inherited matches its position.
      vec_pop(quil_model.segments);
      vec_setAt(quil_model.segments, piece, pos);
      if (quil_model.stray == sg) quil_model.stray = piece;
    } else {
      d->da_seg = piece->sg_index;
    }
  }
}

static void ensure_contiguous_data(void) {
  uint32_t n = vec_size(quil_model.data);
  // With fewer than two blocks in the whole list no segment is cut.
  if (n < 2) return;
  std::vector<QuilData *> ds(n);
  for (uint32_t i = 0; i < n; i++) ds[i] = (QuilData *)vec_elementAt(quil_model.data, i);
  uint32_t same = 0;
  for (uint32_t i = 0; i < n;) {
    // The end of the run is found before the split, since splitting gives the run's later blocks
    // new segment indexes. The list must already be sorted by segment.
    uint32_t j = i + 1;
    while (j < n && ds[j]->da_seg == ds[i]->da_seg) j++;
    QuilSegment *sg = quil_segment(ds[i]->da_seg);
    if (sg != nullptr) split_segment(sg, &ds[i], j - i);
    if (j - i > 1) same++;
    i = j;
  }
  DB_TRACEF("same_segs = %u", same);
}

static void qm_report(uint64_t total) {
  uint32_t nd = vec_size(quil_model.data), ns = vec_size(quil_model.segments);
  // Flushing first keeps earlier standard output ahead of this report when both streams go to the
  // same place.
  fflush(stdout);
  fprintf(stderr, "\nData blocks: %u, total size %lX\n", nd, (unsigned long)total);
  if (quil_opt.verbosity >= 2)
    for (uint32_t i = 0; i < nd; i++) {
      QuilData *d = (QuilData *)vec_elementAt(quil_model.data, i);
      fprintf(stderr, "\t%lX-%lX", (unsigned long)d->da_addr, (unsigned long)(d->da_addr + d->da_len - 1));
      QuilSegment *sg = quil_segment(d->da_seg);
      if (sg != nullptr) fprintf(stderr, " %s\n", sg->sg_name);
      else fprintf(stderr, " seg %d\n", (int)d->da_seg - 1);
    }
  fprintf(stderr, "\nSegments: %u\n", ns);
  for (uint32_t i = 0; i < ns; i++) {
    QuilSegment *sg = quil_segment(i + 1);
    fprintf(stderr, "\t%-*s %lX", 0, sg->sg_name, (unsigned long)sg->sg_addr);
    if (sg->sg_size != 0) fprintf(stderr, "-%lX", (unsigned long)(sg->sg_addr + sg->sg_size - 1));
    if (sg->sg_load != sg->sg_addr) fprintf(stderr, " Load@%lX", (unsigned long)sg->sg_load);
    fprintf(stderr, "\n");
  }
  fprintf(stderr, "\n");
}

void map_data_list_to_segments(void) {
  QuilModel *m = &quil_model;
  // An empty block list does not count as a run, so a later call can still do the mapping. After a
  // real run, blocks added later stay unassigned.
  if (m->mapped || vec_size(m->data) == 0) return;
  m->mapped = 1;
  uint64_t total = 0;
  // Summed before any cutting; splitting moves bytes between blocks without changing the total.
  for (uint32_t i = 0; i < vec_size(m->data); i++) total += ((QuilData *)vec_elementAt(m->data, i))->da_len;
  DB_TRACEF("datals: size[%d]", (int)vec_size(m->data));
  DB_TRACEF("seg_list before");
  if (zeldebug_flags & ZDB_TRACE)
    for (uint32_t i = 0; i < vec_size(m->segments); i++) qm_traceSegment(quil_segment(i + 1));
  QmIndex ix;
  qm_buildIndex(&ix);
  uint32_t firstStray = vec_size(m->segments); /* segments from here on are strays made below */
  /* The list grows while it is walked: the cut-off parts are visited too. */
  for (uint32_t i = 0; i < vec_size(m->data); i++) {
    QuilData *d = (QuilData *)vec_elementAt(m->data, i);
    // A block that a reader has already tied to a segment is neither cut nor moved here.
    if (d->da_seg != 0) continue;
    DB_TRACEF("data record [%lX-%lX]", (unsigned long)d->da_addr, (unsigned long)(d->da_addr + d->da_len - 1));
    uint64_t a = d->da_addr, e = d->da_addr + d->da_len;
    // An empty block overlaps nothing and goes straight to the strays.
    int64_t p = d->da_len ? qm_firstOverlap(&ix, a, e) : -1;
    QuilSegment *sg = p >= 0 ? quil_segment((uint32_t)p + 1) : nullptr;
    /* Strays come after every indexed segment in table order. */
    for (uint32_t s = firstStray; sg == nullptr && d->da_len && s < vec_size(m->segments); s++)
      if (qm_overlaps(quil_segment(s + 1), a, e)) sg = quil_segment(s + 1);
    if (sg != nullptr) qm_assign(d, sg);
    else qm_toStray(d);
  }
  // The order matters: merging first sorts the list and joins neighbours, so segments are not cut
  // between blocks that continue each other.
  qm_merge();
  ensure_contiguous_data();
  /* Growing: a segment covers its first block (the list is by segment, then address). */
  std::vector<QuilData *> firstOf;
  for (uint32_t i = 0; i < vec_size(m->data); i++) {
    QuilData *d = (QuilData *)vec_elementAt(m->data, i);
    DB_TRACEF("data[%u]: seg[%d]", i, (int)d->da_seg);
    if (d->da_seg >= firstOf.size()) firstOf.resize(d->da_seg + 1, nullptr);
    // The list is sorted by address within a segment, so the first block met is the lowest one.
    if (firstOf[d->da_seg] == nullptr) firstOf[d->da_seg] = d;
  }
  for (uint32_t s = 0; s < vec_size(m->segments); s++) {
    QuilSegment *sg = quil_segment(s + 1);
    QuilData *d = sg->sg_index < firstOf.size() ? firstOf[sg->sg_index] : nullptr;
    if (d == nullptr) continue;
    // Link and load address move down together. With link 0x500, load 0x100 and size 0x20, a first
    // block at 0xF0 of length 0x40 gives link 0x4F0 and load 0xF0, and the size below becomes
    // 0x40.
    if (d->da_addr < sg->sg_load && d->da_len != 0) {
      sg->sg_addr -= sg->sg_load - d->da_addr;
      sg->sg_load = d->da_addr;
    }
    sg->sg_size = std::max(sg->sg_size, d->da_addr + d->da_len - sg->sg_load);
  }
  DB_TRACEF("seg_list after");
  if (zeldebug_flags & ZDB_TRACE)
    for (uint32_t i = 0; i < vec_size(m->segments); i++) qm_traceSegment(quil_segment(i + 1));
  if (quil_opt.verbosity >= 1) qm_report(total);
}

/* ---- Completing the model ---- */

void quil_complete_model(void) {
  QuilModel *m = &quil_model;
  uint32_t nl = vec_size(m->lines);
  std::vector<QuilLine *> ls(nl);
  for (uint32_t i = 0; i < nl; i++) ls[i] = (QuilLine *)vec_elementAt(m->lines, i);
  if (nl > 0) {
    // Line ends need address order, while the per-file arrays are filled in table order, so the
    // sort works on a copy.
    std::vector<QuilLine *> sorted = ls;
    std::stable_sort(sorted.begin(), sorted.end(), [](QuilLine *a, QuilLine *b) {
      if (a->ln_addr != b->ln_addr) return a->ln_addr < b->ln_addr;
      if (a->ln_line != b->ln_line) return a->ln_line < b->ln_line;
      return a->ln_file < b->ln_file;
    });
    for (uint32_t i = 0; i + 1 < nl; i++) {
      QuilLine *l = sorted[i], *next = sorted[i + 1];
      uint64_t d = next->ln_addr - l->ln_addr;
      // Entries at 0x100 and 0x104 make the first one end at 0x103. Where several entries share an
      // address the difference is 0 and they end where they start, so the last of them gets the
      // stretch up to the next address. A distance of 256 or more is treated as a gap, not as code
      // of that line.
      if (d > 0 && d < 256) {
        l->ln_end = next->ln_addr - 1;
      } else {
        l->ln_end = l->ln_addr;
        if (d >= 256 && l->ln_file == next->ln_file) alert_msg(1289);
      }
    }
    sorted[nl - 1]->ln_end = sorted[nl - 1]->ln_addr;
  }
  /* One pass over the symbols and one over the lines hands each to its
  ** file, in table order; a file takes no more than it counted. */
  uint32_t nf = vec_size(m->files), ns = vec_size(m->symbols);
  // One extra element lets the one-based file index be used directly.
  std::vector<uint32_t> nsym(nf + 1, 0), nline(nf + 1, 0);
  for (uint32_t fi = 0; fi < nf; fi++) {
    QuilFile *f = quil_file(fi + 1);
    // qm_alloc returns a real pointer even for a count of 0, so after this step a null array means
    // the model has not been completed.
    f->sf_syms = (QuilSymbol **)qm_alloc(sizeof(QuilSymbol *) * f->sf_nsyms);
    f->sf_lines = (QuilLine **)qm_alloc(sizeof(QuilLine *) * f->sf_nlines);
  }
  for (uint32_t i = 0; i < ns; i++) {
    QuilSymbol *s = (QuilSymbol *)vec_elementAt(m->symbols, i);
    QuilFile *f = s->sy_file >= 1 && s->sy_file <= nf ? quil_file(s->sy_file) : nullptr;
    // The bound keeps a file with more symbols than it counted from writing past its array. The
    // opposite case, too few, is caught after both passes and is fatal.
    if (f != nullptr && nsym[s->sy_file] < f->sf_nsyms) f->sf_syms[nsym[s->sy_file]++] = s;
  }
  for (uint32_t i = 0; i < nl; i++) {
    QuilFile *f = ls[i]->ln_file >= 1 && ls[i]->ln_file <= nf ? quil_file(ls[i]->ln_file) : nullptr;
    if (f != nullptr && nline[ls[i]->ln_file] < f->sf_nlines) f->sf_lines[nline[ls[i]->ln_file]++] = ls[i];
  }
  for (uint32_t fi = 0; fi < nf; fi++) {
    QuilFile *f = quil_file(fi + 1);
    if (nsym[fi + 1] < f->sf_nsyms) alert_fatal(606);
    if (nline[fi + 1] < f->sf_nlines) alert_fatal(607);
    // qm_lineInFile does a binary search on this order. Ties go by address, so among entries for
    // one line the lowest address is tried first.
    std::stable_sort(f->sf_lines, f->sf_lines + f->sf_nlines, [](QuilLine *a, QuilLine *b) {
      if (a->ln_line != b->ln_line) return a->ln_line < b->ln_line;
      if (a->ln_addr != b->ln_addr) return a->ln_addr < b->ln_addr;
      return a->ln_end < b->ln_end;
    });
  }
}

/* ---- Finding the address of a source line ---- */

static int qm_inRanges(const DiscreteRange *r, uint64_t a) {
  // Both bounds are inclusive. An empty list contains nothing here, whereas qm_lineInFile takes a
  // null list to mean no restriction and does not ask.
  for (; r != nullptr; r = r->next)
    if (r->lo <= a && a <= r->hi) return 1;
  return 0;
}

/* The pairs of neighbouring entries that bracket the line form one run of
** the list (sorted by line): it starts at the first entry whose line is not
** below it, so a binary search finds it and the walk ends past the line. */
static int qm_lineInFile(const QuilFile *f, uint64_t line, const DiscreteRange *ranges, uint64_t *addr) {
  uint32_t n = f->sf_lines != nullptr ? f->sf_nlines : 0;
  // The search looks at pairs of neighbours, so a file with a single entry gives no result.
  if (n < 2) return 0;
  QuilLine *const *first = std::lower_bound(f->sf_lines, f->sf_lines + n, line,
                                            [](const QuilLine *l, uint64_t v) { return l->ln_line < v; });
  uint32_t start = (uint32_t)(first - f->sf_lines);
  for (uint32_t i = start > 1 ? start : 1; i < n; i++) {
    const QuilLine *P = f->sf_lines[i - 1], *C = f->sf_lines[i];
    if (P->ln_line > line) break;
    if (!(P->ln_line <= line && line <= C->ln_line)) continue;
    // An entry outside the wanted ranges doesn't end the search: the walk goes on, so another
    // entry for the same line at an accepted address can still match.
    if (P->ln_line == line && (ranges == nullptr || qm_inRanges(ranges, P->ln_addr))) {
      *addr = P->ln_addr;
      return 1;
    }
    if (ranges == nullptr || qm_inRanges(ranges, C->ln_addr)) {
      *addr = C->ln_addr;
      return C->ln_line == line ? 1 : -1;
    }
  }
  return 0;
}

int quil_find_line_address(const char *file, uint64_t line, const DiscreteRange *ranges, uint64_t *addr) {
  const QuilFile *f = quil_find_file(file);
  return f != nullptr ? qm_lineInFile(f, line, ranges, addr) : 0;
}

int quil_find_line_address_any(const char *file, uint64_t line, const DiscreteRange *ranges, uint64_t *addr) {
  int r = quil_find_line_address(file, line, ranges, addr);
  // Any nonzero result ends the search, so a following line in the named file is preferred to an
  // exact match in a file that just shares its base name.
  if (r != 0) return r;
  const char *base = stringcache_basename(qm_fileName(file));
  for (uint32_t i = 0; i < vec_size(quil_model.files); i++) {
    const QuilFile *f = quil_file(i + 1);
    // Files are tried in table order and the first one that yields an address wins, exact or not.
    // The base names are compared with regard to case, unlike the lookup by full name.
    if (strcmp(stringcache_basename(f->sf_name), base) == 0 && (r = qm_lineInFile(f, line, ranges, addr)) != 0) return r;
  }
  return 0;
}
