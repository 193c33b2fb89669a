// The bundled "zubr" mod loaded for real (its rules library opened with the
// dynamic loader) and reached through the mod manager's forwarders, and the
// application's mod steps around it.
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/ArchiveWriter.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/InitList.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Mods/ModApi/RulesGameSetup.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/AppInitMod.h"
#include "Src/GameSetup/ModWorldRules.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Exercises the order of calls the mod manager enforces: a mod starts first, then a game, a
// team-colour or a score interface is held, one at a time, and the mod can be shut down only when
// none is held. Tests that talk to the manager directly begin with StartSample, while the derived
// AppModStepsTest writes configuration files and lets the application steps pick the mod from a
// pending name, the configuration or the default. Manager, aliases, string tables and blueprints
// are process-wide, so the tests share them and depend on the base TearDown to reset them.
class SampleModTest : public ModTest {
protected:
    // The base SetUp goes first because the bundled data is copied into the working folder it
    // prepares. A missing library fails the ASSERT here, and GoogleTest then skips the test body
    // instead of running it without a mod.
    void SetUp() override
    {
        ModTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(GRAVETIDE_SAMPLE_MOD_LIBRARY));
        InstallBundledData();
    }

    // Creates the manager singleton and starts "zubr" in it, with the callback that loads the
    // blueprints. The check is an EXPECT because ASSERT needs a function returning void, so a
    // failed start is reported but the reference still comes back; callers that depend on the
    // start check further themselves.
    ModInterface& StartSample()
    {
        ModInterface::Create("english", {});
        ModInterface& mods = *ModInterface::Instance();
        EXPECT_TRUE(mods.InitMod("zubr", ModDetailLevels(), false, &BlueprintLoaderCallback));
        return mods;
    }
};

TEST_F(SampleModTest, RaceTablesThroughTheForwarders)
{
    ModInterface& mods = StartSample();
    ASSERT_TRUE(mods.IsModLoaded());
    RaceInterface* races = mods.GetRaceInterface();
    ASSERT_NE(races, nullptr);

    ASSERT_EQ(races->GetRaceCount(), 3);
    // Name and index must be inverse to each other for each race, which also rules out two races
    // sharing a name.
    for (int32_t i = 0; i < races->GetRaceCount(); ++i) {
        EXPECT_EQ(races->FindRaceByName(races->GetRaceName(i)), i);
    }
    // Unknown and empty names land at or beyond the count, compared unsigned.
    EXPECT_GE(static_cast<uint32_t>(races->FindRaceByName("nobody")), 3u);
    // The cast lets one comparison accept both ways of saying "not found": -1 becomes 4294967295
    // and the count itself is 3, and both are at least 3.
    EXPECT_GE(static_cast<uint32_t>(races->FindRaceByName("")), 3u);

    std::vector<int32_t> defaults;
    races->GetDefaultWinConditions(defaults);
    EXPECT_FALSE(defaults.empty());
    // The defaults are IDs, not indices, so each goes through FindWinConditionByID before its name
    // can be asked for.
    for (int32_t id : defaults) {
        const char* name = races->GetWinConditionName(races->FindWinConditionByID(id));
        ASSERT_NE(name, nullptr);
        EXPECT_NE(*name, '\0');
    }
    // An unknown ID gives an index that is passed on unchecked, so GetWinConditionName has to cope
    // with it; null and an empty name are both accepted as the answer.
    const int32_t unknown = races->FindWinConditionByID(424242);
    const char* unknownName = races->GetWinConditionName(unknown);
    EXPECT_TRUE(unknownName == nullptr || *unknownName == '\0');
    EXPECT_EQ(races->FindWinConditionByName("controlarea"), 1);
    EXPECT_GE(static_cast<uint32_t>(races->FindWinConditionByName("nothing")),
              static_cast<uint32_t>(races->GetWinConditionCount()));

    // Options are listed by index but asked about by ID. Choices count from zero, so the choice
    // count is itself the first invalid choice: with three choices, 0 to 2 are valid and 3 is not.
    for (int32_t i = 0; i < races->GetOptionCount(); ++i) {
        const int32_t id = races->GetOptionID(i);
        EXPECT_TRUE(races->IsChoiceValid(id, races->GetDefaultChoice(id)));
        EXPECT_FALSE(races->IsChoiceValid(id, static_cast<uint32_t>(races->GetChoiceCount(id))));
    }

    // The scenario's mod name is compared without regard to case, but as a whole: a longer name
    // that merely begins with "zubr" is refused, and so is an empty one.
    EXPECT_TRUE(mods.AcceptsScenario("ZUBR"));
    EXPECT_FALSE(mods.AcceptsScenario("zubr2"));
    EXPECT_FALSE(mods.AcceptsScenario(""));
}

TEST_F(SampleModTest, GameRulesCreateTheWorldThroughTheSimulation)
{
    ModInterface& mods = StartSample();
    EXPECT_EQ(mods.GetGameRulesInterface(), nullptr); // no game yet
    // Neither a simulation nor a game setup is handed over; the rules must still be able to create
    // their objects.
    ASSERT_TRUE(mods.CreateGameInterface(nullptr, nullptr));

    GameRulesInterface* rules = mods.GetGameRulesInterface();
    GameUIInterface* ui = mods.GetGameUIInterface();
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(mods.GetAIInterface(), nullptr);
    EXPECT_EQ(mods.GetScenarioDataInterface()->GetMaxPlayers(false), 4);
    EXPECT_EQ(mods.GetScenarioDataInterface()->GetMaxPlayers(true), 8);
    TerrainTypeInterface* terrain = mods.GetTerrainOverlaySource();
    uint32_t colour = 0;
    ASSERT_GT(terrain->GetTypeCount(0), 0);
    EXPECT_TRUE(terrain->GetTypeColour(colour, terrain->GetTypeCode(0, 0), 0));

    // The blueprints came in through the folder loader during the start.
    const EntityBlueprint* scout = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_scout");
    const EntityBlueprint* totem = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_totem");
    ASSERT_NE(scout, nullptr);
    ASSERT_NE(totem, nullptr);

    std::unique_ptr<World> world = rules->CreateWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(world->AddPlayer(rules->CreatePlayer(1000)));
    ASSERT_TRUE(world->AddPlayer(rules->CreatePlayer(1001)));
    // A second player with an ID already in the world is refused.
    EXPECT_FALSE(world->AddPlayer(rules->CreatePlayer(1000)));

    std::unique_ptr<Entity> walker = rules->CreateEntity(1000, scout);
    std::unique_ptr<Entity> building = rules->CreateEntity(1001, totem);
    ASSERT_TRUE(walker && building);
    // Without a blueprint there is nothing to build, and the rules answer null instead of an
    // entity.
    EXPECT_EQ(rules->CreateEntity(1002, nullptr), nullptr);
    walker->SetController(rules->CreateEntityController(walker.get()));
    building->SetController(rules->CreateEntityController(building.get()));
    // The blueprint decides the kind of controller: the scout gets a unit's, the totem a static
    // one.
    EXPECT_EQ(walker->GetController()->GetKind(), EntityController::Kind_Unit);
    EXPECT_EQ(building->GetController()->GetKind(), EntityController::Kind_Static);

    SquadBlueprint squadBlueprint(7, "zubr_warband");
    std::unique_ptr<Squad> squad = rules->CreateSquad(50000, &squadBlueprint);
    ASSERT_NE(squad, nullptr);
    squad->SetController(rules->CreateSquadController(squad.get()));
    // All linking and announcing is done while the local pointers still own the objects. Each
    // std::move below hands an object to the world and leaves its pointer null, so get() or a
    // dereference after that point would no longer reach it.
    squad->AddEntity(*walker);
    world->GetPlayerFromID(1000)->AddSquad(*squad, true);
    ui->OnEntityCreated(walker.get());
    ui->OnSquadCreated(squad.get());
    ASSERT_TRUE(world->AddEntity(std::move(walker)));
    ASSERT_TRUE(world->AddEntity(std::move(building)));
    ASSERT_TRUE(world->AddSquad(std::move(squad)));
    // The walker was never added to the player directly; it arrives as a member of the squad.
    // Entity 1000 and player 1000 share a number without clashing, since the two are looked up
    // separately.
    EXPECT_EQ(world->GetPlayerFromID(1000)->GetEntityIDs(), std::vector<uint32_t>{1000});
    EXPECT_TRUE(rules->AreAllies(1000, 1000));
    EXPECT_FALSE(rules->AreAllies(1001, 1000));

    // The rules' own world data goes into a save and comes back.
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        // The inner scope destroys the writer before the stream is rewound and read through
        // another Chunky.
        Chunky writer(adapter);
        rules->WriteWorldExtras(writer);
    }
    world.reset(); // the world is gone before the game ends, as in a game

    // A mod cannot go while its game runs; the game's end frees it.
    EXPECT_FALSE(mods.ShutdownMod());
    EXPECT_TRUE(mods.IsModLoaded());
    EXPECT_TRUE(mods.DestroyGameInterface());
    // The second call finds no game to end and says so by returning false.
    EXPECT_FALSE(mods.DestroyGameInterface());

    // A new game starts with fresh rules, so what they write further down must have come from the
    // saved stream.
    ASSERT_TRUE(mods.CreateGameInterface(nullptr, nullptr));
    stream.Seek(0);
    Chunky reader(adapter);
    mods.GetGameRulesInterface()->ReadWorldExtras(reader);
    RamStream again;
    ByteStreamAdapter againAdapter(again);
    {
        Chunky writer(againAdapter);
        mods.GetGameRulesInterface()->WriteWorldExtras(writer);
    }
    // Written out again, the loaded data must take as many bytes as the first save did.
    EXPECT_EQ(again.GetLength(), stream.GetLength());
    EXPECT_TRUE(mods.DestroyGameInterface());
    EXPECT_TRUE(mods.ShutdownMod());
    EXPECT_FALSE(mods.IsModLoaded());
    EXPECT_EQ(mods.GetRaceInterface(), nullptr);
}

TEST_F(SampleModTest, ExclusiveInterfacesOneAtATime)
{
    ModInterface& mods = StartSample();
    // The sink collects from here to the end of the test without being cleared. That works because
    // each message looked for has its own wording, so an earlier one cannot satisfy a later check.
    db::CaptureSink sink;

    ASSERT_TRUE(mods.CreateTeamColourInterface());
    ASSERT_NE(mods.GetTeamColourInterface(), nullptr);
    // One army per race: the team-colour interface and the race tables must agree on the count.
    EXPECT_EQ(mods.GetTeamColourInterface()->GetArmyCount(), mods.GetRaceInterface()->GetRaceCount());
    // While the team-colour interface is held, a second one, a game and a score are all refused,
    // the first two with a message of their own.
    EXPECT_FALSE(mods.CreateTeamColourInterface());
    EXPECT_TRUE(sink.Contains("MOD -- Error: Team colour interface is already active!"));
    EXPECT_FALSE(mods.CreateGameInterface(nullptr, nullptr));
    EXPECT_TRUE(sink.Contains("MOD -- Error: Another MOD is already loaded!  Please ensure your module file and "
                              "working directory are set properly!"));
    EXPECT_FALSE(mods.CreateScoreInterface());
    mods.DestroyTeamColourInterface();
    EXPECT_EQ(mods.GetTeamColourInterface(), nullptr);
    // Destroying it twice is harmless but logged, as the second call finds nothing active.
    mods.DestroyTeamColourInterface();
    EXPECT_TRUE(sink.Contains("MOD -- Error: DLL or Setup interface is not active!"));

    // The score lists the players of the last game.
    ASSERT_TRUE(mods.CreateGameInterface(nullptr, nullptr));
    // The players are created but never put into a world, and the score still lists them. The
    // rules therefore note a player when it is created, not when it joins.
    mods.GetGameRulesInterface()->CreatePlayer(1000);
    mods.GetGameRulesInterface()->CreatePlayer(1003);
    EXPECT_FALSE(mods.CreateTeamColourInterface());
    EXPECT_TRUE(sink.Contains("MOD -- Error: Exclusive game interface is active!"));
    ASSERT_TRUE(mods.DestroyGameInterface());
    // The score can be created only now: the exclusive game interface had to be given up first,
    // and the mod keeps the player list beyond the end of that game.
    ASSERT_TRUE(mods.CreateScoreInterface());
    ScoreInterface* score = mods.GetScoreInterface();
    ASSERT_EQ(score->GetPlayerCount(), 2);
    EXPECT_EQ(score->GetPlayerID(1), 1003);
    EXPECT_FALSE(mods.CreateTeamColourInterface());
    EXPECT_TRUE(sink.Contains("MOD -- Error: Exclusive score interface is active!"));
    // An open score holds the mod just as a running game does; the same call succeeds once the
    // score is destroyed.
    EXPECT_FALSE(mods.ShutdownMod());
    mods.DestroyScoreInterface();
    EXPECT_TRUE(mods.ShutdownMod());

    mods.DestroyScoreInterface(); // nothing loaded: nothing happens
    EXPECT_FALSE(mods.CreateTeamColourInterface());
    EXPECT_TRUE(sink.Contains("MOD -- Error: DLL is not initialized properly!"));
    EXPECT_FALSE(mods.CreateGameInterface(nullptr, nullptr));
    EXPECT_TRUE(sink.Contains("MOD -- Error: The Mod DLL is not loaded!  Please ensure your module file and working "
                              "directory are set properly!"));
}

// The game's world as the rules reach it; no program factories, so the
// world makes what the totems raise itself.
class WorldOnlySim final : public SimEngineInterface {
public:
    EntityFactory* GetEntityFactory() override { return nullptr; }
    SquadFactory* GetSquadFactory() override { return nullptr; }
    World* GetWorld() override { return world; }
    // Not owned. The simulation is handed over before the rules have created the world, so the
    // test fills this in afterwards and sets it back to null when the world is destroyed.
    World* world = nullptr;
};

TEST_F(SampleModTest, TheSummaryOfAShortGameCountsWhatItsWorldDid)
{
    ModInterface& mods = StartSample();
    const EntityBlueprint* scout = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_scout");
    const EntityBlueprint* totem = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_totem");
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    ASSERT_TRUE(scout && totem && warrior);
    // The setup lists players by slot, from zero; CreateSimPlayer below ties slot 0 to player 1000
    // and slot 1 to player 1001, which is how the names reach the summary.
    RulesGameSetup setup;
    setup.players.resize(2);
    setup.players[0].name = u"Ada";
    setup.players[1].name = u"Bo";
    setup.players[1].team = 1;
    WorldOnlySim sim;
    ASSERT_TRUE(mods.CreateGameInterface(&sim, &setup));
    GameRulesInterface* rules = mods.GetGameRulesInterface();

    // Ada: a totem that raises warriors and a scout; Bo: two scouts, one of
    // them all but felled and next to Ada's scout.
    std::unique_ptr<World> world = rules->CreateWorld();
    sim.world = world.get();
    ASSERT_TRUE(world->AddPlayer(rules->CreatePlayer(1000)));
    ASSERT_TRUE(world->AddPlayer(rules->CreatePlayer(1001)));
    // Both players are already in the world when their slots are turned into player IDs.
    ASSERT_EQ(rules->CreateSimPlayer(0), 1000);
    ASSERT_EQ(rules->CreateSimPlayer(1), 1001);
    struct Unit {
        uint32_t id;
        const EntityBlueprint* blueprint;
        int32_t owner;
        float x;
    };
    // The scouts 2 and 3 stand one unit apart, at 20 and 21, while scout 4 is at 60, well away
    // from the fight. Each entity is given to its owner before the move, because afterwards the
    // local pointer is null.
    for (const Unit& unit : {Unit{1, totem, 1000, 0.0f}, Unit{2, scout, 1000, 20.0f}, Unit{3, scout, 1001, 21.0f},
                             Unit{4, scout, 1001, 60.0f}}) {
        std::unique_ptr<Entity> entity = rules->CreateEntity(unit.id, unit.blueprint);
        entity->SetPosition(unit.x, 0.0f, 0.0f);
        world->GetPlayerFromID(unit.owner)->AddEntity(*entity);
        ASSERT_TRUE(world->AddEntity(std::move(entity)));
    }
    // The product is named by blueprint ID; from then on the totem raises warriors while the world
    // is simulated.
    world->GetEntity(1)->SetProduct(warrior->GetID());
    // With 0.02 health left, scout 3 falls to the attack within the simulated frames, which gives
    // the summary exactly one loss to report.
    world->GetEntity(3)->SetHealth(0.02f);
    world->GetEntity(2)->SetAttackTarget(3);
    world->UnLockRandom();
    // 100 frames of 8 a second: two warriors raised (one each 48 frames).
    for (int frame = 0; frame < 100; ++frame) world->Simulate();
    // The game is broken off with no winner, which the score must later show as an empty win
    // condition and an undecided result. A game that ended by itself would spoil those checks.
    ASSERT_FALSE(world->IsGameOver());
    ASSERT_EQ(world->GetEntity(3), nullptr);
    world.reset(); // the world goes before the game ends, as in a game
    sim.world = nullptr;
    ASSERT_TRUE(mods.DestroyGameInterface());

    ASSERT_TRUE(mods.CreateScoreInterface());
    ScoreInterface& score = *mods.GetScoreInterface();
    // 100 frames at 8 a second are 12.5 seconds, reported as 12 whole ones.
    EXPECT_EQ(score.GetGameTime(), 12);
    LocString text;
    score.GetWinCondition(text);
    EXPECT_TRUE(text.text.empty()); // left undecided
    ASSERT_EQ(score.GetPlayerCount(), 2);
    score.GetPlayerName(text, score.GetPlayerID(0));
    EXPECT_EQ(text.text, u"Ada");
    score.GetPlayerName(text, score.GetPlayerID(1));
    EXPECT_EQ(text.text, u"Bo");
    EXPECT_EQ(score.GetPlayerResult(1000), ScoreInterface::kUndecided);
    ASSERT_EQ(score.GetTabCount(), 2);
    score.GetTabTitle(text, 0);
    EXPECT_EQ(text.text, u"Army");
    // Army: team, fielded, raised, lost, standing; totems: fielded, lost,
    // standing.
    struct Cell {
        // Column 0 of the army tab holds the team as text and is read with GetText further down,
        // so the army numbers start at column 1. The totem tab has numbers from column 0 on.
        int32_t tab, column, player, number;
    };
    // Ada fields 3, her scout and the two raised warriors; the totem is counted on its own tab
    // only. Bo fields 2, loses scout 3 and has scout 4 left standing.
    for (const Cell& c : {Cell{0, 1, 1000, 3}, Cell{0, 2, 1000, 2}, Cell{0, 3, 1000, 0}, Cell{0, 4, 1000, 3},
                          Cell{0, 1, 1001, 2}, Cell{0, 2, 1001, 0}, Cell{0, 3, 1001, 1}, Cell{0, 4, 1001, 1},
                          Cell{1, 0, 1000, 1}, Cell{1, 1, 1000, 0}, Cell{1, 2, 1000, 1}, Cell{1, 0, 1001, 0}}) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " column " << c.column << " player " << c.player);
        EXPECT_EQ(score.GetNumber(c.tab, c.column, c.player), c.number);
    }
    // Teams count from zero in the setup and from one on screen: Bo's team 1 reads "Team 2".
    score.GetText(text, 0, 0, 1001);
    EXPECT_EQ(text.text, u"Team 2");
    mods.DestroyScoreInterface();
    EXPECT_TRUE(mods.ShutdownMod());
}

TEST_F(SampleModTest, CampaignStateSurvivesASave)
{
    ModInterface& mods = StartSample();
    CampaignInterface* campaign = mods.GetCampaignInterface();
    ASSERT_NE(campaign, nullptr);
    // The refused start leaves the campaign interface usable, as the next call starts one on it.
    EXPECT_FALSE(campaign->StartCampaign(99, 0));
    ASSERT_TRUE(campaign->StartCampaign(1, 1));
    // The library reads its story texts from the mod's own string tables.
    EXPECT_EQ(campaign->GetTerritoryDisplayName(0).text, u"The Ford");
    // Two turns: each ends, the computer acts, the next begins.
    for (int turn = 0; turn < 2; ++turn) {
        campaign->EndPlayerTurn();
        // NextComputerAction returns true once the computer is done. While it returns false an
        // action is pending, and an attack has to be settled with ResolveBattle before the next
        // one is asked for.
        while (!campaign->NextComputerAction()) {
            if (campaign->IsComputerActionAttack()) campaign->ResolveBattle(0, 0);
        }
        campaign->BeginPlayerTurn();
    }

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        campaign->SaveCampaignState(writer);
    }
    // Ending the campaign wipes the running state, so the army is -1 and PostLoad has nothing to
    // complete. What is found after loading can then only come from the stream.
    campaign->EndCampaign();
    EXPECT_EQ(campaign->GetPlayerArmy(), -1);
    EXPECT_FALSE(campaign->PostLoad());

    stream.Seek(0);
    Chunky reader(adapter);
    campaign->LoadCampaignState(reader);
    // PostLoad follows LoadCampaignState and reports whether a campaign is there to go on with.
    EXPECT_TRUE(campaign->PostLoad());
    EXPECT_EQ(campaign->GetPlayerArmy(), 1);
    // The campaign begins in turn 1, and the two rounds above bring it to 3. The save was taken
    // after BeginPlayerTurn, hence the player's turn below.
    EXPECT_EQ(campaign->GetTurn(), 3);
    EXPECT_TRUE(campaign->IsPlayerTurn());
}

TEST_F(SampleModTest, WorldRulesFollowTheModOfTheMoment)
{
    // Registered with the mod manager: before a game the plain objects,
    // during one the mod's, and campaign saves go to the mod's campaign.
    ModInterface& mods = StartSample();
    RegisterModWorldRules();
    // The same reference is used before and during the game; its answers change with the manager's
    // state, without registering again.
    WorldRules& rules = GetWorldRules();
    EXPECT_STREQ(rules.GetModName(), "zubr");

    const EntityBlueprint* scout = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_scout");
    ASSERT_NE(scout, nullptr);
    std::unique_ptr<Entity> plain = rules.CreateEntity(1000, scout);
    ASSERT_NE(plain, nullptr);
    // With no game running there are no mod rules to ask: entities come without a controller and
    // the player limit is 0.
    EXPECT_EQ(rules.CreateEntityController(*plain), nullptr);
    EXPECT_EQ(rules.GetMaxPlayers(true), 0u);

    ASSERT_TRUE(mods.CreateGameInterface(nullptr, nullptr));
    std::unique_ptr<Entity> unit = rules.CreateEntity(1001, scout);
    ASSERT_NE(unit, nullptr);
    std::unique_ptr<EntityController> controller = rules.CreateEntityController(*unit);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetKind(), EntityController::Kind_Unit);
    // These are the limits the mod's scenario data gives, now reached through the world rules.
    EXPECT_EQ(rules.GetMaxPlayers(true), 8u);
    EXPECT_EQ(rules.GetMaxPlayers(false), 4u);
    // The rules library's objects go before the library can be unloaded
    // (a build without unique symbols really unmaps it at shutdown).
    controller.reset();
    unit.reset();
    EXPECT_TRUE(mods.DestroyGameInterface());

    CampaignStateIO* campaign = GetCampaignStateIO();
    ASSERT_NE(campaign, nullptr);
    // The campaign needs only a loaded mod, not a running game, which has just been ended.
    ASSERT_TRUE(mods.GetCampaignInterface()->StartCampaign(1, 0));
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        campaign->SaveCampaignState(writer);
    }
    // The campaign is ended between save and load so that the army checked below is the one read
    // back.
    mods.GetCampaignInterface()->EndCampaign();
    stream.Seek(0);
    Chunky reader(adapter);
    campaign->LoadCampaignState(reader);
    EXPECT_TRUE(campaign->PostLoad());
    EXPECT_EQ(mods.GetCampaignInterface()->GetPlayerArmy(), 1);

    // Without a mod the campaign state cannot be written or read.
    EXPECT_TRUE(mods.ShutdownMod());
    RamStream empty;
    ByteStreamAdapter emptyAdapter(empty);
    Chunky emptyWriter(emptyAdapter);
    EXPECT_THROW(campaign->SaveCampaignState(emptyWriter), Chunky::Exception);
    EXPECT_FALSE(campaign->PostLoad());
    UnregisterModWorldRules();
    EXPECT_EQ(GetCampaignStateIO(), nullptr);
}

TEST_F(SampleModTest, DestroyingTheManagerReleasesALoadedMod)
{
    ModInterface& mods = StartSample();
    ASSERT_TRUE(mods.CreateGameInterface(nullptr, nullptr));
    db::CaptureSink sink;
    // The game interface is still held here, when ShutdownMod would refuse; destroying the manager
    // has to release game and mod together. The reference taken above must not be used after this
    // call.
    ModInterface::Destroy();
    EXPECT_EQ(ModInterface::Instance(), nullptr);
    // The mod's "data" alias and its string tables live outside the manager, so their absence
    // shows that the mod was really unloaded.
    EXPECT_FALSE(FilePath::HasAliasNamed("data"));
    EXPECT_FALSE(Localizer::HasString(30000));
}

// ---------------------------------------------------------------------------
// The application's mod steps

class AppModStepsTest : public SampleModTest {
protected:
    void SetUp() override
    {
        SampleModTest::SetUp();
        m_appInitMod.Register(std::make_unique<InitList::EntryTemplate>(
                                  [this] {
                                      // Counted before the result is decided, so a load that is
                                      // made to fail counts as well.
                                      ++m_listLoads;
                                      return !m_failList;
                                  },
                                  [this] { ++m_listUnloads; }),
                              "Test Step");
    }
    // The list is unloaded while the manager and its mod still exist; the base TearDown destroys
    // them.
    void TearDown() override
    {
        m_appInitMod.Unload();
        SampleModTest::TearDown();
    }

    // Puts the extra lines into the [global] section of Local.ini and writes Regions.ini only when
    // text is given, leaving the installed one otherwise. The files must be loaded before the
    // manager, which takes its language settings from them. An ASSERT that fails here leaves only
    // this helper, not the calling test.
    void LoadConfig(const std::string& localExtra, const std::string& regions = "")
    {
        Write("Local.ini", "[global]\n" + localExtra);
        if (!regions.empty()) Write("Regions.ini", regions);
        ASSERT_TRUE(LoadConfigFiles(m_dir.string()));
        ASSERT_TRUE(LoadModManager());
    }

    // Asks the configuration in memory, not the file on disk, so a change shows before it is
    // written out.
    std::string LocalValue(const char* key)
    {
        std::string value;
        AppConfig::GetLocalIni()->GetString(key, value);
        return value;
    }

    InitList::Manager m_appInitMod{"AppInitMod"};
    int m_listLoads = 0;
    int m_listUnloads = 0;
    bool m_failList = false;
};

TEST_F(AppModStepsTest, ModManagerTakesTheLanguageOverrides)
{
    LoadConfig("", "lang=english\n[mods]\nZUBR=french\nother=german\n[later]\nkey=1\n");
    ConfigFile* regions = AppConfig::GetRegionsIni();
    // Reading the [mods] overrides must leave the file at its unnamed section, or later lookups
    // would search the wrong one.
    EXPECT_EQ(regions->GetSection(), "");
    const ModInfo* zubr = ModInterface::Instance()->FindMod("zubr");
    ASSERT_NE(zubr, nullptr);
    // The override is written as "ZUBR" and still applies to "zubr"; french replaces the general
    // english.
    EXPECT_STREQ(zubr->LocaleFolder, "Locale\\french");
    UnloadModManager();
    EXPECT_EQ(ModInterface::Instance(), nullptr);
}

TEST_F(AppModStepsTest, RestartWithUnknownModFallsBackToDefaultAndRecordsIt)
{
    LoadConfig("currentmodvk=oldmod\n");
    db::CaptureSink sink;
    ModLoadState state;
    // Neither the pending mod nor the configured one exists, so the steps go down to the default.
    state.pendingModName = "nosuch";
    ASSERT_TRUE(LoadModWithList(state, m_appInitMod));
    EXPECT_TRUE(state.modLoaded);
    EXPECT_TRUE(sink.Contains("GAME -- Unable to load MOD 'nosuch' -- trying to use default MOD!"));
    EXPECT_STREQ(ModInterface::Instance()->GetCurrentModInfo()->Name, "zubr");
    // The list ran once, for the mod that started, and not for the names that failed.
    EXPECT_EQ(m_listLoads, 1);
    EXPECT_EQ(LocalValue("currentmodvk"), "zubr");

    UnloadModWithList(state, m_appInitMod);
    EXPECT_FALSE(state.modLoaded);
    EXPECT_EQ(m_listUnloads, 1);
    EXPECT_FALSE(ModInterface::Instance()->IsModLoaded());
    // Unloading the configuration writes it to disk, so the file can be checked only after this
    // call.
    UnloadConfigFiles();
    EXPECT_NE(Read("Local.ini").find("currentmodvk=zubr"), std::string::npos);
}

TEST_F(AppModStepsTest, NamedModThatFailsToStartIsDroppedForTheConfiguredOne)
{
    MakeFolder("Broken"); // no blueprints: the rules refuse to start
    Write("broken.module", ModuleText("Zubr", "Broken"));
    LoadConfig("currentmodvk=Zubr\n");
    db::CaptureSink sink;
    ModLoadState state;
    state.pendingModName = "broken";
    ASSERT_TRUE(LoadModWithList(state, m_appInitMod));
    EXPECT_TRUE(sink.Contains("GAME -- Failed to initialize MOD 'broken'!"));
    // The failed name is cleared so that it is not tried again, and the flag remains set although
    // another mod did start.
    EXPECT_TRUE(state.modLoadFailed);
    EXPECT_TRUE(state.pendingModName.empty());
    EXPECT_STREQ(ModInterface::Instance()->GetCurrentModInfo()->Name, "zubr");

    // A failing application mod list drops the mod too, and with nothing
    // left to try the loading fails.
    UnloadModWithList(state, m_appInitMod);
    m_failList = true;
    EXPECT_FALSE(LoadModWithList(state, m_appInitMod));
    EXPECT_FALSE(state.modLoaded);
    EXPECT_FALSE(ModInterface::Instance()->IsModLoaded());
}

TEST_F(AppModStepsTest, UnplayableModFallsBackAndWithoutDefaultNothingStarts)
{
    MakeFolder("Locked");
    // The last argument makes the module unplayable; its library name is a valid one.
    Write("locked.module", ModuleText("Zubr", "Locked", "", "Locked", 0));
    LoadConfig("");
    db::CaptureSink sink;
    ASSERT_TRUE(StartMod("locked"));
    EXPECT_TRUE(
        sink.Contains("GAME -- Unable to load the DLL for MOD 'locked' -- please use the matching executable!"));
    EXPECT_STREQ(ModInterface::Instance()->GetCurrentModInfo()->Name, "zubr");
    ASSERT_TRUE(StopMod());

    // The same without the default mod's file.
    std::filesystem::remove(m_dir / "zubr.module");
    // The manager is loaded again so that its list of mods no longer holds the removed default.
    ASSERT_TRUE(LoadModManager());
    // The first half already logged the same line about 'locked'; clearing lets the exact list
    // below cover the second attempt alone.
    sink.Clear();
    EXPECT_FALSE(StartMod("locked"));
    const std::vector<std::string> gameLines = LinesStarting(sink, "GAME -- ");
    EXPECT_EQ(gameLines, (std::vector<std::string>{
                             "GAME -- Unable to load the DLL for MOD 'locked' -- please use the matching executable!",
                             "GAME -- Unable to load MOD 'zubr'!"}));
}

TEST_F(AppModStepsTest, ModArchivesAreMountedThroughTheArchiveManager)
{
    ArchiveManager::Startup();
    ArchiveWriter first;
    ASSERT_TRUE(first.AddBytes("archived/one.txt", {'o', 'n', 'e'}));
    ASSERT_TRUE(first.Write((m_dir / "Zubr" / "Packed.sga").string()));
    ArchiveWriter second;
    ASSERT_TRUE(second.AddBytes("two.txt", {'t', 'w', 'o'}));
    ASSERT_TRUE(second.Write((m_dir / "Zubr" / "Second.sga").string()));
    // The module file must be extended before LoadConfig, which loads the manager that reads it.
    // Archives are named without their ".sga" ending.
    Write("zubr.module", Read("zubr.module") + "\nArchiveFile.1=Packed\nArchiveFile.2=Second\n");

    LoadConfig("");
    db::CaptureSink sink;
    ASSERT_TRUE(StartMod("zubr"));
    // Both archives (which the mod manager names alike) are mounted on "data:".
    for (const char* path : {"data:archived\\one.txt", "DATA:/two.txt"}) {
        SCOPED_TRACE(path);
        ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->GetLength(), 3u);
    }
    EXPECT_FALSE(sink.Contains("MOD -- Warning: Failed to load archive 'Zubr\\Packed.sga'"));
    ASSERT_TRUE(StopMod());
    EXPECT_FALSE(FilePath::OpenStream("data:two.txt", FilePath::Mode_Read));
    // Comes after StopMod, so the mod has let go of its archives before the archive manager ends.
    ArchiveManager::Shutdown();
}

TEST_F(AppModStepsTest, RefusedStopKeepsTheModRecordedAsLoaded)
{
    LoadConfig("");
    ModLoadState state;
    ASSERT_TRUE(LoadModWithList(state, m_appInitMod));
    ModInterface& mods = *ModInterface::Instance();
    ASSERT_TRUE(mods.CreateTeamColourInterface());

    // The team-colour screen still holds its interface: the mod stays.
    UnloadModWithList(state, m_appInitMod);
    EXPECT_TRUE(state.modLoaded);
    EXPECT_TRUE(mods.IsModLoaded());

    // The next cycle keeps that mod instead of failing to start another.
    state.pendingModName = "other";
    // The call succeeds because a mod is loaded, though not the one asked for; modLoadFailed
    // records that "other" was not started.
    ASSERT_TRUE(LoadModWithList(state, m_appInitMod));
    EXPECT_TRUE(state.modLoadFailed);
    EXPECT_STREQ(mods.GetCurrentModInfo()->Name, "zubr");
    // Once for the first load and once for this cycle: the list is loaded again even though the
    // mod stayed.
    EXPECT_EQ(m_listLoads, 2);

    // Once the interface is released the stop goes through.
    mods.DestroyTeamColourInterface();
    UnloadModWithList(state, m_appInitMod);
    EXPECT_FALSE(state.modLoaded);
    EXPECT_FALSE(mods.IsModLoaded());
}

TEST_F(AppModStepsTest, BlueprintLoaderTakesMgdFilesInNameOrder)
{
    const char* blueprint = "blueprint = { id = %d, speed = 1 }\n";
    auto text = [blueprint](int id) {
        // With a two-digit ID the text has 35 characters, so 64 bytes are ample.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, blueprint, id);
        return std::string(buffer);
    };
    // "b" is written before "a" so that the order of creation cannot pass for name order. The
    // upper-case ending must be accepted, the nested folder searched and the .txt file, with ID
    // 13, left out.
    Write("bp/units/b.MGD", text(11));
    Write("bp/units/a.mgd", text(10));
    Write("bp/units/deep/c.mgd", text(12));
    Write("bp/units/readme.txt", text(13));
    ASSERT_TRUE(FilePath::AddAlias("data", "test", 1, FilePathHD::Create("bp", FilePath::Mode_Read)));

    std::vector<const EntityBlueprint*> list;
    // An empty folder name loads nothing, rather than everything under the alias.
    BlueprintLoaderCallback("Data:", "", list);
    EXPECT_TRUE(list.empty());
    BlueprintLoaderCallback("Data:", "units", list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetID(), 10u);
    EXPECT_EQ(list[1]->GetID(), 11u);
    EXPECT_EQ(list[2]->GetID(), 12u);
    // The blueprint's name is the file name without folder and ending.
    EXPECT_EQ(list[1]->GetName(), "b");
}

} // namespace
