// Install layout: the version and install directories, found from the path
// of the running program.
#include "zelinstdir.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "osdep.h"
#include "stringcache.h"
#include "zeldebug.h"

static const char *gInstallDir;  /* kind 0 */
static const char *gVersionDir;  /* kind 1 */
static int gDiscoveryDone;       /* discovery is tried once; zelinstdir_set counts as done */

/* Directory names of the kinds; those of kinds 0 and 1 only describe the expected names. */
static const char *const zelinstdir_names[ZELINSTDIR_LAST] = {
  "orvik", "v*", "bin", "docs", "include", "etc", "nyx", "tamb", "vorasmx", "nyx-as"
};

/* Interned parent of an absolute or relative path: "/" for a path directly
** below the root, null when the text holds no '/' or is the root itself. */
static const char *parentDir(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash == nullptr || slash[1] == '\0') return nullptr;
  if (slash == path) return stringcache_add("/");
  return stringcache_prefix(path, (uint32_t)(slash - path));
}

static const char *lastComponent(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

/* dir + "/" + name, without doubling the separator after the root. */
static const char *joinDir(const char *dir, const char *name) {
  size_t n = strlen(dir);
  if (n > 0 && dir[n - 1] == '/') return stringcache_printf("%s%s", dir, name);
  return stringcache_printf("%s/%s", dir, name);
}

/* Component up to and including its last '.', or the whole component without one. */
static int stemIsNyxDir(const char *component) {
  const char *dot = strrchr(component, '.');
  const char *stem = dot ? stringcache_prefix(component, (uint32_t)(dot - component + 1)) : component;
  return strcasecmp(stem, "nyx") == 0 || strcasecmp(stem, "nyx-as") == 0;
}

static int discover(void) {
  char *exe = osdep_exePath();
  if (exe == nullptr) {
    DB_TRACEF("set_zelinstall_paths: ERROR - cannot resolve the program's own path");
    return 0;
  }
  const char *slash = strrchr(exe, '/');
  if (slash == nullptr) {
    free(exe);
    return 0;
  }
  size_t len = (size_t)(slash - exe);
  /* A directory written with trailing "." or "/" names the same place. */
  while (len > 0 && (exe[len - 1] == '.' || exe[len - 1] == '/')) len--;
  if (len == 0) {
    free(exe);
    return 0;
  }
  const char *dir = stringcache_prefix(exe, (uint32_t)len);
  free(exe);

  if (strcasecmp(lastComponent(dir), "bin") != 0) {
    DB_TRACEF("set_zelinstall_paths: ERROR - the application is not running from a 'bin' directory");
    return 0;
  }
  dir = parentDir(dir);
  if (dir == nullptr) return 0;
  if (stemIsNyxDir(lastComponent(dir))) {
    dir = parentDir(dir);
    if (dir == nullptr) return 0;
  }
  if (!osdep_fileExists(joinDir(dir, "nyx"))) {
    DB_TRACEF("set_zelinstall_paths: ERROR - no 'nyx' directory in \"%s\"", dir);
    return 0;
  }
  const char *install = parentDir(dir);
  if (install == nullptr) return 0;
  gVersionDir = dir;
  gInstallDir = install;
  DB_TRACEF("set_zelinstall_paths: version directory \"%s\", install directory \"%s\"", gVersionDir, gInstallDir);
  return 1;
}

int set_zelinstall_paths(void) {
  if (gInstallDir != nullptr && gVersionDir != nullptr) return 1;
  if (gDiscoveryDone) return 0;
  gDiscoveryDone = 1;
  return discover();
}

const char *zelinstdir(int path) {
  DB_ASSERT((path >= ZELINSTDIR_FIRST) && (path < ZELINSTDIR_LAST));
  if (path < ZELINSTDIR_FIRST || path >= ZELINSTDIR_LAST) return nullptr;
  set_zelinstall_paths();
  const char *result;
  if (path == ZELINSTDIR_ORVIK)
    result = gInstallDir;
  else if (gVersionDir == nullptr)
    result = nullptr;
  else if (path == ZELINSTDIR_VERSION)
    result = gVersionDir;
  else
    result = joinDir(gVersionDir, zelinstdir_names[path]);
  if (result != nullptr) DB_TRACEF("zelinstdir: Returning path: \"%s\"", result);
  return result;
}

int zelinstdir_set(const char *path) {
  if (path == nullptr || !osdep_fileExists(path)) return 1;
  size_t len = strlen(path);
  while (len > 1 && path[len - 1] == '/') len--;
  gDiscoveryDone = 1;
  gVersionDir = stringcache_prefix(path, (uint32_t)len);
  const char *parent = parentDir(gVersionDir);
  if (parent == nullptr || !osdep_fileExists(parent)) {
    gInstallDir = nullptr;
    return 1;
  }
  gInstallDir = parent;
  return 0;
}

int zelinstdir_save(const char *path) { return 0; }
