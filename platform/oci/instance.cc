// The simulated instance: listeners, sessions and the statements the Oracle
// plug-in sends, recognised character for character.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/oci/oci.h"
#include "platform/oci/simulator.h"

namespace oci::sim {
namespace {

namespace fs = std::filesystem;

// Builds the Error for an ORA code. With no text, OracleMessage supplies the standard line.
// Otherwise the head is "ORA-" plus the code zero-padded to five digits, so code 959 with a text
// gives "ORA-00959: " + text + a line feed, the format oci.h describes.
Error Ora(int code, const std::string& statement, const std::string& text = std::string()) {
  if (text.empty()) return Error(code, OracleMessage(code), statement);
  // Sixteen bytes hold "ORA-", up to nine digits, ": " and the terminator; snprintf cuts anything
  // longer instead of writing past the buffer.
  char head[16];
  std::snprintf(head, sizeof head, "ORA-%05d: ", code);
  return Error(code, head + text + "\n", statement);
}

std::string Upper(std::string s) {
  // Casting through unsigned char keeps toupper's argument in its defined range for bytes above
  // 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Folds both sides to upper case. Host names, service names and user names are compared this way.
bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The instance's version as the digits of its text ("11.2.0.4.0" -> 112040).
int VersionNumber(const std::string& version) {
  // Accumulates in 64 bits and clamps at INT32_MAX after every digit, so a long run of digits
  // cannot overflow before the narrowing cast. Non-digits are skipped.
  int64_t v = 0;
  for (char c : version) {
    if (c >= '0' && c <= '9') v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int>(v);
}

// Reads only the digits before the first non-digit: "11.2.0.4.0" gives 11 and "9.2" gives 9. Text
// that starts with a non-digit gives 0.
int MajorVersion(const std::string& version) {
  int v = 0;
  for (char c : version) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Any mode starting with "READ" counts as open, so both "READ WRITE" and "READ ONLY" do.
// IsReadOnly accepts only the latter.
bool IsOpen(const State& st) { return st.openMode.rfind("READ", 0) == 0; }
bool IsReadOnly(const State& st) { return st.openMode.rfind("READ ONLY", 0) == 0; }

// The content of a quoted literal as sent ('' stands for ').
std::string Literal(const std::string& v, const std::string& statement) {
  // Walks the literal's body, turning each doubled quote into one, so it''s becomes it's. A lone
  // quote means the literal ended early, and the statement fails with 1756.
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\'') {
      if (i + 1 < v.size() && v[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else {
        throw Ora(1756, statement);
      }
    } else {
      out += v[i];
    }
  }
  return out;
}

// An identifier as sent: "Quoted" as it is, otherwise folded to upper case.
// Returns false for text that is neither form.
bool Identifier(const std::string& v, std::string* out) {
  // Quoted form: the text between the quotes is kept exactly, case included. An empty name, an
  // embedded quote or a NUL makes it invalid.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string inner = v.substr(1, v.size() - 2);
    if (inner.empty() || inner.find('"') != std::string::npos || inner.find('\0') != std::string::npos)
      return false;
    *out = inner;
    return true;
  }
  // Unquoted form must start with a letter and contain only letters, digits, _, $ and #. For
  // example, users becomes USERS, while 1ABC and MY-TS are rejected.
  if (v.empty() || !std::isalpha(static_cast<unsigned char>(v[0]))) return false;
  for (char c : v) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#') return false;
  }
  *out = Upper(v);
  return true;
}

// Accepts plain decimal digits only, with no sign or spaces. At most 18 digits fit well inside
// int64_t, so n * 10 cannot overflow here.
bool Integer(const std::string& v, int64_t* out) {
  if (v.empty() || v.size() > 18) return false;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

// SQL LIKE with % and _.
bool Like(const std::string& text, const std::string& pattern) {
  // Matches greedily with one backtrack point. star remembers the last % seen and mark the text
  // position it was tried from. On a mismatch the % absorbs one more character and matching
  // resumes just after it. Trace for "4711" against "47%": 4 and 7 match, % sets star, then each
  // remaining character is absorbed by backtracking, and the match succeeds. No escape character
  // is recognised.
  size_t t = 0, p = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '_' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '%') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

// Builds a one-column text result with one row per value. elementSize starts at the declared size
// and grows to the longest value plus its terminator, so a 40-byte value in a 31-byte column
// reports 41.
Result TextColumn(const char* name, size_t size, const std::vector<std::optional<std::string>>& values) {
  Result r;
  Column c{name, false, size};
  for (const auto& v : values) {
    Cell cell;
    // A missing value becomes a NULL cell and does not affect the element size.
    cell.null = !v;
    if (v) {
      cell.text = *v;
      c.elementSize = std::max(c.elementSize, v->size() + 1);
    }
    r.rows.push_back({cell});
  }
  r.columns.push_back(c);
  return r;
}

Result OneText(const char* name, size_t size, const std::optional<std::string>& value) {
  return TextColumn(name, size, {value});
}

// The column is flagged numeric and sized as a double. Its single cell carries both the number and
// its decimal text.
Result OneNumber(const char* name, int64_t value) {
  Result r;
  r.columns.push_back(Column{name, true, sizeof(double)});
  Cell cell;
  cell.number = value;
  cell.text = std::to_string(value);
  r.rows.push_back({cell});
  return r;
}

// Matches a statement against a template whose "%s" marks take the values.
bool Match(const std::string& text, const std::string& pattern, std::vector<std::string>* values) {
  // Splits the template at each "%s": "A %s B %s" gives the pieces "A ", " B " and "". A template
  // without marks needs the text to match exactly.
  std::vector<std::string> pieces;
  size_t from = 0;
  while (true) {
    size_t at = pattern.find("%s", from);
    pieces.push_back(pattern.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 2;
  }
  if (pieces.size() == 1) return text == pattern;
  const std::string& head = pieces.front();
  const std::string& tail = pieces.back();
  // The head must be a prefix of the text and the tail a suffix, and the two may not overlap.
  if (text.size() < head.size() + tail.size()) return false;
  if (text.compare(0, head.size(), head) != 0) return false;
  if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
  size_t pos = head.size();
  size_t end = text.size() - tail.size();
  values->clear();
  // Each middle piece is taken at its first occurrence after the previous value. For example, "X
  // %s AND %s" against "X 1 AND 2" yields "1" and "2". A piece that would reach into the tail
  // means no match.
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    size_t at = text.find(pieces[i], pos);
    if (at == std::string::npos || at + pieces[i].size() > end) return false;
    values->push_back(text.substr(pos, at - pos));
    pos = at + pieces[i].size();
  }
  // The last value runs from the end of the final middle piece to where the tail starts.
  values->push_back(text.substr(pos, end - pos));
  return true;
}

// Expands the archive format. %t or %T becomes thread 1, %s or %S the sequence, %r the resetlogs
// id, and any other %x just x. "arch_%t_%s.arc" with sequence 42 gives archiveDest +
// "/arch_1_42.arc". A lone % at the very end is copied as is.
std::string ArchiveName(const State& st, int64_t sequence) {
  std::string out;
  const std::string& f = st.archiveFormat;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      char k = f[++i];
      if (k == 't' || k == 'T') out += "1";
      else if (k == 's' || k == 'S') out += std::to_string(sequence);
      else if (k == 'r') out += std::to_string(st.resetlogsId);
      else out += k;
    } else {
      out += f[i];
    }
  }
  return st.archiveDest + "/" + out;
}

// Opens in binary mode, truncating unless append is set. The result is the stream state after
// close, so a failed open or write returns false.
bool WriteFile(const std::string& path, const std::string& content, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << content;
  out.close();
  return static_cast<bool>(out);
}

// A file that cannot be opened returns false and leaves content untouched.
bool ReadFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *content = s.str();
  return true;
}

// These headers are the placeholder contents of files the simulator creates or rotates. Each names
// the object the file stands for.
std::string DatafileHeader(const Tablespace& t, const Datafile& d) {
  return "ORASIM DATAFILE " + std::to_string(d.number) + " TABLESPACE " + t.name + "\n";
}
std::string OnlineLogHeader(const LogGroup& g) {
  return "ORASIM ONLINE LOG GROUP " + std::to_string(g.group) + " SEQUENCE " + std::to_string(g.sequence) + "\n";
}
std::string ArchivedLogHeader(int64_t sequence) {
  return "ORASIM ARCHIVED LOG THREAD 1 SEQUENCE " + std::to_string(sequence) + "\n";
}

// A name counts as local if it is localhost in any case, a loopback address, or this machine's
// host name. The buffer is zero-filled and gethostname gets one byte less, so the name stays
// terminated even when cut.
bool IsLocalName(const std::string& host) {
  if (EqualNoCase(host, "localhost") || host == "127.0.0.1" || host == "::1") return true;
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return false;
  return EqualNoCase(host, name);
}

// Element sizes of the columns, as the dictionary declares them.
struct Sizes {
  // Byte counts that include the terminating zero: tablespace names, parameter values, process
  // ids.
  size_t tablespaceName, parameterValue, spid;
};
// Picks sizes from the version. "11.2.0.4.0" (digits 112040, major 11) gives 31, 4001 and 13. A
// major of 12 or more widens spid to 25. A digit number of 122000 or more widens tablespace names
// to 129.
Sizes ColumnSizes(const State& st) {
  int v = VersionNumber(st.version);
  int major = MajorVersion(st.version);
  return Sizes{v >= 122000 ? 129u : 31u, major >= 11 ? 4001u : 513u, major >= 12 ? 25u : 13u};
}
constexpr size_t kPathSize = 514;  // VARCHAR2(513)

// Compared exactly in RunLocked. The answer is the calling session's trace file path.
const char* const kDiagInfo = "SELECT VALUE FROM V$DIAG_INFO WHERE NAME = 'Default Trace File'";

}  // namespace

// Numbers the datafiles left at 0, continuing after the highest number already present. With files
// 1 and 4 present, two unnumbered files get 5 and 6, in tablespace order.
Instance::Instance(State state) : state_(std::move(state)) {
  int next = 1;
  for (const auto& t : state_.tablespaces)
    for (const auto& d : t.datafiles) next = std::max(next, d.number + 1);
  for (auto& t : state_.tablespaces)
    for (auto& d : t.datafiles)
      if (d.number == 0) d.number = next++;
}

// Every caller shown already holds mutex_ when it appends here.
void Instance::Record(JournalEntry::Kind kind, const std::string& text, int code, int session) {
  journal_.push_back(JournalEntry{kind, text, code, session});
}

// Parses the Easy Connect text and checks it against the configured listeners. Nothing is really
// connected; the outcome is only validated and journaled.
void Instance::Attach(const std::string& connectString) {
  std::lock_guard<std::mutex> lock(mutex_);
  int code = 0;
  try {
    // A leading "//" is dropped, and everything after the first slash is the service. So
    // "db:1522/ORCL" gives host db, port 1522 and service ORCL.
    std::string rest = connectString.rfind("//", 0) == 0 ? connectString.substr(2) : connectString;
    size_t slash = rest.find('/');
    std::string address = rest.substr(0, slash);
    std::string service = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    std::string host = address;
    int port = 1521;
    size_t colon = address.find(':');
    if (colon != std::string::npos) {
      host = address.substr(0, colon);
      int64_t p = 0;
      // The port must be plain digits from 1 to 65535; "db:" and "db:0" both fail with 12162.
      if (!Integer(address.substr(colon + 1), &p) || p < 1 || p > 65535) throw Ora(12162, connectString);
      port = static_cast<int>(p);
    }
    if (host.empty()) throw Ora(12162, connectString);
    const Listener* found = nullptr;
    for (const auto& l : state_.listeners) {
      // A listener whose host is kLocalHost accepts any name IsLocalName accepts; other hosts
      // compare case-insensitively. The first listener with both host and port is used.
      bool sameHost = l.host == kLocalHost ? IsLocalName(host) : EqualNoCase(l.host, host);
      if (sameHost && l.port == port) {
        found = &l;
        break;
      }
    }
    if (!found) throw Ora(12541, connectString);
    // Services compare case-insensitively, and an empty service is never known.
    bool known = !service.empty() && std::any_of(found->services.begin(), found->services.end(),
                                                 [&](const std::string& s) { return EqualNoCase(s, service); });
    if (!known) throw Ora(12514, connectString);
  } catch (const Error& e) {
    code = e.code();
    Record(JournalEntry::Attach, connectString, code, 0);
    throw;
  }
  Record(JournalEntry::Attach, connectString, 0, 0);
}

// Users are looked up case-insensitively; when several match, the last one in the list is used.
// The password must match exactly.
int Instance::BeginSession(const std::string& user, const std::string& password, bool sysdba) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text = user + (sysdba ? " AS SYSDBA" : "");
  const User* u = nullptr;
  for (const auto& candidate : state_.users) {
    if (EqualNoCase(candidate.name, user)) u = &candidate;
  }
  int code = 0;
  // An unknown user and a wrong password both give 1017. The SYSDBA check only runs after a
  // correct password.
  if (!u || u->password != password) code = 1017;
  else if (sysdba && !u->sysdba) code = 1031;
  if (code != 0) {
    Record(JournalEntry::Session, text, code, 0);
    // Refusals carry no statement text.
    throw Ora(code, std::string());
  }
  // Session ids come from nextSession_ and are not reused. Each session takes the next spid and
  // the trace identifier in force at logon, so a later change of identifier does not rename this
  // session's trace file.
  Live live{nextSession_++, u->name, sysdba, u->dba, SessionRow{}};
  // The process column is this program's pid; the LIKE query on v$session.process searches it.
  live.row.process = std::to_string(getpid());
  live.row.spid = std::to_string(state_.nextSpid++);
  live.row.traceid = state_.tracefileIdentifier.value_or(std::string());
  live_.push_back(live);
  Record(JournalEntry::Session, text, 0, live.id);
  return live.id;
}

// An unknown id is ignored. A logoff is journaled with the session's user name.
void Instance::EndSession(int session) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(live_.begin(), live_.end(), [&](const Live& l) { return l.id == session; });
  if (it == live_.end()) return;
  Record(JournalEntry::Logoff, it->user, 0, session);
  live_.erase(it);
}

// Callers hold mutex_. The pointer stays valid only until live_ next changes.
const Instance::Live* Instance::FindSession(int id) const {
  for (const auto& l : live_)
    if (l.id == id) return &l;
  return nullptr;
}

// Runs one statement under the lock. A missing session fails with 3114; then injected faults are
// checked; then RunLocked answers. Success and failure are both journaled, with the error code on
// failure.
Result Instance::Run(int session, const std::string& statement) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Live* live = FindSession(session);
  try {
    if (!live) throw Ora(3114, statement);
    // Each matching fault counts the statement even when it does not fire. A fault fires on its
    // nth sighting, and on every later one when andLater is set. With nth 2 and no andLater, only
    // the second matching run fails. The first fault that fires stops the loop, so faults after it
    // are not counted for that run.
    for (auto& f : state_.faults) {
      bool hit = f.prefix ? statement.compare(0, f.statement.size(), f.statement) == 0 : statement == f.statement;
      if (!hit) continue;
      ++f.seen;
      if (f.seen == f.nth || (f.andLater && f.seen > f.nth)) throw Ora(f.code, statement);
    }
    Result r = RunLocked(*live, statement);
    Record(JournalEntry::Statement, statement, 0, session);
    return r;
  } catch (const Error& e) {
    Record(JournalEntry::Statement, statement, e.code(), session);
    throw;
  }
}

// Builds "<dir>/<name>_ora_<spid>[_<traceid>].trc". A digit number above 119999 uses diagTrace and
// the instance name. From 90000 it uses userDumpDest and the database name; below that,
// userDumpDest and the instance name. So 11.2.0.4.0 (112040) with spid 4711 gives userDumpDest +
// "/" + dbName + "_ora_4711.trc".
std::string Instance::TraceFilePathLocked(const Live& s) const {
  int v = VersionNumber(state_.version);
  std::string tail = "_ora_" + s.row.spid + (s.row.traceid.empty() ? "" : "_" + s.row.traceid) + ".trc";
  if (v > 119999) return state_.diagTrace + "/" + state_.instanceName + tail;
  if (v >= 90000) return state_.userDumpDest + "/" + state_.dbName + tail;
  return state_.userDumpDest + "/" + state_.instanceName + tail;
}

// Returns an empty string for an unknown session.
std::string Instance::TraceFilePath(int session) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Live* live = FindSession(session);
  return live ? TraceFilePathLocked(*live) : std::string();
}

// Recognises statements only by exact text or Match templates, tried in this order. Spacing
// therefore matters: "log_mode  FROM" has two spaces. Anything unrecognised ends in 900.
Result Instance::RunLocked(const Live& s, const std::string& sql) {
  State& st = state_;
  const Sizes sizes = ColumnSizes(st);
  std::vector<std::string> v;
  // Dictionary views need an open mode starting with READ, otherwise 1219.
  auto needOpen = [&] {
    if (!IsOpen(st)) throw Ora(1219, sql);
  };
  // Changes need a SYSDBA session or a user flagged dba, otherwise 1031.
  auto mayAlter = [&] {
    if (!s.sysdba && !s.dba) throw Ora(1031, sql);
  };
  // ALTER statements name the tablespace as an identifier, so unquoted names fold to upper case.
  // Queries pass a quoted literal whose content is used verbatim, so 'users' does not find USERS.
  auto tablespace = [&](const std::string& value, bool forAlter) -> Tablespace& {
    std::string name;
    if (forAlter) {
      if (!Identifier(value, &name)) throw Ora(2142, sql);
    } else {
      name = Literal(value, sql);
    }
    for (auto& t : st.tablespaces)
      if (t.name == name) return t;
    throw Ora(959, sql, "tablespace '" + name + "' does not exist");
  };

  // ---- single values ----
  if (sql == "SELECT version FROM v$instance") return OneText("VERSION", 18, st.version);
  if (sql == "SELECT instance_name FROM v$instance") return OneText("INSTANCE_NAME", 17, st.instanceName);
  if (sql == "SELECT open_mode FROM v$database") return OneText("OPEN_MODE", 21, st.openMode);
  if (sql == "SELECT name FROM v$database") return OneText("NAME", 10, st.dbName);
  if (sql == "SELECT log_mode  FROM v$database") return OneText("LOG_MODE", 13, st.logMode);
  // Returns the smallest sequence among groups not UNUSED, as text, or "n/a" when there is none,
  // as the NVL does.
  if (sql == "SELECT NVL(TO_CHAR(MIN(sequence#)), 'n/a') FROM v$log WHERE status <> 'UNUSED'") {
    std::optional<int64_t> low;
    for (const auto& g : st.logGroups)
      if (g.status != "UNUSED") low = low ? std::min(*low, g.sequence) : g.sequence;
    return OneText("NVL(TO_CHAR(MIN(SEQUENCE#)),'N/A')", 41, low ? std::to_string(*low) : std::string("n/a"));
  }

  // ---- lists ----
  if (sql ==
      "SELECT DISTINCT t.tablespace_name  FROM dba_tablespaces t WHERE t.contents <> 'TEMPORARY' ORDER BY "
      "t.tablespace_name") {
    needOpen();
    std::vector<std::string> names;
    // Drops TEMPORARY tablespaces, then sorts and removes duplicates, as DISTINCT and ORDER BY
    // would.
    for (const auto& t : st.tablespaces)
      if (t.contents != "TEMPORARY") names.push_back(t.name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return TextColumn("TABLESPACE_NAME", sizes.tablespaceName, {names.begin(), names.end()});
  }
  // An unknown tablespace yields zero rows, not an error.
  if (Match(sql, "SELECT f.name  FROM v$tablespace t, v$datafile f WHERE t.ts# = f.ts#   AND t.name = '%s'", &v)) {
    std::string name = Literal(v[0], sql);
    std::vector<std::optional<std::string>> files;
    for (const auto& t : st.tablespaces)
      if (t.name == name)
        for (const auto& d : t.datafiles) files.push_back(d.path);
    return TextColumn("NAME", kPathSize, files);
  }
  if (sql ==
      "SELECT member  FROM v$logfile logfile, v$log log WHERE logfile.group# = log.group#   AND log.status = "
      "'CURRENT'") {
    std::vector<std::optional<std::string>> members;
    // Yields one row for each member of every CURRENT group.
    for (const auto& g : st.logGroups)
      if (g.status == "CURRENT")
        for (const auto& m : g.members) members.push_back(m);
    return TextColumn("MEMBER", kPathSize, members);
  }
  if (Match(sql,
            "SELECT arch.name  FROM v$archived_log arch WHERE arch.sequence# >= %s   AND arch.first_change# >= "
            "(SELECT MAX(first_change#)                                FROM v$archived_log                    "
            "           WHERE sequence# = %s)",
            &v)) {
    // Emulates the subquery: maxFirst is the highest firstChange among archives with sequence
    // "of". If there is none, the comparison with NULL selects nothing. With archives (seq 4,
    // first 50), (5, 100) and (6, 200), asking from 5 and of 5 gives maxFirst 100 and returns
    // sequences 5 and 6.
    int64_t from = 0, of = 0;
    // An empty number gives 936; anything but digits gives 904.
    if (v[0].empty() || v[1].empty()) throw Ora(936, sql);
    if (!Integer(v[0], &from) || !Integer(v[1], &of)) throw Ora(904, sql);
    std::optional<int64_t> maxFirst;
    for (const auto& a : st.archivedLogs)
      if (a.sequence == of) maxFirst = maxFirst ? std::max(*maxFirst, a.firstChange) : a.firstChange;
    std::vector<std::optional<std::string>> names;
    if (maxFirst)
      for (const auto& a : st.archivedLogs)
        if (a.sequence >= from && a.firstChange >= *maxFirst) names.push_back(a.name);
    return TextColumn("NAME", kPathSize, names);
  }
  if (Match(sql, "SELECT name from v$archived_log WHERE completion_time < sysdate - %s", &v)) {
    int64_t days = 0;
    if (v[0].empty()) throw Ora(936, sql);
    if (!Integer(v[0], &days)) throw Ora(904, sql);
    // Any age beyond the calendar matches nothing (and must not overflow).
    constexpr int64_t kMaxDays = 10000000;
    std::time_t limit = days > kMaxDays ? std::numeric_limits<std::time_t>::min()
                                        : std::time(nullptr) - static_cast<std::time_t>(days * 86400);
    std::vector<std::optional<std::string>> names;
    // Only archives completed strictly before the limit are listed.
    for (const auto& a : st.archivedLogs)
      if (a.completion < limit) names.push_back(a.name);
    return TextColumn("NAME", kPathSize, names);
  }

  // ---- counts ----
  if (sql == "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = 'ACTIVE'" ||
      Match(sql,
            "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = "
            "'ACTIVE'   AND d.tablespace_name = '%s'",
            &v)) {
    // v is still empty when only the exact text matched, since every earlier template fails on its
    // head and leaves v untouched. An empty v therefore counts the datafiles of all tablespaces.
    needOpen();
    bool all = v.empty();
    std::string name = all ? std::string() : Literal(v[0], sql);
    int64_t n = 0;
    for (const auto& t : st.tablespaces)
      if (all || t.name == name)
        for (const auto& d : t.datafiles) n += d.inBackup ? 1 : 0;
    return OneNumber("COUNT(*)", n);
  }
  if (Match(sql,
            "SELECT COUNT(*)  FROM dba_tablespaces WHERE tablespace_name = '%s'   AND (   (status = 'READ ONLY')  "
            "      OR (status <> 'ONLINE'))",
            &v)) {
    needOpen();
    std::string name = Literal(v[0], sql);
    int64_t n = 0;
    // Counts tablespaces with that name whose status is READ ONLY or anything other than ONLINE.
    for (const auto& t : st.tablespaces)
      if (t.name == name && (t.status == "READ ONLY" || t.status != "ONLINE")) ++n;
    return OneNumber("COUNT(*)", n);
  }
  // Accepts a plain identifier or SYS.<identifier>. A dotted name fails the first Identifier call
  // because '.' is not allowed, which sends it to the owner check. Other owners or forms give 903.
  // Counts come from the state, and names not listed below give 942.
  if (Match(sql, "SELECT COUNT(*) FROM %s", &v)) {
    std::string object;
    if (!Identifier(v[0], &object)) {
      size_t dot = v[0].find('.');
      std::string owner;
      if (dot == std::string::npos || !Identifier(v[0].substr(0, dot), &owner) || owner != "SYS" ||
          !Identifier(v[0].substr(dot + 1), &object))
        throw Ora(903, sql);
    }
    size_t files = 0, members = 0;
    for (const auto& t : st.tablespaces) files += t.datafiles.size();
    for (const auto& g : st.logGroups) members += g.members.size();
    int64_t n = -1;
    // V$PARAMETER always counts 3, and V$DIAG_INFO exists only from major version 11. V$SESSION
    // and V$PROCESS count fixture rows plus live sessions.
    if (object == "V$INSTANCE" || object == "V$DATABASE") n = 1;
    else if (object == "V$TABLESPACE") n = static_cast<int64_t>(st.tablespaces.size());
    else if (object == "V$DATAFILE" || object == "V$BACKUP") n = static_cast<int64_t>(files);
    else if (object == "V$LOG") n = static_cast<int64_t>(st.logGroups.size());
    else if (object == "V$LOGFILE") n = static_cast<int64_t>(members);
    else if (object == "V$ARCHIVED_LOG") n = static_cast<int64_t>(st.archivedLogs.size());
    else if (object == "V$SESSION" || object == "V$PROCESS") n = static_cast<int64_t>(st.sessions.size() + live_.size());
    else if (object == "V$PARAMETER") n = 3;
    else if (object == "V$DIAG_INFO" && MajorVersion(st.version) >= 11) n = 1;
    else if (object == "DBA_TABLESPACES") { needOpen(); n = static_cast<int64_t>(st.tablespaces.size()); }
    else if (object == "DBA_DATA_FILES") { needOpen(); n = static_cast<int64_t>(files); }
    if (n < 0) throw Ora(942, sql);
    return OneNumber("COUNT(*)", n);
  }

  // ---- the trace file of this session ----
  if (sql == kDiagInfo) {
    // Before major version 11 the view does not exist, so the query fails with 942 as an unknown
    // object would.
    if (MajorVersion(st.version) < 11) throw Ora(942, sql);
    return OneText("VALUE", 513, TraceFilePathLocked(s));
  }
  if (sql ==
      "SELECT u_dump.value   ||        '/' ||       db_name.value  || '_ora_' ||       v$process.spid ||       "
      "NVL2(v$process.traceid,            '_' || v$process.traceid, NULL) ||       '.trc'  FROM v$parameter u_dump "
      "      CROSS JOIN v$parameter db_name       CROSS JOIN v$process       CROSS JOIN v$session WHERE "
      "u_dump.name  = 'user_dump_dest'   AND db_name.name = 'db_name'   AND v$session.audsid = "
      "sys_context('userenv', 'sessionid')   AND v$process.addr = v$session.paddr") {
    // This older form builds the path from userDumpDest and dbName whatever the version, unlike
    // TraceFilePathLocked.
    std::string path = st.userDumpDest + "/" + st.dbName + "_ora_" + s.row.spid +
                       (s.row.traceid.empty() ? "" : "_" + s.row.traceid) + ".trc";
    return OneText("PATH", 4001, path);
  }
  // An empty userDumpDest is returned as NULL.
  if (sql == "SELECT value  FROM v$parameter WHERE name = 'user_dump_dest'")
    return OneText("VALUE", sizes.parameterValue,
                   st.userDumpDest.empty() ? std::nullopt : std::optional<std::string>(st.userDumpDest));
  if (Match(sql, "SELECT p.spid  FROM v$session s, v$process p WHERE s.paddr = p.addr   AND s.process LIKE '%s'", &v)) {
    // Tries the pattern against fixture sessions first, then live ones; each match adds its spid,
    // so fixture rows come first.
    std::string pattern = Literal(v[0], sql);
    std::vector<std::optional<std::string>> spids;
    for (const auto& row : st.sessions)
      if (Like(row.process, pattern)) spids.push_back(row.spid);
    for (const auto& l : live_)
      if (Like(l.row.process, pattern)) spids.push_back(l.row.spid);
    return TextColumn("SPID", sizes.spid, spids);
  }
  if (sql ==
      "SELECT 0  FROM v$parameter WHERE name = 'tracefile_identifier'   AND value IS NULL UNION SELECT 1  FROM "
      "v$parameter WHERE name = 'tracefile_identifier'   AND value IS NOT NULL")
    return OneNumber("0", st.tracefileIdentifier ? 1 : 0);
  if (sql == "SELECT value  FROM v$parameter WHERE name = 'tracefile_identifier'")
    return OneText("VALUE", sizes.parameterValue, st.tracefileIdentifier);

  // ---- changes ----
  auto beginOrEnd = [&](bool begin) -> Result {
    mayAlter();
    if (IsReadOnly(st)) throw Ora(16000, sql);
    if (!IsOpen(st)) throw Ora(1109, sql);
    Tablespace& t = tablespace(v[0], true);
    if (t.contents == "TEMPORARY") throw Ora(3217, sql);
    if (begin) {
      if (st.logMode != "ARCHIVELOG") throw Ora(1123, sql);
      if (t.status == "READ ONLY")
        throw Ora(1642, sql, "begin backup not needed for read only tablespace '" + t.name + "'");
      // Every file is checked before any is marked, so a refusal leaves all flags unchanged. A
      // tablespace that is not ONLINE is reported against its first file. A tablespace with no
      // datafiles passes both checks.
      for (const auto& d : t.datafiles) {
        std::string file = std::to_string(d.number);
        if (t.status != "ONLINE")
          throw Ora(1128, sql,
                    "cannot start online backup - file " + file + " is offline\nORA-01110: data file " + file +
                        ": '" + d.path + "'");
        if (d.inBackup)
          throw Ora(1146, sql,
                    "cannot start online backup - file " + file + " is already in backup\nORA-01110: data file " +
                        file + ": '" + d.path + "'");
      }
      for (auto& d : t.datafiles) d.inBackup = true;
    } else {
      // END needs at least one file in backup, then clears the flag on all of them.
      bool any = std::any_of(t.datafiles.begin(), t.datafiles.end(), [](const Datafile& d) { return d.inBackup; });
      if (!any) throw Ora(1142, sql);
      for (auto& d : t.datafiles) d.inBackup = false;
    }
    st.scn += 10;
    return Result();
  };
  if (Match(sql, "ALTER TABLESPACE %s BEGIN BACKUP", &v)) return beginOrEnd(true);
  if (Match(sql, "ALTER TABLESPACE %s END BACKUP", &v)) return beginOrEnd(false);

  // Switches logs: archives the CURRENT group, marks it INACTIVE and makes the next group by
  // number CURRENT, wrapping after the highest.
  if (sql == "ALTER SYSTEM ARCHIVE LOG CURRENT") {
    mayAlter();
    if (IsReadOnly(st)) throw Ora(16000, sql);
    if (!IsOpen(st)) throw Ora(1109, sql);
    if (st.logMode == "NOARCHIVELOG") throw Ora(258, sql);
    // Indexes are sorted by group number, so the successor follows group numbers, not list
    // position. With groups 3, 1, 2 and group 3 current, group 1 becomes next.
    std::vector<size_t> order(st.logGroups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return st.logGroups[a].group < st.logGroups[b].group; });
    size_t at = order.size();
    // If several groups are CURRENT, the one last in group order is taken.
    for (size_t i = 0; i < order.size(); ++i)
      if (st.logGroups[order[i]].status == "CURRENT") at = i;
    if (at == order.size()) throw Ora(600, sql, "internal error code, arguments: [no current log group]");
    LogGroup& current = st.logGroups[order[at]];
    std::string label = "log " + std::to_string(current.group) + " sequence# " + std::to_string(current.sequence);
    if (st.archiveDest.empty()) throw Ora(16014, sql, label + " not archived, no available destinations");
    std::string name = ArchiveName(st, current.sequence);
    std::string content;
    // The archive copies the first member's bytes. It holds a header instead when the group has no
    // member or the member cannot be read.
    if (current.members.empty() || !ReadFile(current.members.front(), &content))
      content = ArchivedLogHeader(current.sequence);
    if (!WriteFile(name, content))
      throw Ora(16038, sql, label + " cannot be archived\nORA-19504: failed to create file \"" + name + "\"");
    // The new sequence is one above the highest in any group: with groups at 7, 8 and 9 and 9
    // current, the next group gets 10.
    int64_t highest = current.sequence;
    for (const auto& g : st.logGroups) highest = std::max(highest, g.sequence);
    // scn is advanced before next.firstChange is set, so the new log starts at the new scn. The
    // archived record keeps the old group's firstChange.
    st.scn += 100;
    st.archivedLogs.push_back(ArchivedLog{name, current.sequence, current.firstChange, std::time(nullptr)});
    current.status = "INACTIVE";
    LogGroup& next = st.logGroups[order[(at + 1) % order.size()]];
    next.status = "CURRENT";
    next.sequence = highest + 1;
    next.firstChange = st.scn;
    // Each member of the new current group is overwritten with a header showing its new sequence.
    for (const auto& m : next.members) WriteFile(m, OnlineLogHeader(next));
    return Result();
  }

  // Appends a control file creation script to this session's trace file, so repeated calls
  // accumulate in one file. Datafiles of TEMPORARY tablespaces are left out.
  if (sql == "ALTER DATABASE BACKUP CONTROLFILE TO TRACE") {
    mayAlter();
    std::string path = TraceFilePathLocked(s);
    std::ostringstream out;
    out << "Trace file " << path << "\nOracle Database " << st.version << " (simulated)\n"
        << "-- Control file creation script\nCREATE CONTROLFILE REUSE DATABASE \"" << st.dbName
        << "\" NORESETLOGS  " << (st.logMode == "ARCHIVELOG" ? "ARCHIVELOG" : "NOARCHIVELOG") << "\nLOGFILE\n";
    for (size_t i = 0; i < st.logGroups.size(); ++i) {
      out << "  GROUP " << st.logGroups[i].group << " (\n";
      const auto& m = st.logGroups[i].members;
      for (size_t j = 0; j < m.size(); ++j) out << "    '" << m[j] << "'" << (j + 1 < m.size() ? ",\n" : "\n");
      out << "  )" << (i + 1 < st.logGroups.size() ? ",\n" : "\n");
    }
    out << "DATAFILE\n";
    std::vector<std::string> files;
    for (const auto& t : st.tablespaces)
      for (const auto& d : t.datafiles)
        if (t.contents != "TEMPORARY") files.push_back(d.path);
    for (size_t i = 0; i < files.size(); ++i) out << "  '" << files[i] << "'" << (i + 1 < files.size() ? ",\n" : "\n");
    out << "CHARACTER SET AL32UTF8\n;\n";
    if (!WriteFile(path, out.str(), true))
      throw Ora(1580, sql, "error creating control backup file " + path +
                               "\nORA-27040: file create error, unable to create file");
    return Result();
  }
  if (Match(sql, "ALTER DATABASE      BACKUP CONTROLFILE      TO '%s'      REUSE", &v)) {
    mayAlter();
    std::string path = Literal(v[0], sql);
    if (path.empty()) throw Ora(1580, sql, "error creating control backup file ");
    // A relative path is placed under oracleHome/dbs, or under "." when oracleHome is empty.
    // "ctl.bak" with home /u01/app becomes /u01/app/dbs/ctl.bak.
    if (path[0] != '/') path = (st.oracleHome.empty() ? std::string(".") : st.oracleHome + "/dbs") + "/" + path;
    std::string content;
    // Copies the first control file's bytes. Without a control file, or when it cannot be read, a
    // header with the database name and scn is written instead.
    if (st.controlFiles.empty() || !ReadFile(st.controlFiles.front(), &content))
      content = "ORASIM CONTROLFILE " + st.dbName + " SCN " + std::to_string(st.scn) + "\n";
    if (!WriteFile(path, content))
      throw Ora(1580, sql, "error creating control backup file " + path +
                               "\nORA-27040: file create error, unable to create file");
    return Result();
  }

  throw Ora(900, sql);
}

void Instance::CountFetch() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only counts; no result shown here depends on it.
  ++fetches_;
}

State Instance::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so callers can read it without holding mutex_.
  return state_;
}

void Instance::Update(const std::function<void(State&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  // change runs while mutex_ is held. It must not call the instance's locking methods, because
  // std::mutex is not recursive.
  change(state_);
}

void Instance::InjectFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appended after the existing faults, so Run checks it after them.
  state_.faults.push_back(fault);
}

std::vector<std::string> Instance::TablespacesInBackup() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  // Lists a tablespace when any one of its datafiles is in backup.
  for (const auto& t : state_.tablespaces)
    if (std::any_of(t.datafiles.begin(), t.datafiles.end(), [](const Datafile& d) { return d.inBackup; }))
      names.push_back(t.name);
  return names;
}

std::vector<JournalEntry> Instance::Journal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

std::vector<std::string> Instance::Statements() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  // Keeps only statement entries, in the order they ran, whether they succeeded or failed.
  for (const auto& e : journal_)
    if (e.kind == JournalEntry::Statement) out.push_back(e.text);
  return out;
}

void Instance::ClearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_.clear();
}

uint64_t Instance::Fetches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fetches_;
}

void Instance::ResetFetches() {
  std::lock_guard<std::mutex> lock(mutex_);
  fetches_ = 0;
}

// Writes the state to disk from a snapshot, so the file work runs without mutex_. Existing paths,
// dangling symlinks included through symlink_status, are left untouched. Parent directories are
// created first, and the filesystem calls throw filesystem_error on failure. Archived logs without
// a name are skipped.
void Instance::CreateFiles() const {
  State st = Snapshot();
  auto make = [](const std::string& path, const std::string& content) {
    if (path.empty() || fs::exists(fs::symlink_status(path))) return;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    WriteFile(path, content);
  };
  for (const auto& dir : {st.userDumpDest, st.diagTrace, st.archiveDest})
    if (!dir.empty()) fs::create_directories(dir);
  for (const auto& t : st.tablespaces)
    for (const auto& d : t.datafiles) make(d.path, DatafileHeader(t, d));
  for (const auto& g : st.logGroups)
    for (const auto& m : g.members) make(m, OnlineLogHeader(g));
  for (const auto& a : st.archivedLogs)
    if (a.name) make(*a.name, ArchivedLogHeader(a.sequence));
  for (const auto& c : st.controlFiles) make(c, "ORASIM CONTROLFILE " + st.dbName + "\n");
}

}  // namespace oci::sim
