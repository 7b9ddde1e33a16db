/*
 * Keeps the last recorded connection error in a mutex-guarded optional shared by the three free
 * functions, and defines the connection error's constructor. Setting overwrites the record and
 * clearing empties it. Reading formats the record under the same lock, or returns
 * kNoConnectionErrorText when it is empty.
 */
#include "messages/vi18n_conn_error.h"

#include <mutex>
#include <optional>

namespace {

struct ConnectionError {
  int code;
  std::string description;
};

std::mutex g_mutex;
std::optional<ConnectionError> g_last;

}  // namespace

const char* const kNoConnectionErrorText = "No connection error has been recorded";

VI18NConnError::VI18NConnError(int code, int module, int number, MessageSeverity severity)
    : VI18NError(module, number, severity), m_connectionCode(code) {}

void I18N_clntxxx_set_error(int code, const std::string& description) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_last = ConnectionError{code, description};
}

void I18N_clntxxx_clear_error() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_last.reset();
}

I18NMessage::Parameter I18N_clntxxx_error() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_last) return I18NMessage::Parameter(std::string(kNoConnectionErrorText));
  // For example, code 104 with "Connection reset by peer" gives "Connection reset by peer (104)".
  return I18NMessage::Parameter(g_last->description + " (" + std::to_string(g_last->code) + ")");
}
