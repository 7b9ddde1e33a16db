/*
 * Gives the agent's module names, error texts, host names, kernel release, process id and
 * directories. One Settings, reached through State() and guarded by its mutex, holds the overrides
 * set through sys_setnodename and the prs_set* calls; the directory and root getters take an
 * override when set, else an environment variable, else a built-in default. Files of the system
 * are read through prs_systempath, which places them below the configured root. Results for
 * callers' buffers go through CopyOut, which is bounded by size and writes nothing for a null
 * buffer or a size of zero or less.
 */
#include "platform/client/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "platform/ccl/filename_helper.h"
#include "platform/safe/safe.h"

const char* const AGENT_DEFAULT_PROGRAMS_DIR = "/opt/VAZurar/";
const char* const AGENT_DEFAULT_DATA_DIR = "/opt/VAZurar/";

namespace {

struct Settings {
  std::mutex mutex;
  // Optional so that an unset name, which falls through to the system, is told apart from a fixed
  // empty one; the strings below treat empty as unset.
  std::optional<std::string> nodeName;
  std::string programsDir;
  std::string dataDir;
  std::string systemRoot;  // "" means: the environment, else "/"
};

// A function-local static is built on first use, so callers from other files' static initializers
// still find it ready.
Settings& State() {
  static Settings s;
  return s;
}

// Returns what safe::StringCopy returns; a five-byte buffer receives four characters and the
// terminator, as the tests expect.
int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  return static_cast<int>(safe::StringCopy(buffer, text.c_str(), static_cast<size_t>(size)));
}

// Trailing slashes go except a lone "/": "/tmp/d//" becomes "/tmp/d", and with the separator asked
// for "/tmp/d/"; an empty text with it asked for becomes "/".
std::string WithSeparator(std::string dir, bool with) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (with && (dir.empty() || dir.back() != '/')) dir += '/';
  return dir;
}

std::string Directory(const std::string& fixed, const char* variable, const char* fallback) {
  if (!fixed.empty()) return fixed;
  const char* env = std::getenv(variable);
  // An empty variable counts as unset and falls through to the default.
  if (env != nullptr && *env != '\0') return env;
  return fallback;
}

// The first line of a file of the system (below the system root), at most
// a short line's worth; false when it cannot be read.
bool ReadSystemLine(const char* absolutePath, std::string* line) {
  std::ifstream in(prs_systempath(absolutePath), std::ios::binary);
  if (!in) return false;
  char text[256] = {};
  // Reading at most 255 bytes leaves the zeroed last byte, and gcount gives the length actually
  // read, embedded zeros included.
  in.read(text, sizeof text - 1);
  std::string read(text, static_cast<size_t>(in.gcount()));
  // Cutting at the first CR or LF turns "5\r\n" into "5"; a text without a break is kept whole.
  read = read.substr(0, read.find_first_of("\r\n"));
  *line = read;
  return true;
}

// The kernel's release text ("6.1.0-18-amd64", as uname -r gives it): read
// from the system root so that tests can lay out another machine. A release
// that does not start with a number is no release.
bool ReadRelease(int* major, int* minor, std::string* version) {
  std::string release;
  if (!ReadSystemLine("/proc/sys/kernel/osrelease", &release)) return false;
  // The digit check rejects text such as "Linux 6.1", and an empty file, before any number is
  // parsed.
  if (release.empty() || !safe::IsDigit(release[0])) return false;
  if (major) *major = safe::StringToInt32(release);
  if (minor) {
    const std::string::size_type dot = release.find('.');
    *minor = dot != std::string::npos ? safe::StringToInt32(release.substr(dot + 1)) : 0;
  }
  if (version) *version = release;
  return true;
}

}  // namespace

const char* msg_mod2str(int module) {
  // Names are part of every logged message record: never change one.
  static const std::map<int, const char*> kNames = {
      {0, "GENERAL"},  {1, "SCHEDULER"}, {2, "FILE"},    {3, "AGENT"},     {11, "BACKUP"},
      {21, "NETWORK"}, {27, "EVENTS"},   {30, "CATALOG"}, {45, "PARAMETERS"}, {49, "SYNCH"},
      {60, "UTILITY"}, {79, "CERTIFICATE"}, {86, "ORACLE"}, {96, "CATALOGRESTORE"},
      {100, "VAULT"},  {123, "SERVICE"}};
  const auto it = kNames.find(module);
  if (it != kNames.end()) return it->second;
  // Unnamed modules: one stable text per number, kept for the process.
  static std::mutex mutex;
  static std::map<int, std::string> others;
  std::lock_guard<std::mutex> lock(mutex);
  auto& name = others[module];
  // The first lookup default-inserts an empty string, which is filled here once and then reused.
  if (name.empty()) name = "MODULE" + std::to_string(module);
  return name.c_str();
}

int sys_getmsg(int code, char* buffer, int size, void*) {
  if (buffer == nullptr || size <= 0) return 0;
  char text[512];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* msg = strerror_r(code, text, sizeof text);
  // Returns CopyOut's result for the message text, or for an empty text when none came back.
  return CopyOut(msg ? msg : "", buffer, size);
}

int sys_getnodename(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  {
    Settings& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.nodeName) {
      CopyOut(*s.nodeName, buffer, size);
      return 1;
    }
  }
  if (prs_getsystemroot() != "/") {
    // A machine laid out below another root names itself there.
    std::string name;
    if (!ReadSystemLine("/proc/sys/kernel/hostname", &name)) {
      buffer[0] = '\0';
      return 0;
    }
    CopyOut(name, buffer, size);
    return 1;
  }
  // A zeroed buffer and a length one short keep a terminator even when gethostname truncates.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) {
    buffer[0] = '\0';
    return 0;
  }
  CopyOut(host, buffer, size);
  return 1;
}

void sys_setnodename(const char* name) {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (name)
    s.nodeName = name;
  else
    s.nodeName.reset();
}

int sys_getdomainname(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  struct utsname u {};
  if (uname(&u) != 0) {
    buffer[0] = '\0';
    return 0;
  }
  // uname reports "(none)" when no domain is set; that text is turned into an empty name.
  const std::string domain = std::strcmp(u.domainname, "(none)") == 0 ? "" : u.domainname;
  CopyOut(domain, buffer, size);
  return 1;
}

int sys_getosmajor(short* major) {
  int m = 0;
  if (major == nullptr || !ReadRelease(&m, nullptr, nullptr)) return 0;
  *major = static_cast<short>(m);
  return 1;
}

int sys_getosminor(short* minor) {
  int m = 0;
  if (minor == nullptr || !ReadRelease(nullptr, &m, nullptr)) return 0;
  *minor = static_cast<short>(m);
  return 1;
}

int sys_getosversion(char* buffer, int size) {
  std::string version;
  if (buffer == nullptr || size <= 0 || !ReadRelease(nullptr, nullptr, &version)) return 0;
  CopyOut(version, buffer, size);
  return 1;
}

unsigned sys_GetProcessID() { return static_cast<unsigned>(getpid()); }

std::string prs_getprogramsdir() {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return WithSeparator(Directory(s.programsDir, "AGENT_PROGRAMS_DIR", AGENT_DEFAULT_PROGRAMS_DIR), true);
}

std::string prs_getdatadir(bool withSeparator) {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return WithSeparator(Directory(s.dataDir, "AGENT_DATA_DIR", AGENT_DEFAULT_DATA_DIR), withSeparator);
}

void prs_setprogramsdir(const std::string& dir) {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.programsDir = dir;
}

void prs_setdatadir(const std::string& dir) {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.dataDir = dir;
}

void prs_setsystemroot(const std::string& root) {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.systemRoot = root;
}

std::string prs_getsystemroot() {
  Settings& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The root is returned as given, with no separator added or trimmed.
  return Directory(s.systemRoot, "AGENT_SYSTEM_ROOT", "/");
}

std::string prs_systempath(const std::string& absolutePath) {
  return qvccl::FilenameHelper::join(prs_getsystemroot(), absolutePath, "");
}
