#pragma once
// The state a plug-in keeps on a gSOAP context: made once when the plug-in
// is first attached, copied with the context and deleted with it. T names
// its plug-in by a static member kId.

#include <new>

#include <stdsoap2.h>

namespace soap_plugin_state {

template <class T>
T *Find(struct soap *ctx)
{
    return static_cast<T *>(soap_lookup_plugin(ctx, T::kId));
}

// The T on ctx; a new one, handed first to init (which keeps the runtime's
// members it will chain to), when there is none. nullptr when none can be
// made.
template <class T>
T *Attach(struct soap *ctx, void (*init)(struct soap *, T &))
{
    if (T *t = Find<T>(ctx))
        return t;
    const auto create = [](struct soap *c, struct soap_plugin *p, void *arg) -> int {
        auto *t = new (std::nothrow) T;
        if (!t)
            return SOAP_EOM;
        (*static_cast<void (**)(struct soap *, T &)>(arg))(c, *t);
        p->id = T::kId;
        p->data = t;
        p->fcopy = [](struct soap *, struct soap_plugin *dst, struct soap_plugin *src) -> int {
            dst->data = new (std::nothrow) T(*static_cast<T *>(src->data));
            return dst->data ? SOAP_OK : SOAP_EOM;
        };
        p->fdelete = [](struct soap *, struct soap_plugin *q) { delete static_cast<T *>(q->data); };
        return SOAP_OK;
    };
    return soap_register_plugin_arg(ctx, create, &init) == SOAP_OK ? Find<T>(ctx) : nullptr;
}

}  // namespace soap_plugin_state
