// Processing types of LVR work.
#pragma once

enum LVR_PROCTYPE : int {
  LVR_NONE = 0,
  LVR_BACKUP = 1,
  LVR_RESTORE = 2,
  LVR_SYNCHCMD = 3,
  LVR_FINDTARGET = 4,
  LVR_SYNCHSERVERS = 5,
};
