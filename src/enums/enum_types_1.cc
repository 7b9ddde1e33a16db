// Operations of the enumeration types of these tables; the types are spread
// over a few files so that they build in parallel.
#include "enums/enum_define.h"

#include "enums/tables/agent.def"
#include "enums/tables/data_source.def"
#include "enums/tables/device_encryption.def"
#include "enums/tables/feature.def"
#include "enums/tables/field.def"
#include "enums/tables/job_config.def"

#undef ENUM_BEGIN
#undef ENUM_MEMBER
#undef ENUM_ALIAS
#undef ENUM_NONMEMBER
#undef ENUM_END
