// Agent data messages and events: the state that the event classes keep
// beside the wire.
#include "dataH.h"

void agentdata__AutoUpgradeEvent::imode_for_streaming(int mode)
{
    streamingMode = mode;
}

int agentdata__AutoUpgradeEvent::imode_for_streaming() const
{
    return streamingMode;
}
