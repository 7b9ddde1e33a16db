// The agent host: loads a plug-in shared object and drives it as the backup
// agent does (selection list, backup, browse), reading every file the
// plug-in names before it asks for the next one.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace agenthost {

struct Options {
  std::string plugin;                    // --plugin: the plug-in shared object
  std::string tokens;                    // --tokens: configuration token file
  std::string output;                    // --output: copy objects below this folder
  std::string spec;                      // --spec: backup selection (else the selection list's)
  std::string saveset = "HOSTSET";       // --saveset: save-set name of the request
  std::string agentVersion = "9.41.1020";  // --agent-version: passed to checkPluginVersion
  bool selection = false;                // --selection, --backup, --browse: the phases to
  bool backup = false;                   // run, in this order; none given runs all three
  bool browse = false;
  long abortAfter = 0;                   // --abort-after N: backupAbort after the Nth object
  long dropAfter = 0;                    // --drop-after N: delete the adapter after the Nth
                                         // object, without backupAbort or terminate
  unsigned maxName = 4096;               // --max-name: longest name accepted
  unsigned long progressEvery = 1000;    // --progress N: a progress line every N objects
  std::string hook;                      // --hook: hook library (see hook.h)
  std::string checkFunction = "agent_host_check";  // --check-function
  std::string hookArg;                   // --hook-arg
  std::string logPath;                   // --log: file of the hook's logger
  bool trace = false;                    // --trace: plug-in trace lines to standard error
  std::string renderLog;                 // --render-log: print this message log's records
                                         // as text, and nothing else

  // In-process form of the hook's check, for tests: true when the condition
  // holds, else false and a reason.
  std::function<bool(const std::string& path, uint64_t size, std::string* why)> check;
};

// Reads the command line (argv[0] is the program). False with a one-line
// *error for a bad one; *help is set for --help.
bool ParseCommandLine(int argc, char** argv, Options* options, bool* help, std::string* error);
std::string Usage();

// Exit statuses of Run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Drives the plug-in, or renders a message log (--render-log). The report
// goes to out, errors (one line each, beginning with "agent-host: ") to err.
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace agenthost
