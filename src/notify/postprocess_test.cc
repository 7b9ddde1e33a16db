// The post-processing of the generated module refuses input it does not
// recognise: output it has already mended no longer has what it removes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/client/testutil_test.h"

namespace {

TEST(Postprocess, FailsLoudlyWhenAnEditNoLongerApplies)
{
    clienttest::TempDir dir;
    const std::string generated = std::string(TEST_BINARY_DIR) + "/gsoap/didu/";
    for (const char *name : {"diduC.cpp", "diduvazurar_notificationProxy.cpp"})
        std::filesystem::copy_file(generated + name, dir / name);
    const std::string script = std::string(TESTDATA_DIR) + "/../postprocess.py";
    const std::string command = "python3 " + script + " " + dir.path() + " 2>" + (dir / "err");
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(clienttest::ReadFile(dir / "err").find("soap_getindependent: expected one definition"), std::string::npos)
        << clienttest::ReadFile(dir / "err");
    // Nothing was rewritten.
    EXPECT_EQ(clienttest::ReadFile(dir / "diduC.cpp"), clienttest::ReadFile(generated + "diduC.cpp"));
}

}  // namespace
