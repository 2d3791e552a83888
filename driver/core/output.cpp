// output: romgen, mergix, quillon and archon runs after the link.
#include "output.h"

#include <cstring>
#include <strings.h>

#include "alert.h"
#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "input.h"
#include "lists.h"
#include "runtool.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

// Builds the argument list for each tool run after the link and hands it to run_tool, which frees
// the list and returns success as a bool. The image path goes through run_object_to_hex, which
// calls run_hex_tool on the same file when the format holds an Intel HEX or INHX032 bit;
// run_debug_converter then takes that image as an input, while build_library_from_list stands
// apart. Settings come from the shared co and target_info. The numbers below must agree with
// driver_toolName and co.optionfiles, which run_tool indexes with them.
enum { TOOL_ROMGEN = 6, TOOL_MERGIX = 7, TOOL_QUILLON = 8, TOOL_ARCHON = 9 };

/* Searched in this order; a format without a row takes "hex". */
static const struct {
  uint64_t format;
  const char *ext;
} formatExts[] = {{OUT_INTEL, "hex"}, {OUT_TEK, "tek"}, {OUT_AAHEX, "aahex"}, {OUT_MOT, "s19"}, {OUT_UBROF, "ubr"}, {OUT_BIN, "bin"}};

// Compares the whole value, not single bits: OUT_MOT | OUT_BIN (0x28) matches no row and gives
// "hex", as does OUT_INHX032.
const char *output_formatExtension(uint64_t format) {
  for (const auto &r : formatExts)
    if (r.format == format) return r.ext;
  return "hex";
}

bool run_object_to_hex(const char *hexFile, uint64_t format) {
  stage_timer_switch("Output file conversion");
  ArgList *l = arglist_new(TOOL_ROMGEN);
  // The first match wins, and an output name ending in .ubr in any letter case beats the format
  // bits: "app.UBR" with OUT_BIN still gets -ub.
  if (stringcache_hasSuffixNoCase(util_outputName(), ".ubr") || (format & OUT_UBROF))
    arglist_add(l, "-ub");
  else if (format & OUT_TEK)
    arglist_add(l, "-t");
  else if (format & OUT_AAHEX)
    arglist_add(l, "-ma");
  else if (format & OUT_MOT)
    arglist_add(l, "-m");
  else if (format & OUT_BIN)
    arglist_add(l, "-b");
  else {
    arglist_add(l, "-i");
    // OUT_INHX032 alone also lands here. Setting the local bit makes the later tests, the target
    // hook and the mergix step treat the image as Intel HEX; co.output is set too, for code that
    // reads the shared mask.
    format |= OUT_INTEL;
    co.output |= OUT_INTEL;
  }
  if (co.formatmode) arglist_add(l, "-j");
  if (format & ((uint64_t)OUT_INTEL | OUT_AAHEX | OUT_MOT | OUT_INHX032)) arglist_add(l, "-16,1");
  target_romgen_options(l, format);
  arglist_add(l, driver_tempLinkOut());
  arglist_add(l, hexFile);
  /* An image stands once both tools have finished it. */
  record_failure_file(hexFile);
  // The list is gone after this call. True does not prove that romgen ran: run_tool also returns
  // it when co.getoptions is set or the tool's option file is "off".
  bool ok = run_tool(l);
  zeldebug_packageAdd(hexFile);
  if (ok && (format & ((uint64_t)OUT_INTEL | OUT_INHX032))) ok = run_hex_tool(hexFile, format);
  // If mergix fails after romgen succeeded, the name stays recorded as a failure file.
  if (ok) forget_failure_file(hexFile);
  return ok;
}

/* The highest end address of the program space's ranges; 0 when it has none. */
static int programTop(uint64_t *top) {
  MemorySpace *code = find_memory_space(co.spaces, "code");
  // Tells "no range" from a range that ends at 0, so the first range is taken whatever its end.
  int any = 0;
  for (MemoryClass *c = code ? code->classes : nullptr; c; c = c->next)
    for (DiscreteRange *r = c->total; r; r = r->next)
      if (!any || r->hi > *top) {
        *top = r->hi;
        any = 1;
      }
  return any;
}

// With a top of 0x7FFF, both "0xFF" and "0xFF@unused" become -fill=0xFF@0x0:0x7FFF, while
// "0xFF@0x100:0x1FF" goes through unchanged. A value without '@' is fatal when the program space
// has no ranges, since there is no end address to give it.
static void addFill(ArgList *l) {
  const char *fill = co.fill;
  if (fill == nullptr || strcasecmp(fill, "off") == 0) return;
  uint64_t top = 0;
  int ranges = programTop(&top);
  const char *unused = strstr(fill, "@unused");
  if (unused && ranges)
    arglist_addf(l, "-fill=%s@0x%lX:0x%lX", stringcache_prefix(fill, (uint32_t)(unused - fill)), 0ul, (unsigned long)top);
  else if (!strchr(fill, '@') && ranges)
    arglist_addf(l, "-fill=%s@0x%lX:0x%lX", fill, 0ul, (unsigned long)top);
  else if (strchr(fill, '@'))
    arglist_addf(l, "-fill=%s", fill);
  else
    alert_fatal(941, "--FILL", "--FILL", "=[wN:]fill_expr[@adress[:end_address]]");
}

static void addChecksum(ArgList *l) {
  if (co.checksum == nullptr) return;
  const DriverChecksum &k = co.ck;
  // The three forms differ only in the t field: a given code with its interval, else the target's
  // code as at least two hex digits (4 gives t04), else no t at all. Addresses, offset and
  // polynomial are hex without 0x; width and algorithm are decimal.
  if (k.codeGiven)
    arglist_addf(l, "-ck=%lX-%lX@%lX+%lXw%it%s.%ug%ip%lXr%us%u.%u", (unsigned long)k.start, (unsigned long)k.end,
                 (unsigned long)k.dest, (unsigned long)k.offset, k.width, k.code, k.codeInterval, k.algorithm,
                 (unsigned long)k.polynomial, k.revword, k.skipWidth, k.skipCount);
  else if (target_checksum_code() != 0)
    arglist_addf(l, "-ck=%lX-%lX@%lX+%lXw%it%02Xg%ip%lXr%us%u.%u", (unsigned long)k.start, (unsigned long)k.end,
                 (unsigned long)k.dest, (unsigned long)k.offset, k.width, (unsigned)target_checksum_code(), k.algorithm,
                 (unsigned long)k.polynomial, k.revword, k.skipWidth, k.skipCount);
  else
    arglist_addf(l, "-ck=%lX-%lX@%lX+%lXw%ig%ip%lXr%us%u.%u", (unsigned long)k.start, (unsigned long)k.end,
                 (unsigned long)k.dest, (unsigned long)k.offset, k.width, k.algorithm, (unsigned long)k.polynomial,
                 k.revword, k.skipWidth, k.skipCount);
}

bool run_hex_tool(const char *hexFile, uint64_t format) {
  if (hexFile == nullptr) return false;
  stage_timer_switch("Output file conversion");
  ArgList *l = arglist_new(TOOL_MERGIX);
  arglist_add(l, hexFile);
  for (uint32_t i = 0; i < vec_size(gInputs.hexFiles); i++) arglist_add(l, (const char *)vec_elementAt(gInputs.hexFiles, i));
  if (co.formatmode) arglist_add(l, "-E1");
  // The image is both the first input and the -O name, so the romgen result must already be there.
  arglist_addf(l, "-O%s", hexFile);
  const char *log = output_file_name("hxl");
  arglist_addf(l, "-logfile=%s", log);
  if (format & OUT_INHX032) arglist_add(l, "-format=INHX032");
  arglist_addf(l, "-addressing=%s", target_info.addressing);
  if (co.serial) arglist_addf(l, "-serial=%s", co.serial);
  addFill(l);
  addChecksum(l);
  target_hextool_options(l);
  bool ok = run_tool(l);
  zeldebug_packageAdd(hexFile);
  zeldebug_packageAdd(log);
  return ok;
}

// A space that is not found still passes the bare option, with nothing after the '='.
static void addSpaceNumbers(ArgList *l, const char *option, const char *space) {
  MemorySpace *s = find_memory_space(co.spaces, space);
  arglist_add(l, s ? stringcache_printf("%s%u", option, s->number) : option);
}

bool run_debug_converter(const char *hexFile, const char *qdbFile, uint64_t format) {
  const char *name;
  // Matches one exact bit: OUT_COD | OUT_COF (0xC00) falls to the default and returns true with
  // nothing converted, so a caller needs one call per format.
  switch (format) {
  case OUT_COD: name = "cod"; break;
  case OUT_COF: name = "cof"; break;
  case OUT_CCOF: name = "ccof"; break;
  case OUT_ELF: name = "elf"; break;
  case OUT_OMF: name = "omf"; break;
  case OUT_EOMF: name = "eomf"; break;
  default: return true;
  }
  stage_timer_switch("Output file conversion");
  ArgList *l = arglist_new(TOOL_QUILLON);
  /* The device's two texts: its PROCID, then its architecture name. */
  const char *procid = co.chip->c_chip.procid;
  // Missing texts become empty strings, which keeps the commas of -P in place: without a PROCID
  // the OUT_CCOF form reads name,,arch.
  const char *arch = co.chip->c_arch ? co.chip->c_arch->name : "";
  if (procid == nullptr) procid = "";
  if (format == OUT_CCOF) {
    arglist_add(l, "-a");
    arglist_add(l, "-m");
    arglist_addf(l, "-P%s,%s,%s", co.chip->c_name, procid, arch);
  } else if (format == OUT_COD || format == OUT_COF) {
    arglist_add(l, "-a");
    arglist_add(l, "-m");
    arglist_addf(l, "-P%s,%s", co.chip->c_name, arch);
  } else if (format == OUT_ELF) {
    arglist_add(l, "-m");
    arglist_addf(l, "-P%s,%s", co.chip->c_name, arch);
  } else {
    arglist_add(l, "-e");
  }
  if (format != OUT_OMF && format != OUT_EOMF) {
    arglist_add(l, "--dwarf-use-ranges=auto");
    arglist_add(l, "--dwarf-use-loclists=always");
  }
  addSpaceNumbers(l, "--code-spaces=", "code");
  addSpaceNumbers(l, "--data-spaces=", "data");
  arglist_addf(l, "--code-delta=%s", target_info.codeDelta);
  arglist_add(l, hexFile);
  arglist_add(l, qdbFile);
  arglist_add(l, "-o");
  arglist_add(l, name);
  if (co.formatmode) arglist_add(l, "-E1");
  if (format == OUT_OMF || format == OUT_EOMF) arglist_add(l, output_file_name("omf"));
  for (uint32_t i = 0; i < vec_size(co.cvtOptions); i++) arglist_add(l, (const char *)vec_elementAt(co.cvtOptions, i));
  target_debug_converter_options(l, format);
  return run_tool(l);
}

// The "o" must come first, then the library, then the modules in Vector order. The names travel in
// run_tool's command file, so a long list does not lengthen the process arguments. The Vector is
// not freed here.
bool build_library_from_list(const char *library, Vector *modules) {
  stage_timer_switch("Library builder");
  ArgList *l = arglist_new(TOOL_ARCHON);
  arglist_add(l, "o");
  arglist_add(l, library);
  for (uint32_t i = 0; i < vec_size(modules); i++) arglist_add(l, (const char *)vec_elementAt(modules, i));
  return run_tool(l);
}
