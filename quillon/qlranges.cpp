// The regrouping by source file and the address range passes (see qlranges.h).
#include "qlranges.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fileutils.h"
#include "freecache.h"
#include "hash.h"
#include "lists.h"
#include "qdb.h"
#include "qldwarf.h"
#include "qlmodel.h"
#include "qlsdb.h"
#include "stringcache.h"
#include "vector.h"

// Reshapes the SDB model in two separate passes. sdb_raise_all_files regroups module members by
// the source file they came from and puts the new per-file modules in the places of the old ones.
// sdb_calc_ranges walks the C modules and gives addresses to functions, then to their inner
// blocks, then to variable locations; the later steps place their lines within the function's
// ranges, so those must be found first. Ranges are linked lists whose low and high ends both
// belong to the range.
enum { RG_MODULE_BUCKETS = 127 };

static const uint64_t RG_CLASS_MASK = 0x800000209ull;

// Tests the file kind first and the name second. Whatever does not end in .c, .h or .i counts as
// assembler, so a path without an extension does too.
static int rg_isAsmName(const char *path) {
  FileKind k = fileid(path);
  if (fileid_is_asm_fid(k) || fileid_match(k, RG_CLASS_MASK)) return 1;
  return !stringcache_hasSuffix(path, ".c") && !stringcache_hasSuffix(path, ".h") && !stringcache_hasSuffix(path, ".i");
}

// Finds or makes the module for a path, so one path gives one module however many markers name it.
// The table is keyed by the module's own name rather than by the caller's string.
static SdbSymbol *rg_module(HashTable *table, const char *path) {
  SdbSymbol *m = (SdbSymbol *)hash_lookup(table, path);
  if (m != nullptr) return m;
  m = sdb_new_symbol(rg_isAsmName(path) ? sc_asmodule : sc_module, stringcache_add(path), sdb_model.global);
  hash_insert(table, m->sdb_name, m);
  return m;
}

// Only these classes move to a per-file module. Other members stay in the old module, which loses
// its place in the global block.
static int rg_moves(uint32_t c) {
  switch (c) {
  case sc_extern: case sc_static: case sc_typedef: case sc_func: case sc_struct: case sc_enum: case sc_filename: return 1;
  default: return 0;
  }
}

// Works in two phases: every old module is first emptied into the table of new ones, then the
// global block is rewritten. The positions of the old modules are noted so that the other global
// members keep their order.
void sdb_raise_all_files(void) {
  SdbSymbol *g = sdb_model.global;
  if (g == nullptr) return;
  std::vector<uint32_t> old;
  HashTable *table = hash_new(RG_MODULE_BUCKETS, hash_string, hash_stringCompare);
  SdbBlock *gb = &g->sdb_block;
  for (uint32_t i = 0; i < gb->bl_count; i++) {
    SdbSymbol *mod = gb->bl_members[i];
    if (mod->sdb_sclass != sc_module && mod->sdb_sclass != sc_asmodule) continue;
    old.push_back(i);
    // The file now in force. Each marker switches it, and the members that follow go there until
    // the next marker.
    SdbSymbol *cur = nullptr;
    for (uint32_t k = 0; k < mod->sdb_block.bl_count; k++) {
      SdbSymbol *m = mod->sdb_block.bl_members[k];
      if (m->sdb_sclass == sc_filename) {
        cur = rg_module(table, m->sdb_name);
        if (m->sdb_line < cur->sdb_block.bl_first_line || cur->sdb_block.bl_first_line == 0)
          cur->sdb_block.bl_first_line = m->sdb_line;
      }
      if (!rg_moves(m->sdb_sclass)) continue;
      /* Members before the first marker belong to the module's own file. */
      if (cur == nullptr) cur = rg_module(table, mod->sdb_name != nullptr ? mod->sdb_name : "");
      // A function reaches to its last line, so that line and not its starting one has to count
      // for the extent of the file.
      uint32_t line = m->sdb_sclass == sc_func ? m->sdb_block.bl_last_line : m->sdb_line;
      if (line > cur->sdb_block.bl_last_line || cur->sdb_block.bl_last_line == 0) cur->sdb_block.bl_last_line = line;
      m->sdb_parent = cur;
      // Taken before the member is added, when the count is still the position it will get.
      m->sdb_index = cur->sdb_block.bl_count;
      sdb_add_member(cur, m);
      if (m->sdb_sclass != sc_func && m->sdb_sclass != sc_filename) sdb_index_add(cur, m);
    }
  }
  Vector *made = hash_values(table);
  uint32_t n = vec_size(made);
  size_t k = 0;
  // k carries on into the two cases below, of which at most one applies. Three old modules and
  // five files fill three places and append two; three modules and one file fill one place and
  // close two.
  for (; k < old.size() && k < n; k++) {
    SdbSymbol *m = (SdbSymbol *)vec_elementAt(made, (uint32_t)k);
    gb->bl_members[old[k]] = m;
    m->sdb_parent = g;
    m->sdb_index = old[k];
  }
  if (k < old.size()) {
    /* Fewer files than modules: the places left over close up. */
    std::vector<char> drop(gb->bl_count, 0);
    for (size_t j = k; j < old.size(); j++) drop[old[j]] = 1;
    // Compacts in place. w never passes i, so no member is overwritten before it was read, and
    // each one kept gets its new index.
    uint32_t w = 0;
    for (uint32_t i = 0; i < gb->bl_count; i++)
      if (!drop[i]) {
        gb->bl_members[w] = gb->bl_members[i];
        gb->bl_members[w]->sdb_index = w;
        w++;
      }
    gb->bl_count = w;
  }
  for (; k < n; k++) {
    SdbSymbol *m = (SdbSymbol *)vec_elementAt(made, (uint32_t)k);
    m->sdb_parent = g;
    m->sdb_index = gb->bl_count;
    sdb_add_member(g, m);
  }
  vec_destroy(made);
  hash_destroy(table);
}

// Adds at the tail, so the list keeps the order of the calls; the walks in calc_block_ranges_r and
// calc_auto_ranges go through the ranges in that order.
static void rg_append(SdbBlock *b, uint32_t lo, uint32_t hi) {
  DiscreteRange *r = (DiscreteRange *)mem_alloc(sizeof *r);
  r->lo = lo;
  r->hi = hi;
  DiscreteRange **link = &b->bl_ranges;
  while (*link != nullptr) link = &(*link)->next;
  *link = r;
  b->bl_nranges++;
}

// A function whose name has no symbol in the program model gets no ranges, and its blocks then get
// none either.
static void calc_function_ranges(SdbSymbol *fb, SdbSymbol *mod) {
  const SdbSymbol *f = fb->sdb_block.bl_func;
  QuilSymbol *sym = f != nullptr && f->sdb_name != nullptr ? quil_find_symbol(f->sdb_name) : nullptr;
  if (sym == nullptr) return;
  Vector *v = qdb_get_function_ranges(sym->sy_name);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const QdbRange *r = (const QdbRange *)vec_elementAt(v, i);
    rg_append(&fb->sdb_block, (uint32_t)r->qdbr_low, (uint32_t)r->qdbr_high);
    add_discrete_range_split(&mod->sdb_block.bl_ranges, (uint32_t)r->qdbr_low, (uint32_t)r->qdbr_high, 0, 1);
  }
  qdb_free_ranges(v);
}

// Without a file name or a matching line the answer is 0 and *addr is left alone, so callers must
// not read it then.
static int rg_lineAddr(const char *file, uint32_t line, const DiscreteRange *ranges, uint32_t *addr) {
  uint64_t a = 0;
  if (file == nullptr || !quil_find_line_address_any(file, line, ranges, &a)) return 0;
  *addr = (uint32_t)a;
  return 1;
}

// A block that already has ranges keeps them, as the function's own block does on the first call,
// but its inner blocks are still visited.
void calc_block_ranges_r(SdbSymbol *block, const DiscreteRange *ranges) {
  SdbBlock *b = &block->sdb_block;
  uint32_t first, last = 0;
  if (b->bl_ranges == nullptr && rg_lineAddr(b->bl_file, b->bl_first_line, ranges, &first)) {
    int haveLast = rg_lineAddr(b->bl_file, b->bl_last_line, ranges, &last);
    const DiscreteRange *start = ranges;
    while (start != nullptr && !(start->lo <= first && first <= start->hi)) start = start->next;
    // With ranges 100-199 and 300-399, a first address of 150 and a last of 320 give 150-199 and
    // 300-320. If the last line has no address, the block runs on to the end of the final range.
    for (const DiscreteRange *r = start; r != nullptr; r = r->next) {
      uint32_t lo = r == start ? first : r->lo;
      if (haveLast && r->lo <= last && last <= r->hi) {
        // No piece is made when the last line's address lies below the start within the same
        // range.
        if (last >= lo) rg_append(b, lo, last);
        break;
      }
      rg_append(b, lo, r->hi);
    }
  }
  for (uint32_t i = 0; i < b->bl_count; i++)
    if (b->bl_members[i]->sdb_sclass == sc_block) calc_block_ranges_r(b->bl_members[i], ranges);
}

// Leaves at most one location, the first that is not LOC_REG. A variable held only in registers
// ends up with none.
static void rg_keepOne(SdbSymbol *var) {
  SdbLocation *keep = nullptr;
  for (uint32_t i = 0; i < sdb_location_count(var) && keep == nullptr; i++)
    if (sdb_location(var, i)->lc_kind != LOC_REG) keep = sdb_location(var, i);
  vec_removeAll(var->sdb_var.va_locations);
  if (keep != nullptr) vec_add(var->sdb_var.va_locations, keep);
}

static const DiscreteRange *rg_lastRange(const DiscreteRange *r) {
  while (r != nullptr && r->next != nullptr) r = r->next;
  return r;
}

// Turns locations given by source line into address pieces: each holds from its own line until the
// next one begins. A variable with fewer than two locations is left as it is.
void calc_auto_ranges(SdbSymbol *var, uint32_t sfirst, uint32_t slast, SdbSymbol *func, const DiscreteRange *modRanges) {
  (void)modRanges;
  uint32_t n = sdb_location_count(var);
  if (n < 2) return;
  if (dwarf_settings.useLoclists == DWARF_USE_NEVER) {
    rg_keepOne(var);
    return;
  }
  const DiscreteRange *R = func->sdb_block.bl_ranges;
  if (R == nullptr) return;
  const DiscreteRange *Rlast = rg_lastRange(R);
  std::vector<SdbLocation *> locs;
  for (uint32_t i = 0; i < n; i++) locs.push_back(sdb_location(var, i));
  // Locations on the same line are ordered by serial, because each one's end is taken from its
  // successor in this order.
  std::stable_sort(locs.begin(), locs.end(), [](const SdbLocation *a, const SdbLocation *b) {
    if (a->lc_first_line != b->lc_first_line) return a->lc_first_line < b->lc_first_line;
    return a->lc_serial < b->lc_serial;
  });
  uint32_t ffirst = func->sdb_block.bl_first_line, flast = func->sdb_block.bl_last_line;
  // The list is refilled with pieces below; the old locations stay reachable through locs.
  vec_removeAll(var->sdb_var.va_locations);
  for (uint32_t i = 0; i < n; i++) {
    const SdbLocation *loc = locs[i];
    uint32_t first;
    // A parameter's first location counts from the function's first address whatever its line
    // says, and so does any location at or before the function's first line.
    if ((i == 0 && var->sdb_sclass == sc_param) || loc->lc_first_line <= ffirst) first = R->lo;
    else if (!rg_lineAddr(loc->lc_file, loc->lc_first_line, R, &first)) continue;
    uint32_t last, adj = 0;
    int stop = 0;
    if (i + 1 == n) {
      // The last location ends with its block or the function, whichever line is smaller. An
      // address is looked up only when the block ends earlier; otherwise, or if the lookup fails,
      // it runs to the end of the final range.
      uint32_t end = flast < slast ? flast : slast;
      if (end == flast || !rg_lineAddr(loc->lc_file, end, R, &last)) last = Rlast->hi;
    } else {
      const SdbLocation *next = locs[i + 1];
      if (next->lc_first_line <= ffirst) {
        last = R->lo;
      } else if (rg_lineAddr(next->lc_file, next->lc_first_line, R, &last)) {
        // The successor owns its starting address and the high end is inclusive, so one is taken
        // off: a successor at 150 ends this location at 149.
        adj = 1;
      } else {
        last = Rlast->hi;
        // The successor has no address, so this location takes the rest of the function and the
        // later ones are given up.
        stop = 1;
      }
    }
    (void)sfirst;
    const DiscreteRange *start = R;
    while (start != nullptr && !(start->lo <= first && first <= start->hi)) start = start->next;
    for (const DiscreteRange *r = start; r != nullptr; r = r->next) {
      // Signed 64-bit values let hi drop to -1 when one is taken off address 0, so the test below
      // rejects the piece instead of seeing a huge wrapped number.
      int64_t lo = r == start ? first : r->lo, hi = r->hi;
      int ends = r->lo <= last && last <= r->hi, make = 1;
      if (ends && r->lo == last) {
        // A successor at the very start of a later range leaves nothing to cover there. With
        // ranges 100-199 and 300-399, a start of 150 and a successor at 300, only 150-199 is made.
        make = r == start;
        hi = (int64_t)r->lo - adj;
      } else if (ends) {
        hi = (int64_t)last - adj;
      }
      /* A location whose successor starts at its own address has no piece. */
      if (make && hi >= lo) {
        // Each piece is a copy with its own bounds, since one location may be spread over several
        // ranges.
        SdbLocation piece = *loc;
        piece.lc_lo = (uint32_t)lo;
        piece.lc_hi = (uint32_t)hi;
        sdb_add_location(var, &piece);
      }
      if (ends) break;
    }
    if (stop) break;
  }
}

// Each variable gets the line limits of the block that directly holds it, while addresses are
// resolved against the whole function's ranges at every depth.
void sdb_calc_var_ranges_r(SdbSymbol *block, SdbSymbol *func) {
  SdbBlock *b = &block->sdb_block;
  for (uint32_t i = 0; i < b->bl_count; i++) {
    SdbSymbol *m = b->bl_members[i];
    if (m->sdb_sclass == sc_auto || m->sdb_sclass == sc_param)
      calc_auto_ranges(m, b->bl_first_line, b->bl_last_line, func, nullptr);
    else if (m->sdb_sclass == sc_block)
      sdb_calc_var_ranges_r(m, func);
  }
}

void sdb_calc_ranges(void) {
  SdbSymbol *g = sdb_model.global;
  for (uint32_t i = 0; g != nullptr && i < g->sdb_block.bl_count; i++) {
    SdbSymbol *mod = g->sdb_block.bl_members[i];
    if (mod->sdb_sclass != sc_module) continue;
    for (uint32_t k = 0; k < mod->sdb_block.bl_count; k++) {
      SdbSymbol *fb = mod->sdb_block.bl_members[k];
      // bl_func has to be tested for null before its va_inline_addr is read.
      if (fb->sdb_sclass != sc_func || fb->sdb_block.bl_func == nullptr || fb->sdb_block.bl_func->sdb_var.va_inline_addr != 0)
        continue;
      // Must come first: the next two calls read the range list that this one fills.
      calc_function_ranges(fb, mod);
      calc_block_ranges_r(fb, fb->sdb_block.bl_ranges);
      sdb_calc_var_ranges_r(fb, fb);
    }
    // add_discrete_range_split is handed only the head of the module's list, not its counter, so
    // the entries are counted once all functions are in.
    uint32_t count = 0;
    for (const DiscreteRange *r = mod->sdb_block.bl_ranges; r != nullptr; r = r->next) count++;
    mod->sdb_block.bl_nranges = count;
  }
}
