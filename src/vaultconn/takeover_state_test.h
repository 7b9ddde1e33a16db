// Shared by the takeover tests: what the agent loads of a data directory,
// compared file by file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_configuration_file.h"
#include "agent/agent_keys_test.h"
#include "agentbase/code_of_test.h"
#include "dataH.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "schema/data_stream.h"

namespace takeovertest {

using agentbasetest::CodeOf;

// The agent configuration as text.
inline std::string Write(const agentdata__VAZurarConfiguration& c) {
  std::ostringstream out;
  out << c;
  return out.str();
}

// A keyed file's items with passwords in the clear: equal files compare
// equal although protected values differ byte for byte.
inline std::map<int, std::string> Items(const std::string& path, bool mustLoad = true) {
  VTaskData file(path, true);
  const int loaded = file.LoadFromFile("");
  if (mustLoad) {
    EXPECT_EQ(loaded, 1) << path;
  }
  std::map<int, std::string> items;
  if (loaded != 1) return {{-2, "not loaded"}};
  for (const auto& [key, item] : file.Items()) {
    std::string value = item.value;
    if (item.type == VTaskData::kPassword) file.GetPassword(key, &value);
    items[key] = std::to_string(item.type) + ":" + value;
  }
  items[-1] = std::to_string(file.GetVersion()) + " " + file.GetVersionText();
  return items;
}

// What the agent loads of the data directory dir: every file whole. The
// registration log aside.
inline std::map<std::string, std::string> State(const std::string& dir, bool mustLoad = true) {
  std::map<std::string, std::string> state;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(e.path(), dir);
    if (e.is_directory() || name == "Register.log") continue;
    if (name.find('/') != std::string::npos) {
      // A job's synch set and catalogs: the resynchronisation's, which
      // keeps entries of earlier runs beside the vault's.
      state[name] = "present";
      continue;
    }
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tqc") {
      std::ostringstream text;
      for (const auto& [key, value] : Items(e.path(), mustLoad)) text << key << "=" << value << "\n";
      state[name] = text.str();
    } else if (name == "VAZurar.xml") {
      zoze::VAZurarConfiguration config(dir);
      agentdata__VAZurarConfiguration* loaded = nullptr;
      EXPECT_EQ(CodeOf([&] { loaded = config.load(); }), 0);
      state[name] = loaded != nullptr ? Write(*loaded) : "not loaded";
    } else {
      std::string bytes;
      EXPECT_TRUE(csl::ReadWholeFile(e.path(), &bytes));
      state[name] = bytes;
    }
  }
  return state;
}

// The two states hold the same files with the same content; only the names
// of differing files are shown.
inline void ExpectSameState(const std::map<std::string, std::string>& got,
                            const std::map<std::string, std::string>& want) {
  std::vector<std::string> differing;
  for (const auto& [name, content] : want) {
    auto it = got.find(name);
    if (it == got.end() || it->second != content) differing.push_back(name);
  }
  for (const auto& [name, content] : got) {
    if (want.count(name) == 0) differing.push_back(name + " (extra)");
  }
  std::string names;
  for (const std::string& n : differing) names += n + " ";
  EXPECT_TRUE(differing.empty()) << names;
}

// The taken-over agent configuration: the vault's (whose notification
// retries are 7), with the local agent's ("local-agent") key material and
// console settings.
inline void ExpectMergedAgentConfiguration(const std::string& dir) {
  zoze::VAZurarConfiguration config(dir);
  agentdata__VAZurarConfiguration* loaded = config.load();
  EXPECT_EQ(loaded->agentId, "local-agent");
  EXPECT_TRUE(loaded->useAMPConsole);
  EXPECT_EQ(agenttest::BytesOf(loaded->privateKey), agenttest::TheSecrets().privateKey);
  EXPECT_EQ(loaded->defaultNotificationRetryAttempts, 7u);
}

}  // namespace takeovertest
