// Plug-in slots of the global configuration file: backup copy, edit,
// roll-back.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "addonset/addonset.h"
#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/client/atomicfile.h"
#include "platform/client/binarystream.h"
#include "platform/client/files_constants.h"
#include "platform/client/filename.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"

using I18NMessage::Message;
using I18NMessage::Parameter;

std::string plugName;
std::string installationDir;
std::string backupDir;
int regType = 0;
char agentName[64] = {};
VPtrArray bakFiles;
const std::string TXT_GLOBAL_FILE_HEADER =
    "// Automatically Generated File\r\n"
    "// *** Do NOT manually edit this file ***\r\n"
    "//\r\n"
    "// Global Configuration File\r\n"
    "// -----------------------------------\r\n"
    "\r\n";

namespace {

using BakPair = std::pair<VFileName, VFileName>;

constexpr int kNameKey = 13110;
constexpr int kDescriptionKey = 13120;
constexpr int kDllKey = 13180;
constexpr int kFirstSlotKey = 13100;
constexpr int kLastSlotKey = 13200;
constexpr int kObsoleteKey = 15;
constexpr unsigned long kCopyBlock = 4096;

const char* Component() { return msg_mod2str(addonset::kModule); }

[[noreturn]] void Throw(int number, I18NMessage::MessageSeverity severity, const std::string& parameter) {
  throw new VI18NError(addonset::kModule, number, severity, Parameter(parameter));
}

// A failure of the copy that carries no catalog message: what was done, to
// which path, and the system's error number.
struct CopyFailure {
  std::string verb;
  std::string path;
  int error;
};

[[noreturn]] void CopyFailed(const std::string& verb, const std::string& path, int error = 0) {
  if (error == 0) error = errno != 0 ? errno : EIO;
  QVTRACE(csl::tFILE, "backupFile: cannot %s %s", verb.c_str(), path.c_str());
  throw CopyFailure{verb, path, error};
}

// throughLink: a target that is a symbolic link keeps it (the roll-back,
// which writes where the save wrote); else the target itself is replaced
// (the backup copy, whose work folder is no place to follow links from).
void CopyFile(const std::string& srcDir, const std::string& name, const std::string& dstDir, bool throughLink) {
  const std::string source = srcDir + name;
  if (!doesFileExist(source.c_str())) return;

  VBinaryStream in;
  errno = 0;
  if (!in.Open(source.c_str(), VBinaryStream::READ)) CopyFailed("open", source);
  struct stat st;
  if (fstat(fileno(in.GetFile()), &st) != 0) CopyFailed("read", source);
  if (!S_ISREG(st.st_mode)) CopyFailed("copy", source, EINVAL);

  // The copy of the global configuration holds protected values: the
  // directory is readable by its owner only.
  if (int made = dsk_credir(nullptr, dstDir, 0700, 0, nullptr); made < 0) {
    addonset::LogCause("create", dstDir, -made);
    Throw(addonset::MSG_CREATE_DIR_FAILED, I18NMessage::SEVERITY_ERROR, dstDir);
  }

  // Written beside the target and renamed over it, so that a target is
  // never left half written. Through a link, the target is the file the
  // link ends at, as for a save of it, and a link to anything but a
  // regular file is refused before anything is written. The temporary
  // file is new (nothing of its name is followed), named as the save's
  // own, so that the leftover sweeps know it.
  std::string target = dstDir + name;
  errno = 0;
  if (const char* refused = nullptr; throughLink && !csl::SaveTarget(dstDir + name, &target, &refused)) {
    const int error = errno;
    if (refused != nullptr) QVTRACE(csl::tFILE, "backupFile: %s%s ends at %s", dstDir.c_str(), name.c_str(), refused);
    CopyFailed("replace", dstDir + name, error);
  }
  const std::string temp = csl::AtomicTempPath(target);
  VBinaryStream out;
  errno = 0;
  if (!out.Open(temp.c_str(), VBinaryStream::CREATE_NEW)) CopyFailed("create", temp);
  try {
    if (fchmod(fileno(out.GetFile()), st.st_mode & 07777) != 0) CopyFailed("set the mode of", temp);
    char buffer[kCopyBlock];
    unsigned long long copied = 0;
    for (;;) {
      unsigned long n = in.ReadRawData(buffer, kCopyBlock);
      if (n == 0) break;
      try {
        out.WriteRawData(buffer, n);
      } catch (const VError& e) {
        CopyFailed("write", temp, e.GetCode() > 0 ? e.GetCode() : EIO);
      }
      copied += n;
    }
    if (std::ferror(in.GetFile())) CopyFailed("read", source);
    // A file that changed its length while it was copied is not a copy.
    if (copied != static_cast<unsigned long long>(st.st_size)) CopyFailed("copy", source, EAGAIN);
    errno = 0;
    if (std::fflush(out.GetFile()) != 0 || fsync(fileno(out.GetFile())) != 0) CopyFailed("write", temp);
    if (int closed = out.Close(); closed < 0) CopyFailed("write", temp, -closed);
    if (int renamed = sys_rename(temp, target); renamed < 0) CopyFailed("replace", target, -renamed);
  } catch (...) {
    out.Close();
    unlink(temp.c_str());
    throw;
  }
  in.Close();
}

}  // namespace

VString string2pluginName(const VString& name) {
  VString result;
  if (name.empty()) return result;
  for (int i = 0; i < Plugins::PLUGIN_CODE_COUNT; ++i) {
    if (tq_stricmp(Plugins::plugin_names[i], name.c_str()) == 0) {
      result = Plugins::plugin_description[i];
      break;
    }
  }
  if (tq_stricmp(Plugins::oracle_8i_solaris_name, name.c_str()) == 0) {
    result = Plugins::plugin_description[Plugins::ORACLE_8I_SOLARIS];
  }
  return result;
}

VString string2dllName(const VString& name) {
  VString result;
  if (name.empty()) return result;
  for (Plugins::PluginCode c = Plugins::PLUGIN_EXCH; c < Plugins::PLUGIN_NONE; ++c) {
    const Plugins::Descriptor* d = Plugins::Info(c);
    if (d != nullptr && tq_stricmp(d->name, name.c_str()) == 0) {
      result = d->dll_name();
      break;
    }
  }
  if (tq_stricmp(Plugins::oracle_8i_solaris_name, name.c_str()) == 0) result = Plugins::oracle_8i_solaris_dll;
  return result;
}

namespace {

// CopyFile with the failures of backupFile.
void CopyChecked(const std::string& srcDir, const std::string& name, const std::string& dstDir, bool throughLink) {
  try {
    CopyFile(srcDir, name, dstDir, throughLink);
    return;
  } catch (VI18NError* e) {
    if (e != nullptr) throw;
  } catch (const CopyFailure& f) {
    addonset::LogCause(f.verb, f.path, f.error);
  } catch (...) {
  }
  Throw(addonset::MSG_FAILED_IN, I18NMessage::SEVERITY_ERROR, "backupFile");
}

}  // namespace

void backupFile(const std::string& srcDir, const std::string& name, const std::string& dstDir) {
  QVTRACE_SCOPE(csl::tFILE);
  CopyChecked(srcDir, name, dstDir, false);
}

namespace {

void Edit() {
  const std::string path = installationDir + csl::Files::GLOBAL;
  if (!CfgFilePrepare(path, CFG_GLOBAL)) {
    Throw(addonset::MSG_PREPARE_FAILED, I18NMessage::SEVERITY_FATAL, csl::Files::GLOBAL);
  }
  if (!doesFileExist(path.c_str())) {
    // Nothing to register into; the installer's log says why nothing changed.
    Message::LogMsg(addonset::MSG_NO_GLOBAL_FILE, Component(), I18NMessage::SEVERITY_WARNING, Parameter(path));
    return;
  }

  backupFile(installationDir, csl::Files::GLOBAL, backupDir);
  bakFiles.Add(new BakPair(VFileName(path, -1, false), VFileName(backupDir + csl::Files::GLOBAL, -1, false)));

  VTaskData data(path.c_str(), true);
  if (data.LoadFromFile("", false, "", true) <= 0) {
    Throw(addonset::MSG_LOAD_FAILED, I18NMessage::SEVERITY_ERROR, data.GetFileName());
  }
  if (data.SetComment(TXT_GLOBAL_FILE_HEADER) <= 0) {
    Throw(addonset::MSG_SET_NAME_FAILED, I18NMessage::SEVERITY_ERROR, csl::Files::GLOBAL);
  }
  data.SetVersion(addonset::kFileVersion);

  int freeSlot = -1;
  bool registered = false;
  for (int i = 0; i < addonset::kSlots; ++i) {
    std::string name;
    data.GetString(kNameKey + i, &name);
    if (name.empty()) {
      if (freeSlot < 0) freeSlot = i;
      continue;
    }
    if (tq_stricmp(name.c_str(), plugName.c_str()) != 0) continue;
    registered = true;
    if (regType == 1) {
      for (int key = kFirstSlotKey + i; key <= kLastSlotKey + i; key += 10) {
        if (data.GetString(key, nullptr) == 1) data.DeleteKey(key);
      }
    }
  }

  if (regType == 0 && !registered) {
    if (freeSlot < 0) {
      Message::LogMsg(addonset::MSG_NO_FREE_SLOT, Component(), I18NMessage::SEVERITY_WARNING, Parameter(plugName));
    } else {
      if (data.SetString(kNameKey + freeSlot, plugName, true) <= 0) {
        Throw(addonset::MSG_SET_NAME_FAILED, I18NMessage::SEVERITY_ERROR, csl::Files::GLOBAL);
      }
      VString dll = string2dllName(plugName);
      if (!dll.empty() && data.SetString(kDllKey + freeSlot, dll, true) <= 0) {
        Throw(addonset::MSG_SET_DLL_FAILED, I18NMessage::SEVERITY_ERROR, csl::Files::GLOBAL);
      }
      if (data.SetString(kDescriptionKey + freeSlot, string2pluginName(plugName), true) <= 0) {
        Throw(addonset::MSG_SET_DESCRIPTION_FAILED, I18NMessage::SEVERITY_ERROR, csl::Files::GLOBAL);
      }
    }
  }

  if (data.GetString(kObsoleteKey, nullptr) == 1) data.DeleteKey(kObsoleteKey);

  // A save that did not reach the disk is a failure: the caller rolls back.
  errno = 0;
  int saved = data.SaveToFile("");
  if (saved <= 0) {
    const int error = saved == -3 ? ENOSPC : (errno != 0 ? errno : EIO);
    QVTRACE(csl::tFILE, "upgrade: saving %s failed (%d)", path.c_str(), saved);
    addonset::LogCause("save", path, error);
    Throw(addonset::MSG_FAILED_IN, I18NMessage::SEVERITY_ERROR, "upgrade");
  }
  Message::LogMsg(addonset::MSG_SAVED, Component(), I18NMessage::SEVERITY_INFO, Parameter(csl::Files::GLOBAL));
}

}  // namespace

void upgrade() {
  QVTRACE_SCOPE(csl::tFILE);
  try {
    Edit();
    return;
  } catch (VI18NError* e) {
    if (e != nullptr) throw;
  } catch (...) {
  }
  Throw(addonset::MSG_FAILED_IN, I18NMessage::SEVERITY_ERROR, "upgrade");
}

namespace addonset {

void LogCause(const std::string& verb, const std::string& path, int error) {
  Message::LogMsg(MSG_CAUSE, Component(), I18NMessage::SEVERITY_ERROR, Parameter(verb), Parameter(path),
                  Parameter(std::string(std::strerror(error))));
}

}  // namespace addonset

bool rollback() {
  QVTRACE_SCOPE(csl::tFILE);
  for (int i = 0; i < bakFiles.GetSize(); ++i) {
    const auto* pair = static_cast<const BakPair*>(bakFiles.GetAt(i));
    std::string copyDir, fileName, targetDir;
    try {
      copyDir = pair->second.GetParentPath(false, true);
      fileName = pair->second.GetPart(VFileName::FILENAME, nullptr, false, false, false);
      targetDir = pair->first.GetParentPath(false, true);
      // A copy that has gone is a failed roll-back, not an empty one.
      if (!doesFileExist((copyDir + fileName).c_str())) {
        addonset::LogCause("find", copyDir + fileName, ENOENT);
        throw VError(VString("copy missing"), ENOENT);
      }
      CopyChecked(copyDir, fileName, targetDir, true);  // a link stays, as the save kept it
    } catch (VI18NError* e) {
      delete e;
      // The copy stays where it is: the caller keeps the backup directory.
      Message::LogMsg(addonset::MSG_ROLLBACK_FAILED, Component(), I18NMessage::SEVERITY_FATAL, Parameter(copyDir),
                      Parameter(fileName), Parameter(targetDir));
      return false;
    } catch (...) {
      Message::LogMsg(addonset::MSG_ROLLBACK_FAILED, Component(), I18NMessage::SEVERITY_FATAL, Parameter(copyDir),
                      Parameter(fileName), Parameter(targetDir));
      return false;
    }
  }
  Message::LogMsg(addonset::MSG_ROLLBACK_DONE, Component(), I18NMessage::SEVERITY_INFO);
  return true;
}

void clearBakFiles() {
  for (int i = 0; i < bakFiles.GetSize(); ++i) delete static_cast<BakPair*>(bakFiles.GetAt(i));
  bakFiles.RemoveAll();
}
