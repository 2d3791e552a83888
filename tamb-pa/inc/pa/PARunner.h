/*
** PARunner: runs one outside program (the linker) from an argument vector
** and hands back all it wrote to its standard output and standard error,
** each ended by one NUL byte, and its exit status.  While the child starts
** its streams are pipes that temporarily replace the process's own fds 1
** and 2; the caller's thread reads the output pipe while one asynchronous
** task reads the error pipe.  This is the only place tamb-pa starts a
** process or a second thread.
**
** State: one runner per command; its descriptors and the child's process id
** are -1 while unused.
*/
#ifndef PA_PARUNNER_H
#define PA_PARUNNER_H

#include <cstdint>
#include <string>
#include <vector>

namespace pa {

class PARunner {
 public:
  PARunner() = default;
  ~PARunner();
  PARunner(const PARunner &) = delete;
  PARunner &operator=(const PARunner &) = delete;

  /* Runs command (program first, looked up on the search path); returns
  ** the child's exit status.  Throws PAException or std::system_error. */
  int Run(const std::vector<std::string> &command, std::vector<char> &out, std::vector<char> &err);

  /* Seconds the error-stream task may take once the output is read. */
  unsigned waitLimit = 30;

 private:
  enum Slot { SLOT_OUT = 0, SLOT_ERR = 1 };
  void OpenPipe(Slot slot, int fd);
  void RestoreOrigFds();
  int SpawnChildProcess(const std::vector<std::string> &command);
  /* Reads fd to its end; false on an error or once cancelFd is readable. */
  static bool ReadPipe(int fd, std::vector<char> &into, int cancelFd = -1);
  bool ClosePipes();
  int Wait();
  int _pa_cwait(int &status, int pid);
  /* Ends and reaps a child the run gives up on. */
  void Abandon(int sig = 15 /* SIGTERM */);

  int pid_ = -1;
  int readFd_[2] = {-1, -1};
  int savedFd_[2] = {-1, -1};
};

}  // namespace pa

#endif
