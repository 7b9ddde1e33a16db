/*
 * Fills a synchreq's connection definition in one of two ways. The first builds it from a
 * connection description and a vault task; the second copies it from an open session. Both set
 * workdir and safeset, and on an exception each passes it to vaultsync::HandleClientError and
 * returns false.
 */
#include "sync/synchreq.h"

#include <algorithm>

#include "platform/vault/session.h"
#include "sync/client_error.h"

bool synchreq::init(std::string workdirectory, _VSMPVaultConnectionInfo& connection, TaskInfo_t& task,
                    std::set<unsigned>& safesets, const std::string& computerId, const std::string& taskPath) {
  // catalogSafesets must already point at a set owned by the caller; the chosen safesets are
  // copied into it at the end.
  if (catalogSafesets == nullptr) return false;
  try {
    std::string nodes;
    // Nodes are joined with "; ": three nodes "a", "b" and "c" give "a; b; c". The count is
    // clamped to [0, kMaxNodes], so a negative count gives an empty node name.
    int nodeCount = std::clamp(connection.nodeCount, 0, _VSMPVaultConnectionInfo::kMaxNodes);
    for (int i = 0; i < nodeCount; ++i) {
      if (!nodes.empty()) nodes += "; ";
      nodes += connection.nodes[i];
    }
    condef::Set(conn.nodename, nodes);
    condef::Set(conn.account, connection.account);
    condef::Set(conn.username, connection.username);
    condef::Set(conn.password, connection.password);
    condef::Set(conn.taskname, task.m_taskName);
    condef::Set(conn.protocol, "TCP");
    condef::Set(conn.protocol2, "BRTP");
    conn.reserved1 = 0;
    // Never more ports than the definition holds, whatever the description says.
    int ports = std::clamp(connection.portCount, 0, condef::kMaxPorts);
    for (int i = 0; i < ports; ++i) conn.ports[i] = static_cast<int32_t>(connection.ports[i]);
    conn.portCount = ports;
    conn.settings[0] = conn.settings[1] = conn.settings[2] = 0;
    conn.startTime = 0;
    conn.sessionOptions = 600000001;
    conn.reserved2 = 0;
    condef::Set(conn.reserved3, "");
    conn.retryTotal = connection.retryTotal;
    conn.retryWait = connection.retryWait;
    // An empty taskPath falls back to the task's name.
    condef::Set(conn.taskpath, taskPath.empty() ? task.m_taskName : taskPath);
    condef::Set(conn.taskId, task.m_taskIdString);
    condef::Set(conn.computerId, task.m_computerIdString);
    condef::Set(conn.vaultId, task.m_vaultIdString);
    condef::Set(conn.vmVaultIdString, task.m_vaultIdString);
    condef::Set(conn.computerId2, task.m_computerIdString);
    // An empty computerId falls back to the task's computer id.
    condef::Set(conn.computerId3, computerId.empty() ? task.m_computerIdString : computerId);
    conn.useEncryption = 1;
    workdir = workdirectory;
    safeset = task.m_taskName;
    // Skips the copy when the caller passes the very set catalogSafesets points to.
    if (catalogSafesets != &safesets) *catalogSafesets = safesets;
    return true;
  } catch (...) {
    vaultsync::HandleClientError();
    return false;
  }
}

bool synchreq::init(const std::string& workdirectory, ss* session) {
  // Both the session and its connection manager are needed to copy the connection definition.
  if (session == nullptr || session->connectionManager == nullptr) return false;
  try {
    conn = session->connectionManager->GetVaultConnectionInfo();
    workdir = workdirectory;
    // The job name is taken from the copied definition's taskname.
    safeset = condef::Get(conn.taskname);
    return true;
  } catch (...) {
    vaultsync::HandleClientError();
    return false;
  }
}
