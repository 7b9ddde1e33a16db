// Paths on network shares grouped by server: the job loader builds one job
// source per server from a job's include and exclude paths. Built once, then
// only read; iterated in order of the lower-cased server names.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zoze {

class UNCPaths {
 public:
  struct Info {
    explicit Info(const std::string& serverName) : server(serverName) {}
    std::vector<std::string> includes;  // paths of the first list, in input order
    std::vector<std::string> excludes;  // paths of the second list, in input order
    std::string server;                 // as the first path on it spelled it
  };
  using Map = std::map<std::string, Info>;
  using const_iterator = Map::const_iterator;

  // Paths whose server part is empty (not on a share) share the key "".
  UNCPaths(const std::vector<std::string>& includes, const std::vector<std::string>& excludes);

  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_iterator find(const std::string& key) const { return map_.find(key); }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

 private:
  Map map_;
};

}  // namespace zoze
