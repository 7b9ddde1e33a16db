// The job file's format: lists, code pages and the raw-key catalogue.
#include "jobs/job_file_format.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "platform/ccl/filename_helper.h"
#include "platform/trace/trace.h"
#include "vault/paramlist.h"

namespace jobs
{

std::string JobFileHeader(const std::string &jobName, const std::string &time)
{
    int size = std::snprintf(nullptr, 0, JOB_TQC_HEADER, jobName.c_str(), JOB_FILE_VERSION_TEXT, time.c_str());
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), JOB_TQC_HEADER, jobName.c_str(), JOB_FILE_VERSION_TEXT, time.c_str());
    out.resize(static_cast<size_t>(size));
    return out;
}

const std::vector<int> &RawKeys()
{
    // Selection lists, the EXCH items, the Oracle selection, and the raw
    // keys of the restore parameter files (destination, selections, EXCH
    // items, EXCHMAPI destination).
    static const std::vector<int> keys{key::INCLUDES, key::EXCLUDES, key::EXCH_ITEMS, key::ORACLE_SELECTION,
                                       2003,          2005,          2006,           2026,
                                       2042};
    return keys;
}

void RegisterRawKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int k : RawKeys())
            VTaskData::RegisterRawKey(k);
    });
}

std::vector<std::string> ReadItemList(VTaskData &file, int key, bool raw)
{
    std::string text;
    int read = raw ? file.GetRaw(key, text) : file.GetString(key, text);
    if (read <= 0 || text.empty())
        return {};
    return zoze::ParamList(text.find(", ") != std::string::npos ? ", " : ",").parse(text).items;
}

void WriteItemList(VTaskData &file, int key, const std::vector<std::string> &items, bool raw)
{
    if (items.empty())
    {
        file.DeleteKey(key);
        return;
    }
    zoze::ParamList list(", ");
    list.items = items;
    if (raw)
        file.SetRaw(key, list.to_str(true), true);
    else
        file.SetString(key, list.to_str(true), true);
}

std::string FromFileText(const VTaskData &file, const std::string &text, NameEncodingType::values encoding)
{
    if (encoding != NameEncodingType::ANSI)
        return text;
    try
    {
        return qvccl::FilenameHelper::CodePage_UTF8(text);
    }
    catch (const std::exception &)
    {
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, file.GetFileName()));
    }
}

std::string ToFileText(const VTaskData &file, const std::string &text, NameEncodingType::values encoding)
{
    if (encoding != NameEncodingType::ANSI)
        return text;
    try
    {
        return qvccl::FilenameHelper::UTF8_CodePage(text);
    }
    catch (const std::exception &)
    {
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_SAVE_JOB_CONFIG, file.GetFileName()));
    }
}

namespace
{
[[noreturn]] void NotYet(const char *what)
{
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::AGENT_FEATURE_NOT_IMPLEMENTED, what));
}
} // namespace

void LoadFileKeys(VTaskData &, agentdata__JobConfig &, bool) { NotYet("LoadFileKeys"); }
void SaveFileKeys(VTaskData &, agentdata__JobConfig &, bool) { NotYet("SaveFileKeys"); }
void readParameters(VTaskData *, agentdata__JobSource &, NameEncodingType::values) { NotYet("readParameters"); }
void writeParameters(VTaskData *, agentdata__JobSource &, FieldScopeType::values, NameEncodingType::values)
{
    NotYet("writeParameters");
}
void LoadExchItems(VTaskData &, agentdata__JobSource &, std::vector<std::string> &) { NotYet("LoadExchItems"); }
void LoadExchMapiItems(VTaskData &, agentdata__JobSource &, std::vector<std::string> &, std::vector<std::string> &)
{
    NotYet("LoadExchMapiItems");
}
void SaveExchItems(VTaskData &, const std::string &, const std::vector<std::string> &) { NotYet("SaveExchItems"); }
void SaveExchMapiItems(VTaskData &, std::vector<std::string> &, std::vector<std::string> &)
{
    NotYet("SaveExchMapiItems");
}

} // namespace jobs
