// The operating-system layer: temporary files, child programs, the fatal-signal
// handler, host information, path helpers, sorting and the argument reader.
#include "osdep.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "stringcache.h"
#include "vector.h"
#include "zassert.h"

extern char **environ;

static char *os_copyN(const char *s, size_t n) {
  char *r = (char *)mem_alloc(mem_addSize(n, 1));
  memcpy(r, s, n);
  r[n] = '\0';
  return r;
}

static char *os_copy(const char *s) { return os_copyN(s, strlen(s)); }

/* ---------------------------------------------------------------------------
** Temporary files.
**
** The list is read by the signal handler, so an entry is filled in completely
** before it is published as the new head, and the exit-time cleanup unlinks
** an entry only after it has been handled.  Each entry remembers the process
** that created it: a forked child that exits never removes its parent's files.
*/
struct TempEntry {
  TempEntry *next;
  char *name;
  pid_t pid;
  int isDir;
};

static TempEntry *volatile gTempList;
static volatile sig_atomic_t gKeepTemps;
static int gCleanupRegistered;

static void os_cleanupTemps(void) {
  if (gKeepTemps) return;
  pid_t self = getpid();
  TempEntry *prev = nullptr;
  TempEntry *e = gTempList;
  while (e != nullptr) {
    TempEntry *next = e->next;
    if (e->pid != self) {
      prev = e;
      e = next;
      continue;
    }
    struct stat st;
    if (lstat(e->name, &st) == 0) {
      if (S_ISDIR(st.st_mode))
        osdep_removeTree(e->name);
      else
        unlink(e->name);
    }
    if (prev == nullptr)
      gTempList = next;
    else
      prev->next = next;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    free(e->name);
    free(e);
    e = next;
  }
}

static void os_registerTemp(const char *name, int isDir) {
  TempEntry *e = (TempEntry *)mem_alloc(sizeof(TempEntry));
  e->name = os_copy(name);
  e->pid = getpid();
  e->isDir = isDir;
  e->next = gTempList;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gTempList = e;
  if (!gCleanupRegistered) {
    gCleanupRegistered = 1;
    atexit(os_cleanupTemps);
  }
}

/* The template's last six X characters (before the suffix) become unique;
** the seventh stays a literal X. */
static const char kTempTemplate[] = "/tmp/zelXXXXXXX";
static const char kTempBase[] = "zelXXXXXXX";

/* The signals whose handlers remove the temporaries are held off while an
** entry is made or dropped, so that a file never exists unrecorded and the
** handler never sees a half-changed list. */
static void os_holdSignals(sigset_t *old) {
  sigset_t block;
  sigemptyset(&block);
  static const int kHeld[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP};
  for (int s : kHeld) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, old);
}

int osdep_tempOpen(const char *dir, const char *suffix, char **name) {
  if (name != nullptr) *name = nullptr;
  if (suffix == nullptr) suffix = "";
  size_t slen = strlen(suffix);
  char *path;
  if (dir == nullptr) {
    path = mem_strcat(kTempTemplate, suffix);
  } else {
    char *base = mem_strcat(kTempBase, suffix);
    path = osdep_pathJoin(*dir ? dir : ".", base);
    free(base);
  }
  sigset_t old;
  os_holdSignals(&old);
  int fd = mkostemps(path, (int)slen, O_CLOEXEC);
  if (fd >= 0) os_registerTemp(path, 0);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0 || name == nullptr)
    free(path);
  else
    *name = path;
  return fd;
}

/* Drops the newest entry of this process named name; unlinks it first when asked. */
static void os_dropTemp(const char *name, int remove) {
  if (name == nullptr) return;
  sigset_t old;
  os_holdSignals(&old);
  pid_t self = getpid();
  TempEntry *prev = nullptr;
  for (TempEntry *e = gTempList; e != nullptr; prev = e, e = e->next) {
    if (e->pid != self || strcmp(e->name, name) != 0) continue;
    if (remove) unlink(e->name);
    if (prev == nullptr)
      gTempList = e->next;
    else
      prev->next = e->next;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    free(e->name);
    free(e);
    break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void osdep_tempRemove(const char *name) { os_dropTemp(name, 1); }
void osdep_tempForget(const char *name) { os_dropTemp(name, 0); }

char *osdep_tempFileSuffix(const char *suffix) {
  char *name;
  int fd = osdep_tempOpen(nullptr, suffix, &name);
  if (fd < 0) return nullptr;
  close(fd);
  return name;
}

char *osdep_tempFile(void) { return osdep_tempFileSuffix(nullptr); }

char *osdep_tempDir(void) {
  char *name = os_copy(kTempTemplate);
  if (mkdtemp(name) == nullptr) {
    free(name);
    return nullptr;
  }
  os_registerTemp(name, 1);
  return name;
}

void osdep_setKeepTemps(int flag) { gKeepTemps = flag != 0; }

/* Symbolic links below the directory are removed as links, never followed. */
int osdep_removeTree(const char *path) {
  struct stat st;
  if (path == nullptr || lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  DIR *d = opendir(path);
  if (d == nullptr) return 0;
  int rc = 0;
  struct dirent *de;
  while (rc == 0 && (de = readdir(d)) != nullptr) {
    if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) continue;
    /* Built to its exact length: a cut-off name could denote another file. */
    char *sub = mem_strcatFree(mem_strcat(path, "/"), de->d_name);
    if (lstat(sub, &st) == 0 && S_ISDIR(st.st_mode))
      rc = osdep_removeTree(sub);
    else
      rc = unlink(sub) == 0 ? 0 : -1;
    free(sub);
  }
  closedir(d);
  if (rc != 0) return -1;
  return rmdir(path) == 0 ? 0 : -1;
}

/* ---------------------------------------------------------------------------
** Signals.  The handler does only async-signal-safe work: descriptor
** restoring, write(2), removal of this process's temporary files by system
** calls, and _exit.
*/
static int gSavedOut = -1;
static int gSavedErr = -1;
static int gStreamsSaved;
static int gHandlersInstalled;

static void os_sigWrite(int fd, const char *text) {
  size_t n = strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    text += w;
    n -= (size_t)w;
  }
}

struct OsDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

/* Empties the directory open on dfd; returns the number of entries removed. */
static int os_sigEmptyDir(int dfd, int depth) {
  alignas(8) char buf[2048];
  int removed = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, dfd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      OsDirent64 *d = (OsDirent64 *)(buf + off);
      off += d->d_reclen;
      const char *nm = d->d_name;
      if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0'))) continue;
      if (d->d_type != DT_DIR && unlinkat(dfd, nm, 0) == 0) {
        removed++;
        continue;
      }
      if (depth < 64) {
        int sub = openat(dfd, nm, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          os_sigEmptyDir(sub, depth + 1);
          close(sub);
        }
      }
      if (unlinkat(dfd, nm, AT_REMOVEDIR) == 0) removed++;
    }
  }
  return removed;
}

static void os_sigCleanup(void) {
  if (gKeepTemps) return;
  pid_t self = getpid();
  for (TempEntry *e = gTempList; e != nullptr; e = e->next) {
    if (e->pid != self) continue;
    if (!e->isDir) {
      unlink(e->name);
      continue;
    }
    /* Entries removed while the directory is being read may hide others
    ** from the same pass, so scan again while a pass removes anything. */
    for (int pass = 0; pass < 8; pass++) {
      int dfd = open(e->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dfd < 0) break;
      int removed = os_sigEmptyDir(dfd, 0);
      close(dfd);
      if (rmdir(e->name) == 0 || removed == 0) break;
    }
  }
}

/* Read by the handler, so it is a plain word set before any signal. */
static volatile sig_atomic_t gInterruptStatus = -1;

void osdep_setInterruptStatus(int status) { gInterruptStatus = status; }

void osdep_signalHandler(int sig) {
  int saved = errno;
  if (gSavedOut >= 0) {
    dup2(gSavedOut, 1);
    close(gSavedOut);
    gSavedOut = -1;
    os_sigWrite(1, "\n");
  }
  if (gSavedErr >= 0) {
    dup2(gSavedErr, 2);
    close(gSavedErr);
    gSavedErr = -1;
  }
  int status;
  switch (sig) {
  case SIGHUP:
  case SIGINT:
  case SIGQUIT:
  case SIGKILL:
  case SIGTERM:
  case SIGTSTP:
    status = sig;
    if ((sig == SIGHUP || sig == SIGINT || sig == SIGTERM) && gInterruptStatus >= 0) status = gInterruptStatus;
    break;
  case SIGABRT:
  case SIGFPE:
  case SIGSEGV:
    os_sigWrite(2, "\n\nAn unexpected problem has been encountered and the program must quit; "
                   "contact Corvane support with details\n\n");
    status = sig;
    break;
  default:
    status = 1;
    break;
  }
  os_sigCleanup();
  errno = saved;
  _exit(status);
}

void osdep_installSignals(void) {
  static const int kSignals[] = {SIGHUP, SIGQUIT, SIGKILL, SIGTSTP, SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGFPE};
  if (!gStreamsSaved) {
    /* Close-on-exec, so that child programs do not inherit the copies. */
    gSavedOut = fcntl(1, F_DUPFD_CLOEXEC, 3);
    gSavedErr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    gStreamsSaved = 1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = osdep_signalHandler;
  sigfillset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr); /* SIGKILL fails harmlessly */
  gHandlersInstalled = 1;
}

void osdep_cleanOnSignals(void) {
  static const int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = osdep_signalHandler;
  sigfillset(&sa.sa_mask);
  for (int s : kSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(s, &sa, nullptr);
  }
}

/* ---------------------------------------------------------------------------
** Child programs.  posix_spawn reports a program that cannot be started as an
** error of the call itself, so "could not start" (-1) is never confused with
** a status the program returned, and no exit-time handler runs in a child.
*/
static HashTable *pipe_status_tab;

/* The forwarded interrupt: the handler reads the running child's id and
** writes the signal number only. */
static volatile sig_atomic_t gInterrupt;
static volatile pid_t gRunningChild;

static void os_forwardHandler(int sig) {
  int saved = errno;
  gInterrupt = sig;
  pid_t child = gRunningChild;
  if (child > 0) kill(child, sig);
  errno = saved;
}

void osdep_forwardInterrupts(void) {
  struct sigaction old;
  if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = os_forwardHandler;
  sigfillset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

int osdep_interrupted(void) { return gInterrupt; }

static int os_spawn(pid_t *pid, const char *path, const char *const *argv, int outFd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_t *fap = nullptr;
  if (outFd >= 0) {
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    fap = &fa;
  }
  fflush(stdout);
  fflush(stderr);
  int rc = posix_spawn(pid, path, fap, nullptr, (char *const *)argv, environ);
  if (fap) posix_spawn_file_actions_destroy(fap);
  if (rc == 0) {
    gRunningChild = *pid;
    /* An interrupt that came before the id was known. */
    if (gInterrupt) kill(*pid, gInterrupt);
  }
  return rc;
}

/* Exit status of the child, or -1 after the signal report. */
static int os_waitChild(pid_t pid, const char *path) {
  int st;
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) {
      gRunningChild = 0;
      return -1;
    }
  }
  gRunningChild = 0;
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  /* A child ended by the interrupt passed on to it is the caller's report. */
  if (WIFSIGNALED(st) && !(gInterrupt && WTERMSIG(st) == gInterrupt)) {
    fprintf(stderr, "%s: ", path);
    fprintf(stderr, "signal %d ", WTERMSIG(st));
    if (WCOREDUMP(st)) fputs("- Core dumped", stderr);
    fputc('\n', stderr);
    fflush(stderr);
  }
  return -1;
}

int osdep_runCommand(const char *path, const char *const *argv) {
  if (path == nullptr || argv == nullptr) return -1;
  pid_t pid;
  int status = -1;
  if (os_spawn(&pid, path, argv, -1) == 0) status = os_waitChild(pid, path);
  if (gHandlersInstalled) osdep_installSignals();
  return status;
}

FILE *osdep_popen_vecCommand(Vector *v) {
  const char *path = v ? (const char *)vec_elementAt(v, 0) : nullptr;
  if (path == nullptr) {
    vec_destroy(v);
    return nullptr;
  }
  uint32_t n = 0;
  while (n < vec_size(v) && vec_elementAt(v, n) != nullptr) n++;
  const char **argv = (const char **)mem_alloc(mem_mulSize((size_t)n + 1, sizeof(char *)));
  for (uint32_t i = 0; i < n; i++) argv[i] = (const char *)vec_elementAt(v, i);

  FILE *fp = nullptr;
  char *capture = osdep_tempFile();
  int fd = capture ? open(capture, O_WRONLY | O_TRUNC | O_CLOEXEC) : -1;
  if (fd >= 0) {
    pid_t pid;
    errno = 0;
    int status = -1;
    int started = os_spawn(&pid, path, argv, fd) == 0;
    close(fd);
    if (started) status = os_waitChild(pid, path);
    if (gHandlersInstalled) osdep_installSignals();
    if (started && status >= 0) {
      fp = fopen(capture, "re");
      if (fp != nullptr) {
        if (pipe_status_tab == nullptr) pipe_status_tab = hash_new(5, hash_identity, hash_ptrCompare);
        ZASSERT(!hash_haskey(pipe_status_tab, fp));
        hash_insert(pipe_status_tab, fp, (void *)(intptr_t)status);
      }
    }
  }
  free(capture);
  free(argv);
  vec_destroy(v);
  return fp;
}

FILE *osdep_popen_command(const char *path, ...) {
  Vector *v = vec_new();
  vec_add(v, path);
  va_list ap;
  va_start(ap, path);
  const char *arg;
  while ((arg = va_arg(ap, const char *)) != nullptr) vec_add(v, arg);
  va_end(ap);
  return osdep_popen_vecCommand(v);
}

int osdep_pclose(FILE *fp) {
  if (fp == nullptr || pipe_status_tab == nullptr || !hash_haskey(pipe_status_tab, fp)) return -1;
  int status = (int)(intptr_t)hash_remove(pipe_status_tab, fp);
  fclose(fp);
  return status;
}

/* ---------------------------------------------------------------------------
** Host information and environment.
*/
static uint32_t gHostFlags;
static int gHostQueried;
static char gHostDesc[264];

const char *osdep_hostInfo(uint32_t *flags) {
  if (!gHostQueried) {
    struct utsname u;
    errno = 0;
    gHostFlags = OSDEP_HOST_UNIX;
    if (uname(&u) == 0) {
      snprintf(gHostDesc, sizeof gHostDesc, "%.64s %.64s %.64s %.64s", u.sysname, u.release, u.version, u.machine);
    } else {
      gHostFlags = OSDEP_HOST_UNIX | OSDEP_HOST_UNKNOWN;
      snprintf(gHostDesc, sizeof gHostDesc, "??Error: %s", strerror(errno));
    }
    gHostQueried = 1;
  }
  if (flags) *flags = gHostFlags;
  return gHostDesc;
}

const char *osdep_hostDescription(void) { return osdep_hostInfo(nullptr); }

uint32_t osdep_hostFlags(void) {
  uint32_t flags;
  osdep_hostInfo(&flags);
  return flags;
}

uint32_t osdep_maxCmdLine(void) {
  uint32_t flags = osdep_hostFlags();
  if (flags & OSDEP_HOST_BACKSLASH) return (flags & 0x1000000u) ? 7191 : 2047;
  return 65535;
}

char *osdep_hostName(void) {
  char buf[256];
  if (gethostname(buf, sizeof buf) != 0) return os_copy("localhost");
  buf[sizeof buf - 1] = '\0';
  return os_copy(buf);
}

char *osdep_exePath(void) {
  char buf[4096 + 1];
  if (realpath("/proc/self/exe", buf) == nullptr) return nullptr;
  return os_copy(buf);
}

char *osdep_getcwd(void) {
  char buf[20480];
  if (getcwd(buf, sizeof buf) == nullptr) return nullptr;
  return os_copy(buf);
}

time_t osdep_time(void) { return time(nullptr); }

int osdep_setenv(const char *name, const char *value) {
  if (name == nullptr) return 0;
  return setenv(name, value ? value : "", 1);
}

[[noreturn]] void osdep_fatalOpen(const char *name) {
  fputs("!! ", stderr);
  fprintf(stderr, "Cannot open file \"%s\"", name ? name : "");
  fputc('\n', stderr);
  exit(1);
}

/* ---------------------------------------------------------------------------
** Paths and files.
*/
int osdep_isAbsPath(const char *p) { return p != nullptr && p[0] == '/'; }

const char *osdep_basename(const char *p) {
  if (p == nullptr) return nullptr;
  const char *s = strrchr(p, '/');
  return s ? s + 1 : p;
}

char *osdep_basenameCopy(const char *p) { return p ? os_copy(osdep_basename(p)) : nullptr; }

static char *os_stem(const char *p, int withDot) {
  if (p == nullptr) return nullptr;
  const char *b = osdep_basename(p);
  const char *dot = strrchr(b, '.');
  if (dot == nullptr) return os_copy(b);
  return os_copyN(b, (size_t)(dot - b) + (withDot ? 1 : 0));
}

char *osdep_stem(const char *p) { return os_stem(p, 0); }
char *osdep_stemWithDot(const char *p) { return os_stem(p, 1); }

const char *osdep_extension(const char *p) {
  if (p == nullptr) return nullptr;
  const char *dot = strrchr(p, '.');
  return dot ? dot : p + strlen(p);
}

char *osdep_dirname(const char *p) {
  if (p == nullptr) return nullptr;
  const char *s = strrchr(p, '/');
  return s ? os_copyN(p, (size_t)(s - p)) : nullptr;
}

char *osdep_pathJoinHost(uint32_t flags, const char *a, const char *b) {
  if (a == nullptr || a[0] == '\0') return nullptr;
  char sep = (flags & OSDEP_HOST_BACKSLASH) ? '\\' : '/';
  if (b == nullptr) b = "";
  size_t alen = strlen(a);
  if (a[alen - 1] == sep) alen--;
  if (b[0] == sep) b++;
  size_t blen = strlen(b);
  char *r = (char *)mem_alloc(mem_addSize(mem_addSize(alen, blen), 2));
  memcpy(r, a, alen);
  r[alen] = sep;
  memcpy(r + alen + 1, b, blen + 1);
  return r;
}

char *osdep_pathJoin(const char *a, const char *b) { return osdep_pathJoinHost(0, a, b); }

/* Copies left to right, collapsing "//", "/./", "/.." and a final "/.".  A
** ".." is kept when there is nothing left to remove or the component before
** it is itself "..", and the root "/" is never removed. */
char *osdep_pathNormalize(const char *p) {
  if (p == nullptr) return nullptr;
  size_t len = strlen(p);
  char *out = (char *)mem_alloc(mem_addSize(len, 1));
  size_t o = 0, i = 0;
  while (p[i] != '\0') {
    if (p[i] != '/') {
      out[o++] = p[i++];
      continue;
    }
    out[o++] = p[i++];
    for (;;) {
      if (p[i] == '/') {
        i++;
      } else if (p[i] == '.' && p[i + 1] == '/') {
        i += 2;
      } else if (p[i] == '.' && p[i + 1] == '\0') {
        if (o > 1 && out[o - 1] == '/') o--;
        i++;
        break;
      } else if (p[i] == '.' && p[i + 1] == '.' && (p[i + 2] == '\0' || p[i + 2] == '/')) {
        if (o == 1 && out[0] == '/') { /* the root's parent is the root */
          i += 2;
          continue;
        }
        size_t end = (o > 0 && out[o - 1] == '/') ? o - 1 : o;
        size_t k = end;
        while (k > 0 && out[k - 1] != '/') k--;
        if (end == 0 || (end - k == 2 && out[k] == '.' && out[k + 1] == '.')) {
          out[o++] = '.';
          out[o++] = '.';
          i += 2;
          break;
        }
        o = k;
        i += 2;
      } else {
        break;
      }
    }
  }
  if (o >= 3 && out[o - 1] == '/' && out[o - 2] != ':') o--;
  out[o] = '\0';
  return out;
}

char *osdep_absPath(const char *p) {
  if (p == nullptr) return nullptr;
  if (osdep_isAbsPath(p)) return osdep_pathNormalize(p);
  char *cwd = osdep_getcwd();
  if (cwd == nullptr) return nullptr;
  char *joined = osdep_pathJoin(cwd, p);
  char *r = osdep_pathNormalize(joined);
  free(joined);
  free(cwd);
  return r;
}

char *osdep_relPath(const char *p) {
  char *abs = osdep_absPath(p);
  char *cwd = osdep_getcwd();
  if (abs == nullptr || cwd == nullptr) {
    free(cwd);
    return abs;
  }
  size_t n = strlen(cwd);
  char *r = abs;
  if (strncmp(abs, cwd, n) == 0) {
    const char *rest = nullptr;
    if (n > 0 && cwd[n - 1] == '/')
      rest = abs + n;
    else if (abs[n] == '/')
      rest = abs + n + 1;
    else if (abs[n] == '\0')
      rest = abs + n;
    if (rest != nullptr) {
      r = os_copy(rest[0] ? rest : ".");
      free(abs);
    }
  }
  free(cwd);
  return r;
}

int osdep_fileExists(const char *p) {
  struct stat st;
  return p != nullptr && stat(p, &st) == 0;
}

int osdep_isDir(const char *p) {
  struct stat st;
  return p != nullptr && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

int osdep_isReadable(const char *p) {
  if (p == nullptr) return 0;
  int fd = open(p, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int osdep_mkdirs(const char *p) {
  if (p == nullptr || p[0] == '\0') return -1;
  struct stat st;
  if (stat(p, &st) == 0) return S_ISDIR(st.st_mode) ? 0 : 1;
  /* Trailing slashes would make the parent the directory itself. */
  size_t len = strlen(p);
  while (len > 1 && p[len - 1] == '/') len--;
  char *path = os_copyN(p, len);
  int rc = 0;
  char *slash = strrchr(path, '/');
  if (slash != nullptr && slash != path) {
    char *parent = os_copyN(path, (size_t)(slash - path));
    if (!osdep_isDir(parent) && osdep_mkdirs(parent) != 0) rc = 1;
    free(parent);
  }
  if (rc == 0 && mkdir(path, 0777) != 0) rc = (errno == EEXIST && osdep_isDir(path)) ? 0 : -1;
  free(path);
  return rc;
}

char *osdep_strlwr(char *s) {
  for (char *c = s; c && *c; c++)
    if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
  return s;
}

char *osdep_strupr(char *s) {
  for (char *c = s; c && *c; c++)
    if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
  return s;
}

size_t osdep_wcslen(const int32_t *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

int32_t *osdep_wcscpy(int32_t *dst, const int32_t *src) {
  size_t i = 0;
  do dst[i] = src[i];
  while (src[i++] != 0);
  return dst;
}

int32_t *osdep_wcsdup(const int32_t *s) {
  size_t n = osdep_wcslen(s) + 1;
  int32_t *r = (int32_t *)mem_alloc(mem_mulSize(n, sizeof(int32_t)));
  memcpy(r, s, n * sizeof(int32_t));
  return r;
}

int osdep_wcscmp(const int32_t *a, const int32_t *b) {
  while (*a != 0 && *a == *b) a++, b++;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int32_t *osdep_wcslwr(int32_t *s) {
  for (int32_t *c = s; c && *c; c++)
    if (*c >= 'A' && *c <= 'Z') *c = *c - 'A' + 'a';
  return s;
}

/* ---------------------------------------------------------------------------
** Sorting and searching.
**
** The partition scheme is fixed: the order in which equal elements end up is
** visible in the tools' outputs.  The smaller part is always handled first,
** so the pending stack never holds more than log2(n) ranges; 64 entries cover
** any count a size_t can hold.  A range still unsorted past 2 * log2(n)
** levels of partitioning (organ-pipe and other inputs that defeat the middle
** pivot) is finished by a heap sort, so no input costs more than n log n
** comparisons; inputs that never go that deep are sorted exactly as before.
*/
#define OS_QSORT_STACK 64
#define OS_QSORT_PIVOT_MAX 800

static void os_swap(char *a, char *b, size_t size) {
  for (size_t k = 0; k < size; k++) {
    char t = a[k];
    a[k] = b[k];
    b[k] = t;
  }
}

/* Sift the element at root down the max-heap of count elements at base. */
static void os_siftDown(char *base, size_t root, size_t count, size_t size, int (*cmp)(const void *, const void *)) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && cmp(base + child * size, base + (child + 1) * size) < 0) child++;
    if (cmp(base + root * size, base + child * size) >= 0) return;
    os_swap(base + root * size, base + child * size, size);
    root = child;
  }
}

static void os_heapSort(char *base, size_t count, size_t size, int (*cmp)(const void *, const void *)) {
  for (size_t i = count / 2; i-- > 0;) os_siftDown(base, i, count, size, cmp);
  for (size_t end = count; end-- > 1;) {
    os_swap(base, base + end * size, size);
    os_siftDown(base, 0, end, size, cmp);
  }
}

void osdep_qsort(void *vbase, size_t n, size_t size, int (*cmp)(const void *, const void *)) {
  if (n < 2) return;
  ZASSERT(vbase);
  char *base = (char *)vbase;
  char pivotBuf[OS_QSORT_PIVOT_MAX];
  char *pivot = size < OS_QSORT_PIVOT_MAX ? pivotBuf : (char *)mem_alloc(mem_addSize(size, 1));
  int maxDepth = 0;
  for (size_t k = n; k > 1; k >>= 1) maxDepth += 2;
  struct {
    ptrdiff_t lo, hi;
    int depth;
  } stack[OS_QSORT_STACK];
  int top = 0, depth = 0;
  ptrdiff_t lo = 0, hi = (ptrdiff_t)n - 1;
  for (;;) {
    if (depth > maxDepth) {
      os_heapSort(base + (size_t)lo * size, (size_t)(hi - lo + 1), size, cmp);
      if (top == 0) break;
      top--;
      lo = stack[top].lo;
      hi = stack[top].hi;
      depth = stack[top].depth;
      continue;
    }
    memcpy(pivot, base + (size_t)((lo + hi) / 2) * size, size);
    ptrdiff_t i = lo, j = hi;
    do {
      while (cmp(base + (size_t)i * size, pivot) < 0) i++;
      while (cmp(pivot, base + (size_t)j * size) < 0) j--;
      if (j < i) break;
      os_swap(base + (size_t)i * size, base + (size_t)j * size, size);
      i++;
      j--;
    } while (j >= i);
    /* Parts [lo, j] and [i, hi]: push the larger, continue with the smaller. */
    ptrdiff_t lsz = j - lo + 1, rsz = hi - i + 1;
    ptrdiff_t slo, shi, blo, bhi;
    if (lsz > rsz) {
      blo = lo, bhi = j, slo = i, shi = hi;
    } else {
      blo = i, bhi = hi, slo = lo, shi = j;
    }
    depth++;
    if (bhi - blo >= 1) {
      ZASSERT(top < OS_QSORT_STACK);
      stack[top].lo = blo;
      stack[top].hi = bhi;
      stack[top].depth = depth;
      top++;
    }
    if (shi - slo >= 1) {
      lo = slo;
      hi = shi;
    } else if (top > 0) {
      top--;
      lo = stack[top].lo;
      hi = stack[top].hi;
      depth = stack[top].depth;
    } else {
      break;
    }
  }
  if (pivot != pivotBuf) free(pivot);
}

void *osdep_bsearch(const void *key, const void *base, size_t n, size_t size,
                    int (*cmp)(const void *key, const void *elem, size_t index)) {
  if (n == 0 || base == nullptr) return nullptr;
  ptrdiff_t lo = 0, hi = (ptrdiff_t)n - 1;
  while (lo <= hi) {
    ptrdiff_t mid = (lo + hi) / 2;
    const char *elem = (const char *)base + (size_t)mid * size;
    int c = cmp(key, elem, (size_t)mid);
    if (c == 0) return (void *)elem;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

/* ---------------------------------------------------------------------------
** Argument reading.
**
** The vector survives between calls (capacity grows by 1024 whenever only the
** slot for the final null is left); entries are separate copies that the
** program keeps for its whole run.
*/
#define OS_ARG_GROW 1024
#define OS_WORD_MAX 2047

int osdep_argc;
static char **gArgv;
static uint32_t gArgCap;

static void os_argAppend(const char *word, size_t len) {
  if (gArgv == nullptr) {
    gArgCap = OS_ARG_GROW;
    gArgv = (char **)mem_alloc(gArgCap * (uint32_t)sizeof(char *));
  }
  gArgv[osdep_argc++] = os_copyN(word, len);
  if ((uint32_t)osdep_argc == gArgCap - 1) {
    char **bigger = (char **)mem_alloc((gArgCap + OS_ARG_GROW) * (uint32_t)sizeof(char *));
    memcpy(bigger, gArgv, gArgCap * sizeof(char *));
    free(gArgv);
    gArgv = bigger;
    gArgCap += OS_ARG_GROW;
  }
}

char **osdep_readArgs(int oneLine, const char *progName) {
  char **words;
  osdep_readWords(oneLine, progName, &words);
  return words;
}

int osdep_readWords(int oneLine, const char *progName, char ***words) {
  if (progName == nullptr) progName = "";
  osdep_argc = 0;
  os_argAppend(progName, strlen(progName));
  const char *prompt = (!oneLine && isatty(0)) ? progName : nullptr;
  char *line = nullptr;
  size_t lineCap = 0;
  char word[OS_WORD_MAX + 1];
  for (;;) {
    if (prompt) {
      printf("%s> ", prompt);
      fflush(stdout);
    }
    ssize_t len = getline(&line, &lineCap, stdin);
    if (len < 0) break;
    size_t w = 0;
    int quote = 0, esc = 0, tooLong = 0;
#define OS_ADD(ch)                 \
  do {                             \
    if (w == OS_WORD_MAX) {        \
      tooLong = 1;                 \
      goto lineDone;               \
    }                              \
    word[w++] = (char)(ch);        \
  } while (0)
    for (ssize_t k = 0; k < len; k++) {
      char c = line[k];
      if (c == '\t' || c == '\n') {
        /* Ends the word even inside quotes; quote and escape carry on. */
        os_argAppend(word, w);
        w = 0;
      } else if (c == ' ') {
        if (quote || esc) {
          esc = 0;
          OS_ADD(c);
        } else {
          os_argAppend(word, w);
          w = 0;
        }
      } else if (c == '\'' || c == '"') {
        if (esc) {
          esc = 0;
          OS_ADD(c);
        } else if (!quote) {
          quote = c;
        } else if (quote != c) {
          OS_ADD(c);
        } else {
          quote = 0;
        }
      } else if (c == '\\') {
        if (esc) {
          esc = 0;
          OS_ADD('\\');
        } else {
          esc = 1;
        }
      } else {
        if (esc) {
          esc = 0;
          OS_ADD('\\');
        }
        OS_ADD(c);
      }
    }
#undef OS_ADD
  lineDone:
    if (tooLong) {
      alert_msg(917);
      os_argAppend(word, w);
    } else if (w > 0) {
      os_argAppend(word, w);
    }
    if (oneLine) break;
  }
  free(line);
  gArgv[osdep_argc] = nullptr;
  *words = gArgv;
  return osdep_argc;
}

char *osdep_readLineCopy(char **out, FILE *fp) {
  const char *line = fp ? stringcache_readLine(fp) : nullptr;
  char *copy = line ? os_copy(line) : nullptr;
  if (out) *out = copy;
  return copy;
}
