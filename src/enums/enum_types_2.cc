// Operations of the enumeration types of these tables; the types are spread
// over a few files so that they build in parallel.
#include "enums/enum_define.h"

#include "enums/tables/job_status.def"
#include "enums/tables/live_log.def"
#include "enums/tables/mail_notification.def"
#include "enums/tables/object.def"

#undef ENUM_BEGIN
#undef ENUM_MEMBER
#undef ENUM_ALIAS
#undef ENUM_NONMEMBER
#undef ENUM_END
