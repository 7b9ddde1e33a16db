// The kinds of peer whose certificates the agent checks. Each kind has its
// own verification-result and pinning files, named after its text.
#pragma once

#include <string>

namespace CertHandling {

// Fixed to int: a value outside the list is a valid (unknown) kind.
enum CERT_PEER_TYPE : int {
  CERT_PEER_UT = 0,
  CERT_PEER_VAULT = 1,
  CERT_PEER_VSPHERE = 2,
  CERT_PEER_HYPERV_MANAGEMENT = 3,
  CERT_PEER_HYPERV_HOST = 4,
};

// "ut", "vault", "vsphere", "hyperv_management", "hyperv_host"; "" for any
// other value.
std::string CertPeerTypeToString(CERT_PEER_TYPE type);

}  // namespace CertHandling

namespace CertHandling::detail {

// The exception being handled as a text for a trace line (call it inside a
// catch block); an error thrown by pointer is deleted.
std::string CurrentExceptionText();

}  // namespace CertHandling::detail
