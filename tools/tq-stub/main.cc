// Stand-in for the agent command "TQ" in the catalog restore tests.
//
// Reads "TQ.conf" beside the program: lines "vault <state folder>" (the
// simulated vault whose listings give the catalogs), "exit <status>",
// "encrypted 1" (the /PARAM= file must hold key 104). Appends its
// arguments, one a line, to "TQ.args" beside it, and a line
// "param <octal mode> <bytes>" when /PARAM= is given (the option file's copy
// goes to "TQ.param"). Writes every catalog that /INCLUDE= names (or all of
// the job's safesets for the "*.CAT" masks) into /Destination= from the
// vault's listing of that safeset.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/client/catalog.h"
#include "platform/client/filetypes.h"
#include "platform/client/taskdata.h"
#include "platform/vault/simvault.h"

namespace {

std::string Dir(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string Switch(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& a : args) {
    if (a.rfind(name, 0) == 0) return a.substr(name.size());
  }
  return std::string();
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, sep);) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  std::string home = Dir(self);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string vaultDir;
  int status = 0;
  bool encrypted = false;
  std::ifstream conf(home + "/TQ.conf");
  for (std::string line; std::getline(conf, line);) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "vault") vaultDir = value;
    if (key == "exit") status = std::stoi(value);
    if (key == "encrypted") encrypted = value == "1";
  }
  std::ofstream record(home + "/TQ.args", std::ios::app);
  for (const std::string& a : args) record << a << "\n";

  std::string destination = Switch(args, "/Destination=");
  std::string param = Switch(args, "/PARAM=");
  if (!param.empty()) {
    std::string path = Dir(destination) + "/" + param;
    struct stat st {};
    std::string bytes;
    if (stat(path.c_str(), &st) == 0) {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::ofstream(home + "/TQ.param", std::ios::binary) << bytes;
    }
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    record << "param " << mode << " " << bytes.size() << "\n";
  }
  if (encrypted) {
    VTaskData options(Dir(destination) + "/" + param);
    std::string password;
    if (param.empty() || options.LoadFromFile() <= 0 || options.GetPassword(104, password) <= 0 || password.empty()) {
      return 3;
    }
  }
  record.close();

  vaultsim::Vault vault(vaultDir);
  std::string error;
  if (vaultDir.empty() || !vault.Load(&error)) return status != 0 ? status : 4;
  std::string job = destination.substr(destination.rfind('/') + 1);
  std::vector<std::string> wanted;
  bool all = false;
  for (const std::string& item : Split(Switch(args, "/INCLUDE="), ',')) {
    std::string prefix = FileTypes::UNIX_CATALOG_SELECTION_MASK_PREFIX;
    if (item == FileTypes::UNIX_CATALOG_SELECTION_MASK) all = true;
    if (item.rfind(prefix, 0) == 0 && item != FileTypes::UNIX_CATALOG_SELECTION_MASK) wanted.push_back(item.substr(prefix.size()));
  }
  for (const vaultsim::SimComputer& c : vault.Computers()) {
    for (const vaultsim::SimTask& t : c.tasks) {
      if (t.info.m_taskName != job) continue;
      for (const vaultsim::SimSafeset& s : t.safesets) {
        std::string name = VCatalogStream::buildCatalogName(s.entry.m_synchnum);
        bool listed = all;
        for (const std::string& w : wanted) listed = listed || w == name;
        if (!listed) continue;
        VCatalogStreamV5 catalog;
        if (catalog.OpenNew(destination + "/" + name) < 0) return 5;
        for (const VCatalogEntry& e : s.files) catalog.WriteEntry(e);
        if (catalog.Close() < 0) return 5;
      }
    }
  }
  return status;
}
