// Bringing back a job's missing catalogs (from the vault's file listing, or
// through the agent's restore command "TQ") and deleting the catalog and
// data files of safesets that the job's synch set no longer lists.
#pragma once

#include <string>
#include <vector>

struct ss;
struct req;
class synchreq;

// Re-creates the catalogs of numbers from the vault's listings; a number
// whose catalog cannot be made leaves the list. False only without request
// or session.
bool SynchRecatalog(ss** session, std::vector<unsigned>& numbers, const std::string& vaultId, synchreq* request);
// Writes "<workdir>/<safeset>/<8 digits>.CAT" from the listing of
// szCatSrchPath, through a ".tmp" file that never stays behind.
bool synch_CreateCatalogFile(ss* session, const char* szCatSrchPath, const char* workdir, const char* safeset);
// Runs the catalog restore for numbers: the spawn's result (1: the command
// ran), 0 on any error. request is not used.
int SynchRestore(ss** session, const std::vector<unsigned>& numbers, synchreq* request);
int SynchRestore(ss** session, unsigned number, synchreq* request);
// True when numbers is not empty and every catalog file exists.
bool CatalogFilesExist(const std::vector<unsigned>& synch_nums, const std::string& work_dir,
                       const std::string& job_name);
// Appends the restore command's include list of numbers to list.
void GetCatalogFileInclusionList(const std::vector<unsigned>& numbers, std::string& list);
// 1 done, -1 the synch set or the disk cannot be opened, 0 without request.
int SynchDeleteCatDtaDtxFilesNotActive(req* request);
void _DeleteSafesetFile(const std::string& path);
