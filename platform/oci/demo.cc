// A realistic fixture tree for demonstrations of the plug-in.
#include <filesystem>
#include <fstream>

#include "platform/oci/simulator.h"

namespace oci::sim {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& content) {
  // Parent directories are created first, so callers can write into a tree that does not exist
  // yet.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Stream failure from opening or writing is checked only once, after the write, and is reported
  // as a FixtureError naming the path.
  if (!out) throw FixtureError(path.string() + ": cannot be written");
}

}  // namespace

std::string WriteDemoFixture(const std::string& directory, const DemoOptions& options) {
  // An empty SYS password is refused before anything is written.
  if (options.sysPassword.empty()) throw FixtureError("the demo fixture needs a SYS password");
  fs::create_directories(directory);
  // Making the root absolute and normalised keeps every path stored in the fixture absolute, so
  // Resolve leaves them unchanged when it is loaded from any working directory.
  const fs::path root = fs::absolute(directory).lexically_normal();
  const std::string sid = options.sid;
  const std::string data = (root / "oradata" / sid).string();
  const std::string home = (root / "oracle" / "product" / "home").string();

  State st;
  st.version = options.version;
  st.instanceName = sid;
  st.dbName = sid;
  st.userDumpDest = (root / "diag" / "trace").string();
  st.diagTrace = st.userDumpDest;
  st.archiveDest = (root / "archive").string();
  st.oracleHome = home;
  st.oratab = (root / "etc" / "oratab").string();
  st.controlFiles = {data + "/control01.ctl", data + "/control02.ctl"};
  // The only listener serves the SID at kLocalHost, so clients attach with //localhost/<sid>.
  st.listeners.push_back(Listener{kLocalHost, 1521, {sid}});
  st.users.push_back(User{"SYS", options.sysPassword, true, true});
  st.sessions.push_back(SessionRow{"1", "3001", ""});  // a background process

  // Adds a tablespace whose datafiles all live in the data directory; file numbers are left at 0.
  auto tablespace = [&](const std::string& name, const std::string& contents, const std::string& status,
                        std::vector<std::string> files) {
    Tablespace t{name, contents, status, {}};
    for (auto& f : files) t.datafiles.push_back(Datafile{0, data + "/" + f, false});
    st.tablespaces.push_back(t);
  };
  tablespace("SYSTEM", "PERMANENT", "ONLINE", {"system01.dbf"});
  tablespace("SYSAUX", "PERMANENT", "ONLINE", {"sysaux01.dbf"});
  tablespace("UNDOTBS1", "UNDO", "ONLINE", {"undotbs01.dbf"});
  tablespace("USERS", "PERMANENT", "ONLINE", {"users01.dbf", "users02.dbf"});
  tablespace("HISTORY", "PERMANENT", "READ ONLY", {"history01.dbf"});
  tablespace("AppData", "PERMANENT", "ONLINE", {"appdata01.dbf"});
  tablespace("TEMP", "TEMPORARY", "ONLINE", {"temp01.dbf"});

  const std::time_t now = std::time(nullptr);
  // Sequences 38..44 archived over the last ten days; 45 is current.
  int64_t change = 1800000;
  for (int64_t seq = 38; seq <= 44; ++seq) {
    // Sequence 44 completed ten minutes ago and each earlier one 36 hours before the next, so
    // sequence 38 completed 6*36 h + 600 s, about nine days, ago.
    std::time_t done = now - static_cast<std::time_t>((44 - seq) * 36 * 3600 + 600);
    st.archivedLogs.push_back(ArchivedLog{st.archiveDest + "/1_" + std::to_string(seq) + "_1000000000.arc", seq,
                                          change, done});
    // After the loop change is 1800000 + 7*25000 = 1975000.
    change += 25000;
  }
  // A log whose file was removed by hand: the catalogue keeps a NULL name.
  st.archivedLogs.insert(st.archivedLogs.begin(), ArchivedLog{std::nullopt, 37, 1775000, now - 12 * 86400});
  // The archived names above embed this value as the _1000000000 suffix.
  st.resetlogsId = 1000000000;
  for (int g = 1; g <= 3; ++g) {
    LogGroup group;
    group.group = g;
    group.sequence = 42 + g;  // 43, 44, 45
    group.status = g == 3 ? "CURRENT" : "INACTIVE";
    // Gives groups 1, 2 and 3 first changes 1925000, 1950000 and 1975000, matching the first
    // changes of sequences 43 and 44 archived above and continuing to 45.
    group.firstChange = change - (3 - g) * 25000;
    // Each group has two members, one in the data directory and one under fra/<sid>.
    group.members = {data + "/redo0" + std::to_string(g) + "a.log", root.string() + "/fra/" + sid + "/redo0" +
                                                                       std::to_string(g) + "b.log"};
    st.logGroups.push_back(group);
  }
  // The current SCN lies 4000 past the first change of the current log, at 1979000.
  st.scn = change + 4000;

  // The files named in the state must exist; the demo test checks every datafile, log member and
  // named archived log after this call.
  Instance(st).CreateFiles();

  // The Oracle home: parameter and password files, the spfile a link.
  const fs::path dbs = fs::path(home) / "dbs";
  Write(dbs / ("init" + sid + ".ora"), "# ORASIM\nSPFILE='" + home + "/dbs/spfile" + sid + ".ora'\n");
  Write(dbs / ("orapw" + sid), "ORASIM PASSWORD FILE " + sid + "\n");
  Write(root / "config" / ("spfile" + sid + ".ora"),
        "*.db_name='" + sid + "'\n*.log_archive_dest_1='LOCATION=" + st.archiveDest + "'\n");
  const fs::path link = dbs / ("spfile" + sid + ".ora");
  // The old link is removed first because create_symlink fails when the path exists, which lets
  // the demo be rewritten into the same directory.
  fs::remove(link);
  // Four levels up from dbs (home, product, oracle, root) lead to root/config, so the relative
  // link resolves anywhere the tree is moved.
  fs::create_symlink(fs::path("..") / ".." / ".." / ".." / "config" / ("spfile" + sid + ".ora"), link);

  // The entry for the SID is marked Y, and a wildcard entry for the same home is marked N.
  Write(st.oratab,
        "# /etc/oratab of the simulated host\n#\n" + sid + ":" + home + ":Y\n*:" + home + ":N\n");

  const std::string fixture = (root / "orasim.fixture").string();
  // Written last, after every file it refers to exists; the returned path is what callers hand to
  // LoadFixture.
  SaveFixture(st, fixture);
  return fixture;
}

}  // namespace oci::sim
