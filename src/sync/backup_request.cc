/*
 * Turns the job's stored parameters into a backup request (bckreq) while holding the parameter
 * lock. prs_bckreq calls Prepare, which fills the request step by step: mail, connection and
 * destination, backup type and retention, selections, encryption, compression, threading, option
 * words, backup name, the job folder, filters and limits. Later steps read what earlier ones
 * stored, so the order matters. Failures arrive as thrown error pointers. prs_bckreq releases any
 * device still held and passes every failure on as a VI18NError pointer.
 */
#include "sync/backup_request.h"

#include <openssl/crypto.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/encoding.h"
#include "platform/client/backup_params.h"
#include "platform/client/backup_settings.h"
#include "platform/client/devices.h"
#include "platform/client/filename.h"
#include "platform/client/params.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/taskname.h"
#include "platform/client/vault_records.h"
#include "platform/plugins/codes.h"
#include "platform/plugins/registry.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "sync/encrypt_list.h"
#include "sync/file_filter.h"

namespace {
// Keys kVmIdKey, kVmIdKey+1, and so on each hold one VM section.
constexpr int kVmIdKey = 213000;
constexpr int32_t kMaxVmSections = 1000;
}  // namespace

// Counts consecutive present keys from 213000 and stops at the first missing one. For example, if
// 213000 and 213001 are present and 213002 is missing, the result is 2. The count is capped at
// 1000.
int32_t prs_GetNumberOfVSphereVMSections(VTaskData& taskData) {
  std::string text;
  for (int32_t i = 0; i < kMaxVmSections; ++i) {
    if (taskData.GetString(kVmIdKey + i, text) == 0) return i;
  }
  return kMaxVmSections;
}

// 4095 << 20 is 4293918720, which still fits in 32 bits. 4096 << 20 would be 2^32, so anything
// above 4095 throws.
uint32_t MegabytesToBytes32(unsigned megabytes) {
  if (megabytes > 4095) throw std::overflow_error("BytesFromMegabytes32: 32bit integer overflow");
  return static_cast<uint32_t>(megabytes) << 20;
}

namespace {

constexpr int kRequestModule = 45;
constexpr int kLogModule = 11;

// Takes the parameter lock and releases it on every way out.
class ParameterLock {
 public:
  // The lock counts as taken only when prs_getlock returns a positive value, and only then is it
  // released.
  ParameterLock() : taken_(prs_getlock() > 0) {}
  ~ParameterLock() {
    if (taken_) prs_releaselock();
  }
  ParameterLock(const ParameterLock&) = delete;
  ParameterLock& operator=(const ParameterLock&) = delete;

 private:
  bool taken_;
};

[[noreturn]] void Incomplete() {
  // Throws a heap pointer. prs_bckreq catches VI18NError* and passes it on unchanged.
  throw new VI18NError(kRequestModule, 4374, I18NMessage::DBParameter(5157));
}

bool Bool(int key, bool def) { return prs_getboolean(key, def, nullptr); }

// The index of an enumeration key, or -1 when it is missing.
int Enumeration(int key, bool required) {
  // found is 0 when the key is missing, -2 when the value is ambiguous, and any other negative
  // when it is invalid. The missing case is handed to ThrowMissingValueError only when required;
  // otherwise it returns -1.
  int index = 0;
  std::string name, value;
  int found = prs_getenum(key, index, name, value);
  if (found == 0) {
    if (required) ThrowMissingValueError(key);
    return -1;
  }
  if (found == -2) ThrowAmbiguousValueError(name, value);
  if (found < 0) ThrowInvalidValueError(name, value);
  return index;
}

// Only ever sets bits. A false value leaves the word as it was, so bits set earlier stay set.
void SetBit(uint32_t& word, uint32_t bit, bool on) {
  if (on) word |= bit;
}

// The algorithm id of key 1009 (current: the request's value).
int32_t EncryptionId(int32_t current) {
  // A missing or empty key 1009, or "NONE" in any case, means no encryption (id 0). A name found
  // in the available list returns that entry's id first. Blowfish falls back to 7 only when the
  // list has no match. Any other unknown name goes to ThrowInvalidValueError.
  char method[256] = {};
  if (prs_getstring(1009, method, sizeof method) <= 0) return 0;
  if (tq_stricmp(method, "NONE") == 0) return 0;
  int32_t id = current;
  bool blowfish = tq_stricmp(method, "Blowfish") == 0;
  if (blowfish) id = 7;  // what the backup program expects for it
  VEncryptList list;
  VEncrypt item;
  while (list.GetNextAvailableEncrypt(item)) {
    if (tq_stricmp(item->getName().c_str(), method) == 0) return item.GetId();
  }
  if (!blowfish && method[0] != '\0') ThrowInvalidValueError(1009, method);
  return id;
}

void PrepareEncryption(bckreq* request) {
  QVTRACE(csl::tVAULT, "prs_encopt: enter");
  // The key is needed only when an algorithm was chosen. A result of 0 clears the request's id and
  // leaves the key fields untouched.
  int32_t id = EncryptionId(request->encryptionId);
  if (id != 0) {
    request->encryptionKeyEnd = 0;
    std::string password;
    if (prs_getpassword(104, password) <= 0) ThrowMissingValueError(104);
    safe::StringCopy(request->encryptionKey, password.c_str(), sizeof request->encryptionKey);
    // The password is copied into the fixed request buffer and then wiped from the std::string, so
    // it does not outlive this call there.
    OPENSSL_cleanse(password.data(), password.size());
    // Key 110 defaults to the flag the request already holds.
    request->encryptionFlag = Bool(110, request->encryptionFlag != 0) ? 1 : 0;
    request->options |= 0x40;
  }
  request->encryptionId = id;
  QVTRACE(csl::tVAULT, "prs_encopt: algorithm %d", id);
}

void PrepareMail(bckreq* request) {
  mailopt mail;
  mail.onSuccess = Bool(603, false);
  mail.onError = Bool(610, false);
  mail.onFailure = Bool(604, false);
  prs_getstring(601, mail.server);
  prs_getstring(602, mail.recipients);
  prs_getstring(605, mail.sender);
  prs_getstring(606, mail.username);
  // A missing password leaves the field empty rather than keeping what the getter may have stored.
  if (prs_getpassword(607, mail.password) <= 0) mail.password.clear();
  prs_getstring(608, mail.domain);
  int32_t port = 25;
  // Port 25 stays unless key 609 is set.
  prs_getnumber(609, port);
  mail.port = port;
  mail.flag611 = Bool(611, true);
  mail.flag612 = Bool(612, false);
  prs_getstring(613, mail.text613);
  // The old password's bytes are wiped before the move replaces them.
  OPENSSL_cleanse(request->mail.password.data(), request->mail.password.size());
  request->mail = std::move(mail);
}

// Destination path, task name and (for a vault) size and throttling.
void PrepareDestination(bckreq* request, const std::string& destination) {
  // An empty node name means a local destination. Otherwise the destination is built from the
  // vault connection.
  condef& c = request->conn;
  const int ns = sidf_get_ns();
  if (c.nodename[0] == '\0') {
    {
      // Holds the parameter lock again around the task lookup.
      ParameterLock again;
      std::string task = prs_gettask();
      std::string file;
      if (!task.empty()) {
        request->safeset = task;
      } else if (nam_fmtextr(file, VFileName::FILENAME, destination, ns) >= 0) {
        request->safeset = file.substr(0, file.find('.'));
      }
    }
    // A result below 1 means the destination could not be set, and it is reported against key
    // 1001.
    if (sys_setdef(request->destination, destination, 0) < 1) ThrowInvalidValueError(1001, destination);
  } else {
    request->destination.clear();
    // The vault destination is built from parts 1 to 4 in order: node, account, user name and task
    // path.
    nam_fmtincl(request->destination, 1, condef::Get(c.nodename), ns);
    nam_fmtincl(request->destination, 2, condef::Get(c.account), ns);
    nam_fmtincl(request->destination, 3, condef::Get(c.username), ns);
    nam_fmtincl(request->destination, 4, condef::Get(c.taskpath), ns);
    request->safeset = condef::Get(c.taskname);
    std::string size;
    int32_t megabytes = 0;
    // Key 204 holds a size in megabytes. For example, "100" becomes 100 << 20, which is 104857600
    // bytes.
    if (prs_getstring(204, size) > 0) megabytes = safe::StringToInt32(size);
    // 64-bit, so every 32-bit count of megabytes is exact; a negative
    // count is no size.
    request->requestSize = megabytes > 0 ? static_cast<uint64_t>(megabytes) << 20 : 0;
    prs_bandwidthThrottling(request);
    // Key 219 false turns throttling off, even if prs_bandwidthThrottling left it on.
    if (!Bool(219, true) && !c.bandwidth.disabled) c.bandwidth.disabled = 1;
  }
  // Every destination except "NL:" (in any case) ends in '/'. For example, "dir" becomes "dir/",
  // and an empty one becomes "/".
  if (tq_stricmp(request->destination.c_str(), "NL:") != 0 &&
      (request->destination.empty() || request->destination.back() != '/')) {
    request->destination += "/";
  }
}

void PrepareSelections(bckreq* request, IPlugins* plugins, const std::string& dataDir) {
  const int ns = sidf_get_ns();
  int includes = plugins->processInclude(0, request);
  plugins->initBackup();
  int listed = prs_list(1, request->selection, 1003, ns, 2, false, true);
  // Fails as fatal only when neither plugins nor key 1003 added anything and the selection is
  // still empty.
  if (includes + listed < 1 && request->selection.IsEmpty()) {
    throw new VI18NError(kRequestModule, 5156, I18NMessage::SEVERITY_FATAL);
  }
  int excluded = prs_list(2, request->selection, 1004, ns, 2, false, true);
  // The job's own folder is never backed up.
  VFileName jobFolder(dataDir);
  jobFolder.SetPart(VFileName::DIRECTORY, prs_gettask());
  jobFolder.SetPart(VFileName::FILENAME, "*.*");
  request->selection.Add(VSelectionItem(jobFolder, 2, 2, false), 2);
  int pluginExcludes = plugins->processExclude(0, request);
  // Incomplete only when the two exclusion counts add up to less than -1.
  if (excluded + pluginExcludes + 1 < 0) Incomplete();

  request->eaSelection.RemoveAll();
  std::string attributes;
  if (prs_getstring(1088, attributes) > 0) {
    attributes = qvccl::string::trim_both(attributes, qvccl::string::WHITESPACE);
    // An attribute list that is not empty after trimming but does not decode stops the request.
    if (!attributes.empty() && !EASelectionListParser::decode(attributes, 2, request->eaSelection)) Incomplete();
  }
  request->selection.Add(VSelectionItem(VFileName(std::string("/") + "$CAT$" + "/*.CAT"), 3, 0, false), 0);
  request->objOverride = ObjOverride;
}

void PrepareCompression(bckreq* request) {
  int index = Enumeration(1005, false);
  request->options |= 0x20;
  // A missing compression key (-1) or any index below 8 gives level 3, index 8 gives -3, and
  // higher indexes keep the current level.
  if (index < 8) {
    request->compressionLevel = 3;
  } else if (index == 8) {
    request->compressionLevel = -3;
  }
  // On a vSphere appliance, level 10 ("none") is raised to 9 ("minimum").
  if (prs_IsVSphereAppliance() && request->compressionLevel == 10) {
    QVTRACE(csl::tVAULT, "Changing compression option from 'none' to 'minimum'");
    request->compressionLevel = 9;
  }
}

void PrepareThreading(bckreq* request) {
  int32_t& model = request->bckopt.threadbackup;
  // A missing key (-1) and index 0 take the default mode. Index 2 also logs warning 10118. An
  // unknown index leaves the model unchanged.
  switch (Enumeration(1083, false)) {
    case -1:
    case 0:
      model = csl::StrategySelector::getDefaultBackupMode();
      break;
    case 1:
      model = csl::Single;
      break;
    case 2:
      model = csl::BlockProcessor;
      I18NMessage::Message::LogMsg(10118, msg_mod2str(kLogModule), I18NMessage::SEVERITY_WARNING);
      break;
    case 3:
      model = csl::BlockProcessor;
      break;
    case 4:
      model = csl::MaxBlockProcessor;
      break;
    case 5:
      model = csl::Manual;
      break;
    default:
      break;
  }
}

void PrepareOptionWords(bckreq* request, const std::string& plugin) {
  uint32_t& first = request->requestOptions1;
  // The first word is not reset, so bits already in it are kept. SetBit adds a bit only where the
  // key is true.
  SetBit(first, 0x8000000, Bool(1027, false));
  SetBit(first, 0x100, Bool(1008, false));
  SetBit(first, 0x2000000, Bool(1023, false));
  SetBit(first, 0x400000, Bool(1007, false));
  SetBit(first, 0x800000, Bool(1006, false));
  if (Bool(1019, false)) {
    first |= 0x1000000;
    request->flag1019 = 1;
  }
  // The Exchange MAPI plugin sets the same 0x400000 bit as key 1007.
  SetBit(first, 0x400000, plugin == Plugins::plugin_names[Plugins::PLUGIN_EXCHMAPI]);
  if (Bool(1091, true)) request->flag1091 = 1;
  prs_getnumber(1096, request->number1096);

  uint32_t& second = request->requestOptions2;
  // The second word starts from 2 each time. Bit 0x80000 is set when key 304 is false, not when it
  // is true.
  second = 2;
  SetBit(second, 0x8, Bool(301, false));
  SetBit(second, 0x20, Bool(302, true));
  SetBit(second, 0x40, Bool(303, true));
  SetBit(second, 0x80000, !Bool(304, false));
  SetBit(second, 0x80, Bool(305, false));
  SetBit(second, 0x10000, Bool(307, true));
}

void PrepareBackupName(bckreq* request) {
  std::string name;
  // Key 306 is read only while bit 0x80 (key 305) is clear. This is why PrepareOptionWords must
  // run first.
  if ((request->requestOptions2 & 0x80) == 0) prs_getstring(306, name);
  if (name.empty()) name = prs_gettask();
  if (name.empty()) {
    I18NMessage::Message::LogMsg(4727, msg_mod2str(kLogModule), I18NMessage::SEVERITY_ERROR);
    Incomplete();
  }
  // The name is copied into the request's fixed buffer, with the buffer's size as the limit.
  safe::StringCopy(request->backupName, name.c_str(), sizeof request->backupName);
}

// Creates the job's folder on the agent's disk; device is released at once
// on success and by the caller on failure.
void CreateJobFolder(bckreq* request, devhandle*& device) {
  // The task name comes from the job or the vault slot; one that is no job
  // name ("..", "a/b") would put the folder elsewhere.
  if (!tq_IsValidTaskName(request->safeset)) Incomplete();
  // The folder is the work directory with the safeset as its directory part, so workdir must
  // already be set.
  std::string folder = request->workdir;
  if (nam_fmtincl(folder, VFileName::DIRECTORY, request->safeset, sidf_get_ns()) <= 0) Incomplete();
  // On failure Incomplete throws with device still set, and prs_bckreq releases it.
  device = dev_assign_to_disk(VFileName(folder).GetPart(VFileName::DEVICE).c_str());
  if (device == nullptr || dev_dcreate(device, folder, 0, 0, nullptr) < 0) Incomplete();
  // On success the device is released here and nulled, so the caller releases nothing.
  dev_dassgn(device);
  device = nullptr;
}

void PrepareFilterFiles(bckreq* request) {
  std::string text;
  if (prs_getstring(1081, text) <= 0) return;
  std::vector<DateFilterString> entries;
  DateFilterListParser::decode(text, entries);
  for (const DateFilterString& entry : entries) {
    // "*" drops every file collected so far and keeps only one pattern for all filter files in the
    // work directory. Entries after it are ignored.
    if (entry.text == "*") {
      request->filterFiles.clear();
      request->filterFiles.push_back(request->workdir + "*" + "." + cff::FILTER_EXTENSION);
      break;
    }
    request->filterFiles.push_back(request->workdir + entry.text);
  }
}

void PrepareLimits(bckreq* request) {
  if (Bool(1036, false)) request->word1036 = 1;
  if (Bool(7000, false)) {
    // 4096 stays unless key 7001 is set. With key 7000 off, the threshold is 0.
    uint32_t threshold = 4096;
    prs_getnumber(7001, threshold);
    request->blockThreshold = threshold;
  } else {
    request->blockThreshold = 0;
  }
  if (Bool(7004, true)) {
    uint32_t megabytes = 2048;
    prs_getnumber(7005, megabytes);
    // This is the same ceiling as MegabytesToBytes32. For example, 5000 is logged as a warning and
    // stored as 4095.
    if (megabytes > 4095) {
      VI18NError(kRequestModule, 10108, I18NMessage::SEVERITY_WARNING, megabytes, 4095u, 4095u).LogShow();
      megabytes = 4095;
    }
    request->skipUnchangedMB = megabytes;
    VI18NError(kRequestModule, 10109, I18NMessage::SEVERITY_INFO, megabytes).LogShow();
  } else {
    request->skipUnchangedMB = 0;
  }
  if (Bool(7010, true)) request->extraOptions |= 0x1;
}

void Prepare(bckreq* request, devhandle*& device) {
  IPlugins* plugins = IPlugins::instance(false);
  // A plugin error left pending from earlier is logged once and cleared, so it is not reported
  // against this request.
  Plugins::PendingError pending = plugins->m_error;
  plugins->ResetError();
  if (pending.IsError()) pending.LogShow(nullptr, "");

  const std::string dataDir = prs_getdatadir(true);
  csl::DoPrescanning = true;
  csl::DoACLs = true;
  request->flag622 = Bool(622, false);
  std::string plugin;
  // Oracle and vSphere jobs turn off prescanning and ACL handling, which are global switches set
  // on just above.
  if (prs_getstring(14, plugin) > 0 &&
      (plugin == Plugins::plugin_names[Plugins::PLUGIN_ORACLE] || plugin == Plugins::plugin_names[Plugins::PLUGIN_VSPHERE])) {
    csl::DoPrescanning = false;
    csl::DoACLs = false;
  }
  std::string destination;
  if (prs_getstring(1001, destination) <= 0) ThrowMissingValueError(1001);
  PrepareMail(request);
  request->nfs = Bool(1035, false) ? 1 : 0;
  request->SetAttachment(new bckattach());

  condef& c = request->conn;
  // Fills the connection from the destination. PrepareDestination decides local or vault by the
  // node name set here.
  prs_conninfo(c, destination, true);
  prs_getstring(216, c.taskpath, sizeof c.taskpath);
  // An unset task path falls back to the task name, and an unset third computer id to the second.
  if (c.taskpath[0] == '\0') safe::StringCopy(c.taskpath, c.taskname, sizeof c.taskpath);
  prs_getstring(218, c.computerId3, sizeof c.computerId3);
  if (c.computerId3[0] == '\0') safe::StringCopy(c.computerId3, c.computerId2, sizeof c.computerId3);
  PrepareDestination(request, destination);

  static constexpr uint32_t kBackupTypeBits[] = {0x1, 0x2, 0x4, 0x11, 0x91};
  int backupType = Enumeration(1002, true);
  // Indexes 0 to 4 map to their bits. For example, index 3 adds 0x11. Key 1002 is required.
  if (backupType < 5) request->options |= kBackupTypeBits[backupType];
  request->options |= 0x10;
  request->notFlag2951 = Bool(2951, false) ? 0 : 1;
  request->flag1085 = Bool(1085, false);
  request->word1 = 1;
  uint32_t deltaBlock = 0;
  prs_getnumber(1017, deltaBlock);
  request->value1017 = deltaBlock;

  int retention = prs_retopt(request->retention);
  if (retention < 0) throw new VI18NError(kRequestModule, 5155);
  // The retention value takes bits 8 to 11. For example, retention 3 adds 0x300, and only its low
  // four bits are used.
  request->options |= (static_cast<uint32_t>(retention) & 0xF) << 8;
  prs_logopt(request->backupLog, "BACKUP", false);
  std::string text;
  if (prs_getstring(7002, text) > 0) request->text7002 = text;
  if (prs_getstring(7003, text) > 0) request->text7003 = text;
  prs_getstring(212, c.taskId, sizeof c.taskId);
  // Must come before CreateJobFolder and PrepareFilterFiles, which build paths from workdir.
  request->workdir = prs_getdatadir(true);

  PrepareSelections(request, plugins, dataDir);
  PrepareEncryption(request);
  PrepareCompression(request);
  SetBit(request->options, 0x2000, Bool(9306, false));
  request->options |= 0x4000;
  PrepareThreading(request);
  request->word1011 = Bool(1011, false) ? 1 : 0;
  PrepareOptionWords(request, plugin);

  // Index 1 of key 1080 selects Latin-1, and anything else, including a missing key, selects
  // UTF-8. This sets a global.
  int codePage = Enumeration(1080, false) == 1 ? qvccl::Encoding::LATIN1 : qvccl::Encoding::UTF8;
  qvccl::Encoding::s_toCodePage = qvccl::Encoding::CodePage(codePage);
  PrepareBackupName(request);
  uint32_t minutes = 0;
  prs_getnumber(1016, minutes);
  // Key 1016 is in minutes. For example, 5 gives 300 seconds.
  request->retryLimitSeconds = minutes * 60;

  CreateJobFolder(request, device);
  PrepareFilterFiles(request);
  if (prs_getstring(1086, text) > 0) request->flag1086 = 1;
  std::string whitelist;
  prs_getstring(9911, whitelist);
  request->SetAccessControl(new csl::AccessControl(whitelist, ','));

  // The retry pair: the limit caps the total, which must stay above the wait.
  if (request->retryLimitSeconds != 0 && request->retryLimitSeconds < static_cast<uint32_t>(c.retryTotal)) {
    // A nonzero limit below the total caps the total. For example, a limit of 300 with a total of
    // 600 makes it 300.
    c.retryTotal = static_cast<int32_t>(request->retryLimitSeconds);
  }
  if (c.retryTotal <= c.retryWait) c.retryTotal = c.retryWait - 1;
  prs_getstring(210, c.vaultId, sizeof c.vaultId);
  prs_getstring(211, c.computerId, sizeof c.computerId);
  PrepareLimits(request);
}

}  // namespace

void prs_bckreq(bckreq* request) {
  // The lock is held for the whole preparation and released on success or on any exception.
  ParameterLock lock;
  devhandle* device = nullptr;
  try {
    Prepare(request, device);
  } catch (VI18NError*) {
    dev_dassgn(device);
    throw;
  } catch (VError* error) {
    dev_dassgn(device);
    // A plain VError is wrapped as an I18N error, and the original is deleted, since the caller
    // receives only the wrapper.
    auto* wrapped = new VI18NError(*error);
    delete error;
    throw wrapped;
  } catch (...) {
    dev_dassgn(device);
    // Any other exception is replaced by error 5158, naming this function.
    throw new VI18NError(kRequestModule, 5158, I18NMessage::Parameter("prs_bckreq"));
  }
}
