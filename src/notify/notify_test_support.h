#pragma once
// Helpers of the notification module's tests: documents in the service's
// namespaces, writing into a string and reading from one on a proxy's
// context, as a call would.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "diduvazurar_notificationProxy.h"

namespace notify_test {

inline const char kNamespaces[] =
    " xmlns:didu=\"urn:vazurar-notification\" xmlns:agentdata=\"urn:agent-management-data-structures\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

// <didu:NAME namespaces>BODY</didu:NAME>
inline std::string Doc(const std::string &name, const std::string &body, const std::string &attributes = "")
{
    return "<didu:" + name + kNamespaces + attributes + ">" + body + "</didu:" + name + ">";
}

// A SOAP 1.1 envelope whose Body holds BODY, as a server sends it.
inline std::string Envelope(const std::string &body)
{
    return std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"") +
           kNamespaces + "><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The text without the XML declaration and the namespace declarations that
// the writer puts first.
inline std::string StripNamespaces(const std::string &xml)
{
    static const std::regex kDecl("<\\?xml[^>]*>\n?| xmlns:[A-Za-z-]+=\"[^\"]*\"");
    return std::regex_replace(xml, kDecl, "");
}

// Runs WRITE (returning an error code) with the context's output in a string.
template <class F>
std::string Write(struct soap *ctx, F write)
{
    std::ostringstream out;
    ctx->os = &out;
    EXPECT_EQ(soap_begin_send(ctx), SOAP_OK);
    EXPECT_EQ(write(), SOAP_OK);
    EXPECT_EQ(soap_end_send(ctx), SOAP_OK);
    ctx->os = nullptr;
    return out.str();
}

// Runs READ on the context with XML as its input; returns the context's
// error code afterwards (0 when READ and the end of the message succeeded).
template <class F>
int Read(struct soap *ctx, const std::string &xml, F read)
{
    std::istringstream in(xml);
    ctx->is = &in;
    int rc = soap_begin_recv(ctx);
    if (rc == SOAP_OK)
    {
        read();
        rc = ctx->error;
        if (rc == SOAP_OK)
            rc = soap_end_recv(ctx);
    }
    ctx->is = nullptr;
    return rc;
}

// A reply read through the proxy's receive member from a whole envelope.
template <class R>
int Receive(vazurar_notificationProxy &proxy, int (vazurar_notificationProxy::*recv)(R &), R &reply,
            const std::string &envelope)
{
    std::istringstream in(envelope);
    proxy.is = &in;
    const int rc = (proxy.*recv)(reply);
    proxy.is = nullptr;
    return rc;
}

}  // namespace notify_test
