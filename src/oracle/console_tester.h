// The console connection tester: logs in to a database with the plug-in's
// connector and shows or repairs the state a backup depends on.
//
//   oratest CONNECT-STRING USER PASSWORD [command...]
//
// A password of "-" is read from standard input (without echo on a terminal),
// so it need not appear in the process list. Exit status: 0 success, 1 usage,
// 2 unknown command, 249 login failed, 250 other failure, 251 database error.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace OraclePlugin {

int ConsoleTesterMain(int argc, char** argv);

// The same on the given streams.
int ConsoleTesterMain(int argc, char** argv, FILE* in, FILE* out, FILE* err);

// The usage text with program in place of the program name.
std::string ConsoleTesterUsage(const char* program);

namespace testing {
// Replaces the pause before unlock (called with the seconds to wait); null
// restores the real wait.
void SetUnlockPause(std::function<void(unsigned seconds)> pause);
}  // namespace testing

}  // namespace OraclePlugin
