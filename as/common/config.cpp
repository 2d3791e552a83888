// config: configuration words of CONFIG directives (see config.h).
#include "config.h"

#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "cfgdata.h"
#include "freecache.h"
#include "lexutil.h"
#include "list.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

// Collects what CONFIG items assign during the parse and later turns it into nodes of the config
// and idloc psects. The two cfg_prog functions look a name up as a register, then as a setting,
// then as a pseudo-setting; they store the value and note in gConfig which memory and registers
// were touched. cfg_make_psects reads those notes, walks the register database and emits comments
// and words. config_reset has to run before the first item, since it loads the pseudo-settings'
// defaults.
ConfigState gConfig;

namespace {

struct PseudoRow {
  const char *name;
  int kind;
  int def;
};

// Rows are indexed by the CFGP_ ids; both come from CONFIG_PSEUDO_SETTINGS, which keeps their
// order the same.
const PseudoRow kPseudo[CFGP_COUNT] = {
#define CONFIG_X(id, name, kind, def) {name, kind, def},
    CONFIG_PSEUDO_SETTINGS(CONFIG_X)
#undef CONFIG_X
};

int findPseudo(const char *name) {
  for (int i = 0; i < CFGP_COUNT; i++)
    if (strcasecmp(kPseudo[i].name, name) == 0) return i;
  return -1;
}

// Called on entry to both cfg_prog functions and again after a pseudo-setting changes, so a new
// ignore_cmsgs value applies at once.
void handCmsgs(void) { cfg_set_ignore_cmsgs(gConfig.pseudo[CFGP_IGNORE_CMSGS]); }

// Callers mark the memory before they check the value, so an item rejected for a bad value still
// counts as seen for the "auto" defaults.
void markSeen(uint64_t address) {
  if (is_configmem(address)) gConfig.configSeen = 1;
  if (is_useridmem(address)) gConfig.idlocSeen = 1;
}

// Several items may set fields of one register; it is still listed once.
void markProgrammed(CfgRegister *reg) {
  if (gConfig.programmed == nullptr) gConfig.programmed = vec_new();
  vec_addNotPresent(gConfig.programmed, reg);
}

int isProgrammed(const CfgRegister *reg) {
  return gConfig.programmed != nullptr && vec_indexOf(gConfig.programmed, reg) != VEC_NOT_FOUND;
}

const char *hexText(uint64_t n) { return stringcache_printf("0x%lX", (unsigned long)n); }

void comment(const char *text) { init_summary_comments(text); }

/* Whether unprogrammed words at the address may be emitted. */
int defaultsAllowed(uint64_t address) {
  int setting, seen;
  if (is_configmem(address)) {
    setting = gConfig.pseudo[CFGP_DEFAULT_CONFIGS];
    seen = gConfig.configSeen;
  } else if (is_useridmem(address)) {
    setting = gConfig.pseudo[CFGP_DEFAULT_IDLOCS];
    seen = gConfig.idlocSeen;
  } else {
    return 0;
  }
  // At reset default_configs is 1 (auto), so one item that reaches configuration memory also lets
  // the unprogrammed words there out. default_idlocs starts at 0, which keeps unprogrammed ID
  // words back.
  return setting == 2 || (setting == 1 && seen);
}

}  // namespace

/* The psect of a memory, made on first use.  The kind word carries the
** psect's flags beside the psect namespace bit, so the lookup never meets a
** psect of the same name that the source declared. */
AsmSymbol *config_psect(int idloc) {
  // The slot in gConfig keeps the psect, so its attributes are set once and later calls return the
  // same symbol.
  AsmSymbol **slot = idloc ? &gConfig.idlocPsect : &gConfig.configPsect;
  if (*slot == nullptr) {
    AsmSymbol *p = sym_lookup(idloc ? "idloc" : "config", SYM_PSECT | (uint32_t)(PF_ABS | PF_OVRLD | PF_GLOBAL));
    p->s_psect.p_delta = ASM_CONFIG_DELTA;
    p->s_psect.p_space = idloc ? 5 : 4;
    p->s_psect.p_noexec = 1;
    p->s_psect.p_class = sym_lookup(idloc ? "IDLOC" : "CONFIG", SYM_CLASS);
    *slot = p;
  }
  return *slot;
}

OpNode *config_node(AsmSymbol *psect, uint32_t type, uint16_t subop) {
  OpNode *n = op_alloc();
  n->op_file = gLex.curFile;
  n->op_line = gLex.asmLine;
  n->op_comment = list_takePending();
  op_append(psect, n);
  n->op_type = type;
  n->op_subop = subop;
  return n;
}

// Clearing the state also drops the psect pointers and the programmed list, so both are made anew
// on next use. The defaults are then copied in because some of them are not zero.
void config_reset(void) {
  gConfig = ConfigState{};
  for (int i = 0; i < CFGP_COUNT; i++) gConfig.pseudo[i] = kPseudo[i].def;
}

void cfg_prog_with_name(const char *name, const char *valueName) {
  handCmsgs();
  if (CfgRegister *reg = cfg_find_reg_by_name(name)) {
    // A whole register takes a number, never a value name.
    markSeen(reg->address);
    alert_msg(1363, name, valueName);
    return;
  }
  if (CfgSetting *s = cfg_find_setting(name)) {
    CfgRegister *reg = s->cs_register;
    markSeen(reg->address);
    // The value name is checked before anything is stored, so an unknown one leaves the setting
    // and the programmed list as they were.
    if (cfg_find_value(s, valueName) == nullptr) {
      alert_msg(1363, name, valueName);
      return;
    }
    cfg_set_setting_by_name(s, valueName);
    reg->cr_state = CFG_NAME;
    markProgrammed(reg);
    return;
  }
  int p = findPseudo(name);
  if (p < 0) {
    alert_msg(1363, name, valueName);
    return;
  }
  // The position of a word is the value stored, for example "always" gives 2. The null entry keeps
  // on/off settings from accepting a third word.
  static const char *const kWords[2][3] = {{"off", "on", nullptr}, {"off", "auto", "always"}};
  int value = -1;
  for (int i = 0; i < 3; i++)
    if (kWords[kPseudo[p].kind][i] != nullptr && strcasecmp(kWords[kPseudo[p].kind][i], valueName) == 0) value = i;
  // An unknown word leaves the pseudo-setting at its former value.
  if (value < 0)
    alert_msg(1361);
  else
    gConfig.pseudo[p] = value;
  handCmsgs();
}

void cfg_prog_with_value(const char *name, uint64_t number) {
  handCmsgs();
  if (CfgRegister *reg = cfg_find_reg_by_name(name)) {
    markSeen(reg->address);
    cfg_set_reg_value(reg, number);
    markProgrammed(reg);
    // Without settings there are no fields to describe, so the number stands as a literal for the
    // whole register.
    if (cfg_reg_num_settings(reg) == 0) {
      reg->cr_state = CFG_LITERAL;
    } else {
      // Bits outside the implemented mask keep their defaults.
      reg->cr_state = CFG_NAME;
      // With mask 0x3F, default 0xFF and a value of 0x05, the bits added are 0xC0 and the register
      // ends as 0xC5.
      reg->cr_value |= ~reg->mask & reg->defvalue;
    }
    return;
  }
  if (CfgSetting *s = cfg_find_setting(name)) {
    CfgRegister *reg = s->cs_register;
    markSeen(reg->address);
    // If the number is refused, the register is not marked as programmed by this item.
    if (cfg_set_setting_literal(s, number)) {
      markProgrammed(reg);
      reg->cr_state = CFG_NAME;
    } else {
      alert_msg(1363, name, hexText(number));
    }
    return;
  }
  int p = findPseudo(name);
  if (p < 0) {
    alert_msg(1363, name, hexText(number));
    return;
  }
  // For an off/auto/always setting a nonzero number means always: 5 stores 2, while an on/off
  // setting stores 1. Auto can be chosen by its name but not by a number.
  gConfig.pseudo[p] = kPseudo[p].kind == 0 ? number != 0 : number != 0 ? 2 : 0;
  handCmsgs();
}

// A register without a settings vector gets no lines. For a setting that was not programmed, the
// value shown is its field taken out of the register's default.
void cfg_commentSettings(const CfgRegister *reg) {
  Vector *settings = cfg_reg_settings(reg);
  for (uint32_t i = 0; settings != nullptr && i < vec_size(settings); i++) {
    const CfgSetting *s = (const CfgSetting *)vec_elementAt(settings, i);
    comment(stringcache_printf(";\t%s", s->cs_description != nullptr ? s->cs_description : ""));
    const char *sname = cfg_get_setting_name(s);
    switch (s->cs_state) {
    case CFG_NAME: {
      const CfgValue *v = s->cs_current;
      comment(stringcache_printf(";\t%s = %s, %s", sname, cfg_get_value_name(v),
                                 v->cv_description != nullptr ? v->cv_description : ""));
      break;
    }
    case CFG_LITERAL:
      comment(stringcache_printf(";\t%s = 0x%lX, user specified literal", sname, (unsigned long)s->cs_literal));
      break;
    default:
      comment(stringcache_printf(";\t%s = 0x%lX, unprogrammed default", sname,
                                 (unsigned long)cfg_field_down(s, reg->defvalue & s->mask)));
      break;
    }
  }
}

// The ORG goes first so that the word lands at its address. Being the next node made, it is also
// the one that takes the comments queued for this word.
void cfg_emitWord(uint64_t address, uint64_t value, int applyMask) {
  AsmSymbol *psect = config_psect(is_useridmem(address));
  OpNode *org = config_node(psect, TK_ORG, 0);
  org->op_value = (int64_t)address;
  org->op_1.kind = OK_LITERAL;
  expr_setConst(&org->op_1.value, (int64_t)address);
  OpNode *dw = config_node(psect, TK_DB, 2);
  OpData *d = (OpData *)mem_alloc(sizeof(OpData));
  expr_setConst(&d->value, (int64_t)(applyMask ? value & dev_wordMask() : value));
  dw->op_data = d;
}

// makeUnits divides by alignment and steps by delta, so a zero would trap or loop without end. The
// last condition keeps a unit inside its aligned block, so that neighbouring units do not overlap.
void config_checkLayout(uint32_t registers, uint32_t delta, uint32_t alignment) {
  DB_ASSERT(registers != 0);
  DB_ASSERT(alignment != 0);
  DB_ASSERT(delta != 0);
  DB_ASSERT(registers * delta <= alignment);
}

#ifdef ASM_CONFIG_UNITS
namespace {

/* The register comment and the settings' comments of one register of a
** unit; whether its value is to be placed. */
int describeRegister(CfgRegister *reg, uint64_t at, int allowed) {
  const char *rname = cfg_get_reg_name(reg);
  comment(stringcache_printf(";Config register %s%s@ 0x%lX", rname != nullptr ? rname : "",
                             rname != nullptr && rname[0] ? " " : "", (unsigned long)at));
  switch (reg->cr_state) {
  case CFG_LITERAL:
    comment(";\tusing specified literal value");
    return 1;
  case CFG_NAME:
    cfg_commentSettings(reg);
    return 1;
  default:
    // The message comes before the skip test, so it is also given for a register that is then left
    // out.
    if (cfg_reg_num_settings(reg) != 0) alert_msg(1311, (unsigned)at);
    if (!allowed && !gConfig.pseudo[CFGP_PAD_PUNITS]) {
      comment(";\tunspecified, skipping");
      return 0;
    }
    comment(";\tunspecified, using default values");
    cfg_commentSettings(reg);
    return 1;
  }
}

/* The registers in the programming units the target lays out: a unit is
** placed as soon as one of its registers is programmed (or its memory's
** defaults are asked for); its gaps are padded under pad_punits. */
void makeUnits(void) {
  uint64_t doneUntil = 0;
  int anyDone = 0;
  while (CfgRegister *reg = cfg_next_reg()) {
    // This test relies on the registers arriving in ascending address order, which is why
    // cfg_make_psects sorts them first.
    if (anyDone && reg->address < doneUntil) continue;  // placed with an earlier register's unit
    CfgLayout layout = code_cfgLayout(reg);
    config_checkLayout(layout.registers, layout.delta, layout.alignment);
    // With alignment 4, four registers and delta 1, a register at 0x32 gives a unit from 0x30 up
    // to but not including 0x34.
    uint64_t start = reg->address - reg->address % layout.alignment;
    uint64_t end = start + (uint64_t)layout.registers * layout.delta;
    doneUntil = end;
    anyDone = 1;
    // The whole unit is searched before anything is placed, because a programmed register near its
    // end also brings in the ones before it.
    int programmed = 0;
    for (uint64_t a = start; a < end; a += layout.delta) {
      CfgRegister *r = cfg_find_reg_by_addr(a);
      if (r != nullptr && isProgrammed(r)) programmed = 1;
    }
    for (uint64_t a = start; a < end; a += layout.delta) {
      int allowed = defaultsAllowed(a);
      if (!programmed && !allowed) continue;
      CfgRegister *r = cfg_find_reg_by_addr(a);
      if (r == nullptr) {
        if (gConfig.pseudo[CFGP_PAD_PUNITS]) {
          comment("; Padding undefined space");
          code_padConfigByte(a);
        }
        // Without pad_punits a gap in the unit gets no node at all.
        continue;
      }
      if (!is_configmem(a) && !is_useridmem(a)) {
        alert_msg(1369, (unsigned)a);
        continue;
      }
      if (describeRegister(r, a, allowed)) code_putConfigByte(a, r->mask, r->cr_value);
    }
  }
}

}  // namespace
#endif

void cfg_make_psects(void) {
  // Without an item that reached a register and without "always", no word
  // can be emitted: the database is not even read.
  if (!gConfig.configSeen && !gConfig.idlocSeen && gConfig.pseudo[CFGP_DEFAULT_CONFIGS] != 2 &&
      gConfig.pseudo[CFGP_DEFAULT_IDLOCS] != 2)
    return;
  if (!cfg_is_ready()) return;
  // The walk with cfg_next_reg has to start at the first register of the sorted list, hence the
  // sort and then the rewind.
  cfg_sort_regs();
  cfg_rewind_regs();
#ifdef ASM_CONFIG_UNITS
  makeUnits();
  return;
#endif
  // Every register is a programming unit of its own (one register per unit,
  // address step 1, alignment 1), so the walk visits each register once.
  while (CfgRegister *reg = cfg_next_reg()) {
    uint64_t at = reg->address;
    int allowed = defaultsAllowed(at);
    // A register is passed over, without comments, when no item programmed it and the defaults of
    // its memory are not asked for.
    if (!isProgrammed(reg) && !allowed) continue;
    if (!is_configmem(at) && !is_useridmem(at)) {
      alert_msg(1369, (unsigned)at);
      continue;
    }
    const char *rname = cfg_get_reg_name(reg);
    comment(stringcache_printf(";Config register %s%s@ 0x%lX", rname != nullptr ? rname : "",
                               rname != nullptr && rname[0] ? " " : "", (unsigned long)at));
    switch (reg->cr_state) {
    case CFG_LITERAL:
      comment(";\tusing specified literal value");
      break;
    case CFG_NAME:
      cfg_commentSettings(reg);
      break;
    default:
      if (cfg_reg_num_settings(reg) != 0) alert_msg(1311, (unsigned)at);
      if (!allowed && !gConfig.pseudo[CFGP_PAD_PUNITS]) {
        comment(";\tunspecified, skipping");
        continue;
      }
      comment(";\tunspecified, using default values");
      cfg_commentSettings(reg);
      break;
    }
    cfg_emitWord(at, reg->cr_value, gConfig.pseudo[CFGP_APPLY_MASK]);
  }
}
