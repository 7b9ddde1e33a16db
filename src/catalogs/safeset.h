// A job's safesets: the list the agent reports for a job, read from the
// job's synch set, the rules that turn a synch entry's flag words into a
// backup type, status, medium and expiry, and the catalog file of a safeset.
// The catalog browser (catalog_browser.h) reads those catalog files.
#pragma once

#include <string>
#include <vector>

#include "dataH.h"
#include "platform/client/isotime.h"
#include "platform/client/vault_records.h"

struct soap;

namespace zoze {

class AgentInfo;
class VAZurarException;

class Safeset {
 public:
  class Catalog;
  class CatalogBrowser;
  class BrowserContext;

  // The agent environment is not owned.
  explicit Safeset(AgentInfo* agentInfo) : m_agentInfo(agentInfo) {}

  // Backup type of a synch entry's flags (mask 0x17); 5, no member, for
  // anything but a full, incremental or differential backup.
  static BackupType::values type(unsigned int entryFlags);
  // Status and medium of a synch entry's location flags: kind in the low
  // byte, local medium in bits 8 to 15, state in bits 16 to 23.
  static SafesetStatusType::values status(unsigned int locationFlags);
  static SafesetMediaType::values media(unsigned int locationFlags);
  // The backup time plus the days that the state bits name (whatever the
  // kind), in ISO form.
  static std::string expiry(unsigned int locationFlags, const isotime& backupTime, retopt retention);

  // Appends one record per safeset of the job's synch set (bound to soap)
  // and returns 0. Throws -603 (JOB_NOT_PROVIDED) for an empty id or a job
  // name that may not be used, -100700 when the synch set cannot be opened
  // and -100701 when it cannot be closed; nothing is written.
  int loadSafesetsForJob(const std::string& jobId, std::vector<agentdata__SafesetInfo>& safesets, soap* soap);

 private:
  AgentInfo* m_agentInfo;
};

class Safeset::Catalog {
 public:
  // "<job folder>/%08u.CAT" of the job's name (the job given by id or by
  // name). jobPath refuses a name that may not be used (-6).
  static std::string catalogFile(const std::string& job, unsigned int safesetNumber, AgentInfo* agentInfo);
  // Object type of a catalog entry's type code; 69 (no member) for codes
  // other than 1 to 4.
  static ObjectType::values filetype(unsigned char code);
  // One exception per missing safeset, in order: -701 (asError) or 701,
  // with the job id and the number.
  static std::vector<VAZurarException> convertMissing(const std::string& jobId, const std::vector<unsigned int>& missing,
                                                      bool asError);

  // Decodes the ObjectSpec's displayName in place (the escapes of the default
  // encoder) and returns a copy of the ObjectSpec.
  struct DecodeObjectSpec {
    agentdata__ObjectSpec operator()(agentdata__ObjectSpec& spec) const;
  };
  // Whether the ObjectSpec's displayName is exactly the drive separator ":".
  struct IsDisplayNameColon {
    bool operator()(const agentdata__ObjectSpec& spec) const;
  };
};

}  // namespace zoze
