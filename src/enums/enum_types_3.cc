// Operations of the enumeration types of these tables; the types are spread
// over a few files so that they build in parallel.
#include "enums/enum_define.h"

#include "enums/tables/operator_process.def"
#include "enums/tables/safeset_schedule.def"
#include "enums/tables/system.def"

#undef ENUM_BEGIN
#undef ENUM_MEMBER
#undef ENUM_ALIAS
#undef ENUM_NONMEMBER
#undef ENUM_END
