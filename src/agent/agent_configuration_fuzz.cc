// Any bytes as the agent configuration file: load reads what it can (0) or
// refuses the file (-15) and never crashes; what it read writes back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "agent/agent_configuration_file.h"
#include "agentbase/exception.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace {

// A data directory of its own, removed when the run ends.
struct DataDir
{
    DataDir()
    {
        char templ[] = "/tmp/agent_configuration_fuzz_XXXXXX";
        const char *made = mkdtemp(templ);
        if (!made)
            abort();
        path = made;
    }
    ~DataDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DataDir dir;
    static zoze::AgentInfo info(dir.path, nullptr);
    const std::string path = agentdata__VAZurarConfiguration::configPath(&info, "");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration configuration(&proxy, &info);
    int result = 0;
    try
    {
        result = configuration.load(true, "");
    }
    catch (const zoze::VAZurarException &e)
    {
        result = e.code;
    }
    if (result != 0 && result != -15)
        abort();
    // The defaults the loader adds are always there.
    if (result == 0 && (configuration.reconnectProfile.empty() || !configuration.management.hasUpdateCheckFrequency()))
        abort();
    std::ostringstream text;
    text << configuration;
    return 0;
}
