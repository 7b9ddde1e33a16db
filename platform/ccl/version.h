// Dotted version numbers ("9.41.1020").
#pragma once

#include <string>
#include <vector>

namespace qvccl {

class Version {
 public:
  Version() = default;
  // Reads the leading digits of each dot-separated field; a field without
  // digits counts as 0, missing fields as 0.
  explicit Version(const std::string& text);

  int major() const { return field(0); }
  int minor() const { return field(1); }
  int build() const { return field(2); }
  int field(size_t index) const { return index < m_fields.size() ? m_fields[index] : 0; }
  std::string to_string() const;

  // Compares major and minor numbers only: < 0 when this version is older
  // than other, 0 when they agree, > 0 when newer.
  int compare_minor(const Version& other) const;
  // Compares every field.
  int compare(const Version& other) const;

 private:
  std::vector<int> m_fields;
};

}  // namespace qvccl
