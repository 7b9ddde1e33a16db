// Job model: the state that the job, schedule and job event classes keep
// beside the wire (agent information, job type, signatures, stream mode)
// and the hooks that exchange it with the serialised members.
#include "dataH.h"

#include "platform/ccl/signature.h"

void agentdata__JobConfig::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

std::string agentdata__JobConfig::Signature() const
{
    return configSignature + "~" + scheduleSignature;
}

int agentdata__JobConfig::set(struct soap *)
{
    type = JobTypeName::to_str(typeValue);
    scheduleLoaded = JobScheduleLoadResults::to_str(scheduleLoadedValue);
    signature = Signature();
    return 0;
}

int agentdata__JobConfig::get(struct soap *)
{
    typeValue = JobTypeName::to_value(type);
    scheduleLoadedValue = JobScheduleLoadResults::to_value(scheduleLoaded);
    // The configuration's and the schedule's signatures, split at the first
    // "~". Without one neither is known: both become the empty signature,
    // and the next write gives "~" joining the two.
    const size_t tilde = signature.find('~');
    if (tilde == std::string::npos)
    {
        configSignature = qvccl::Signature::of();
        scheduleSignature = qvccl::Signature::of();
    }
    else
    {
        configSignature = signature.substr(0, tilde);
        scheduleSignature = signature.substr(tilde + 1);
    }
    return 0;
}

void agentdata__ScheduleEntryList::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

std::string agentdata__ScheduleEntryList::Signature() const
{
    return storedSignature;
}

void agentdata__ScheduleEntryList::Signature(const std::string &signature)
{
    storedSignature = signature;
}

void agentdata__ScheduleEntry::AgentInfo(zoze::AgentInfo *info)
{
    cycle.AgentInfo(info);
    options.AgentInfo(info);
    agentInfo = info;
}

void agentdata__ScheduleEntry::JobType(JobTypeName::values type)
{
    cycle.JobType(type);
    options.JobType(type);
    jobTypeValue = type;
}

void agentdata__ScheduleCycle::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

void agentdata__ScheduleCycle::JobType(JobTypeName::values type)
{
    jobTypeValue = type;
}

void agentdata__ScheduleOptions::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

void agentdata__ScheduleOptions::JobType(JobTypeName::values type)
{
    jobTypeValue = type;
}

void agentdata__JobEvent::imode_for_streaming(int mode)
{
    streamingMode = mode;
}

int agentdata__JobEvent::imode_for_streaming() const
{
    return streamingMode;
}
