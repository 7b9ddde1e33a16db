// Starting programs. sys_spawn takes the program and its arguments as a
// vector and runs it without a shell (fork and exec), so no argument can
// change what runs: blanks, ';', quotes and "$(...)" reach the program as
// they are.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] (searched in the absolute directories of PATH when it holds
// no '/') with argv[1..] and waits for it. keepInput true lets the program
// read the caller's standard input; false gives it /dev/null.
// timeoutSeconds > 0 bounds the run: the program and everything it started
// (its process group) get SIGTERM at the time-out and SIGKILL two seconds
// later.
// Results: 1 the program ran to its end, *exitStatus (when given) is its
// exit code, or 128 + the signal that ended it; -1 it could not be started
// (empty vector, program not found, fork or exec failed); -2 it was
// stopped at the time-out.
int sys_spawn(const std::vector<std::string>& argv, int* exitStatus, bool keepInput, int timeoutSeconds);
