/*
 * Gives each certificate peer kind its text and turns the exception being handled into a line for
 * tracing.
 */
#include "records/cert_peer_type.h"

#include <exception>

#include "messages/vi18n_error.h"

namespace CertHandling {

std::string CertPeerTypeToString(CERT_PEER_TYPE type) {
  switch (type) {
    case CERT_PEER_UT:
      return "ut";
    case CERT_PEER_VAULT:
      return "vault";
    case CERT_PEER_VSPHERE:
      return "vsphere";
    case CERT_PEER_HYPERV_MANAGEMENT:
      return "hyperv_management";
    case CERT_PEER_HYPERV_HOST:
      return "hyperv_host";
  }
  // Values outside the enum reach this line and give the empty text.
  return std::string();
}

namespace detail {

std::string CurrentExceptionText() {
  try {
    // Rethrows the current exception so the handlers below can sort it by type; with no exception
    // being handled this calls std::terminate.
    throw;
  } catch (const VI18NError& e) {
    return "message " + std::to_string(e.GetNumber()) + " " + std::string(e.what());
  } catch (VI18NError* e) {
    const std::string text = e == nullptr ? std::string() : "message " + std::to_string(e->GetNumber());
    // An error caught by pointer is owned here, so it is deleted after its number is read.
    delete e;
    return text;
  } catch (const VError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace detail
}  // namespace CertHandling
