/*
 * Injects file errors process-wide. One fault is active at a time, set by Inject or Clear, or read
 * once from AGENT_FILE_FAULT on the first Check when neither has run. An optional hook sees every
 * Check. All shared state is guarded by g_mutex.
 */
#include "platform/client/filefaults.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace csl {
namespace {

struct Fault {
  FileFaults::Kind kind = FileFaults::kNone;
  std::string pathPart;
  int skip = 0;
};

std::mutex g_mutex;
Fault g_fault;
bool g_envRead = false;
FileFaults::Hook g_hook;

// Parses "kind:pathPart:skip". E.g. "ioerror:events:2" lets the first two failing calls on paths
// containing "events" pass, then returns EIO. An unknown kind gives kNone. The caller holds
// g_mutex.
void ReadEnvironment() {
  g_envRead = true;
  g_fault = Fault{};
  const char* env = std::getenv("AGENT_FILE_FAULT");
  if (env == nullptr || *env == '\0') return;
  std::string text(env);
  std::string kind = text.substr(0, text.find(':'));
  std::string rest = text.find(':') == std::string::npos ? "" : text.substr(text.find(':') + 1);
  std::string part = rest.substr(0, rest.find(':'));
  // atoi turns a missing or non-numeric count into 0.
  int skip = rest.find(':') == std::string::npos ? 0 : std::atoi(rest.substr(rest.find(':') + 1).c_str());
  FileFaults::Kind k = FileFaults::kNone;
  if (kind == "diskfull") k = FileFaults::kDiskFull;
  else if (kind == "ioerror") k = FileFaults::kIoError;
  else if (kind == "openerror") k = FileFaults::kOpenError;
  else if (kind == "renameerror") k = FileFaults::kRenameError;
  g_fault = Fault{k, part, skip};
}

}  // namespace

void FileFaults::Inject(Kind kind, const std::string& pathPart, int skip) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Marks the environment as read, so a later Check cannot replace the injected fault with
  // AGENT_FILE_FAULT.
  g_envRead = true;
  g_fault = Fault{kind, pathPart, skip};
}

void FileFaults::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_envRead = true;
  g_fault = Fault{};
}

void FileFaults::ConfigureFromEnvironment() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ReadEnvironment();
}

void FileFaults::SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = std::move(hook);
}

int FileFaults::Check(Op op, const std::string& path) {
  // The hook is copied under the lock and called without it, so a hook may itself call Inject,
  // Clear or SetHook without deadlock.
  Hook hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_hook;
  }
  if (hook) hook(op, path);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_envRead) ReadEnvironment();
  if (g_fault.kind == kNone) return 0;
  if (!g_fault.pathPart.empty() && path.find(g_fault.pathPart) == std::string::npos) return 0;
  int error = 0;
  switch (g_fault.kind) {
    // kDiskFull and kIoError fail every operation except open; kOpenError fails only open;
    // kRenameError fails only rename.
    case kDiskFull: error = op == kOpen ? 0 : ENOSPC; break;
    case kIoError: error = op == kOpen ? 0 : EIO; break;
    case kOpenError: error = op == kOpen ? EACCES : 0; break;
    case kRenameError: error = op == kRename ? EIO : 0; break;
    case kNone: break;
  }
  if (error == 0) return 0;
  // Only calls that would fail use up the skip count; matching paths on operations the kind
  // ignores leave it unchanged.
  if (g_fault.skip > 0) {
    --g_fault.skip;
    return 0;
  }
  return error;
}

}  // namespace csl
