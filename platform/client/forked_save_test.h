// Test helper: saves run in child processes over real files, paused or
// killed at an operation of the file-fault seam, so that overlaps and
// interruptions happen where the test puts them.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <string>

#include "platform/client/filefaults.h"

namespace clienttest {

// How long a test waits for a child that should end: a safety net against a
// hang, never a measure of speed.
inline constexpr int kEndBoundMs = 30000;

// A child process that runs work and hands back its answer. With pauseAt,
// the child stops at its nth (from 1) open of a file whose path contains
// pauseAt (the open of an atomic save: after the reads that decide what is
// written, before anything is) until Resume; work may also stop itself
// where it calls PauseHere.
class ForkedSave {
 public:
  explicit ForkedSave(const std::function<int()>& work, const std::string& pauseAt = "", int nth = 1) {
    if (pipe(up_) != 0 || pipe(down_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(up_[1]);
      close(down_[0]);
      return;
    }
    close(up_[0]);
    close(down_[1]);
    current_ = this;
    if (!pauseAt.empty()) {
      // The seam calls copies of the hook: the count lives outside it.
      static int seen = 0;
      csl::FileFaults::SetHook([this, pauseAt, nth](csl::FileFaults::Op op, const std::string& path) {
        if (seen >= nth || op != csl::FileFaults::kOpen || path.find(pauseAt) == std::string::npos) return;
        if (++seen < nth) return;
        Hold();
      });
    }
    const int answer = work();
    Send('r');
    if (write(up_[1], &answer, sizeof answer) != sizeof answer) _exit(2);
    _exit(0);
  }
  ~ForkedSave() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(up_[0]);
    close(down_[1]);
  }
  ForkedSave(const ForkedSave&) = delete;
  ForkedSave& operator=(const ForkedSave&) = delete;

  // Waits until the child pauses (true) or finishes without pausing.
  bool Paused() {
    char what = 0;
    if (read(up_[0], &what, 1) != 1) return false;
    if (what == 'p') return true;
    finished_ = true;
    return false;
  }
  void Resume() {
    const char go = 'g';
    if (write(down_[1], &go, 1) != 1) return;
  }
  // In the child's work: stops there as at pauseAt, until Resume.
  static void PauseHere() {
    if (current_ != nullptr) current_->Hold();
  }
  // Waits at most milliseconds for a child that does not pause to end;
  // false when it still runs then. Answer gives what it answered.
  bool EndsWithin(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    struct pollfd up = {up_[0], POLLIN, 0};
    while (!finished_ && !ended_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      const int ready = left < 0 ? 0 : poll(&up, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char what = 0;
      if (read(up_[0], &what, 1) != 1)
        ended_ = true;  // died: Answer says so
      else if (what == 'r')
        finished_ = true;
    }
    return true;
  }
  // Waits for the child; work's answer, INT_MIN when the child died first.
  int Answer() {
    int answer = INT_MIN;
    char what = 0;
    while (!finished_ && !ended_ && read(up_[0], &what, 1) == 1)
      if (what == 'r') finished_ = true;
    if (finished_ && read(up_[0], &answer, sizeof answer) != sizeof answer) answer = INT_MIN;
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
    return answer;
  }

 private:
  void Send(char what) {
    if (write(up_[1], &what, 1) != 1) _exit(2);
  }
  void Hold() {
    Send('p');
    char go = 0;
    if (read(down_[0], &go, 1) != 1) _exit(2);
  }

  int up_[2] = {-1, -1};
  int down_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool finished_ = false;
  bool ended_ = false;
  bool reaped_ = false;
  // The object that made this process, in a child.
  static inline ForkedSave* current_ = nullptr;
};

// Runs work in a child process that is killed at the n-th (from 1) open,
// write-out or rename of a file whose path contains pathPart. True when it
// was killed there, false when work finished first.
inline bool KilledAt(const std::function<void()>& work, const std::string& pathPart, int n) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The seam calls copies of the hook: the count lives outside it.
    static int seen = 0;
    csl::FileFaults::SetHook([pathPart, n](csl::FileFaults::Op, const std::string& path) {
      if (path.find(pathPart) != std::string::npos && ++seen == n) raise(SIGKILL);
    });
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace clienttest
