// Host and Oracle-home helpers: NLS_LANG, files and links, "/etc/oratab" and
// the names of the local host. No state, no messages, nothing thrown.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OraclePlugin {

// Sets NLS_LANG to ".AL32UTF8" (on) or the empty text (off); 0 on success.
int nls_utf8(bool on);

// True when the path exists; a dangling symbolic link counts as existing.
bool doesFileExist(std::string const& path);

// The target of the symbolic link `link` into `file`, made absolute against
// the link's directory when it is relative; false (file unchanged) when the
// path is not a readable link.
bool resolveLink(std::string& link, std::string& file);

// The Oracle home of the SID from the oratab file ("/etc/oratab", or the file
// that AGENT_ORATAB names), or the wildcard ("*")
// home, or the empty text.
std::string oracleHomeBySID(std::string const& sid);

// "localhost", then the host's name when it can be read.
std::vector<std::string> host_addresses();

// True when the host name stands for this machine: empty, "localhost" (any
// case), a loopback address, or one of host_addresses().
bool isLocalHost(const std::string& host);

class IPHelper {
 public:
  IPHelper() {}
  ~IPHelper() {}
  // Adds nothing; kept as the place for further local addresses.
  void find_addresses(std::vector<std::string>& list);
};

// Seams for tests only; production code never calls them.
namespace testing {
// The oratab file read by oracleHomeBySID; empty restores "/etc/oratab".
void SetOratabPath(const std::string& path);
// Replaces the host-name lookup: the function returns false when the name
// cannot be read. Null restores the system call.
void SetHostNameReader(std::function<bool(std::string&)> reader);
}  // namespace testing

}  // namespace OraclePlugin
