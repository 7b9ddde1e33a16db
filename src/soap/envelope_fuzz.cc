// Any bytes read as a SOAP reply through the envelope module, as a client of
// the agent reads one, with the reader bounds on: envelope, header
// (mustUnderstand), then the body's fault and its texts, or else the body's
// first element by xsi:type.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "soap/reader_limits.h"
#include "soapH.h"

namespace {

size_t Length(const char *s)
{
    return s ? std::strlen(s) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct soap *ctx = soap_new1(SOAP_C_UTFSTRING);
    soap_limits::apply(ctx);
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    ctx->is = &in;
    if (soap_begin_recv(ctx) == SOAP_OK && soap_envelope_begin_in(ctx) == SOAP_OK &&
        soap_recv_header(ctx) == SOAP_OK && soap_body_begin_in(ctx) == SOAP_OK)
    {
        if (soap_getfault(ctx) == SOAP_OK)
        {
            volatile size_t n = Length(soap_fault_string(ctx)) + Length(soap_fault_subcode(ctx)) +
                                Length(soap_fault_detail(ctx));
            (void)n;
        }
        else
        {
            ctx->error = SOAP_OK;
            int type = 0;
            if (soap_getelement(ctx, nullptr, &type) != nullptr && soap_body_end_in(ctx) == SOAP_OK &&
                soap_envelope_end_in(ctx) == SOAP_OK)
                soap_end_recv(ctx);
        }
    }
    ctx->is = nullptr;
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
    return 0;
}
