// The option words at the end of a backup line of the schedule file and
// their agentdata__ScheduleOptions form.
#include <string>

#include "agent/custom_info.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "jobs/pair_list_text.h"
#include "jobs/schedule_options.h"
#include "platform/ccl/ccl_string.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

using namespace qvtrace;

namespace {

// Thrown by to_str when the compression is UNKNOWN; the tests expect this same 752.
constexpr int kUnknownCompression = 752;

// Groups of job types that an option row accepts; Applies tests the entry's type against the
// group.
enum class Job { kAll, kNotExch, kExchAny, kExch, kExchange2010OrVss, kSql2012, kVolumeImage };

// name is compared with the lowered word from its second character, except for "/delta=". valueAt
// is where the value starts: for "/quickscan=" it is 1 + 9 + 1 = 11. lowerValue takes the value
// from the lowered word.
struct OptionRow {
    const char *name;
    Job jobs;
    bool lowerValue;
    size_t valueAt;
    void (*apply)(agentdata__ScheduleOptions&, const std::string&);
};

bool Applies(Job jobs, JobTypeName::values type)
{
    switch (jobs) {
    case Job::kAll: return true;
    case Job::kNotExch: return type != JobTypeName::EXCH;
    case Job::kExchAny:
        return type == JobTypeName::EXCH || type == JobTypeName::EXCHANGE_VSS || type == JobTypeName::EXCHANGE_2010;
    case Job::kExch: return type == JobTypeName::EXCH;
    case Job::kExchange2010OrVss: return type == JobTypeName::EXCHANGE_2010 || type == JobTypeName::EXCHANGE_VSS;
    case Job::kSql2012: return type == JobTypeName::SQL_2012;
    case Job::kVolumeImage: return type == JobTypeName::VOLUMEIMAGE;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

const char *BoolText(bool value)
{
    return value ? "true" : "false";
}

void SetBackupType(agentdata__ScheduleOptions& o, const std::string& v)
{
    o.backupTypeValue = BackupType::to_value(v);
}

// The value is stored as "true" or "false", never as the raw word, and it is appended as a new
// pair.
void AddExtra(agentdata__ScheduleOptions& o, ExtraScheduleOptions::values option, const std::string& v)
{
    AddOptionValueToCustomInfo(o.customInfo, ExtraScheduleOptions::to_str(option), BoolText(zoze::to_bool(v)));
}

// Tried in order; the first row whose name matches decides.
const OptionRow kRows[] = {
    {"quickscan", Job::kAll, true, 11, [](auto& o, const auto& v) { o.quickFileScan = zoze::to_bool(v); }},
    {"deferafter", Job::kAll, false, 12, [](auto& o, const auto& v) { o.deferAfter = safe::StringToInt32(v); }},
    {"retention", Job::kAll, false, 11, [](auto& o, const auto& v) { o.retention = v; }},
    {"type", Job::kNotExch, false, 6, SetBackupType},
    {"compression", Job::kAll, false, 13,
     [](auto& o, const auto& v) {
         o.compressionLevelValue = CompressionLevelType::to_value(v);
         zoze::updateCompressionLevelToValid(&o.compressionLevelValue);
     }},
    {"exchtype", Job::kExchAny, false, 10, SetBackupType},
    {"delexchlog", Job::kExch, false, 12, [](auto& o, const auto& v) { o.deleteDataSourceLogs = zoze::to_bool(v); }},
    {"/delta=", Job::kAll, true, 7, [](auto& o, const auto& v) { o.deltaProcessing = zoze::to_bool(v); }},
    {"validatedb", Job::kExchange2010OrVss, true, 12,
     [](auto& o, const auto& v) { AddExtra(o, ExtraScheduleOptions::ValidateExchangeDB, v); }},
    {"sqltranslog", Job::kSql2012, true, 13,
     [](auto& o, const auto& v) { AddExtra(o, ExtraScheduleOptions::IncludeTransactionLogs, v); }},
    {"sqlbackuptype", Job::kSql2012, false, 15, SetBackupType},
    {"sqltruncatelog", Job::kVolumeImage, true, 16,
     [](auto& o, const auto& v) { AddExtra(o, ExtraScheduleOptions::TruncateDatabaseLog, v); }},
};

// The first character is never checked, so "-quickscan=true" matches. Only a prefix is compared:
// "/type" matches "type" because its length is 5 > 4, and "/typewriter" matches too.
bool NameMatches(const std::string& lowered, const char *name)
{
    std::string n(name);
    if (n[0] == '/')  // the delta word is compared from its first character
        return lowered.compare(0, n.size(), n) == 0;
    return lowered.size() > n.size() && lowered.compare(1, n.size(), n) == 0;
}

void ApplyWord(agentdata__ScheduleOptions& options, const std::string& word)
{
    std::string lowered = qvccl::ToLower()(word);
    for (const OptionRow& row : kRows) {
        // A row that matches by name but not by job type is skipped, so "/type=incr" on an EXCH
        // job reaches no row and is ignored.
        if (!NameMatches(lowered, row.name) || !Applies(row.jobs, options.jobTypeValue))
            continue;
        // A word too short to hold its value ("/type") is no option.
        if (word.size() < row.valueAt)
            return;
        // "/retention=Daily" keeps "Daily", since that row takes the original word; "/delta=YES"
        // passes "yes".
        row.apply(options, (row.lowerValue ? lowered : word).substr(row.valueAt));
        return;
    }
}

// The last value stored for the pair named (any letter case), or fallback.
std::string LastPairValue(const std::vector<agentdata__CustomObject>& customInfo, const std::string& name,
                          const std::string& fallback)
{
    // Pairs from all objects are read in order, so a later append of the same name overrides an
    // earlier one.
    std::string found = fallback;
    for (const auto& [field, value] : jobs::ReadPairLists(customInfo))
        if (qvccl::ToLower()(field) == qvccl::ToLower()(name))
            found = value;
    return found;
}

}  // namespace

void AddOptionValueToCustomInfo(std::vector<agentdata__CustomObject>& customInfo, const std::string& name,
                                const std::string& value)
{
    jobs::AppendPairList(customInfo, {{name, value}});
}

// Always returns 0; words that match no row are ignored.
int agentdata__ScheduleOptions::parse(const std::string& text)
{
    // One pass over the text: a line may hold very many words, and every
    // load and save of a job reads every line.
    const char *ws = qvccl::string::WHITESPACE;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find_first_of(ws, at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        // The words end at the first empty one: white space at the start.
        if (stop == at)
            return 0;
        ApplyWord(*this, text.substr(at, stop - at));
        if (end == std::string::npos)
            return 0;
        // Skips the whole run after the separator, so "\r\n\t " separates like one space; trailing
        // white space ends the loop.
        at = text.find_first_not_of(ws, end + 1);
        if (at == std::string::npos)
            return 0;
    }
}

std::string agentdata__ScheduleOptions::to_str()
{
    // Checked before any text is built, so a refused entry gives no partial line.
    if (compressionLevelValue == CompressionLevelType::UNKNOWN)
        throw zoze::VAZurarException(kUnknownCompression);
    std::string text = "/deferafter=" + std::to_string(deferAfter);
    text += std::string(" /delta=") + BoolText(deltaProcessing);
    text += std::string(" /quickscan=") + BoolText(quickFileScan);
    text += " /retention=" + retention;
    text += " /compression=" + CompressionLevelType::to_str(compressionLevelValue);
    std::string type = "FULL";
    // Only VAULT writes its own type; TRANSACTION_LOG and UNKNOWN are stored back as FULL, so
    // to_str changes the object.
    if (jobTypeValue == JobTypeName::VAULT) {
        if (backupTypeValue == BackupType::TRANSACTION_LOG || backupTypeValue == BackupType::UNKNOWN)
            backupTypeValue = BackupType::FULL;
        type = BackupType::to_str(backupTypeValue);
    }
    text += " /type=" + type;
    // Read after the VAULT adjustment; any type other than INCREMENTAL is written as Full.
    const char *exchType = backupTypeValue == BackupType::INCREMENTAL ? "Incr" : "Full";
    switch (jobTypeValue) {
    case JobTypeName::EXCH:
        if (deleteDataSourceLogs)
            text += " /delEXCHlog=yes";
        text += std::string(" /EXCHtype=") + exchType;
        break;
    case JobTypeName::EXCHANGE_2010:
    case JobTypeName::EXCHANGE_VSS: {
        // The last stored pair wins, and "false" is used when none exists; the value is rewritten
        // through to_bool, so a raw stored word never reaches the line.
        std::string validate = LastPairValue(
            customInfo, ExtraScheduleOptions::to_str(ExtraScheduleOptions::ValidateExchangeDB), "false");
        text += std::string(" /EXCHtype=") + exchType + " /VALIDATEDB=" + BoolText(zoze::to_bool(validate));
        break;
    }
    case JobTypeName::SQL_2012:
        QVTRACE(tZOZE, "Backup type [%s]", BackupType::to_str(backupTypeValue).c_str());
        text += std::string(" /sqlbackuptype=") +
                (backupTypeValue == BackupType::INCREMENTAL ? "Incremental" : "Full") + " /sqltranslog=" +
                BoolText(zoze::GetBoolFromPairListInCustomObject(
                    customInfo, ExtraScheduleOptions::to_str(ExtraScheduleOptions::IncludeTransactionLogs), false));
        QVTRACE(tZOZE, "%s", text.c_str());
        break;
    case JobTypeName::VOLUMEIMAGE:
        text += std::string(" /sqltruncatelog=") +
                BoolText(zoze::GetBoolFromPairListInCustomObject(
                    customInfo, ExtraScheduleOptions::to_str(ExtraScheduleOptions::TruncateDatabaseLog), false));
        QVTRACE(tZOZE, "%s", text.c_str());
        break;
    default:
        break;
    }
    return text;
}
