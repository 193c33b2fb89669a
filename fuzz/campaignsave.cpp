// Campaign-map saves (.cmp) as the world manager loads them: the header
// and display name, then the map's state through a stand-in campaign
// interface that reads one data chunk, as a mod's would.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "fuzz/FuzzSupport.h"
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
    fuzz::TempFolder temp;
    const std::filesystem::path& dir = temp.Path();
    FuzzCampaign campaign;
    SaveFolder()
    {
        std::filesystem::create_directories(dir);
        SetCampaignStateIO(&campaign);
    }
    ~SaveFolder() { SetCampaignStateIO(nullptr); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static SaveFolder folder;
    static unsigned counter = 0;

    const std::filesystem::path file = folder.temp.WriteFile(("fuzz" + std::to_string(counter++) + ".cmp"), data, size);
    std::u16string name;
    (void)GetWorldManager().LoadCampaign(file.string().c_str(), true, name);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
