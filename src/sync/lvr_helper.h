// Names of a job's per-vault synch files, mirror files and alternate-vault
// files, their lists and their deletion.
//
// A vault id becomes part of a file name, so only the empty id (the job's
// own synch set) and a GUID-shaped id are accepted; any other id gives an
// empty path, which callers treat as a failure.
#pragma once

#include <string>
#include <vector>

namespace LVRHelper {

// Hex digits and '-', optionally within one pair of braces, at most 38
// characters, not empty.
bool isVaultIdUsable(const std::string& vaultID);

std::string getVaultSynchFileName(const std::string& workdir, const std::string& taskname, const std::string& vaultID);
std::string getVaultSynchMirFileName(const std::string& workdir, const std::string& taskname,
                                     const std::string& vaultID);
// In the work directory, not the job's.
std::string getAltFileName(const std::string& workdir, const std::string& vaultID);
std::vector<std::string> getVaultSynchFileList(const std::string& workdir, const std::string& taskname);
std::vector<std::string> getVaultSynchMirFileList(const std::string& workdir, const std::string& taskname);
// Deletes the per-vault synch and mirror files; the job's own mirror stays.
void deletvEzedoSynchFiles(const std::string& workdir, const std::string& taskname);

}  // namespace LVRHelper
