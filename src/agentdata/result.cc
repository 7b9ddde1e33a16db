// Operation results: the magnitude that a status outside the common codes
// travels with, and the result of an agent exception. The hooks are with the
// generated module (src/schema/data_classes.cc).
#include <climits>

#include "agentbase/exception.h"
#include "dataH.h"

void agentdata__Result::Default(int magnitude)
{
    // The magnitude of INT_MIN does not fit: the largest one stands for it.
    defaultMagnitude = magnitude >= 0 ? magnitude : (magnitude == INT_MIN ? INT_MAX : -magnitude);
}

int agentdata__Result::Default() const
{
    return defaultMagnitude;
}

// Nested exceptions become nested results, to any depth, after the nested
// results already present; customInfo and the default magnitude stay.
void agentdata__Result::init(const zoze::VAZurarException &e)
{
    status = e.code;
    messageParams = e.arguments;
    if (e.nested.empty())
    {
        result.clear();
        return;
    }
    for (const zoze::VAZurarException &inner : e.nested)
    {
        agentdata__Result nested;
        nested.soap_default(soap);
        nested.init(inner);
        result.push_back(nested);
    }
}
