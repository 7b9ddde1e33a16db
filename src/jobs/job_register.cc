// Registering a new job on its vault. The class's virtual table is emitted
// here, with the first of its virtual operations. Registration is not built
// yet: after the name check every call is refused as not implemented (-7).
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/trace/trace.h"

int agentdata__JobConfig::RegisterNewJob(agentdata__VaultSettings &, VTaskData *)
{
    if (!validJobName(name))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, name));
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::AGENT_FEATURE_NOT_IMPLEMENTED));
}
