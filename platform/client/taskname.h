// Task (job) names of the client library. A job's name becomes file names
// (its job file, its folder, its parameter files) and wildcard delete
// patterns, so one rule decides which names may be used at all.
#pragma once

#include <cstddef>
#include <string>

// Longest task name accepted, in bytes.
inline constexpr std::size_t kMaxTaskNameBytes = 200;

// True when name may be used as a task name: not empty, at most
// kMaxTaskNameBytes bytes, not "." or "..", not "global" in any case (that
// job file would be the global configuration), and without '/', '\\', ':',
// '*', '?', NUL or any control character (C0, DEL, and C1 in UTF-8 form).
// Blanks and other UTF-8 text are accepted.
bool tq_IsValidTaskName(const std::string& name);
