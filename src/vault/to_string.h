// Text forms of values, one call operator per type, so that a whole vector
// converts with std::transform; and one-character case folding.
#pragma once

#include <string>

#include "agentbase/convert.h"
#include "enums/enum.h"
#include "platform/client/isotime.h"

namespace zoze {

// Folds one character through the ctype facet of the locale it holds; with
// the classic locale only 'A'..'Z' change.
using ToLower = enumerator_objects::to_lower;

// The enumeration types that ToString writes (canonical spelling, "UNKNOWN"
// or the type's own fallback for a value that is no member).
#define ZOZE_TO_STRING_ENUMS(X)                                                                           \
  X(AgentType) X(BackupType) X(BrowseLoadType) X(CompressionLevelType) X(CredentialConsumer)              \
  X(CredentialMethod) X(DataSourceType) X(DateFilterType) X(DeviceType) X(FeatureType) X(FieldScopeType)  \
  X(FieldValueType) X(FileLockManagerAbortAction) X(FileLockManagerCacheLocation)                          \
  X(FileLockManagerFeature) X(JobLogFormat) X(JobLogLevel) X(JobStatusType) X(JobTypeName) X(LogInfoLevel) \
  X(LogInfoType) X(NameEncodingType) X(NotificationCallType) X(ObjectType) X(OperatingSystemType)          \
  X(RestoreCollisionAction) X(SafesetMediaType) X(SafesetStatusType) X(ScheduleCycleType)                  \
  X(ScheduleOperationType) X(SystemStateType) X(VirtualServerStatus) X(NotificationPairListItems)          \
  X(JobConfigPairListItems) X(CustomObjectTypes)

struct ToString {
  std::string operator()(int value) const { return to_str(value); }
  std::string operator()(unsigned int value) const { return to_str(value); }
  std::string operator()(bool value) const { return to_str(value); }
  std::string operator()(const std::string& value) const { return value; }
  // Without it a literal would pick the bool form.
  std::string operator()(const char* value) const { return to_str(value); }
  std::string operator()(const daytime_t& value) const { return to_str(value); }
  // Always the extended form ("2024-03-05T07:08:09.10+01:00").
  std::string operator()(const isotime& value) const { return to_str(value, false); }

#define ZOZE_TO_STRING_ENUM(T) \
  std::string operator()(const T::values& value) const { return T::to_str(value); }
  ZOZE_TO_STRING_ENUMS(ZOZE_TO_STRING_ENUM)
#undef ZOZE_TO_STRING_ENUM
};

}  // namespace zoze
