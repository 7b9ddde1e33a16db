// Job model: copies of the vSphere application-aware settings. They live
// beside the generated module because its list readers copy the machines.
// A copy made for a context holds nothing of its source's: every machine and
// custom object is re-created in it, so it stays valid when the source's
// context ends. Assignments copy member by member, context included.
#include "dataH.h"
#include "schema/data_copy.h"

using data_copy::rebuild_in;

agentdata__vCenterPerVMAppAwareSettings::agentdata__vCenterPerVMAppAwareSettings(
    const agentdata__vCenterPerVMAppAwareSettings &other)
    : agentdata__vCenterPerVMAppAwareSettings(other.soap, other)
{}

agentdata__vCenterPerVMAppAwareSettings::agentdata__vCenterPerVMAppAwareSettings(
    struct soap *ctx, const agentdata__vCenterPerVMAppAwareSettings &other)
    : agentdata__vCenterPerVMAppAwareSettings()
{
    soap_default(ctx);
    username = other.username;
    password = other.password;
    id = other.id;
    vss_sync_option = other.vss_sync_option;
    vssSyncOptionValue = other.vssSyncOptionValue;
    rebuild_in(ctx, customInfo, other.customInfo);
}

agentdata__vCenterPerVMAppAwareSettings &agentdata__vCenterPerVMAppAwareSettings::operator=(
    const agentdata__vCenterPerVMAppAwareSettings &other)
{
    if (this == &other)
        return *this;
    username = other.username;
    password = other.password;
    id = other.id;
    vss_sync_option = other.vss_sync_option;
    vssSyncOptionValue = other.vssSyncOptionValue;
    customInfo = other.customInfo;
    soap = other.soap;
    return *this;
}

agentdata__vCenterVMsAppAwareSettings::agentdata__vCenterVMsAppAwareSettings(
    const agentdata__vCenterVMsAppAwareSettings &other)
    : agentdata__vCenterVMsAppAwareSettings(other.soap, other)
{}

agentdata__vCenterVMsAppAwareSettings::agentdata__vCenterVMsAppAwareSettings(
    struct soap *ctx, const agentdata__vCenterVMsAppAwareSettings &other)
    : agentdata__vCenterVMsAppAwareSettings()
{
    soap_default(ctx);
    generic_username = other.generic_username;
    generic_password = other.generic_password;
    vss_sync_option = other.vss_sync_option;
    vssSyncOptionValue = other.vssSyncOptionValue;
    rebuild_in(ctx, vm_settings, other.vm_settings);
    rebuild_in(ctx, customInfo, other.customInfo);
}

agentdata__vCenterVMsAppAwareSettings &agentdata__vCenterVMsAppAwareSettings::operator=(
    const agentdata__vCenterVMsAppAwareSettings &other)
{
    if (this == &other)
        return *this;
    generic_username = other.generic_username;
    generic_password = other.generic_password;
    vss_sync_option = other.vss_sync_option;
    vssSyncOptionValue = other.vssSyncOptionValue;
    vm_settings = other.vm_settings;
    customInfo = other.customInfo;
    soap = other.soap;
    return *this;
}
