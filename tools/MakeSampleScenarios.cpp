// Writes the sample scenario files of the default mod: the top folder SCEN
// with its WMHD header chunk, which is what the scenario lists and
// descriptions read. Usage:
//   MakeSampleScenarios <data folder>     (e.g. Data/Zubr/Data)
// writes <data folder>/Scenarios/SP/*.sgb and <data folder>/Scenarios/MP/*.sgb.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct SampleScenario {
    const char* folder;   // "SP" or "MP"
    const char* baseName;
    uint32_t maxPlayers;
    int32_t mapSize;
    int32_t type;
    const char16_t* name;
    const char16_t* description;
};

const SampleScenario kScenarios[] = {
    {"SP", "zubr_first_steps", 2, 128, ScenarioInfo::Type_SinglePlayer, u"First Steps",
     u"The herd crosses the river for the first time."},
    {"MP", "zubr_crossing", 2, 256, ScenarioInfo::Type_Multiplayer, u"Crossing",
     u"Two banks, one ford."},
    {"MP", "zubr_four_rivers", 4, 384, ScenarioInfo::Type_Multiplayer, u"Four Rivers",
     u"Four armies, four rivers, one meadow in the middle."},
};

constexpr uint32_t kScenarioVersion = 2004;

bool WriteScenario(const SampleScenario& sample)
{
    ScenarioInfo info;
    info.SetMaxPlayers(sample.maxPlayers);
    info.SetMapSize(sample.mapSize);
    info.SetModName("zubr");
    info.SetName(sample.name);
    info.SetDescription(sample.description);
    info.SetScenarioType(sample.type);

    const std::string path = std::string("out:Scenarios/") + sample.folder + "/" + sample.baseName + ".sgb";
    ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Write);
    if (!stream) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    ByteStreamAdapter adapter(stream.Get());
    Chunky chunky(adapter);
    chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), kScenarioVersion);
    WorldManager::WriteScenarioHeader(chunky, info);
    chunky.PopChunk();
    if (!stream->Flush()) {
        std::fprintf(stderr, "cannot finish %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    std::filesystem::create_directories(root / "Scenarios" / "SP", error);
    std::filesystem::create_directories(root / "Scenarios" / "MP", error);
    if (!FilePath::AddAlias("out", "output", 100, FilePathHD::Create(root.string().c_str(), FilePath::Mode_ReadWrite))) {
        std::fprintf(stderr, "cannot use %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (const SampleScenario& sample : kScenarios) ok = WriteScenario(sample) && ok;
    FilePath::RemoveAllAliases();
    return ok ? 0 : 1;
}
