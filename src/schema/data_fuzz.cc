// Any bytes read as an agentdata document, as the agent reads what the
// management server and the configuration files send: the root element (or
// the first element of a SOAP envelope's body) names the class, which is made
// through the module's type registry and read with the reader bounds on,
// references resolved. Whatever was read is written back in the same form,
// and what was written must read again and write the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"
#include "schema/data_limits.h"
#include "schema/data_namespaces.h"
#include "schema/data_write.h"

namespace {

// Reads the element into a new object of the class and writes it back into
// *out, in an envelope when it came in one; false when it does not read.
using ReadWrite = bool (*)(struct soap *, const char *tag, bool envelope, std::string *out);

template <class T, int Type>
bool ReadWriteClass(struct soap *ctx, const char *tag, bool envelope, std::string *out)
{
    auto *obj = static_cast<T *>(data_instantiate(ctx, Type, nullptr, nullptr, nullptr));
    if (obj == nullptr)
        return false;
    obj->soap_default(ctx);
    if (obj->soap_get(ctx, tag, nullptr) == nullptr)
        return false;
    if (envelope && (soap_body_end_in(ctx) != SOAP_OK || soap_envelope_end_in(ctx) != SOAP_OK))
        return false;
    if (soap_end_recv(ctx) != SOAP_OK)
        return false;
    std::ostringstream os;
    ctx->os = &os;
    const bool written =
        soap_begin_send(ctx) == SOAP_OK &&
        (!envelope || (soap_envelope_begin_out(ctx) == SOAP_OK && soap_body_begin_out(ctx) == SOAP_OK)) &&
        data_write::put(ctx, *obj, tag) == SOAP_OK &&
        (!envelope || (soap_body_end_out(ctx) == SOAP_OK && soap_envelope_end_out(ctx) == SOAP_OK)) &&
        soap_end_send(ctx) == SOAP_OK;
    ctx->os = nullptr;
    // The time hooks refuse, with a SOAP fault, to write what lacks a time
    // they need (an activity event, a date filter's lower bound, a dataset
    // summary's) or holds an invalid one; everything else that was read must
    // write.
    if (!written && ctx->error == SOAP_FAULT)
        return false;
    if (!written)
        __builtin_trap();
    *out = os.str();
    return true;
}

struct Entry
{
    const char *name;
    ReadWrite read_write;
};

#define DATA_CLASS(c) {#c, &ReadWriteClass<c, SOAP_TYPE_##c>},
#define DATA_LIST(l)
const Entry kClasses[] = {
#include "data_types.def"
};
#undef DATA_CLASS
#undef DATA_LIST

// The class "agentdata__Pair" is read from the element "agentdata:Pair".
const std::vector<std::pair<std::string, ReadWrite>> &Classes()
{
    static const auto *classes = [] {
        auto *v = new std::vector<std::pair<std::string, ReadWrite>>;
        for (const Entry &e : kClasses)
        {
            std::string tag = e.name;
            tag.replace(tag.find("__"), 2, ":");
            v->emplace_back(tag, e.read_write);
        }
        return v;
    }();
    return *classes;
}

// Reads xml as a document of the class its root names; false when it does
// not read (no such class, or a reader error).
bool RoundOnce(const std::string &xml, std::string *out)
{
    struct soap *ctx = soap_new1(SOAP_C_UTFSTRING);
    soap_set_namespaces(ctx, data_namespaces::kTable);
    data_limits::apply(ctx);
    std::istringstream in(xml);
    ctx->is = &in;
    bool ok = false;
    if (soap_begin_recv(ctx) == SOAP_OK && soap_peek_element(ctx) == SOAP_OK)
    {
        // Forward references are resolved only inside an envelope.
        const bool envelope = soap_match_tag(ctx, ctx->tag, "SOAP-ENV:Envelope") == SOAP_OK;
        const bool at_class = !envelope || (soap_envelope_begin_in(ctx) == SOAP_OK && soap_recv_header(ctx) == SOAP_OK &&
                                            soap_body_begin_in(ctx) == SOAP_OK && soap_peek_element(ctx) == SOAP_OK);
        for (const auto &[tag, read_write] : Classes())
        {
            if (at_class && soap_match_tag(ctx, ctx->tag, tag.c_str()) == SOAP_OK)
            {
                ok = read_write(ctx, tag.c_str(), envelope, out);
                break;
            }
        }
    }
    ctx->is = nullptr;
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
    return ok;
}

}  // namespace

// The runtime's own harmless self-copy of an id (testdata/asan.supp) is not
// ours to report.
extern "C" const char *__asan_default_options()
{
    return "suppressions=" TESTDATA_DIR "/asan.supp";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string first, second;
    if (!RoundOnce(std::string(reinterpret_cast<const char *>(data), size), &first))
        return 0;
    if (!RoundOnce(first, &second))
        __builtin_trap();  // what we write reads
    if (second != first)
        __builtin_trap();  // and writes the same again
    return 0;
}
