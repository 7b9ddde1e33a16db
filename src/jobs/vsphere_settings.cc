// Application-aware settings of vSphere jobs in the job file: the common
// guest user, password and VSS option, and one section per machine.
//
//   201000 common user         211000 + i  user of machine i
//   202000 common password     212000 + i  password of machine i
//   203000 common VSS option   213000 + i  id of machine i (makes section i)
//                              214000 + i  VSS option of machine i
//
// Sections run from 0 without gaps, at most 1000, so every machine key stays
// in its own thousand; a longer list is refused whole. Passwords stay in the
// file: Load gives them empty (its result travels as XML to the management
// server), and Save keeps a stored password for an empty one, so a load and
// save round trip loses none. Nothing here loads or saves the file itself,
// and no trace or message carries a password.
#include <algorithm>
#include <string>
#include <vector>

#include "dataH.h"
#include "messages/message.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "sync/backup_request.h"

namespace {

constexpr int kCommonUserKey = 201000;
constexpr int kCommonPasswordKey = 202000;
constexpr int kCommonVssKey = 203000;
constexpr int kMachineKeysFirst = 210000;
constexpr int kMachineKeysLast = 214999;
constexpr int kMachineUserKey = 211000;
constexpr int kMachinePasswordKey = 212000;
constexpr int kMachineIdKey = 213000;
constexpr int kMachineVssKey = 214000;
constexpr unsigned kMaxMachines = 1000;
constexpr int kPasswordMode = 9;

constexpr int kModule = 100;
constexpr int kMachineNotSaved = 10502;

// The text of key, empty when it cannot be read.
std::string Read(VTaskData &file, int key)
{
    std::string value;
    if (file.GetString(key, value) != 1)
        value.clear();
    return value;
}

std::string ReadPassword(VTaskData &file, int key)
{
    std::string value;
    if (file.GetPassword(key, value) != 1)
        value.clear();
    return value;
}

// A key for machine index; false (traced) for an index past the last
// section, whose keys would belong to another kind.
bool InRange(unsigned index, const char *what)
{
    if (index < kMaxMachines)
        return true;
    QVTRACE(csl::tVSPHERE, "%s index[%u] is past the last section", what, index);
    return false;
}

bool Failed(const char *what, int key, int result)
{
    QVTRACE(csl::tVSPHERE, "%s key[%d] result[%d]", what, key, result);
    return false;
}

bool MachineFailed(const char *what, const std::string &id, int key, int result)
{
    QVTRACE(csl::tVSPHERE, "%s id[%s] key[%d] result[%d]", what, id.c_str(), key, result);
    I18NMessage::Message::LogMsg(kMachineNotSaved, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING,
                                 I18NMessage::Parameter(id));
    return false;
}

void RemoveMachineKeys(VTaskData &file)
{
    for (int key = kMachineKeysFirst; key <= kMachineKeysLast; ++key)
        if (file.HasKey(key))
            file.DeleteKey(key);
}

// Section index into machine. Without withPassword the stored password is
// never deciphered: a load whose result leaves the agent has no use for it.
bool LoadMachine(agentdata__vCenterPerVMAppAwareSettings &machine, unsigned index, VTaskData &file,
                 bool withPassword)
{
    if (!InRange(index, "Failed to get VM id:"))
        return false;
    const int at = static_cast<int>(index);
    if (const int result = file.GetString(kMachineIdKey + at, machine.id); result != 1)
    {
        machine.id.clear();
        QVTRACE(csl::tVSPHERE, "Failed to get VM id: key[%d] result[%d]", kMachineIdKey + at, result);
        return false;
    }
    machine.username = Read(file, kMachineUserKey + at);
    machine.password = withPassword ? ReadPassword(file, kMachinePasswordKey + at) : std::string();
    machine.vss_sync_option = Read(file, kMachineVssKey + at);
    machine.set(machine.soap);
    return true;
}

// Every section from 0; false when one of them does not read.
bool ReadMachines(struct soap *soap, VTaskData &file, std::vector<agentdata__vCenterPerVMAppAwareSettings> &list,
                  bool withPasswords)
{
    list.clear();
    const int32_t count = prs_GetNumberOfVSphereVMSections(file);
    bool all = true;
    for (int32_t i = 0; i < count; ++i)
    {
        agentdata__vCenterPerVMAppAwareSettings machine;
        machine.soap_default(soap);
        if (LoadMachine(machine, static_cast<unsigned>(i), file, withPasswords))
            list.push_back(machine);
        else
            all = false;
    }
    return all;
}

}  // namespace

// ---- One machine ------------------------------------------------------------

bool agentdata__vCenterPerVMAppAwareSettings::Load(unsigned index, VTaskData &file)
{
    return LoadMachine(*this, index, file, true);
}

bool agentdata__vCenterPerVMAppAwareSettings::Save(unsigned index, VTaskData &file)
{
    if (!InRange(index, "Failed to set VM id:"))
        return false;
    const int at = static_cast<int>(index);
    if (const int result = file.SetString(kMachineIdKey + at, id, true); result != 1)
        return MachineFailed("Failed to set VM id:", id, kMachineIdKey + at, result);
    if (!username.empty())
    {
        if (const int result = file.SetString(kMachineUserKey + at, username, true); result != 1)
            return MachineFailed("Failed to set VM username:", id, kMachineUserKey + at, result);
        if (!password.empty())
        {
            const int result = file.SetPassword(kMachinePasswordKey + at, password, true, kPasswordMode);
            if (result != 1)
                return MachineFailed("Failed to set VM password:", id, kMachinePasswordKey + at, result);
        }
    }
    else
    {
        file.DeleteKey(kMachineUserKey + at);
        file.DeleteKey(kMachinePasswordKey + at);
    }
    if (vss_sync_option.empty())
    {
        file.DeleteKey(kMachineVssKey + at);
        return true;
    }
    if (const int result = file.SetString(kMachineVssKey + at, vss_sync_option, true); result != 1)
        return MachineFailed("Failed to set VM VSS sync option:", id, kMachineVssKey + at, result);
    return true;
}

// ---- Common settings and every machine ------------------------------------

bool agentdata__vCenterVMsAppAwareSettings::Load(VTaskData &file)
{
    generic_username = Read(file, kCommonUserKey);
    generic_password.clear();
    vss_sync_option = Read(file, kCommonVssKey);
    return ReadMachines(soap, file, vm_settings, false);
}

bool agentdata__vCenterVMsAppAwareSettings::ReadAllVMAppAwareSettings(
    VTaskData &file, std::vector<agentdata__vCenterPerVMAppAwareSettings> &list)
{
    return ReadMachines(soap, file, list, true);
}

bool agentdata__vCenterVMsAppAwareSettings::Save(VTaskData &file)
{
    if (vm_settings.size() > kMaxMachines)
    {
        QVTRACE(csl::tVSPHERE, "Too many VMs to save: count[%zu] most[%u]", vm_settings.size(), kMaxMachines);
        return false;
    }

    if (!generic_username.empty())
    {
        if (const int result = file.SetString(kCommonUserKey, generic_username, true); result != 1)
            return Failed("Failed to set common username:", kCommonUserKey, result);
        if (!generic_password.empty())
        {
            const int result = file.SetPassword(kCommonPasswordKey, generic_password, true, kPasswordMode);
            if (result != 1)
                return Failed("Failed to set common password:", kCommonPasswordKey, result);
        }
    }
    else
    {
        file.DeleteKey(kCommonUserKey);
        file.DeleteKey(kCommonPasswordKey);
    }
    if (vss_sync_option.empty())
        file.DeleteKey(kCommonVssKey);
    else if (const int result = file.SetString(kCommonVssKey, vss_sync_option, true); result != 1)
        return Failed("Failed to set common VSS sync option:", kCommonVssKey, result);

    // The stored machines give what the new list leaves empty (a password)
    // for the machines it keeps; sections are renumbered in the list's order.
    std::vector<agentdata__vCenterPerVMAppAwareSettings> stored;
    ReadAllVMAppAwareSettings(file, stored);
    RemoveMachineKeys(file);

    std::vector<agentdata__vCenterPerVMAppAwareSettings> machines;
    machines.reserve(vm_settings.size());
    for (const agentdata__vCenterPerVMAppAwareSettings &wanted : vm_settings)
    {
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const agentdata__vCenterPerVMAppAwareSettings &s) { return s.id == wanted.id; });
        agentdata__vCenterPerVMAppAwareSettings &machine = machines.emplace_back();
        machine.soap_default(soap);
        machine.id = wanted.id;
        machine.username = wanted.username;
        machine.password = wanted.password;
        machine.vss_sync_option = wanted.vss_sync_option;
        if (found != stored.end() && wanted.password.empty())
            machine.password = found->password;
    }

    bool all = true;
    for (size_t k = 0; k < machines.size(); ++k)
        all = machines[k].Save(static_cast<unsigned>(k), file) && all;
    return all;
}
