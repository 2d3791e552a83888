#include "lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "alert.h"
#include "fileutils.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "vector.h"
#include "zeldebug.h"

LibState gLib;

void lib_reset(void) { gLib = LibState{}; }

/* One intermediate-code module of a library. */
struct LibModule {
  Vector *names;       /* the names it defines, interned */
  const char *path;
  const char *name;
  uint32_t libNum;
  uint64_t offset;     /* of the body in the file */
  uint32_t size;
};

static int lb_read16(FILE *fp, uint32_t *v) {
  unsigned char b[2];
  if (fread(b, 1, 2, fp) != 2) return 0;
  *v = (uint32_t)b[0] | (uint32_t)b[1] << 8;
  return 1;
}

/* A NUL-terminated name of any length; false at the end of the file. */
static int lb_readName(FILE *fp, std::string &out) {
  out.clear();
  for (;;) {
    int c = getc(fp);
    if (c == EOF) return 0;
    if (c == 0) return 1;
    out += (char)c;
  }
}

/* The directory of one library: its intermediate-code modules are added
** to candidates with their body offsets.  Every body must lie within the
** file; a short directory or a body beyond the end is 300. */
static void lb_directory(FILE *fp, const char *path, uint32_t libNum, Vector *candidates) {
  if (fseek(fp, 0, SEEK_END) != 0) alert_fatal(300);
  long fileLen = ftell(fp);
  rewind(fp);
  uint32_t dlen, count;
  if (!lb_read16(fp, &dlen) || !lb_read16(fp, &count)) alert_fatal(300);
  uint64_t dirBytes = 0, bodyAt = 0;
  Vector *sizes = vec_new();
  Vector *mine = vec_new();  /* per module: its candidate, or null */
  std::string text;
  for (uint32_t m = 0; m < count; m++) {
    unsigned char fixed[12];
    if (fread(fixed, 1, 12, fp) != 12) alert_fatal(300);
    uint32_t nsyms = (uint32_t)fixed[2] | (uint32_t)fixed[3] << 8;
    uint32_t size = (uint32_t)fixed[4] | (uint32_t)fixed[5] << 8 | (uint32_t)fixed[6] << 16 | (uint32_t)fixed[7] << 24;
    if (!lb_readName(fp, text)) alert_fatal(300);
    dirBytes += 12 + text.size() + 1;
    LibModule *mod = nullptr;
    if (text.size() >= 5 && strcasecmp(text.c_str() + text.size() - 5, ".parn") == 0) {
      mod = (LibModule *)calloc(1, sizeof *mod);
      if (mod == nullptr) alert_fatal(296);
      mod->names = vec_new();
      mod->path = path;
      mod->name = stringcache_add(text.c_str());
      mod->libNum = libNum;
      mod->size = size;
    }
    for (uint32_t s = 0; s < nsyms; s++) {
      int type = getc(fp);
      if (type == EOF || !lb_readName(fp, text)) alert_fatal(300);
      dirBytes += 2 + text.size();
      if (mod != nullptr && type == 0) vec_add(mod->names, (void *)stringcache_add(text.c_str()));
    }
    vec_add(sizes, (void *)(uintptr_t)size);
    vec_add(mine, mod);
  }
  /* The stored length holds the low 16 bits at best; the bodies follow the
  ** directory as read. */
  if ((dirBytes & 0xFFFF) != dlen) DB_TRACEF("library %s: directory length %u, read %lu", path, dlen, (unsigned long)dirBytes);
  for (uint32_t m = 0; m < count; m++) {
    uint64_t size = (uintptr_t)vec_elementAt(sizes, m);
    uint64_t at = 4 + dirBytes + bodyAt;
    if (at + size > (uint64_t)fileLen) alert_fatal(300);
    LibModule *mod = (LibModule *)vec_elementAt(mine, m);
    if (mod != nullptr) {
      mod->offset = at;
      vec_add(candidates, mod);
    }
    bodyAt += size;
  }
  vec_destroy(sizes);
  vec_destroy(mine);
}

static int lb_isArchive(FILE *fp) {
  char magic[8];
  int is = fread(magic, 1, 8, fp) == 8 && memcmp(magic, "!<arch>\n", 8) == 0;
  rewind(fp);
  return is;
}

/* Whether the module is selected now.  "$root$" names are taken once;
** a module already read is never read again. */
static int lb_selects(LibModule *mod, Ptrset *taken, LibNeedsFunc needed) {
  int wasTaken = ptrset_contains(taken, mod);
  for (uint32_t i = 0; i < vec_size(mod->names); i++) {
    const char *n = (const char *)vec_elementAt(mod->names, i);
    if (strncmp(n, "$root$", 6) == 0) {
      int seen = 0;
      for (uint32_t k = 0; k < vec_size(gLib.rootNames) && !seen; k++) seen = vec_elementAt(gLib.rootNames, k) == n;
      if (seen) continue;
      vec_add(gLib.rootNames, (void *)n);
      if (!wasTaken) return 1;
    } else if (!wasTaken && needed(n)) {
      return 1;
    }
  }
  return 0;
}

void libScan(Vector *libraries, LibNeedsFunc needed, LibReadFunc readModule) {
  if (gLib.rootNames == nullptr) gLib.rootNames = vec_new();
  Vector *candidates = vec_new();
  for (uint32_t i = 0; i < vec_size(libraries); i++) {
    const char *path = (const char *)vec_elementAt(libraries, i);
    FILE *fp = fopen(path, "rb");
    if (fp == nullptr) {
      if (!gCg.summary) alert_msg(140, "library", path);
      continue;
    }
    /* Libraries of object modules alone and archives are passed over.  A
    ** file the classification cannot read as a library (it answers 0 for
    ** a directory that ends early) is read all the same, so that a damaged
    ** library stops the run instead of being left out unnoticed. */
    int kind = fileid_is_library(path);
    if (kind != 1 && !lb_isArchive(fp)) lb_directory(fp, path, i + 1, candidates);
    fclose(fp);
  }
  Ptrset *taken = ptrset_new(nullptr);
  Ptrset *unopenable = ptrset_new(nullptr);
  FILE *open = nullptr;
  const char *openPath = nullptr;
  /* The lowest-numbered selectable candidate is read each time.  A
  ** candidate found unselectable stays so until one of its names becomes
  ** needed, which only a module read can bring about: the names it enters
  ** mark their candidates to be examined again, and the scan goes on from
  ** the lowest marked one, so the order is that of a scan from the first
  ** candidate after every pick. */
  uint32_t n = vec_size(candidates);
  HashTable *byName = hash_new(1021, hash_string, hash_stringCompare);
  for (uint32_t i = 0; i < n; i++) {
    LibModule *mod = (LibModule *)vec_elementAt(candidates, i);
    for (uint32_t k = 0; k < vec_size(mod->names); k++) {
      const char *name = (const char *)vec_elementAt(mod->names, k);
      Vector *v = (Vector *)hash_lookup(byName, name);
      if (v == nullptr) {
        v = vec_new();
        hash_put(byName, name, v);
      }
      if (vec_size(v) == 0 || (uintptr_t)vec_elementAt(v, vec_size(v) - 1) != i) vec_add(v, (void *)(uintptr_t)i);
    }
  }
  unsigned char *marked = (unsigned char *)malloc(n > 0 ? n : 1);
  if (marked == nullptr) alert_fatal(296);
  memset(marked, 1, n);
  uint32_t i = 0;
  while (i < n) {
    if (!marked[i]) {
      i++;
      continue;
    }
    marked[i] = 0;
    LibModule *mod = (LibModule *)vec_elementAt(candidates, i);
    if (ptrset_contains(unopenable, mod)) {
      i++;
      continue;
    }
    gLib.libNum = mod->libNum;
    if (!lb_selects(mod, taken, needed)) {
      i++;
      continue;
    }
    ptrset_add(taken, mod);
    if (openPath != mod->path) {
      if (open != nullptr) fclose(open);
      openPath = mod->path;
      open = fopen(mod->path, "rb");
    }
    if (open == nullptr || fseek(open, (long)mod->offset, SEEK_SET) != 0) {
      if (!gCg.summary) alert_msg(140, "library", mod->path);
      ptrset_add(unopenable, mod);
      i = 0;  /* as after a pick */
      continue;
    }
    IcodeReader r;
    lex_initStream(&r, open);
    r.budget = mod->size;
    r.descramble = 1;
    r.counter = 0;
    gLib.entered = vec_new();
    readModule(&r);
    uint32_t low = n;
    for (uint32_t k = 0; k < vec_size(gLib.entered); k++) {
      Vector *v = (Vector *)hash_lookup(byName, vec_elementAt(gLib.entered, k));
      for (uint32_t j = 0; v != nullptr && j < vec_size(v); j++) {
        uint32_t c = (uint32_t)(uintptr_t)vec_elementAt(v, j);
        marked[c] = 1;
        if (c < low) low = c;
      }
    }
    vec_destroy(gLib.entered);
    gLib.entered = nullptr;
    /* Its "$root$" names not looked at before the pick are taken now, as
    ** the next scan from the first candidate would take them. */
    lb_selects(mod, taken, needed);
    /* The candidate read may not be the last one its names select. */
    if (low > i) low = i;
    i = low;
  }
  /* A last pass asks for every name of the candidates left, as a scan that
  ** takes nothing does. */
  for (uint32_t k = 0; k < n; k++) {
    LibModule *mod = (LibModule *)vec_elementAt(candidates, k);
    if (ptrset_contains(taken, mod) || ptrset_contains(unopenable, mod)) continue;
    gLib.libNum = mod->libNum;
    lb_selects(mod, taken, needed);
  }
  Vector *lists = hash_values(byName);
  for (uint32_t k = 0; k < vec_size(lists); k++) vec_destroy((Vector *)vec_elementAt(lists, k));
  vec_destroy(lists);
  hash_destroy(byName);
  free(marked);
  if (open != nullptr) fclose(open);
  gLib.libNum = 0;
  for (uint32_t i = 0; i < vec_size(candidates); i++) {
    LibModule *mod = (LibModule *)vec_elementAt(candidates, i);
    vec_destroy(mod->names);
    free(mod);
  }
  vec_destroy(candidates);
  ptrset_destroy(taken);
  ptrset_destroy(unopenable);
}

int libNeedsSymbol(const char *name) {
  Symbol *s = symFind(name);
  if (s != nullptr) {
    s->s_flags |= 0x4000000;
    return (s->s_flags & SF_DECLONLY) != 0;
  }
  return gLex.asmRefs != nullptr && hash_haskey(gLex.asmRefs, stringcache_add(name)) && !target_libSkipsName(name);
}

void libReadModule(IcodeReader *reader) {
  gLex.fileNumber++;
  scopeEnter();
  readIntermediateFile(reader);
  lex_closeInput();
}
