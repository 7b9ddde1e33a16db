/*
 * Answers host-side questions for the plug-in: whether a path exists, where a symbolic link
 * points, which Oracle home an oratab file gives for a SID, and whether a host name means this
 * machine. The oratab path and the host-name lookup go through two process-wide seams guarded by
 * one mutex. Tests set these seams; when they are empty, the environment and the system calls are
 * used instead. isLocalHost builds on host_addresses, which reads the host name again on every
 * call.
 */
#include "oracle/link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/trace/trace.h"

using csl::QVTrace;
using csl::TraceValue;

namespace OraclePlugin {

namespace {

const char* const kDefaultOratab = "/etc/oratab";

std::mutex& SeamMutex() {
  static std::mutex m;
  return m;
}
std::string& OratabOverride() {
  static std::string path;
  return path;
}
std::function<bool(std::string&)>& HostNameReader() {
  static std::function<bool(std::string&)> reader;
  return reader;
}

std::string OratabPath() {
  std::lock_guard<std::mutex> lock(SeamMutex());
  // Precedence: the test override, then a non-empty AGENT_ORATAB, then /etc/oratab.
  if (!OratabOverride().empty()) return OratabOverride();
  // A host whose oratab lives elsewhere (a simulated host among them) names
  // it in the environment.
  const char* setting = std::getenv("AGENT_ORATAB");
  return setting && *setting ? std::string(setting) : std::string(kDefaultOratab);
}

bool ReadHostName(std::string& name) {
  // The reader is copied under the lock and called after it is released, so a reader may call the
  // seam setters without deadlocking.
  std::function<bool(std::string&)> reader;
  {
    std::lock_guard<std::mutex> lock(SeamMutex());
    reader = HostNameReader();
  }
  if (reader) return reader(name);
  char buffer[128] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
  // cut short.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
  name = buffer;
  return true;
}

void TraceLine(const std::string& line) { QVTrace::Write(csl::tORACLE, line); }

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// Text of the field after the first colon, up to the next colon or the end.
std::string SecondField(const std::string& line, size_t firstColon) {
  // Example: "ORCL:/u02/orcl:Y" with its first colon at 4 gives "/u02/orcl". Trailing blanks and
  // tabs are cut but leading ones are kept, and a line with no second colon gives the rest of the
  // line.
  std::string rest = line.substr(firstColon + 1);
  size_t colon = rest.find(':');
  if (colon != std::string::npos) rest.erase(colon);
  size_t end = rest.find_last_not_of(" \t");
  rest.erase(end == std::string::npos ? 0 : end + 1);
  return rest;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Sizes are compared first, so a mere prefix never counts as equal.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

int nls_utf8(bool on) { return setenv("NLS_LANG", on ? ".AL32UTF8" : "", 1); }

bool doesFileExist(std::string const& path) {
  QVTRACE_SCOPE(csl::tORACLE);
  struct stat st;
  // lstat examines the link itself, not its target.
  bool exists = lstat(path.c_str(), &st) == 0;
  if (QVTrace::IsOn(csl::tORACLE)) TraceLine(TraceValue("path", path) + " " + TraceValue("exists", exists));
  return exists;
}

bool resolveLink(std::string& link, std::string& file) {
  QVTRACE_SCOPE(csl::tORACLE);
  char buffer[2048];
  std::memset(buffer, 0, sizeof buffer);
  // readlink adds no terminator; n gives the length, and a negative n covers both a missing path
  // and a path that is not a link.
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n < 0) {
    if (QVTrace::IsOn(csl::tORACLE)) TraceLine("not a readable link: " + TraceValue("link", link));
    return false;
  }
  std::string target(buffer, static_cast<size_t>(n));
  if (!target.empty() && target[0] != '/') {
    // A relative target is relative to the link's directory, not to ours.
    std::string dir;
    // Example: link "dbs/spfileORCL.ora" with target "initORCL.ora" and working directory "/t"
    // gives dir "dbs/", then "/t/dbs/", and file "/t/dbs/initORCL.ora"; a link name with no slash
    // uses the working directory alone.
    size_t slash = link.rfind('/');
    if (slash != std::string::npos) dir = link.substr(0, slash + 1);
    if (dir.empty() || dir[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd) == nullptr) return false;
      std::string base = cwd;
      if (base.empty() || base.back() != '/') base += '/';
      dir = base + dir;
    }
    target = dir + target;
  }
  file = target;
  if (QVTrace::IsOn(csl::tORACLE)) TraceLine(TraceValue("link", link) + " " + TraceValue("file", file));
  return true;
}

std::string oracleHomeBySID(std::string const& sid) {
  QVTRACE_SCOPE(csl::tORACLE);
  std::string result;
  std::string wildcard;
  std::ifstream in(OratabPath());
  if (!in) return result;
  std::string line;
  while (std::getline(in, line)) {
    // Cuts off a carriage return left by CRLF files, then any comment starting at '#'.
    size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos) line.erase(cut);
    cut = line.find('#');
    if (cut != std::string::npos) line.erase(cut);
    if (IsBlank(line)) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The SID is the whole first field: "ORC" must not find ORCL's home.
    std::string first = line.substr(0, colon);
    // A wildcard line is remembered and the scan goes on, so the last wildcard seen before a match
    // or end of file is the fallback.
    if (first == "*") {
      wildcard = SecondField(line, colon);
      continue;
    }
    // An empty SID never matches. The first exact match ends the scan, and if its home field is
    // empty the wildcard is used instead.
    if (!sid.empty() && first == sid) {
      result = SecondField(line, colon);
      break;
    }
  }
  if (result.empty()) result = wildcard;
  if (QVTrace::IsOn(csl::tORACLE)) TraceLine(TraceValue("path", result));
  return result;
}

std::vector<std::string> host_addresses() {
  QVTRACE_SCOPE(csl::tORACLE);
  std::vector<std::string> list;
  list.push_back("localhost");
  QVTRACE(csl::tORACLE, "add localhost to host table");
  std::string name;
  if (ReadHostName(name) && !name.empty()) {
    list.push_back(name);
    if (QVTrace::IsOn(csl::tORACLE)) TraceLine("add to host table " + TraceValue("hostname", name));
  }
  IPHelper().find_addresses(list);
  return list;
}

bool isLocalHost(const std::string& host) {
  if (host.empty() || EqualNoCase(host, "localhost") || host == "::1" || host == "[::1]") return true;
  // Only digits and dots may follow "127.", so "127.0.0.1.evil.example" is not local.
  if (host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos) return true;
  // Last comes the host's own name, compared without regard to case.
  for (const auto& name : host_addresses())
    if (EqualNoCase(host, name)) return true;
  return false;
}

void IPHelper::find_addresses(std::vector<std::string>& /*list*/) { QVTRACE_SCOPE(csl::tORACLE); }

namespace testing {
void SetOratabPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(SeamMutex());
  OratabOverride() = path;
}
void SetHostNameReader(std::function<bool(std::string&)> reader) {
  std::lock_guard<std::mutex> lock(SeamMutex());
  HostNameReader() = std::move(reader);
}
}  // namespace testing

}  // namespace OraclePlugin
