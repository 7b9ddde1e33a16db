#include "platform/client/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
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

// The program's path: as given when it names a directory, else the first
// executable of that name in PATH. Found before fork, so that the child
// only calls what is safe between fork and exec.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* env = std::getenv("PATH");
  std::string path = env != nullptr && *env != '\0' ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Only absolute entries: an empty or relative one would run whatever
    // lies in the current directory.
    std::string candidate = dir + "/" + program;
    if (!dir.empty() && dir[0] == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

}  // namespace

int sys_spawn(const std::vector<std::string>& argv, int* exitStatus, bool keepInput, int timeoutSeconds) {
  if (argv.empty() || argv[0].empty()) return -1;
  const std::string program = ProgramPath(argv[0]);
  if (program.empty()) {
    QVTRACE(csl::tUTIL, "spawn %s: not found", argv[0].c_str());
    return -1;
  }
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
    execv(program.c_str(), args.data());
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
