// Everything of the plug-in framework: codes, services, records, interfaces.
#pragma once

#include "platform/plugins/codes.h"
#include "platform/plugins/interfaces.h"
#include "platform/plugins/records.h"
#include "platform/plugins/services.h"
