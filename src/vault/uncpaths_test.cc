/*
 * Checks that UNCPaths groups an include list and an exclude list by server. Keys are lower-cased
 * server names in sorted order, and each Info keeps the spelling of the server's first path and
 * its paths in input order. A path without a server collects under the empty key.
 */
#include "vault/uncpaths.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zoze::UNCPaths;
using Paths = std::vector<std::string>;

TEST(UNCPathsTest, GroupsByLowerCasedServer) {
  // SRV1 and srv1 share one key, and the spelling kept is SRV1, the one from the first path.
  const UNCPaths paths({"//SRV1/share/a", "//srv1/share/b", "//Srv2/s/x", "//Srv2/s/x", "/local/path"},
                       {"//srv1/share/a/tmp", "//Other/s/y"});
  std::vector<std::string> keys;
  for (const auto& [key, info] : paths) keys.push_back(key);
  EXPECT_EQ(keys, (Paths{"", "other", "srv1", "srv2"}));

  const UNCPaths::Info& srv1 = paths.find("srv1")->second;
  EXPECT_EQ(srv1.server, "SRV1");
  EXPECT_EQ(srv1.includes, (Paths{"//SRV1/share/a", "//srv1/share/b"}));
  EXPECT_EQ(srv1.excludes, (Paths{"//srv1/share/a/tmp"}));

  const UNCPaths::Info& other = paths.find("other")->second;  // only in the second list
  EXPECT_EQ(other.server, "Other");
  EXPECT_TRUE(other.includes.empty());
  EXPECT_EQ(other.excludes, (Paths{"//Other/s/y"}));

  EXPECT_EQ(paths.find("srv2")->second.includes, (Paths{"//Srv2/s/x", "//Srv2/s/x"}));  // twice stays twice
  const UNCPaths::Info& none = paths.find("")->second;
  EXPECT_EQ(none.server, "");
  EXPECT_EQ(none.includes, (Paths{"/local/path"}));
}

TEST(UNCPathsTest, EmptyListsGiveAnEmptyMap) {
  const UNCPaths paths({}, {});
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(paths.size(), 0u);
  EXPECT_EQ(paths.begin(), paths.end());
}

TEST(UNCPathsTest, BackslashServerNames) {
  // In C++ source this is \\FileSrv\share\dir, so backslashes mark out the server just as slashes
  // do.
  const UNCPaths paths({"\\\\FileSrv\\share\\dir"}, {});
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths.begin()->first, "filesrv");
  EXPECT_EQ(paths.begin()->second.server, "FileSrv");
}

}  // namespace
