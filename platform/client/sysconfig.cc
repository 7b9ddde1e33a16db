/*
 * Answers the vault code's questions about agent settings and the machine: a named number from the
 * agent settings file, the canonical form of a local destination, where the recovery tool is
 * installed, two system marker files, and the restore state. Each call reads its file again;
 * nothing is cached. System files are named through prs_systempath.
 */
#include "platform/client/sysconfig.h"

#include <fstream>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/safe/safe.h"

int sys_getconfignum(const std::string& name, int32_t* value, int32_t def) {
  // value gets def before anything is read, so a missing file or an unmatched name leaves the
  // caller with def.
  if (value != nullptr) *value = def;
  std::ifstream in(prs_getdatadir(true) + "AgentSettings.cfg");
  std::string line;
  while (std::getline(in, line)) {
    std::string t = qvccl::string::trim_both(line);
    if (t.empty() || t[0] == '#') continue;
    std::string::size_type eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (qvccl::string::icompare(qvccl::string::trim_both(t.substr(0, eq)), name) != 0) continue;
    std::string number = qvccl::string::trim_both(t.substr(eq + 1));
    // A value must start with a digit or '-'. "NAME = abc" is skipped and the search goes on, so a
    // later line of the same name can still match; the first acceptable line wins.
    if (number.empty() || (!safe::IsDigit(number[0]) && number[0] != '-')) continue;
    if (value != nullptr) *value = safe::StringToInt32(number);
    return 1;
  }
  return 0;
}

int sys_setdef(std::string& out, const std::string& destination, int) {
  if (destination.empty() || destination.find('\0') != std::string::npos) return -1;
  if (tq_stricmp(destination.c_str(), "NL:") == 0) {
    out = "NL:";
    return 1;
  }
  if (destination[0] != '/') return -1;
  std::string path = csl::CanonicalPath(destination);
  if (path.empty()) return -1;
  // Example: "/tmp/a/../b" becomes "/tmp/b/"; the root stays "/" rather than "//".
  out = path == "/" ? path : path + "/";
  return 1;
}

int PrsGetReaRPath(std::string& path) {
  for (const char* candidate : {"/usr/sbin/rear", "/usr/bin/rear"}) {
    std::string p = prs_systempath(candidate);
    if (qvccl::File::exists(p)) {
      path = p;
      return 1;
    }
  }
  path.clear();
  return 0;
}

bool prs_IsVSphereAppliance() { return qvccl::File::exists(prs_systempath("/etc/vsphere-appliance")); }

std::string prs_VMwareReleaseFile() { return prs_systempath("/etc/vmware-release"); }

int getRestoreState() {
  std::ifstream in(prs_getdatadir(true) + "RestoreState");
  std::string text;
  // Only the first line counts; an empty or missing file gives 0.
  if (!std::getline(in, text)) return 0;
  return safe::StringToInt32(text);
}
