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

/* The name a write to target lands on: symbolic links followed hop by hop
** (a relative link is read against the directory of the link), so that the
** rename replaces the file the link points to and the link itself stays.  A
** dangling link gives the name it points to.  Null with ELOOP when the chain
** does not end. */
static char *of_resolve(const char *target) {
  char *cur = mem_strcat(target, "");
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(cur, &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    char buf[4096];
    ssize_t n = readlink(cur, buf, sizeof buf - 1);
    if (n < 0) return cur;
    buf[n] = '\0';
    char *next;
    const char *slash = strrchr(cur, '/');
    if (buf[0] == '/' || slash == nullptr) {
      next = mem_strcat(buf, "");
    } else {
      size_t dn = (size_t)(slash - cur) + 1;
      next = (char *)mem_alloc((uint32_t)(dn + (size_t)n + 1));
      memcpy(next, cur, dn);
      memcpy(next + dn, buf, (size_t)n + 1);
    }
    free(cur);
    cur = next;
  }
  free(cur);
  errno = ELOOP;
  return nullptr;
}

static OutFile *of_open(const char *target, int followLinks) {
  OutFile *of = (OutFile *)mem_alloc(sizeof *of);
  if (of_isStdout(target)) {
    of->fp = stdout;
    return of;
  }
  /* A link at the name itself is replaced when links are not followed. */
  struct stat st;
  int isLink = !followLinks && lstat(target, &st) == 0 && S_ISLNK(st.st_mode);
  /* What the name (through any links) reaches: a device, a pipe or a
  ** terminal is written in place, as renaming over it would replace it. */
  if (!isLink && stat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
    of->fp = S_ISDIR(st.st_mode) ? nullptr : fopen(target, "wb");
    if (of->fp == nullptr) {
      int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
      free(of);
      errno = saved;
      return nullptr;
    }
    of->target = mem_strcat(target, "");
    return of;
  }
  char *real = followLinks ? of_resolve(target) : mem_strcat(target, "");
  if (real == nullptr) {
    free(of);
    errno = ELOOP;
    return nullptr;
  }
  /* The directory part as written: "." for a bare name, "/" for a name at the root. */
  const char *slash = strrchr(real, '/');
  char *dir = slash == nullptr ? mem_strcat(".", "") : slash == real ? mem_strcat("/", "") : osdep_dirname(real);
  int fd = osdep_tempOpen(dir, nullptr, &of->temp);
  free(dir);
  if (fd < 0) {
    int saved = errno;
    free(real);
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
    free(real);
    free(of);
    errno = saved;
    return nullptr;
  }
  of->target = real;
  return of;
}

OutFile *outfile_open(const char *target) { return of_open(target, 1); }

OutFile *outfile_openReplacing(const char *target) { return of_open(target, 0); }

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
