/*
 * Builds one constant table of status rows from status_codes.def and answers each Status query by
 * looking up a code's magnitude, so both signs of a code share a row. WellFormed runs at compile
 * time; its ascending order lets Find binary-search, and its unique message numbers make the
 * reverse lookup's first match the only one. Codes outside the table fall back to generated names,
 * the unknown-code message and zero arguments.
 */
#include "agentbase/status.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <iterator>

#include "platform/ccl/ccl_string.h"

namespace {

struct Row {
  int64_t magnitude;
  const char* name;
  long message;
  int arguments;
};

constexpr Row kRows[] = {
#define STATUS_CODE(magnitude, name, message, arguments) {magnitude, #name, message, arguments},
#include "agentbase/status_codes.def"
#undef STATUS_CODE
};

constexpr bool WellFormed() {
  // Row 0 must be magnitude 0 with the success message, so that code 0 maps to "OK" and message
  // 7415 back to 0.
  if (std::size(kRows) == 0 || kRows[0].magnitude != 0 || kRows[0].message != Status::kSuccessMessage) return false;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (i > 0 && kRows[i - 1].magnitude >= kRows[i].magnitude) return false;
    if (kRows[i].arguments < 0 || kRows[i].arguments > 3) return false;
    if (kRows[i].message == Status::kUnknownCodeMessage) return false;
    // Quadratic, but only at compile time; a duplicate would make the reverse lookups depend on
    // row order.
    for (size_t j = 0; j < i; ++j)
      if (kRows[j].message == kRows[i].message) return false;
  }
  return true;
}
static_assert(WellFormed(), "status rows: ascending magnitudes from 0, unique message numbers, 0 to 3 arguments");

// Magnitudes are taken in 64 bits, so that INT_MIN has one.
int64_t Magnitude(int code) { return code < 0 ? -int64_t{code} : int64_t{code}; }

const Row* Find(int code) {
  const int64_t magnitude = Magnitude(code);
  const Row* end = std::end(kRows);
  // For -806 lower_bound lands on magnitude 806 and the row is returned; for 34 it lands on the
  // next larger magnitude, 230, and the equality check yields nullptr.
  const Row* at = std::lower_bound(std::begin(kRows), end, magnitude,
                                   [](const Row& r, int64_t m) { return r.magnitude < m; });
  return at != end && at->magnitude == magnitude ? at : nullptr;
}

const Row* FindMessage(long id) {
  for (const Row& r : kRows)
    if (r.message == id) return &r;
  return nullptr;
}

}  // namespace

std::string Status::to_str(const int& code) {
  if (const Row* r = Find(code)) return r->name;
  const long long magnitude = Magnitude(code);
  // The sign is tested on the code but the name uses the 64-bit magnitude, so INT_MIN gives
  // INVALID_FOREIGN_ERROR_2147483648.
  if (code < -199999) return qvccl::string::format_string("INVALID_FOREIGN_ERROR_%lld", magnitude);
  if (code > 199999) return qvccl::string::format_string("INVALID_FOREIGN_WARNING_%d", code);
  if (code > 0) return qvccl::string::format_string("INVALID_WARNING_CODE_%d", code);
  return qvccl::string::format_string("INVALID_ERROR_CODE_%lld", magnitude);
}

std::string Status::message_for(const int& code) { return to_str(code); }

long Status::i18n_message_id_for(const int& code) {
  const Row* r = Find(code);
  return r ? r->message : kUnknownCodeMessage;
}

int Status::argument_count(const int& code) {
  const Row* r = Find(code);
  return r ? r->arguments : 0;
}

int Status::i18n_message_id_to_error(const long& id) {
  const Row* r = FindMessage(id);
  // A message number in no row gives -UNKNOWN_ERROR, that is -1; message 7415 gives 0, since OK's
  // magnitude is 0.
  return r ? -static_cast<int>(r->magnitude) : -UNKNOWN_ERROR;
}

int Status::i18n_message_id_to_warning(const long& id) {
  const Row* r = FindMessage(id);
  return r ? static_cast<int>(r->magnitude) : UNKNOWN_ERROR;
}

bool Status::isCommon(const int&) { return true; }

bool Status::isAgent(const int& code) { return !isCommon(code); }

bool Status::isConsole(const int& code) { return isCommon(code) ? false : !isAgent(code); }
