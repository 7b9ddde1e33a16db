// Test helpers: a temporary directory, a small simulated database installed
// for the process, and a logger that keeps the records it is given.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "messages/logger.h"
#include "oracle/link.h"
#include "platform/client/testutil_test.h"
#include "platform/oci/simulator.h"

namespace oracle_test {

namespace fs = std::filesystem;

using clienttest::TempDir;

inline void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps every record logged through it.
class RecordingLogger : public I18NMessage::Logger {
 public:
  RecordingLogger() : Logger(I18NMessage::SEVERITY_DEBUG) {}
  int Log(std::string* record, I18NMessage::MessageSeverity, bool) override {
    records.push_back(*record);
    return 1;
  }
  // Records of message number id.
  size_t Count(int id) const {
    std::string tag = "<M ID=\"" + std::to_string(id) + "\"";
    size_t n = 0;
    for (const auto& r : records) n += r.rfind(tag, 0) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::string> records;
};

// A database ORCL on this machine's listener (port 1521): SYS (SYSDBA),
// SCOTT (no grant); SYSTEM, USERS (two files), the read-only HISTORY, the
// offline OLD, "MixedCase", A'B and TEMP; three log groups; archived logs
// with one NULL name. Files live under the temporary directory; oratab is
// pointed at dir/oratab (written by the tests that need it).
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLogger_ = I18NMessage::Message::s_defaultLogger;
    I18NMessage::Message::s_defaultLogger = &logger;
    OraclePlugin::testing::SetOratabPath(dir.path() + "/oratab");
    Install(BaseState());
  }
  void TearDown() override {
    oci::sim::Install(nullptr);
    OraclePlugin::testing::SetOratabPath("");
    OraclePlugin::testing::SetHostNameReader(nullptr);
    I18NMessage::Message::s_defaultLogger = previousLogger_;
  }

  oci::sim::State BaseState() {
    oci::sim::State st;
    const std::string& d = dir.path();
    st.userDumpDest = d + "/udump";
    st.diagTrace = d + "/diag";
    st.archiveDest = d + "/arch";
    st.listeners.push_back({oci::sim::kLocalHost, 1521, {"ORCL"}});
    st.users.push_back({"SYS", "s3cret", true, true});
    st.users.push_back({"SCOTT", "tiger", false, false});
    auto ts = [&](std::string name, std::string status, std::vector<std::string> files, std::string contents = "PERMANENT") {
      oci::sim::Tablespace t{name, contents, status, {}};
      for (auto& f : files) t.datafiles.push_back({0, d + "/data/" + f, false});
      st.tablespaces.push_back(t);
    };
    ts("SYSTEM", "ONLINE", {"system01.dbf"});
    ts("USERS", "ONLINE", {"users01.dbf", "users02.dbf"});
    ts("HISTORY", "READ ONLY", {"hist01.dbf"});
    ts("OLD", "OFFLINE", {"old01.dbf"});
    ts("MixedCase", "ONLINE", {"mixed01.dbf"});
    ts("A'B", "ONLINE", {"ab01.dbf"});
    ts("TEMP", "ONLINE", {"temp01.dbf"}, "TEMPORARY");
    st.logGroups.push_back({1, 11, "INACTIVE", 1000, {d + "/log/redo1a.log"}});
    st.logGroups.push_back({2, 12, "CURRENT", 2000, {d + "/log/redo2a.log", d + "/log/redo2b.log"}});
    st.logGroups.push_back({3, 0, "UNUSED", 0, {d + "/log/redo3a.log"}});
    std::time_t now = std::time(nullptr);
    st.archivedLogs.push_back({d + "/arch/1_9.arc", 9, 800, now - 20 * 86400});
    st.archivedLogs.push_back({std::nullopt, 10, 900, now - 10 * 86400});
    st.archivedLogs.push_back({d + "/arch/1_11.arc", 11, 1000, now - 86400});
    st.archivedLogs.push_back({std::nullopt, 11, 1000, now - 86400});
    return st;
  }

  void Install(const oci::sim::State& st) {
    db = std::make_shared<oci::sim::Instance>(st);
    oci::sim::Install(db);
    db->CreateFiles();
  }

  TempDir dir;
  RecordingLogger logger;
  std::shared_ptr<oci::sim::Instance> db;

 private:
  I18NMessage::Logger* previousLogger_ = nullptr;
};

}  // namespace oracle_test
