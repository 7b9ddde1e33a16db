/*
 * Reads dotted versions into a list of numbers and compares them field by field, with absent
 * fields read as 0 through field().
 */
#include "platform/ccl/version.h"

#include "platform/ccl/ccl_string.h"
#include "platform/safe/safe.h"

namespace qvccl {

namespace {
int Sign(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

Version::Version(const std::string& text) {
  // Empty text keeps no fields, so to_string gives "" and every field reads 0.
  if (text.empty()) return;
  for (const std::string& part : string::split(text, '.')) {
    const int v = safe::StringToInt32(part);
    // A negative value is stored as 0.
    m_fields.push_back(v < 0 ? 0 : v);
  }
}

std::string Version::to_string() const {
  std::string out;
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (i) out += '.';
    out += std::to_string(m_fields[i]);
  }
  return out;
}

int Version::compare_minor(const Version& other) const {
  if (const int c = Sign(major(), other.major())) return c;
  return Sign(minor(), other.minor());
}

// Runs to the longer list, so trailing zeros do not matter: "9.41" equals "9.41.0", and "9.41"
// against "9.41.1020" gives -1 at the third field.
int Version::compare(const Version& other) const {
  const size_t n = std::max(m_fields.size(), other.m_fields.size());
  for (size_t i = 0; i < n; ++i) {
    if (const int c = Sign(field(i), other.field(i))) return c;
  }
  return 0;
}

}  // namespace qvccl
