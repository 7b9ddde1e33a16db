// The envelope module's type ids, in a translation unit of their own: its
// header and the notification module's both define the envelope types'
// id macros, with different numbers.
#include <vector>

#include "soapH.h"

std::vector<int> EnvelopeTypeIds()
{
    return {SOAP_TYPE_SOAP_ENV__Header, SOAP_TYPE_SOAP_ENV__Code, SOAP_TYPE_SOAP_ENV__Detail,
            SOAP_TYPE_SOAP_ENV__Reason, SOAP_TYPE_SOAP_ENV__Fault};
}
