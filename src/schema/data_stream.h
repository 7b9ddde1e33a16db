#pragma once
// One data object as a stand-alone XML document on a stream, through the
// object's own context: the writer and reader behind the classes' stream
// operators. An object without a context writes and reads nothing. Neither
// reports a failure: the context's error field holds it, and a text that is
// no such element leaves the object as the reader left it. The context's
// stream and mode are put back in every case.

#include <istream>
#include <ostream>
#include <sstream>

#include "dataH.h"
#include "schema/data_write.h"

namespace data_stream {

// Indented, without id and href references.
inline constexpr soap_mode kTree = SOAP_XML_INDENT | SOAP_XML_TREE;
// As kTree, strings held as UTF-8.
inline constexpr soap_mode kUtf8Tree = kTree | SOAP_C_UTFSTRING;

template <class T>
std::ostream &write(std::ostream &out, const T &object, const char *root, soap_mode mode)
{
    struct soap *ctx = object.soap;
    if (!ctx)
        return out;
    std::ostream *saved_os = ctx->os;
    const soap_mode saved_mode = ctx->omode;
    ctx->os = &out;
    ctx->omode = mode;
    if (soap_begin_send(ctx) == SOAP_OK && data_write::put(ctx, object, root) == SOAP_OK)
        soap_end_send(ctx);
    ctx->os = saved_os;
    ctx->omode = saved_mode;
    return out;
}

template <class T>
std::istringstream &read(std::istringstream &in, T &object, soap_mode mode)
{
    struct soap *ctx = object.soap;
    if (!ctx)
        return in;
    std::istream *saved_is = ctx->is;
    const soap_mode saved_mode = ctx->imode;
    ctx->is = &in;
    ctx->imode = mode;
    if (soap_begin_recv(ctx) == SOAP_OK && object.soap_get(ctx, nullptr, nullptr))
        soap_end_recv(ctx);
    ctx->is = saved_is;
    ctx->imode = saved_mode;
    return in;
}

}  // namespace data_stream

// The classes' stream operators, one row each.
std::ostream &operator<<(std::ostream &out, const agentdata__PairList &list);
std::istringstream &operator>>(std::istringstream &in, agentdata__PairList &list);
std::ostream &operator<<(std::ostream &out, const agentdata__NamedList &list);
std::istringstream &operator>>(std::istringstream &in, agentdata__NamedList &list);
