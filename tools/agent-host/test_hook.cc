// Hook library for the host's tests. Its argument (--hook-arg) is the test
// plug-in's state file, which holds the name of the object the plug-in
// handed out last while its backup runs.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hook.h"
#include "messages/logger.h"

namespace {

std::string ReadState(const char* path) {
  std::ifstream in(path ? path : "");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Marks each record, so a test can tell this logger from the host's own.
class HookLogger : public I18NMessage::Logger {
 public:
  std::string path;
  int Log(std::string* record, I18NMessage::MessageSeverity, bool) override {
    std::ofstream(path, std::ios::app) << "hook: " << *record << "\n";
    return 1;
  }
};

HookLogger g_logger;

}  // namespace

extern "C" {

// The object being read is the one the plug-in holds.
int agent_host_check(const char* path, unsigned long long, const char* argument, char* message, size_t size) {
  std::string state = ReadState(argument);
  if (state == path) return 0;
  snprintf(message, size, "the plug-in holds \"%s\"", state.c_str());
  return 1;
}

int check_never(const char*, unsigned long long, const char*, char* message, size_t size) {
  snprintf(message, size, "refused on purpose");
  return 1;
}

// Nothing is held once the backup is over.
int agent_host_finish(const char* argument, char* message, size_t size) {
  std::string state = ReadState(argument);
  if (state.empty()) {
    snprintf(message, size, "nothing held");
    return 0;
  }
  snprintf(message, size, "still held: %s", state.c_str());
  return 1;
}

// The same look while the adapter still exists.
int agent_host_before_delete(const char* argument, char* message, size_t size) {
  return agent_host_finish(argument, message, size);
}

void* agent_host_logger(const char* path) {
  g_logger.path = path;
  return &g_logger;
}
}
