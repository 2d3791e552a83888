// lksymf: symbol records, symbol file and key file (see lksymf.h).
#include "lksymf.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "lkio.h"
#include "lkopt.h"
#include "lkplace.h"
#include "lkqdb.h"
#include "lksym.h"
#include "objfmt.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"

// Turns final symbol values into object-file SYM or XSYM records and symbol-file lines. The three
// writers, lksymf_writeGlobals, locals_output and sym_record_out, pick symbols and their addresses
// and hand them to sym_output, which scales the value, has fileLine print it and then fills the
// record. keyfile_read fills the key table that keyfile_key later searches for the AS and SG
// lines. The shared state sits in lksymf, so lksymf_reset has to run before a stream is set or a
// key file is read.
LkSymfState lksymf;

// The LkKey entries come from calloc in keyEntry and belong to the table, so they are freed before
// the vector. The stream in fp is forgotten but not closed; that stays with whoever set it.
void lksymf_reset(void) {
  if (lksymf.keys != nullptr) {
    for (uint32_t i = 0; i < vec_size(lksymf.keys); i++) free(vec_elementAt(lksymf.keys, i));
    vec_destroy(lksymf.keys);
  }
  memset(&lksymf, 0, sizeof lksymf);
  lksymf.keys = vec_new_func(__FILE__, __LINE__);
  // Zero would name the first entry as the default, so "no default" is -1 and has to be set after
  // the memset.
  lksymf.defaultKey = -1;
}

void lksymf_setFile(FILE *fp) { lksymf.fp = fp; }

int lksymf_isLabel(const char *name) {
  // strchr also finds the terminating null, so an empty name is tested first. A lone "l" is no
  // label, while "l12" is.
  if (name[0] == 0 || strchr("klfLSuh", name[0]) == nullptr || name[1] == 0) return 0;
  for (const char *p = name + 1; *p; p++)
    if (!isdigit((unsigned char)*p)) return 0;
  return 1;
}

// 14 is the length of the compared text, so this is a prefix test. sym_output uses it to hold back
// the symbol-file line only; the object record is still written.
static int isFastInterrupt(const char *name) { return strncmp(name, "fast_interrupt", 14) == 0; }

/* The space a symbol-file or QDB line names: a DABS label's own, else its
** psect's. */
static uint32_t spaceOf(const char *name, const LinkSymbol *psect) {
  const LkDabs *d = lksym_dabsLabel(name);
  if (d != nullptr) return d->space;
  return psect != nullptr ? psect->sy_ps->ps_space : 0;
}

// Prints one symbol in the format in force. v is already in the psect's address units, and
// lksymf.fp must not be null, which sym_output checks before calling.
static void fileLine(const char *name, uint32_t v, LinkSymbol *psect, uint32_t t) {
  FILE *f = lksymf.fp;
  if (!lkopt.symDetailed) {
    if (t == SY_PLAIN || t == SY_EXTERN) fprintf(f, "%4.4X %s\n", v, name);
    return;
  }
  if (lksymf.keyFile) {
    /* Every AS line carries the default entry's key; a symbol needs a psect
    ** to be written in this form. */
    if (psect != nullptr) fprintf(f, "AS %s %s:%X\n", name, keyfile_key(""), v);
    return;
  }
  const char *mod = lkio.modName != nullptr ? lkio.modName : "";
  // The heading is printed only when the module name differs, by text, from the last one printed,
  // so a run of symbols from one module gets a single heading.
  if (*mod && (lksymf.lastModule == nullptr || strcmp(mod, lksymf.lastModule) != 0)) {
    fprintf(f, "%s\n", mod);
    lksymf.lastModule = stringcache_add(mod);
  }
  switch (t) {
  case SY_REG: fprintf(f, "%s reg %X\n", name, v); return;
  case SY_FILNAM: fprintf(f, "%s\n", name); return;
  // v is unsigned, so the cast is what prints 0xFFFFFFFE as -2.
  case SY_STACK: fprintf(f, "%s stk %d\n", name, (int)v); return;
  default: break;
  }
  fprintf(f, "%s %X", name, v);
  if (psect != nullptr) {
    const Psect *ps = psect->sy_ps;
    // Both addresses are divided by the delta to match the units of v. The smaller is then taken
    // from the larger to avoid unsigned wraparound: link 0x100 and load 0x180 with delta 1 print "
    // 80", and the reverse prints " -80".
    uint32_t link = ps->ps_link / ps->ps_delta, load = ps->ps_load / ps->ps_delta;
    if (link > load) fprintf(f, " -%X", link - load);
    else fprintf(f, " %X", load - link);
    if (lkopt.symPlus) {
      fprintf(f, " %s", ps->ps_class != nullptr ? ps->ps_class->sy_name : "ABS");
      fprintf(f, " %u", spaceOf(name, psect));
    }
  }
  fputc('\n', f);
}

// value arrives unscaled: 0x200 in a psect with delta 2 is written as 0x100. The file line comes
// before the test that skips the object record, so a binary link still gets its symbol file. The
// record holds the value at offset 0, the type at 4, the selector at 6 for XSYM only, then the
// psect name and the symbol name, each null-terminated.
void sym_output(const char *name, uint32_t value, LinkSymbol *psect, uint32_t type) {
  // sy_ps is read below, so a symbol that is not a psect counts as none: the value stays undivided
  // and the psect name empty.
  if (psect != nullptr && !(psect->sy_flags & SY_ISPSECT)) psect = nullptr;
  uint32_t t = type & SY_TYPE;
  uint32_t v = psect != nullptr ? value / psect->sy_ps->ps_delta : value;
  if (lksymf.fp != nullptr && !isFastInterrupt(name)) fileLine(name, v, psect, t);
  if (lkio.binary || (lkopt.symOnly && t >= SY_COMM && t <= SY_LOCAL)) return;
  const char *pname = psect != nullptr && !lkopt.symOnly ? psect->sy_name : "";
  uint32_t head = lkopt.selector != nullptr ? 8 : 6;
  uint32_t n1 = (uint32_t)strlen(pname) + 1, n2 = (uint32_t)strlen(name) + 1;
  /* Both names came from one record, so they fit one; the name is cut
  ** only if the selector field would make the entry overrun it. */
  if (head + n1 + n2 > OBJ_BODY_MAX) n2 = OBJ_BODY_MAX - head - n1;
  uint8_t *b = out_begin(lkopt.selector != nullptr ? OBJ_XSYM : OBJ_SYM, head + n1 + n2);
  put32(b, v);
  put16(b + 4, type & (SY_TYPE | SY_GLOBAL));
  if (lkopt.selector != nullptr) put16(b + 6, psect != nullptr ? lksym_target(psect)->sy_ps->ps_selector : 0);
  memcpy(b + head, pname, n1);
  memcpy(b + head + n1, name, n2 - 1);
  // Set by hand because a cut name has lost its own terminator.
  b[head + n1 + n2 - 1] = 0;
  out_advance(head + n1 + n2);
}

static void psectRecord(const LinkSymbol *p) {
  uint32_t flags = p->sy_flags & 0xFFFF & ~(uint32_t)(SY_KIND | SY_TYPE);
  // With lkopt.reloc off, the record shows each psect as absolute and overlaid, and one that was
  // not absolute also loses its global flag. Only the local copy of the flags changes.
  if (!lkopt.reloc) {
    if (!(p->sy_flags & SY_ABS)) flags &= ~(uint32_t)SY_GLOBAL;
    flags |= SY_ABS | SY_OVRLD;
  }
  uint32_t n = (uint32_t)strlen(p->sy_name) + 1;
  if (2 + n > OBJ_BODY_MAX) n = OBJ_BODY_MAX - 2;
  uint8_t *b = out_begin(OBJ_PSECT, OBJ_BODY_MAX);
  put16(b, flags);
  memcpy(b + 2, p->sy_name, n - 1);
  b[2 + n - 1] = 0;
  out_advance(2 + n);
  out_flush();
}

void lksymf_writeGlobals(void) {
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr) continue;
    uint32_t kind = s->sy_flags & SY_KIND;
    if (kind == SY_ISPSECT) {
      if (!lkio.binary && s->sy_psect == nullptr) psectRecord(s);
      continue;
    }
    if (kind != 0 || (s->sy_flags & SY_TYPE) == SY_REDIRECT) continue;
    int keep = !(lkopt.noLocals && !(s->sy_flags & SY_GLOBAL)) && !(lkopt.noLabels && lksymf_isLabel(s->sy_name));
    if (keep) sym_output(s->sy_name, s->sy_value, s->sy_psect, s->sy_flags & (SY_TYPE | SY_GLOBAL));
    // Called whether or not keep is set, so noLocals and noLabels thin the symbol records but not
    // what the QDB is given.
    lkqdb_symbol(s);
  }
  lkqdb_splits();
}

void lksymf_writeSegments(void) {
  FILE *f = lksymf.fp;
  if (f == nullptr || !lkopt.symDetailed) return;
  if (lksymf.keyFile) {
    for (uint32_t i = 0; i < lkplace.nsegs; i++) {
      const Segment *s = &lkplace.segs[i];
      // The end address is inclusive: link 0x100 with size 0x20 prints 100 and 11F. An empty
      // segment is skipped because its end would fall below its start.
      if (s->size != 0) fprintf(f, "SG %s %s:%X %X\n", s->name, keyfile_key(s->name), s->link, s->link + s->size - 1);
    }
    return;
  }
  if (lkopt.symPlus) {
    fputs("%segments\n", f);
    for (uint32_t i = 0; i < lkplace.nsegs; i++) {
      const Segment *s = &lkplace.segs[i];
      if (s->size == 0) continue;
      fprintf(f, "%s %X %X %s %X %u\n", s->name, s->link, s->link + s->size - 1, s->className, s->load, s->space);
      lkqdb_segment(s);
    }
  }
  fputs("%locals\n", f);
}

void locals_output(void) {
  if (lkopt.noLocals || lkopt.noSyms || lksym.cur == nullptr) return;
  Vector *syms = lksym.cur->syms;
  for (uint32_t i = 0; i < vec_size(syms); i++) {
    LinkSymbol *s = (LinkSymbol *)vec_elementAt(syms, i);
    uint32_t t = s->sy_flags & SY_TYPE;
    if ((s->sy_flags & SY_KIND) || t == SY_REDIRECT || t == SY_EXTERN) continue;
    if (lkopt.noLabels && lksymf_isLabel(s->sy_name)) continue;
    uint32_t value = s->sy_value;
    LinkSymbol *p = s->sy_psect;
    if (p != nullptr && (p->sy_flags & SY_ISPSECT)) {
      /* A merged psect's offset was folded in after placement. */
      p = lksym_target(p);
      // The value is still relative to its psect here, so the link address is added to make it
      // final. An absolute psect needs none, and with lkopt.reloc set the value stays relative.
      if (!lkopt.reloc && !(p->sy_flags & SY_ABS)) value += p->sy_ps->ps_link;
    }
    sym_output(s->sy_name, value, p, t);
  }
}

void sym_record_out(void) {
  if (lkopt.noLocals || lkopt.noSyms) return;
  for (uint32_t pos = 0; pos < lkio.recLen;) {
    LkSymEntry e;
    // lkio_symEntry advances pos, hence the empty loop step; when it returns zero the rest of the
    // record is dropped.
    if (!lkio_symEntry(&pos, &e)) return;
    uint32_t value = e.value, flags = e.flags;
    const char *pname = e.psect, *name = e.name;
    uint32_t t = flags & SY_TYPE;
    /* Globals were written after placement; commons, externals and
    ** LOCAL entries with the module's table. */
    if ((flags & SY_GLOBAL) || t == SY_COMM || t >= SY_EXTERN) continue;
    if (lkopt.noLabels && lksymf_isLabel(name)) continue;
    LinkSymbol *own = lksym_psectOwn(pname);
    LinkSymbol *p = lksym_target(own);
    // Scaled up by the delta of own, since sym_output divides again by that of p: a value of 0x10
    // with delta 2 becomes 0x20 before the bases are added.
    uint32_t v = value * own->sy_ps->ps_delta;
    // Only these two types get bases added: the part start unless own is overlaid, the link value
    // of own when it stands for another psect, and the link address of that target.
    if (t == SY_PLAIN || t == SY_LINENO) {
      if (!(own->sy_flags & SY_OVRLD)) v += lksym_partStart(own);
      if (own != p) v += own->sy_ps->ps_link;
      if (!lkopt.reloc && !(p->sy_flags & SY_ABS)) v += p->sy_ps->ps_link;
    }
    if (t == SY_FILNAM && value != 0) {
      const char *dir = reg_instdir(0);
      if (dir != nullptr) {
        const char *joined = stringcache_join(dir, name);
        if (osdep_fileExists(joined)) name = joined;
      }
    }
    sym_output(name, v, p, t);
  }
}

/* ---- key file ---- */

static const char *nextWord(const char **p) {
  const char *s = *p;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') s++;
  const char *e = s;
  while (*e && *e != ' ' && *e != '\t' && *e != '\n' && *e != '\r') e++;
  *p = e;
  // Null tells the caller that the line is used up. *p is left just past the word, so calls can
  // follow one another.
  return e > s ? stringcache_prefix(s, (uint32_t)(e - s)) : nullptr;
}

static void keyEntry(const char *text) {
  const char *p = text;
  const char *name = nextWord(&p);
  if (name == nullptr) return;
  const char *key = nextWord(&p);
  if (key == nullptr) {
    alert_msg(463);
    return;
  }
  LinkSymbol *sym;
  if (strcmp(name, "-") == 0) {
    sym = lksym.absPsect;
    // The index is read before vec_add, when the size equals the new entry's position. Only the
    // first "-" sets it; later ones join the table but do not become the default.
    if (lksymf.defaultKey < 0) lksymf.defaultKey = (int)vec_size(lksymf.keys);
  } else {
    // A psect is preferred to a group of the same name. A name that is neither is dropped without
    // a message, so the symbol table must be filled before the key file is read.
    sym = lksym_global(name, SY_ISPSECT);
    if (sym == nullptr) sym = lksym_global(name, SY_ISGROUP);
    if (sym == nullptr) return;
  }
  LkKey *k = (LkKey *)calloc(1, sizeof *k);
  k->sym = sym;
  k->key = key;
  vec_add(lksymf.keys, k);
}

static int blankLine(const char *s) {
  for (; *s; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return 0;
  return 1;
}

void keyfile_read(const char *machine, const char *file) {
  FILE *f = fopen(file, "r");
  if (f == nullptr) alert_fatal(141, "avmap", file);
  lksymf.keyFile = 1;
  char *line = nullptr;
  size_t cap = 0;
  int taken = 0;
  while (getline(&line, &cap, f) != -1) {
    if (strlen(line) > 256) line[256] = 0;
    if (line[0] == '#' || blankLine(line)) continue;
    // A line without a leading tab starts a machine's entry and tabbed lines continue it. Once the
    // wanted entry was taken, the next such line ends the reading. Comments and blank lines were
    // skipped above and do not end an entry.
    if (line[0] != '\t') {
      if (taken) break;
      const char *p = line;
      const char *word = nextWord(&p);
      if (word != nullptr && strcasecmp(word, machine) == 0) {
        taken = 1;
        // The header line may carry a first pair after the machine name; if it does not, keyEntry
        // finds no word and returns.
        keyEntry(p);
      }
      continue;
    }
    if (taken) keyEntry(line + 1);
  }
  free(line);
  fclose(f);
  if (!taken) alert_msg(464);
}

// The first match in file order wins, then the "-" entry, and without one the first entry of the
// table. The result is not null, since keyEntry stores no entry without a key.
const char *keyfile_key(const char *name) {
  uint32_t n = vec_size(lksymf.keys);
  for (uint32_t i = 0; i < n; i++) {
    const LkKey *k = (const LkKey *)vec_elementAt(lksymf.keys, i);
    if (strcmp(k->sym->sy_name, name) == 0) return k->key;
  }
  if (n == 0) return "";
  uint32_t d = lksymf.defaultKey >= 0 ? (uint32_t)lksymf.defaultKey : 0;
  return ((const LkKey *)vec_elementAt(lksymf.keys, d))->key;
}
