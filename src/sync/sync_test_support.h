// Shared pieces of the sync tests.
#pragma once

#include <string>
#include <vector>

#include "messages/logger.h"
#include "messages/message.h"
#include "messages/recording_logger_test.h"
#include "sync/synchreq.h"

namespace synctest {

using RecordingLogger = messagetest::RecordingLogger;

// A request of job (its task name and path too) in workdir, without a
// session, for a simulated vault on 127.0.0.1 at port with the login
// acme/backup.
inline synchreq VaultRequest(const std::string& workdir, const std::string& job, const std::string& vaultId,
                             const std::string& computerId, const std::string& taskId, int port) {
  synchreq request;
  condef& c = request.conn;
  condef::Set(c.nodename, "127.0.0.1");
  condef::Set(c.account, "acme");
  condef::Set(c.username, "backup");
  condef::Set(c.password, "pass word");
  condef::Set(c.taskname, job);
  condef::Set(c.taskpath, job);
  condef::Set(c.taskId, taskId);
  condef::Set(c.computerId, computerId);
  condef::Set(c.vmVaultIdString, vaultId);
  c.ports[0] = port;
  c.portCount = 1;
  request.workdir = workdir;
  request.safeset = job;
  dat_lcltime(&request.synchTime);
  return request;
}

}  // namespace synctest
