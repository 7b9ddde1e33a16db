/*
 * Resolves the scheduler's two retry settings, the retry count and the delay before a retry. Each
 * is looked up by its name ignoring case and maps to a numeric job-file key. A value stored in a
 * job's task data takes precedence; otherwise the process-wide value held by the object is used.
 * RetrieveSetting with a path loads the job file first and, if loading fails, passes a null job,
 * so ReadSettingFromJobFile returns false and GetGlobalSetting answers. An unknown name throws
 * error 8821: with module 3 from the job-file read and with module 30 from the process-wide read.
 */
#include "records/retry_settings.h"

#include <cstdint>

#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/taskdata.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

namespace csl {

namespace {

constexpr int kNumberOfRetriesKey = 1491;
constexpr int kDelayBeforeRetryKey = 1492;

// The names must match exactly apart from case, so "NumberOfRetries " with a trailing space is
// unknown.
bool IsName(const std::string& name, const char* wanted) { return qvccl::string::icompare(name, wanted) == 0; }

}  // namespace

// A function-local static is built on the first call, and every call returns the same address.
SchedulerSettings* SchedulerSettings::instance() {
  static SchedulerSettings settings;
  return &settings;
}

SchedulerSettings::~SchedulerSettings() = default;

// Gives SetGlobalSetting a pointer to the matching member. It returns null for an unknown name, so
// nothing is written.
unsigned* SchedulerSettings::Field(const std::string& name) {
  if (IsName(name, kNumberOfRetries)) return &m_numberOfRetries;
  if (IsName(name, kDelayBeforeRetry)) return &m_delayBeforeRetry;
  return nullptr;
}

bool SchedulerSettings::SetGlobalSetting(const std::string& name, unsigned value) {
  unsigned* field = Field(name);
  if (field == nullptr) return false;
  *field = value;
  return true;
}

unsigned SchedulerSettings::GetGlobalSetting(const std::string& name) const {
  if (IsName(name, kNumberOfRetries)) return m_numberOfRetries;
  if (IsName(name, kDelayBeforeRetry)) return m_delayBeforeRetry;
  throw QVTRACE_THROW(VI18NError(30, 8821, I18NMessage::Parameter("GetGlobalSetting")));
}

bool SchedulerSettings::GetTQCToken(const std::string& name, int* key) const {
  int found = 0;
  if (IsName(name, kNumberOfRetries)) {
    found = kNumberOfRetriesKey;
  } else if (IsName(name, kDelayBeforeRetry)) {
    found = kDelayBeforeRetryKey;
  } else {
    return false;
  }
  if (key) *key = found;
  return true;
}

bool SchedulerSettings::ReadSettingFromJobFile(const std::string& name, VTaskData* job, unsigned* value) const {
  if (job == nullptr) return false;
  int key = 0;
  // The name is checked before the job is read, so an unknown name throws even when the job lacks
  // the key.
  if (!instance()->GetTQCToken(name, &key)) {
    throw QVTRACE_THROW(VI18NError(3, 8821, I18NMessage::Parameter("ReadSettingFromJobFile")));
  }
  int32_t number = 0;
  // A result of zero or less means the key is absent. Returning false here lets RetrieveSetting
  // fall back to the process-wide value.
  if (job->GetNumeric(key, &number) <= 0) return false;
  // The settings are unsigned 32-bit values: a signed read would clamp
  // those above 2^31-1. Other texts read as before.
  uint64_t read = static_cast<unsigned>(number);
  std::string text;
  // When the stored text is all digits and fits in 32 bits, it is parsed directly. For example,
  // "4294967295" gives 4294967295, which the signed read could not hold. IsValidUIntSetting has
  // already checked the text, so this loop cannot overflow.
  if (job->GetString(key, &text) > 0 && IsValidUIntSetting(name, text)) {
    read = 0;
    for (char c : text) read = read * 10 + static_cast<unsigned>(c - '0');
  }
  if (value) *value = static_cast<unsigned>(read);
  return true;
}

unsigned SchedulerSettings::RetrieveSetting(const std::string& name, VTaskData* job) const {
  unsigned value = 0;
  if (ReadSettingFromJobFile(name, job, &value)) return value;
  return GetGlobalSetting(name);
}

bool SchedulerSettings::OpenJobFile(const std::string& path, VTaskData* job) const {
  if (job == nullptr) return false;
  job->SetFileName(path);
  // Only a result of exactly 1 counts as loaded. Any other result is traced with the path and
  // gives false.
  if (job->LoadFromFile("", true) == 1) return true;
  QVTRACE(tMAIN, "Failed to load job configuration file. %s", path.c_str());
  return false;
}

unsigned SchedulerSettings::RetrieveSetting(const std::string& name, const std::string& jobFilePath) const {
  VTaskData job("", true);
  if (OpenJobFile(jobFilePath, &job)) return RetrieveSetting(name, &job);
  return RetrieveSetting(name, static_cast<VTaskData*>(nullptr));
}

bool SchedulerSettings::IsValidUIntSetting(const std::string&, const std::string& text) const {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (!safe::IsDigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so a long run such as "99999999999999999999" stops before the
    // 64-bit total can overflow. Leading zeros are accepted: "0004294967295" is valid.
    if (value > UINT32_MAX) return false;
  }
  return true;
}

}  // namespace csl
