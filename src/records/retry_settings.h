// Retry settings of scheduled jobs: how often a failed run is retried and
// how long the scheduler waits before a retry. Each setting has a
// process-wide value; a job file may carry its own.
#pragma once

#include <string>

class VTaskData;

namespace csl {

class SchedulerSettings {
 public:
  // Setting names (compared ignoring case) and their job-file keys.
  static constexpr const char* kNumberOfRetries = "NumberOfRetries";  // key 1491
  static constexpr const char* kDelayBeforeRetry = "DelayBeforeRetry";  // key 1492, seconds

  // The process-wide object, made on first use.
  static SchedulerSettings* instance();

  // Fresh defaults: no retries, 600 seconds delay.
  SchedulerSettings() = default;
  virtual ~SchedulerSettings();

  // The job's value when its task data holds one, else the process-wide one.
  virtual unsigned RetrieveSetting(const std::string& name, VTaskData* job) const;

  // False for an unknown name (nothing changes).
  bool SetGlobalSetting(const std::string& name, unsigned value);
  // Throws VI18NError (module 30, 8821) for an unknown name.
  unsigned GetGlobalSetting(const std::string& name) const;
  // The job-file key of the setting; false for an unknown name.
  bool GetTQCToken(const std::string& name, int* key) const;
  // The job's value, all of 0 to 2^32-1 as stored; false without a job or
  // without the key. Throws
  // VI18NError (module 3, 8821) for an unknown name.
  bool ReadSettingFromJobFile(const std::string& name, VTaskData* job, unsigned* value) const;
  // Loads the job file at path into job; true when it loaded.
  bool OpenJobFile(const std::string& path, VTaskData* job) const;
  // The value from the job file at jobFilePath, else the process-wide one
  // (also when the file is missing or unreadable).
  unsigned RetrieveSetting(const std::string& name, const std::string& jobFilePath) const;
  // True when text is a non-empty run of decimal digits whose value fits an
  // unsigned 32-bit number. name is not used.
  bool IsValidUIntSetting(const std::string& name, const std::string& text) const;

 private:
  unsigned* Field(const std::string& name);

  unsigned m_numberOfRetries = 0;
  unsigned m_delayBeforeRetry = 600;
};

}  // namespace csl
