/*
 * Keeps the registry on disk as one text file per registration and answers each query by reading
 * the folder again, with nothing cached in memory. FormatProcessRegistration writes "KEY=value"
 * lines in kKeys order ending with a CRC line, and ParseProcessRegistration, reached through
 * LoadFile and LoadAll, accepts only that exact shape. Liveness comes from /proc:
 * ReadKernelProcessState supplies the kernel start tick and state letter, and LiveState compares
 * them with the registered ones. registerProcess writes its own file before pruning, so its entry
 * is on disk when LoadAll scans the folder.
 */
#include "platform/client/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace csl {
namespace {

constexpr const char* kFolderName = "ProcessRegistry";
constexpr const char* kExtension = ".reg";
// Larger than any registration the writer makes with paths of PATH_MAX.
constexpr off_t kMaxFileSize = 16384;
// Format and Parse walk these by index: the eight values of a registration pair with the first
// eight keys, and the last key, CRC, always ends the text.
constexpr const char* kKeys[] = {"PROCESS_REGISTRATION", "PID",  "PARENT_PID", "KERNEL_START", "START_TIME",
                                 "REGISTERED",           "TASK", "WORK_DIR",   "CRC"};
constexpr const char* kFormatVersion = "1";

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Decimal digits only, no sign, at most max.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* out) {
  // Twenty characters is the most a uint64_t can need, and the check before each step catches
  // overflow, so "18446744073709551616" fails instead of wrapping to 0.
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value > max) return false;
  *out = value;
  return true;
}

bool ParseTime(const std::string& text, isotime* out) {
  isotime t{};
  if (!qvccl::parse_isotime(text, &t) || !dat_isvalid(&t)) return false;
  *out = t;
  return true;
}

// The CRC is kept and compared as eight lower-case hex digits; the mask keeps the value to 32 bits
// where uLong is wider.
std::string Checksum(const std::string& text) {
  char hex[9];
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  std::snprintf(hex, sizeof hex, "%08lx", crc & 0xffffffffUL);
  return hex;
}

// The writer's name for a registration: pid 4242 with kernel start 987654 gives "4242-987654.reg".
// LoadFile checks every file against this name.
std::string FileName(const MEM_PROCESS_INFO& info) {
  return std::to_string(info.processId) + "-" + std::to_string(info.kernelStartTime) + kExtension;
}

isotime Now() {
  isotime now{};
  sys_sys2iso(nullptr, &now);
  return now;
}

// The folder, made when create is set; false when it is not a directory of
// ours (it must not be a link or another user's). A folder of ours that
// others can read is narrowed to the owner.
bool CheckFolder(const std::string& folderWithSlash, bool create) {
  // Without the slash, so that lstat sees a link as a link.
  const std::string folder = folderWithSlash.substr(0, folderWithSlash.size() - 1);
  struct stat st;
  // A missing folder is made only when create is set; any other lstat failure refuses the folder.
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return false;
    if (dsk_credir(nullptr, folder, 0700, 0, nullptr) < 0) {
      QVTRACE(tMAIN, "process registry %s cannot be made: %s", folder.c_str(), std::strerror(errno));
      return false;
    }
    if (lstat(folder.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    QVTRACE(tMAIN, "process registry %s is not a folder of this user; not used", folder.c_str());
    return false;
  }
  // Group and other permission bits are removed; if chmod fails the folder is refused rather than
  // used as it is.
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

// Reads one registration file strictly; false (traced) when it is not one.
bool LoadFile(const std::string& folder, const std::string& name, MEM_PROCESS_INFO* info) {
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, kExtension) != 0) return false;
  const std::string path = folder + name;
  // O_NOFOLLOW refuses a link in place of the file, and O_NONBLOCK keeps open from waiting on a
  // FIFO, which the S_ISREG check then rejects.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    QVTRACE(tMAIN, "process registration %s unreadable: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st;
  std::string text;
  // Files of another user, files that group or others may write, and files over kMaxFileSize are
  // not read.
  bool fit = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0 &&
             st.st_size <= kMaxFileSize;
  if (fit) {
    // One byte more than fstat reported is asked for, so a file that grew after fstat fills the
    // buffer and is refused.
    text.resize(static_cast<size_t>(st.st_size) + 1);
    ssize_t n = read(fd, text.data(), text.size());
    fit = n >= 0 && static_cast<size_t>(n) < text.size();
    text.resize(fit ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  MEM_PROCESS_INFO parsed;
  // The name must be the one the writer gives this content.
  if (!fit || !ParseProcessRegistration(text, &parsed) || name != FileName(parsed)) {
    QVTRACE(tMAIN, "process registration %s is damaged; ignored", path.c_str());
    return false;
  }
  *info = parsed;
  return true;
}

struct Registration {
  std::string name;
  MEM_PROCESS_INFO info;
};

std::vector<Registration> LoadAll() {
  std::vector<Registration> all;
  const std::string folder = ProcessManager::Folder();
  if (!CheckFolder(folder, false)) return all;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return all;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;  // also the writer's temporary files
    Registration r{name, {}};
    if (LoadFile(folder, name, &r.info)) all.push_back(std::move(r));
  }
  closedir(dir);
  return all;
}

// The state of a registered process now.
uint8_t LiveState(const MEM_PROCESS_INFO& info, bool* answered) {
  uint64_t start = 0;
  char state = 0;
  *answered = true;
  // When the pid's stat cannot be read, /proc/self/stat tells the cases apart: if it is readable
  // the process is gone (ENDED, answered); if not, /proc itself is absent, so the state is UNKNOWN
  // and answered is false.
  if (!ReadKernelProcessState(info.processId, &start, &state)) {
    struct stat st;
    // Without /proc nothing can be told.
    if (stat("/proc/self/stat", &st) != 0) {
      *answered = false;
      return PROCESS_STATE_UNKNOWN;
    }
    return PROCESS_STATE_ENDED;
  }
  // A different kernel start means the pid now names another process, which counts as the
  // registered one having ended.
  if (start != info.kernelStartTime) return PROCESS_STATE_ENDED;
  if (state == 'Z') return PROCESS_STATE_ZOMBIE;
  // 'X' and 'x' are the kernel's letters for a dead process.
  if (state == 'X' || state == 'x') return PROCESS_STATE_ENDED;
  return PROCESS_STATE_RUNNING;
}

// True when a is later than b.
bool Later(const isotime& a, const isotime& b) { return dat_compare(&b, &a) > 0; }

}  // namespace

std::string FormatProcessRegistration(const MEM_PROCESS_INFO& info) {
  const std::string values[] = {kFormatVersion,
                                std::to_string(info.processId),
                                std::to_string(info.parentProcessId),
                                std::to_string(info.kernelStartTime),
                                dat_iso2rfc(&info.startTime),
                                dat_iso2rfc(&info.registeredTime),
                                info.taskName,
                                info.workDir};
  std::string text;
  // Each of the eight values becomes "KEY=value\n"; the checksum covers all of those lines and is
  // appended as the final CRC line.
  for (size_t i = 0; i < std::size(values); ++i) text += std::string(kKeys[i]) + "=" + values[i] + "\n";
  return text + kKeys[std::size(values)] + "=" + Checksum(text) + "\n";
}

bool ParseProcessRegistration(const std::string& text, MEM_PROCESS_INFO* info) {
  constexpr size_t kCount = std::size(kKeys);
  std::string values[kCount];
  size_t pos = 0;
  size_t crcStart = 0;
  // Lines must come in kKeys order, each starting with its key; the loop records where the CRC
  // line begins so the checksum is recomputed over exactly the text before it.
  for (size_t i = 0; i < kCount; ++i) {
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(pos, end - pos);
    const std::string key = std::string(kKeys[i]) + "=";
    if (line.compare(0, key.size(), key) != 0) return false;
    values[i] = line.substr(key.size());
    if (HasControlCharacter(values[i])) return false;
    if (i == kCount - 1) crcStart = pos;
    pos = end + 1;
  }
  // Text after the CRC line, another format version or a checksum mismatch each refuse the whole
  // text.
  if (pos != text.size() || values[0] != kFormatVersion || values[kCount - 1] != Checksum(text.substr(0, crcStart)))
    return false;
  MEM_PROCESS_INFO r{};
  uint64_t pid = 0;
  uint64_t parent = 0;
  // A pid of 0 is refused and both pids must fit in int32_t; an empty task name is refused, as
  // registerProcess refuses one.
  if (!ParseUnsigned(values[1], std::numeric_limits<int32_t>::max(), &pid) || pid == 0 ||
      !ParseUnsigned(values[2], std::numeric_limits<int32_t>::max(), &parent) ||
      !ParseUnsigned(values[3], std::numeric_limits<uint64_t>::max(), &r.kernelStartTime) ||
      !ParseTime(values[4], &r.startTime) || !ParseTime(values[5], &r.registeredTime) || values[6].empty())
    return false;
  r.processId = static_cast<uint32_t>(pid);
  r.parentProcessId = static_cast<uint32_t>(parent);
  // State, flags and checkedTime are not stored in the file; they start unknown and
  // ProcessEntry::get fills them from the live system.
  r.state = PROCESS_STATE_UNKNOWN;
  r.flags = 0;
  r.checkedTime = NULL_ISOTIME;
  r.taskName = values[6];
  r.workDir = values[7];
  *info = r;
  return true;
}

bool ReadKernelProcessState(unsigned processId, uint64_t* startTime, char* state) {
  // Pids above the int32_t range are refused before any path is built.
  if (processId == 0 || processId > static_cast<unsigned>(std::numeric_limits<int32_t>::max())) return false;
  const std::string path = "/proc/" + std::to_string(processId) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  // A single read of at most 1023 bytes; the fields needed come early in the line.
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return false;
  std::string text(buffer, static_cast<size_t>(n));
  // The command name in parentheses may hold anything; the fields follow
  // the last ")": state (field 3) ... start time (field 22).
  const size_t paren = text.rfind(')');
  // paren + 2 skips ") ", so fields[0] is field 3 (the state letter) and fields[19] is field 22
  // (the start time).
  if (paren == std::string::npos || paren + 2 >= text.size()) return false;
  std::vector<std::string> fields;
  size_t pos = paren + 2;
  // Collection stops at 20 fields; fewer fields, or a state that is not one letter, fails the
  // reading.
  while (pos < text.size() && fields.size() < 20) {
    size_t end = text.find_first_of(" \n", pos);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (fields.size() < 20 || fields[0].size() != 1) return false;
  uint64_t start = 0;
  if (!ParseUnsigned(fields[19], std::numeric_limits<uint64_t>::max(), &start)) return false;
  *startTime = start;
  *state = fields[0][0];
  return true;
}

ProcessEntry::ProcessEntry(const MEM_PROCESS_INFO& registration) : registration_(registration) {}

bool ProcessEntry::get(MEM_PROCESS_INFO& info) const {
  info = registration_;
  bool answered = false;
  info.state = LiveState(registration_, &answered);
  info.flags = info.state == PROCESS_STATE_RUNNING ? uint32_t{PROCESS_FLAG_RUNNING} : 0u;
  // checkedTime marks when state and flags were read, not when the registration was written.
  info.checkedTime = Now();
  return true;
}

bool ProcessEntry::isRunning(bool& running) const {
  bool answered = false;
  running = LiveState(registration_, &answered) == PROCESS_STATE_RUNNING;
  // The result says whether the system could be asked; running is false as well when it could not.
  return answered;
}

ProcessManager* ProcessManager::instance() {
  static ProcessManager manager;
  return &manager;
}

std::string ProcessManager::Folder() { return prs_getdatadir(true) + kFolderName + "/"; }

bool ProcessManager::registerProcess(const std::string& taskName, const std::string& workDir, const isotime* start) {
  if (taskName.empty() || HasControlCharacter(taskName) || HasControlCharacter(workDir)) {
    QVTRACE(tMAIN, "process registration refused: unfit task name or work directory");
    return false;
  }
  MEM_PROCESS_INFO info{};
  info.processId = static_cast<uint32_t>(getpid());
  info.parentProcessId = static_cast<uint32_t>(getppid());
  char state = 0;
  // The process's own kernel start goes into the file name, so repeated calls from one process
  // give the same name.
  if (!ReadKernelProcessState(info.processId, &info.kernelStartTime, &state)) return false;
  info.registeredTime = Now();
  // A null start takes the registration time; a given start must be a valid time or nothing is
  // written.
  info.startTime = start != nullptr ? *start : info.registeredTime;
  if (!dat_isvalid(&info.startTime)) return false;
  info.state = PROCESS_STATE_UNKNOWN;
  info.checkedTime = NULL_ISOTIME;
  info.taskName = taskName;
  info.workDir = workDir;
  const std::string folder = Folder();
  if (!CheckFolder(folder, true)) return false;
  if (WriteFileAtomically(folder + FileName(info), FormatProcessRegistration(info), 0600) <= 0) {
    QVTRACE(tMAIN, "process registration of %u cannot be written", info.processId);
    return false;
  }
  // Old registrations of ended processes go, so the folder stays small.
  for (const Registration& r : LoadAll()) {
    bool answered = false;
    // A file is removed only when it is not this process's own, was registered more than
    // kRegistryKeepDays before this one, and /proc answered that it is not running; an UNKNOWN
    // answer keeps it.
    if (r.name != FileName(info) && dat_seconds(&r.info.registeredTime, &info.registeredTime) >
                                        static_cast<unsigned long>(kRegistryKeepDays) * 86400UL &&
        LiveState(r.info, &answered) != PROCESS_STATE_RUNNING && answered)
      unlink((folder + r.name).c_str());
  }
  return true;
}

ProcessEntry* ProcessManager::findProcess(unsigned processId, unsigned kinds) {
  // best points into all, which the loop never changes, so the pointer stays valid until the entry
  // is copied.
  const MEM_PROCESS_INFO* best = nullptr;
  bool bestRunning = false;
  std::vector<Registration> all = LoadAll();
  for (const Registration& r : all) {
    if (r.info.processId != processId) continue;
    bool answered = false;
    const bool running = LiveState(r.info, &answered) == PROCESS_STATE_RUNNING;
    // kinds filters each candidate by its live state: PROCESS_FIND_ENDED alone skips a running
    // process.
    if (!(kinds & (running ? PROCESS_FIND_RUNNING : PROCESS_FIND_ENDED))) continue;
    // A running registration beats an ended one, and among equals the later startTime wins.
    // Example: a reused pid with an ended entry started at 10:00 and a running one started at
    // 09:00 gives the running one.
    if (best == nullptr || (running && !bestRunning) ||
        (running == bestRunning && Later(r.info.startTime, best->startTime))) {
      best = &r.info;
      bestRunning = running;
    }
  }
  return best != nullptr ? new ProcessEntry(*best) : nullptr;
}

ProcessEntry* ProcessManager::findLatestProcessJob(const std::string& taskName, isotime* near) {
  // An invalid near gives null rather than matching every start.
  if (near != nullptr && !dat_isvalid(near)) return nullptr;
  const MEM_PROCESS_INFO* best = nullptr;
  std::vector<Registration> all = LoadAll();
  for (const Registration& r : all) {
    if (r.info.taskName != taskName) continue;
    // Only starts strictly later than near are skipped, so a start equal to near still counts.
    if (near != nullptr && Later(r.info.startTime, *near)) continue;
    // The latest start wins; on equal starts the later registration time decides.
    if (best == nullptr || Later(r.info.startTime, best->startTime) ||
        (dat_compare(&r.info.startTime, &best->startTime) == 0 && Later(r.info.registeredTime, best->registeredTime)))
      best = &r.info;
  }
  // The entry is a new copy that the caller deletes.
  return best != nullptr ? new ProcessEntry(*best) : nullptr;
}

}  // namespace csl
