// Shared pieces of the sync tests.
#pragma once

#include <string>
#include <vector>

#include "messages/logger.h"
#include "messages/message.h"
#include "messages/recording_logger_test.h"

namespace synctest {

using RecordingLogger = messagetest::RecordingLogger;

}  // namespace synctest
