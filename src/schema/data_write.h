#pragma once
// Writes a data object as one element, after soap_begin_send: the marking
// pass, then soap_put. A class whose set hook changes the object it writes
// (agentdata__VAZurarConfiguration moves its first direct console out of the
// list) is written through a copy by its PutCopy, so that no writer changes
// the live object. Writers of data objects go through here.

#include "dataH.h"

namespace data_write {

template <class T>
int put(struct soap *ctx, const T &object, const char *tag, const char *type = nullptr)
{
    if constexpr (requires { object.PutCopy(ctx, tag, type); })
        return object.PutCopy(ctx, tag, type);
    else
    {
        object.soap_serialize(ctx);
        return object.soap_put(ctx, tag, type);
    }
}

}  // namespace data_write
