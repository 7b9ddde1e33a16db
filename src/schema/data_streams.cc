// The stream operators of the data classes kept as stand-alone documents:
// status and parameter files, event records, update summaries and the XML
// texts of custom objects. One row each over data_stream.h.
#include "schema/data_stream.h"

#include "platform/client/isotime.h"

using data_stream::kTree;
using data_stream::kUtf8Tree;

namespace {

// A status that names no kind, no outcome or no valid time is no status.
bool Usable(const agentdata__JobStatus &status)
{
    // All four tests must hold. The time pointer is checked for null before dat_isvalid sees it,
    // so a status without a dateTime fails on the third test. A time that is given but invalid
    // fails on one of the last two.
    return status.typeValue != JobStatusType::unknown_value && status.resultValue != JobStatusResults::UNKNOWN &&
           status.ParsedDateTime() && dat_isvalid(status.ParsedDateTime());
}

}  // namespace

std::ostream &operator<<(std::ostream &out, const agentdata__JobStatus &status)
{
    // Quiet: a failed send shows only in the context's error.
    return data_stream::write(out, status, "JobStatus", kTree);
}

// The check runs even after a quiet read that failed. A truncated or non-XML text therefore ends
// in the throw whenever it leaves the type, the result or the time unset or invalid.
std::istringstream &operator>>(std::istringstream &in, agentdata__JobStatus &status)
{
    // Without a context nothing is read and nothing is checked, so there is no throw either.
    if (!status.soap)
        return in;
    data_stream::read(in, status, kTree);
    // By now the context's stream and mode are back as the caller had them, so the throw leaves
    // the context unchanged.
    if (!Usable(status))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
    return in;
}

// The whole job, as a management console reads it.
std::ostream &operator<<(std::ostream &out, const agentdata__JobConfig &job)
{
    // Writer only: no reader is declared for this class.
    return data_stream::write(out, job, "JobConfig", kTree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__RestoreOptions &options)
{
    return data_stream::write(out, options, "RestoreOptions", kTree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__BackupOptions &options)
{
    return data_stream::write(out, options, "BackupOptions", kTree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__ExtendedLogFileInfo &info)
{
    return data_stream::write(out, info, "ExtendedLogFileInfo", kTree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__ExtendedLogFileInfo &info)
{
    // Quiet. The reader takes any root name, so it does not check that the root is
    // ExtendedLogFileInfo.
    return data_stream::read(in, info, kTree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__StartProcessParameters &parameters)
{
    // The root is PairList, not the class name; reading still works because the reader takes any
    // root.
    return data_stream::write(out, parameters, "PairList", kTree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__StartProcessParameters &parameters)
{
    return data_stream::read(in, parameters, kTree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__AutoUpgradeEvent &event)
{
    // The mode comes from the event itself, so the same event writes indented or compact by what
    // imode_for_streaming holds. A failed send throws after this text is traced.
    return data_stream::write_or_throw(out, event, "UpgradeEvent", event.imode_for_streaming(),
                                       "Failed writing UpgradeEvent to SOAP string");
}

std::istringstream &operator>>(std::istringstream &in, agentdata__AutoUpgradeEvent &event)
{
    // Reading uses the same per-event mode, so the target event's mode must suit the text.
    return data_stream::read_or_throw(in, event, event.imode_for_streaming(),
                                      "Failed reading UpgradeEvent from SOAP string");
}

std::ostream &operator<<(std::ostream &out, const agentdata__JobEvent &event)
{
    // Same pattern as the upgrade event, with JobEvent as the root and its own trace texts.
    return data_stream::write_or_throw(out, event, "JobEvent", event.imode_for_streaming(),
                                       "Failed writing JobEvent to SOAP string");
}

std::istringstream &operator>>(std::istringstream &in, agentdata__JobEvent &event)
{
    return data_stream::read_or_throw(in, event, event.imode_for_streaming(),
                                      "Failed reading JobEvent from SOAP string");
}

std::ostream &operator<<(std::ostream &out, const agentdata__vCenterVMsAppAwareSettings &settings)
{
    // kUtf8Tree keeps strings as UTF-8; the settings, summary and version rows are quiet in both
    // directions.
    return data_stream::write(out, settings, "vCenterVMsAppAwareSettings", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterVMsAppAwareSettings &settings)
{
    return data_stream::read(in, settings, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__HyperVAppAwareSettings &settings)
{
    return data_stream::write(out, settings, "HyperVAppAwareSettings", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__HyperVAppAwareSettings &settings)
{
    return data_stream::read(in, settings, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__HyperVPerVMAppAwareSettings &settings)
{
    return data_stream::write(out, settings, "HyperVPerVMAppAwareSettings", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__HyperVPerVMAppAwareSettings &settings)
{
    return data_stream::read(in, settings, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__UpdateSummary &summary)
{
    return data_stream::write(out, summary, "UpdateSummary", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__UpdateSummary &summary)
{
    return data_stream::read(in, summary, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__Version &version)
{
    return data_stream::write(out, version, "Version", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__Version &version)
{
    return data_stream::read(in, version, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__vCenterCluster &cluster)
{
    // Throwing, but with no trace text, so a failure throws without a tZOZE line.
    return data_stream::write_or_throw(out, cluster, "vCenterCluster", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterCluster &cluster)
{
    // A document that does not read throws, even one cut short partway through.
    return data_stream::read_or_throw(in, cluster, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__vCenterHost &host)
{
    return data_stream::write_or_throw(out, host, "vCenterHost", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterHost &host)
{
    return data_stream::read_or_throw(in, host, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__vCenterVirtualMachine &machine)
{
    return data_stream::write_or_throw(out, machine, "vCenterVirtualMachine", kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterVirtualMachine &machine)
{
    return data_stream::read_or_throw(in, machine, kUtf8Tree);
}

std::ostream &operator<<(std::ostream &out, const agentdata__vCenterDatastore &datastore)
{
    // The datastore has only a writer; it throws like the other vCenter writers.
    return data_stream::write_or_throw(out, datastore, "vCenterDatastore", kUtf8Tree);
}
