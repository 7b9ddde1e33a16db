// The agent's run manager: a process-wide holder of the run behaviour, the
// strategy for the end of a reconnection loop and for a failure to receive
// from the network. Also the check of stream-type numbers.
#pragma once

#include <memory>

namespace run_manager_behavior {

class DefaultBehavior {
 public:
  virtual ~DefaultBehavior();
  // Always throws the connection error VI18NConnError(99999, 79, 8155).
  virtual void HandleExitFromReconnectionLoop();
  // Logs 4103 (module 21) with the last recorded connection error.
  virtual void HandleNetXXXErrorCantReceive();
};

}  // namespace run_manager_behavior

class RunMgr {
 public:
  RunMgr();

  const std::shared_ptr<run_manager_behavior::DefaultBehavior>& GetBehavior() const { return m_behavior; }

  // Built at program start, destroyed at exit.
  static RunMgr _instance;

 private:
  int m_reserved = 0;
  std::shared_ptr<run_manager_behavior::DefaultBehavior> m_behavior;
};

// Points to RunMgr::_instance.
extern RunMgr* theRunMgr;

// True for the stream types 0 to 17.
bool IsStreamTypeValid(int type);
