/*
 * Rethrows the active exception and sorts it by type: client-library errors, thrown by pointer or
 * by value, are logged with LogShow and a pointer is deleted; anything else is only traced.
 */
#include "sync/client_error.h"

#include <exception>

#include "messages/vi18n_error.h"
#include "platform/trace/trace.h"

namespace vaultsync {

int HandleClientError(logopt* log) {
  try {
    // With no exception being handled, this rethrow calls std::terminate.
    throw;
  } catch (VI18NError* e) {
    int number = 0;
    if (e != nullptr) {
      number = e->GetNumber();
      e->LogShow(log);
      delete e;
    }
    return number;
  } catch (VError* e) {
    if (e != nullptr) {
      e->LogShow(log, std::string());
      delete e;
    }
  } catch (const VI18NError& e) {
    e.LogShow(log);
    return e.GetNumber();
  } catch (const VError& e) {
    e.LogShow(log, std::string());
  } catch (const std::exception& e) {
    QVTRACE(qvtrace::tLVR, "exception: %s", e.what());
  } catch (...) {
    QVTRACE(qvtrace::tLVR, "unknown exception");
  }
  return 0;
}

}  // namespace vaultsync
