#pragma once
// Test helpers: read one element from text, write one element to text, with
// a plain gSOAP context and the program's namespace table.

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include <stdsoap2.h>

#include "soap/reader_limits.h"

namespace soap_test {

// Runs fn on a thread with a deliberately small stack, as the recursive
// readers would on a worker thread of the agent; false when no such thread
// could be made. Under AddressSanitizer the stack is four times larger: its
// redzones and the unoptimised frames of the sanitizer build take several
// times the stack of a release build.
inline bool RunOnSmallStack(size_t stack_bytes, const std::function<void()> &fn)
{
#if defined(__SANITIZE_ADDRESS__)
    stack_bytes *= 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    stack_bytes *= 4;
#endif
#endif
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    auto call = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    pthread_t t;
    const bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                    pthread_create(&t, &attr, call, const_cast<std::function<void()> *>(&fn)) == 0;
    if (ok)
        pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return ok;
}

// What the reader guard says of SIZE bytes at TEXT received STEP bytes at a
// time, as from a slow peer: the first error its receive hook returns, or
// SOAP_OK. Asked with the plain scan and, where the processor has it, the
// wide one; -1 when the two answer differently.
inline int GuardVerdict(const char *text, size_t size, size_t step, std::uint64_t reference_budget = 0)
{
    int verdict = SOAP_OK;
    for (const bool wide : {false, true})
    {
        if (soap_limits::measure::use_wide_scan(wide) != wide)
            break;  // no wide scan on this processor
        struct soap *ctx = soap_new();
        soap_limits::apply(ctx, soap_limits::kMaxMessageLength, reference_budget);
        int rc = ctx->fprepareinitrecv(ctx);
        for (size_t at = 0; rc == SOAP_OK && at < size; at += step)
            rc = ctx->fpreparerecv(ctx, text + at, std::min(step, size - at));
        soap_free(ctx);
        if (wide && rc != verdict)
            verdict = -1;
        else if (!wide)
            verdict = rc;
    }
    soap_limits::measure::use_wide_scan(true);
    return verdict;
}

inline constexpr const char *kXmlns =
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

// A context that lives for one test; objects it created die with it.
struct Context
{
    // UTF-8 kept byte for byte, as every context of the program reads it.
    struct soap *ctx = soap_new1(SOAP_C_UTFSTRING);
    std::istringstream in;
    std::ostringstream out;

    ~Context()
    {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }

    // Runs read between soap_begin_recv and soap_end_recv; returns the error.
    int Read(const std::string &xml, const std::function<void(struct soap *)> &read)
    {
        in.clear();
        in.str(xml);
        ctx->is = &in;
        if (soap_begin_recv(ctx))
            return ctx->error;
        read(ctx);
        if (ctx->error)
            return ctx->error;
        return soap_end_recv(ctx);
    }

    // Runs write between soap_begin_send and soap_end_send; returns the text.
    std::string Write(const std::function<void(struct soap *)> &write)
    {
        out.str("");
        ctx->os = &out;
        soap_begin_send(ctx);
        write(ctx);
        soap_end_send(ctx);
        return out.str();
    }

    // The written element without the XML declaration and namespace
    // attributes: "<v>text</v>" or "<v/>".
    std::string WriteElement(const std::function<void(struct soap *)> &write)
    {
        const std::string xml = Write(write);
        const size_t start = xml.find('<', xml.find("?>") == std::string::npos ? 0 : xml.find("?>"));
        const size_t gt = xml.find('>', start);
        const size_t name_end = xml.find_first_of(" />", start + 1);
        if (start == std::string::npos || gt == std::string::npos)
            return xml;
        const bool empty = xml[gt - 1] == '/';
        return xml.substr(start, name_end - start) + (empty ? "/>" : xml.substr(gt));
    }
};

}  // namespace soap_test
