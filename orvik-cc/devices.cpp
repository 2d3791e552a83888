// Device families, driver location, device lists and the informational
// options that print them.
#include "devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gccopt.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "translate.h"
#include "uxml2.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

// Sorts device names into families, finds the installed driver programs, and builds and prints the
// lists of supported devices. getDeviceList tries the XML support file first and falls back on
// running the drivers, whose output is read line by line through nextLine. The translators that
// print a list end the process through gccopt_exit, while translate_printBuiltins only passes the
// request on. stderr is redirected around the driver runs for lists and target help, and each
// captureStderr has to be paired with a restoreStderr.
static int startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

/* ---- Families ---- */

/* The TAMB device names are the maker's part numbers, which begin with
** "tb"; "tamb" names the family itself. */
static const char *const kTambPrefixes[] = {"tamb", "tb"};
/* The maker's other NYX12/NYX14 device lines. */
static const char *const kOtherNyxPrefixes[] = {"wz", "kxt", "kxu"};
static const char *const kNyxSeries[] = {"10", "12", "14", "16"};

// Earlier tests win: the TAMB prefixes, then the other device lines, then the series number after
// an optional "nyx". For "-mcpu=nyx18x" the name is "nyx18x", "nyx" is dropped and "18" gives
// GCCOPT_TYPE_NYX18, while a bare "16x" gives GCCOPT_TYPE_NYX. A name that matches nothing stays
// GCCOPT_TYPE_NONE.
int option_DeviceType(const char *word) {
  DB_TRACEF("option is \"%s\"", word);
  const char *eq = strchr(word, '=');
  const char *name = eq ? eq + 1 : word;
  int type = GCCOPT_TYPE_NONE;
  for (const char *p : kTambPrefixes)
    if (startsWith(name, p)) type = GCCOPT_TYPE_TAMB;
  for (const char *p : kOtherNyxPrefixes)
    if (type == GCCOPT_TYPE_NONE && startsWith(name, p)) type = GCCOPT_TYPE_NYX;
  if (type == GCCOPT_TYPE_NONE) {
    if (startsWith(name, "nyx")) name += 3;
    // The loop below assigns without looking at type, so this result holds only because "18" is
    // absent from kNyxSeries.
    if (startsWith(name, "18")) type = GCCOPT_TYPE_NYX18;
    for (const char *p : kNyxSeries)
      if (startsWith(name, p)) type = GCCOPT_TYPE_NYX;
  }
  DB_TRACEF("device type is %d", type);
  return type;
}

/* ---- Driver location ---- */

static const char *exeName(const char *name) {
  return (osdep_hostFlags() & OSDEP_HOST_BACKSLASH) ? stringcache_printf("%s.exe", name) : name;
}

static const char *inDir(const char *dir, const char *name) {
  // A null directory passes through as a null path, which existing then reports as not found, so
  // getDriverPath needs no check of its own.
  return dir != nullptr ? stringcache_join(dir, exeName(name)) : nullptr;
}

static const char *existing(const char *path) {
  if (path != nullptr && osdep_fileExists(path)) {
    DB_TRACEF("Found driver: \"%s\"", path);
    return path;
  }
  DB_TRACEF("Could not locate driver: \"%s\"", path ? path : "");
  return nullptr;
}

const char *getDriverPath(int kind) {
  // Indexed by kind - DRIVER_NYXC, so the order must follow the enum: DRIVER_NYXC18 is 3, which
  // gives index 1 and "nyxc18".
  static const char *const kClassic[] = {"nyxc", "nyxc18", "orvik"};
  switch (kind) {
    case DRIVER_TAMBGCC: {
      const char *tamb = zelinstdir(ZELINSTDIR_TAMB);
      return existing(inDir(tamb ? stringcache_join(tamb, "bin") : nullptr, "tamb-gcc"));
    }
    case DRIVER_NYXC:
    case DRIVER_NYXC18:
    case DRIVER_ORVIK: {
      /* A debug build of the program carries a "d" after its name. */
      const char *name = kClassic[kind - DRIVER_NYXC];
      const char *bin = reg_instdir(REG_BIN);
      const char *path = existing(inDir(bin, name));
      // The debug name is tried only when the plain one is absent. The "d" is added before inDir
      // appends any ".exe", giving "nyxcd.exe" on a backslash host.
      return path ? path : existing(inDir(bin, stringcache_printf("%sd", name)));
    }
    case DRIVER_ORVIKCC: return existing(inDir(zelinstdir(ZELINSTDIR_BIN), "orvik-cc"));
    case DRIVER_VORASMX: return existing(inDir(zelinstdir(ZELINSTDIR_VORASMX), "vorasmx"));
    case DRIVER_NYXAS: {
      const char *dir = zelinstdir(ZELINSTDIR_NYXAS);
      return existing(inDir(dir ? stringcache_join(dir, "bin") : nullptr, "nyx-as"));
    }
    default: return nullptr;
  }
}

/* ---- Device lists ---- */

static int wanted(int type, int mask) {
  // GCCOPT_TYPE_NONE matches none of the three tests, so a name of unknown family is refused
  // whatever the mask.
  return (type == GCCOPT_TYPE_NYX18 && (mask & DEVICES_NYX18)) || (type == GCCOPT_TYPE_TAMB && (mask & DEVICES_TAMB)) ||
         (type == GCCOPT_TYPE_NYX && (mask & DEVICES_NYX));
}

/* The names are the values of every attribute of the root's grandchildren. */
Vector *getDeviceListFromSupportFile(const char *path, int mask) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) return nullptr;
  UxmlElement *root = uxml_readFile(fp);
  fclose(fp);
  // Null makes getDeviceList fall back on the drivers. A file that parses but names no wanted
  // device gives an empty list instead, and that is taken as the answer.
  if (root == nullptr) return nullptr;
  Vector *list = vec_new();
  for (uint32_t i = 0; i < vec_size(root->children); i++) {
    const UxmlElement *child = (const UxmlElement *)vec_elementAt(root->children, i);
    for (uint32_t j = 0; j < vec_size(child->children); j++) {
      const UxmlElement *e = (const UxmlElement *)vec_elementAt(child->children, j);
      for (uint32_t k = 0; k < vec_size(e->attributes); k++) {
        // Lower-casing comes before the family test because the prefixes in option_DeviceType are
        // lower case; an upper-case name would otherwise get no family and be left out.
        const char *name = stringcache_lower(uxml_attrValue((const UxmlAttribute *)vec_elementAt(e->attributes, k)));
        if (wanted(option_DeviceType(name), mask)) vec_add(list, name);
      }
    }
  }
  uxml_freeTree(root);
  return list;
}

/* One line of a captured output without its line end (interned), or null at the end. */
static const char *nextLine(FILE *fp) {
  char *line = nullptr;
  // Null stands only for the end of the output; a blank line comes back as an empty string, so the
  // reading loops go on past it.
  if (osdep_readLineCopy(&line, fp) == nullptr) return nullptr;
  const char *r = stringcache_trimChars(line, "\r\n");
  free(line);
  return r;
}

/* Output of the driver of kind run with one option, or null when it cannot run. */
static FILE *runDriver(int kind, const char *option) {
  const char *path = getDriverPath(kind);
  return path ? osdep_popen_command(path, option, nullptr) : nullptr;
}

/* Lines before the first ':' name the devices.  A heading line, which
** begins with ';', names none. */
void getNYXDeviceList_helper(int kind, Vector *list) {
  FILE *fp = runDriver(kind, "--chipinforaw");
  // A driver that is not installed or cannot be started adds nothing, and what the list already
  // holds is kept.
  if (fp == nullptr) return;
  for (const char *line; (line = nextLine(fp)) != nullptr;) {
    if (line[0] == ';' || line[0] == 0) continue;
    const char *colon = strchr(line, ':');
    // "AB12:x" gives "ab12", and a line without a colon is taken whole. The names do not pass
    // through wanted, because the caller has already chosen the family by choosing the driver.
    const char *name = stringcache_lower(colon ? stringcache_prefix(line, (uint32_t)(colon - line)) : line);
    DB_TRACEF("found chip: \"%s\"", name);
    vec_add(list, name);
  }
  osdep_pclose(fp);
}

/* The "Known MCU names" section of the TAMB driver's target help, up to its
** linker section; "tamb1" is the family's generic core, no device. */
void getTAMBDeviceList(Vector *list) {
  FILE *fp = runDriver(DRIVER_TAMBGCC, "--target-help");
  if (fp == nullptr) return;
  const char *line;
  while ((line = nextLine(fp)) != nullptr && !startsWith(line, "Known MCU names")) {
  }
  // line is null here when the heading was not found, so it is tested before another read. The
  // heading line itself is not split into names.
  while (line != nullptr && (line = nextLine(fp)) != nullptr && !startsWith(line, "Linker")) {
    Vector *tokens = stringcache_split(line, " \t\n");
    for (uint32_t i = 0; i < vec_size(tokens); i++) {
      const char *t = (const char *)vec_elementAt(tokens, i);
      if (*t != 0 && strcmp(t, "tamb1") != 0) vec_add(list, stringcache_lower(t));
    }
    vec_destroy(tokens);
  }
  osdep_pclose(fp);
}

/* Standard error goes to a temporary file (to stdout when none can be made)
** while drivers run, and is given back after. */
struct StderrCapture {
  int saved;
  int fd;
  char *name;
};

static void captureStderr(StderrCapture *c) {
  // Text already waiting belongs to the real stderr and must leave before the switch.
  // restoreStderr flushes first for the opposite reason, so that captured text does not leak out
  // after it.
  fflush(stderr);
  // The copy gets descriptor 3 or higher, clear of the standard three, and close-on-exec keeps it
  // out of the drivers started meanwhile.
  c->saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  c->fd = osdep_tempOpen(nullptr, nullptr, &c->name);
  dup2(c->fd >= 0 ? c->fd : 1, 2);
}

static void restoreStderr(StderrCapture *c) {
  fflush(stderr);
  if (c->saved >= 0) {
    dup2(c->saved, 2);
    close(c->saved);
  }
  // The temporary is closed, then removed, and its name is freed last because the removal still
  // needs it.
  if (c->fd >= 0) {
    close(c->fd);
    osdep_tempRemove(c->name);
  }
  free(c->name);
}

// The families are asked one after another and may fail independently. The result is a list even
// when no driver could be run, in which case it is empty.
Vector *getDeviceListFromDrivers(int mask) {
  Vector *list = vec_new();
  StderrCapture capture;
  captureStderr(&capture);
  if (mask & DEVICES_NYX) getNYXDeviceList_helper(DRIVER_NYXC, list);
  if (mask & DEVICES_NYX18) getNYXDeviceList_helper(DRIVER_NYXC18, list);
  if (mask & DEVICES_TAMB) getTAMBDeviceList(list);
  restoreStderr(&capture);
  return list;
}

Vector *getDeviceList(int mask) {
  const char *bin = zelinstdir(ZELINSTDIR_BIN);
  const char *path = bin ? stringcache_join(bin, "deviceSupport.xml") : nullptr;
  if (path != nullptr && osdep_fileExists(path)) {
    Vector *list = getDeviceListFromSupportFile(path, mask);
    if (list != nullptr) return list;
    fputs("::: warning: deviceSupport.xml could not be read. Supported device list may be inaccurate\n", stderr);
  } else {
    fputs("::: warning: deviceSupport.xml missing. Supported device list may be inaccurate\n", stderr);
  }
  // The warnings above are written before this call redirects stderr, so they reach the user and
  // not the temporary file.
  return getDeviceListFromDrivers(mask);
}

/* ---- Informational options ---- */

[[noreturn]] static void printDevices(int mask) {
  Vector *list = getDeviceList(mask);
  for (uint32_t i = 0; i < vec_size(list); i++) puts((const char *)vec_elementAt(list, i));
  fflush(stdout);
  gccopt_exit(0);
}

// No return statement is needed because printDevices is declared noreturn; the same goes for
// translate_printNyxDevices.
int translate_printDevices(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  printDevices(DEVICES_ALL);
}

int translate_printNyxDevices(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  printDevices(DEVICES_NYX | DEVICES_NYX18);
}

/* The TAMB driver's option blocks: from the first "The following" line to
** its assembler section, then from the next "The following" line on. */
static void tambTargetHelp(void) {
  FILE *fp = runDriver(DRIVER_TAMBGCC, "--target-help");
  if (fp == nullptr) return;
  int printed = 0;
  const char *line = nullptr;
  for (int block = 0; block < 2; block++) {
    while ((line = nextLine(fp)) != nullptr && !startsWith(line, "The following")) {
    }
    while (line != nullptr && (line = nextLine(fp)) != nullptr && (block == 1 || !startsWith(line, "Assembler"))) {
      // The title waits for the first line to print, so a driver that gives no option block leaves
      // no bare heading.
      if (!printed) printf("\nThe following options are TAMB target specific:\n\n");
      printed = 1;
      printf("%s\n", line);
    }
  }
  osdep_pclose(fp);
}

int translate_targetHelp(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // Fetched before the capture below, because getDeviceList may warn on stderr and makes a capture
  // of its own when it has to ask the drivers.
  Vector *list = getDeviceList(DEVICES_ALL);
  printf("\nThe following options are NYX10/12/14/16/18 target specific:\n\n");
  gccopt_listRows(GCCOPT_TARGET);
  // Flushed before the capture because, when no temporary file can be made, driver errors go
  // straight to descriptor 1 and would overtake text still in the buffer.
  fflush(stdout);
  StderrCapture capture;
  captureStderr(&capture);
  tambTargetHelp();
  restoreStderr(&capture);
  printf("Known device names:\n");
  uint32_t n = vec_size(list);
  for (uint32_t i = 0; i < n; i++) {
    printf("%20s ", (const char *)vec_elementAt(list, i));
    // Four names go on a row, and the last name closes a short one: with 6 names the breaks follow
    // indexes 3 and 5. An empty list prints no row at all.
    if (i % 4 == 3 || i + 1 == n) putchar('\n');
  }
  fflush(stdout);
  gccopt_exit(0);
}

int translate_printBuiltins(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // For TAMB the request is only noted in the shared state; for other types it becomes an option
  // word in the output.
  if (gccopt_isTamb(type)) translate_state.builtins = 1;
  else vec_add(out, "--info=builtins");
  return 0;
}

/* ---- TAMB built-ins ---- */

static const char *const kTambBuiltins[] = {
    "__builtin_tamb_nop",           "__builtin_tamb_sei",          "__builtin_tamb_cli",
    "__builtin_tamb_sleep",         "__builtin_tamb_wdr",          "__builtin_tamb_swap",
    "__builtin_tamb_fmul",          "__builtin_tamb_fmuls",        "__builtin_tamb_fmulsu",
    "__builtin_tamb_delay_cycles",  "__builtin_tamb_flash_segment", "__builtin_tamb_insert_bits",
    "__builtin_tamb_nops",          "__builtin_software_breakpoint",
};
enum { kTambBuiltinCount = sizeof kTambBuiltins / sizeof kTambBuiltins[0] };

/* Names compare without their leading underscores, then whole. */
static int compareBuiltins(const void *a, const void *b) {
  // qsort hands over pointers to the array elements, which are themselves string pointers, hence
  // the double indirection. The whole-name comparison at the end gives a fixed order to names that
  // differ only in leading underscores. "__builtin_software_breakpoint" sorts ahead of the
  // "__builtin_tamb_" names because "s" precedes "t".
  const char *x = *(const char *const *)a, *y = *(const char *const *)b;
  int c = strcmp(x + strspn(x, "_"), y + strspn(y, "_"));
  return c != 0 ? c : strcmp(x, y);
}

void tamb_builtins(void) {
  static const char *sorted[kTambBuiltinCount];
  static int made;
  // The sorting is done on the first call, in a copy of pointers to literals that needs no
  // freeing; kTambBuiltins keeps its written order.
  if (!made) {
    memcpy(sorted, kTambBuiltins, sizeof sorted);
    osdep_qsort(sorted, kTambBuiltinCount, sizeof sorted[0], compareBuiltins);
    made = 1;
  }
  for (const char *name : sorted) puts(name);
  fflush(stdout);
}
