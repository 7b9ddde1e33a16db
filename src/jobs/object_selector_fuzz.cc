// Any text as a selection string of any data-source type (job and parameter
// files keep includes and excludes so): the first byte picks the type, the
// rest is the string. The selector is written back; writing may refuse it
// only with the int -300. Every written string read and written again must
// give itself: after one pass the conversion is stable. Not checked: the
// names that SQL 2012 and volume-image strings hold alone, when one does
// not read back as a bare name: before a ':' stands a device ("a:b" reads
// as the name "b" on the device "a"), after two backslashes a server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataH.h"

namespace {

const DataSourceType::values kTypes[] = {
    DataSourceType::LOCAL_FILE,   DataSourceType::UNC_FILE,      DataSourceType::NFS_FILE,
    DataSourceType::EXCH,         DataSourceType::EXCHMAPI,      DataSourceType::VMWARE,
    DataSourceType::EXCHANGE_VSS, DataSourceType::EXCHANGE_2010, DataSourceType::VSPHERE,
    DataSourceType::SQL_2012,     DataSourceType::VOLUMEIMAGE,   DataSourceType::ORACLE,
};

// The strings of one selection string, or false when writing refuses it.
bool Strings(const agentdata__ObjectSelector &selector, DataSourceType::values type, std::vector<std::string> &out)
{
    try
    {
        out = selector.selectors(type);
    }
    catch (int code)
    {
        if (code != -300)
            abort();
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const DataSourceType::values type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const agentdata__ObjectSelector selector(std::string(reinterpret_cast<const char *>(data + 1), size - 1), type);
    std::vector<std::string> first;
    if (!Strings(selector, type, first))
        return 0;
    const bool namesAlone = !selector.specs.empty() &&
                            (type == DataSourceType::SQL_2012 || type == DataSourceType::VOLUMEIMAGE);
    for (const std::string &written : first)
    {
        const agentdata__ObjectSelector again(written, type);
        if (namesAlone && !again.startLocation.empty())
            continue;
        std::vector<std::string> second;
        if (!Strings(again, type, second) || second != std::vector<std::string>{written})
            abort();
    }
    return 0;
}
