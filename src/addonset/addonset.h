// Addonset: the installer's tool that registers (-r) or unregisters (-u) a
// plug-in in the plug-in slots of the agent's global configuration file,
// with a backup copy of the file and a roll-back when the run fails.
//
// Everything the tool reports goes to the installation log as messages of
// module 60 (see the message numbers below).
#pragma once

#include <string>

#include "platform/client/sysfile.h"
#include "platform/client/vstring.h"

// Tool state, set by AddonsetMain (tests may set it directly).
extern std::string plugName;         // plug-in name as typed
extern std::string installationDir;  // ends with the path separator
extern std::string backupDir;        // during the edit: the per-computer work directory
extern int regType;                  // 0 register, 1 unregister
extern char agentName[64];           // node name of this computer
// Pairs (VFileName of the backed-up file, VFileName of its copy), heap owned.
extern VPtrArray bakFiles;
extern const std::string TXT_GLOBAL_FILE_HEADER;

namespace addonset {

constexpr int kModule = 60;
constexpr int kFileVersion = 920;
constexpr const char* kVersion = "9.41.1020";
constexpr int kSlots = 10;

// Message numbers of module 60.
enum MessageNumber : int {
  MSG_PREPARE_FAILED = 4145,      // fatal: file name
  MSG_CREATE_DIR_FAILED = 4341,   // error: directory
  MSG_ROLLBACK_FAILED = 7943,     // fatal: copy's directory, file name, target directory
  MSG_ROLLBACK_DONE = 7945,       // information
  MSG_FAILED_IN = 7947,           // error: "upgrade" or "backupFile"
  MSG_LOAD_FAILED = 7948,         // error: keyed file's name
  MSG_SET_NAME_FAILED = 7949,     // error: file name
  MSG_SET_DLL_FAILED = 7951,      // error: file name
  MSG_SET_DESCRIPTION_FAILED = 7952,  // error: file name
  MSG_SAVED = 7953,               // information: file name
  MSG_NO_FREE_SLOT = 7954,        // warning: plug-in name
  MSG_NO_GLOBAL_FILE = 7955,      // warning: path of the global configuration file
  MSG_UNKNOWN_FAILURE = 7958,     // error
  MSG_REMOVE_BACKUP_FAILED = 7959,  // fatal (thrown) / warning (logged): directory
  MSG_RUN_SUCCEEDED = 7960,       // information
  MSG_RUN_FAILED = 7961,          // fatal
  MSG_COMMAND_LINE = 7962,        // information: command-line text
  MSG_CAUSE = 7963,               // error: what was done, path, system error text
  MSG_WORK_FOLDER_KEPT = 7964,    // warning: work folder of an earlier run, where it was moved
  MSG_WORK_FOLDER_STUCK = 7965,   // fatal: work folder of an earlier run, system error text
};

}  // namespace addonset

// Description and library file name of a plug-in name (case-insensitive);
// empty for a name the plug-in table does not hold.
VString string2pluginName(const VString& name);
VString string2dllName(const VString& name);

// Copies srcDir+name to dstDir+name (directories end with the separator),
// creating dstDir owner-only; the copy keeps the source's mode. A missing
// source copies nothing. Every open, read, write and close is checked and
// the copy must be as long as the source. The copy is written to a
// temporary file in dstDir and renamed over the target, so an existing
// target is either replaced whole or left as it was. Throws VI18NError* on
// failure (4341 for the directory, 7947 "backupFile" otherwise).
void backupFile(const std::string& srcDir, const std::string& name, const std::string& dstDir);

// Edits the plug-in slots of installationDir + Global.tqc. Returns on
// success; throws VI18NError* on failure (a failed save included).
void upgrade();

// Copies every backed-up file back over its original. Logs 7945 when all
// were copied back, else 7943 and stops. Never throws; false when a copy
// back failed (the backup must then be kept). An original that is a
// symbolic link stays one: the copy replaces the file it ends at, as the
// save did, and a link to anything but a regular file fails the copy.
bool rollback();

// Frees the pairs of bakFiles and empties it.
void clearBakFiles();

// Appends the path separator unless dir ends with it ("" gives "/").
void formatDirectoryName(std::string& dir);

namespace addonset {

using csl::CanonicalPath;

// Why two directory operands cannot be used together.
enum class DirectoryConflict { kNone, kSame, kNested, kBadBackup };
// Compares canonical paths without regard to case: equal, one inside the
// other, or a backup directory that is empty or the root.
DirectoryConflict CheckDirectories(const std::string& installDir, const std::string& backupDir);

// Logs why a file operation failed (7963): "open", "write", "save" ...,
// the path and the system's text for error (an errno value).
void LogCause(const std::string& verb, const std::string& path, int error);

// The whole program; returns the exit status.
int AddonsetMain(int argc, char** argv);

}  // namespace addonset
