// qvccl::AddressMap: address texts (keys compared without regard to ASCII
// case) to lists of address texts: the fallback addresses of vaults and the
// node a vault binds a task to (the task binding file "<job>.binding").
//
// File format (text):
//   ADDRESSMAP 1
//   <key><TAB><address><TAB><address>...     one line per key, key order
//   CRC <8 lower-case hex digits>            CRC-32 of every byte before
// In keys and addresses '%', TAB, line ends and other control bytes are
// written as "%XX"; an entry with an empty key is not saved. Save writes
// through csl::WriteFileAtomically; Load refuses (false, map emptied) a
// file that is missing or does not follow this layout, and reads at most
// 4 MiB.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ccl/ccl_string.h"

namespace qvccl {

class AddressMap : public std::map<std::string, std::vector<std::string>, string::CaseInsensitiveCompare> {
 public:
  bool Load(const std::string& path);
  // The result of csl::WriteFileAtomically: > 0 saved, -3 disk full, < 0.
  int Save(const std::string& path) const;

  // The file's text of the map, and the map of a file's text (false when
  // the text is not a saved map).
  std::string Encode() const;
  bool Decode(const std::string& text);
};

}  // namespace qvccl
