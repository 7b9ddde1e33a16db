#pragma once
// One data object as a stand-alone XML document on a stream, through the
// object's own context: the writer and reader behind the classes' stream
// operators. An object without a context writes and reads nothing. The quiet
// forms report nothing: the context's error field holds a failure, and a
// text that is no such element leaves the object as the reader left it. The
// throwing forms throw zoze::VAZurarException(-1) when a call of the send or
// receive fails, after an optional tZOZE line. The context's stream and mode
// are put back in every case, before anything is thrown.

#include <istream>
#include <ostream>
#include <sstream>

#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/trace/trace.h"
#include "schema/data_write.h"

namespace data_stream {

// Indented, without id and href references.
inline constexpr soap_mode kTree = SOAP_XML_INDENT | SOAP_XML_TREE;
// As kTree, strings held as UTF-8.
inline constexpr soap_mode kUtf8Tree = kTree | SOAP_C_UTFSTRING;

namespace detail {

// Keeps a stream and mode field of a context and puts them back when it goes.
template <class Stream>
class Keep
{
public:
    Keep(Stream *&stream, soap_mode &mode) : stream_(stream), mode_(mode), saved_stream_(stream), saved_mode_(mode) {}
    ~Keep()
    {
        stream_ = saved_stream_;
        mode_ = saved_mode_;
    }
    Keep(const Keep &) = delete;
    Keep &operator=(const Keep &) = delete;

private:
    Stream *&stream_;
    soap_mode &mode_;
    Stream *const saved_stream_;
    const soap_mode saved_mode_;
};

// Whether the whole send worked. The object has a context.
template <class T>
bool send(std::ostream &out, const T &object, const char *root, soap_mode mode)
{
    struct soap *ctx = object.soap;
    const Keep<std::ostream> keep(ctx->os, ctx->omode);
    ctx->os = &out;
    ctx->omode = mode;
    return soap_begin_send(ctx) == SOAP_OK && data_write::put(ctx, object, root) == SOAP_OK &&
           soap_end_send(ctx) == SOAP_OK;
}

// Whether the whole receive worked. Any root name is taken as the object.
template <class T>
bool receive(std::istringstream &in, T &object, soap_mode mode)
{
    struct soap *ctx = object.soap;
    const Keep<std::istream> keep(ctx->is, ctx->imode);
    ctx->is = &in;
    ctx->imode = mode;
    return soap_begin_recv(ctx) == SOAP_OK && object.soap_get(ctx, nullptr, nullptr) &&
           soap_end_recv(ctx) == SOAP_OK;
}

[[noreturn]] inline void fail(const char *trace)
{
    if (trace)
        QVTRACE(csl::tZOZE, "ERROR: %s", trace);
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
}

}  // namespace detail

template <class T>
std::ostream &write(std::ostream &out, const T &object, const char *root, soap_mode mode)
{
    if (object.soap)
        detail::send(out, object, root, mode);
    return out;
}

template <class T>
std::istringstream &read(std::istringstream &in, T &object, soap_mode mode)
{
    if (object.soap)
        detail::receive(in, object, mode);
    return in;
}

// As write and read, but a failed send or receive throws VAZurarException(-1)
// after the tZOZE line "ERROR: <trace>" when trace is given.
template <class T>
std::ostream &write_or_throw(std::ostream &out, const T &object, const char *root, soap_mode mode,
                             const char *trace = nullptr)
{
    if (object.soap && !detail::send(out, object, root, mode))
        detail::fail(trace);
    return out;
}

template <class T>
std::istringstream &read_or_throw(std::istringstream &in, T &object, soap_mode mode, const char *trace = nullptr)
{
    if (object.soap && !detail::receive(in, object, mode))
        detail::fail(trace);
    return in;
}

}  // namespace data_stream

// The classes' stream operators, one row each (data_streams.cc for all but
// the custom-information carriers, the dataset and the agent configuration,
// which src/agent defines). A writer takes any output stream, a
// reader a string stream. Readers marked "throws" throw VAZurarException(-1)
// when the document does not read; the others are quiet. Classes without a
// reader here have none.
std::ostream &operator<<(std::ostream &out, const agentdata__PairList &list);
std::istringstream &operator>>(std::istringstream &in, agentdata__PairList &list);
std::ostream &operator<<(std::ostream &out, const agentdata__NamedList &list);
std::istringstream &operator>>(std::istringstream &in, agentdata__NamedList &list);

// Root "JobStatus", indented. The reader then checks the status: a known
// type, a result other than UNKNOWN and a valid time, else it throws -1.
std::ostream &operator<<(std::ostream &out, const agentdata__JobStatus &status);
std::istringstream &operator>>(std::istringstream &in, agentdata__JobStatus &status);
// Root "JobConfig", indented; writer only.
std::ostream &operator<<(std::ostream &out, const agentdata__JobConfig &job);
// Roots "RestoreOptions", "BackupOptions", indented; writers only.
std::ostream &operator<<(std::ostream &out, const agentdata__RestoreOptions &options);
std::ostream &operator<<(std::ostream &out, const agentdata__BackupOptions &options);
// Root "ExtendedLogFileInfo", indented.
std::ostream &operator<<(std::ostream &out, const agentdata__ExtendedLogFileInfo &info);
std::istringstream &operator>>(std::istringstream &in, agentdata__ExtendedLogFileInfo &info);
// Root "PairList" (the name the process-parameter files have always had), indented.
std::ostream &operator<<(std::ostream &out, const agentdata__StartProcessParameters &parameters);
std::istringstream &operator>>(std::istringstream &in, agentdata__StartProcessParameters &parameters);
// Root "UpgradeEvent" in the event's streaming mode; both throw, after a
// tZOZE line.
std::ostream &operator<<(std::ostream &out, const agentdata__AutoUpgradeEvent &event);
std::istringstream &operator>>(std::istringstream &in, agentdata__AutoUpgradeEvent &event);
// Root "JobEvent" in the event's streaming mode; both throw, after a tZOZE
// line.
std::ostream &operator<<(std::ostream &out, const agentdata__JobEvent &event);
std::istringstream &operator>>(std::istringstream &in, agentdata__JobEvent &event);
// Indented UTF-8, root the class name without prefix.
std::ostream &operator<<(std::ostream &out, const agentdata__vCenterVMsAppAwareSettings &settings);
std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterVMsAppAwareSettings &settings);
std::ostream &operator<<(std::ostream &out, const agentdata__HyperVAppAwareSettings &settings);
std::istringstream &operator>>(std::istringstream &in, agentdata__HyperVAppAwareSettings &settings);
std::ostream &operator<<(std::ostream &out, const agentdata__HyperVPerVMAppAwareSettings &settings);
std::istringstream &operator>>(std::istringstream &in, agentdata__HyperVPerVMAppAwareSettings &settings);
std::ostream &operator<<(std::ostream &out, const agentdata__UpdateSummary &summary);
std::istringstream &operator>>(std::istringstream &in, agentdata__UpdateSummary &summary);
std::ostream &operator<<(std::ostream &out, const agentdata__Version &version);
std::istringstream &operator>>(std::istringstream &in, agentdata__Version &version);
// The vCenter inventory objects: indented UTF-8, both throw; the datastore
// has no reader.
std::ostream &operator<<(std::ostream &out, const agentdata__vCenterCluster &cluster);
std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterCluster &cluster);
std::ostream &operator<<(std::ostream &out, const agentdata__vCenterHost &host);
std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterHost &host);
std::ostream &operator<<(std::ostream &out, const agentdata__vCenterVirtualMachine &machine);
std::istringstream &operator>>(std::istringstream &in, agentdata__vCenterVirtualMachine &machine);
std::ostream &operator<<(std::ostream &out, const agentdata__vCenterDatastore &datastore);
// Root "Dataset", indented UTF-8; writer only.
std::ostream &operator<<(std::ostream &out, const agentdata__Dataset &dataset);
// Root "VAZurarConfiguration", indented UTF-8 (the agent configuration file).
std::ostream &operator<<(std::ostream &out, const agentdata__VAZurarConfiguration &configuration);
std::istringstream &operator>>(std::istringstream &in, agentdata__VAZurarConfiguration &configuration);
