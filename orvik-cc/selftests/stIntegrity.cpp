// stIntegrity: the manifest of the version directory, its SHA-256 check as
// a whole and file by file, and the entries the version directory may hold.
#include <dirent.h>

#include <cstring>

#include "osdep.h"
#include "selftests.h"
#include "shahash.h"
#include "stringcache.h"
#include "tsuite.h"
#include "vector.h"
#include "zelinstdir.h"

// Builds test cases that check the version directory against its manifest, either as a whole or
// with one case per listed file, and that report unexpected entries in it. The test functions
// record failures with tsuite_addTestFail and return 0 either way. stIntegrity_tests joins the
// manifest, whole-list and extra-entry cases, while stIntegritySHAdetailed_tests builds the
// per-file ones separately.
static const char *const kType = "integrity test";

// Null when there is no version directory, so callers test the result before using it.
static const char *manifestPath(void) {
  const char *version = zelinstdir(ZELINSTDIR_VERSION);
  return version ? stringcache_join(version, "manifest") : nullptr;
}

static int Manifest(TestCase *tc) {
  const char *path = manifestPath();
  if (path == nullptr || !osdep_fileExists(path)) {
    tsuite_addTestFail(tc, kType, "manifest check", "The manifest file could not be found");
    return 0;
  }
  // Opened only to tell an unreadable file from one that yields no entries; the list is then read
  // by path.
  FILE *fp = fopen(path, "re");
  if (fp == nullptr) {
    tsuite_addTestFail(tc, kType, "manifest check", "The manifest file could not be opened");
    return 0;
  }
  fclose(fp);
  Vector *entries = shahash_readList(path, nullptr);
  if (vec_size(entries) == 0)
    tsuite_addTestFail(tc, kType, "manifest check", "The manifest file is corrupted");
  if (entries) vec_destroy(entries);
  return 0;
}

/* An installed file that cannot be read fails the check; it does not end the run. */
static int QuickIntegrityTest(TestCase *tc) {
  const char *path = manifestPath();
  // A null path means a null version directory too, and the short circuit keeps both from the
  // verifier.
  if (path == nullptr || !shahash_verifyListNonFatal(zelinstdir(ZELINSTDIR_VERSION), path))
    tsuite_addTestFail(tc, kType, "failed verification", "The integrity test did not successfully validate");
  return 0;
}

static int DetailedIntegrityTest(TestCase *tc) {
  const ShaFileEntry *e = (const ShaFileEntry *)tc->data;
  if (!shahash_fileMatchesNonFatal(e->hash, e->name))
    tsuite_addTestFail(tc, kType, "failed verification",
                       stringcache_printf("Hash did not match file for file: %s", e->name));
  return 0;
}

/* Entries of the version directory an installation has: the tool trees,
** and the uninstall and rollback files an installer leaves beside them. */
static const char *const kExpected[] = {"tamb", "bin", "dfp", "docs", "etc", "manifest", "nyx", "nyx-as",
                                        "include", "vorasmx"};

// Looks at the top level only, without descending into subdirectories. A directory that cannot be
// opened adds no failure, and each unexpected entry adds one of its own.
static int ExtraFiles(TestCase *tc) {
  const char *version = zelinstdir(ZELINSTDIR_VERSION);
  DIR *d = version ? opendir(version) : nullptr;
  if (d == nullptr) return 0;
  struct dirent *de;
  while ((de = readdir(d)) != nullptr) {
    const char *name = de->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    const char *lower = stringcache_lower(name);
    // These two words match anywhere and in any case, so "Uninstall.log" is accepted, but
    // kExpected names must match exactly: "Docs" is reported.
    int expected = strstr(lower, "uninstall") != nullptr || strstr(lower, "rollback") != nullptr;
    for (const char *e : kExpected)
      if (strcmp(name, e) == 0) expected = 1;
    if (!expected)
      tsuite_addTestFail(tc, kType, "extraneous files", stringcache_printf("found unexpected file \"%s\"", name));
  }
  closedir(d);
  return 0;
}

// The case gets null data, so fn must not read tc->data as DetailedIntegrityTest does.
static Vector *one(const char *name, TestFunction fn) {
  Vector *v = vec_new();
  vec_add(v, tsuite_newtest("integrity", name, fn, nullptr));
  return v;
}

Vector *stIntegrityManifest_tests(void) { return one("manifest file exists and can be read", Manifest); }
Vector *stIntegritySHA_tests(void) { return one("SHA256 check", QuickIntegrityTest); }
Vector *stIntegrityExtra_tests(void) { return one("extraneous installation files", ExtraFiles); }

Vector *stIntegritySHAdetailed_tests(void) {
  Vector *v = vec_new();
  const char *path = manifestPath();
  Vector *entries = path ? shahash_readList(path, zelinstdir(ZELINSTDIR_VERSION)) : nullptr;
  for (uint32_t i = 0; i < vec_size(entries); i++) {
    ShaFileEntry *e = (ShaFileEntry *)vec_elementAt(entries, i);
    // Files with the same base name in different directories get the same case name; the failure
    // text tells them apart by printing e->name.
    const char *name = stringcache_printf("SHA256 check %s", osdep_basename(e->name));
    vec_add(v, tsuite_newtest("integrity", name, DetailedIntegrityTest, e));
  }
  /* The entries stay: each case holds its own. */
  if (entries) vec_destroy(entries);
  return v;
}

Vector *stIntegrity_tests(void) {
  Vector *v = stIntegrityManifest_tests();
  Vector *parts[] = {stIntegritySHA_tests(), stIntegrityExtra_tests()};
  for (Vector *p : parts) {
    // The cases move to v before their own vector is destroyed.
    vec_addAll(v, p);
    vec_destroy(p);
  }
  return v;
}
