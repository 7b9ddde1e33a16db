/*
 * Tests the run manager. theRunMgr points at the static instance and holds a behaviour. Ending the
 * reconnection loop throws a connection error with code 99999, module 79, number 8155 and error
 * severity, and writes exactly one throw trace line only while tTHROW tracing is on. A receive
 * failure logs 4103 with the last recorded connection error, or with the no-error text after it is
 * cleared. Stream types are checked at their bounds and at the extreme int values.
 */
#include "records/runmanager.h"

#include <gtest/gtest.h>

#include <string>

#include "messages/vi18n_conn_error.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace_capture_test.h"
#include "records/testkit_test.h"

namespace {

TEST(RunManager, ExitFromReconnectionLoopThrowsTheConnectionError) {
  ASSERT_EQ(theRunMgr, &RunMgr::_instance);
  ASSERT_NE(theRunMgr->GetBehavior(), nullptr);
  for (bool traceOn : {false, true}) {
    tracetest::TraceCapture trace;
    csl::QVTrace::Enable(csl::tTHROW, traceOn);
    try {
      theRunMgr->GetBehavior()->HandleExitFromReconnectionLoop();
      ADD_FAILURE() << "no throw";
    } catch (const VI18NConnError& e) {
      EXPECT_EQ(e.GetConnectionCode(), 99999);
      EXPECT_EQ(e.GetModule(), 79);
      EXPECT_EQ(e.GetNumber(), 8155);
      ASSERT_NE(e.GetMessage(), nullptr);
      EXPECT_EQ(e.GetMessage()->GetSeverity(), I18NMessage::SEVERITY_ERROR);
    }
    int throwLines = 0;
    // Counts only lines of the throw category, so other trace output does not affect the expected
    // count of 0 or 1.
    for (const auto& [category, line] : trace.lines) throwLines += category == csl::tTHROW;
    EXPECT_EQ(throwLines, traceOn ? 1 : 0);
  }
}

TEST(RunManager, CantReceiveLogsTheLastConnectionError) {
  recordtest::RecordingLogger logger;
  I18N_clntxxx_set_error(104, "Connection reset by peer");
  run_manager_behavior::DefaultBehavior behavior;
  behavior.HandleNetXXXErrorCantReceive();
  // After the error is cleared, the second 4103 message must carry kNoConnectionErrorText instead
  // of the reset error.
  I18N_clntxxx_clear_error();
  behavior.HandleNetXXXErrorCantReceive();
  const std::vector<std::string> logged = logger.Of(4103);
  ASSERT_EQ(logged.size(), 2u);
  const std::string component = std::string("C=\"") + msg_mod2str(21) + "\" S=\"E\"";
  EXPECT_NE(logged[0].find(component), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find(">Connection reset by peer (104)<"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find(std::string(">") + kNoConnectionErrorText + "<"), std::string::npos) << logged[1];
}

TEST(RunManager, StreamTypes) {
  struct Row {
    int type;
    bool valid;
  };
  for (const Row& r : {Row{0, true}, Row{1, true}, Row{17, true}, Row{18, false}, Row{-1, false},
                       Row{-2147483647 - 1, false}, Row{2147483647, false}}) {
    EXPECT_EQ(IsStreamTypeValid(r.type), r.valid) << r.type;
  }
}

}  // namespace
