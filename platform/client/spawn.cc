#include "platform/client/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/trace/trace.h"

namespace {

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Waits up to `limit` for the child; true when it ended (status filled).
bool WaitFor(pid_t pid, std::chrono::steady_clock::time_point limit, int* status) {
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int sys_spawn(const std::vector<std::string>& argv, int* exitStatus, bool keepInput, int timeoutSeconds) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child reports a failed exec through this pipe (closed on exec).
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    if (!keepInput) {
      int null = open("/dev/null", O_RDONLY);
      if (null >= 0) {
        dup2(null, 0);
        close(null);
      }
    }
    execvp(args[0], args.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  setpgid(pid, pid);
  close(report[1]);
  int err = 0;
  ssize_t n;
  do {
    n = read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  if (n == static_cast<ssize_t>(sizeof err)) {
    waitpid(pid, &status, 0);
    QVTRACE(csl::tUTIL, "spawn %s: cannot start (%d)", argv[0].c_str(), err);
    return -1;
  }
  auto forever = std::chrono::steady_clock::time_point::max();
  auto limit = timeoutSeconds > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds) : forever;
  if (timeoutSeconds <= 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else if (!WaitFor(pid, limit, &status)) {
    QVTRACE(csl::tUTIL, "spawn %s: stopped after %d s", argv[0].c_str(), timeoutSeconds);
    kill(-pid, SIGTERM);
    if (!WaitFor(pid, std::chrono::steady_clock::now() + std::chrono::seconds(2), &status)) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (exitStatus != nullptr) *exitStatus = StatusOf(status);
    return -2;
  }
  if (exitStatus != nullptr) *exitStatus = StatusOf(status);
  return 1;
}
