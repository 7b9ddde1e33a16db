#pragma once
// Test helper: a data object written as a document (root "root"), checked
// well-formed with xmllint, and read back on the same context.
#include <string>

#include "schema/data_test_support.h"

namespace agentdatatest {

// The object read back, owned by ctx; null when the document does not read.
// xml, when given, receives the document.
template <class T>
T *RoundTrip(struct soap *ctx, const T &object, schema_test::Getter<T> get, const std::string &what,
             std::string *xml = nullptr)
{
    const std::string written = schema_test::WriteOk(ctx, object, what);
    schema_test::Documents docs;
    docs.Add(what, written);
    docs.ExpectWellFormed();
    if (xml)
        *xml = written;
    return schema_test::ReadNew(ctx, get, written);
}

}  // namespace agentdatatest
