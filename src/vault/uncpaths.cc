/*
 * Groups include and exclude paths by the device part of each path, under a key folded with the
 * classic locale, so server names that differ only in ASCII case share one entry.
 */
#include "vault/uncpaths.h"

#include <locale>

#include "platform/client/filename.h"
#include "vault/to_string.h"

namespace zoze {

UNCPaths::UNCPaths(const std::vector<std::string>& includes, const std::vector<std::string>& excludes) {
  const ToLower lower(std::locale::classic());
  auto add = [&](const std::string& path, std::vector<std::string> Info::*list) {
    const std::string server = VFileName(path.c_str(), -1, false).GetPart(VFileName::DEVICE, nullptr, false, false, false);
    std::string key = server;
    for (char& c : key) c = lower(c);
    // try_emplace builds an Info only for a new key, so server keeps the first path's spelling.
    auto it = map_.try_emplace(key, server).first;
    (it->second.*list).push_back(path);
  };
  for (const std::string& path : includes) add(path, &Info::includes);
  for (const std::string& path : excludes) add(path, &Info::excludes);
}

}  // namespace zoze
