/*
 * Turns a link map into usage reports. The map is read into co.spaces, and the bits of co.summary
 * then choose which reports go to the message output and which are printed a second time into
 * files beside the output. The driver's failed-pass count is asked again between steps, so a
 * failure holds back later reports. After a link the order is fixed: trim the classes, read the
 * map, print, and only then append the function report to that same map. The --memmap path uses
 * the same reader for a single report and ends the process.
 */
#include "summary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "alert.h"
#include "freecache.h"
#include "driver.h"
#include "hash.h"
#include "lists.h"
#include "mapinfo.h"
#include "memxml.h"
#include "osdep.h"
#include "outfile.h"
#include "qdb.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "util.h"
#include "vector.h"

SummaryHooks summary_hooks;

void summary_reset(void) { memset(&summary_hooks, 0, sizeof summary_hooks); }

static int failed(void) { return driver_failedPasses() != 0; }

/* Runs fn on the named file for reading; nothing when it cannot be read. */
static void withInput(const char *name, const char *mode, void (*fn)(FILE *out, FILE *in), FILE *out) {
  FILE *in = fopen(name, mode);
  if (in == nullptr) return;
  fn(out, in);
  fclose(in);
}

static void hexUsage(FILE *out, FILE *log) { print_hex_usage_map(out, log); }

/* One report into its own file beside the output; when the file cannot be
** made the report goes to the message output.  The name of the last file
** written is kept for the digest lines. */
static void toFile(const char *ext, uint32_t message, void (*print)(FILE *out), const char **last) {
  // When the file cannot be opened, *last keeps its former value, so later digest lines follow the
  // previous report file, if there was one.
  const char *name = output_file_name(ext);
  OutFile *of = util_outputOpen(name);
  if (of == nullptr) {
    alert_msg(message, name);
    print(nullptr);
    return;
  }
  print(of->fp);
  util_outputClose(of, name);
  *last = name;
}

static void psectReport(FILE *out) { print_psect_usage_map(out, co.spaces); }
static void classReport(FILE *out) { print_class_usage(out, co.spaces); }
static void memReport(FILE *out) { print_memory_usage(out, co.spaces); }
static void hexReport(FILE *out) {
  // The log is opened here because toFile's callback carries only the output stream. Unlike
  // withInput, a log that cannot be opened does not drop the report: the printer gets a null log.
  FILE *log = fopen(output_file_name("hxl"), "r");
  print_hex_usage_map(out ? out : stdout, log);
  if (log) fclose(log);
}

// With both bits set the hex file is opened twice, so each digest starts reading at its first
// byte.
static void digests(FILE *out, uint64_t bits) {
  const char *hex = output_file_name("hex");
  if (bits & SUM_SHA1) withInput(hex, "rb", print_hex_sha1, out);
  if (bits & SUM_SHA256) withInput(hex, "rb", print_hex_sha256, out);
}

// The psect, hex and digest reports to the message output run even after a failed pass; the class
// and memory reports and all files need a clean count. The file reports read co.spaces rather than
// the spaces argument, so both should be the same list.
void print_summaries(MemorySpace *spaces, int to_files) {
  uint64_t bits = co.summary;
  if (bits & SUM_PSECT) print_psect_usage_map(nullptr, spaces);
  if (!failed()) {
    if (bits & SUM_CLASS) print_class_usage(nullptr, spaces);
    if (!failed() && (bits & SUM_MEM)) print_memory_usage(nullptr, spaces);
  }
  if (bits & SUM_HEX) withInput(output_file_name("hxl"), "r", hexUsage, stdout);
  digests(nullptr, bits);
  if (!to_files || failed()) return;

  const char *last = nullptr;
  if (bits & SUM_FILE) {
    if (bits & SUM_PSECT) toFile("pum", 891, psectReport, &last);
    if (bits & SUM_CLASS) toFile("mcu", 891, classReport, &last);
    if (bits & SUM_MEM) toFile("mum", 892, memReport, &last);
  }
  // XML does not depend on SUM_FILE. With bits 0x22 (memory and XML) the memory report goes to the
  // message output, the XML is written, and last stays null.
  if (bits & (SUM_XML | SUM_XMLFULL)) write_memory_xml(bits);
  // This comes last of the reports that set last: with bits 0x8E the files are mum, then hum, and
  // the SHA-1 line is appended to hum.
  if ((bits & SUM_FILE) && (bits & SUM_HEX)) toFile("hum", 893, hexReport, &last);
  if (!(bits & (SUM_SHA1 | SUM_SHA256)) || last == nullptr) return;
  /* The digest lines have no file of their own: they follow the last report
  ** file written; without one, the message output has them already. */
  FILE *tail = fopen(last, "a");
  if (tail == nullptr) return;
  digests(tail, bits);
  fclose(tail);
}

/* ---------------------------------------------------------------- function report */

struct ModuleRow {
  const char *module;
  Vector *functions;  /* SymtFunction records */
};

// Finds or creates the row by a linear search. New rows go at the end, so modules print in order
// of first appearance.
static ModuleRow *moduleRow(Vector *modules, const char *name) {
  for (uint32_t i = 0; i < vec_size(modules); i++) {
    ModuleRow *m = (ModuleRow *)vec_elementAt(modules, i);
    if (strcmp(m->module, name) == 0) return m;
  }
  ModuleRow *m = (ModuleRow *)mem_alloc(sizeof *m);
  m->module = stringcache_add(name);
  m->functions = vec_new();
  vec_add(modules, m);
  return m;
}

// Takes over stream: every path below closes it, so the caller must not use it again. An absent
// data file adds nothing; one that exists but cannot be opened leaves a line saying so.
void print_function_report(FILE *stream, const char *fdFile) {
  if (stream == nullptr) return;
  FILE *fd = fdFile && access(fdFile, F_OK) == 0 ? fopen(fdFile, "r") : nullptr;
  if (fdFile == nullptr || access(fdFile, F_OK) != 0) {
    fclose(stream);
    return;
  }
  if (fd == nullptr) {
    fprintf(stream, "can't open function data file (%s)", fdFile);
    fclose(stream);
    return;
  }
  HashTable *sourceOf = hash_new(199, hash_string, hash_stringCompare);
  Vector *modules = vec_new();
  fputs("\n\nFUNCTION INFORMATION:\n", stream);
  char line[1048];
  const char *current = nullptr;
  while (fgets(line, sizeof line, fd)) {
    fputs(strncmp(line, ";;", 2) == 0 ? line + 2 : line, stream);
    // A function line only sets current; the row is made when a later "in file" line names the
    // source. From "*** function _main ***" the name is "_main", cut at the first white space.
    if (strstr(line, "*** function")) {
      const char *u = strchr(line, '_');
      if (u) {
        size_t n = strcspn(u, " \t\r\n");
        current = stringcache_prefix(u, (uint32_t)n);
      }
    } else if (strstr(line, "in file") && current) {
      const char *q1 = strchr(line, '"'), *q2 = strrchr(line, '"');
      if (q1 && q2 > q1) {
        const char *file = stringcache_prefix(q1 + 1, (uint32_t)(q2 - q1 - 1));
        hash_put(sourceOf, current, file);
        moduleRow(modules, file);
      }
    }
  }
  fclose(fd);
  Vector *functions = symt_functions();
  if (functions && vec_size(functions)) {
    fputs("\n\nMODULE INFORMATION\n\nModule\t\tFunction\t\tClass\t\tLink\tLoad\tSize\n", stream);
    for (uint32_t i = 0; i < vec_size(functions); i++) {
      SymtFunction *f = (SymtFunction *)vec_elementAt(functions, i);
      // Functions the data file did not place in a source are gathered under "shared".
      const char *file = (const char *)hash_lookup(sourceOf, f->name);
      vec_add(moduleRow(modules, file ? file : "shared")->functions, f);
    }
    for (uint32_t i = 0; i < vec_size(modules); i++) {
      ModuleRow *m = (ModuleRow *)vec_elementAt(modules, i);
      fprintf(stream, "%s\n", m->module);
      unsigned long sum = 0;
      for (uint32_t k = 0; k < vec_size(m->functions); k++) {
        SymtFunction *f = (SymtFunction *)vec_elementAt(m->functions, k);
        unsigned long size = (unsigned long)qdb_get_function_size(f->name);
        sum += size;
        fprintf(stream, "\t\t%-15s\t\t%-15.15s\t%4.4lX\t%4.4lX\t%lu\n", f->name, f->cls ? f->cls : "",
                (unsigned long)f->start, (unsigned long)f->adjust, size);
      }
      fprintf(stream, "\n%s estimated size: %lu\n\n", m->module, sum);
    }
  }
  for (uint32_t i = 0; i < vec_size(modules); i++) {
    ModuleRow *m = (ModuleRow *)vec_elementAt(modules, i);
    // Only the vector goes: its records belong to the symbol table, and module names are interned.
    vec_destroy(m->functions);
    free(m);
  }
  vec_destroy(modules);
  hash_destroy(sourceOf);
  fclose(stream);
}

/* ---------------------------------------------------------------- after the link, --memmap */

static FILE *openMap(const char *name) {
  FILE *map = fopen(name, "r");
  if (map == nullptr) alert_fatal(141, "map", name);
  return map;
}

void summary_afterLink(const char *mapFile, const char *functionData) {
  FILE *map = openMap(mapFile);
  if (summary_hooks.trimClasses) summary_hooks.trimClasses();
  read_map_file(map, &co.spaces);
  fclose(map);
  print_summaries(co.spaces, (co.summary & (SUM_FILE | SUM_XML | SUM_XMLFULL)) != 0);
  // The map was closed after reading, so append mode puts the report after its existing text.
  FILE *append = fopen(mapFile, "a");
  if (append) print_function_report(append, functionData);
}

void summary_memmap(const char *mapFile) {
  print_banner();
  if (co.chip) {
    /* The device's default model, trimmed as after a link, so that the
    ** summary matches the build's. */
    target_build_memory_model(nullptr);
    target_configure();
    if (summary_hooks.trimClasses) summary_hooks.trimClasses();
  }
  FILE *map = openMap(mapFile);
  read_map_file(map, &co.spaces);
  if (co.chip && summary_hooks.defineClasses) summary_hooks.defineClasses();
  print_memory_usage(nullptr, co.spaces);
  fclose(map);
  /* The run ends here: the model built above is the summary's, trimmed and
  ** pruned, and must not meet the build's own set-up. */
  finish_and_exit(0);
}
