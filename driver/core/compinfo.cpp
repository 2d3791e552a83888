// compinfo: what the compiler predefines, and the --info listings of it.
#include "compinfo.h"

#include <cstdarg>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "driver.h"
#include "freecache.h"
#include "hash.h"
#include "outfile.h"
#include "stringcache.h"
#include "util.h"
#include "vector.h"

// Gathers macros and built-in function names during set-up and prints them later as listings. The
// two record functions intern their texts and fill gInfo, creating its containers on first use.
// write_compiler_info then prints vectors sorted for the purpose, which leaves the recorded data
// as it was, and ends with the device names through info_deviceLine. The same state holds the
// switch that silences summary_print.
struct InfoMacro {
  const char *name;   /* first field: the table's key callbacks read it */
  const char *value;  /* null when the macro has none */
};

static struct CompinfoState {
  HashTable *macros;   /* name -> InfoMacro */
  Vector *functions;   /* interned names, no duplicates */
  int suppressed;
} gInfo;

// Zeroing the record after the destroy calls makes the next record function see null and build
// fresh containers; it also turns suppression off.
void compinfo_reset(void) {
  hash_destroy(gInfo.macros);
  vec_destroy(gInfo.functions);
  memset(&gInfo, 0, sizeof gInfo);
}

void info_recordMacro(const char *name, const char *value) {
  if (gInfo.macros == nullptr) gInfo.macros = hash_new(127, hash_string, hash_stringCompare);
  name = stringcache_add(name);
  // A name recorded again keeps its entry and changes only the value, so FOO recorded as 1 and
  // then with null ends up without a value.
  InfoMacro *m = (InfoMacro *)hash_lookup(gInfo.macros, name);
  if (m == nullptr) {
    m = (InfoMacro *)mem_alloc(sizeof *m);
    m->name = name;
    hash_insert(gInfo.macros, name, m);
  }
  m->value = value ? stringcache_add(value) : nullptr;
}

void info_recordFunction(const char *name) {
  if (gInfo.functions == nullptr) gInfo.functions = vec_new();
  vec_addNotPresent(gInfo.functions, stringcache_add(name));
}

/* Names compare without their leading underscores first; never equal. */
static int compareNames(const char *a, const char *b) {
  // Skipping the underscores puts __BAR before FOO. Names that differ only there, such as _A and
  // __A, are settled by the full text, which puts _A first because 'A' sorts below '_'.
  const char *sa = a + strspn(a, "_"), *sb = b + strspn(b, "_");
  int r = strcmp(sa, sb);
  if (r == 0) r = strcmp(a, b);
  return r ? r : 1;
}

int info_compareNames(const void *a, const void *b) {
  return compareNames(*(const char *const *)a, *(const char *const *)b);
}

int info_compareMacros(const void *a, const void *b) {
  return compareNames((*(const InfoMacro *const *)a)->name, (*(const InfoMacro *const *)b)->name);
}

static Vector *sortedMacros(void) {
  Vector *v = gInfo.macros ? hash_values(gInfo.macros) : vec_new();
  vec_sort(v, info_compareMacros);
  return v;
}

static Vector *sortedFunctions(void) {
  Vector *v = gInfo.functions ? vec_copy_func(gInfo.functions, __FILE__, __LINE__) : vec_new();
  vec_sort(v, info_compareNames);
  return v;
}

int info_deviceLine(void *user, ChipInfo *device) {
  FILE *out = stdout;
  if (co.infofile) {
    /* Appended to the file the earlier listings wrote. */
    out = fopen(co.infofile, "a");
    if (out == nullptr) {
      alert_msg(461, "compiler info", co.infofile);
      return 0;
    }
  }
  fprintf(out, "%s\n", device->c_name);
  // Standard output stays open for later writers; a file is closed after each device, and a failed
  // flush, write or close is fatal.
  if (co.infofile && (fflush(out) != 0 || ferror(out) || fclose(out) != 0)) alert_fatal(413, co.infofile);
  return 0;
}

void write_compiler_info(void) {
  OutFile *of = util_outputOpen(co.infofile);
  if (of == nullptr) {
    alert_msg(461, "compiler info", co.infofile);
  } else {
    FILE *out = of->fp;
    if (co.info & INFO_BUILTINS) {
      Vector *f = sortedFunctions();
      for (uint32_t i = 0; i < vec_size(f); i++) fprintf(out, "%s\n", (const char *)vec_elementAt(f, i));
      vec_destroy(f);
    }
    if (co.info & (INFO_DEFINES | INFO_DEFVALS)) {
      Vector *m = sortedMacros();
      for (uint32_t i = 0; i < vec_size(m); i++) {
        const InfoMacro *x = (const InfoMacro *)vec_elementAt(m, i);
        // INFO_DEFINES wins over INFO_DEFVALS: with both bits set (6) the values are left out.
        if (x->value == nullptr || (co.info & INFO_DEFINES))
          fprintf(out, "#define %s\n", x->name);
        else
          fprintf(out, "#define %s %s\n", x->name, x->value);
      }
      vec_destroy(m);
    }
    if (co.info & INFO_CONF) {
      Vector *m = sortedMacros();
      for (uint32_t i = 0; i < vec_size(m); i++) fprintf(out, "#define %s\n", ((const InfoMacro *)vec_elementAt(m, i))->name);
      vec_destroy(m);
      fprintf(out, "\n");
      Vector *f = sortedFunctions();
      for (uint32_t i = 0; i < vec_size(f); i++) fprintf(out, "#function %s\n", (const char *)vec_elementAt(f, i));
      vec_destroy(f);
    }
    util_outputClose(of, co.infofile);
  }
  // Runs after util_outputClose because info_deviceLine opens the same file again to append.
  if (co.info & INFO_DEVICES) chipinfo_forEach(co.chipdir, nullptr, info_deviceLine);
}

void summary_setSuppressed(int on) { gInfo.suppressed = on; }

void summary_print(FILE *stream, const char *format, ...) {
  if (gInfo.suppressed) return;
  va_list ap;
  va_start(ap, format);
  // A stream gets a newline after the text; the alert path adds none here.
  if (stream) {
    vfprintf(stream, format, ap);
    fputc('\n', stream);
  } else {
    alert_vprintf(format, ap);
  }
  va_end(ap);
}
