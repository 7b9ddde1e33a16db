#pragma once
// The namespace table of a context that reads or writes data-module XML on
// its own: the program's table (soap/namespaces.cc) with agentdata.

#include <stdsoap2.h>

namespace data_namespaces {

inline Namespace kTable[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"agentdata", "urn:agent-management-data-structures", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace data_namespaces
