// The two data classes that the agent keeps as whole XML files of their own:
// the parameters handed to a started process ("proc-<time>.vsppx") and the
// update summary ("update.xml" by default). A file holds exactly the class's
// stream document; a save replaces the file atomically, so a failed write
// never costs the last good file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace {

[[noreturn]] void Fail(int code)
{
    throw QVTRACE_THROW(zoze::VAZurarException(code));
}

// The document of the object; throws code when it has no context or the
// write fails (the stream operators are quiet).
template <class T>
std::string Document(const T &object, int code)
{
    if (!object.soap)
        Fail(code);
    object.soap->error = SOAP_OK;
    std::ostringstream out;
    out << object;
    if (object.soap->error != SOAP_OK)
        Fail(code);
    return out.str();
}

void Save(const std::string &path, const std::string &document, int code)
{
    if (csl::WriteFileAtomically(path, document) <= 0)
        Fail(code);
}

// The file's lines joined without separators; throws code when the path
// cannot be read as a file.
std::string JoinedLines(const std::string &path, int code)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        Fail(code);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(code);
    std::string joined, line;
    while (std::getline(in, line))
        joined += line;
    if (in.bad())
        Fail(code);
    return joined;
}

// Reads the text into object through its context, which gets the reader
// bounds: the files are outside input.
template <class T>
void Parse(const std::string &text, T &object)
{
    data_limits::apply(object.soap);
    std::istringstream in(text);
    in >> object;
}

constexpr int kProcessFailure = -Status::UNKNOWN_ERROR;
constexpr int kCannotSave = -Status::CANNOT_SAVE_SERIALIZED_OBJECT;
constexpr int kCannotLoad = -Status::CANNOT_LOAD_SERIALIZED_OBJECT;

}  // namespace

// ---- Process parameters -----------------------------------------------------

std::string agentdata__StartProcessParameters::make_name()
{
    return "proc-" + zoze::to_str(zoze::now(), true) + ".vsppx";
}

int agentdata__StartProcessParameters::save(const std::string &path)
{
    Save(path, Document(*this, kProcessFailure), kProcessFailure);
    return 0;
}

int agentdata__StartProcessParameters::load(const std::string &path)
{
    if (!qvccl::File::exists(path))
        return -1;
    if (!soap)
        Fail(kProcessFailure);
    const std::string text = JoinedLines(path, kProcessFailure);
    agentdata__StartProcessParameters read(soap);
    Parse(text, read);
    init(read);
    return 0;
}

// ---- Update summary ---------------------------------------------------------

const char *agentdata__UpdateSummary::update_xml_name()
{
    return "update.xml";
}

int agentdata__UpdateSummary::save(std::string path)
{
    if (path.empty())
        path = update_xml_name();
    Save(path, Document(*this, kCannotSave), kCannotSave);
    return 0;
}

int agentdata__UpdateSummary::load(std::string path)
{
    if (path.empty())
        path = update_xml_name();
    if (!qvccl::File::exists(path))
        return kCannotLoad;
    if (!soap)
        Fail(kCannotLoad);
    const std::string text = JoinedLines(path, kCannotLoad);
    agentdata__UpdateSummary read;
    read.soap_default(soap);
    Parse(text, read);
    *this = read;
    return 0;
}

bool agentdata__UpdateSummary::remove(std::string path)
{
    if (path.empty())
        path = update_xml_name();
    return sys_delete(path, false) >= 0;
}
