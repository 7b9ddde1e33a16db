// Any bytes through the readers of stand-alone documents: the first byte
// picks the class (the stream readers, a named list in custom information,
// and the process-parameter and update-summary files loaded from disk). A
// reader may throw only the agent exception; whatever it read is written
// back. Contexts carry the reader bounds (the notification proxy applies
// them), so memory stays bounded.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "agent/custom_info.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace {

// A file in a folder of this process, for the loads; the folder goes when
// the process ends.
class Folder
{
public:
    Folder()
    {
        std::string dir = "/tmp/saved_files_fuzz_XXXXXX";
        if (!mkdtemp(dir.data()))
            abort();
        dir_ = dir;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string File() const { return dir_ + "/document.xml"; }

private:
    std::string dir_;
};

const std::string &FilePath()
{
    static const Folder folder;
    static const std::string path = folder.File();
    return path;
}

template <class T>
void Stream(const std::string &text)
{
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    {
        T object;
        object.soap_default(ctx.get());
        if constexpr (std::is_same_v<T, agentdata__AutoUpgradeEvent>)
            object.imode_for_streaming(text.size() & 1 ? data_stream::kTree : 0);
        std::istringstream in(text);
        try
        {
            in >> object;
        }
        catch (const zoze::VAZurarException &)
        {
            return;
        }
        std::ostringstream out;
        try
        {
            out << object;
        }
        catch (const zoze::VAZurarException &)
        {
        }
    }
}

template <class T>
void Load(const std::string &text)
{
    {
        std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
        file << text;
    }
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    {
        T object;
        object.soap_default(ctx.get());
        try
        {
            const int rc = object.load(FilePath());
            if (rc != 0)
                abort();  // the file is there
        }
        catch (const zoze::VAZurarException &e)
        {
            if (e.code != -1 && e.code != -24)
                abort();
            return;
        }
        std::ostringstream out;
        out << object;
    }
}

void NamedList(const std::string &text)
{
    const std::vector<agentdata__CustomObject> info = {
        agentdata__CustomObject(CustomObjectTypes::NamedList, text)};
    agentdata__NamedList list;
    zoze::CustomInfo::GetNamedList(info, "ATTRIBUTES", list);
    if (list.soap)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 15)
    {
    case 0: Stream<agentdata__JobStatus>(text); break;
    case 1: Stream<agentdata__ExtendedLogFileInfo>(text); break;
    case 2: Stream<agentdata__StartProcessParameters>(text); break;
    case 3: Stream<agentdata__AutoUpgradeEvent>(text); break;
    case 4: Stream<agentdata__vCenterVMsAppAwareSettings>(text); break;
    case 5: Stream<agentdata__HyperVAppAwareSettings>(text); break;
    case 6: Stream<agentdata__HyperVPerVMAppAwareSettings>(text); break;
    case 7: Stream<agentdata__UpdateSummary>(text); break;
    case 8: Stream<agentdata__Version>(text); break;
    case 9: Stream<agentdata__vCenterCluster>(text); break;
    case 10: Stream<agentdata__vCenterHost>(text); break;
    case 11: Stream<agentdata__vCenterVirtualMachine>(text); break;
    case 12: NamedList(text); break;
    case 13: Load<agentdata__StartProcessParameters>(text); break;
    case 14: Load<agentdata__UpdateSummary>(text); break;
    }
    return 0;
}
