/*
 * Loads a backup plug-in library and drives its selection list, backup and browse adapters the way
 * the agent would, printing what each one hands out. Run either renders a message log or hands the
 * options to a Runner. The Runner loads the token configuration, the optional hook library and the
 * plug-in, in that order, and routes the plug-in's message records through a record logger. It
 * then runs the selection list, one backup for each selection and the browse on a single factory.
 * Each backup reads every object the plug-in names completely, optionally copying it below
 * --output, before asking for the next one. Any Error call marks the run failed without stopping
 * it, and the exit status is set from that mark.
 */
#include "host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "hook.h"
#include "messages/message.h"
#include "messages/message_parser.h"
#include "messages/translator.h"
#include "oracle/backup_adapter.h"
#include "oracle/connection_info.h"
#include "oracle/plugin_exception.h"
#include "platform/client/records.h"
#include "platform/plugins/agent_services.h"
#include "platform/plugins/loader.h"
#include "platform/plugins/plugins.h"
#include "record_logger.h"
#include "request.h"

namespace agenthost {

namespace {

using Plugins::IBackup;
using Plugins::IBrowse;
using Plugins::IFactory;
using Plugins::ISelectionList;

// Accepts only a whole, non-negative decimal that fills the text: "12x", "-3", "" and values that
// overflow long are rejected, and out is left untouched then.
bool ParseCount(const char* text, long* out) {
  if (!text || !*text) return false;
  // strtol reports overflow only through errno (ERANGE), so errno must be cleared before the call.
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 0) return false;
  *out = v;
  return true;
}

// The message catalogs the build compiles (tools/lngc); a message whose
// number none of them holds is shown by its number alone.
#ifndef AGENT_HOST_LANGUAGES_DIR
#define AGENT_HOST_LANGUAGES_DIR ""
#endif

I18NTranslation::I18NStringTranslator& Catalogs() {
  // Built once on first use and never freed; initializing a function-local static is thread-safe
  // in C++11.
  static I18NTranslation::I18NStringTranslator* translator = [] {
    auto* t = I18NTranslation::I18NStringTranslator::CreateI18NStringTranslator();
    t->Initialize(AGENT_HOST_LANGUAGES_DIR);
    return t;
  }();
  return *translator;
}

// "message N" with ": TEXT" when a catalog has the text.
std::string MessageWithText(int number, const std::string& text) {
  // For example (42, "") gives "message 42" and (42, "Disk full") gives "message 42: Disk full".
  return "message " + std::to_string(number) + (text.empty() ? std::string() : ": " + text);
}

// What went wrong inside a call of the plug-in.
std::string DescribeCurrentException() {
  try {
    // Rethrows the exception being handled, so this may only be called from inside a catch block;
    // the first handler whose type matches describes it.
    throw;
  } catch (const Plugins::I18NPluginException& e) {
    const I18NMessage::Message& m = e.GetMessage();
    return "a plug-in exception: message " + std::to_string(m.GetId()) + ", severity " +
           I18NMessage::Message::ToSeverityChar(m.GetSeverity()) + ": " + e.what();
  } catch (const Plugins::PluginException& e) {
    return "a plug-in exception of severity " + std::to_string(e.GetSeverity()) +
           (e.GetText().empty() ? std::string() : ": " + e.GetText());
  } catch (const std::exception& e) {
    return std::string("an exception: ") + e.what();
  } catch (...) {
    return "an exception of a type the host does not know";
  }
}

// Why a backup that the plug-in failed without logging a cause could not
// start, as far as the selection and the configuration show it: an Oracle
// selection ("$ORA$:" and a database, as the plug-in reads it) must name a
// configured database. Empty when they show nothing wrong.
std::string StartCause(const std::string& spec, Plugins::ICfgService* config) {
  // For example the spec "$ORA$:ORCL" gives the database "ORCL". Only the first occurrence of the
  // prefix is erased, wherever it stands in the spec.
  const std::string prefix = OraclePlugin::ORA_SQLPREFIX;
  std::string database = spec;
  const size_t at = database.find(prefix);
  // Without the prefix the spec is no Oracle selection, and nothing can be said about it.
  if (at == std::string::npos) return std::string();
  database.erase(at, prefix.size());
  OraclePlugin::oci_ptr_vector connections;
  try {
    OraclePlugin::OracleConnectionInfoLoader::load(config, nullptr, connections);
  } catch (...) {
    return "the configured connections cannot be read";
  }
  std::string configured;
  for (const OraclePlugin::OracleConnectionInfo* info : connections) {
    // Database names must match exactly; the first match means the configuration shows nothing
    // wrong.
    if (info->databaseName == database) return std::string();
    configured += (configured.empty() ? "\"" : ", \"") + info->databaseName + "\"";
  }
  // With "A" and "B" configured this reads '... (configured: "A", "B")'; with none it reads "(none
  // is)".
  return "no connection of the database \"" + database + "\" is configured (" +
         (configured.empty() ? std::string("none is") : "configured: " + configured) + ")";
}

// The hook library and the functions found in it.
class Hook {
 public:
  ~Hook() {
    // Every function pointer found in the library is invalid once it is closed.
    if (m_handle) dlclose(m_handle);
  }
  bool Open(const Options& o, std::string* error) {
    if (o.hook.empty()) return true;
    // dlopen searches the library paths for a name without a slash, so "hook.so" becomes
    // "./hook.so" and is loaded from the current directory.
    std::string exact = o.hook.find('/') == std::string::npos ? "./" + o.hook : o.hook;
    // RTLD_NOW resolves every symbol now, so a missing dependency fails here and not in the middle
    // of a backup.
    m_handle = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
      const char* e = dlerror();
      *error = "cannot load hook library " + o.hook + ": " + (e ? e : "unknown error");
      return false;
    }
    m_check = reinterpret_cast<AgentHostCheckFunction>(dlsym(m_handle, o.checkFunction.c_str()));
    m_finish = reinterpret_cast<AgentHostFinishFunction>(dlsym(m_handle, kAgentHostFinish));
    m_beforeDelete = reinterpret_cast<AgentHostFinishFunction>(dlsym(m_handle, kAgentHostBeforeDelete));
    m_logger = reinterpret_cast<AgentHostLoggerFunction>(dlsym(m_handle, kAgentHostLogger));
    // Each hook function is optional, so a missing default check is fine, but a check function
    // named by another name must exist.
    if (!m_check && o.checkFunction != kAgentHostCheck) {
      *error = "hook library " + o.hook + " does not export " + o.checkFunction;
      return false;
    }
    return true;
  }
  AgentHostCheckFunction check() const { return m_check; }
  AgentHostFinishFunction finish() const { return m_finish; }
  AgentHostFinishFunction beforeDelete() const { return m_beforeDelete; }
  AgentHostLoggerFunction logger() const { return m_logger; }

 private:
  void* m_handle = nullptr;
  AgentHostCheckFunction m_check = nullptr;
  AgentHostFinishFunction m_finish = nullptr;
  AgentHostFinishFunction m_beforeDelete = nullptr;
  AgentHostLoggerFunction m_logger = nullptr;
};

// The object's path below the output folder; false for a name the host will
// not write (relative, or climbing out with "..").
bool OutputPath(const std::string& root, const std::string& name, std::string* out, std::string* why) {
  // For example the root "/out" and the name "/var//lib/./x" give "/out/var/lib/x". Empty and "."
  // parts are dropped, and ".." is refused anywhere in the name.
  if (name.empty() || name[0] != '/') {
    *why = "not an absolute path";
    return false;
  }
  std::string rel;
  std::stringstream parts(name);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      *why = "contains \"..\"";
      return false;
    }
    rel += "/" + part;
  }
  *out = root + rel;
  return true;
}

// Creates the folder and its missing parents.
bool MakeDirectories(const std::string& path, std::string* why) {
  // "/out/a" splits into "", "out" and "a", building "", "/out" and "/out/a". The empty first part
  // keeps the leading slash and is never created itself.
  std::string partial;
  std::stringstream parts(path);
  std::string part;
  bool first = true;
  while (std::getline(parts, part, '/')) {
    partial += first ? part : "/" + part;
    first = false;
    if (part.empty()) continue;
    // EEXIST is accepted so that existing folders are reused; the stat below then catches an
    // existing file in the way.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = "cannot create " + partial + ": " + strerror(errno);
      return false;
    }
    struct stat st;
    if (stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = "cannot create " + partial + ": not a directory";
      return false;
    }
  }
  return true;
}

// error is non-empty exactly when ok is false; size counts the bytes read, even for a read that
// failed.
struct ReadResult {
  bool ok = false;
  bool directory = false;
  uint64_t size = 0;
  std::string error;
};

// Reads the object completely, copying it below the output folder when
// there is one.
ReadResult ReadObject(const std::string& name, const std::string& outputRoot) {
  ReadResult r;
  std::string target, why;
  // The name is checked before the stat, so an unsafe name is refused even when the object does
  // not exist.
  if (!outputRoot.empty() && !OutputPath(outputRoot, name, &target, &why)) {
    r.error = "refusing to copy " + name + ": " + why;
    return r;
  }
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    r.error = "cannot read " + name + ": " + strerror(errno);
    return r;
  }
  if (S_ISDIR(st.st_mode)) {
    r.directory = true;
    if (!target.empty() && !MakeDirectories(target, &r.error)) return r;
    r.ok = true;
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.error = "cannot read " + name + ": not a regular file";
    return r;
  }
  // Should the path have become a FIFO after the stat, O_NONBLOCK keeps the open from waiting for
  // a writer.
  int in = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    r.error = "cannot read " + name + ": " + strerror(errno);
    return r;
  }
  int out = -1;
  if (!target.empty()) {
    // The folder holding the copy, e.g. "/out/var" for "/out/var/x"; target always holds a slash
    // here because the name was absolute.
    std::string parent = target.substr(0, target.rfind('/'));
    if (!MakeDirectories(parent, &r.error)) {
      close(in);
      return r;
    }
    // O_NOFOLLOW refuses a symbolic link in place of the copy, and O_TRUNC overwrites an earlier
    // copy.
    out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      r.error = "cannot write " + target + ": " + strerror(errno);
      close(in);
      return r;
    }
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    // A read interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = "cannot read " + name + ": " + strerror(errno);
      break;
    }
    if (n == 0) {
      r.ok = true;
      break;
    }
    r.size += static_cast<uint64_t>(n);
    // Short writes are repeated until all n bytes are out. Without a copy (out < 0) the loop never
    // runs, and the object is only read and counted.
    for (ssize_t done = 0; out >= 0 && done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        r.error = "cannot write " + target + ": " + strerror(errno);
        break;
      }
      done += w;
    }
    // A write error also ends the read loop.
    if (!r.error.empty()) break;
  }
  close(in);
  // Closing may report a write that failed late. It is only reported when the read succeeded, so
  // the first error is the one kept.
  if (out >= 0 && close(out) != 0 && r.ok) {
    r.ok = false;
    r.error = "cannot write " + target + ": " + strerror(errno);
  }
  // An object read to its end whose copy failed still ends not ok.
  if (!r.error.empty()) r.ok = false;
  return r;
}

// One run of the plug-in; Run must be called once, and the members share the run's state across
// the selection, backup and browse steps.
class Runner {
 public:
  // The trace goes straight to stderr, not to err_.
  Runner(const Options& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err), trace_(stderr) {}

  int Run();

 private:
  // Only marks the run failed; each caller decides whether to go on.
  void Error(const std::string& line) {
    err_ << "agent-host: " << line << "\n";
    failed_ = true;
  }
  // After a backup that failed before naming an object with no cause logged
  // but the failure itself: the selection and what is wrong with it.
  void ExplainStart(Plugins::Adapter* adapter, const std::string& spec);
  bool RunSelection(std::vector<std::string>* specs);
  bool RunBackup(const std::string& spec);
  bool RunBrowse();
  // Prints the adapter's cached error; true when there is one.
  bool ReportCachedError(Plugins::Adapter* adapter, const char* what);
  void Check(const std::string& name, uint64_t size);
  void Finish();
  // The hook's look at the database before the adapter is deleted; printed,
  // never a failure (the adapter's destruction may still put things right).
  void BeforeDelete();

  const Options& o_;
  std::ostream& out_;
  std::ostream& err_;
  Plugins::TokenFileConfig config_;
  Plugins::SimpleLogService log_;
  Plugins::StreamTrace trace_;
  Plugins::CountingProgress progress_;
  Hook hook_;  // these two outlive the plug-in, which may hold their logger
  RecordFileLogger recordLogger_;
  // Members are destroyed in reverse order, so the plug-in library goes before the hook and the
  // record logger it may still use; declaring it above them would break that.
  Plugins::PluginLibrary library_;
  IFactory* factory_ = nullptr;
  bool failed_ = false;
  // Cleared at the start of each backup, so ExplainStart sees only that backup's records.
  std::vector<int> logged_;  // numbers of the warnings and errors the plug-in logged
  bool seesRecords_ = true;  // false while a hook's logger takes them
};

int Runner::Run() {
  std::string error;
  // Each step before the factory exists ends the run at once, because nothing later can work
  // without it.
  if (!config_.Load(o_.tokens, &error)) {
    Error(error);
    return kExitFailed;
  }
  for (const std::string& w : config_.Warnings()) err_ << "agent-host: warning: " << w << "\n";
  if (!hook_.Open(o_, &error)) {
    Error(error);
    return kExitFailed;
  }
  if (!library_.Open(o_.plugin, &error)) {
    Error(error);
    return kExitFailed;
  }
  out_ << "plug-in: " << o_.plugin << " version " << library_.Version() << "\n";
  if (!library_.CheckVersion(o_.agentVersion, &error)) {
    Error(error);
    return kExitFailed;
  }
  // The plug-in's warnings and errors are printed with their text, so the
  // cause of a failure shows before the failure itself.
  recordLogger_.SetEcho([this](const std::string& record) {
    // GetTranslation splits the record into its number, severity and text. Every number is kept in
    // logged_ for ExplainStart.
    int number = 0;
    I18NMessage::MessageSeverity severity{};
    std::string text;
    Catalogs().GetTranslation(record, number, severity, text);
    logged_.push_back(number);
    err_ << "agent-host: plug-in " << (severity >= I18NMessage::SEVERITY_ERROR ? "error" : "warning") << ", "
         << MessageWithText(number, text) << "\n";
  });
  // The record logger is the default. A hook logger replaces it, and then neither the echo nor
  // logged_ sees any record.
  log_.setLogger(&recordLogger_);
  if (!o_.logPath.empty()) {
    if (hook_.logger()) {
      log_.setLogger(static_cast<I18NMessage::Logger*>(hook_.logger()(o_.logPath.c_str())));
      seesRecords_ = false;
    } else if (!recordLogger_.Open(o_.logPath, &error)) {
      Error(error);
      return kExitFailed;
    }
  }

  try {
    factory_ = library_.NewFactory();
  } catch (...) {
    Error("getFactory2 failed: " + DescribeCurrentException());
    return kExitFailed;
  }
  if (!factory_) {
    Error("plug-in " + o_.plugin + " gave no factory");
    return kExitFailed;
  }
  // When none of the three is named, all three run.
  bool all = !o_.selection && !o_.backup && !o_.browse;
  try {
    factory_->initialize(&log_);
    factory_->initializeTrace(&config_, o_.trace ? &trace_ : nullptr);

    std::vector<std::string> specs;
    if (!o_.spec.empty()) specs.push_back(o_.spec);
    // Without --spec the backup takes the selection list's include items,
    // as the agent does.
    if (all || o_.selection || (o_.backup && o_.spec.empty())) RunSelection(o_.spec.empty() ? &specs : nullptr);
    if (all || o_.backup) {
      if (specs.empty()) Error("nothing to back up: the selection list gave no include item and no --spec was given");
      for (const std::string& spec : specs) RunBackup(spec);
      // The final hook check runs once, after every backup.
      Finish();
    }
    if (all || o_.browse) RunBrowse();

    // An exception skips terminateTrace and terminate, but the factory is still deleted below.
    factory_->terminateTrace();
    factory_->terminate();
  } catch (...) {
    Error("factory call failed: " + DescribeCurrentException());
  }
  delete factory_;
  factory_ = nullptr;
  return failed_ ? kExitFailed : kExitOk;
}

bool Runner::RunSelection(std::vector<std::string>* specs) {
  ISelectionList* list = factory_->newSelectionList();
  // A plug-in without this adapter is no failure.
  if (!list) {
    out_ << "selection: the plug-in has no selection list adapter\n";
    return true;
  }
  bool ok = true;
  try {
    list->initialize(Plugins::SELECTION_BACKUP, &config_, &log_);
    Plugins::SelectionItem item{};
    for (bool first = true; list->getNextIncludeItem(first, &item, nullptr); first = false) {
      // The item's buffer is fixed-size and filled by the plug-in, so it is terminated before
      // being printed.
      item.selection[sizeof item.selection - 1] = '\0';
      out_ << "selection: include \"" << item.selection << "\"\n";
      if (specs) specs->push_back(item.selection);
    }
    for (bool first = true; list->getNextExcludeItem(first, &item, nullptr); first = false) {
      item.selection[sizeof item.selection - 1] = '\0';
      out_ << "selection: exclude \"" << item.selection << "\"\n";
    }
    list->terminate();
  } catch (...) {
    Error("selection list failed: " + DescribeCurrentException());
    ok = false;
  }
  // Reached after an exception too, so the adapter is always handed back to the factory.
  factory_->deleteSelectionList(list);
  return ok;
}

void Runner::Check(const std::string& name, uint64_t size) {
  std::string why;
  bool holds = true;
  // The built-in check runs first; the hook is asked only when that check holds, and its message
  // then replaces the reason.
  if (o_.check) holds = o_.check(name, size, &why);
  if (holds && hook_.check()) {
    char message[1024] = "";
    holds = hook_.check()(name.c_str(), size, o_.hookArg.c_str(), message, sizeof message) == 0;
    // In case the hook filled the whole buffer without a terminating NUL.
    message[sizeof message - 1] = '\0';
    why = message;
  }
  if (!holds) Error("check failed for " + name + ": " + (why.empty() ? "no reason given" : why));
}

void Runner::Finish() {
  if (!hook_.finish()) return;
  char message[1024] = "";
  int r = hook_.finish()(o_.hookArg.c_str(), message, sizeof message);
  message[sizeof message - 1] = '\0';
  // Non-zero fails the run, with or without a message; zero prints only a non-empty message.
  if (r != 0) {
    Error(std::string("final check failed: ") + (message[0] ? message : "no reason given"));
  } else if (message[0]) {
    out_ << "final check: " << message << "\n";
  }
}

void Runner::BeforeDelete() {
  if (!hook_.beforeDelete()) return;
  char message[1024] = "";
  int r = hook_.beforeDelete()(o_.hookArg.c_str(), message, sizeof message);
  message[sizeof message - 1] = '\0';
  // Never calls Error: a non-zero result is only labelled "not yet:".
  out_ << "before deleting the adapter: " << (r == 0 ? "" : "not yet: ") << message << "\n";
}

bool Runner::ReportCachedError(Plugins::Adapter* adapter, const char* what) {
  if (!adapter->HasCachedError()) return false;
  const int number = adapter->cached_error_message_id();
  Error(std::string(what) + ": cached error (module " + std::to_string(adapter->cached_error_module()) +
        ", severity " + std::to_string(adapter->cached_error_severity()) +
        "): " + MessageWithText(number, number > 0 ? Catalogs().Translate(number) : std::string()));
  return true;
}

void Runner::ExplainStart(Plugins::Adapter* adapter, const std::string& spec) {
  const int failure = adapter->cached_error_message_id();
  // Returns as soon as one logged number differs from the failure's. Logged {1234, 1234} with
  // failure 1234 goes on; {1234, 77} returns.
  for (int number : logged_) {
    if (number != failure) return;  // the plug-in named a cause of its own
  }
  const std::string why = StartCause(spec, &config_);
  // With the records taken by a hook logger, the plug-in may have logged a cause the host never
  // saw, so nothing is claimed.
  if (why.empty() && !seesRecords_) return;
  Error("backup: the selection handed out, \"" + spec + "\", " +
        (why.empty() ? std::string("failed before its first object and the plug-in logged no cause")
                     : "cannot start: " + why));
}

bool Runner::RunBackup(const std::string& spec) {
  IBackup* backup = factory_->newBackup();
  if (!backup) {
    Error("the plug-in has no backup adapter");
    return false;
  }
  out_ << "backup: " << spec << "\n";
  // The request is destroyed only at return, after the adapter has been deleted.
  HostRequest request(o_.saveset);
  logged_.clear();
  uint64_t objects = 0, files = 0, directories = 0, bytes = 0;
  bool dropped = false, aborted = false;
  bool ok = true;
  if (!o_.output.empty()) {
    std::string why;
    // The output folder is made before the adapter is initialized; on failure the adapter is
    // handed back untouched.
    if (!MakeDirectories(o_.output, &why)) {
      Error(why);
      factory_->deleteBackup(backup);
      return false;
    }
  }
  try {
    backup->initialize(&config_, &log_, &progress_);
    backup->backupInit(request.get());
    backup->logHeader();
    for (bool first = true;; first = false) {
      std::string* name = nullptr;
      // Passes the longest name the host accepts; the plug-in sets the name, its length and the
      // record.
      unsigned length = o_.maxName;
      full_pth* record = nullptr;
      if (!backup->getNextBackupObject(first, spec.c_str(), &name, &length, &record)) break;
      if (!name) {
        Error("getNextBackupObject answered true without a name");
        ok = false;
        break;
      }
      // substr stops at the end of the string if length is larger than the name.
      std::string object = name->substr(0, length);
      // A name longer than the host accepts comes cut; the record keeps the
      // whole path, which is what the host reads.
      if (record && !record->blocks.empty() && record->blocks[0].path.size() > object.size() &&
          record->blocks[0].path.compare(0, object.size(), object) == 0) {
        out_ << "note: name cut to " << object.size() << " characters: " << object << "\n";
        object = record->blocks[0].path;
      }
      ++objects;
      Plugins::ObjectInfo* info = nullptr;
      if (backup->canProcess(object.c_str(), &info) == 0)
        out_ << "note: the plug-in does not claim " << object << "\n";
      // The plug-in's object info is handed back whenever it gave one, claimed or not.
      if (info) backup->releaseMemory(info);
      progress_.objectStarted(object.c_str());

      // The agent reads the whole object before it asks for the next name.
      ReadResult r = ReadObject(object, o_.output);
      if (!r.ok) {
        Error(r.error);
        // A failed read is reported to the plug-in and the backup goes on with the next object.
        backup->backupStreamError(object.c_str());
      } else if (r.directory) {
        ++directories;
        out_ << objects << "  " << object << "  directory\n";
      } else {
        ++files;
        bytes += r.size;
        progress_.bytesProcessed(r.size);
        out_ << objects << "  " << object << "  " << r.size << " bytes  total " << bytes << "\n";
      }
      // Runs for every object, failed reads included, with the bytes actually read.
      Check(object, r.size);
      // 0 turns the progress lines off; 100 prints at objects 100, 200 and so on.
      if (o_.progressEvery && objects % o_.progressEvery == 0)
        out_ << "progress: " << objects << " objects, " << bytes << " bytes\n";

      // With --abort-after 3 the third object ends the loop after backupAbort; totals, footer and
      // backupEnd are skipped, but terminate still runs.
      if (o_.abortAfter > 0 && objects == static_cast<uint64_t>(o_.abortAfter)) {
        out_ << "backup: aborting after " << objects << " objects\n";
        aborted = true;
        backup->backupAbort();
        break;
      }
      // Neither backupAbort nor terminate is called, so only the adapter's destruction is left to
      // clean up.
      if (o_.dropAfter > 0 && objects == static_cast<uint64_t>(o_.dropAfter)) {
        out_ << "backup: deleting the adapter after " << objects << " objects without backupAbort\n";
        dropped = true;
        break;
      }
    }
    if (!dropped && !aborted) {
      backup->logTotals();
      backup->logFooter();
      backup->backupEnd();
    }
  } catch (...) {
    Error("backup failed: " + DescribeCurrentException());
    ok = false;
  }
  out_ << "backup: " << objects << " objects (" << files << " files, " << directories << " directories), " << bytes
       << " bytes\n";
  if (ReportCachedError(backup, "backup")) {
    ok = false;
    // A start failure is only explained when no object was named.
    if (objects == 0) ExplainStart(backup, spec);
  }
  if (!dropped) {
    try {
      backup->terminate();
    } catch (...) {
      Error("backup terminate failed: " + DescribeCurrentException());
      ok = false;
    }
  }
  // Runs after every backup, dropped ones included, just before the adapter is deleted.
  BeforeDelete();
  try {
    factory_->deleteBackup(backup);
  } catch (...) {
    Error("deleteBackup failed: " + DescribeCurrentException());
    ok = false;
  }
  return ok;
}

bool Runner::RunBrowse() {
  IBrowse* browse = factory_->newBrowse();
  if (!browse) {
    out_ << "browse: the plug-in has no browse adapter\n";
    return true;
  }
  bool ok = true;
  try {
    browse->initialize(&config_, &log_, BackupBrowseType::DEFAULT);
    Plugins::SERVER_INFO server{};
    for (bool first = true; browse->getNextServer(first, &server); first = false) {
      server.name[sizeof server.name - 1] = '\0';
      out_ << "browse: server " << server.name << "\n";
    }
    long count = 0;
    // Listing starts at the empty path. The cap of 100000 ends the loop even if the plug-in never
    // returns null.
    for (bool first = true; Plugins::BROWSE_INFO* info = browse->getNextObject(first, ""); first = false) {
      out_ << "browse: object " << info->getName() << "\n";
      if (++count >= 100000) break;
    }
    out_ << "browse: " << count << " objects\n";
    browse->terminate();
  } catch (...) {
    Error("browse failed: " + DescribeCurrentException());
    ok = false;
  }
  // Runs after an exception too, so a cached error is reported either way.
  if (ReportCachedError(browse, "browse")) ok = false;
  factory_->deleteBrowse(browse);
  return ok;
}

// --render-log: each record of a message log (as --log writes them) as the
// catalogs' display line, one a line.
int RenderLog(const std::string& path, std::ostream& out, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "agent-host: cannot read message log " << path << ": " << strerror(errno) << "\n";
    return kExitFailed;
  }
  I18NMessage::MessageParser parser;
  for (std::string line; std::getline(in, line);) {
    // Lines of only spaces, tabs or carriage returns are skipped.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::unique_ptr<I18NMessage::Message> message(parser.FromString(line));
    Catalogs().Translate(message.get(), false);
    out << Catalogs().GetResult() << "\n";
  }
  // bad() tells a read error from the normal end of the file.
  if (in.bad()) {
    err << "agent-host: cannot read message log " << path << ": " << strerror(errno) << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::string Usage() {
  return "usage: agent-host --plugin FILE --tokens FILE [--selection] [--backup] [--browse]\n"
         "                  [--spec SPEC] [--saveset NAME] [--output DIR] [--max-name N]\n"
         "                  [--abort-after N | --drop-after N] [--progress N]\n"
         "                  [--hook LIB [--check-function NAME] [--hook-arg TEXT] [--log FILE]]\n"
         "                  [--agent-version VERSION] [--trace]\n"
         "       agent-host --render-log FILE\n"
         "Runs the selection list, the backup and the browse of a plug-in (all three\n"
         "when none is named); --render-log prints the records of a message log\n"
         "(--log) as text. Exit status: 0 success, 1 failure, 2 bad command line.\n";
}

bool ParseCommandLine(int argc, char** argv, Options* o, bool* help, std::string* error) {
  *help = false;
  // value consumes the next argument and advances i; count adds the number check. Either one fails
  // on a missing value.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    auto count = [&](long* into) {
      std::string text;
      if (!value(&text)) return false;
      if (!ParseCount(text.c_str(), into)) {
        *error = arg + " needs a number, not \"" + text + "\"";
        return false;
      }
      return true;
    };
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      *help = true;
      // --help ends parsing at once, so later arguments are not checked.
      return true;
    } else if (arg == "--plugin") {
      if (!value(&o->plugin)) return false;
    } else if (arg == "--tokens") {
      if (!value(&o->tokens)) return false;
    } else if (arg == "--output") {
      if (!value(&o->output)) return false;
    } else if (arg == "--spec") {
      if (!value(&o->spec)) return false;
    } else if (arg == "--saveset") {
      if (!value(&o->saveset)) return false;
    } else if (arg == "--agent-version") {
      if (!value(&o->agentVersion)) return false;
    } else if (arg == "--hook") {
      if (!value(&o->hook)) return false;
    } else if (arg == "--check-function") {
      if (!value(&o->checkFunction)) return false;
    } else if (arg == "--hook-arg") {
      if (!value(&o->hookArg)) return false;
    } else if (arg == "--log") {
      if (!value(&o->logPath)) return false;
    } else if (arg == "--render-log") {
      if (!value(&o->renderLog)) return false;
      // --render-log must stand alone with its file: "agent-host --render-log FILE".
      if (argc != 3) {
        *error = "--render-log takes no other argument";
        return false;
      }
    } else if (arg == "--selection") {
      o->selection = true;
    } else if (arg == "--backup") {
      o->backup = true;
    } else if (arg == "--browse") {
      o->browse = true;
    } else if (arg == "--trace") {
      o->trace = true;
    } else if (arg == "--abort-after") {
      if (!count(&o->abortAfter)) return false;
    } else if (arg == "--drop-after") {
      if (!count(&o->dropAfter)) return false;
    } else if (arg == "--progress") {
      if (!count(&n)) return false;
      o->progressEvery = static_cast<unsigned long>(n);
    } else if (arg == "--max-name") {
      if (!count(&n)) return false;
      // The upper bound matters where long is wider than unsigned; 0 is refused.
      if (n < 1 || n > UINT_MAX) {
        *error = "--max-name needs a number from 1";
        return false;
      }
      o->maxName = static_cast<unsigned>(n);
    } else {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  // Rendering a log needs neither a plug-in nor tokens.
  if (!o->renderLog.empty()) return true;
  if (o->plugin.empty()) {
    *error = "--plugin is required";
    return false;
  }
  if (o->tokens.empty()) {
    *error = "--tokens is required";
    return false;
  }
  // 0 means off, so only both being set is refused.
  if (o->abortAfter > 0 && o->dropAfter > 0) {
    *error = "--abort-after and --drop-after exclude each other";
    return false;
  }
  return true;
}

int Run(const Options& options, std::ostream& out, std::ostream& err) {
  // A log rendering never loads a plug-in.
  if (!options.renderLog.empty()) return RenderLog(options.renderLog, out, err);
  Runner runner(options, out, err);
  return runner.Run();
}

}  // namespace agenthost
