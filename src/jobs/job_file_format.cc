// The job file's format: lists, code pages, the raw-key catalogue, the
// table of the job's own keys, per-source parameters and Exchange items.
#include "jobs/job_file_format.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "jobs/job_pairs.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "vault/codecs.h"
#include "vault/data_sources.h"
#include "vault/matcher.h"
#include "vault/paramlist.h"

namespace jobs
{

// The first snprintf, with a null buffer, only measures the text. The buffer then gets one extra
// byte for the terminator, and the resize drops that byte, so the string holds exactly the
// formatted header: the job name, the version text and the time, in the order JOB_TQC_HEADER takes
// them.
std::string JobFileHeader(const std::string &jobName, const std::string &time)
{
    int size = std::snprintf(nullptr, 0, JOB_TQC_HEADER, jobName.c_str(), JOB_FILE_VERSION_TEXT, time.c_str());
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), JOB_TQC_HEADER, jobName.c_str(), JOB_FILE_VERSION_TEXT, time.c_str());
    out.resize(static_cast<size_t>(size));
    return out;
}

// Built once, on first use, as a function-local static, and shared by RegisterRawKeys.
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

// std::call_once registers the keys once per process, even when both the static initializer below
// and IsRaw call this, and when several threads do. Calling it from IsRaw means the answer does
// not depend on whether this file's static initialization has run yet.
void RegisterRawKeys()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int k : RawKeys())
            VTaskData::RegisterRawKey(k);
    });
}

namespace
{
// Every program that links the job file's format knows its raw keys from
// the start.
const bool kRawKeysRegistered = (RegisterRawKeys(), true);
} // namespace

// A missing key, a failed read (0 or less) or an empty text gives an empty list. The separator is
// ", " if the text contains it anywhere, else ",", so "a,b" and "a, b" both give two items; a text
// that mixes the two splits only at ", ".
std::vector<std::string> ReadItemList(VTaskData &file, int key, bool raw)
{
    std::string text;
    int read = raw ? file.GetRaw(key, text) : file.GetString(key, text);
    if (read <= 0 || text.empty())
        return {};
    return zoze::ParamList(text.find(", ") != std::string::npos ? ", " : ",").parse(text).items;
}

// An empty list deletes the key rather than writing an empty value, so ReadItemList gives an empty
// list either way. Items are always joined with ", ", which ReadItemList recognises on the next
// read.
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

// Only ANSI-encoded files hold code-page text; for any other encoding the text is returned as is.
// A conversion failure becomes the negated CANNOT_LOAD_JOB_CONFIG status naming the file, so
// callers see one error kind for an unreadable job file.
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

// Mirror of FromFileText for saving: UTF-8 goes to the code page only for ANSI files, and a
// failure becomes the negated CANNOT_SAVE_JOB_CONFIG status naming the file.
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

using Job = agentdata__JobConfig;

// The job's own keys, one row each: its kind, the member it carries, when
// the save writes it, what the load does with it, and the value a missing
// key reads as. Loaded in table order (306 after 305).
enum class Kind
{
    // The kind chooses which Member accessor pair LoadRow and SaveRow call: Text and Password use
    // text and setText, Flag uses flag and setFlag, Number uses number and setNumber, List uses
    // items and setItems.
    Text,
    Flag,
    Number,
    Password,
    List, // text holding a list (ReadItemList/WriteItemList)
};

enum class Save
{
    // Always writes the value unconditionally. The other cases are checked in SaveRow before the
    // value is written; they may skip the key, delete it, or write a fixed false.
    Always,
    WhenPasswordChanged, // encryption.passwordChanged
    UnlessPurgeExpired,  // deleted when log.purgeExpiredOnly
    UnlessIgnoreLabel,   // tape.ignoreLabel false
    FalseForExchangeJobs,
    NewJobDefault,    // a new job writes the default and keeps it
    DeletedWhenEmpty, // an empty text deletes the key
};

enum class Load
{
    // When a condition fails, LoadRow empties the member through setText, so only Text or Password
    // rows can use WithPasswords or UnlessIgnoreLabel.
    Always,
    WithPasswords, // else the member is emptied and the key not read
    UnlessIgnoreLabel, // else the member is emptied
};

// The member of a row, through the accessors of its kind. A text getter
// answering nothing leaves the key as it is; an empty text deletes it.
struct Member
{
    // Each row fills only the pair that matches its Kind. The other pointers stay null and are
    // never called for that row.
    std::optional<std::string> (*text)(Job &) = nullptr;
    void (*setText)(Job &, const std::string &) = nullptr;
    bool (*flag)(Job &) = nullptr;
    void (*setFlag)(Job &, bool) = nullptr;
    int (*number)(Job &) = nullptr;
    void (*setNumber)(Job &, int) = nullptr;
    std::vector<std::string> (*items)(Job &) = nullptr;
    void (*setItems)(Job &, const std::vector<std::string> &) = nullptr;
};

struct Row
{
    int key;
    Kind kind;
    Member member;
    Save save;
    Load load;
    // LoadRow reads this per kind: as text for Text rows, "true" or anything else for a flag's
    // default, and through StringToInt32 for a number.
    const char *missing; // the value of a missing key, as text
    const char *newJob;  // NewJobDefault: the value a new job writes
};

// Designated initializers set only text and setText, which read and write the given member path of
// Job, and leave the other accessors null.
#define JOB_TEXT(path)                                                                                                 \
    Member                                                                                                             \
    {                                                                                                                  \
        .text = [](Job &j) -> std::optional<std::string> { return j.path; },                                           \
        .setText = [](Job &j, const std::string &v) { j.path = v; }                                                    \
    }
// A Member whose flag and setFlag read and write a bool member path.
#define JOB_FLAG(path)                                                                                                 \
    Member                                                                                                             \
    {                                                                                                                  \
        .flag = [](Job &j) -> bool { return j.path; }, .setFlag = [](Job &j, bool v) { j.path = v; }                  \
    }
// A Member whose number and setNumber read and write an int member path.
#define JOB_NUMBER(path)                                                                                               \
    Member                                                                                                             \
    {                                                                                                                  \
        .number = [](Job &j) -> int { return j.path; }, .setNumber = [](Job &j, int v) { j.path = v; }                 \
    }
// An enumerated member: value and text set together; unset is the value
// written when the member holds no valid value.
#define JOB_ENUM(T, path, unset)                                                                                       \
    Member                                                                                                             \
    {                                                                                                                  \
        .text = [](Job &j) -> std::optional<std::string> {                                                             \
            return unset(j.path##Value) ? T::to_str(unset##Value) : T::to_str(j.path##Value);                          \
        },                                                                                                             \
        .setText = [](Job &j, const std::string &v) {                                                                  \
            j.path##Value = T::to_value(v);                                                                            \
            j.path = T::to_str(j.path##Value);                                                                         \
        }                                                                                                              \
    }

// Name of the pair under which the encryption password hint is kept in encryption.customInfo.
constexpr const char *kHintPair = "EncryptionPasswordHint";
// A COMMON_FILTERS item that selects all filters.
constexpr const char *kAllFilters = "*";
// Extension added to each filter name on save and cut off on load.
constexpr const char *kFilterExtension = ".flt";

// JOB_ENUM finds these helpers by token pasting: XUnset says whether a member value must be
// replaced when saved, and XUnsetValue is what gets written instead. An unknown level saves as
// NONE; an unknown or unset format saves as BRIEF. The method and encoding helpers always answer
// false, so their values are written as they are.
bool LevelUnset(JobLogLevel::values v) { return v == JobLogLevel::UNKNOWN; }
constexpr JobLogLevel::values LevelUnsetValue = JobLogLevel::NONE;
bool FormatUnset(JobLogFormat::values v) { return v == JobLogFormat::UNKNOWN || v == JobLogFormat::UNSET; }
constexpr JobLogFormat::values FormatUnsetValue = JobLogFormat::BRIEF;
bool MethodUnset(EncryptionType::values) { return false; }
constexpr EncryptionType::values MethodUnsetValue = EncryptionType::UNKNOWN;
bool EncodingUnset(NameEncodingType::values) { return false; }
constexpr NameEncodingType::values EncodingUnsetValue = NameEncodingType::UTF8;

std::string WithoutExtension(const std::string &name)
{
    // The cut is at the last dot, so "a.b.flt" gives "a.b"; a name with no dot is kept whole.
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// clang-format off
const Row kRows[] = {
    {key::COMMON_FILTERS, Kind::List, Member{
        .items = [](Job &j) {
            std::vector<std::string> items;
            // With allCommonFilters the list is just "*", and the named filters are not written.
            if (j.allCommonFilters)
                return std::vector<std::string>{kAllFilters};
            for (const std::string &name : j.commonFilters)
                items.push_back(name + kFilterExtension);
            return items;
        },
        .setItems = [](Job &j, const std::vector<std::string> &items) {
            j.commonFilters.clear();
            // A "*" anywhere among the items selects all filters and drops the named ones; for
            // example, {"a.flt", "*"} loads as allCommonFilters with an empty list.
            j.allCommonFilters = std::find(items.begin(), items.end(), kAllFilters) != items.end();
            if (!j.allCommonFilters)
                for (const std::string &item : items)
                    j.commonFilters.push_back(WithoutExtension(item));
        }}, Save::Always, Load::Always, "", nullptr},
    {1005, Kind::Text, Member{
        .text = [](Job &j) -> std::optional<std::string> {
            // The level is made valid both before it is written and after it is read, so the file
            // and the member hold a valid level, with value and text set together.
            CompressionLevelType::values level = j.processing.compressionLevelValue;
            zoze::updateCompressionLevelToValid(&level);
            return CompressionLevelType::to_str(level);
        },
        .setText = [](Job &j, const std::string &v) {
            j.processing.compressionLevelValue = CompressionLevelType::to_value(v);
            zoze::updateCompressionLevelToValid(&j.processing.compressionLevelValue);
            j.processing.compressionLevel = CompressionLevelType::to_str(j.processing.compressionLevelValue);
        }}, Save::Always, Load::Always, "", nullptr},
    {key::DESTINATION, Kind::Text, Member{
        .text = [](Job &j) -> std::optional<std::string> { return j.processing.destination; },
        .setText = [](Job &j, const std::string &v) {
            // A destination that isServer accepts is replaced on load by the job's
            // vaultComputerId, so the member, and the next save, carry that id instead of the text
            // that was read.
            j.processing.destination = agentdata__VaultSettings::isServer(v) ? j.vaultComputerId : v;
        }}, Save::Always, Load::Always, "", nullptr},
    {1012, Kind::Text, JOB_TEXT(processing.retentionId), Save::Always, Load::Always, "", nullptr},
    {1017, Kind::Number, JOB_NUMBER(processing.deltaBlockSize), Save::NewJobDefault, Load::Always, "0", "32768"},
    {1016, Kind::Number, JOB_NUMBER(processing.deferAfter), Save::Always, Load::Always, "0", nullptr},
    {1026, Kind::Flag, JOB_FLAG(processing.deltaProcessing), Save::Always, Load::Always, "false", nullptr},
    {1019, Kind::Flag, JOB_FLAG(processing.quickFileScan), Save::FalseForExchangeJobs, Load::Always, "false", nullptr},
    {1008, Kind::Flag, JOB_FLAG(processing.backupOpenFiles), Save::Always, Load::Always, "false", nullptr},
    {1011, Kind::Flag, JOB_FLAG(processing.createLocalCatalog), Save::Always, Load::Always, "false", nullptr},
    {key::NAME_ENCODING, Kind::Text, JOB_ENUM(NameEncodingType, processing.nameEncoding, EncodingUnset),
        Save::Always, Load::Always, "ANSI", nullptr},
    {1009, Kind::Text, JOB_ENUM(EncryptionType, encryption.method, MethodUnset), Save::Always, Load::Always, "", nullptr},
    {104, Kind::Password, Member{
        .text = [](Job &j) -> std::optional<std::string> { return j.encryption.password; },
        .setText = [](Job &j, const std::string &v) {
            j.encryption.password = v;
            // Loading clears passwordChanged, so a later save, which writes this key only when the
            // flag is set, leaves the stored password alone until the member changes.
            j.encryption.passwordChanged = false;
        }}, Save::WhenPasswordChanged, Load::WithPasswords, "", nullptr},
    {109, Kind::Text, Member{
        // The last hint pair of the encryption's pair lists; none: the key
        // stays as it is.
        .text = [](Job &j) -> std::optional<std::string> {
            std::optional<std::string> hint;
            try
            {
                // Each hint pair found overwrites the previous one, so the last pair wins. Any
                // exception while reading the pairs becomes CANNOT_SAVE_JOB_CONFIG with the job
                // id.
                for (const agentdata__Pair &pair : GetPairsFromCustomInfo(j.encryption.customInfo, kHintPair))
                    hint = pair.value;
            }
            catch (...)
            {
                throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_SAVE_JOB_CONFIG, j.jobId));
            }
            // When there is no hint pair this stays empty, and SaveRow then leaves the key
            // untouched instead of deleting it.
            return hint;
        },
        .setText = [](Job &j, const std::string &v) {
            // An empty hint adds nothing. A non-empty one is appended as a new pair list on the
            // job's context, next to any pair lists already present.
            if (!v.empty())
                j.encryption.customInfo.push_back(NewPairListObject({{kHintPair, v}}, j.soap));
        }}, Save::DeletedWhenEmpty, Load::Always, "", nullptr},
    {402, Kind::Text, JOB_ENUM(JobLogLevel, log.level, LevelUnset), Save::Always, Load::Always, "", nullptr},
    {403, Kind::Text, JOB_ENUM(JobLogFormat, log.format, FormatUnset), Save::Always, Load::Always, "", nullptr},
    {401, Kind::Flag, JOB_FLAG(log.createLog), Save::Always, Load::Always, "false", nullptr},
    {1010, Kind::Number, Member{
        .number = [](Job &j) -> int { return j.log.maxLogCopies; },
        .setNumber = [](Job &j, int v) {
            j.log.maxLogCopies = v;
            // A copy count of 0 marks purgeExpiredOnly, and SaveRow then deletes the key. A
            // missing key reads as "0", so it sets the flag as well.
            j.log.purgeExpiredOnly = v == 0;
        }}, Save::UnlessPurgeExpired, Load::Always, "0", nullptr},
    {301, Kind::Flag, JOB_FLAG(tape.initializeTape), Save::Always, Load::Always, "false", nullptr},
    {302, Kind::Flag, JOB_FLAG(tape.unloadAfterCompletion), Save::Always, Load::Always, "false", nullptr},
    {303, Kind::Flag, JOB_FLAG(tape.operatorAssisted), Save::Always, Load::Always, "false", nullptr},
    {304, Kind::Flag, JOB_FLAG(tape.useEOD), Save::Always, Load::Always, "false", nullptr},
    {305, Kind::Flag, JOB_FLAG(tape.ignoreLabel), Save::Always, Load::Always, "false", nullptr},
    {306, Kind::Text, JOB_TEXT(tape.tapeLabel), Save::UnlessIgnoreLabel, Load::UnlessIgnoreLabel, "", nullptr},
    {307, Kind::Flag, JOB_FLAG(tape.useNewTape), Save::Always, Load::Always, "false", nullptr},
};
// clang-format on

#undef JOB_TEXT
#undef JOB_FLAG
#undef JOB_NUMBER
#undef JOB_ENUM


// Reads one row's key into the job. Row order matters: the UnlessIgnoreLabel check reads
// tape.ignoreLabel, which an earlier row has already loaded.
void LoadRow(VTaskData &file, Job &job, const Row &row, bool withPasswords)
{
    const Member &m = row.member;
    if ((row.load == Load::WithPasswords && !withPasswords) ||
        (row.load == Load::UnlessIgnoreLabel && job.tape.ignoreLabel))
    {
        // The file is not read at all here; the member is only emptied.
        m.setText(job, std::string());
        return;
    }
    switch (row.kind)
    {
    case Kind::Text:
    case Kind::Password: {
        std::string value;
        // Whether the read succeeded (more than 0) decides, not the value, so a key present with
        // an empty text loads as empty rather than as the missing text.
        const int read = row.kind == Kind::Password ? file.GetPassword(row.key, value) : file.GetString(row.key, value);
        m.setText(job, read > 0 ? value : std::string(row.missing));
        break;
    }
    case Kind::Flag: {
        bool value = false;
        // The missing text becomes GetBool's default, and only "true" gives true.
        file.GetBool(row.key, &value, std::string(row.missing) == "true");
        m.setFlag(job, value);
        break;
    }
    case Kind::Number: {
        int32_t value = 0;
        // A missing number parses the row's missing text. For deltaBlockSize this gives 0 on load,
        // even though a new job writes 32768.
        m.setNumber(job, file.GetNumeric(row.key, value) > 0 ? value : safe::StringToInt32(row.missing));
        break;
    }
    case Kind::List:
        m.setItems(job, ReadItemList(file, row.key, false));
        break;
    }
}

// The row's save condition is applied first and may return early. Then the member is written
// through its kind's getter. For a new job, a NewJobDefault row first sets the member itself, so
// for example deltaBlockSize becomes 32768 both in the job and in the file.
void SaveRow(VTaskData &file, Job &job, const Row &row, bool newJob)
{
    const Member &m = row.member;
    switch (row.save)
    {
    case Save::Always:
        break;
    case Save::WhenPasswordChanged:
        // An unchanged password is not rewritten; the file keeps what it already has.
        if (!job.encryption.passwordChanged)
            return;
        break;
    case Save::UnlessPurgeExpired:
        if (job.log.purgeExpiredOnly)
        {
            file.DeleteKey(row.key);
            return;
        }
        break;
    case Save::UnlessIgnoreLabel:
        // With ignoreLabel the label key is left as it is, not deleted, just as LoadRow then
        // empties the member instead of reading it.
        if (job.tape.ignoreLabel)
            return;
        break;
    case Save::FalseForExchangeJobs:
        // For EXCHANGE_2010 and EXCHANGE_VSS jobs this flag is always written as false, whatever
        // the member holds.
        if (job.typeValue == JobTypeName::EXCHANGE_2010 || job.typeValue == JobTypeName::EXCHANGE_VSS)
        {
            file.SetBool(row.key, false, true);
            return;
        }
        break;
    case Save::NewJobDefault:
        if (newJob)
            m.setNumber(job, safe::StringToInt32(row.newJob));
        break;
    case Save::DeletedWhenEmpty:
        break;
    }
    switch (row.kind)
    {
    case Kind::Text:
    case Kind::Password: {
        const std::optional<std::string> value = m.text(job);
        // A getter with no value, such as the hint row without a hint pair, leaves the key
        // untouched.
        if (!value)
            return;
        // Passwords are written through SetPassword rather than SetString.
        if (row.kind == Kind::Password)
            file.SetPassword(row.key, *value, true, 9);
        else if (value->empty() && row.save == Save::DeletedWhenEmpty)
            file.DeleteKey(row.key);
        else
            file.SetString(row.key, *value, true);
        break;
    }
    case Kind::Flag:
        file.SetBool(row.key, m.flag(job), true);
        break;
    case Kind::Number:
        file.SetNumeric(row.key, m.number(job), true);
        break;
    case Kind::List:
        WriteItemList(file, row.key, m.items(job), false);
        break;
    }
}

} // namespace

// Loads every row in table order. When withPasswords is false, the password member is emptied and
// its key is not read.
void LoadFileKeys(VTaskData &file, agentdata__JobConfig &job, bool withPasswords)
{
    for (const Row &row : kRows)
        LoadRow(file, job, row, withPasswords);
}

// Saves every row in table order; newJob applies the NewJobDefault values before they are written.
void SaveFileKeys(VTaskData &file, agentdata__JobConfig &job, bool newJob)
{
    for (const Row &row : kRows)
        SaveRow(file, job, row, newJob);
}

namespace
{

bool HasScope(const agentdata__Field &field, FieldScopeType::values scope)
{
    return std::find(field.scopeValues.begin(), field.scopeValues.end(), scope) != field.scopeValues.end();
}

bool IsRaw(int key)
{
    // Registering first keeps the answer from depending on static initialization order across
    // files. A key with no info counts as not raw.
    RegisterRawKeys();
    _TOInfo info;
    return VTaskData::GetKeyInfo(key, info) > 0 && info.IsRawData();
}

bool IsBackupTypeField(const agentdata__Field &field)
{
    return zoze::Matcher(FieldNames::to_str(FieldNames::BackupType), true)(field);
}

std::string DefaultOf(const agentdata__Field &field) { return field.defaultValue; }

// The canonical backup type, or the field's default for a transaction log
// or a text that names no backup type.
std::string CanonicalBackupType(const agentdata__Field &field, const std::string &value)
{
    // A transaction-log or unrecognised text falls back to the field's default. Any other type is
    // rewritten as to_str's text for the value to_value found.
    const BackupType::values type = BackupType::to_value(value);
    if (type == BackupType::TRANSACTION_LOG || type == BackupType::unknown_value)
        return DefaultOf(field);
    return BackupType::to_str(type);
}

// The value of a "BackupType" field as the source's plug-in stores it.
std::string StoredBackupType(DataSourceType::values type, const agentdata__Field &field, const std::string &value)
{
    // Anything other than INCREMENTAL, unknown text included, is stored in the full form for the
    // EXCH types and SQL_2012. VAULT stores the canonical text, and every other source keeps the
    // value as given.
    const bool incremental = BackupType::to_value(value) == BackupType::INCREMENTAL;
    switch (type)
    {
    case DataSourceType::EXCHANGE_VSS:
    case DataSourceType::EXCHANGE_2010:
    case DataSourceType::EXCH:
        return incremental ? "Incr" : "Full";
    case DataSourceType::SQL_2012:
        return incremental ? "Incremental" : "Full";
    case DataSourceType::VAULT:
        return CanonicalBackupType(field, value);
    default:
        return value;
    }
}

} // namespace

// Appends one pair per field of the source's data-source entry that has a job key and JOB scope,
// after any parameters the source already holds. Raw keys are read raw and converted from the
// file's code page, and a key that cannot be read takes the field default. Nothing happens when
// there is no file or no entry.
void readParameters(VTaskData *file, agentdata__JobSource &source, NameEncodingType::values encoding)
{
    const agentdata__DataSource *entry = zoze::DataSources::instance()->detailsFor(source.dataSourceValue);
    if (!file || !entry)
        return;
    for (const agentdata__Field &field : entry->fields)
    {
        const int key = field.Key(FieldScopeType::JOB);
        // A field with key 0 or without JOB scope has nothing in the file to read.
        if (key == 0 || !HasScope(field, FieldScopeType::JOB))
            continue;
        std::string value;
        if (IsRaw(key))
        {
            if (file->GetRaw(key, value) > 0)
                value = FromFileText(*file, value, encoding);
            else
                value = DefaultOf(field);
        }
        else if (file->GetString(key, value) <= 0)
        {
            value = DefaultOf(field);
        }
        // For the EXCH types and VAULT, the stored backup type is brought back to its canonical
        // text, or to the default when it names no backup type or a transaction log.
        switch (source.dataSourceValue)
        {
        case DataSourceType::EXCH:
        case DataSourceType::EXCHANGE_VSS:
        case DataSourceType::EXCHANGE_2010:
        case DataSourceType::VAULT:
            if (IsBackupTypeField(field))
                value = CanonicalBackupType(field, value);
            break;
        default:
            break;
        }
        // On an empty value, a required field gets its default, which is kept even if it is empty
        // too, while an optional field is left out.
        if (value.empty() && field.required)
            value = DefaultOf(field);
        if (value.empty() && !field.required)
            continue;
        source.parameters.emplace_back(field.name, value);
        // Only ENUM fields are marked for localised values.
        source.parameters.back().localizeValue = field.typeValue == FieldValueType::ENUM;
    }
}

// Writes each field of the source's entry under that field's key for the given scope, with ORACLE
// sources using the LOCAL_FILE entry's fields. A value missing from the parameters takes the field
// default, and an empty value deletes the key. The backup type is converted to the form the source
// stores, and raw keys to the file's code page.
void writeParameters(VTaskData *file, agentdata__JobSource &source, FieldScopeType::values scope,
                     NameEncodingType::values encoding)
{
    const DataSourceType::values type =
        source.dataSourceValue == DataSourceType::ORACLE ? DataSourceType::LOCAL_FILE : source.dataSourceValue;
    const agentdata__DataSource *entry = zoze::DataSources::instance()->detailsFor(type);
    if (!file || !entry)
        return;
    for (const agentdata__Field &field : entry->fields)
    {
        const int key = field.Key(scope);
        // A field outside this scope has its key deleted, so no value the scope does not own stays
        // in the file.
        if (!HasScope(field, scope))
        {
            if (key != 0)
                file->DeleteKey(key);
            continue;
        }
        if (key == 0)
            continue;
        const zoze::Matcher named(field.name, true);
        // The first parameter whose name matches the field is used; later ones with the same name
        // are ignored.
        const auto pair = std::find_if(source.parameters.begin(), source.parameters.end(),
                                       [&](const agentdata__Pair &p) { return named(p); });
        std::string value = pair != source.parameters.end() ? pair->value : DefaultOf(field);
        if (value.empty())
        {
            file->DeleteKey(key);
            continue;
        }
        if (IsBackupTypeField(field))
            value = StoredBackupType(source.dataSourceValue, field, value);
        if (IsRaw(key))
            file->SetRaw(key, ToFileText(*file, value, encoding), true);
        else
            file->SetString(key, value, true);
    }
}

namespace
{

// The first levels of a name's directory, without its device: "/a/b" of
// "$EXCH$:/a/b/c/x" for two levels. Fewer levels give all there are.
std::string Levels(const VFileName &name, int count)
{
    VFileName directory(name);
    directory.SetPart(VFileName::DEVICE, "");
    count = std::min(count, directory.GetNbOfLevels());
    if (count <= 0)
        return std::string(directory.GetParentPath(false, false));
    return std::string(directory.GetPathPart(count, true, false, false));
}

// The directory of a name without its device; "" when it has none.
std::string DirectoryOf(const VFileName &name)
{
    VFileName directory(name);
    directory.SetPart(VFileName::DEVICE, "");
    return std::string(directory.GetParentPath(false, false));
}

// device ":" folder file, as an item of the Exchange lists.
std::string Compose(const std::string &device, const std::string &folder, const std::string &file)
{
    // An empty folder gives the bare file, and an empty device drops the colon.
    std::string path = folder.empty() ? file : qvccl::FilenameHelper::join(folder, file);
    return device.empty() ? path : device + ":" + path;
}

// An item kept with its device, its first two directory levels and its
// file name.
std::string Rebuilt(const std::string &item)
{
    // Items deeper than two directory levels lose the levels in between: "$EXCH$:/a/b/c/x" gives
    // "$EXCH$:" followed by "/a/b" joined with "x".
    const VFileName name(item);
    return Compose(name.GetPart(VFileName::DEVICE), Levels(name, 2), name.GetPart(VFileName::FILENAME));
}

// The folder of an EXCHMAPI item below its container: the container's own
// level is not repeated.
std::string BelowContainer(const std::string &folder, const std::string &container)
{
    // A separator is appended so that container "box" matches "box/..." but not "boxes/..."; a
    // folder equal to the container gives "".
    const std::string top = qvccl::FilenameHelper::appendSeparator(container);
    if (!container.empty() && folder.compare(0, top.size(), top) == 0)
        return folder.substr(top.size());
    if (!container.empty() && folder == container)
        return std::string();
    return folder;
}

} // namespace

// Appends to includes one item per EXCH_ITEMS entry, each rebuilt with the first item's device,
// its own directory and its file name, and sets the source's top-level container from
// EXCH_CONTAINER. An empty or missing list throws CANNOT_LOAD_JOB_CONFIG.
void LoadExchItems(VTaskData &file, agentdata__JobSource &source, std::vector<std::string> &includes)
{
    const std::vector<std::string> items = ReadItemList(file, key::EXCH_ITEMS, true);
    if (items.empty())
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, file.GetFileName()));
    std::string container;
    // The result of this read is not checked, so a missing key leaves the container empty.
    file.GetString(key::EXCH_CONTAINER, container);
    const std::string device = VFileName(items.front()).GetPart(VFileName::DEVICE);
    for (const std::string &item : items)
    {
        const VFileName name(item);
        includes.push_back(Compose(device, DirectoryOf(name), name.GetPart(VFileName::FILENAME)));
    }
    source.topLevelContainer.name = Compose(device, qvccl::FilenameHelper::appendSeparator(container), "");
    source.topLevelContainer.displayName = container;
}

// Appends the EXCHMAPI includes and excludes, each item's folder taken relative to the container,
// joined back under it and then decoded as a whole.
void LoadExchMapiItems(VTaskData &file, agentdata__JobSource &source, std::vector<std::string> &includes,
                       std::vector<std::string> &excludes)
{
    std::string container;
    file.GetString(key::EXCHMAPI_CONTAINER, container);
    source.topLevelContainer.name = container;
    const zoze::TQCDecodeString decode;
    // The items are stored escaped, the container is not: an item is below
    // the container when it begins with the container's escaped form, and
    // the whole item is decoded once, container included.
    const std::string stored = zoze::TQCEncodeString()(container);
    const auto rebuild = [&](int key, std::vector<std::string> &out) {
        for (const std::string &item : ReadItemList(file, key, true))
        {
            const VFileName name(item);
            const std::string folder = BelowContainer(DirectoryOf(name), stored);
            const std::string path = qvccl::FilenameHelper::join(
                qvccl::FilenameHelper::join(stored, folder), name.GetPart(VFileName::FILENAME));
            out.push_back(decode(std::string(name.GetPart(VFileName::DEVICE)) + ":" + path));
        }
    };
    rebuild(key::INCLUDES, includes);
    rebuild(key::EXCLUDES, excludes);
}

// Writes the includes, each shortened by Rebuilt and encoded, as the raw EXCH_ITEMS list. The
// container is the first level of topLevelName, or, when that is empty, of the first include's
// directory. With no includes nothing is written, and any existing keys stay.
void SaveExchItems(VTaskData &file, const std::string &topLevelName, const std::vector<std::string> &includes)
{
    if (includes.empty())
        return;
    const zoze::TQCEncodeString encode;
    std::vector<std::string> items;
    items.reserve(includes.size());
    for (const std::string &item : includes)
        items.push_back(encode(Rebuilt(item)));
    WriteItemList(file, key::EXCH_ITEMS, items, true);
    VFileName top(topLevelName.empty() ? std::string() : qvccl::FilenameHelper::appendSeparator(topLevelName));
    if (topLevelName.empty())
    {
        top = VFileName(includes.front());
        top.SetPart(VFileName::FILENAME, "");
    }
    file.SetString(key::EXCH_CONTAINER, Levels(top, 1), true);
}

void SaveExchMapiItems(VTaskData &file, std::vector<std::string> &includes, std::vector<std::string> &excludes)
{
    // A container left from includes that are gone would be put in front of
    // every exclude on the next load.
    if (includes.empty())
        file.DeleteKey(key::EXCHMAPI_CONTAINER);
    else
        file.SetString(key::EXCHMAPI_CONTAINER, Levels(VFileName(includes.front()), 1), true);
    // The lists are shortened in place with Rebuilt and are not written to the file here.
    for (std::string &item : includes)
        item = Rebuilt(item);
    for (std::string &item : excludes)
        item = Rebuilt(item);
}
} // namespace jobs
