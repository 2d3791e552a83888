// The child process runner: pipes in place of fds 1 and 2 while the child
// starts, fork and execvp from an argument vector, both streams read at once.
#include "pa/PARunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>

#include "pa/PAException.h"
#include "pa/Settings.h"

namespace pa {

PARunner::~PARunner() {
  RestoreOrigFds();
  ClosePipes();
  if (pid_ > 0) Abandon();
}

/* The child's streams become pipe write ends; the saved duplicates and the
** read ends are close-on-exec, so the child inherits neither. */
void PARunner::OpenPipe(Slot slot, int fd) {
  int saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (saved < 0) PA_THROW_IN("OpenPipe", "_dup() failed");
  savedFd_[slot] = saved;
  int p[2];
  if (pipe(p) != 0) PA_THROW_IN("open_pipe_for_read", "_pipe() failed");
  if (dup2(p[1], fd) < 0) {
    close(p[0]);
    close(p[1]);
    PA_THROW_IN("open_pipe_for_read", "_dup2() failed");
  }
  close(p[1]);
  int flags = fcntl(p[0], F_GETFD);
  if (flags < 0 || fcntl(p[0], F_SETFD, flags | FD_CLOEXEC) != 0) {
    close(p[0]);
    PA_THROW_IN("open_pipe_for_read", "set_close_on_exec() on read pipe end failed.\n");
  }
  readFd_[slot] = p[0];
}

void PARunner::RestoreOrigFds() {
  for (int slot = SLOT_OUT; slot <= SLOT_ERR; slot++) {
    if (savedFd_[slot] < 0) continue;
    int fd = slot == SLOT_OUT ? 1 : 2;
    int saved = savedFd_[slot];
    savedFd_[slot] = -1;
    bool ok = dup2(saved, fd) >= 0;
    close(saved);
    if (!ok) PA_THROW("_dup2() failed");
  }
}

int PARunner::SpawnChildProcess(const std::vector<std::string> &command) {
  if (pid_ > 0) Wait();
  std::vector<char *> argv;
  for (const std::string &a : command) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  /* The report line of a failed exec is formed before the fork: the child
  ** only writes it and leaves. */
  PAException failed("execvp() failed", __FILE__, __LINE__, "_pa_spawnvp");
  std::string report = failed.report() + "\n";
  pid_t pid = fork();
  if (pid < 0) PA_THROW_IN("_pa_spawnvp", "fork() failed");
  if (pid == 0) {
    if (!argv.empty() && argv[0]) execvp(argv[0], argv.data());
    ssize_t n = write(1, report.data(), report.size());
    (void)n;
    _exit(1);
  }
  pid_ = pid;
  return pid;
}

bool PARunner::ReadPipe(int fd, std::vector<char> &into, int cancelFd) {
  char buf[4096];
  for (;;) {
    if (cancelFd >= 0) {
      pollfd p[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (p[1].revents) return false;
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    into.insert(into.end(), buf, buf + n);
  }
}

bool PARunner::ClosePipes() {
  bool failed = false;
  for (int &fd : readFd_) {
    if (fd < 0) continue;
    if (close(fd) != 0) failed = true;
    fd = -1;
  }
  return failed;
}

int PARunner::_pa_cwait(int &status, int pid) {
  int r;
  do r = waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) PA_THROW("waitpid() failed");
  return r;
}

int PARunner::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  _pa_cwait(status, pid_);
  pid_ = -1;
  if (WIFSIGNALED(status)) {
    if (verbose()) std::cout << "Child signaled\n" << std::endl;
    PA_THROW("_cwait() failed");
  }
  return WEXITSTATUS(status);
}

void PARunner::Abandon(int sig) {
  if (pid_ <= 0) return;
  kill(pid_, sig);
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

int PARunner::Run(const std::vector<std::string> &command, std::vector<char> &out, std::vector<char> &err) {
  /* Whatever is buffered goes to the real streams, not into the pipes. */
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  try {
    OpenPipe(SLOT_OUT, 1);
    OpenPipe(SLOT_ERR, 2);
    SpawnChildProcess(command);
  } catch (...) {
    RestoreOrigFds();
    ClosePipes();
    throw;
  }
  RestoreOrigFds();

  /* The task can be told to stop: whoever holds the error stream open (the
  ** child, or a process it left behind) cannot keep it reading. */
  int cancel[2];
  if (pipe2(cancel, O_CLOEXEC) != 0) {
    ClosePipes();
    Abandon();
    PA_THROW_IN("open_pipe_for_read", "_pipe() failed");
  }
  struct CancelPipe {
    int *fds;
    ~CancelPipe() { close(fds[0]), close(fds[1]); }
  } cancelGuard{cancel};
  std::vector<char> o, e;
  int errFd = readFd_[SLOT_ERR], stopFd = cancel[0];
  std::future<bool> task = std::async(std::launch::async, [errFd, stopFd, &e] { return ReadPipe(errFd, e, stopFd); });
  auto stopTask = [&] {
    ssize_t n = write(cancel[1], "x", 1);
    (void)n;
    task.wait();
  };
  if (!ReadPipe(readFd_[SLOT_OUT], o)) {
    stopTask();
    ClosePipes();
    Abandon();
    PA_THROW_IN("Read", "read() failed");
  }
  if (task.wait_for(std::chrono::seconds(waitLimit)) != std::future_status::ready) {
    /* The task reads into a local of this frame: it is stopped before the
    ** frame goes, then the child is ended and reaped. */
    stopTask();
    ClosePipes();
    Abandon(SIGKILL);
    PA_THROW_IN("Read", "Reading stderr of child process failed");
  }
  if (!task.get()) {
    ClosePipes();
    Abandon();
    PA_THROW_IN("Read", "read() failed");
  }
  if (o.empty() || o.back() != '\0') o.push_back('\0');
  if (e.empty() || e.back() != '\0') e.push_back('\0');
  out.swap(o);
  err.swap(e);
  if (ClosePipes()) PA_THROW("_close() failed");
  return Wait();
}

}  // namespace pa
