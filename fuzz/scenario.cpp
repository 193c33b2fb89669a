// Scenario (.sgb) and saved game (.sav) files as the world manager loads
// them. The first byte picks the kind; the rest is written to a file of its
// own in a data folder of this process, which also holds the blueprints
// "A" (id 1), "b" (2), "c" (3) and the scenario "river" that the
// saved-game seed refers to (in both scenario folders). The seeds "*_zones"
// carry two script zones.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "Engine/Debug/Debug.h"
#include "fuzz/FuzzSupport.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"

namespace {

class FuzzRules : public WorldRules {
public:
    const char* GetModName() const override { return "zubr"; }
    uint32_t GetMaxPlayers(bool) const override { return 2; }
};

// The application's sections of a saved game are the application's own:
// the stand-in reads none of them.
class FuzzSections : public AppDataBase {
public:
    void WriteGameSections(Chunky&) override {}
    void ReadGameSectionsToApp(Chunky&) override {}
    void ReadGameSections(Chunky&) override {}
    void TakeScenarioInfo(const ScenarioInfo& info) override { summary = info; }
    void WriteAppState(Chunky&, World&) override {}
    void ReadAppState(Chunky&, World&) override {}
    ScenarioInfo summary;
};

struct DataFolder {
    fuzz::TempFolder temp;
    const std::filesystem::path& dir = temp.Path();
    FuzzRules rules;
    DataFolder()
    {
        for (const char* sub : {"Scenarios/SP", "Scenarios/MP", "ebps", "Saves"})
            std::filesystem::create_directories(dir / sub);
        FilePath::AddAlias("data", "fuzz", 100, FilePathHD::Create(dir.string().c_str(), FilePath::Mode_ReadWrite));
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        SetWorldRules(&rules);
        int id = 1;
        for (const char* name : {"A", "b", "c"}) {
            std::ofstream(dir / "ebps" / (std::string(name) + ".mgd"))
                << "blueprint = { id = " << id++ << ", name = \"" << name << "\", scale = { 2, 2, 2 } }\n";
            EntityBlueprintFactory::Instance()->LoadBlueprint(("Data:ebps/" + std::string(name) + ".mgd").c_str());
        }
        World river; // two players: listed among the multiplayer maps too
        river.AddPlayer(std::make_unique<Player>(1000));
        river.AddPlayer(std::make_unique<Player>(1001));
        CreateEntityFactory();
        CreateSquadFactory();
        AttachFactoriesToWorld(&river);
        GetWorldManager().SaveScenario("Data:Scenarios/SP/river", u"River", u"", nullptr,
                                       ScenarioInfo::Type_SinglePlayer);
        GetWorldManager().SaveScenario("Data:Scenarios/MP/river", u"River", u"", nullptr,
                                       ScenarioInfo::Type_Multiplayer);
        AttachFactoriesToWorld(nullptr);
        DestroyEntityFactory();
        DestroySquadFactory();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static DataFolder folder;
    static unsigned counter = 0;
    if (size == 0) return 0;

    const bool saved = data[0] & 1;
    const std::string base = "fuzz" + std::to_string(counter++);
    const std::filesystem::path file =
        folder.temp.WriteFile(saved ? "Saves/" + base + ".sav" : "Scenarios/MP/" + base + ".sgb", data + 1, size - 1);
    const std::string path = (saved ? "Data:Saves/" : "Data:Scenarios/MP/") + base;
    std::unique_ptr<World> world;
    if (!saved) {
        world = GetWorldManager().LoadScenarioFile(path.c_str(), ScenarioInfo::Kind_Scenario, nullptr);
    } else {
        // As the load menu does: header, summary (naming the scenario the
        // game was played on), then the game itself.
        ScenarioInfo info;
        info.SetPath(path.c_str());
        info.SetFileKind(ScenarioInfo::Kind_SavedGame);
        FuzzSections sections;
        if (GetWorldManager().ReadScenarioHeader(info) && GetWorldManager().ReadSavedGameSummary(info, sections))
            world = GetWorldManager().LoadScenario(sections.summary, &sections, nullptr, false);
    }
    // The script zones a file gives are such as the zone manager makes.
    if (world) {
        for (const auto& [id, zone] : world->GetZarv().GetZoneManager().GetRectZones()) {
            if (id == 0 || !(zone.toX > zone.fromX) || !(zone.toZ > zone.fromZ)) __builtin_trap();
        }
    }
    // Fresh factories for the next input, as a new game gets (ids restart).
    AttachFactoriesToWorld(nullptr);
    world.reset();
    DestroyEntityFactory();
    DestroySquadFactory();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
