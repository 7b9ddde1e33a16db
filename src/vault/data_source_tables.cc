// The data sources the agent offers and their options. The job model takes
// each option's job-configuration keys, scopes and default from here.
#include "vault/data_sources.h"

namespace zoze {

namespace {
// Scope bits for the scopeMask column; MakeField in data_sources.cc tests the same values 1, 2 and
// 4, so both must change together.
constexpr unsigned J = 1, B = 2, R = 4;
namespace D = DataSourceType;
namespace F = FieldNames;
namespace V = FieldValueType;
}  // namespace

// load walks this table up to the UNKNOWN row, which must stay last; any row after it is never
// read. Row order does not set catalogue order, since the catalogue is a map sorted by type. Only
// rows with withFields true collect rows of fields, each in that table's order: LOCAL_FILE gets
// its five rows, VMWARE its six, while ORACLE and VMWARE_DATASTORE get none. A second row for the
// same type would keep the first row's flags but append its fields again.
const DataSourceDetails details[] = {
    // type                configured browseable searchable withFields
    {D::LOCAL_FILE,        true,  true,  true,  true},
    {D::NFS_FILE,          true,  true,  true,  true},
    {D::ORACLE,            true,  false, false, false},
    {D::BMR,               true,  false, false, true},
    {D::VMWARE,            true,  true,  true,  true},
    {D::VMWARE_DATASTORE,  true,  true,  false, false},
    {D::VSPHERE,           true,  true,  true,  true},
    {D::UNKNOWN,           false, false, false, false},
};

// clang-format off
const DataSourceField fields[] = {
    // type         name                                    scopes     value type  req    ro     display default  enum     job   backup restore
    {D::LOCAL_FILE, F::IgnoreAlternateData,                 J | B | R, V::BOOLEAN, false, false, true, "FALSE", nullptr, 1006, 1006, 2009},
    {D::LOCAL_FILE, F::IgnoreSecurity,                      J | B | R, V::BOOLEAN, false, false, true, "FALSE", nullptr, 1007, 1007, 2010},
    {D::LOCAL_FILE, F::SuppressArchiveBitProcessing,        J | B,     V::BOOLEAN, false, false, true, "FALSE", nullptr, 1027, 1027, 0},
    {D::LOCAL_FILE, F::ReplaceLocked,                       R,         V::BOOLEAN, false, false, true, "FALSE", nullptr, 0,    0,    2008},
    {D::LOCAL_FILE, F::UseOriginalDirectories,              R,         V::BOOLEAN, false, false, true, "FALSE", nullptr, 0,    0,    2002},
    {D::NFS_FILE,   F::IgnoreAlternateData,                 J | B | R, V::BOOLEAN, false, false, true, "FALSE", nullptr, 1006, 1006, 2009},
    {D::NFS_FILE,   F::IgnoreSecurity,                      J | B | R, V::BOOLEAN, false, false, true, "FALSE", nullptr, 1007, 1007, 2010},
    {D::NFS_FILE,   F::SuppressArchiveBitProcessing,        J | B,     V::BOOLEAN, false, false, true, "FALSE", nullptr, 1027, 1027, 0},
    {D::NFS_FILE,   F::ReplaceLocked,                       R,         V::BOOLEAN, false, false, true, "FALSE", nullptr, 0,    0,    2008},
    {D::NFS_FILE,   F::UseOriginalDirectories,              R,         V::BOOLEAN, false, false, true, "FALSE", nullptr, 0,    0,    2002},
    {D::VMWARE,     F::UseHTTPS,                            J,         V::BOOLEAN, true,  true,  false, "TRUE", nullptr, 1254, 0,    0},
    {D::VMWARE,     F::SnapshotQuiesceGuestFS,              J | B,     V::BOOLEAN, true,  false, true, "TRUE",  nullptr, 1255, 1255, 0},
    {D::VMWARE,     F::SnapshotMemory,                      J | B,     V::BOOLEAN, true,  false, true, "FALSE", nullptr, 1256, 1256, 0},
    {D::VMWARE,     F::UseVCenterForAPI,                    J,         V::BOOLEAN, true,  false, true, "FALSE", nullptr, 1258, 0,    0},
    {D::VMWARE,     F::SnapshotRevertImpact,                J | B,     V::NUMBER,  true,  false, true, "3",     nullptr, 1257, 1257, 0},
    {D::VMWARE,     F::RegisterVM,                          R,         V::BOOLEAN, true,  false, true, "FALSE", nullptr, 0,    0,    1271},
    // Never attached: ORACLE takes no fields in details.
    {D::ORACLE,     F::DeleteOracleArchiveLogs,             J | B,     V::BOOLEAN, true,  false, true, "FALSE", nullptr, 1203, 1203, 0},
    {D::BMR,        F::SupportBMRRecovery,                  J | B,     V::BOOLEAN, false, false, true, "FALSE", nullptr, 1087, 1087, 0},
    {D::VSPHERE,    F::vSphere_PowerOnVMAfterRestore,       R,         V::BOOLEAN, false, false, true, "FALSE", nullptr, 0,    0,    1421},
    {D::VSPHERE,    F::vSphere_ConnectToNetworkAfterRestore, R,        V::BOOLEAN, false, false, true, "TRUE",  nullptr, 0,    0,    1434},
    {D::VSPHERE,    F::vSphere_RestoredVMName,              R,         V::STRING,  false, false, true, nullptr, nullptr, 0,    0,    1433},
    {D::VSPHERE,    F::vSphere_SourceVMName,                R,         V::STRING,  false, false, true, nullptr, nullptr, 0,    0,    1435},
    {D::VSPHERE,    F::vSphere_RegistrationHostAfterRestore, R,        V::STRING,  false, false, true, nullptr, nullptr, 0,    0,    1422},
    {D::VSPHERE,    F::vSphere_RestoreToDatastore,          R,         V::STRING,  true,  false, true, nullptr, nullptr, 0,    0,    1423},
    {D::VSPHERE,    F::vSphere_RestoreToDatastoreFolder,    R,         V::STRING,  true,  false, true, nullptr, nullptr, 0,    0,    1424},
    {D::VSPHERE,    F::vSphere_RestoreMode,                 R,         V::STRING,  true,  false, true, nullptr, nullptr, 0,    0,    1425},
    {D::VSPHERE,    F::vSphere_AlwaysUseFallbackDatastore,  R,         V::BOOLEAN, true,  false, true, "FALSE", nullptr, 0,    0,    1426},
    {D::VSPHERE,    F::vSphere_AlwaysUseFallbackHost,       R,         V::BOOLEAN, true,  false, true, "FALSE", nullptr, 0,    0,    1427},
    {D::VSPHERE,    F::vSphere_HostUUID,                    R,         V::STRING,  false, false, true, nullptr, nullptr, 0,    0,    1437},
    {D::UNKNOWN,    F::UNKNOWN,                             0,         V::UNKNOWN, false, false, false, nullptr, nullptr, 0,   0,    0},
};
// clang-format on

}  // namespace zoze
