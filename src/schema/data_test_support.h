#pragma once
// Helpers of the data module's tests: a context that speaks the agentdata
// namespace, and writing and reading through in-memory streams.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "dataH.h"
#include "soap/reader_limits.h"

namespace schema_test {

inline Namespace kNamespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"agentdata", "urn:agent-management-data-structures", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

struct Context
{
    struct soap *ctx;
    explicit Context(int mode = SOAP_XML_TREE)
    {
        ctx = soap_new1(mode);
        soap_set_namespaces(ctx, kNamespaces);
        soap_limits::apply(ctx);
    }
    ~Context()
    {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
};

template <class T>
std::string Write(struct soap *ctx, const T &obj)
{
    std::ostringstream out;
    ctx->os = &out;
    obj.soap_serialize(ctx);
    EXPECT_EQ(soap_begin_send(ctx), SOAP_OK);
    EXPECT_EQ(obj.soap_put(ctx, "root", nullptr), SOAP_OK);
    EXPECT_EQ(soap_end_send(ctx), SOAP_OK);
    ctx->os = nullptr;
    return out.str();
}

template <class F>
std::string WriteWrapped(struct soap *ctx, F body)
{
    std::ostringstream out;
    ctx->os = &out;
    EXPECT_EQ(soap_begin_send(ctx), SOAP_OK);
    EXPECT_EQ(soap_element_begin_out(ctx, "w", 0, nullptr), SOAP_OK);
    EXPECT_EQ(body(), SOAP_OK);
    EXPECT_EQ(soap_element_end_out(ctx, "w"), SOAP_OK);
    EXPECT_EQ(soap_end_send(ctx), SOAP_OK);
    ctx->os = nullptr;
    return out.str();
}

template <class F>
void ReadWrapped(struct soap *ctx, const std::string &xml, F body)
{
    std::istringstream in(xml);
    ctx->is = &in;
    EXPECT_EQ(soap_begin_recv(ctx), SOAP_OK);
    EXPECT_EQ(soap_element_begin_in(ctx, "w", 0, nullptr), SOAP_OK);
    EXPECT_TRUE(body()) << ctx->error;
    EXPECT_EQ(soap_element_end_in(ctx, "w"), SOAP_OK);
    EXPECT_EQ(soap_end_recv(ctx), SOAP_OK);
    ctx->is = nullptr;
}

template <class T>
void ResetItems(struct soap *ctx, std::vector<T> &items)
{
    if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>)
        for (T &item : items)
            item.soap_default(ctx);
    else
        (void)ctx;
}

}  // namespace schema_test
