// Keys for the HTTPS tests are made at test time: no file under the source
// tree may hold a private key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(SourceTree, HoldsNoPrivateKey)
{
    // A PEM private key block: the marker line, then base64.
    const std::regex block("-----BEGIN ([A-Z0-9]+ )*PRIVATE KEY-----\r?\n[A-Za-z0-9+/=]{16}");
    std::vector<std::string> found;
    const fs::path root(SOURCE_TREE);
    size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == ".git" || name.rfind("build", 0) == 0))
        {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->file_size() > (4u << 20))
            continue;
        ++files;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The regular expression only on the few places that name a key.
        for (auto at = text.find("PRIVATE KEY-----"); at != std::string::npos; at = text.find("PRIVATE KEY-----", at + 1))
        {
            const auto from = text.rfind("-----BEGIN", at);
            if (from != std::string::npos && at - from < 64 &&
                std::regex_search(text.substr(from, at - from + 64), block))
            {
                found.push_back(it->path().string());
                break;
            }
        }
    }
    EXPECT_GT(files, 100u);
    EXPECT_TRUE(found.empty()) << "private key in " << ::testing::PrintToString(found);
}

}  // namespace
