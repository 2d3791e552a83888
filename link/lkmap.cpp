// lkmap: the map file and the HTML memory map (see lkmap.h).
#include "lkmap.h"

#include <cstdlib>
#include <cstring>

#include "html.h"
#include "lkio.h"
#include "lkopt.h"
#include "lkplace.h"
#include "lkqdb.h"
#include "lksym.h"
#include "stringcache.h"

// Writes the link map piece by piece to one stream and draws the HTML memory bars. lkmap_reset
// must come first, and lkmap_setFile after the options are parsed; the later calls append text as
// they are made, so the order of the link is the order of the map. cmap_add_psect also feeds the
// QDB records and so works without a map. At the end write_map lists totals and segments, measures
// the symbols and leaves the digit count in lkmap.valueW for lkmap_unused. Psect addresses are
// kept in internal units and divided by the psect's delta when printed.
LkMapState lkmap;
void (*lkmap_callGraphHook)(FILE *map);
void (*lkmap_freeRangesHook)(Vector *out);

// Frees the space records of an earlier run before the state is cleared, since the vector is what
// holds them. It must run before lkmap_setFile, which needs the vector made here.
void lkmap_reset(void) {
  if (lkmap.spaces != nullptr) {
    for (uint32_t i = 0; i < vec_size(lkmap.spaces); i++) free(vec_elementAt(lkmap.spaces, i));
    vec_destroy(lkmap.spaces);
  }
  memset(&lkmap, 0, sizeof lkmap);
  lkmap.spaces = vec_new_func(__FILE__, __LINE__);
  lkmap.valueW = 1;
}

void lkmap_setFile(FILE *fp) {
  lkmap.fp = fp;
  // Counting on from the records already present lets a second call change the stream without
  // adding the same spaces again. The position in the vector is the space number, so the order of
  // the --ms= options matters.
  for (uint32_t i = vec_size(lkmap.spaces); i < vec_size(lkopt.spaces); i++) {
    /* name,low,end,page with hexadecimal numbers */
    const char *text = (const char *)vec_elementAt(lkopt.spaces, i);
    // calloc leaves missing trailing numbers at zero, and a text without a comma gives just a
    // name. "rom,0,8000,800" gives low 0, end 0x8000 and page 0x800.
    LkMapSpace *s = (LkMapSpace *)calloc(1, sizeof *s);
    const char *comma = strchr(text, ',');
    s->name = comma != nullptr ? stringcache_prefix(text, (uint32_t)(comma - text)) : stringcache_add(text);
    uint32_t *field[3] = {&s->low, &s->end, &s->page};
    for (int k = 0; k < 3 && comma != nullptr; k++) {
      char *end;
      *field[k] = (uint32_t)strtoul(comma + 1, &end, 16);
      comma = strchr(end, ',');
    }
    vec_add(lkmap.spaces, s);
  }
}

static int haveSpaces(void) { return vec_size(lkmap.spaces) != 0; }

static const char *spaceName(uint32_t space) {
  if (space < vec_size(lkmap.spaces)) return ((const LkMapSpace *)vec_elementAt(lkmap.spaces, space))->name;
  return "Unknown";
}

/* ---- start-up and pass 0 ---- */

void lkmap_header(int n, char **words) {
  FILE *f = lkmap.fp;
  if (f == nullptr) return;
  /* -VER=<name>#<any>#<note>#<version> */
  const char *field[4] = {nullptr, nullptr, nullptr, nullptr};
  // Splits at '#'; when no more follow, p becomes null and the remaining fields stay null.
  // "X##beta#2.1" prints as "X 2.1 (beta)"; field 1 is split off but not printed.
  if (lkopt.verText != nullptr) {
    const char *p = lkopt.verText;
    for (int k = 0; k < 4 && p != nullptr; k++) {
      const char *hash = strchr(p, '#');
      field[k] = hash != nullptr ? stringcache_prefix(p, (uint32_t)(hash - p)) : stringcache_add(p);
      p = hash != nullptr ? hash + 1 : nullptr;
    }
  }
  fputs("Corvane Tessaly ", f);
  if (field[0] != nullptr) fprintf(f, "%s ", field[0]);
  else fputs("C Compiler ", f);
  if (field[3] != nullptr && *field[3]) fputs(field[3], f);
  if (field[2] != nullptr && *field[2]) fprintf(f, " (%s)", field[2]);
  fputs("\n\nLinker command line:\n\n", f);
  uint32_t col = 0, width = lkopt.pageWidth;
  for (int i = 1; i < n; i++) {
    if (strncmp(words[i], "-B", 2) == 0) continue;
    uint32_t len = (uint32_t)strlen(words[i]);
    // With a width of 80, column 70 and a word of 6 characters reach 80, so the line breaks and
    // goes on at column 2. A word at column 0 is printed whole even if it is longer than the page.
    if (col > 0 && col + len + 4 >= width) {
      fputs("\\\n  ", f);
      col = 2;
    }
    fprintf(f, "%s ", words[i]);
    col += len + 1;
  }
  fputs("\n\n", f);
}

void lkmap_ident(uint32_t major, uint32_t minor, const char *machine) {
  FILE *f = lkmap.fp;
  if (f == nullptr) return;
  if (major != 0 || minor != 0) fprintf(f, "Object code version is %u.%u\n\n", major, minor);
  fprintf(f, "Machine type is %s\n\n", lkopt.machine != nullptr ? lkopt.machine : machine);
}

void lkmap_library(const char *name) {
  if (lkmap.fp != nullptr) fprintf(lkmap.fp, "\n%s\n", name);
}

void lkmap_placed(void) {
  FILE *f = lkmap.fp;
  if (f == nullptr) return;
  if (lkmap_callGraphHook != nullptr) lkmap_callGraphHook(f);
  if (haveSpaces()) {
    fprintf(f, "MEMORY SPACES\n\n%16sName           Low     High     Page\n", "");
    for (uint32_t i = 0; i < vec_size(lkmap.spaces); i++) {
      const LkMapSpace *s = (const LkMapSpace *)vec_elementAt(lkmap.spaces, i);
      fprintf(f, "%16s%-9.9s %8X %8X %8X\n", "", s->name, s->low, s->end - 1, s->page);
    }
  }
  fprintf(f, "\n\n%16sName                               Link     Load   Length Selector   Space", "");
  fputs(haveSpaces() ? "         Scale\n" : " Scale\n", f);
}

/* ---- pass 2: module lines ---- */

static uint32_t wordsOf(uint32_t size, const Psect *ps) {
  // Both divisions round up, so a partly filled word still counts: size 9 with scale 1 and delta 2
  // gives 5, and with scale 8 and delta 1 gives 2. Scale and delta must not be zero.
  uint32_t scaled = (size + ps->ps_scale - 1) / ps->ps_scale;
  return scaled / ps->ps_delta + (scaled % ps->ps_delta != 0);
}

// The boundary need not be a power of two, and 0 or 1 means no rounding.
static uint32_t roundUp(uint32_t v, uint32_t to) { return to > 1 ? (v + to - 1) / to * to : v; }

static int bySerial(const void *a, const void *b) {
  // qsort passes pointers to the array's pointers, hence the double dereference. The serials are
  // compared, not subtracted, because an unsigned difference has no sign.
  uint32_t x = (*(const LinkSymbol *const *)a)->sy_serial, y = (*(const LinkSymbol *const *)b)->sy_serial;
  return x < y ? -1 : x > y;
}

static const char *psectName(const LinkSymbol *p) { return p == lksym.absPsect ? "(abs)" : p->sy_name; }

/* One module line: the part of psect p that starts at start (internal
** units) and holds size words. */
static void moduleLine(FILE *f, const char *mod, int first, LinkSymbol *p, uint32_t start, uint32_t size) {
  const Psect *ps = p->sy_ps;
  LinkSymbol *t = lksym_target(p);
  // The load address counts in scaled units, so the start is divided by the scale, rounding up,
  // while the link address keeps it as it is.
  uint32_t link = start, load = (start + ps->ps_scale - 1) / ps->ps_scale;
  // With -R no base address is added, and the columns show offsets within the psect. Otherwise a
  // start of 0x10 in a psect linked at 0x100 with delta 2 gives 0x110, printed as 88.
  if (!lkopt.reloc) {
    /* A psect appended to another lies at its offset inside that one. */
    if (t != p) {
      link += t->sy_ps->ps_link + ps->ps_link;
      load += t->sy_ps->ps_load + ps->ps_link;
    } else {
      link += ps->ps_link;
      load += ps->ps_load;
    }
  }
  uint32_t d = ps->ps_delta;
  const Psect *tps = t->sy_ps;
  if (f != nullptr) {
    if (!first) fprintf(f, "%16s", "");
    fprintf(f, "%-30.30s %8X %8X %8X", psectName(p), link / d, load / d, size);
    // The selector comes from the target psect, while the space is the psect's own.
    if (haveSpaces()) fprintf(f, "%9X   %10s", tps->ps_selector, spaceName(ps->ps_space));
    else fprintf(f, "%9X  %6X", tps->ps_selector, ps->ps_space);
    if (ps->ps_scale != 1) fprintf(f, " %5X", ps->ps_scale);
    fputc('\n', f);
  }
  lkqdb_psect(mod, psectName(p), ps->ps_class, ps->ps_space, link / d, load / d, size, d);
}

static void moduleName(FILE *f, const char *mod) {
  // A name of up to 15 characters shares the line of the first psect; a longer one gets its own
  // line and 16 blanks after it. Either way the psect name starts in the same column, which is why
  // moduleLine does not indent when first is set.
  if (strlen(mod) < 16) fprintf(f, "%-16.15s", mod);
  else fprintf(f, "%s\n%16s", mod, "");
}

void cmap_add_psect(void) {
  FILE *f = lkmap.fp;
  if (f == nullptr && !lkqdb.active) return;
  const char *mod = lksym.cur != nullptr ? lksym.cur->name : lkio.modName != nullptr ? lkio.modName : "";
  uint32_t n = vec_size(lksym.touched);
  // Sorting a copy leaves lksym.touched in its own order; the extra element keeps the request
  // above zero bytes when nothing was touched.
  LinkSymbol **parts = (LinkSymbol **)malloc((n + 1) * sizeof *parts);
  for (uint32_t i = 0; i < n; i++) parts[i] = (LinkSymbol *)vec_elementAt(lksym.touched, i);
  if (n > 1) qsort(parts, n, sizeof *parts, bySerial);
  if (f != nullptr) moduleName(f, mod);
  for (uint32_t i = 0; i < n; i++) {
    LinkSymbol *p = parts[i];
    // An overlaid psect starts at 0 again in each module. For the others ps_size is taken as the
    // module's start, so this must run before the module's own ps_modsize is added to it.
    uint32_t start = (p->sy_flags & SY_OVRLD) ? 0 : p->sy_ps->ps_size;
    moduleLine(f, mod, i == 0, p, start, wordsOf(p->sy_ps->ps_modsize, p->sy_ps));
  }
  // Without psects the line holding the module name is still open and has to be ended here.
  if (f != nullptr && n == 0) fputc('\n', f);
  free(parts);
}

/* The common areas, after every module: each lies after its psect's
** contents, which the first common symbol rounded up to the boundary.
** Only a map shows them (and only then are they QDB parts). */
static void commonBlock(FILE *f) {
  int first = 1;
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    const Psect *ps = p->sy_ps;
    if (!(p->sy_flags & SY_ISPSECT) || ps->ps_common == 0) continue;
    if (first) {
      fputc('\n', f);
      moduleName(f, "COMMON");
    }
    // A SY_BIGSEG psect has its common area straight after the contents. Otherwise the start is
    // rounded up to ps_reloc: contents of 0x2A with a boundary of 4 put it at 0x2C.
    uint32_t start = (p->sy_flags & SY_BIGSEG) ? ps->ps_size : roundUp(ps->ps_size, ps->ps_reloc);
    moduleLine(f, "COMMON", first, p, start, wordsOf(ps->ps_common, ps));
    first = 0;
  }
}

/* ---- end of pass 2 ---- */

static void totalLine(FILE *f, const char *name, uint32_t link, uint32_t load, uint32_t size, uint32_t space) {
  fprintf(f, "%16s%-30.30s ", "", name);
  if (lkopt.reloc) fputs("        ", f);
  else fprintf(f, "%8X", link);
  fprintf(f, " %8X %8X", load, size);
  if (haveSpaces()) fprintf(f, "    %-10s", spaceName(space));
  else fprintf(f, " %9d", (int)space);
  fputc('\n', f);
}

static void psectTotal(FILE *f, const LinkSymbol *p) {
  const Psect *ps = p->sy_ps;
  // The length is ps_size, which does not include the common area that commonBlock lists.
  totalLine(f, psectName(p), ps->ps_link / ps->ps_delta, ps->ps_load / ps->ps_delta, wordsOf(ps->ps_size, ps),
            ps->ps_space);
}

static int byAddress(const void *a, const void *b) {
  const LkDabs *x = *(const LkDabs *const *)a, *y = *(const LkDabs *const *)b;
  if (x->addr != y->addr) return x->addr < y->addr ? -1 : 1;
  return x->serial < y->serial ? -1 : x->serial > y->serial;
}

/* An "ABS" class followed by one digit when DABS records exist: the digit. */
static int dabsClass(const char *name) {
  // ABS3 gives 3, which classTotals uses as the space number. Without DABS records, or with a name
  // such as ABS12, the class is treated like any other.
  if (vec_size(lksym.dabs) == 0 || strncmp(name, "ABS", 3) != 0) return -1;
  if (name[3] < '0' || name[3] > '9' || name[4] != 0) return -1;
  return name[3] - '0';
}

static void dabsLines(FILE *f, uint32_t space) {
  uint32_t n = 0, total = vec_size(lksym.dabs);
  const LkDabs **v = (const LkDabs **)malloc((total + 1) * sizeof *v);
  for (uint32_t i = 0; i < total; i++) {
    const LkDabs *d = (const LkDabs *)vec_elementAt(lksym.dabs, i);
    if (d->space == space) v[n++] = d;
  }
  if (n > 1) qsort(v, n, sizeof *v, byAddress);
  const char *name = stringcache_printf("abs_s%u", space);
  for (uint32_t i = 0; i < n;) {
    // 64-bit ends keep a range that reaches the top of the 32-bit addresses from wrapping to 0.
    uint64_t lo = v[i]->addr, hi = (uint64_t)v[i]->addr + v[i]->size;
    // A range that overlaps or just touches the block extends it, which works because the ranges
    // are sorted by address. 0x20 with size 0x10 and 0x30 with size 8 print as one line at 20 with
    // length 18.
    for (i++; i < n && v[i]->addr <= hi; i++)
      if ((uint64_t)v[i]->addr + v[i]->size > hi) hi = (uint64_t)v[i]->addr + v[i]->size;
    fprintf(f, "%16s%-30.30s ", "", name);
    fprintf(f, "%8lX %8lX %8lX", (unsigned long)lo, (unsigned long)lo, (unsigned long)(hi - lo));
    if (haveSpaces()) fprintf(f, "    %-10s", spaceName(space));
    else fprintf(f, " %9d", (int)space);
    fputc('\n', f);
  }
  free(v);
}

static void classTotals(FILE *f) {
  fputs("\nTOTAL           Name                               Link     Load   Length     Space\n", f);
  uint32_t n = vec_size(lksym.psects);
  for (uint32_t i = 0; i < n; i++) {
    const LinkSymbol *c = (const LinkSymbol *)vec_elementAt(lksym.psects, i);
    if (!(c->sy_flags & SY_ISGROUP)) continue;
    fprintf(f, "        CLASS   %-15.15s", c->sy_name);
    if (lkopt.debug && c->sy_ps->ps_boundlo <= c->sy_ps->ps_boundhi)
      fprintf(f, " Bounds: %X-%X", c->sy_ps->ps_boundlo, c->sy_ps->ps_boundhi);
    fputc('\n', f);
    int d = dabsClass(c->sy_name);
    if (d >= 0) dabsLines(f, (uint32_t)d);
    for (uint32_t k = 0; k < n; k++) {
      const LinkSymbol *p = (const LinkSymbol *)vec_elementAt(lksym.psects, k);
      // Empty psects appear under their class just with -debug; in the unclassed part below they
      // are left out even then.
      if ((p->sy_flags & SY_ISPSECT) && p->sy_ps->ps_class == c && (p->sy_ps->ps_size != 0 || lkopt.debug)) psectTotal(f, p);
    }
    fputc('\n', f);
  }
  int headed = 0;
  for (uint32_t i = 0; i < n; i++) {
    const LinkSymbol *p = (const LinkSymbol *)vec_elementAt(lksym.psects, i);
    if (!(p->sy_flags & SY_ISPSECT) || p->sy_ps->ps_class != nullptr || p->sy_ps->ps_size == 0) continue;
    if (!headed) fputs("        CLASS   UNCLASSED\n", f);
    headed = 1;
    psectTotal(f, p);
  }
}

static int bySegLoad(const void *a, const void *b) {
  const Segment *x = *(const Segment *const *)a, *y = *(const Segment *const *)b;
  if (x->load != y->load) return x->load < y->load ? -1 : 1;
  return x->number < y->number ? -1 : x->number > y->number;
}

static void segments(FILE *f) {
  int deltas = lkopt.deltasGiven;
  fputs("\n\nSEGMENTS        Name                           Load    Length   Top    Selector   Space  Class", f);
  fputs(deltas ? "     Delta\n\n" : "\n\n", f);
  uint32_t n = lkplace.nsegs;
  const Segment **v = (const Segment **)malloc((n + 1) * sizeof *v);
  for (uint32_t i = 0; i < n; i++) v[i] = &lkplace.segs[i];
  if (n > 1) qsort(v, n, sizeof *v, bySegLoad);
  for (uint32_t i = 0; i < n; i++) {
    const Segment *s = v[i];
    if (s->size == 0) continue;
    // Top is one past the last address: load 0x100 and size 0x20 give 120.
    fprintf(f, "%16s%-30.30s %6.6X  %6.6X  %6.6X  %8X", "", s->name, s->load, s->size, s->load + s->size, s->selector);
    if (haveSpaces()) fprintf(f, "     %-10s  %-8.8s", spaceName(s->space), s->className);
    else fprintf(f, "     %3d  %-8.8s", (int)s->space, s->className);
    if (deltas) fprintf(f, "%5u", s->delta);
    fputc('\n', f);
  }
  fputc('\n', f);
  free(v);
}

/* ---- symbol table ---- */

struct MapSyms {
  // Allocated by collectSymbols and freed by write_map; the symbols it points to stay in the
  // symbol table.
  LinkSymbol **v;
  uint32_t n;
  int nameW, psectW, valueW, numW;  /* n, p, v and w of the layouts */
};

static int isFastInterrupt(const char *name) { return strncmp(name, "fast_interrupt", 14) == 0; }
static int isUndefined(const LinkSymbol *s) { return (s->sy_flags & SY_TYPE) == SY_EXTERN; }

// Gives the psect a symbol is listed under, so an appended psect is replaced by its target. On
// null, shownValue leaves the value undivided and symEntry prints blanks.
static LinkSymbol *symPsect(const LinkSymbol *s) {
  LinkSymbol *p = s->sy_psect;
  return p != nullptr && (p->sy_flags & SY_ISPSECT) ? lksym_target(p) : nullptr;
}

static uint32_t shownValue(const LinkSymbol *s) {
  const LinkSymbol *p = symPsect(s);
  // A value of 0x110 in a psect with delta 2 shows as 88; with -8 the undivided value is shown.
  return p != nullptr && !lkopt.selOffset ? s->sy_value / p->sy_ps->ps_delta : s->sy_value;
}

static int bySymbol(const void *a, const void *b) {
  const LinkSymbol *x = *(const LinkSymbol *const *)a, *y = *(const LinkSymbol *const *)b;
  // The order by value uses the stored value, before any division by delta. Name and then serial
  // settle ties, since qsort promises no order among equal elements.
  if (lkopt.mapByValue && x->sy_value != y->sy_value) return x->sy_value < y->sy_value ? -1 : 1;
  int c = strcmp(x->sy_name, y->sy_name);
  if (c != 0) return c;
  return x->sy_serial < y->sy_serial ? -1 : x->sy_serial > y->sy_serial;
}

static void collectSymbols(MapSyms *m) {
  m->v = (LinkSymbol **)malloc((lksym.used + 1) * sizeof *m->v);
  m->n = 0;
  uint32_t longest = 0, largest = 0;
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND)) continue;
    m->v[m->n++] = s;
    /* The default layout leaves the fast_interrupt symbols out, and they
    ** take no part in the widths. */
    if (isFastInterrupt(s->sy_name)) continue;
    uint32_t len = (uint32_t)strlen(s->sy_name);
    if (len > longest) longest = len;
    // An undefined symbol prints no value, so it must not widen the value column.
    if (!isUndefined(s) && shownValue(s) > largest) largest = shownValue(s);
  }
  uint32_t pw = 0;
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    uint32_t len = (uint32_t)strlen(((const LinkSymbol *)vec_elementAt(lksym.psects, i))->sy_name);
    if (len > pw) pw = len;
  }
  // Each hex digit covers 4 bits: a largest value of 0x1234 gives 4 digits, and 0 still gives 1.
  // The test against 8 comes first because shifting a 32-bit value by 32 is undefined.
  int digits = 1;
  while (digits < 8 && (largest >> (4 * digits)) != 0) digits++;
  m->nameW = (int)longest;
  m->psectW = (int)pw;
  m->valueW = digits;
  // The selector and its colon take 5 characters, which symEntry takes off again to get the number
  // of digits.
  m->numW = lkopt.selOffset ? digits + 5 : digits;
  if (m->n > 1) qsort(m->v, m->n, sizeof *m->v, bySymbol);
}

static void symEntry(FILE *f, const MapSyms *m, const LinkSymbol *s) {
  fprintf(f, "%-*s", m->nameW, s->sy_name);
  const LinkSymbol *p = symPsect(s);
  if (isUndefined(s) || p == nullptr) {
    // These blanks stand for the psect and value columns and the blank before each, so the next
    // entry on the line stays aligned.
    fprintf(f, "%*s", m->psectW + m->numW + 2, "");
    return;
  }
  if (lkopt.selOffset)
    fprintf(f, " %-*s %4.4X:%*.*X", m->psectW, p->sy_name, p->sy_ps->ps_selector, m->numW - 5, m->numW - 5, s->sy_value);
  else
    fprintf(f, " %-*s %*.*X", m->psectW, p->sy_name, m->numW, m->numW, shownValue(s));
}

static void symbolTable(FILE *f, const MapSyms *m) {
  fputc('\n', f);
  if (lkopt.pageWidth > 12) fprintf(f, "%*s", (int)(lkopt.pageWidth - 12) / 2, "");
  fputs("Symbol Table\n\n", f);
  if (lkopt.mapLayout == 0) {
    // With widths 10, 4 and 7 on a page of 80, 79 / 24 gives 3 entries per line. Long names can
    // bring this to 0, which is raised to 1, or col would never match per and no line would end.
    uint32_t per = (lkopt.pageWidth - 1) / (uint32_t)(m->nameW + m->numW + m->psectW + 3);
    if (per == 0) per = 1;
    uint32_t col = 0;
    for (uint32_t i = 0; i < m->n; i++) {
      if (isFastInterrupt(m->v[i]->sy_name)) continue;
      if (col > 0) fputs("  ", f);
      symEntry(f, m, m->v[i]);
      if (++col == per) {
        fputc('\n', f);
        col = 0;
      }
    }
    if (col > 0) fputc('\n', f);
    return;
  }
  if (lkopt.mapLayout == 2) {
    for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
      const LinkSymbol *g = (const LinkSymbol *)vec_elementAt(lksym.psects, i);
      int isClass = (g->sy_flags & SY_ISGROUP) != 0;
      // A psect with a class is listed under that class, so just classes and unclassed psects open
      // a group of their own.
      if (!isClass && g->sy_ps->ps_class != nullptr) continue;
      if (isClass) fprintf(f, "\nCLASS   %-15.15s\n", g->sy_name);
      else fprintf(f, "\nPSECT   %-9.9s\n", g->sy_name);
      for (uint32_t k = 0; k < m->n; k++) {
        const LinkSymbol *p = symPsect(m->v[k]);
        if (p == nullptr || (isClass ? p->sy_ps->ps_class != g : p != g)) continue;
        fputs("        ", f);
        symEntry(f, m, m->v[k]);
        fputc('\n', f);
      }
    }
    return;
  }
  for (uint32_t space = 0;; space++) {
    int any = 0;
    for (uint32_t k = 0; k < m->n; k++) {
      const LinkSymbol *p = symPsect(m->v[k]);
      if (p == nullptr || p->sy_ps->ps_space != space) continue;
      if (!any) fprintf(f, "\nSPACE   %u\n", space);
      any = 1;
      fputs("        ", f);
      symEntry(f, m, m->v[k]);
      fputc('\n', f);
    }
    if (!any) break;
  }
}

/* ---- unused ranges ---- */

static int byClassLoad(const void *a, const void *b) {
  const LkMapRange *x = *(const LkMapRange *const *)a, *y = *(const LkMapRange *const *)b;
  // Sorting by class and then load address puts ranges that can be joined next to each other, as
  // the merge in lkmap_unused requires.
  int c = strcmp(x->cls, y->cls);
  if (c != 0) return c;
  return x->load < y->load ? -1 : x->load > y->load;
}

// Ranges of a class that classTotals fills from DABS records stay out of the table.
static int rangeShown(const LkMapRange *r) { return r->size != 0 && dabsClass(r->cls) < 0; }

void lkmap_unused(Vector *ranges) {
  FILE *f = lkmap.fp;
  uint32_t n = vec_size(ranges);
  vec_sort(ranges, byClassLoad);
  int any = 0;
  for (uint32_t i = 0; i < n && !any; i++) any = rangeShown((const LkMapRange *)vec_elementAt(ranges, i));
  if (f == nullptr || !any) return;
  fputs("\nUNUSED ADDRESS RANGES\n\n        Name                Unused          Largest block    Delta\n", f);
  int v = lkmap.valueW;
  const LkMapRange *prev = nullptr;
  const char *lastClass = nullptr;
  for (uint32_t i = 0; i < n; i++) {
    const LkMapRange *r = (const LkMapRange *)vec_elementAt(ranges, i);
    if (!rangeShown(r)) continue;
    int sameClass = lastClass != nullptr && strcmp(lastClass, r->cls) == 0;
    if (sameClass && prev != nullptr && prev->start == r->start && prev->size == r->size) continue;
    if (sameClass) fprintf(f, "%24s ", "");
    else fprintf(f, "        %-16.16s ", r->cls);
    // Ranges are joined while the next begins right where the last ends, but the largest block is
    // still the biggest single piece. In hexadecimal, 100 with size 20 and 120 with size 10 print
    // as 100-12F with largest block 20. A range with an overrun ends the run, because the overrun
    // is printed after the last address.
    const LkMapRange *last = r;
    uint32_t largest = r->size;
    while (i + 1 < n) {
      const LkMapRange *q = (const LkMapRange *)vec_elementAt(ranges, i + 1);
      if (strcmp(q->cls, r->cls) != 0 || last->overrun != 0 || q->start != last->start + last->size) break;
      if (q->size > largest) largest = q->size;
      last = q;
      i++;
    }
    uint32_t high = last->start + last->size - 1;
    fprintf(f, "%*.*X-%*.*X", v, v, r->start, v, v, high);
    if (last->overrun != 0) fprintf(f, "+%*.*X", v, v, last->overrun);
    else fprintf(f, "%*s", v, "");
    fprintf(f, "     %6lX", (unsigned long)largest);
    // The delta belongs to the class, so it is printed just on the class's first line.
    if (lkopt.deltasGiven && !sameClass && r->delta != 0) fprintf(f, "           %u", r->delta);
    fputc('\n', f);
    lkqdb_unused(r->cls, r->delta, r->start, high);
    prev = last;
    lastClass = r->cls;
  }
}

/* ---- HTML memory map ---- */

static const char *htmlEscaped(const char *s) {
  const char *out = "";
  for (const char *p = s; *p; p++) {
    switch (*p) {
    case '&': out = stringcache_concat(out, "&amp;"); break;
    case '<': out = stringcache_concat(out, "&lt;"); break;
    case '>': out = stringcache_concat(out, "&gt;"); break;
    case '"': out = stringcache_concat(out, "&quot;"); break;
    default: out = stringcache_concat(out, stringcache_prefix(p, 1)); break;
    }
  }
  return out;
}

static int byLink(const void *a, const void *b) {
  const LinkSymbol *x = *(const LinkSymbol *const *)a, *y = *(const LinkSymbol *const *)b;
  if (x->sy_ps->ps_link != y->sy_ps->ps_link) return x->sy_ps->ps_link < y->sy_ps->ps_link ? -1 : 1;
  return x->sy_serial < y->sy_serial ? -1 : x->sy_serial > y->sy_serial;
}

static void memoryBars(void) {
  uint32_t n = vec_size(lksym.psects);
  int top = -1;
  for (uint32_t i = 0; i < n; i++) {
    const LinkSymbol *p = (const LinkSymbol *)vec_elementAt(lksym.psects, i);
    if ((p->sy_flags & SY_ISPSECT) && p->sy_ps->ps_size != 0 && (int)p->sy_ps->ps_space > top) top = p->sy_ps->ps_space;
  }
  HTML_heading(2, "Graphical memory usage map");
  LinkSymbol **v = (LinkSymbol **)malloc((n + 1) * sizeof *v);
  for (int space = 0; space <= top; space++) {
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; i++) {
      LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
      if ((p->sy_flags & SY_ISPSECT) && p->sy_ps->ps_space == (uint32_t)space && p->sy_ps->ps_size != 0) v[m++] = p;
    }
    if (m == 0) continue;
    const LkMapSpace *sp = (uint32_t)space < vec_size(lkmap.spaces) ? (const LkMapSpace *)vec_elementAt(lkmap.spaces, space) : nullptr;
    uint32_t low = sp ? sp->low : 0, total = sp ? sp->end - sp->low : 0, page = sp ? sp->page : 0;
    HTML_printf("Psects for memory space \"%s\"; total memory %lXh; page size %lXh<br>\n", htmlEscaped(spaceName(space)),
                (unsigned long)total, (unsigned long)page);
    // The percentages below divide by total, so a space without a size gets its text line but no
    // bars.
    if (total == 0) continue;
    uint32_t pages = 0;
    if (page != 0) {
      pages = (total + page - 1) / page;
      HTML_startBar("Pages", 100, 5);
      for (uint32_t k = 0; k < pages; k++) {
        HTML_barCell("black", 0);
        HTML_barCell("white", 100.0 / pages);
      }
      HTML_barCell("black", 0);
      HTML_endBar();
    }
    if (m > 1) qsort(v, m, sizeof *v, byLink);
    HTML_startBar("Memory", 100, 10);
    int blue = pages % 2 == 0;
    // Holds the end of what has been drawn so far, in 64 bits so that start + size cannot wrap.
    // With low 0 and total 0x1000, a psect at 0x400 of size 0x400 draws 25 percent gray, 25
    // percent in colour and 50 percent gray.
    uint64_t at = low;
    for (uint32_t k = 0; k < m; k++) {
      const Psect *ps = v[k]->sy_ps;
      uint64_t start = ps->ps_link / ps->ps_delta, size = wordsOf(ps->ps_size, ps);
      if (start > at) HTML_barCell("gray", 100.0 * (double)(start - at) / total);
      HTML_barCell(blue ? "blue" : "red", 100.0 * (double)size / total);
      blue = !blue;
      // An overlapping psect that ends earlier must not move the mark back, or space in use would
      // be drawn gray.
      if (start + size > at) at = start + size;
    }
    if (at < (uint64_t)low + total) HTML_barCell("gray", 100.0 * (double)((uint64_t)low + total - at) / total);
    HTML_endBar();
  }
  free(v);
}

// The common areas come first because they continue the module lines of pass 2. The QDB line table
// and the HTML bars do not depend on a map being written.
void write_map(void) {
  FILE *f = lkmap.fp;
  if (f != nullptr) {
    commonBlock(f);
    classTotals(f);
    segments(f);
    MapSyms m;
    collectSymbols(&m);
    // lkmap_unused takes its address width from here, so the symbols must be collected before the
    // free ranges are printed.
    lkmap.valueW = m.valueW;
    if (lkmap_freeRangesHook != nullptr) {
      Vector *ranges = vec_new_func(__FILE__, __LINE__);
      lkmap_freeRangesHook(ranges);
      lkmap_unused(ranges);
      // The vector alone is given up here; the ranges in it stay with the owner of the hook.
      vec_destroy(ranges);
    }
    symbolTable(f, &m);
    free(m.v);
  }
  lkqdb_lines();
  if (lkopt.udfName != nullptr && haveSpaces()) memoryBars();
}
