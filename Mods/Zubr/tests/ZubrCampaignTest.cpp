// The sample campaign as the campaign screens drive it: purchases, moves,
// battles, the computer's turn and the end of the turn; its state in campaign
// saves, alone and through the world manager's ".cmp" files.
#include "Mods/Zubr/ZubrCampaign.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"
#include "Simulation/tests/WorldFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kHerd = 0, kMarch = 1;
constexpr int32_t kFord = 0, kMeadow = 1, kRidge = 2, kAshfall = 3;

// One thing the player or the map view does, and what the campaign shows
// after it.
struct Step {
    const char* name;
    std::function<bool(Zubr::Campaign&)> act;
    bool result;
    int32_t playerAt;    // the player's army stands here
    int32_t meadowOwner; // who holds the meadow
    int32_t requisition; // the player's
    int32_t strength;    // the player's army
    bool playerTurn;
};

// The map view's way through a computer attack that is not on the player.
bool PlayComputerAttack(Zubr::Campaign& c)
{
    const int32_t winner = c.GetComputerActionWinner();
    c.ApplyTerritoryResult(c.GetDefendingTerritory(), c.GetDefendingTerritoryResult());
    c.ApplyTerritoryResult(c.GetAttackingTerritory(), c.GetAttackingTerritoryResult());
    c.FinishComputerAction(winner, 1, 0);
    return true;
}

TEST(ZubrCampaign, TheRulesTheScreensRelyOn)
{
    Zubr::Campaign campaign;
    ASSERT_FALSE(campaign.StartCampaign(5, 0));
    EXPECT_FALSE(campaign.HasCampaign());
    ASSERT_TRUE(campaign.StartCampaign(kHerd, 0));
    EXPECT_EQ(campaign.GetTerritoryOwner(kAshfall), kMarch);
    EXPECT_EQ(campaign.GetTerritoryOwner(kMeadow), campaign.GetInvalidId());

    const Step steps[] = {
        {"start: home, two warriors", [](auto&) { return true; }, true, kFord, -1, 100, 4, true},
        {"no road to the ridge", [](auto& c) { return c.CanArmyReachTerritory(kHerd, kRidge); }, false, kFord, -1, 100,
         4, true},
        {"a free territory is attacked, not entered", [](auto& c) { return c.MoveArmy(kHerd, kMeadow); }, false, kFord,
         -1, 100, 4, true},
        {"buy a scout", [](auto& c) { return c.BuySquad(1); }, true, kFord, -1, 75, 5, true},
        {"buy a warrior", [](auto& c) { return c.BuySquad(0); }, true, kFord, -1, 35, 7, true},
        {"a warrior beyond the requisition", [](auto& c) { return c.BuySquad(0); }, false, kFord, -1, 35, 7, true},
        {"a garrison only on one's own land", [](auto& c) { return c.BuyTerritorySquad(kMeadow, 1); }, false, kFord, -1,
         35, 7, true},
        {"attack the meadow (7 against 1) and win",
         [](auto& c) {
             c.BeginArmyAction(kHerd);
             c.SetBattleTerritory(kMeadow);
             return c.ResolveBattle(0, 0) == kHerd;
         },
         true, kMeadow, kHerd, 35, 7, true},
        {"the one action is used", [](auto& c) { return c.GetPlayerActionsUsed() == c.GetPlayerActionsAllowed(); },
         true, kMeadow, kHerd, 35, 7, true},
        {"end of the turn",
         [](auto& c) {
             c.EndPlayerTurn();
             return c.IsPlayerTurn();
         },
         false, kMeadow, kHerd, 35, 7, false},
        {"the march attacks the player's meadow first",
         [](auto& c) {
             return !c.NextComputerAction() && c.IsComputerActionAttack() && c.GetAttackingArmy() == kMarch &&
                    c.GetAttackingTerritory() == kAshfall && c.GetDefendingTerritory() == kMeadow;
         },
         true, kMeadow, kHerd, 35, 7, false},
        {"5 against 7: the meadow holds",
         [](auto& c) { return c.GetComputerActionWinner() == kHerd && PlayComputerAttack(c); }, true, kMeadow, kHerd,
         35, 7, false},
        {"the loser lost its scout", [](auto& c) { return c.GetArmyMilitaryStrength(kMarch) == 4; }, true, kMeadow,
         kHerd, 35, 7, false},
        {"no further computer action", [](auto& c) { return c.NextComputerAction(); }, true, kMeadow, kHerd, 35, 7,
         false},
        {"a new turn pays the ford and the meadow",
         [](auto& c) {
             c.BeginPlayerTurn();
             return c.GetTurn() == 2 && c.GetPlayerActionsUsed() == 0;
         },
         true, kMeadow, kHerd, 60, 7, true},
        {"the computer spent its income on warriors", [](auto& c) { return c.GetArmyMilitaryStrength(kMarch) == 8; },
         true, kMeadow, kHerd, 60, 7, true},
        {"back home over its own land", [](auto& c) { return c.MoveArmy(kHerd, kFord); }, true, kFord, kHerd, 60, 7,
         true},
        {"a garrison for the meadow", [](auto& c) { return c.BuyTerritorySquad(kMeadow, 0); }, true, kFord, kHerd, 30,
         7, true},
        {"recalled: half back", [](auto& c) { return c.RecallTerritorySquad(kMeadow, 0); }, true, kFord, kHerd, 45, 7,
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.act(campaign), step.result);
        EXPECT_EQ(campaign.GetArmyTerritory(kHerd), step.playerAt);
        EXPECT_EQ(campaign.GetTerritoryOwner(kMeadow), step.meadowOwner);
        EXPECT_EQ(campaign.GetArmyRequisition(kHerd), step.requisition);
        EXPECT_EQ(campaign.GetArmyMilitaryStrength(kHerd), step.strength);
        EXPECT_EQ(campaign.IsPlayerTurn(), step.playerTurn);
    }
    const CampaignStats stats = campaign.GetCampaignStats();
    EXPECT_EQ(stats.values[0], 2); // the ford and the meadow
    EXPECT_EQ(stats.values[1], 2); // the meadow taken, then held
    EXPECT_EQ(stats.values[2], 0);
}

TEST(ZubrCampaign, TakingTheRivalsStrongholdEndsItAndRewardsThePlayer)
{
    Zubr::Campaign c;
    ASSERT_TRUE(c.StartCampaign(kHerd, 0));
    c.SetBattleTerritory(kMeadow);
    ASSERT_EQ(c.ResolveBattle(0, 0), kHerd);
    // The stronghold must be fought: a played battle the player won.
    EXPECT_TRUE(c.IsAutoResolveDisabled(kAshfall));
    c.SetBattleTerritory(kAshfall);
    EXPECT_EQ(c.GetOpponentArmy(), kMarch);
    // What the game-end record keeps for the screens after the battle.
    EXPECT_EQ(std::vector<int32_t>({c.GetBattleId1(), c.GetBattleId2(), c.GetBattleId3(), c.GetBattleId4()}),
              std::vector<int32_t>({kHerd, kMarch, kAshfall, kMeadow}));
    EXPECT_EQ(std::vector<int32_t>({c.GetResultId1(true), c.GetResultId2(true)}),
              std::vector<int32_t>({kHerd, kMarch}));
    EXPECT_EQ(std::vector<int32_t>({c.GetResultId1(false), c.GetResultId2(false)}),
              std::vector<int32_t>({kMarch, kHerd}));
    c.OnBattleResult(true, 1000);
    EXPECT_EQ(c.GetBattleId1(), c.GetInvalidId()) << "no battle once it is decided";
    EXPECT_EQ(c.GetLastBattle(), Zubr::Campaign::BattleEnd::Won);
    EXPECT_EQ(c.GetTerritoryOwner(kAshfall), kHerd);
    EXPECT_TRUE(c.IsArmyDefeated(kMarch));
    EXPECT_EQ(c.GetArmyTerritory(kMarch), c.GetInvalidId());
    EXPECT_EQ(c.GetCampaignProgress(), 1);
    // The load screen shows the outcome first: the nugget, then the rewards.
    EXPECT_FALSE(c.ShouldResumeOnMap());
    EXPECT_TRUE(c.HasTerritoryNugget(kAshfall));
    EXPECT_TRUE(c.IsTerritoryNuggetFor(kAshfall, kHerd));
    EXPECT_EQ(c.GetNuggetDefeatedArmy(kAshfall), kMarch);
    EXPECT_EQ(c.GetNuggetTexts(kAshfall, kHerd).size(), 2u);
    EXPECT_EQ(c.GetAwardedWarGearCount(), 1);
    EXPECT_TRUE(c.IsWarGearAwarded(2));
    // The defeated army acts no more; the next command ends the outcome.
    c.EndPlayerTurn();
    EXPECT_TRUE(c.NextComputerAction());
    EXPECT_TRUE(c.ShouldResumeOnMap());
}

TEST(ZubrCampaign, WarGearNeedsItsPrerequisitesAndIsBoughtOnce)
{
    Zubr::Campaign c;
    ASSERT_TRUE(c.StartCampaign(kHerd, 0));
    struct Case {
        int32_t item;
        bool bought;
    };
    // Owned from the start: the helm (0). The horns need the helm.
    const Case cases[] = {{0, false}, {1, true}, {1, false}, {7, false}, {3, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        EXPECT_EQ(c.PurchaseWarGear(k.item), k.bought);
    }
    EXPECT_EQ(c.GetOwnedWarGear(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(c.GetWarGearPrerequisites(kHerd, 1), (std::vector<int32_t>{0}));
}

// A campaign in the middle of things: a battle won, garrisons, war gear, a
// tutorial shown, the computer's attack pending.
void PlayAFewTurns(Zubr::Campaign& c)
{
    ASSERT_TRUE(c.StartCampaign(kMarch, 2));
    c.SetOverlayMode(1, 1);
    c.OnTutorialShown(9);
    ASSERT_TRUE(c.BuyTerritorySquad(kAshfall, 1));
    ASSERT_TRUE(c.PurchaseWarGear(2));
    c.SetBattleTerritory(kRidge);
    c.ResolveBattle(0, 0);
    c.EndPlayerTurn();
    ASSERT_FALSE(c.NextComputerAction());
}

std::string Saved(Zubr::Campaign& c)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    c.SaveCampaignState(writer);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

void LoadInto(Zubr::Campaign& c, const std::string& bytes)
{
    RamStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    c.LoadCampaignState(reader);
}

TEST(ZubrCampaignSave, TheWholeStateRoundTripsAndBadStatesAreRefused)
{
    Zubr::Campaign before;
    PlayAFewTurns(before);
    const std::string bytes = Saved(before);
    Zubr::Campaign after;
    LoadInto(after, bytes);
    EXPECT_TRUE(after.GetState() == before.GetState());
    EXPECT_TRUE(after.PostLoad());
    EXPECT_EQ(after.GetDefendingTerritory(), before.GetDefendingTerritory());

    // A save cut short, or with a territory owner out of range, is refused
    // and the campaign held stays as it was.
    std::string cut = bytes.substr(0, bytes.size() - 6);
    std::string badOwner = bytes;
    const size_t lastOwner = bytes.size() - 4 * 4; // owner, 2 garrison, 1 building of the last territory
    badOwner[lastOwner] = 9;
    for (const std::string* bad : {&cut, &badOwner}) {
        Zubr::Campaign held;
        ASSERT_TRUE(held.StartCampaign(kHerd, 0));
        const Zubr::Campaign::State kept = held.GetState();
        EXPECT_ANY_THROW(LoadInto(held, *bad));
        EXPECT_TRUE(held.GetState() == kept);
    }
}

TEST(ZubrCampaignSave, AnEarlySaveStartsItsArmysCampaignAtItsTurn)
{
    // Version 1: bool active | i32 army | i32 difficulty | i32 turn | bool
    // player's turn.
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        writer.WriteDataChunk(Chunky::MakeID("ZCMP"), 1);
        adapter.Write(true);
        adapter.Write(int32_t{kMarch});
        adapter.Write(int32_t{2});
        adapter.Write(int32_t{7});
        adapter.Write(true);
        writer.PopChunk();
    }
    stream.Seek(0);
    Chunky reader(adapter);
    Zubr::Campaign c;
    c.LoadCampaignState(reader);
    EXPECT_EQ(c.GetPlayerArmy(), kMarch);
    EXPECT_EQ(c.GetTurn(), 7);
    EXPECT_TRUE(c.IsPlayerTurn());
    EXPECT_EQ(c.GetArmyTerritory(kMarch), kAshfall);
}

TEST(ZubrCampaignTexts, StoryTextsComeFromTheModsStringTables)
{
    Zubr::Campaign c;
    ASSERT_TRUE(c.StartCampaign(kHerd, 0));
    const bool loadedBefore = Localizer::HasString(30300);
    const std::filesystem::path data =
        std::filesystem::path(GRAVETIDE_TEST_DATA).parent_path().parent_path().parent_path().parent_path() /
        "Data/Zubr/Locale/english";
    c.LoadTexts(data.string());
    EXPECT_EQ(c.GetTerritoryDisplayName(kFord).text, u"The Ford");
    EXPECT_EQ(c.GetTutorialText(1).text, u"Your home territory: lose it and the campaign is lost.");
    EXPECT_EQ(c.GetBattleDescription(kHerd, kMarch, kMeadow).text, u"Ford Herd held Long Meadow against Iron Column.");
    c.UnloadTexts();
    EXPECT_EQ(Localizer::HasString(30300), loadedBefore);
}

// What the campaign screens load by the names the campaign gives is in the
// sample data: the commander and war gear previews show a unit model (the
// commander's blueprint, which other screens still read, names none), the
// army pictures and the screens' backgrounds are pictures at the data root
// (where a bare texture name is looked for), the map's sounds side files
// under its sound folder.
TEST(ZubrCampaignArt, TheScreensNamesAreInTheSampleData)
{
    const std::filesystem::path data =
        std::filesystem::path(GRAVETIDE_TEST_DATA).parent_path().parent_path().parent_path().parent_path() /
        "Data/Zubr/Data";
    const auto exists = [&](const std::string& file) {
        return std::filesystem::is_regular_file(data / file) ? "" : file;
    };
    const struct {
        int32_t army;
        const char* commander;
        const char* model;
    } armies[] = {{kHerd, "zubr_herd_khan", "Art/EBPs/zubr_warrior"},
                  {kMarch, "iron_march_marshal", "Art/EBPs/zubr_scout"}};
    for (const auto& a : armies) {
        SCOPED_TRACE(a.army);
        Zubr::Campaign c;
        ASSERT_TRUE(c.StartCampaign(a.army, 0));
        EXPECT_STREQ(c.GetCommanderSquadName(a.army), a.commander);
        EXPECT_STREQ(c.GetCommanderPreviewModel(), a.model);
        EXPECT_STREQ(c.GetWarGearPreviewModel(), a.model);
        EXPECT_EQ(exists(std::string(c.GetCommanderPreviewModel()) + ".ghm"), "");
        EXPECT_EQ(exists(std::string(c.GetArmyPicture(a.army)) + ".tga"), "");
        EXPECT_EQ(exists(std::string(c.GetCommanderBackground()) + ".tga"), "");
        EXPECT_EQ(exists(std::string(c.GetWarGearBackground()) + ".tga"), "");
    }
    Zubr::Campaign c;
    ASSERT_TRUE(c.StartCampaign(kHerd, 0));
    for (const auto& [event, first, second] :
         {std::tuple{"MapZoomIn", 0, 0}, std::tuple{"MapZoomOut", 0, 0}, std::tuple{"PlayerBeingAttacked", 0, 0},
          std::tuple{"AutoResolve", 2, 12}}) {
        EXPECT_EQ(exists(std::string("Sound/") + c.GetSoundName(event, first, second) + ".snd.lua"), "");
    }
}

// The world manager's campaign saves with the sample campaign behind them.
class CampaignIO final : public CampaignStateIO {
public:
    explicit CampaignIO(Zubr::Campaign& campaign) : m_campaign(campaign) {}
    void LoadCampaignState(Chunky& chunky) override { m_campaign.LoadCampaignState(chunky); }
    void SaveCampaignState(Chunky& chunky) override
    {
        m_campaign.SaveCampaignState(chunky);
        if (failAfterWriting) throw std::runtime_error("disk full");
    }
    bool PostLoad() override { return m_campaign.PostLoad(); }
    bool failAfterWriting = false;

private:
    Zubr::Campaign& m_campaign;
};

class ZubrCampaignFiles : public worldtest::WorldFixture {};

TEST_F(ZubrCampaignFiles, TheWorldManagersCampaignSaveKeepsTheStateAndRefusesACorruptFile)
{
    Zubr::Campaign campaign;
    PlayAFewTurns(campaign);
    const Zubr::Campaign::State before = campaign.GetState();
    CampaignIO io(campaign);
    SetCampaignStateIO(&io);
    char name[64];
    ASSERT_TRUE(
        GetWorldManager().SaveCampaign("Data:Saves/", u"Ridge taken \u2014 turn 1", "ridge", name, sizeof name));
    EXPECT_STREQ(name, "ridge");

    campaign.EndCampaign();
    std::u16string shown;
    ASSERT_TRUE(GetWorldManager().LoadCampaign("Data:Saves/ridge.cmp", true, shown));
    EXPECT_EQ(shown, u"Ridge taken \u2014 turn 1");
    EXPECT_TRUE(campaign.GetState() == before);
    EXPECT_TRUE(GetWorldManager().InitCampaignAfterLoad());

    // A save that fails half-way reports it and leaves the old file whole,
    // with no temporary file beside it.
    campaign.EndCampaign();
    ASSERT_TRUE(campaign.StartCampaign(kHerd, 0));
    io.failAfterWriting = true;
    {
        db::CaptureSink log;
        EXPECT_FALSE(GetWorldManager().SaveCampaign("Data:Saves/", u"Lost", "ridge", name, sizeof name));
        EXPECT_TRUE(log.Contains("GAME -- (worldmanager) Unable to save meta map savegame file 'Data:Saves/ridge.cmp': "
                                 "'disk full'"));
    }
    io.failAfterWriting = false;
    // One the system refuses says why in its own words.
    std::filesystem::create_directory(m_dir / "Saves" / "ridge.cmp.tmp");
    {
        db::CaptureSink log;
        EXPECT_FALSE(GetWorldManager().SaveCampaign("Data:Saves/", u"Lost", "ridge", name, sizeof name));
        EXPECT_TRUE(log.Contains("GAME -- (worldmanager) Unable to save meta map savegame file 'Data:Saves/ridge.cmp': "
                                 "'Unable to create file: Is a directory'"))
            << testing::PrintToString(log.Texts());
    }
    std::filesystem::remove(m_dir / "Saves" / "ridge.cmp.tmp");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir / "Saves")) ++files;
    EXPECT_EQ(files, 1u);
    ASSERT_TRUE(GetWorldManager().LoadCampaign("Data:Saves/ridge.cmp", true, shown));
    EXPECT_TRUE(campaign.GetState() == before);

    // A corrupt file is refused with its reason and changes nothing.
    const std::filesystem::path file = m_dir / "Saves" / "ridge.cmp";
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.resize(bytes.size() - 10);
    std::ofstream(m_dir / "Saves" / "broken.cmp", std::ios::binary) << bytes;
    campaign.EndCampaign();
    db::CaptureSink log;
    EXPECT_FALSE(GetWorldManager().LoadCampaign("Data:Saves/broken.cmp", true, shown));
    EXPECT_TRUE(
        HasLineStarting(log, "GAME -- (worldmanager) Unable to load meta map savegame file 'Data:Saves/broken.cmp': "));
    EXPECT_FALSE(campaign.HasCampaign());
}

} // namespace
