/*
 * Defines the default run behaviour: ending a reconnection loop throws a connection error, and a
 * receive failure logs 4103. It also defines the process-wide static RunMgr, which holds a shared
 * DefaultBehavior made in its constructor.
 */
#include "records/runmanager.h"

#include "messages/message.h"
#include "messages/vi18n_conn_error.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace run_manager_behavior {

DefaultBehavior::~DefaultBehavior() = default;

void DefaultBehavior::HandleExitFromReconnectionLoop() {
  throw QVTRACE_THROW(VI18NConnError(99999, 79, 8155, I18NMessage::SEVERITY_ERROR));
}

void DefaultBehavior::HandleNetXXXErrorCantReceive() {
  I18NMessage::Message::LogMsg(4103, msg_mod2str(21), I18NMessage::SEVERITY_ERROR, I18N_clntxxx_error());
}

}  // namespace run_manager_behavior

RunMgr::RunMgr() : m_behavior(std::make_shared<run_manager_behavior::DefaultBehavior>()) { (void)m_reserved; }

RunMgr RunMgr::_instance;
RunMgr* theRunMgr = &RunMgr::_instance;

// Both bounds are inclusive: 17 passes, while 18 and -1 fail.
bool IsStreamTypeValid(int type) { return type >= 0 && type <= 17; }
