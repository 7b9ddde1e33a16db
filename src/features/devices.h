// The backup devices of the machine for the device types a caller asks for,
// from the device layer's disk enumeration, and a copy of the credentials a
// caller hands over. Tapes are never listed on this platform.
#pragma once

#include <vector>

#include "dataH.h"
#include "enums/enum.h"

namespace zoze {

class AgentInfo;

class DeviceManager {
 public:
  // info (not owned) is kept for the creator; list does not read it.
  explicit DeviceManager(AgentInfo* info) : m_agentInfo(info) {}
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // Replaces the held copy by a fresh one of credentials.
  void Credentials(const agentdata__Credentials& credentials);
  // The same; credentials must not be null.
  void Credentials(const agentdata__Credentials* credentials);
  // The held copy, or null before the first Credentials.
  const agentdata__Credentials* credentials() const { return m_credentials; }
  AgentInfo* agentInfo() const { return m_agentInfo; }

  // Appends the devices of each requested type, in the order of types, to
  // devices (what it held stays). Every requested disk type costs one full
  // scan, so a type asked twice lists its disks twice; TAPE and
  // TAPE_LIBRARY add nothing, CLUSTER_DISK is scanned but never matches.
  // Returns 0, or -351 at the first value that is no device type (what the
  // earlier types appended stays).
  int list(std::vector<DeviceType::values> types, std::vector<agentdata__DeviceInfo>& devices);

 private:
  struct soap* m_soap = nullptr;                    // new records are bound to it
  agentdata__Credentials* m_credentials = nullptr;  // owned
  AgentInfo* m_agentInfo;
};

}  // namespace zoze
