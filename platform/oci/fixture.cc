// Reading and writing the fixture file format documented in simulator.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "platform/oci/simulator.h"

namespace oci::sim {
namespace {

// One parsed fixture line: the fields are unquoted and unescaped, while rest keeps the original
// text.
struct Line {
  std::vector<std::string> fields;
  std::string rest;  // raw text after the third field (for faults)
};

// Splits one line into fields; quoted fields may hold blanks and escapes.
bool SplitFields(const std::string& line, Line* out, std::string* error) {
  // Blanks and tabs separate fields; inside quotes a backslash takes the next character literally,
  // so "a \"b\"" becomes a "b".
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    // Recorded when the fourth field starts, so rest is the raw text of the fourth and all later
    // fields, with quotes and inner spacing kept.
    if (out->fields.size() == 3) out->rest = line.substr(i);
    std::string field;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash as the last character on the line is kept as an ordinary character and
        // leaves the quote open.
        if (c == '\\' && i < line.size()) {
          field += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          field += c;
        }
      }
      if (!closed) {
        *error = "unterminated quoted field";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') field += line[i++];
    }
    out->fields.push_back(field);
  }
  return true;
}

// Empty values and values with blanks, quotes, backslashes or '#' are wrapped in quotes with
// backslash escapes, so SplitFields reads each back as exactly one field; an empty value becomes
// "".
std::string Quote(const std::string& s) {
  bool plain = !s.empty() && s.find_first_of(" \t\"\\#") == std::string::npos;
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Relative paths are joined onto the fixture's directory: "udump" with base "/t" becomes
// "/t/udump"; absolute and empty paths, or any path with an empty base, stay as given.
std::string Resolve(const std::string& path, const std::string& base) {
  if (path.empty() || path[0] == '/' || base.empty()) return path;
  return base + "/" + path;
}

// Accepts an optional leading minus and decimal digits only; empty strings, a lone "-", blanks and
// plus signs are rejected.
bool ParseInt64(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Checked before multiplying so the value never overflows; the bound is conservative and also
    // refuses a few values just below INT64_MAX.
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = (s[0] == '-') ? -v : v;
  return true;
}

// Days or hours before loading a completion time may lie: far beyond any
// real archive, far below what a time_t can hold.
constexpr int64_t kMaxAgeUnits = 100000000;

// Accepts three forms: "-3d" or "-5h" as an age before now, "@N" as seconds since the epoch, and a
// UTC timestamp in the form FormatTime writes.
bool ParseTime(const std::string& s, std::time_t now, std::time_t* out) {
  int64_t n = 0;
  if (s.size() > 2 && s[0] == '-' && (s.back() == 'd' || s.back() == 'h')) {
    // Bounded so that the product below cannot overflow.
    if (!ParseInt64(s.substr(1, s.size() - 2), &n) || n < 0 || n > kMaxAgeUnits) return false;
    *out = now - static_cast<std::time_t>(n * (s.back() == 'd' ? 86400 : 3600));
    return true;
  }
  if (s.size() > 1 && s[0] == '@') {
    if (!ParseInt64(s.substr(1), &n)) return false;
    *out = static_cast<std::time_t>(n);
    return true;
  }
  std::tm tm{};
  std::istringstream in(s);
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  if (in.fail()) return false;
  *out = timegm(&tm);
  return true;
}

// Writes the UTC form that ParseTime's last branch reads back.
std::string FormatTime(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Needs the "ORA-" prefix and a value from 1 to 99999: "ORA-01146" gives 1146, while "00001" and
// "ORA-00000" fail.
bool ParseCode(const std::string& s, int* out) {
  int64_t n = 0;
  if (s.rfind("ORA-", 0) != 0 || !ParseInt64(s.substr(4), &n) || n <= 0 || n > 99999) return false;
  *out = static_cast<int>(n);
  return true;
}

}  // namespace

// Parses line by line, applying each keyword to the State and throwing FixtureError with the line
// number on the first bad line.
State ParseFixture(const std::string& text, const std::string& baseDirectory) {
  State st;
  // Read once, so every relative completion time in one text shares the same reference moment.
  std::time_t now = std::time(nullptr);
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    throw FixtureError("line " + std::to_string(lineNo) + ": " + what);
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    // Dropping a trailing carriage return lets files with CRLF line ends parse like LF ones.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t first = raw.find_first_not_of(" \t");
    // Blank lines and lines whose first non-blank character is '#' are skipped but still counted,
    // so error line numbers match the file.
    if (first == std::string::npos || raw[first] == '#') continue;
    Line line;
    std::string error;
    if (!SplitFields(raw, &line, &error)) fail(error);
    const std::vector<std::string>& f = line.fields;
    const std::string& key = f[0];
    auto want = [&](size_t lo, size_t hi) {
      // Bounds count the fields after the keyword; f is never empty here because blank lines were
      // skipped.
      if (f.size() - 1 < lo || f.size() - 1 > hi) fail("wrong number of fields for " + key);
    };
    auto number = [&](const std::string& s) {
      int64_t v = 0;
      if (!ParseInt64(s, &v)) fail("not a number: " + s);
      return v;
    };
    if (key == "version") { want(1, 1); st.version = f[1]; }
    else if (key == "instance") { want(1, 1); st.instanceName = f[1]; }
    else if (key == "database") { want(1, 1); st.dbName = f[1]; }
    else if (key == "open_mode") { want(1, 1); st.openMode = f[1]; }
    else if (key == "log_mode") { want(1, 1); st.logMode = f[1]; }
    else if (key == "user_dump_dest") { want(1, 1); st.userDumpDest = Resolve(f[1], baseDirectory); }
    else if (key == "diag_trace") { want(1, 1); st.diagTrace = Resolve(f[1], baseDirectory); }
    else if (key == "tracefile_identifier") { want(1, 1); st.tracefileIdentifier = f[1]; }
    else if (key == "archive_dest") { want(1, 1); st.archiveDest = Resolve(f[1], baseDirectory); }
    else if (key == "archive_format") { want(1, 1); st.archiveFormat = f[1]; }
    else if (key == "resetlogs_id") { want(1, 1); st.resetlogsId = number(f[1]); }
    else if (key == "scn") { want(1, 1); st.scn = number(f[1]); }
    else if (key == "spid") { want(1, 1); st.nextSpid = static_cast<int>(number(f[1])); }
    else if (key == "home") { want(1, 1); st.oracleHome = Resolve(f[1], baseDirectory); }
    else if (key == "oratab") { want(1, 1); st.oratab = Resolve(f[1], baseDirectory); }
    else if (key == "controlfile") { want(1, 1); st.controlFiles.push_back(Resolve(f[1], baseDirectory)); }
    else if (key == "listener") {
      want(3, 64);
      Listener l;
      l.host = f[1];
      l.port = static_cast<int>(number(f[2]));
      // Every field after the port is a service name, so a listener may serve up to 62 services.
      l.services.assign(f.begin() + 3, f.end());
      st.listeners.push_back(l);
    } else if (key == "user") {
      want(2, 4);
      User u;
      u.name = f[1];
      u.password = f[2];
      for (size_t i = 3; i < f.size(); ++i) {
        if (f[i] == "sysdba") u.sysdba = true;
        else if (f[i] == "dba") u.dba = true;
        else fail("unknown user flag: " + f[i]);
      }
      st.users.push_back(u);
    } else if (key == "session") {
      want(2, 3);
      // The third value, the trace id, is optional and defaults to empty.
      st.sessions.push_back(SessionRow{f[1], f[2], f.size() > 3 ? f[3] : std::string()});
    } else if (key == "tablespace") {
      want(3, 3);
      Tablespace t;
      t.name = f[1];
      t.contents = f[2];
      t.status = f[3];
      st.tablespaces.push_back(t);
    } else if (key == "datafile") {
      want(1, 2);
      // Datafiles belong to the most recently declared tablespace, so order in the file matters.
      if (st.tablespaces.empty()) fail("datafile before any tablespace");
      Datafile d;
      d.path = Resolve(f[1], baseDirectory);
      if (f.size() > 2) {
        if (f[2] != "backup") fail("unknown datafile flag: " + f[2]);
        d.inBackup = true;
      }
      st.tablespaces.back().datafiles.push_back(d);
    } else if (key == "loggroup") {
      want(4, 4);
      LogGroup g;
      g.group = static_cast<int>(number(f[1]));
      g.sequence = number(f[2]);
      g.status = f[3];
      g.firstChange = number(f[4]);
      st.logGroups.push_back(g);
    } else if (key == "member") {
      want(1, 1);
      // Like datafiles, members attach to the latest loggroup.
      if (st.logGroups.empty()) fail("member before any loggroup");
      st.logGroups.back().members.push_back(Resolve(f[1], baseDirectory));
    } else if (key == "archived") {
      want(4, 4);
      ArchivedLog a;
      a.sequence = number(f[1]);
      a.firstChange = number(f[2]);
      if (!ParseTime(f[3], now, &a.completion)) fail("bad completion time: " + f[3]);
      // A "-" name leaves the optional unset, giving a catalogue entry without a file name.
      if (f[4] != "-") a.name = Resolve(f[4], baseDirectory);
      st.archivedLogs.push_back(a);
    } else if (key == "fault") {
      // Checked by hand rather than with want because the statement may span any number of fields.
      if (f.size() < 4) fail("fault needs a count, a code and a statement");
      Fault fault;
      std::string n = f[1];
      // A trailing '+' sets andLater, so "2+" means the second and every later match.
      if (!n.empty() && n.back() == '+') {
        fault.andLater = true;
        n.pop_back();
      }
      fault.nth = static_cast<int>(number(n));
      if (fault.nth < 1) fail("fault count must be 1 or more");
      if (!ParseCode(f[2], &fault.code)) fail("bad error code: " + f[2]);
      // Taken from rest so the statement keeps its spacing and quotes exactly as written.
      fault.statement = line.rest;
      while (!fault.statement.empty() && (fault.statement.back() == ' ' || fault.statement.back() == '\t'))
        fault.statement.pop_back();
      // A trailing '*' makes the statement a prefix; trailing blanks are trimmed before the '*' is
      // removed, so "FROM *" keeps the blank as "FROM ".
      if (!fault.statement.empty() && fault.statement.back() == '*') {
        fault.prefix = true;
        fault.statement.pop_back();
      }
      st.faults.push_back(fault);
    } else {
      fail("unknown keyword: " + key);
    }
  }
  return st;
}

State LoadFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FixtureError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  std::string base;
  size_t slash = path.rfind('/');
  // The base is the fixture's directory: "/x.fixture" gives "/" and "x.fixture" gives ".";
  // relative paths inside are resolved against it.
  if (slash != std::string::npos) base = path.substr(0, slash == 0 ? 1 : slash);
  else base = ".";
  try {
    return ParseFixture(text.str(), base);
  } catch (const FixtureError& e) {
    // Parse errors are re-thrown with the file path in front of the line number.
    throw FixtureError(path + ": " + e.what());
  }
}

std::string FormatFixture(const State& st) {
  std::ostringstream out;
  auto put = [&](const char* key, const std::string& value) {
    // Empty values are left out, which on reading back gives the same empty default.
    if (!value.empty()) out << key << ' ' << Quote(value) << '\n';
  };
  put("version", st.version);
  put("instance", st.instanceName);
  put("database", st.dbName);
  put("open_mode", st.openMode);
  put("log_mode", st.logMode);
  put("user_dump_dest", st.userDumpDest);
  put("diag_trace", st.diagTrace);
  // Written whenever set, even when empty, so an unset identifier stays distinct from an empty
  // one.
  if (st.tracefileIdentifier) out << "tracefile_identifier " << Quote(*st.tracefileIdentifier) << '\n';
  put("archive_dest", st.archiveDest);
  put("archive_format", st.archiveFormat);
  // These three numbers are always written, zero included.
  out << "resetlogs_id " << st.resetlogsId << "\nscn " << st.scn << "\nspid " << st.nextSpid << '\n';
  put("home", st.oracleHome);
  put("oratab", st.oratab);
  for (const auto& c : st.controlFiles) put("controlfile", c);
  for (const auto& l : st.listeners) {
    out << "listener " << Quote(l.host) << ' ' << l.port;
    for (const auto& s : l.services) out << ' ' << Quote(s);
    out << '\n';
  }
  for (const auto& u : st.users) {
    out << "user " << Quote(u.name) << ' ' << Quote(u.password) << (u.sysdba ? " sysdba" : "")
        << (u.dba ? " dba" : "") << '\n';
  }
  for (const auto& s : st.sessions) {
    out << "session " << Quote(s.process) << ' ' << Quote(s.spid);
    if (!s.traceid.empty()) out << ' ' << Quote(s.traceid);
    out << '\n';
  }
  for (const auto& t : st.tablespaces) {
    out << "tablespace " << Quote(t.name) << ' ' << Quote(t.contents) << ' ' << Quote(t.status) << '\n';
    for (const auto& d : t.datafiles) out << "datafile " << Quote(d.path) << (d.inBackup ? " backup" : "") << '\n';
  }
  for (const auto& g : st.logGroups) {
    out << "loggroup " << g.group << ' ' << g.sequence << ' ' << Quote(g.status) << ' ' << g.firstChange << '\n';
    for (const auto& m : g.members) out << "member " << Quote(m) << '\n';
  }
  for (const auto& a : st.archivedLogs) {
    out << "archived " << a.sequence << ' ' << a.firstChange << ' ' << FormatTime(a.completion) << ' '
        << (a.name ? Quote(*a.name) : std::string("-")) << '\n';
  }
  for (const auto& f : st.faults) {
    char code[16];
    // Five digits with leading zeros, as ParseCode expects: 1146 becomes ORA-01146.
    std::snprintf(code, sizeof code, "ORA-%05d", f.code);
    // The statement is written unquoted because the parser takes it from the raw rest of the line.
    out << "fault " << f.nth << (f.andLater ? "+" : "") << ' ' << code << ' ' << f.statement
        << (f.prefix ? "*" : "") << '\n';
  }
  return out.str();
}

void SaveFixture(const State& state, const std::string& path) {
  // The file holds the users' passwords: created owner-only, never through a link.
  const std::string text = "# Simulated Oracle instance (format: platform/oci/simulator.h)\n" + FormatFixture(state);
  // O_NOFOLLOW makes open fail when the path is a symbolic link, so nothing is written through it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  // fchmod also tightens a file that already existed, since the mode passed to open only applies
  // when the file is created.
  bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    // write may store only part of the text, so the loop continues from the offset reached; EINTR
    // retries, and a zero or failed write stops with an error.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // A failure to close also counts as a write failure.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw FixtureError(path + ": cannot be written");
}

}  // namespace oci::sim
