// The agent host's hook library: a shared object named with --hook whose
// exported C functions the host calls. Every function is optional.
//
//   int agent_host_check(const char* path, unsigned long long size,
//                        const char* argument, char* message, size_t messageSize);
//     Called for every object the plug-in names, right after the host has
//     read it completely and before it asks for the next one (directories
//     too, with size 0). Returns 0 when the condition holds; otherwise a
//     non-zero value and a one-line reason in message. A failed check is
//     printed and makes the run fail; the backup goes on. --check-function
//     names another function of the same signature.
//
//   int agent_host_finish(const char* argument, char* message, size_t messageSize);
//     Called once after the backup has ended (the adapter deleted), with
//     the same convention: a final condition such as "nothing is left in
//     backup mode".
//
//   int agent_host_before_delete(const char* argument, char* message, size_t messageSize);
//     Called after each backup right before the host deletes the adapter,
//     with the same convention; the host prints the message and a non-zero
//     result is no failure (the adapter's destruction still comes), so that
//     a hook can tell the backup's own clean-up from the destructor's.
//
//   void* agent_host_logger(const char* logPath);
//     Returns the message logger (an I18NMessage::Logger*) that the host's
//     log service hands the plug-in when --log is given, in place of the
//     host's own, which appends every message record to logPath; null for
//     none.
//
// argument is the text of --hook-arg (empty when not given).
#pragma once

#include <cstddef>

extern "C" {
typedef int (*AgentHostCheckFunction)(const char* path, unsigned long long size, const char* argument,
                                      char* message, size_t messageSize);
typedef int (*AgentHostFinishFunction)(const char* argument, char* message, size_t messageSize);
typedef void* (*AgentHostLoggerFunction)(const char* logPath);
}

inline constexpr const char* kAgentHostCheck = "agent_host_check";
inline constexpr const char* kAgentHostFinish = "agent_host_finish";
inline constexpr const char* kAgentHostLogger = "agent_host_logger";
inline constexpr const char* kAgentHostBeforeDelete = "agent_host_before_delete";
