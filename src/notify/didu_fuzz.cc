// Feeds arbitrary documents to the readers of the replies and requests on a
// proxy's context, as the proxy reads a reply. The first byte picks the
// class (its high bit the strict mode), the rest is the document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "diduvazurar_notificationProxy.h"
#include "notify/didu_operations.h"

namespace {

using Reader = void (*)(struct soap *);

#define REPLY(Op)                                                 \
    [](struct soap *ctx) {                                        \
        didu__##Op##Response reply;                               \
        reply.soap_default(ctx);                                  \
        reply.soap_get(ctx, "didu:" #Op "Response", nullptr);     \
    },
#define REQUEST(Op)                                               \
    [](struct soap *ctx) {                                        \
        didu__##Op request;                                       \
        soap_default_didu__##Op(ctx, &request);                   \
        soap_get_didu__##Op(ctx, &request, "didu:" #Op, nullptr); \
    },

const Reader kReaders[] = {
    DIDU_OPERATIONS(REPLY) DIDU_OPERATIONS(REQUEST)[](struct soap *ctx) {
        didu__UserAgentRegistration registration;
        registration.soap_default(ctx);
        registration.soap_get(ctx, "didu:UserAgentRegistration", nullptr);
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t pick = (data[0] & 0x7f) % (sizeof(kReaders) / sizeof(kReaders[0]));
    auto proxy = std::make_unique<vazurar_notificationProxy>((data[0] & 0x80) ? SOAP_XML_STRICT : 0, 0);
    std::istringstream in(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    proxy->is = &in;
    if (soap_begin_recv(proxy.get()) == SOAP_OK)
    {
        kReaders[pick](proxy.get());
        if (proxy->error == SOAP_OK)
            soap_end_recv(proxy.get());
    }
    proxy->is = nullptr;
    return 0;
}
