/*
** fuzz_harness: the exit routine and the shared set-up of the fuzz targets.
** See fuzz_harness.h.
*/
#include "fuzz_harness.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#include "alert.h"

/* glibc's chain of open streams (newest first, linked through _chain): a
** stream left open by a reader that a fatal message stopped is found and
** closed through it. */
extern "C" struct _IO_FILE_plus *_IO_list_all;

/* Processor seconds after which an input counts as a hang. */
#define FUZZ_HANG_SECONDS 20
#define FUZZ_SLOTS 4
#define FUZZ_STREAMS_MAX 64

static struct {
  jmp_buf *jump;                        /* the input being run, or null */
  FILE *before[FUZZ_STREAMS_MAX];       /* the streams open when it started */
  int nBefore;
  void (*exitRoutine)(void);
  void (*resetRoutine)(void);
  volatile sig_atomic_t ticks;          /* watchdog seconds of the input being run */
  int tempFd[FUZZ_SLOTS];
  char tempName[FUZZ_SLOTS][PATH_MAX];
} gFuzz;

void cleanExit(int status) {
  if (gFuzz.exitRoutine != nullptr) gFuzz.exitRoutine();
  if (gFuzz.jump != nullptr) {
    jmp_buf *j = gFuzz.jump;
    gFuzz.jump = nullptr;
    longjmp(*j, 1);
  }
  fflush(stdout);
  exit(status);
}

/* The programs end a run through exit(); the targets link with
** --wrap=exit, so a call made while an input runs returns to its entry like a
** fatal message, and any other goes on to the real exit. */
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (gFuzz.jump != nullptr) {
    jmp_buf *j = gFuzz.jump;
    gFuzz.jump = nullptr;
    longjmp(*j, 1);
  }
  __real_exit(status);
}

static void fuzz_quiet(const char *line) {}

void fuzz_setExitRoutine(void (*fn)(void)) { gFuzz.exitRoutine = fn; }
void fuzz_setResetRoutine(void (*fn)(void)) { gFuzz.resetRoutine = fn; }

static int fuzz_wasOpen(FILE *f) {
  for (int i = 0; i < gFuzz.nBefore; i++)
    if (gFuzz.before[i] == f) return 1;
  return 0;
}

/* Closes the streams the stopped input opened: nobody else will.  Only
** streams are tracked: the bare descriptors of a pass (its output) are
** closed by the pass's own exit routine. */
static void fuzz_closeStrays(void) {
  FILE *strays[FUZZ_STREAMS_MAX];
  int n = 0;
  for (FILE *f = (FILE *)_IO_list_all; f != nullptr && n < FUZZ_STREAMS_MAX; f = f->_chain)
    if (!fuzz_wasOpen(f)) strays[n++] = f;
  for (int i = 0; i < n; i++) fclose(strays[i]);
}

static void fuzz_removeTemps(void) {
  for (int i = 0; i < FUZZ_SLOTS; i++)
    if (gFuzz.tempName[i][0]) unlink(gFuzz.tempName[i]);
}

/* The fuzzer's own timeout runs on SIGALRM, which a pass may take for
** itself; this watchdog ticks on the processor-time timer instead and ends
** an input that runs too long with abort(), so the fuzzer keeps the input
** as a crash. */
static void fuzz_watch(int sig) {
  if (gFuzz.jump == nullptr) return;
  gFuzz.ticks = gFuzz.ticks + 1;
  if (gFuzz.ticks <= FUZZ_HANG_SECONDS) return;
  static const char kHang[] = "fuzz: an input ran for too long (a hang)\n";
  if (write(2, kHang, sizeof kHang - 1) < 0) {}
  abort();
}

void fuzz_init(void) {
  alert_setOutputHook(fuzz_quiet);
  alert_setErrorLimit(UINT32_MAX);
  for (int i = 0; i < FUZZ_SLOTS; i++) gFuzz.tempFd[i] = -1;
  atexit(fuzz_removeTemps);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = fuzz_watch;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGVTALRM, &sa, nullptr);
  struct itimerval every = {{1, 0}, {1, 0}};
  setitimer(ITIMER_VIRTUAL, &every, nullptr);
}

int fuzz_run(void (*body)(void *ctx), void *ctx) {
  gFuzz.nBefore = 0;
  for (FILE *f = (FILE *)_IO_list_all; f != nullptr && gFuzz.nBefore < FUZZ_STREAMS_MAX; f = f->_chain)
    gFuzz.before[gFuzz.nBefore++] = f;
  gFuzz.ticks = 0;
  alert_resetCounts();
  jmp_buf here;
  if (setjmp(here) != 0) {
    if (gFuzz.resetRoutine != nullptr) gFuzz.resetRoutine();
    fuzz_closeStrays();
    return 1;
  }
  gFuzz.jump = &here;
  body(ctx);
  gFuzz.jump = nullptr;
  if (gFuzz.resetRoutine != nullptr) gFuzz.resetRoutine();
  return 0;
}

static ssize_t fuzz_discard(void *cookie, const char *buf, size_t size) { return (ssize_t)size; }

FILE *fuzz_nullStream(void) {
  cookie_io_functions_t io = {nullptr, fuzz_discard, nullptr, nullptr};
  FILE *f = fopencookie(nullptr, "w", io);
  if (f == nullptr) abort();
  return f;
}

const char *fuzz_tempFile(int slot, const char *suffix) {
  if (slot < 0 || slot >= FUZZ_SLOTS) abort();
  if (gFuzz.tempFd[slot] < 0) {
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == 0) dir = "/tmp";
    int n = snprintf(gFuzz.tempName[slot], PATH_MAX, "%s/orvik-fuzz-XXXXXX%s", dir, suffix);
    if (n < 0 || n >= PATH_MAX) abort();
    int fd = mkstemps(gFuzz.tempName[slot], (int)strlen(suffix));
    if (fd < 0) {
      perror(gFuzz.tempName[slot]);
      abort();
    }
    gFuzz.tempFd[slot] = fd;
  }
  return gFuzz.tempName[slot];
}

void fuzz_fill(int slot, const uint8_t *data, size_t size) {
  fuzz_tempFile(slot, "");
  int fd = gFuzz.tempFd[slot];
  /* Written over, then cut to its size: the blocks the last input left are
  ** used again rather than freed and taken anew. */
  for (size_t done = 0; done < size;) {
    ssize_t w = pwrite(fd, data + done, size - done, (off_t)done);
    if (w <= 0) abort();
    done += (size_t)w;
  }
  if (ftruncate(fd, (off_t)size) != 0) abort();
}
