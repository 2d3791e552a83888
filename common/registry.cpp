// Path registry below the "nyx" directory, language codes and the version banner.
#include "registry.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "osdep.h"
#include "stringcache.h"
#include "zeldebug.h"
#include "zelinstdir.h"

/* Directory of each registry kind below the base; null for invalid kinds. */
static const char *const reg_dirs[] = {
  "", "bin", "lib", "help", "include", "dat", "sources", "resources", "docs", nullptr, "include"
};
// Comes to 11: the null entry for kind 9 still takes a slot, so kind 10 stays a valid index here
// and in the override table.
enum { REG_KINDS = (int)(sizeof reg_dirs / sizeof reg_dirs[0]) };

/* Override bases by kind; only 1, 2, 4, 5 and 6 can be set (10 shares 4's). */
static const char *reg_overrides[REG_KINDS];
static const char *reg_c_stdlib;

// The range tests come first because they guard the index; 9 passes them and is refused by its
// null entry.
static int validKind(int kind) { return kind >= 0 && kind < REG_KINDS && reg_dirs[kind] != nullptr; }

static int overridable(int kind) {
  return kind == REG_BIN || kind == REG_LIB || kind == REG_INCLUDE || kind == REG_DAT || kind == REG_SOURCES;
}

// Adds a slash only when dir lacks one: "/opt/" and "/opt" with "bin" both give "/opt/bin". The n
// > 0 test keeps an empty dir from being read at index -1.
static const char *joinPath(const char *dir, const char *name) {
  size_t n = strlen(dir);
  if (n > 0 && dir[n - 1] == '/') return stringcache_printf("%s%s", dir, name);
  return stringcache_printf("%s/%s", dir, name);
}

// Kind 10 is turned into 4 before the lookup, so an override of the include kind moves the C
// library's headers too.
const char *reg_path_mods(int kind) {
  if (kind == REG_LIBINCLUDE) kind = REG_INCLUDE;
  return overridable(kind) ? reg_overrides[kind] : nullptr;
}

// With C library "abc" and base "/opt/nyx", kind 2 gives "/opt/nyx/lib/abc" and kind 10
// "/opt/nyx/include/abc", while kind 4 stays "/opt/nyx/include".
const char *reg_create_path(const char *base, int kind) {
  if (base == nullptr || !validKind(kind)) return nullptr;
  // The base kind has no directory name of its own; joining it would leave a trailing slash.
  if (kind == REG_BASE) return stringcache_add(base);
  const char *dir = joinPath(base, reg_dirs[kind]);
  if (reg_c_stdlib != nullptr && (kind == REG_LIB || kind == REG_SOURCES || kind == REG_LIBINCLUDE))
    dir = joinPath(dir, reg_c_stdlib);
  return dir;
}

const char *reg_instdir(int kind) {
  DB_ASSERT(validKind(kind));
  if (!validKind(kind)) return nullptr;
  if (kind == REG_LIBINCLUDE && reg_c_stdlib == nullptr) kind = REG_INCLUDE;
  // An override replaces the base, not the finished directory: kind 2 set to "/my" yields
  // "/my/lib".
  const char *base = reg_path_mods(kind);
  if (base == nullptr) {
    base = zelinstdir(ZELINSTDIR_NYX);
    // The version directory stands in when the nyx one is unknown or not on disk; its own
    // existence is not checked here.
    if (base == nullptr || !osdep_fileExists(base)) base = zelinstdir(ZELINSTDIR_VERSION);
  }
  if (base == nullptr) {
    DB_TRACEF("reg_instdir: Could not locate installation directory");
    return nullptr;
  }
  const char *result = reg_create_path(base, kind);
  DB_TRACEF("reg_instdir: Returning path: \"%s\"", result);
  return result;
}

const char *reg_mkpath(int kind, const char *name) {
  if (name == nullptr) return nullptr;
  // Tested before the kind is looked at, so an absolute name works with any kind.
  if (name[0] == '/') {
    DB_TRACEF("reg_mkpath: Returning absolute path: \"%s\"", name);
    return stringcache_add(name);
  }
  const char *dir = reg_instdir(kind);
  if (dir == nullptr) return nullptr;
  DB_TRACEF("reg_mkpath: Returning concatenation of path: \"%s\" and \"%s\"", dir, name);
  return joinPath(dir, name);
}

int reg_set_path(int kind, const char *path) {
  if (!overridable(kind)) return 0;
  if (path == nullptr) {
    reg_overrides[kind] = nullptr;
    return 1;
  }
  // A refused path leaves the previous override in force.
  if (!osdep_isDir(path)) return 0;
  reg_overrides[kind] = stringcache_add(path);
  return 1;
}

// Paths are built anew on each call, so a change shows in the next lookup; strings handed out
// earlier keep the old name.
void reg_set_c_stdlib(const char *name) { reg_c_stdlib = name ? stringcache_add(name) : nullptr; }
const char *reg_get_c_stdlib(void) { return reg_c_stdlib; }
void reg_stub(void) {}

struct LangRow {
  int number;
  const char *names;  /* separated by ';' (or ',') */
  const char *code;
};

static const LangRow lang_table[] = {
  {7, "German;Deutsch", "de"},
  {9, "English", "en"},
  {12, "French;Francais", "fr"},
  {255, "English", "en"},
};

// Compares whole items: "deutsch" matches the second item of "German;Deutsch", but "Germ" fails
// because its length 4 differs from 6.
static int nameListHas(const char *names, const char *text) {
  size_t want = strlen(text);
  const char *p = names;
  for (;;) {
    size_t n = strcspn(p, ",;");
    if (n == want && strncasecmp(p, text, n) == 0) return 1;
    if (p[n] == '\0') return 0;
    p += n + 1;
  }
}

int lang_idFromName(const char *text) {
  if (text == nullptr) return 255;
  // Rows are tried in order, so "en" and "English" give 9 and do not reach the row for 255.
  for (const LangRow &row : lang_table) {
    if (strlen(text) == 2 && strcasecmp(text, row.code) == 0) return row.number;
    if (nameListHas(row.names, text)) return row.number;
  }
  return 255;
}

const char *lang_code(int number) {
  if (number == 7) return "de";
  if (number == 12) return "fr";
  return "en";
}

int lang_default(void) { return 9; }

#ifndef ORVIK_VERSION
#error "ORVIK_VERSION must be set by the build"
#endif
const char *version_string(void) { return stringcache_add(ORVIK_VERSION); }

void version_banner(void) {
  printf("\nProduct:\t%s\nComponent:\t%s\nVersion:\t%s%c\nBuild date:\tOct 12 2020\nRelease:\t%s\nBuild number:\t%s\n",
         "Orvik", zeldebug_traceName(), version_string(), ' ', "", "20201012212115");
  printf("Copyright (C) 2020 Corvane. All rights reserved.\n");
  // Pushes the banner out now, as stdout may be buffered when it is not a terminal.
  fflush(stdout);
}
