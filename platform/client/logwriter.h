// Log writer of the client library: job logs (log_create/log_close with the
// options record logopt), the installation log of batch tools
// (batutil_LogOpen/FlushLog/LogClose), and the two calls through which the
// message library writes its records (I18N_log_show, log_merge).
//
// A record handed to I18N_log_show goes to the log of the given options, or,
// with no options, to the installation log while one is open. The message
// library learns that an installation log was opened or closed through the
// listener set with batutil_SetLogListener, so that its messages reach the
// log that a tool opened without the tool installing a logger itself.
#pragma once

#include <string>

// An open log file (opaque).
struct LogFile;

// Log options of a request or a logger.
struct logopt {
  int flags = 0;               // non-zero: a log is to be written
  LogFile* handle = nullptr;   // the open log, or none
  std::string filename;        // the log's path
};

// Opens (appending, creating with mode 0640) the log at path; null on failure.
LogFile* log_create(const std::string& path);
// Flushes and closes a log opened by log_create; null is ignored.
void log_close(LogFile* log);

// Writes one message record (a line feed is added when missing) to the log
// of opts, else to the open installation log. The severity letter is not
// written again (the record carries it). flush: write it out at once.
// 1 written, 0 no log to write to, < 0 the write failed (-errno).
int I18N_log_show(const std::string& record, logopt* opts, char severity, bool flush);
// Appends text (the content of another log) unchanged; results as above.
int log_merge(const std::string& text, logopt* opts);

// Opens the installation log: the file `file` in directory `dir` (a relative
// file name is taken in dir; an absolute one as it is). mode 1 appends, any
// other value starts the file afresh. Replaces a log that is open.
// 1 opened, < 0 -errno.
int batutil_LogOpen(const char* dir, const char* file, int mode, bool echo);
int batutil_FlushLog();
void batutil_LogClose();
// The first failure (-errno) of the installation log opened last: its open,
// a write, a flush or the close; 0 when there was none. Kept after the close
// so that a tool can say why its log is incomplete.
int batutil_LogError();
// The options of the open installation log, or null.
logopt* batutil_GetLog();

// Called with the options of the installation log when it was opened, and
// with null when it was closed. Returns the listener it replaces.
using LogOpenListener = void (*)(logopt* installationLog);
LogOpenListener batutil_SetLogListener(LogOpenListener listener);
