#pragma once
// Types that data.gsoap.h names but the generator does not know: the
// enumeration vocabulary (typed twins), the agent's time value and the
// agent information. The generator copies the #include of this header into
// dataStub.h.

#include "enums/enum.h"
#include "platform/client/isotime.h"

namespace zoze {
class AgentInfo;
}

// A 32-bit number that soap_default leaves alone (never serialised).
typedef int agent_opaque_int;
