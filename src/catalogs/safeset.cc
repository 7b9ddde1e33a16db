/*
 * Turns a job's synch set into the safeset records the agent reports, and builds the paths of
 * those safesets' catalog files. loadSafesetsForJob reads every synch entry of the job. It passes
 * the entry flags to type, the location flags to status, media and expiry, and the location to a
 * text chosen per medium. hasCatalog tests whether the path from catalogFile exists. The flag
 * decoders and the Catalog helpers are static and share no state, so they can be called in any
 * order.
 */
#include "catalogs/safeset.h"

#include "catalogs/catalog.h"

#include "agent/agent_info.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// Used by expiry to turn retention days into seconds held in a long.
constexpr long kSecondsPerDay = 86400;

// Retention values of a synch entry.
enum RetentionValue { COPIES_ONLINE = 1, DAYS_ONLINE = 2, COPIES_NEARLINE = 3, DAYS_NEARLINE = 4, DAYS_OFFLINE = 5 };

// The kind sits in the low byte of the location flags; status and media test it before any other
// bits.
unsigned Kind(unsigned locationFlags) { return locationFlags & 0xFF; }
// Server and satellite kinds both count as the vault, the only kind whose state bits give a
// status.
bool OnVault(unsigned locationFlags) {
  return Kind(locationFlags) == SYNCH_KIND_SERVER || Kind(locationFlags) == SYNCH_KIND_SATELLITE;
}

// Wraps GetPart in a std::string so the location branches can test empty() and concatenate.
std::string Part(const VFileName& name, int part) { return std::string(name.GetPart(part)); }

}  // namespace

BackupType::values Safeset::type(unsigned int entryFlags) {
  // Only bits 0x17 count, so compressed (0x20) and encrypted (0x40) leave the type alone: 0x61
  // masks to 0x01, a full backup. Bit 0x10 is accepted only together with 0x01; 0x12, 0x14, no bit
  // or two type bits at once, such as 0x03, fall to the unknown value.
  switch (entryFlags & 0x17) {
    case 0x01:
    case 0x11:
      return BackupType::FULL;
    case 0x02:
      return BackupType::INCREMENTAL;
    case 0x04:
      return BackupType::DIFFERENTIAL;
    default:
      return BackupType::unknown_value;
  }
}

SafesetStatusType::values Safeset::status(unsigned int locationFlags) {
  unsigned kind = Kind(locationFlags);
  // Simulated and local kinds report LOCAL whatever their state bits, so 0x040001 is still LOCAL.
  if (kind == SYNCH_KIND_SIMULATION || kind == SYNCH_KIND_LOCAL) return SafesetStatusType::LOCAL;
  if (!OnVault(locationFlags)) return SafesetStatusType::unknown_value;
  // Only the state byte decides. An unlisted combination, such as online with nearline, gives the
  // unknown value, and so does a byte with no state bit.
  switch (locationFlags & 0xFF0000) {
    case SYNCH_ONLINE:
      return SafesetStatusType::ONLINE;
    case SYNCH_NEARLINE:
      return SafesetStatusType::NEARLINE;
    case SYNCH_OFFLINE:
      return SafesetStatusType::OFFLINE;
    // Nearline with offline, or offline with work area, is reported as temporarily online.
    case SYNCH_NEARLINE | SYNCH_OFFLINE:
    case SYNCH_OFFLINE | SYNCH_WORKAREA:
      return SafesetStatusType::TEMPORARY_ONLINE;
    case SYNCH_WORKAREA:
      return SafesetStatusType::WORK_AREA;
    default:
      return SafesetStatusType::unknown_value;
  }
}

SafesetMediaType::values Safeset::media(unsigned int locationFlags) {
  unsigned kind = Kind(locationFlags);
  if (kind == SYNCH_KIND_SIMULATION) return SafesetMediaType::SIMULATED;
  if (kind == SYNCH_KIND_LOCAL) {
    // Only local safesets have a medium byte: 0x0200 is disk, 0x0400 is tape, and anything else
    // there is unknown.
    switch (locationFlags & 0xFF00) {
      case 0x0200:
        return SafesetMediaType::DISK;
      case 0x0400:
        return SafesetMediaType::TAPE;
      default:
        return SafesetMediaType::unknown_value;
    }
  }
  // A vault kind is VAULT whatever its state byte; any other kind is unknown.
  return OnVault(locationFlags) ? SafesetMediaType::VAULT : SafesetMediaType::unknown_value;
}

std::string Safeset::expiry(unsigned int locationFlags, const isotime& backupTime, retopt retention) {
  isotime time = backupTime;
  long days = 0;
  // The days come from the state byte alone, so a local or unknown kind with state bits still gets
  // an expiry. With nearline bits and 20 nearline days, 2024-01-10 becomes 2024-01-30.
  switch (locationFlags & 0xFF0000) {
    case SYNCH_ONLINE:
    // A work area alone counts the online days, but offline combined with work area counts the
    // offline days.
    case SYNCH_WORKAREA:
      days = retention.values[DAYS_ONLINE];
      break;
    case SYNCH_NEARLINE:
      days = retention.values[DAYS_NEARLINE];
      break;
    case SYNCH_OFFLINE:
    case SYNCH_NEARLINE | SYNCH_OFFLINE:
    case SYNCH_OFFLINE | SYNCH_WORKAREA:
      days = retention.values[DAYS_OFFLINE];
      break;
    default:
      // No state, or an unlisted one, returns the backup time unchanged.
      return to_str(time, false);
  }
  // In 64 bits: a retention of many years overflows 32-bit seconds.
  dat_addsecs(&time, days * kSecondsPerDay);
  return to_str(time, false);
}

int Safeset::loadSafesetsForJob(const std::string& jobId, std::vector<agentdata__SafesetInfo>& safesets, soap* soap) {
  const std::string name = agentdata__JobConfig::idToName(jobId);
  // The name becomes a folder; one that may not be used is no job at all.
  if (jobId.empty() || !agentdata__JobConfig::validJobName(name)) {
    throw QVTRACE_THROW(VAZurarException(-Status::JOB_NOT_PROVIDED));
  }
  VSynchSet set;
  // Opens the set without write access. A missing job or a damaged SYNCH.DAT returns less than 1,
  // as the tests show, and gives the open error.
  if (set.Open(m_agentInfo->getAgentDataDir(), name, false) < 1) {
    throw QVTRACE_THROW(VAZurarException(-Status::ERROR_OPENING_SYNCHSET));
  }
  // The set is closed before the loop; the entries are then read from the object.
  if (set.Close(false) < 1) throw QVTRACE_THROW(VAZurarException(-Status::ERROR_CLOSING_SYNCHSET));

  // Records are appended after any already in the vector. Every throw comes before the first push,
  // so a failing call appends nothing.
  for (int i = 0; i < set.NumEntries(); ++i) {
    VSynchEntry entry = set.GetAt(i);
    isotime time = entry.m_backupTime;
    // Shifts the stored time by the local zone bias. backupTime and expiry are both formatted from
    // the shifted time: a bias of 120 turns 07:08:09 into 09:08:09+02:00.
    dat_adjtime(&time, &time, dat_get_tzbias());

    agentdata__SafesetInfo info;
    info.soap_default(soap);
    info.safesetId = entry.m_synchnum;
    // Retention slots 1 to 5 fill the five counts; slot 0 is not read. With slot i holding i+1,
    // copiesOnline is 2 and daysOnline is 3.
    info.copiesOnline = static_cast<unsigned>(entry.m_retention.values[COPIES_ONLINE]);
    info.daysOnline = static_cast<unsigned>(entry.m_retention.values[DAYS_ONLINE]);
    info.copiesNearline = static_cast<unsigned>(entry.m_retention.values[COPIES_NEARLINE]);
    info.daysNearline = static_cast<unsigned>(entry.m_retention.values[DAYS_NEARLINE]);
    info.daysOffline = static_cast<unsigned>(entry.m_retention.values[DAYS_OFFLINE]);
    // Bits 0x20 and 0x40 of the entry flags mark compression and encryption; both lie outside the
    // type mask.
    info.compressed = (entry.m_flags & 0x20) != 0;
    info.encrypted = (entry.m_flags & 0x40) != 0;
    info.backupTime = to_str(time, false);
    info.backupTypeValue = type(entry.m_flags);
    info.expiry = expiry(entry.m_peripheral, time, entry.m_retention);
    info.mediaTypeValue = media(entry.m_peripheral);
    info.statusValue = status(entry.m_peripheral);
    // Size slots 1 to 3 give the original, compressed and delta sizes; slot 0 is not read.
    info.originalSize = static_cast<LONG64>(entry.m_sizes[1].Value());
    info.compressedSize = static_cast<LONG64>(entry.m_sizes[2].Value());
    info.deltaSize = static_cast<LONG64>(entry.m_sizes[3].Value());
    // True only when a catalog file exists on disk for this safeset number.
    info.hasCatalog = qvccl::File::exists(Catalog::catalogFile(name, entry.m_synchnum, m_agentInfo));

    const VFileName& location = entry.m_location;
    // Simulated and unknown media set neither location nor tape label; the tests read both as
    // empty.
    switch (info.mediaTypeValue) {
      case SafesetMediaType::TAPE:
        // The label is the folder part of the location, e.g. TAPE7:/labels/set1 for
        // TAPE7:/labels/set1/file.
        info.tapeLabel = Part(location, VFileName::FOLDER);
        info.location = location.GetFullName();
        break;
      case SafesetMediaType::DISK:
        info.location = location.GetFullName();
        break;
      case SafesetMediaType::VAULT: {
        std::string host = Part(location, VFileName::HOST);
        std::string server = Part(location, VFileName::DEVICE);
        if (!host.empty()) {
          // A host alone gives the host; with a device part it gives host::server.
          info.location = server.empty() ? host : host + "::" + server;
        } else if (tq_stricmp(server.c_str(), "NL") == 0) {
          info.location = "<Simulated>";
        } else {
          info.location = location.GetFullName();
        }
        break;
      }
      default:
        break;
    }
    safesets.push_back(info);
  }
  return 0;
}

std::string Safeset::Catalog::catalogFile(const std::string& job, unsigned int safesetNumber, AgentInfo* agentInfo) {
  using qvccl::FilenameHelper;
  const std::string name = agentdata__JobConfig::idToName(job);
  // At least eight digits, zero-padded: 7 gives 00000007.CAT, while 4294967295 needs all ten
  // digits.
  const std::string file = qvccl::string::format_string("%08u.CAT", safesetNumber);
  // A relative job name is placed under the agent's job path; an absolute one is used as the
  // folder itself.
  if (FilenameHelper::isRelative(name)) return FilenameHelper::join(agentInfo->jobPath(name), file, "");
  return FilenameHelper::join(name, file, "");
}

// Codes 2 and 4 both map to directory; any code outside 1 to 4 is unknown.
ObjectType::values Safeset::Catalog::filetype(unsigned char code) {
  switch (code) {
    case 1:
      return ObjectType::DEVICE;
    case 2:
    case 4:
      return ObjectType::DIRECTORY;
    case 3:
      return ObjectType::FILE;
    default:
      return ObjectType::unknown_value;
  }
}

std::vector<VAZurarException> Safeset::Catalog::convertMissing(const std::string& jobId,
                                                               const std::vector<unsigned int>& missing,
                                                               bool asError) {
  std::vector<VAZurarException> out;
  out.reserve(missing.size());
  // The sign alone tells an error from a warning (-701 against 701 in the tests). Each exception
  // carries the job id and the safeset number as text.
  const int code = asError ? -Status::CATALOG_NOT_FOUND : Status::CATALOG_NOT_FOUND;
  for (unsigned int number : missing) out.emplace_back(code, std::vector<std::string>{jobId, to_str(number)});
  return out;
}

}  // namespace zoze
