#include "config.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "bitset.h"
#include "cfgdata.h"
#include "fold.h"
#include "hash.h"
#include "interrupts.h"
#include "lib.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vorn.h"
#include "vector.h"
#include "wpa.h"
#include "zeldebug.h"

ConfigState gConfig;

void config_reset(void) {
  gConfig = ConfigState{};
}

// Touches the three per-file fields alone. The renames stay, since they are keyed by file, and so
// do textName, stackMode and the pending switch kind.
void config_fileChanged(void) {
  gConfig.libnum = CONFIG_NO_LIBNUM;
  gConfig.subsets = 0;
  gConfig.qualDump = 0;
}

/* The switch kinds by the word that names them; a kind is its position. */
static const char *const kSwitchKinds[] = {"auto",  "simple",    "search",   "direct",      "speed",       "space",
                                           "time",  "jumptable", "rangetable", "spacedrange", "locatedrange"};

uint32_t config_takeSwitchKind(void) {
  uint32_t k = gConfig.switchKind;
  gConfig.switchKind = 0;
  return k;
}

/* A decimal token; 0 when it is not one. */
static long cf_decimal(const char *t, int *ok) {
  char *end;
  // strtol reports overflow through errno and leaves it alone on success, so a stale value would
  // make a good number fail. "12" gives 12 with ok set; "12x" and an empty token give 0 with ok
  // clear.
  errno = 0;
  long v = strtol(t, &end, 10);
  *ok = *t != 0 && *end == 0 && errno == 0;
  return *ok ? v : 0;
}

/* The next operand as a folded constant; 0 (and 714) when it is not one. */
static int64_t cf_constOperand(IcodeReader *r) {
  // The tree is owned here: it is folded first, so that an expression of constants counts as one
  // constant, and freed once its value is copied out.
  Node *n = readTreeRef(r);
  if (n == nullptr) {
    alert_msg(714);
    return 0;
  }
  n = treeExpandPass(n);
  int64_t v = 0;
  if (n->t_op == O_CONST) v = n->t_val;
  else alert_msg(714);
  freeTree(n);
  return v;
}

// Both sizes are minimums and can only grow: with s_autosize at 10, an operand of 6 changes
// nothing and 16 raises it to 16. An operand that is not constant reads as 0 and so leaves an
// unsigned size as it is.
static void cf_sizeFloor(IcodeReader *r) {
  Symbol *s = symLookup(lexWord(r));
  int64_t a = cf_constOperand(r);
  int64_t p = cf_constOperand(r);
  // The test for a positive value comes before the unsigned comparison, because a negative operand
  // cast to uint64_t would be huge and win.
  if (a > 0 && (uint64_t)a > s->s_autosize) s->s_autosize = (uint32_t)a;
  if (p > s->s_parsize) s->s_parsize = (int32_t)p;
}

/* "NAME,SIZE" or "NAME=SIZE" from the stack-size pragma; a bare number
** names no stack and writes nothing. */
static void cf_stackSize(IcodeReader *r) {
  const char *t = lexWord(r);
  // The cut is the length of the name: "FOO,100" gives 3, and the size text starts at index 4. A
  // word without a separator has its cut at the terminator and takes the bare-number branch.
  size_t cut = strcspn(t, ",=");
  if (t[cut] == 0) {
    int ok;
    cf_decimal(t, &ok);
    if (!ok) alert_msg(735, t);
    return;
  }
  char *end;
  errno = 0;
  // The size is hexadecimal with or without a 0x prefix, so "100" means 256 bytes.
  unsigned long size = strtoul(t + cut + 1, &end, 16);
  if (cut == 0 || t[cut + 1] == 0 || *end != 0 || errno != 0) {
    alert_msg(735, t);
    return;
  }
  char *name = strndup(t, cut);
  if (name == nullptr) alert_fatal(296);
  if (strcmp(name, "USR_MODE") == 0 || strcmp(name, "SYS_MODE") == 0) {
    // USR_MODE and SYS_MODE share one flag, so whichever comes first is written and a later one is
    // reported with 736 and dropped. Other stack names are not limited this way.
    if (gConfig.stackMode) {
      alert_msg(736);
      free(name);
      return;
    }
    gConfig.stackMode = 1;
  }
  asmPrintf("\tGLOBAL __%s\n", name);
  // The 0 before the digits keeps the assembler from taking a size that starts with a letter for a
  // name: size 0xff is written as 0ffh.
  asmPrintf("\t__%s\tEQU 0%lxh\n", name, size);
  free(name);
}

// "quals on" and "quals off" are the two accepted forms. For another first word the message leaves
// out the second word, though it has been read from the record by then.
static void cf_dump(IcodeReader *r) {
  const char *a = stringcache_add(lexWord(r));
  const char *b = lexWord(r);
  if (strcmp(a, "quals") == 0 && (strcmp(b, "on") == 0 || strcmp(b, "off") == 0)) {
    gConfig.qualDump = strcmp(b, "on") == 0;
    return;
  }
  if (strcmp(a, "quals") == 0) alert_msg(335, stringcache_printf("dump %s %s", a, b));
  else alert_msg(335, stringcache_printf("dump %s", a));
}

/* The message-state handlers: n 1, g 2, e 3, y 0.  True when the word
** stood alone before "]", which ends the record. */
static int cf_messageStates(IcodeReader *r, int c) {
  uint32_t state = c == 'n' ? 1 : c == 'g' ? 2 : c == 'e' ? 3 : 0;
  const char *t = lexNextToken(r);
  if (t == LEX_EOF) return 1;
  if (strcmp(t, "]") == 0) {
    // A bare "n" or "y" addresses message number 0 with states 7 and 8, apart from the states 0 to
    // 3 used for single messages. A bare "e" or "g" changes nothing.
    if (c == 'n') alert_setState(0, 7);
    else if (c == 'y') alert_setState(0, 8);
    return 1;
  }
  // strtok writes into its text, so it works on a copy rather than on the lexer's token.
  char *copy = strdup(t);
  if (copy == nullptr) alert_fatal(296);
  for (char *p = strtok(copy, " ,\r\t():"); p != nullptr; p = strtok(nullptr, " ,\r\t():")) {
    int ok;
    long n = cf_decimal(p, &ok);
    // The list ends quietly at the first piece that is not a positive number, and the numbers
    // before it stay applied: "359,x,1498" sets 359 alone.
    if (!ok || n <= 0) break;
    alert_setState((uint32_t)n, state);
  }
  free(copy);
  return 0;
}

// Collects the levels as a mask: level 1 sets bit 1, value 2. A level above 2 is reported but not
// turned away, and the remainder by 32 keeps the shift count within the width of the type.
static void cf_interruptLevel(IcodeReader *r) {
  int ok;
  long n = cf_decimal(lexWord(r), &ok);
  if (n > 2) alert_msg(1372, 2u);
  gInt.declLevels = (uint16_t)(gInt.declLevels | (1u << ((unsigned long)n % 32)));
}

// The position in kSwitchKinds becomes the pending kind, so the order of that table is part of the
// interface to whoever takes it. An unknown word is reported and leaves the earlier pending kind
// in place.
static void cf_switchKind(IcodeReader *r) {
  const char *t = lexWord(r);
  for (uint32_t k = 0; k < sizeof kSwitchKinds / sizeof kSwitchKinds[0]; k++)
    if (strcmp(t, kSwitchKinds[k]) == 0) {
      gConfig.switchKind = k;
      return;
    }
  alert_msg(737, t);
}

// The copy is handed to the string cache, so callers may store the result in tables and must not
// free it.
static const char *cf_span(const char *t, size_t n) {
  char *c = strndup(t, n);
  if (c == nullptr) alert_fatal(296);
  return stringcache_adopt(c);
}

/* "OLD=NEW" (or with ":"), NEW ending at the next ":", "=" or ";". */
static void cf_sectionRename(IcodeReader *r) {
  const char *t = lexWord(r);
  size_t cut = strcspn(t, ":=");
  // For "text=boot:x" the cut is 4 and the new name is the 4 characters "boot"; what follows the
  // second separator is ignored. An empty name on either side gives 733.
  size_t nlen = t[cut] ? strcspn(t + cut + 1, ":=;") : 0;
  if (cut == 0 || nlen == 0) {
    alert_msg(733, t);
    return;
  }
  const char *oldName = cf_span(t, cut);
  const char *newName = cf_span(t + cut + 1, nlen);
  if (!gCg.summary) asmPrintf(";\tpragma psect %s=%s\n", oldName, newName);
  if (gConfig.renames == nullptr)
    gConfig.renames = hash_new_func(127, hash_string, hash_stringCompare, __FILE__, __LINE__);
  const char *file = gLex.file ? gLex.file : stringcache_add("");
  HashTable *map = (HashTable *)hash_lookup(gConfig.renames, file);
  if (map == nullptr) {
    map = hash_new_func(127, hash_string, hash_stringCompare, __FILE__, __LINE__);
    hash_insert_func(gConfig.renames, file, map, __FILE__, __LINE__);
  }
  // The first rename of a section in a file stands; a later one for the same old name does not
  // replace it in the map.
  if (!hash_haskey(map, oldName)) hash_insert_func(map, oldName, (void *)newName, __FILE__, __LINE__);
  // Runs whether or not the map took the pair, so textName follows the latest record for "text".
  // It is also not tied to a file, unlike the map.
  if (strcmp(oldName, "text") == 0) gConfig.textName = newName;
}

/* True when the register list named no register, which also ends the
** record when it was the closing "]". */
static int cf_regsUsed(IcodeReader *r) {
  Symbol *s = symLookup(lexWord(r));
  const char *t = lexWord(r);
  Bitset *set = parseRegList(t);
  // The symbol owns its register set, so the old one is released before the new one is stored.
  // With no register named, a fresh empty set is stored, which differs from having no set.
  bitset_destroy(s->s_regsused);
  if (set == nullptr || bitset_isEmpty(set)) {
    bitset_destroy(set);
    s->s_regsused = bitset_new();
    return strcmp(t, "]") == 0;
  }
  s->s_regsused = set;
  return 0;
}

static void cf_configRecord(IcodeReader *r) {
  Vector *tokens = vec_new();
  const char *t;
  while ((t = lexNextToken(r)) != LEX_EOF && strcmp(t, "]") != 0) vec_add(tokens, (void *)stringcache_add(t));
  // The closing bracket is put back because readPragmaRecord must still see it to end the record.
  // At the end of input there is nothing to put back.
  if (t != LEX_EOF) lexPushBack("]");
  configRecordsApply(tokens);
  vec_destroy(tokens);
}

// Loops because one record can hold several directives. Handlers that may consume the closing
// bracket themselves return true, and the loop must then stop, or it would read into the next
// record.
void readPragmaRecord(IcodeReader *r) {
  for (;;) {
    const char *t = lexNextToken(r);
    if (t == LEX_EOF || t[0] == ']') return;
    switch (t[0]) {
    case 'a':
      if (strcasecmp(t, "addrqual") == 0) setAddrqual(lexWord(r));
      else cf_sizeFloor(r);
      break;
    case 'b': cf_stackSize(r); break;
    case 'c': {
      Symbol *s = symLookup(lexWord(r));
      s->s_callname = stringcache_add(lexWord(r));
      break;
    }
    case 'd': cf_dump(r); break;
    case 'e': case 'g': case 'n': case 'y':
      if (cf_messageStates(r, t[0])) return;
      break;
    case 'f': {
      Symbol *s = symLookup(lexWord(r));
      // Feature bits add up over several records; an operand that is not constant is reported and
      // adds no bits.
      s->s_features |= (uint64_t)cf_constOperand(r);
      break;
    }
    case 'i': {
      Symbol *s = symLookup(lexWord(r));
      s->s_track |= 0x800;
      bitset_destroy(s->s_regsused);
      s->s_regsused = bitset_new();
      break;
    }
    case 'k': case 'o': break;
    case 'l':
      if (strcmp(t, "libnum") == 0) {
        int ok;
        // A word that is not a number yields 0, which still counts as an override; the operand -1
        // equals CONFIG_NO_LIBNUM and removes it.
        gConfig.libnum = (int32_t)cf_decimal(lexWord(r), &ok);
      } else {
        cf_interruptLevel(r);
      }
      break;
    case 'm':
      if (strcmp(t, "mainexit") == 0) {
        gWpa.mainexit = 1;
      } else if (strcmp(t, "minkvg_subsets") == 0) {
        int ok;
        long n = cf_decimal(lexWord(r), &ok);
        // Zero, a negative count or a bad word switches the subset cycle off.
        gConfig.subsets = n > 0 ? (uint32_t)n : 0;
      } else {
        cf_switchKind(r);
      }
      break;
    case 'p':
      lexWord(r);
      gTypes.alignCap = 0;
      break;
    case 'r': {
      int ok;
      long n = cf_decimal(lexWord(r), &ok);
      if (n > 255) alert_msg(738, (int)n);
      break;
    }
    case 's': cf_sectionRename(r); break;
    case 'u':
      if (cf_regsUsed(r)) return;
      break;
    case 'v': bitset_destroy(parseRegList(lexWord(r))); break;
    case 'w': cf_switchKind(r); break;
    case 'x': cf_configRecord(r); break;
    case 'z': readErrataRecord(r); break;
    default:
      /* The Vorn records read their own closing "]". */
      if (target.vornSteps && vornSectionDirective(t[0], r)) return;
      // Reading goes on after the message, so operands of an unknown directive are themselves
      // looked at as directives.
      alert_msg(715, t[0]);
      break;
    }
  }
}

// An explicit override wins, then the library's own number when no subsets are set, then the
// cycle. The middle case also clears the counter, so a later cycle starts afresh.
int32_t nextLibNum(void) {
  if (gConfig.libnum != CONFIG_NO_LIBNUM) return gConfig.libnum;
  if (gConfig.subsets == 0) {
    gConfig.libCounter = 0;
    return (int32_t)gLib.libNum;
  }
  uint32_t first = gLex.libCount + 1, last = gLex.libCount + gConfig.subsets;
  // With libCount 4 and 3 subsets the range is 5 to 7, and successive calls give 5, 6, 7, 5.
  if (gConfig.libCounter == 0 || gConfig.libCounter + 1 > last) gConfig.libCounter = first;
  else gConfig.libCounter++;
  return (int32_t)gConfig.libCounter;
}

// The current function's own text section goes before the file's renames; a name found in neither
// comes back unchanged.
const char *psectNameMap(const char *name) {
  if (strcmp(name, "text") == 0 && gLex.curFunc != nullptr && gLex.curFunc->s_textname != nullptr)
    return gLex.curFunc->s_textname;
  if (gConfig.renames != nullptr && gLex.file != nullptr) {
    HashTable *map = (HashTable *)hash_lookup(gConfig.renames, gLex.file);
    const char *n = map ? (const char *)hash_lookup(map, stringcache_add(name)) : nullptr;
    if (n != nullptr) return n;
  }
  return name;
}

/* Version 4.0 intermediate code without --legacy_config takes the
** pragma's own syntax; the older form is NAME=VALUE tokens. */
static int cf_modernConfig(void) { return !icodeVersionIs32() && !gCg.legacyConfig; }

// Both syntaxes end in configSetting: the newer one through the callback given to the parser, the
// older one by splitting each token here.
void configRecordsApply(Vector *tokens) {
  uint32_t n = vec_size(tokens);
  if (n == 0) {
    if (cf_modernConfig()) alert_msg(1361);
    else alert_msgOnce(714);
    return;
  }
  if (cf_modernConfig()) {
    uint32_t i = 0;
    for (; i < n && strcmp((const char *)vec_elementAt(tokens, i), "__config") == 0; i++) alert_msgOnce(714);
    // A record holding nothing but "__config" words is not parsed at all.
    if (i < n) cfg_parse_pragma(tokens, configSetting);
    return;
  }
  for (uint32_t i = 0; i < n; i++) {
    const char *t = (const char *)vec_elementAt(tokens, i);
    const char *eq = strchr(t, '=');
    if (eq == nullptr) {
      alert_msgOnce(714);
      continue;
    }
    // The split is at the first "=": "WDT=OFF" gives the name "WDT" and the value "OFF", and a
    // further "=" stays in the value.
    configSetting(cf_span(t, (size_t)(eq - t)), eq + 1);
  }
}

/* A whole C number (base prefix rules). */
static int cf_number(const char *text, uint64_t *out) {
  // strtoull would accept leading blanks and a minus sign and wrap "-1" to a huge value, so the
  // first character must be a digit. "0x1F" gives 31 and "010" gives 8.
  if (!isdigit((unsigned char)text[0])) return 0;
  char *end;
  errno = 0;
  *out = strtoull(text, &end, 0);
  return *end == 0 && errno == 0;
}

// A register takes numbers only, so a register name with another value falls through to the
// settings. There a value name is tried before a number, so a value whose name consists of digits
// is found by name.
void configSetting(const char *name, const char *value) {
  uint64_t v;
  CfgRegister *reg = cfg_find_reg_by_name(name);
  if (reg != nullptr && cf_number(value, &v)) {
    cfg_set_reg_value(reg, v);
    return;
  }
  CfgSetting *set = cfg_find_setting(name);
  if (set != nullptr) {
    if (cfg_find_value(set, value) != nullptr) {
      cfg_set_setting_by_name(set, value);
      return;
    }
    if (cf_number(value, &v)) {
      cfg_set_setting_literal(set, v);
      return;
    }
  }
  if (cf_modernConfig()) alert_msg(1363, name, value);
  else alert_msgOnce(714);
}

/* ---- Configuration output ---- */

static void cf_emitOne(const char *name, const char *valueName, uint64_t number) {
  // In the linker-symbol form the choice is part of the symbol's name: setting WDT at OFF with the
  // default prefix becomes __cfg_WDT$OFF equal to 0. A literal has no value name, so its symbol
  // ends in "$" and carries the number.
  if (gCg.pragmaconfig & PRAGMA_CONFIG_AS) {
    if (valueName != nullptr) asmPrintf("\tconfig %s = \"%s\"\n", name, valueName);
    else asmPrintf("\tconfig %s = 0x%lX\n", name, (unsigned long)number);
    return;
  }
  const char *prefix = gCg.cfgprefix != nullptr ? gCg.cfgprefix : "__cfg_";
  const char *v = valueName != nullptr ? valueName : "";
  asmPrintf("global %s%s$%s\n", prefix, name, v);
  asmPrintf("%s%s$%s equ 0x%lX\n", prefix, name, v, (unsigned long)(valueName != nullptr ? 0 : number));
}

void configEmit(void) {
  if (!gConfig.dbGiven || !cfg_enabled() || !cfg_is_ready()) return;
  asmPrintf("; #config settings\n");
  if (gCg.pragmaconfig & PRAGMA_CONFIG_AS) {
    const char *d = (gCg.runtime & 16) ? "always" : "off";
    asmPrintf("\tconfig pad_punits      = on\n\tconfig apply_mask      = off\n\tconfig ignore_cmsgs    = off\n"
              "\tconfig default_configs = %s\n\tconfig default_idlocs  = %s\n",
              d, d);
  }
  cfg_rewind_regs();
  for (CfgRegister *reg = cfg_next_reg(); reg != nullptr; reg = cfg_next_reg()) {
    // A register without settings can only be written as a whole. One with settings is written
    // through them, and those in neither the named nor the literal state produce no line.
    if (cfg_reg_num_settings(reg) == 0) {
      if (reg->cr_state == CFG_LITERAL) cf_emitOne(cfg_get_reg_name(reg), nullptr, reg->cr_value);
      continue;
    }
    Vector *sets = cfg_reg_settings(reg);
    for (uint32_t i = 0; i < vec_size(sets); i++) {
      CfgSetting *s = (CfgSetting *)vec_elementAt(sets, i);
      if (s->cs_state == CFG_NAME && s->cs_current != nullptr)
        cf_emitOne(cfg_get_setting_name(s), cfg_get_value_name(s->cs_current), 0);
      else if (s->cs_state == CFG_LITERAL)
        cf_emitOne(cfg_get_setting_name(s), nullptr, s->cs_literal);
    }
  }
}

/* ---- Feature list ---- */

void pfPrintf(const char *fmt, ...) {
  // vasprintf allocates a text of any length, so a long symbol name is not cut; the text is freed
  // after both outputs have had it.
  char *text = nullptr;
  va_list ap;
  va_start(ap, fmt);
  int n = vasprintf(&text, fmt, ap);
  va_end(ap);
  if (n < 0) alert_fatal(296);
  if (gCg.out != nullptr) fprintf(gCg.out->fp, "%s\n", text);
  zeldebug_printf("%s\n", text);
  free(text);
}

static int pf_symbol(void *ctx, void *key, void *value) {
  (void)key;
  (void)ctx;
  // The table may hold a local that hides a global of the same name, so the shadow chain is
  // followed down to level 0 before the symbol is judged.
  Symbol *s = (Symbol *)value;
  while (s != nullptr && s->s_level > 0) s = s->s_shadow;
  if (s == nullptr || s->s_class != VAR || s->s_features == 0 || (s->s_track & 0x20)) return 0;
  // Comes after the test for zero features, so this bit is added to symbols that already have some
  // and does not bring others into the list.
  if (s->s_flags & 0x20) s->s_features |= 0x1000000;
  pfPrintf("%s\t%lu", s->s_basename, (unsigned long)s->s_features);
  return 0;
}

void pfDump(void) {
  if (gSym.table != nullptr) hash_walk(gSym.table, nullptr, pf_symbol);
  pfPrintf("any_reent___ %d", gStack.anyReentrant ? 1 : 0);
  pfPrintf("any_minkvg___ %d", gCg.minkvg != 0);
  pfPrintf("any_indir_calls___ %d", gCg.indirCalls ? 1 : 0);
  pfPrintf("any_duplicates___ %d", gCg.duplicates ? 1 : 0);
  pfPrintf("any_interrupts___ %u", (unsigned)gInt.levelMask);
  pfPrintf("any_addrqual___ %X", (unsigned)gCg.addrqualMax);
  pfPrintf("any_longlongs___ %u", (gCg.longlong & 2) ? 1u : 0u);
  pfDumpTarget();
}
