#pragma once
// Small functions of job registration beside agentdata__JobConfig's own
// RegisterNewJob and remove (declared with the data classes).
#include <string>

#include "dataH.h"

class VTaskData;

// False, with message 9956, for a job type whose plug-in this agent does
// not support (names compared without regard to case).
bool IsPluginSupported(JobTypeName::values type);

// Empties the default credential keys of a job file: 2106 and the password
// 2107 for SQL_2012; for every other type also 1349 and the password 1350.
void SetDefaultCredentialTokens(VTaskData &task, DataSourceType::values type);

// The one-way protected form of a password: 64 hexadecimal digits of a
// keyed digest under the installation key; "" for "". The encoding is not
// used. Throws VAZurarException(-1) when there is no installation key.
std::string encryptPassword(const std::string &password, const NameEncodingType::values &encoding);

namespace jobs {
// Name of the task binding file inside the job's folder: "<job>.binding".
std::string BindingFileName(const std::string &jobName);
}  // namespace jobs
