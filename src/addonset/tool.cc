// Addonset's run: command line, directory checks, installation log, backup
// directory, the edit, roll-back and clean-up.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "addonset/addonset.h"
#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/logwriter.h"
#include "platform/client/sysinfo.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"

using I18NMessage::Message;
using I18NMessage::Parameter;

void formatDirectoryName(std::string& dir) {
  const char separator = VFileName().GetPathSeparator();
  if (dir.empty() || dir.back() != separator) dir.push_back(separator);
}

namespace addonset {
namespace {

const char* Component() { return msg_mod2str(kModule); }

std::string WithoutSeparator(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

// True when dir is inside parent (both canonical).
bool Inside(const std::string& dir, const std::string& parent) {
  if (parent == "/") return dir != "/";
  return dir.size() > parent.size() && dir.compare(0, parent.size(), parent) == 0 && dir[parent.size()] == '/';
}

// The node name is one directory level below the backup directory, and that
// directory is deleted at the end: a separator, "." or ".." in it would put
// the work directory elsewhere.
void WorkDirectoryName(char* name) {
  char* end = name + std::strlen(name);
  std::replace(name, end, '/', '_');
  if (std::all_of(name, end, [](char c) { return c == '.'; })) {
    std::replace(name, end, '.', '_');
    if (name == end) std::strcpy(name, "_");
  }
}

void PrintUsage() {
  std::fputs("To be used from installation only\n", stdout);
  std::fputs("Usage: Addonset [-r|-u] \"name\" \"installationDir\" \"backupDir\" \"logFileName\"\n", stdout);
  std::fputs("\n\nExample: \n     Addonset.exe -r \"CLUSTER\" \"C:\\Quorva\" \"C:\\Tmp\" \"install.xlog\"\n", stdout);
  std::fflush(stdout);
}

// A work folder of an earlier run is still there when that run's roll-back
// failed: it holds the only good copy of the file. It is moved aside under a
// time-stamped name (never replacing anything) and named in the log.
void SetAsideEarlierWorkFolder(const std::string& workDir) {
  const std::string work = WithoutSeparator(workDir);
  struct stat st;
  if (lstat(work.c_str(), &st) != 0 && errno == ENOENT) return;
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside = work + "." + stamp + (attempt == 0 ? "" : "-" + std::to_string(attempt));
    if (renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      Message::LogMsg(MSG_WORK_FOLDER_KEPT, Component(), I18NMessage::SEVERITY_WARNING, Parameter(work),
                      Parameter(aside));
      return;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  throw new VI18NError(kModule, MSG_WORK_FOLDER_STUCK, I18NMessage::SEVERITY_FATAL, Parameter(work),
                       Parameter(std::string(std::strerror(error))));
}

// Removes what this run left in the backup directory: the work directory,
// then the base directory when nothing else is in it. A failure is a warning.
void RemoveBackup(const std::string& baseDir, const std::string& workDir) {
  std::string failed;
  // sys_delete does not follow a link in place of the work directory.
  if (sys_delete(WithoutSeparator(workDir), false) < 0) failed = WithoutSeparator(workDir);
  const std::string base = WithoutSeparator(baseDir);
  if (failed.empty() && sys_isemptydir(base) == 1 && rmdir(base.c_str()) != 0 && errno != ENOENT &&
      errno != ENOTEMPTY) {
    failed = base;
  }
  if (!failed.empty()) {
    Message::LogMsg(MSG_REMOVE_BACKUP_FAILED, Component(), I18NMessage::SEVERITY_WARNING, Parameter(failed));
  }
}

}  // namespace

DirectoryConflict CheckDirectories(const std::string& installDir, const std::string& backupDir) {
  if (tq_stricmp(installDir.c_str(), backupDir.c_str()) == 0) return DirectoryConflict::kSame;
  const std::string backup = VString(CanonicalPath(backupDir)).MakeLower();
  const std::string install = VString(CanonicalPath(installDir)).MakeLower();
  if (backup.empty() || backup == "/") return DirectoryConflict::kBadBackup;
  if (install.empty() || backup == install) return DirectoryConflict::kSame;
  if (Inside(backup, install) || Inside(install, backup)) return DirectoryConflict::kNested;
  return DirectoryConflict::kNone;
}

int AddonsetMain(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-v") == 0) {
    std::printf(" Addonset version: %s\n", kVersion);
    std::printf("        TQC version: %d\n", kFileVersion);
    std::fflush(stdout);
    return 0;
  }
  if (argc < 6) {
    PrintUsage();
    return 1;
  }
  if (tq_stricmp(argv[1], "-r") == 0) {
    regType = 0;
  } else if (tq_stricmp(argv[1], "-u") == 0) {
    regType = 1;
  } else {
    PrintUsage();
    return 1;
  }

  plugName = argv[2];
  if (string2code(plugName) == Plugins::PLUGIN_NONE) {
    std::printf("ERROR: invalid Plug-in Name %s\n", plugName.c_str());
    std::fflush(stdout);
    return 1;
  }
  installationDir = argv[3];
  if (!installationDir.empty() && installationDir.back() == '\\') installationDir.pop_back();
  backupDir = argv[4];
  const std::string logFile = argv[5];
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += std::string(" \"") + argv[i] + "\"";

  clearBakFiles();
  std::string baseBackupDir;
  VI18NError caught;
  bool ok = false;
  try {
    formatDirectoryName(installationDir);
    formatDirectoryName(backupDir);

    // The backup directory must be neither the installation directory nor
    // inside it or around it, however spelled.
    switch (CheckDirectories(installationDir, backupDir)) {
      case DirectoryConflict::kNone: break;
      case DirectoryConflict::kBadBackup:
        std::printf("ERROR: invalid backup directory - %s\n", backupDir.c_str());
        std::fflush(stdout);
        return 1;
      case DirectoryConflict::kSame:
      case DirectoryConflict::kNested:
        std::printf("ERROR: backup directory cannot be the same as the installation directory - %s\n",
                    installationDir.c_str());
        std::fflush(stdout);
        return 1;
    }

    if (!qvccl::File::exists(installationDir)) dsk_credir(nullptr, installationDir, 0, 0, nullptr);
    batutil_LogOpen(installationDir.c_str(), logFile.c_str(), 1, false);

    // The tool owns only the per-computer work directory below the backup
    // directory; whatever else the backup directory holds stays untouched.
    if (int made = dsk_credir(nullptr, WithoutSeparator(backupDir), 0700, 0, nullptr); made < 0) {
      LogCause("create", WithoutSeparator(backupDir), -made);
      throw new VI18NError(kModule, MSG_CREATE_DIR_FAILED, I18NMessage::SEVERITY_FATAL, Parameter(backupDir));
    }
    sys_getnodename(agentName, sizeof agentName);
    WorkDirectoryName(agentName);
    const std::string workDir = backupDir + agentName + VFileName().GetPathSeparator();
    SetAsideEarlierWorkFolder(workDir);
    baseBackupDir = backupDir;
    backupDir = workDir;

    upgrade();
    ok = true;
  } catch (VI18NError* e) {
    if (e != nullptr) {
      caught = *e;
      delete e;
    }
  } catch (VI18NError& e) {
    caught = e;
  } catch (...) {
  }

  bool keepBackup = false;
  if (!ok) {
    if (!caught.IsError()) caught = VI18NError(kModule, MSG_UNKNOWN_FAILURE, I18NMessage::SEVERITY_ERROR);
    if (Message* message = caught.GetMessage()) {
      Message::LogMsg(*message);
    } else {
      caught.LogShow();
    }
    // A failed roll-back leaves the only good copy in the backup directory
    // (message 7943 names it): it stays.
    keepBackup = !rollback();
  }
  if (!baseBackupDir.empty() && !keepBackup) RemoveBackup(baseBackupDir, backupDir);

  if (ok) {
    Message::LogMsg(MSG_RUN_SUCCEEDED, Component(), I18NMessage::SEVERITY_INFO);
  } else {
    Message::LogMsg(MSG_RUN_FAILED, Component(), I18NMessage::SEVERITY_FATAL);
    Message::LogMsg(MSG_COMMAND_LINE, Component(), I18NMessage::SEVERITY_INFO, Parameter(commandLine));
  }
  batutil_FlushLog();
  batutil_LogClose();
  clearBakFiles();
  // A log that could not be written leaves the installer nothing to read:
  // say why where it can be seen.
  if (int error = batutil_LogError(); error < 0) {
    const std::string path = !logFile.empty() && logFile[0] == '/' ? logFile : installationDir + logFile;
    std::fprintf(stderr, "Addonset: cannot write the installation log %s: %s\n", path.c_str(),
                 std::strerror(-error));
    std::fflush(stderr);
  }
  return ok ? 0 : 1;
}

}  // namespace addonset
