// Campaign-map saves (.cmp) as the world manager loads them: the header
// and display name, then the map's state through a stand-in campaign
// interface that reads one data chunk, as a mod's would.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"

namespace {

class FuzzCampaign : public CampaignStateIO {
public:
    void LoadCampaignState(Chunky& chunky) override
    {
        chunky.ReadDataChunk(Chunky::MakeID("CMST"), 1);
        (void)chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
    }
    void SaveCampaignState(Chunky&) override {}
    bool PostLoad() override { return true; }
};

struct SaveFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gravetide_fuzz_campaign_" + std::to_string(getpid()));
    FuzzCampaign campaign;
    SaveFolder()
    {
        std::filesystem::create_directories(dir);
        SetCampaignStateIO(&campaign);
    }
    ~SaveFolder()
    {
        SetCampaignStateIO(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    static SaveFolder folder;
    static unsigned counter = 0;

    const std::filesystem::path file = folder.dir / ("fuzz" + std::to_string(counter++) + ".cmp");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::u16string name;
    (void)GetWorldManager().LoadCampaign(file.string().c_str(), true, name);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
