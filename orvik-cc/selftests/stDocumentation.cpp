// stDocumentation: the readme and the user guide in the docs directory.
#include <dirent.h>

#include <cstdint>
#include <cstring>

#include "osdep.h"
#include "selftests.h"
#include "stringcache.h"
#include "tsuite.h"
#include "vector.h"
#include "zelinstdir.h"

// Builds test cases that look for a readme and a user guide in the docs directory of the installed
// version. Each case carries its flag in the data pointer, and the shared DocTest reads it to pick
// the name to search for. A missing document is recorded with tsuite_addTestFail, while DocTest
// itself returns 0 either way.
enum { kReadme = 1, kUserGuide = 2 };

// Matches a substring with both sides lower-cased, so "README.txt" satisfies "readme". A null or
// unopenable directory gives 0, the same as no match, so it fails the check.
int findFileLike(const char *pattern, const char *directory) {
  DIR *d = directory ? opendir(directory) : nullptr;
  if (d == nullptr) return 0;
  const char *want = stringcache_lower(pattern);
  int found = 0;
  struct dirent *de;
  while (!found && (de = readdir(d)) != nullptr)
    if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
      found = strstr(stringcache_lower(de->d_name), want) != nullptr;
  closedir(d);
  return found;
}

static int DocTest(TestCase *tc) {
  // The pointer is the flag value itself, not an address.
  uintptr_t flags = (uintptr_t)tc->data;
  const char *docs = zelinstdir(ZELINSTDIR_VERSION);
  if (docs) docs = stringcache_join(docs, "docs");
  if ((flags & kReadme) && !findFileLike("readme", docs))
    tsuite_addTestFail(tc, "documentation test", "failed README check", "Could not find and README documentation");
  if ((flags & kUserGuide) && !findFileLike("user_guide", docs))
    tsuite_addTestFail(tc, "documentation test", "failed user guide check",
                       "Could not find and user guide documentation");
  return 0;
}

Vector *stDocsReadme_tests(void) {
  Vector *v = vec_new();
  vec_add(v, tsuite_newtest("docs", "check if readme file exists", DocTest, (void *)(uintptr_t)kReadme));
  return v;
}

Vector *stDocsUG_tests(void) {
  Vector *v = vec_new();
  vec_add(v, tsuite_newtest("docs", "check if user guide exists", DocTest, (void *)(uintptr_t)kUserGuide));
  return v;
}

Vector *stDocs_tests(void) {
  Vector *v = stDocsReadme_tests();
  Vector *ug = stDocsUG_tests();
  vec_addAll(v, ug);
  vec_destroy(ug);
  return v;
}
