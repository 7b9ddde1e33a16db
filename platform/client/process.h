// Process registry of the agent client library: which job processes ran,
// for which task, and whether they still run.
//
// A job process registers itself (ProcessManager::registerProcess). Each
// registration is one small file in the owner-only folder "ProcessRegistry"
// of the data directory, named "<pid>-<kernel start>.reg" and written
// atomically, so a process registers once however often it calls. Besides
// the task, the work directory and the start time it keeps the process's
// start as the kernel counts it: "running" is read from the live system
// each time it is asked (the pid exists, is not a zombie and started at that
// kernel time), so a reused pid is never taken for the job.
//
// Registration files are input: a file that is not exactly what the writer
// writes (checksum, keys, ranges, owner, mode, size) is ignored and traced.
// Registrations of ended processes older than kRegistryKeepDays are removed
// when a new one is written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/client/isotime.h"

namespace csl {

// State values of MEM_PROCESS_INFO::state.
enum : uint8_t {
  PROCESS_STATE_RUNNING = 1,
  PROCESS_STATE_ZOMBIE = 2,  // ended, not yet reaped by its parent
  PROCESS_STATE_ENDED = 3,   // gone, or its pid now names another process
  PROCESS_STATE_UNKNOWN = 255,
};
// Bits of MEM_PROCESS_INFO::flags.
enum : uint32_t { PROCESS_FLAG_RUNNING = 0x1 };
// Kinds of registrations findProcess looks at (its second argument).
enum : unsigned { PROCESS_FIND_RUNNING = 0x1, PROCESS_FIND_ENDED = 0x2, PROCESS_FIND_ALL = ~0u };

constexpr int kRegistryKeepDays = 7;

// The registry's record of one process.
struct MEM_PROCESS_INFO {
  uint32_t processId;        // first field; all bits set when unknown
  uint32_t parentProcessId;  // the process that started the job
  uint8_t state;             // PROCESS_STATE_*, read when the record was filled
  uint32_t flags;            // PROCESS_FLAG_RUNNING in bit 0
  isotime startTime;         // the job's start, as registered
  isotime registeredTime;    // when the registration was written
  isotime checkedTime;       // when state and flags were read from the system
  uint64_t kernelStartTime;  // start in clock ticks after boot, as the kernel counts it
  std::string taskName;
  std::string workDir;

  // Empties a record before get fills it. Defined by the agent library's
  // scheduler bookkeeping, not here.
  static void Init(MEM_PROCESS_INFO* info);
};

// One registration found in the registry. The caller deletes it.
class ProcessEntry {
 public:
  explicit ProcessEntry(const MEM_PROCESS_INFO& registration);

  // Fills info with the registration and the process's state read now.
  // Always true.
  bool get(MEM_PROCESS_INFO& info) const;
  // running = the registered process runs now. False (running false) when
  // the system cannot be asked.
  bool isRunning(bool& running) const;

 private:
  MEM_PROCESS_INFO registration_;
};

class ProcessManager {
 public:
  static ProcessManager* instance();

  // Registers the calling process as a run of taskName in workDir, started
  // at start (now when null). False when the texts are unfit (empty task,
  // control characters), the registry folder is not ours or the file
  // cannot be written.
  bool registerProcess(const std::string& taskName, const std::string& workDir, const isotime* start = nullptr);

  // The registration of processId, or null. Of several registrations of a
  // reused pid, the live process's, else the one started last. kinds
  // (PROCESS_FIND_*) limits the search to running or ended processes.
  ProcessEntry* findProcess(unsigned processId, unsigned kinds);
  // The task's registration with the latest start at or before near (any
  // start when near is null), or null.
  ProcessEntry* findLatestProcessJob(const std::string& taskName, isotime* near);

  // The registry folder, ending in "/".
  static std::string Folder();

 private:
  ProcessManager() = default;
};

// The file text of a registration and its strict reader (false for anything
// the writer does not write). Exposed for tests and fuzzing.
std::string FormatProcessRegistration(const MEM_PROCESS_INFO& info);
bool ParseProcessRegistration(const std::string& text, MEM_PROCESS_INFO* info);
// The kernel's view of a process: start in clock ticks after boot and its
// state letter ('R', 'S', 'Z', ...). False when the process does not exist or
// /proc cannot be read.
bool ReadKernelProcessState(unsigned processId, uint64_t* startTime, char* state);

}  // namespace csl
