// One place that handles an error of the client library at a boundary of
// the vault code. The library throws VI18NError and VError by value or as a
// pointer that the catcher must delete; every boundary catches with
//
//   try { ... } catch (...) { vaultsync::HandleClientError(); return failure; }
//
// which logs the error (its own LogShow) and deletes a thrown pointer. Other
// exceptions are swallowed after a trace line.
#pragma once

struct logopt;

namespace vaultsync {

// Call only inside a catch block. log: where the error is logged (null: the
// default logger). Returns the catalog number of a VI18NError, else 0.
int HandleClientError(logopt* log = nullptr);

}  // namespace vaultsync
