// Progress and cancellation of a request: the user's cancel query and
// notifications (a code or a text, with a value). The base class reports
// nothing and is never cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VProgress {
 public:
  virtual ~VProgress() = default;
  // True when the user asked to stop.
  virtual bool IsCancelled() { return false; }
  virtual void Notify(int /*code*/, int64_t /*value*/) {}
  virtual void Notify(const std::string& /*text*/, int64_t /*value*/) {}
};

// A progress object that records what it was told (for tests): cancelled
// once IsCancelled has been asked cancelAfter times (-1: never).
class RecordingProgress : public VProgress {
 public:
  struct Call {
    int code = 0;          // 0 for a text notification
    std::string text;
    int64_t value = 0;
  };
  explicit RecordingProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  bool IsCancelled() override;
  void Notify(int code, int64_t value) override;
  void Notify(const std::string& text, int64_t value) override;
  const std::vector<Call>& Calls() const { return calls_; }
  int Queries() const { return queries_; }

 private:
  int cancelAfter_;
  int queries_ = 0;
  std::vector<Call> calls_;
};

// The process's progress object for work that has no request of its own.
class ProgressMgr {
 public:
  // Never null: the set object, else a silent one.
  static VProgress* Instance();
  // Test seam: null returns to the silent object. Not owned.
  static void Set(VProgress* progress);
};
