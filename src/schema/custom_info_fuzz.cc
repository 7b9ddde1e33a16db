// Any bytes through the text-form readers of pair lists and named lists (the
// management server sends them as custom information): the first byte picks
// the reader. A list that reads is written back and read again; a pair list,
// written and read in the same mode, must then write the same text (a named
// list is written without the UTF-8 flag it is read with, so its non-ASCII
// bytes may change form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_limits.h"
#include "schema/data_namespaces.h"
#include "schema/data_stream.h"

namespace {

template <class T, bool kSameText>
void RoundTrip(const std::string &text)
{
    struct soap *ctx = soap_new();
    soap_set_namespaces(ctx, data_namespaces::kTable);
    data_limits::apply(ctx);
    {
        T list;
        list.soap_default(ctx);
        std::istringstream in(text);
        in >> list;
        if (ctx->error == SOAP_OK)
        {
            std::ostringstream out;
            out << list;
            T again;
            again.soap_default(ctx);
            std::istringstream in2(out.str());
            in2 >> again;
            std::ostringstream out2;
            out2 << again;
            if (kSameText && (ctx->error != SOAP_OK || out.str() != out2.str()))
                std::abort();
        }
    }
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1)
        RoundTrip<agentdata__NamedList, false>(text);
    else
        RoundTrip<agentdata__PairList, true>(text);
    return 0;
}
