// Output files written to a temporary beside the target and renamed over it
// once every write and the close have succeeded.
#include "outfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "freecache.h"
#include "osdep.h"

static int of_isStdout(const char *target) { return target == nullptr || strcmp(target, "-") == 0; }

OutFile *outfile_open(const char *target) {
  OutFile *of = (OutFile *)mem_alloc(sizeof *of);
  if (of_isStdout(target)) {
    of->fp = stdout;
    return of;
  }
  struct stat st;
  if (lstat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    of->fp = fopen(target, "wb");
    if (of->fp == nullptr) {
      int saved = errno;
      free(of);
      errno = saved;
      return nullptr;
    }
    of->target = mem_strcat(target, "");
    return of;
  }
  /* The directory part as written: "." for a bare name, "/" for a name at the root. */
  const char *slash = strrchr(target, '/');
  char *dir = slash == nullptr ? mem_strcat(".", "") : slash == target ? mem_strcat("/", "") : osdep_dirname(target);
  int fd = osdep_tempOpen(dir, nullptr, &of->temp);
  free(dir);
  if (fd < 0) {
    int saved = errno;
    free(of);
    errno = saved;
    return nullptr;
  }
  /* The temporary is owner-only; the finished file gets the usual mode. */
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  of->fp = fdopen(fd, "wb");
  if (of->fp == nullptr) {
    int saved = errno;
    close(fd);
    osdep_tempRemove(of->temp);
    free(of->temp);
    free(of);
    errno = saved;
    return nullptr;
  }
  size_t n = strlen(target);
  of->target = (char *)mem_alloc((uint32_t)(n + 1));
  memcpy(of->target, target, n + 1);
  return of;
}

static void of_free(OutFile *of) {
  free(of->target);
  free(of->temp);
  free(of);
}

int outfile_commit(OutFile *of) {
  if (of->target == nullptr) {
    int bad = fflush(stdout) != 0 || ferror(stdout);
    int saved = errno;
    free(of);
    errno = bad && saved == 0 ? EIO : saved;
    return bad ? -1 : 0;
  }
  errno = 0;
  int bad = fflush(of->fp) != 0 || ferror(of->fp);
  int saved = errno;
  if (fclose(of->fp) != 0 && !bad) {
    bad = 1;
    saved = errno;
  }
  if (!bad && of->temp != nullptr && rename(of->temp, of->target) != 0) {
    bad = 1;
    saved = errno;
  }
  if (of->temp != nullptr) {
    if (bad)
      osdep_tempRemove(of->temp);
    else
      osdep_tempForget(of->temp);
  }
  of_free(of);
  errno = bad && saved == 0 ? EIO : saved;
  return bad ? -1 : 0;
}

void outfile_abort(OutFile *of) {
  if (of == nullptr) return;
  if (of->target == nullptr) {
    fflush(stdout);
    free(of);
    return;
  }
  fclose(of->fp);
  if (of->temp != nullptr) osdep_tempRemove(of->temp);
  of_free(of);
}
