// Agent-host hook for a backup of the Oracle plug-in on the simulated
// instance. It shares the instance with the plug-in (one database-access
// library in the process), so at every read it sees the database as it is
// while the agent reads that file.
//
//   agent_host_check   a datafile of an online tablespace must be read while
//                      its tablespace is in backup mode;
//   agent_host_before_delete
//                      what is in backup mode and whether the control-file
//                      copy is still there while the adapter still exists;
//   agent_host_finish  nothing is left in backup mode and the binary copy of
//                      the control file is gone; the message is the summary,
//                      which says whether the backup's own calls or the
//                      adapter's destruction ended backup mode.
//
// With --hook-arg FILE the hook also writes FILE: one line per event in the
// order they happened, "SQL <statement>" for every statement the database
// ran and "READ <path>" for every object read.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/oci/simulator.h"
#include "tools/agent-host/hook.h"

namespace {

struct Summary {
  unsigned long long files = 0;
  unsigned long long bytes = 0;
  unsigned long long directories = 0;
  unsigned long long datafiles = 0;
  std::set<std::string> tablespaces;
  std::vector<std::string> controlCopies;
  // (journal length at the read, path)
  std::vector<std::pair<size_t, std::string>> reads;
  // Tablespaces in backup mode when an adapter was about to be deleted.
  std::set<std::string> leftForDestructor;
  bool beforeDeleteSeen = false;
};

Summary g_summary;

bool IsControlCopy(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return base.rfind("BACKUP_", 0) == 0 && base.find("_CONTROLFILE_") != std::string::npos &&
         base.size() > 4 && base.compare(base.size() - 4, 4, ".CTL") == 0;
}

void WriteEvents(const char* path, const std::vector<oci::sim::JournalEntry>& journal) {
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::trunc);
  size_t next = 0;
  for (size_t i = 0; i <= journal.size(); ++i) {
    while (next < g_summary.reads.size() && g_summary.reads[next].first == i)
      out << "READ " << g_summary.reads[next++].second << "\n";
    if (i < journal.size() && journal[i].kind == oci::sim::JournalEntry::Statement && journal[i].code == 0)
      out << "SQL " << journal[i].text << "\n";
  }
}

}  // namespace

extern "C" {

int agent_host_check(const char* path, unsigned long long size, const char*, char* message, size_t messageSize) {
  std::string name = path ? path : "";
  auto db = oci::sim::Current();
  if (!db) {
    snprintf(message, messageSize, "no simulated instance in this process");
    return 1;
  }
  g_summary.reads.emplace_back(db->Journal().size(), name);
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    ++g_summary.directories;
    return 0;
  }
  ++g_summary.files;
  g_summary.bytes += size;
  if (IsControlCopy(name)) g_summary.controlCopies.push_back(name);
  oci::sim::State state = db->Snapshot();
  // The database may name a file through ".." or links: the file read is
  // the datafile when both name the same file.
  std::error_code error;
  const std::filesystem::path read = std::filesystem::weakly_canonical(name, error);
  for (const auto& ts : state.tablespaces) {
    for (const auto& df : ts.datafiles) {
      if (df.path != name && std::filesystem::weakly_canonical(df.path, error) != read) continue;
      ++g_summary.datafiles;
      g_summary.tablespaces.insert(ts.name);
      // Read-only and offline tablespaces and a read-only database are never
      // put in backup mode: their files do not change while they are read.
      bool exempt = ts.status != "ONLINE" || state.openMode != "READ WRITE";
      if (!exempt && !df.inBackup) {
        snprintf(message, messageSize, "datafile of %s read while the tablespace was not in backup mode",
                 ts.name.c_str());
        return 1;
      }
      snprintf(message, messageSize, "%s", exempt ? "not in backup mode (read-only)" : "in backup mode");
      return 0;
    }
  }
  return 0;
}

int agent_host_before_delete(const char*, char* message, size_t messageSize) {
  auto db = oci::sim::Current();
  if (!db) {
    snprintf(message, messageSize, "no simulated instance in this process");
    return 1;
  }
  g_summary.beforeDeleteSeen = true;
  std::vector<std::string> left = db->TablespacesInBackup();
  std::string names;
  for (const auto& t : left) {
    names += (names.empty() ? "" : ", ") + t;
    g_summary.leftForDestructor.insert(t);
  }
  std::string copies;
  for (const auto& copy : g_summary.controlCopies) {
    struct stat st;
    if (lstat(copy.c_str(), &st) == 0) copies += " " + copy;
  }
  if (left.empty() && copies.empty()) {
    snprintf(message, messageSize, "nothing in backup mode, no control-file copy left");
    return 0;
  }
  snprintf(message, messageSize, "%s%s%s%s", left.empty() ? "" : "in backup mode: ", names.c_str(),
           copies.empty() ? "" : (left.empty() ? "control-file copy still there:" : "; control-file copy still there:"),
           copies.c_str());
  return 1;
}

int agent_host_finish(const char* argument, char* message, size_t messageSize) {
  auto db = oci::sim::Current();
  if (!db) {
    snprintf(message, messageSize, "no simulated instance in this process");
    return 1;
  }
  WriteEvents(argument, db->Journal());
  std::vector<std::string> left = db->TablespacesInBackup();
  if (!left.empty()) {
    snprintf(message, messageSize, "%s left in backup mode", left.front().c_str());
    return 1;
  }
  for (const auto& copy : g_summary.controlCopies) {
    struct stat st;
    if (lstat(copy.c_str(), &st) == 0) {
      snprintf(message, messageSize, "the control-file copy %s was not deleted", copy.c_str());
      return 1;
    }
  }
  std::string names;
  for (const auto& t : g_summary.tablespaces) names += (names.empty() ? "" : ", ") + t;
  std::string ended;
  if (!g_summary.beforeDeleteSeen) {
    ended = "";
  } else if (g_summary.leftForDestructor.empty()) {
    ended = " (ended by the backup's own calls)";
  } else {
    std::string left;
    for (const auto& t : g_summary.leftForDestructor) left += (left.empty() ? "" : ", ") + t;
    ended = " (" + left + " ended by the adapter's destruction)";
  }
  snprintf(message, messageSize,
           "%llu files, %llu bytes, %llu directories; %zu tablespaces (%s); every one of %llu datafiles read "
           "in backup mode or read-only; none left in backup mode%s",
           g_summary.files, g_summary.bytes, g_summary.directories, g_summary.tablespaces.size(), names.c_str(),
           g_summary.datafiles, ended.c_str());
  return 0;
}
}
