// TEMPORARY: stands in for the three browse enumerations of "enums/enum.h"
// until that header is on main. Replace every include of this file by
// "enums/enum.h" and delete it then.
#pragma once

namespace BackupBrowseType {
enum values { DEFAULT = 0, APPLICATION_AWARE_SQL_VOLUMES = 1 };
}
namespace RestoreBrowseType {
enum values { DEFAULT = 0, FILEBASED = 1, OBJECTBASED = 2, APPLICATIONAWAREOBJECTS = 3 };
}
namespace PluginBrowseOperationType {
enum values { DEFAULT = 0, VERIFY_CREDENTIALS = 1, GET_EXTENDED_AGENT_CONFIG = 2, GET_LIVE_OBJECTS = 3 };
}
