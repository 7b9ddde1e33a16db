// Operations of the enumeration types of these tables; the types are spread
// over a few files so that they build in parallel.
#include "enums/enum_define.h"

#include "enums/tables/restore_vsphere.def"
#include "enums/tables/component_volume.def"
#include "enums/tables/vcenter_upgrade.def"

#undef ENUM_BEGIN
#undef ENUM_MEMBER
#undef ENUM_ALIAS
#undef ENUM_NONMEMBER
#undef ENUM_END
