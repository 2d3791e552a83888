// handlers: the option handlers, pseudo-options and after-option hook.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "alert.h"
#include "chipinfo.h"
#include "chiplist.h"
#include "help.h"
#include "summary.h"
#include "compinfo.h"
#include "driver.h"
#include "lists.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

// A missing argument is stored as an empty string, so the list readers need no null test for it.
static void addText(Vector *list, const char *text) { vec_add(list, stringcache_add(text ? text : "")); }

// The normalised path is heap memory owned here; it is copied into the string cache before being
// freed. If normalising yields null, the path is kept as given.
static const char *normalised(const char *path) {
  char *n = osdep_pathNormalize(path);
  const char *r = stringcache_add(n ? n : path);
  free(n);
  return r;
}

/* -E: format mode; with a file, messages go there (appended after "+"). */
static void errorFile(const char *arg) {
  co.formatmode = 1;
  alert_setFormatMode(1);
  // Without a name, or with a bare "+", only the message format changes and co.errorf is left
  // alone.
  if (arg == nullptr || strcmp(arg, "+") == 0) return;
  const char *name = arg[0] == '+' ? arg + 1 : arg;
  FILE *fp = nullptr;
  // "+log.txt" opens an existing log.txt and moves to its end. "r+" cannot create a file, so when
  // that fails the "w" below does; a name without "+" goes straight to "w" and loses its old
  // contents.
  if (arg[0] == '+') {
    fp = fopen(name, "r+");
    if (fp) fseek(fp, 0, SEEK_END);
  }
  if (fp == nullptr) fp = fopen(name, "w");
  if (fp == nullptr) alert_fatal(141, "error", name);
  co.errorf = fp;
}

static void formatOption(uint32_t id, const char *arg) {
  co.formatmode = 1;
  alert_setFormatMode(1);
  if (arg == nullptr) return;
  // Indexed by id - 6, so only ids 6, 7 and 8 may arrive here, as option_handler ensures. A new
  // format option needs an entry here as well as a co field.
  static const char *const kEnv[] = {"MRB_ERR_FORMAT", "MRB_WARN_FORMAT", "MRB_MSG_FORMAT"};
  const char *t = stringcache_add(arg);
  if (id == 6) co.errformat = t;
  if (id == 7) co.warnformat = t;
  if (id == 8) co.msgformat = t;
  /* Every pass inherits the template; the message module expands it with
  ** its own placeholders, never as a printf format. */
  osdep_setenv(kEnv[id - 6], t);
  alert_setFormats(nullptr, nullptr, nullptr);
}

/* --getoption / --setoption: APP,file. */
static void advancedOption(OptionRecord *record, const char *arg) {
  int get = record->o_id == 15;
  if (get) {
    co.getoptions = 1;
    co.quiet = 1;
  } else {
    co.setoptions = 1;
  }
  const char *comma = strchr(arg, ',');
  if (comma == nullptr) alert_fatal(904, option_displayName(record));
  const char *app = stringcache_prefix(arg, (uint32_t)(comma - arg));
  // Setting options covers a shorter range of tools than reading them, so a name that works with
  // --getoption may end in the fatal alert under --setoption.
  uint32_t last = get ? TOOL_COUNT - 1 : TOOL_SETOPTION_LAST;
  for (uint32_t i = 0; i <= last; i++) {
    const char *tool = driver_toolName(i);
    // A substring is enough and the first match wins: "pa,opts.txt" gives opts.txt to the
    // lowest-numbered tool with "pa" in its name. The test of *app is needed because strstr finds
    // an empty string in every name.
    if (tool && *app && strstr(tool, app)) {
      co.optionfiles[i] = stringcache_add(comma + 1);
      return;
    }
  }
  alert_fatal(905, option_displayName(record));
}

static void chipOption(const char *name) {
  // A second device option must not inherit the memory classes or hidden spaces of the first, so
  // all spaces are reset before loading.
  for (MemorySpace *s = co.spaces; s; s = s->next) {
    space_free_classes(s);
    s->flags[0] = 0;  /* visible again */
  }
  // Both hooks must be in place before chip_load runs, so they are set first.
  chipinfo_rangeHook = target_debug_range_key;
  chipinfo_numberHook = target_number_key;
  co.chip = chip_load(co.chipdir, name);
  /* A device of another family would run this family's passes on a model
  ** they cannot read: stopped before the first pass. */
  if (co.chip != nullptr && !chip_hasArch(co.chip, target_info.archMask)) {
    if (target_info.chipFile) alert_fatal(922, co.chip->c_name, stringcache_printf("%s/%s", co.chipdir, target_info.chipFile));
    alert_fatal(2252, co.chip->c_name, target_info.familyName);
  }
  if (co.maxinyx) chip_deriveMemory(co.chip);
  // driver_setup has already made this call once; it is repeated because co.chip has changed.
  driver_chip_setup();
}

uint64_t driver_serialSize(const char *text) {
  // Counts the leading hex digits, so "@" and the address after it play no part. If the target
  // rounds by 1 and holds 2 digits a unit, "12345" takes (5 + 1) / 2 = 3 units.
  size_t digits = 0;
  while (isxdigit((unsigned char)text[digits])) digits++;
  return (digits + target_info.serialDigitsRound) / target_info.serialDigitsPerUnit;
}

static void serialOption(const char *text) {
  co.serial = stringcache_add(text);
  // The range is inclusive: two units at "@100" reserve 0x100 to 0x101. A size of 0 must be kept
  // out, since addr + size - 1 would then lie below addr. Without an address the text is stored
  // and nothing is reserved.
  uint64_t size = driver_serialSize(text), addr = 0;
  const char *at = strchr(text, '@');
  if (at && mropt_parseHex(at + 1, &addr) && size)
    target_range_option(option_findById(driver_options, 69), addr, addr + size - 1);
}

static void identLength(const char *arg) {
  if (arg == nullptr || *arg == '\0') alert_fatal(2041, "-N");
  // Accepts "-N=64" as well as "-N64".
  if (*arg == '=') arg++;
  long n = strtol(arg, nullptr, 10);
  // Out-of-range values go to 255 in both directions, so 20 does not become 31. Text that is no
  // number reads as 0 and ends up here too.
  if (n < 31 || n > 255) {
    alert_msg(2046, 31u, 255u, 255u);
    n = 255;
  }
  co.identlen = (int)n;
}

static void symbolFile(const char *arg) {
  co.symflag = 1;
  if (arg && strcasecmp(arg, "off") == 0)
    co.symflag = 0;
  else if (arg)
    co.symfile = stringcache_add(arg);
  // Fills in a default only when a device is already loaded and no value was chosen; it applies
  // even after "off".
  if (co.chip && co.undefints == 0) co.undefints = chip_supportsIVT(co.chip) ? 4 : 1;
}

static void defineOption(const char *text) {
  // Compares the first seven characters only, so "__DEBUG_X=1" sets the flag as well.
  if (strncmp(text, "__DEBUG", 7) == 0) co.debugmacro = 1;
  vec_add(co.ppOptions, stringcache_printf("-D%s", text));
  // The first "=" splits name from value: "A=B=1" is recorded as A with the value "B=1". Without
  // one the recorded value is null, while the -D option carries the text unchanged.
  const char *eq = strchr(text, '=');
  if (eq)
    info_recordMacro(stringcache_prefix(text, (uint32_t)(eq - text)), eq + 1);
  else
    info_recordMacro(text, nullptr);
}

// Options are told apart by the number in their record, so these cases must match the option
// table. A number without a case is ignored here.
void option_handler(OptionRecord *record, const char *arg) {
  switch (record->o_id) {
  case 96: /* --zeldebug */
    zeldebug_parseOptions(arg);
    zeldebug_logRun(co.cmdline);
    break;
  case 94: /* --dfp */
    co.dfpdir = normalised(arg);
    if (!reg_set_path(REG_DAT, stringcache_printf("%s/nyx", co.dfpdir))) alert_fatal(1180, arg);
    break;
  case 101: /* --orvikcc */
    co.gccnaming = 0;
    co.forgccdriver = 1;
    break;
  case 73: /* --lang */
    co.lang = lang_idFromName(arg ? arg : "");
    // Reloaded after co.lang is set, so that later messages come in the chosen language.
    alert_loadDefaultMsgs();
    break;
  case 3: errorFile(arg); break;
  case 6:
  case 7:
  case 8: formatOption(record->o_id, arg); break;
  case 50: co.verbose++; break;
  case 37: alert_msg(1428, "--html"); break;
  case 83: alert_msg(co.forgccdriver ? 2056 : 2055); break;
  case 47:
    alert_msg(913, option_displayName(record));
    co.strict = 1;
    break;
  case 95: co.summary |= 32; break;
  case 15:
  case 16: advancedOption(record, arg); break;
  case 9: print_option_help(record, arg); break;
  case 11:
  case 10:
    print_banner();
    chiplist_print(record->o_id == 10);
    break;
  case 13: print_banner(); break;
  case 14: summary_memmap(arg); break;
  case 62: chiplist_printRaw(); break;
  case 63: chiplist_dump(arg); break;
  case 103: co.infofile = normalised(arg); break;
  case 93: co.summarydir = normalised(arg); break;
  case 104: co.depfile = normalised(arg); break;
  case 17: chipOption(arg); break;
  case 20: symbolFile(arg); break;
  case 22:
    co.pass1only = 1;
    co.objOnly = 1;
    break;
  case 21:
    co.preonly = 1;
    co.objOnly = 1;
    break;
  case 43: identLength(arg); break;
  case 44:
    set_output_name(arg);
    co.outnamed = 1;
    break;
  case 45:
    set_output_dir(arg);
    // The output directory doubles as the object directory only if none has been set. Option 75
    // overwrites co.objdir unconditionally, so it wins whichever of the two comes first.
    if (co.objdir == nullptr) {
      co.objdir = util_outputDir();
      util_setObjectDir(co.objdir);
    }
    break;
  case 75:
    if (!osdep_isDir(arg)) alert_fatal(1180, arg);
    co.objdir = stringcache_add(arg);
    util_setObjectDir(co.objdir);
    break;
  case 23: defineOption(arg); break;
  case 24: vec_add(co.ppOptions, stringcache_printf("-I%s", arg)); break;
  case 49: vec_add(co.ppOptions, stringcache_printf("-U%s", arg)); break;
  // Linker macros need a value: "SIZE" becomes "-DSIZE=0" and "SIZE=4" stays as it is.
  case 1026: vec_add(co.lkrMacros, stringcache_printf("-D%s%s", arg, strchr(arg, '=') ? "" : "=0")); break;
  case 25:
    // A leading "-" marks a linker option, which goes to the linker list alone. Anything else is a
    // library and is entered in both library lists.
    if (arg && arg[0] == '-') {
      addText(co.linkOptions, arg);
    } else {
      addText(co.cgLibs, arg);
      addText(co.linkLibs, arg);
    }
    break;
  case 26: addText(co.asOptions, arg); break;
  case 27: addText(co.cvtOptions, arg); break;
  case 28: addText(co.ppExtra, arg); break;
  case 29: addText(co.parserOptions, arg); break;
  case 30: addText(co.libOptions, arg); break;
  case 31:
    co.mapflag = 1;
    if (arg) co.mapfile = stringcache_add(arg);
    break;
  case 68: co.fill = stringcache_add(arg); break;
  case 69: serialOption(arg); break;
  case 70: driver_parseChecksum(arg); break;
  default: break;
  }
}

void option_msgdisable(OptionRecord *record, const char *arg) {
  /* Without a list there is nothing to disable: the argument is missing. */
  if (arg == nullptr) alert_fatal(924, option_displayName(record));
  // co.msgdisable collects the lists of all uses, joined by commas, while only the new part is
  // parsed below.
  co.msgdisable = co.msgdisable ? stringcache_printf("%s,%s", co.msgdisable, arg) : stringcache_add(arg);
  alert_parseStateList(arg);
}

// Runs as a command of its own: it reports or saves the installation directory and ends the
// process instead of going on to compile.
void option_setup(OptionRecord *record, const char *arg) {
  print_banner();
  const char *dir = arg;
  if (dir == nullptr) {
    const char *known = reg_instdir(REG_BASE);
    if (known) {
      printf("%s\n", known);
      finish_and_exit(0);
    }
    dir = "";
  }
  if (!osdep_isDir(dir)) {
    alert_typed(1180, "E", "Directory \"%s\" does not exist.", dir);
    alert_typed(883, "E", "Setup failed.");
    // _exit does not flush stdio buffers, so without this call the messages above could be lost
    // when output is redirected.
    fflush(nullptr);
    _exit(8);
  }
  // The result is held back until the messages have been loaded, because both outcomes report
  // through them.
  int failed = zelinstdir_save(dir) != 0;
  alert_loadDefaultMsgs();
  if (failed) {
    alert_typed(883, "E", "Setup failed.");
    alert_typed(884, "E", "Please ensure you have write permissions to the configuration file.");
    fflush(nullptr);
    _exit(8);
  }
  alert_typed(881, "M", "setup succeeded");
  fflush(nullptr);
  _exit(0);
}

/* ---- --checksum ---- */

static const char *readHex(const char *p, uint64_t *value, int *ok) {
  // Reads up to the first character that is no hex digit: "1F@" gives 31 and returns the "@".
  // Without a digit *ok is 0 and the value 0. There is no overflow test, so digits beyond 64 bits
  // push the leading ones out.
  uint64_t v = 0;
  const char *s = p;
  while (isxdigit((unsigned char)*p)) {
    int c = tolower((unsigned char)*p++);
    v = v * 16 + (uint64_t)(isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  *ok = p != s;
  *value = v;
  return p;
}

static const char *firstNonHex(const char *p) {
  // The first character is passed over whatever it is, unless the text is empty. After a
  // successful readHex on the same text this lands where readHex stopped.
  if (*p) p++;
  while (isxdigit((unsigned char)*p)) p++;
  return p;
}

/* One sub-option "name=value" (text up to the next ","); 0 when it is bad. */
static int checksumSub(const char *sub, size_t len) {
  DriverChecksum *ck = &co.ck;
  const char *eq = (const char *)memchr(sub, '=', len);
  if (eq == nullptr) return 0;
  size_t nlen = (size_t)(eq - sub);
  const char *v = eq + 1, *end = sub + len;
  char *stop = nullptr;
  // The sub-option ends at a comma inside a longer string, so the value is copied to give the
  // number parsers a terminator at the right place.
  std::string value(v, (size_t)(end - v));
  const char *val = value.c_str();
  int ok = 0;
  uint64_t hex = 0;
  // Case is ignored but the length must agree, so "wid" does not pass for "width".
  auto named = [&](const char *n) { return strlen(n) == nlen && strncasecmp(sub, n, nlen) == 0; };
  if (named("width")) {
    if (!isdigit((unsigned char)*val) && *val != '-' && *val != '+') return 0;
    // strtoul accepts a sign and wraps the result; the cast brings "-4" back to -4. widthGiven
    // later stops the algorithm from choosing the width.
    ck->width = (int32_t)strtoul(val, &stop, 10);
    ck->widthGiven = 1;
    return *stop == '\0';
  }
  if (named("algorithm")) {
    if (*val == '\0') return 0;
    // Base 0 also takes hex and octal forms: "0x10" is 16 and "010" is 8.
    ck->algorithm = (int32_t)strtol(val, &stop, 0);
    return *stop == '\0';
  }
  if (named("offset") || named("polynomial")) {
    const char *after = readHex(val, &hex, &ok);
    if (!ok || *after) return 0;
    if (named("offset")) ck->offset = hex;
    else ck->polynomial = hex;
    return 1;
  }
  if (named("revword")) {
    if (!isdigit((unsigned char)*val)) return 0;
    ck->revword = (uint32_t)strtoul(val, &stop, 10);
    return *stop == '\0';
  }
  if (named("skip")) {
    if (!isdigit((unsigned char)*val)) return 0;
    ck->skipWidth = (uint32_t)strtoul(val, &stop, 10);
    // The count is recognised only after a one-digit width. "4.02" gives width 4 and count 2, but
    // for "12.3" the first parse stops at the dot and the sub-option is refused.
    if (val[1] == '.') ck->skipCount = (uint32_t)strtoul(val + 2, &stop, 10);
    return *stop == '\0';
  }
  if (named("code")) {
    // Takes at most 8 hex digits, so ck->code needs room for 9 characters. "34.2" stores the code
    // "34" with an interval of 2.
    size_t n = 0;
    while (n < 8 && isxdigit((unsigned char)val[n])) n++;
    if (n == 0) return 0;
    memcpy(ck->code, val, n);
    ck->code[n] = '\0';
    ck->codeGiven = 1;
    if (n == 8) return 1;
    if (val[n] == '.') {
      ck->codeInterval = (uint32_t)strtoul(val + n + 1, &stop, 10);
      return 1;
    }
    return val[n] == '\0';
  }
  return 0;
}

void driver_parseChecksum(const char *spec) {
  co.checksum = stringcache_add(spec);
  DriverChecksum *ck = &co.ck;
  // The polynomial is carried across the memset, so one given in an earlier --checksum survives;
  // every other field starts afresh.
  uint64_t poly = ck->polynomial;
  memset(ck, 0, sizeof *ck);
  ck->width = -2;
  ck->algorithm = target_info.checksumAlgorithm;
  ck->polynomial = poly;
  ck->codeInterval = 1;
  ck->skipCount = 1;

  int ok;
  // Expects start-end@dest, then sub-options. "1000-1FFF@2000,width=-4" sets 0x1000, 0x1FFF and
  // 0x2000 and a width of -4. Each missing part has its own message.
  readHex(spec, &ck->start, &ok);
  if (!ok) alert_msg(1241, "--checksum");
  const char *p = firstNonHex(spec);
  if (*p == '-') {
    readHex(p + 1, &ck->end, &ok);
    if (!ok) alert_msg(1242, "--checksum");
    p = firstNonHex(p + 1);
  } else {
    alert_msg(1242, "--checksum");
  }
  if (*p == '@') {
    readHex(p + 1, &ck->dest, &ok);
    if (!ok) alert_msg(1243, "--checksum");
    p = firstNonHex(p + 1);
  } else {
    alert_msg(1243, "--checksum");
  }
  for (p = strchr(p, ','); p; p = strchr(p, ',')) {
    p++;
    size_t len = strcspn(p, ",");
    if (!checksumSub(p, len)) alert_msg(1236, "--checksum", stringcache_prefix(p, (uint32_t)len));
  }
  // A fill chosen earlier is kept; otherwise the checked range is filled with the target's value.
  // Option 68 coming later replaces the whole string.
  if (co.fill == nullptr)
    co.fill = stringcache_printf("%s@0x%llX:0x%llX", target_fill_value(), (unsigned long long)ck->start,
                                 (unsigned long long)ck->end);

  // From here the number of result bytes is worked out. Without a given width the algorithm sets
  // it: 2 bytes for 7 and 9, 4 for 8, 32 for 10.
  int32_t a = ck->algorithm;
  uint64_t size;
  if (!ck->widthGiven && (a == 7 || a == 9 || a == -7 || a == -9)) {
    ck->width = -2, size = 2;
  } else if (!ck->widthGiven && (a == 8 || a == -8)) {
    ck->width = -4, size = 4;
  } else if (!ck->widthGiven && a == 10) {
    ck->width = -256, size = 32;
  } else {
    // A width of 0 reserves no room. Otherwise the sign is dropped, and for algorithm 10 the width
    // counts bits, so -256 gives 256 / 8 = 32 bytes.
    if (ck->width == 0) return;
    size = (uint64_t)(ck->width < 0 ? -(int64_t)ck->width : ck->width);
    if (a == 10) size /= 8;
  }
  /* The target's code byte goes with every result byte, as a user's code of interval 1 does. */
  if (ck->codeGiven && ck->codeInterval)
    size += size / ck->codeInterval * (strlen(ck->code) / 2);
  else if (!ck->codeGiven && target_checksum_code() != 0)
    size += size;
  // Code bytes are included by now: 4 result bytes with the code "34" at interval 1 make 4 + 4 / 1
  // * 1 = 8, as two hex digits form one byte.
  ck->size = size;
  uint64_t units = size / target_info.checksumBytesPerUnit;
  // The range is inclusive, and a result smaller than one unit reserves nothing, which keeps units
  // - 1 from wrapping.
  if (units) target_range_option(option_findById(driver_options, 70), ck->dest, ck->dest + units - 1);
}

/* ---- Pseudo-options ---- */

void driver_setup(OptionRecord *record) {
  /* An interrupt goes on to the running pass; once that has ended the run
  ** stops and removes what it made (driver_checkInterrupt).  Removing the
  ** run directory under a pass that still writes into it would leave that
  ** pass's files behind. */
  osdep_forwardInterrupts();
  driver_chip_setup();
  if (reg_instdir(REG_BASE) == nullptr) alert_fatal(1228);
  if (co.std == STD_C90) co.runtime &= ~RT_C90LIB;
  const char *ini = stringcache_printf("%s/ini", reg_instdir(REG_DAT));
  // Uses the "ini" directory below the data directory when it exists, else the data directory
  // itself. chipOption loads from here, so this must have run before it.
  co.chipdir = osdep_isDir(ini) ? ini : reg_instdir(REG_DAT);
  static const MemorySpace kCode = {"code", 0, "Program space", nullptr, 2, nullptr, 0, 0, {0, 0}};
  static const MemorySpace kData = {"data", 1, "Data space", nullptr, 2, nullptr, 0, 0, {0, 0}};
  add_memory_space(&co.spaces, &kCode);
  add_memory_space(&co.spaces, &kData);
  target_add_spaces();
}

void device_check(OptionRecord *record) {
  // Without a device, a request for compiler information can still be answered, after which the
  // run ends; anything else is a fatal error.
  if (co.chip == nullptr) {
    if (co.info) {
      write_compiler_info();
      finish_and_exit(0);
    }
    alert_fatal(902, "ORVIK");
  }
  OptionRecord *errata = option_findById(driver_options, 84);
  // Turns the device's errata text into option bits. Names are split at "," or ";", trimmed and
  // matched without regard to case; unknown names add nothing, and a device without the text gets
  // 0.
  uint64_t value = 0;
  const char *text = co.chip->c_chip.errata;
  if (text) {
    Vector *names = stringcache_split(text, ",;");
    for (uint32_t i = 0; i < vec_size(names); i++) {
      const char *name = stringcache_trim((const char *)vec_elementAt(names, i));
      for (KeywordRecord *k = errata->o_keywords; k && k->k_names; k++)
        if (strcasecmp(k->k_names, name) == 0) value |= k->k_value;
    }
    vec_destroy(names);
  }
  option_setValue(errata, value);
}

void apply_warning_level(OptionRecord *record) { alert_setWarnLevel((int32_t)co.warn); }

void apply_error_limit(OptionRecord *record) {
  // Zero leaves the limit in the alert module as it was.
  if (co.errors) alert_setErrorLimit((uint32_t)co.errors);
}

void banner_pseudo(OptionRecord *record) { print_banner(); }

void option_afterOption(uint32_t id) {
  // Option 40 sets both floating-point options at once; a later option 59 or 60 can still change
  // one of them.
  if (id == 40) {
    option_setValue(option_findById(driver_options, 59), FP_32);
    option_setValue(option_findById(driver_options, 60), FP_32);
  }
  if (id == 56 && (co.output & OUT_ELF) && co.elfArg && *co.elfArg) {
    // Cleared first, so the flags reflect the current argument only. "multilocs:abc" sets bit 1
    // and reports "abc".
    co.elfflags = 0;
    Vector *words = stringcache_split(co.elfArg, ":");
    for (uint32_t i = 0; i < vec_size(words); i++) {
      const char *w = (const char *)vec_elementAt(words, i);
      if (strcasecmp(w, "multilocs") == 0)
        co.elfflags |= 1;
      else
        alert_msg(1468, w);
    }
    vec_destroy(words);
  }
}
