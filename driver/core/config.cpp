// config: the paths of the device's configuration data, and the
// configuration words the compiled code asks for.
#include "config.h"

#include <cstring>
#include <strings.h>

#include "alert.h"
#include "cfgdata.h"
#include "chipinfo.h"
#include "driver.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "vector.h"
#include "zeldebug.h"

// Locates the device's configuration data files, programs the configuration database from
// specially named symbols and lists the resulting words. config_setup comes first, since it names
// the data file to the database. config_readSymbols then turns symbols into register values and
// marks the registers they touch, and write_config_listing uses those marks to choose the
// programming units it writes. The layout in gConfig is set anew by the target for each unit
// during the listing.
enum : uint64_t { RT_CONFIG = 0x80 };

static struct ConfigState {
  uint32_t count, delta, alignment;
  Vector *programmed;  /* CfgRegister: programmed from a symbol */
} gConfig = {1, 1, 1, nullptr};

/* A target that sets no layout programs one register at a time. */
void config_reset(void) {
  vec_destroy(gConfig.programmed);
  gConfig = {1, 1, 1, nullptr};
}

static const char *dataFile(const char *name, const char *kind) {
  if (!cfg_enabled()) return nullptr;
  if (name == nullptr) {
    DB_ASSERT(co.chip != nullptr);
    if (co.chip == nullptr) return nullptr;
    // The alias takes precedence over the name. With data directory /d, alias AB1 and kind cfgmap
    // the path becomes /d/cfgmap/ab1.cfgmap.
    name = co.chip->c_alias ? co.chip->c_alias : co.chip->c_name;
  }
  const char *dat = reg_instdir(REG_DAT);
  const char *path = stringcache_printf("%s/%s/%s.%s", dat ? dat : ".", kind, stringcache_lower(name), kind);
  if (!osdep_isReadable(path)) alert_fatal(1364, path);
  return path;
}

const char *config_cfgdataPath(const char *name) { return dataFile(name, "cfgdata"); }
const char *config_cfgmapPath(const char *name) { return dataFile(name, "cfgmap"); }

void config_setup(void) {
  if (co.chip == nullptr) return;
  // Comes before the cfg_enabled test, so that a test device without an alias does not run into
  // dataFile's fatal 1364 for a missing file.
  if (co.chip->c_make && strcasecmp(co.chip->c_make, "test") == 0 && co.chip->c_alias == nullptr) cfg_disable();
  if (cfg_enabled()) cfg_set_filename(config_cfgdataPath(nullptr));
}

/* ---------------------------------------------------------------- symbols */

static const char kCfg[] = "__CFG_", kLitCfg[] = "__LITCFG_";

// Both ends are inclusive, so 0 to 7 holds 0 and 7; 0 to 0 counts as empty and cannot stand for
// address 0 alone.
int config_holds(const DiscreteRange &r, uint64_t address) { return (r.lo || r.hi) && address >= r.lo && address <= r.hi; }

int config_wordPsect(const DiscreteRange &cfg, const DiscreteRange &id, uint64_t address, const char **psect, uint64_t *base) {
  // cfg is tried first, so it wins where the ranges overlap; when 0 is returned, psect and base
  // are left untouched.
  if (config_holds(cfg, address)) {
    *psect = "config";
    *base = cfg.lo;
    return 1;
  }
  if (config_holds(id, address)) {
    *psect = "idloc";
    *base = id.lo;
    return 1;
  }
  return 0;
}

int config_isCfgSymbol(const char *name) {
  return strncmp(name, kCfg, sizeof kCfg - 1) == 0 || strncmp(name, kLitCfg, sizeof kLitCfg - 1) == 0;
}

void config_setLayout(uint32_t num_cregs, uint32_t delta, uint32_t alignment) {
  // write_config_listing divides by alignment and steps by delta, so neither may be zero. Count
  // times delta must fit the alignment to keep a unit from running into the next: 2 registers 2
  // apart just fit 4.
  DB_ASSERT(num_cregs != 0);
  DB_ASSERT(alignment != 0);
  DB_ASSERT(delta != 0);
  DB_ASSERT((num_cregs * delta) <= alignment);
  gConfig.count = num_cregs;
  gConfig.delta = delta;
  gConfig.alignment = alignment;
}

static void markProgrammed(CfgRegister *r) {
  if (gConfig.programmed == nullptr) gConfig.programmed = vec_new();
  vec_addNotPresent(gConfig.programmed, r);
}

static int isProgrammed(const CfgRegister *r) {
  return gConfig.programmed && vec_indexOf(gConfig.programmed, r) != VEC_NOT_FOUND;
}

/* __CFG_<name>$<value text>; a name without "$" has an empty value text. */
static void cfgSymbol(const char *text, uint64_t value) {
  // WDT$ON gives the name WDT and the value text ON; WDT$ and plain WDT give an empty text, and
  // the symbol's value is then used as a literal.
  const char *dollar = strchr(text, '$');
  const char *name = dollar ? stringcache_prefix(text, (uint32_t)(dollar - text)) : text;
  const char *valueText = dollar ? dollar + 1 : "";
  CfgSetting *cset = cfg_find_setting(name);
  CfgRegister *creg = cfg_find_reg_by_name(name);
  DB_ASSERT(cset == NULL || creg == NULL);
  if (*valueText) {
    CfgSetting *s = cfg_set_by_names(name, valueText);
    if (s == nullptr) return;
    // CFG_NAME makes listRegister print the register setting by setting.
    s->cs_register->cr_state = CFG_NAME;
    markProgrammed(s->cs_register);
  } else if (cset) {
    cfg_set_setting_literal(cset, value);
    cset->cs_register->cr_state = CFG_NAME;
    markProgrammed(cset->cs_register);
  } else if (creg) {
    cfg_set_reg_value(creg, value);
    markProgrammed(creg);
  }
}

/* __LITCFG_<address>: a literal for the whole register. */
static void litcfgSymbol(const char *text, uint64_t value) {
  uint64_t address;
  CfgRegister *r = cfg_parse_number(text, &address) ? cfg_find_reg_by_addr(address) : nullptr;
  if (r == nullptr) {
    alert_msg(1354, text);
    return;
  }
  // Compared before the value is overwritten: names that built 0x3F followed by a literal 0x3E
  // raise 1373, and 0x3E stands. Only programmed registers count, since differing from a default
  // is no conflict.
  if (isProgrammed(r) && r->cr_value != value) alert_msg(1373, (unsigned)r->address);
  markProgrammed(r);
  r->cr_value = value;
  r->cr_state = CFG_LITERAL;
}

void config_readSymbols(void) {
  if (!cfg_enabled()) return;
  // The filter is shared state of the symbol table, so the one in force is put back after the
  // walk.
  SymtFilter saved = symt_getSymbolFilter();
  symt_setSymbolFilter(config_isCfgSymbol);
  /* The literals go last, so that a whole-register literal overrides the
  ** settings' names whatever order the symbol table walks in. */
  Vector *literals = vec_new();
  symt_iterSymbols(0);
  for (const char *s; (s = symt_iterSymbols(1)) != nullptr;) {
    if (strncmp(s, kCfg, sizeof kCfg - 1) == 0)
      cfgSymbol(s + sizeof kCfg - 1, symt_symbolValue(s));
    else
      vec_add(literals, s);
  }
  symt_iterSymbols(0);
  symt_setSymbolFilter(saved);
  for (uint32_t i = 0; i < vec_size(literals); i++) {
    const char *s = (const char *)vec_elementAt(literals, i);
    litcfgSymbol(s + sizeof kLitCfg - 1, symt_symbolValue(s));
  }
  vec_destroy(literals);
}

/* ---------------------------------------------------------------- listing */

static void listRegister(FILE *f, CfgRegister *x) {
  const char *name = cfg_get_reg_name(x);
  fprintf(f, "\n; Config register %s%s@ 0x%lX\n", name ? name : "", name ? " " : "", (unsigned long)x->address);
  switch (x->cr_state) {
  case CFG_LITERAL: fputs(";\tusing specified literal value\n", f); break;
  case CFG_NAME:
    for (uint32_t i = 0; i < vec_size(x->cr_settings); i++) {
      CfgSetting *s = (CfgSetting *)vec_elementAt(x->cr_settings, i);
      fprintf(f, ";\t%s\n", s->cs_description ? s->cs_description : "");
      const char *sname = cfg_get_setting_name(s);
      // A setting with neither a named value nor a literal falls to the last branch, which reads
      // its field out of the register value.
      if (s->cs_state == CFG_NAME && s->cs_current)
        fprintf(f, ";\t%s = %s, %s\n", sname, cfg_get_value_name(s->cs_current),
                s->cs_current->cv_description ? s->cs_current->cv_description : "");
      else if (s->cs_state == CFG_LITERAL)
        fprintf(f, ";\t%s = 0x%lX, user specified literal\n", sname, (unsigned long)s->cs_literal);
      else
        fprintf(f, ";\t%s = 0x%lX, unprogrammed default\n", sname, (unsigned long)cfg_field_down(s, x->cr_value & s->mask));
    }
    break;
  default:
    if (vec_size(x->cr_settings)) alert_msg(1311, (unsigned)x->address);
    fputs(";\tunspecified using default value\n", f);
    break;
  }
  fputc('\n', f);
  target_write_config_word(f, x->address, x->mask, x->cr_value);
}

void write_config_listing(FILE *f) {
  if (!cfg_enabled() || !cfg_is_ready()) return;
  // The loop below gathers a unit as a run of neighbours, which works only with the registers in
  // ascending address order.
  cfg_sort_regs();
  Vector *regs = vec_new();
  cfg_rewind_regs();
  for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) vec_add(regs, r);
  uint32_t i = 0, n = vec_size(regs);
  while (i < n) {
    CfgRegister *r = (CfgRegister *)vec_elementAt(regs, i);
    // Must come before start and end are worked out, because the target sets gConfig here for this
    // register. With alignment 4, count 2 and delta 2, address 0x1006 gives start 0x1004 and end
    // 0x1008.
    target_config_layout(r);
    uint64_t start = r->address / gConfig.alignment * gConfig.alignment;
    uint64_t end = start + (uint64_t)gConfig.count * gConfig.delta;
    /* The unit's registers follow r in address order. */
    uint32_t last = i + 1;
    int programmed = isProgrammed(r);
    for (; last < n && ((CfgRegister *)vec_elementAt(regs, last))->address < end; last++)
      programmed |= isProgrammed((CfgRegister *)vec_elementAt(regs, last));
    // One programmed register brings out its whole unit, neighbours left at their defaults
    // included.
    if (programmed || (co.runtime & RT_CONFIG)) {
      // Steps through addresses, not the gathered registers, so that gaps are filled: if 0x1004
      // has no register, padding is written there before the word at 0x1006.
      for (uint64_t a = start; a < end; a += gConfig.delta) {
        CfgRegister *x = cfg_find_reg_by_addr(a);
        if (x == nullptr) {
          fputs("\n; Padding undefined space\n", f);
          target_write_config_filler(f, a);
        } else {
          listRegister(f, x);
        }
      }
    }
    i = last;
  }
  fputc('\n', f);
  vec_destroy(regs);
}
