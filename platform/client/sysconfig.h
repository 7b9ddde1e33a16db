// Settings of the machine and the agent that the vault code asks for.
//
// - sys_getconfignum: named numbers of the agent, lines "NAME = NUMBER" of
//   the file "AgentSettings.cfg" in the agent data directory (names without
//   regard to case; '#' starts a comment line).
// - Files of the system are looked up below the system root (sysinfo.h),
//   so that tests can lay out a machine in a directory:
//     <root>/usr/sbin/rear or <root>/usr/bin/rear  the Linux recovery tool
//                                                  (PrsGetReaRPath)
//     <root>/etc/vsphere-appliance                 present on the vSphere
//                                                  appliance
//     <root>/etc/vmware-release                    a VMware host
// - getRestoreState: the number in "RestoreState" in the agent data
//   directory (0 when there is none): the state bits of a running restore.
#pragma once

#include <cstdint>
#include <string>

// > 0 and value set when the name is there; 0 (value = def) otherwise.
int sys_getconfignum(const std::string& name, int32_t* value, int32_t def);

// The full destination path of a local destination: an absolute path made
// canonical (with a trailing "/"), or "NL:" (the null device, any case)
// kept as "NL:". 1 done; -1 for an empty, relative or NUL-holding text.
int sys_setdef(std::string& out, const std::string& destination, int flags);

// 1 and path set when the recovery tool is installed; 0 otherwise.
int PrsGetReaRPath(std::string& path);
bool prs_IsVSphereAppliance();
// "<root>/etc/vmware-release".
std::string prs_VMwareReleaseFile();
int getRestoreState();
