#pragma once
// The parameter files of one restore or backup request for a job: keyed
// files in the job files' format that the agent's run reads instead of XML,
// "<job>_<safeset>.vpr" per restored safeset and "<job>_<position>.vpb" per
// backup override, in the agent data directory, with optional XML copies of
// the options in the agent program directory.
//
// agentdata__JobConfig::saveParameters reloads the job and calls these; they
// take the job as loaded, so they run on a job built in memory too.
//
// Every file is written whole through the keyed file's atomic save, so a
// failure never leaves a partly written file; the files written for earlier
// options stay. The XML copies never hold a password: every password member
// is blanked (passwordChanged false) for the write, and a copy is written
// atomically with mode 0600 also over an older copy. Whatever is changed in
// the caller's options for a copy is put back on every path.
//
// Backup files are numbered by position, not by request: two requests for
// one job at the same time write the same names and overwrite each other's
// files. The caller serialises requests of one job.
#include <string>
#include <vector>

#include "dataH.h"

namespace jobs {

// One "<job>_%08d.vpr" per options object, in the order of safeset numbers
// (the caller's vector is left sorted; options with Exchange sources get the
// collision action RENAME_EXISTING). files: the names written, joined by
// ",". Throws VAZurarException: -6 for a job name that may not be used
// (before anything is written), -612 (the job id) for options without data
// sources or custom information that does not read, -1 for a text that does
// not convert to the code page of an ANSI job or an XML copy that cannot be
// written, -825 for a full disk and -612 for any other failed save.
int SaveRestoreParameters(const agentdata__JobConfig &job, zoze::AgentInfo *info,
                          std::vector<agentdata__RestoreOptions> &options, std::string &files, bool xmlCopy);

// One "<job>_%08d.vpb" per options object, numbered from 1 after a stable
// sort by the number of sources (the caller's vector is left sorted). files:
// the names written, joined by ",". Throws VAZurarException: -6 for a job
// name that may not be used (before anything is written), -1 for an XML copy
// that cannot be written, -613 (the job id) for a failed save.
int SaveBackupParameters(const agentdata__JobConfig &job, zoze::AgentInfo *info,
                         std::vector<agentdata__BackupOptions> &options, std::string &files, bool xmlCopy);

}  // namespace jobs
