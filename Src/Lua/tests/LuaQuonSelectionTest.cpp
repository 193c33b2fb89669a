// The mission-script library's selection, hotkey-group, no-build-zone,
// autosave and next-mission functions, called from a mission script of a
// running game whose in-game UI holds a selection controller over a small
// world: units 1-3 make squad 50, 4 and 5 stand alone, squad 51 has no
// units. The application double keeps the saves it is asked to write; the
// campaign is a real campaign state over files of the test's folder.
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/tests/NullGameUI.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lua/ScriptLibraries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Notes what the selection asks of the camera.
class FollowCamera final : public CameraInterface {
public:
    // Notes which form of follow was asked for and keeps the group, since IsFollowing compares
    // against it. That stored group is what lets a second focus request be told apart from a
    // first.
    void FollowEntities(const EntityGroup& group, bool focusFirst) override
    {
        calls.push_back(focusFirst ? "follow first" : "follow");
        followed = group;
    }
    void FocusOn(const Math::Vector3f&) override {}
    // Nothing followed means false even for an empty group, so two empty groups do not count as a
    // match.
    bool IsFollowing(const EntityGroup& group) override { return !followed.empty() && followed == group; }
    void FocusNextEntity() override { calls.push_back("next"); }
    void FocusPreviousEntity() override {}
    void StopFollowing() override { followed.Clear(); }
    void SetTarget(const Math::Vector3f&) override {}
    // Hands back the caller's own vector untouched, so whoever asks for the target sees the value
    // it passed in.
    Math::Vector3f& GetTarget(Math::Vector3f& out) override { return out; }
    void SetPosition(const Math::Vector3f&) override {}
    Math::Vector3f& GetPosition(Math::Vector3f& out) override { return out; }
    void SetDeclination(float) override {}
    float GetDeclination() override { return 0; }
    void SetOrbit(float) override {}
    float GetOrbit() override { return 0; }
    void SetDistance(float) override {}
    float GetDistance() override { return 0; }
    void SnapView() override {}

    EntityGroup followed;
    std::vector<std::string> calls;
};

// The running game's UI: only its selection controller.
class SelectionUI final : public NullGameUI {
public:
    explicit SelectionUI(SelectionCL* selection) : m_selection(selection) {}
    // The pointer leaves as void*, which loses its type, so it is converted to SelectionInterface
    // first. A reader that casts the void* back to that interface then gets the right address,
    // even if the base does not sit at the start of SelectionCL.
    void* GetSelectionController() const override { return static_cast<SelectionInterface*>(m_selection); }

private:
    SelectionCL* m_selection;
};

// Keeps the saves it writes, as a folder of saved games would.
class SavingApplication final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return gameInfo; }
    GameEndState* GetAppGameEndState() override { return endState; }
    std::vector<MissionSave> ListMissionSaves() override { return saves; }
    // Notes the request, then either overwrites the save whose file name was given or adds a new
    // one under a counted name. The file name goes back through fileNameOut, whose size must be at
    // least 1 because the last place is kept for the terminator.
    bool SaveRunningGameOver(const char16_t* title, const char* replaceFileName, char* fileNameOut,
                             size_t size) override
    {
        // Emptied before anything can fail, so a refused save hands back an empty name and not old
        // buffer contents.
        fileNameOut[0] = '\0';
        // Recorded before the failure check, so refused saves are counted too. A null
        // replaceFileName is kept as "", which the tests read as a request for a new file.
        requests.push_back({title, replaceFileName ? replaceFileName : ""});
        if (failSaves) return false;
        // The counter moves only when no file name is given: the first new save is savegame1, and
        // writing over it leaves the next new one as savegame2.
        std::string name = replaceFileName ? replaceFileName : "savegame" + std::to_string(++written);
        bool replaced = false;
        for (MissionSave& save : saves) {
            if (save.fileName == name) {
                // Writing over a save changes its title but keeps its file name and its place in
                // the list.
                save.displayName = title;
                replaced = true;
            }
        }
        if (!replaced) saves.push_back({title, name});
        // std::string::copy writes no terminator, so at most size - 1 characters are copied and
        // the next line ends the string just after them.
        name.copy(fileNameOut, size - 1);
        fileNameOut[std::min(name.size(), size - 1)] = '\0';
        return true;
    }

    // Borrowed from the fixture, which sets both in SetUp and owns the objects.
    GameInfo* gameInfo = nullptr;
    GameEndState* endState = nullptr;
    std::vector<MissionSave> saves;
    std::vector<std::pair<std::u16string, std::string>> requests; // title, file replaced
    // Makes SaveRunningGameOver return false after it has noted the request, leaving saves and the
    // counter as they were.
    bool failSaves = false;
    int written = 0;
};

// Builds the world, the running game and the script library afresh for each test. Scripts run in
// the Lua state of the world's Zarv, and the tests then look at what they changed in the
// selection, the camera, the zones, the application's saves or the end state. PlayCampaign is
// called only by the tests that need a campaign.
class QuonSelectionTest : public ::testing::Test {
protected:
    // Fills the world first, then hooks up the selection, the UI factory and the game, and
    // registers the library last. A test that needs a different setting changes it afterwards, for
    // example by clearing m_app.runningGame.
    void SetUp() override
    {
        for (uint32_t id = 1; id <= 5; ++id) {
            auto entity = std::make_unique<Entity>(id, &m_blueprint);
            m_world.AddEntity(std::move(entity));
        }
        auto squad = std::make_unique<Squad>(50, &m_squadBlueprint);
        // The squad takes entities looked up in the world, so they must have been added there
        // before this line.
        for (uint32_t id : {1u, 2u, 3u}) squad->AddEntity(*m_world.GetEntity(id));
        m_world.AddSquad(std::move(squad));
        m_world.AddSquad(std::make_unique<Squad>(51, &m_squadBlueprint));
        Zarv& zarv = m_world.GetZarv();
        zarv.GetEGroupManager().SetGroup("five", {1, 2, 3, 4, 5});
        zarv.GetEGroupManager().SetGroup("late", {99, 4, 5}); // its first member is gone
        zarv.GetEGroupManager().SetGroup("none", {});
        // Squad 98 does not exist and 51 is empty, so the units come from the last member alone.
        // Code that stopped at the first member would find nothing.
        zarv.GetSGroupManager().SetGroup("squads", {98, 51, 50});
        zarv.GetSGroupManager().SetGroup("hollow", {51});
        // The markers differ in height as well, but on the ground they span x and z from 10 to 20,
        // the same square as the first zone accepted in the no-build test.
        zarv.GetMarkerManager().SetMarker("low", {10, 0, 10});
        zarv.GetMarkerManager().SetMarker("high", {20, 3, 20});

        m_selection.SetWorld(&m_world);
        // The factory captures the fixture, so TearDown replaces it with an empty one before the
        // fixture is destroyed.
        GameUIHolder::SetFactory([this](std::function<void()>) { return std::make_unique<SelectionUI>(&m_selection); });
        m_game.SetGameInfo(&m_info);
        m_game.SetGameEndState(&m_end);
        // The accessor yields the game's own world pointer by reference, so this puts the
        // fixture's world into the game. TearDown sets it back to null once the game has ended.
        m_game.GetWorldUnchecked() = &m_world;
        m_game.StartGame();
        m_app.runningGame = &m_game;
        m_app.gameInfo = &m_info;
        m_app.endState = &m_end;
        // A fatal failure here keeps the test body from running, though GoogleTest still calls
        // TearDown.
        ASSERT_TRUE(State().RegisterLibrary("lualib_quon"));
    }
    // Takes the library out while the Lua state still exists, and ends the game before its world
    // pointer is cleared. The campaign objects and the path aliases are reached through free and
    // static functions, not through the fixture, so they are removed here or they would carry over
    // into the next test.
    void TearDown() override
    {
        State().DeRegisterLibrary("lualib_quon");
        m_app.runningGame = nullptr;
        m_game.EndGame(true);
        m_game.GetWorldUnchecked() = nullptr;
        GameUIHolder::SetFactory({});
        DestroyCampaignState();
        DestroyCampaignList();
        FilePath::RemoveAllAliases();
    }

    // The state belongs to the world's Zarv, the same object that holds the groups, markers and
    // zones the fixture sets up and reads.
    LuaConfig& State() { return m_world.GetZarv().GetState(); }
    // "" when the line runs, else its error.
    std::string Error(const std::string& line)
    {
        return State().RunString(line.c_str(), false) ? std::string() : State().GetLastError();
    }
    // A fatal assertion returns from this helper only, so the calling test goes on to its next
    // statement.
    void Run(const std::string& line) { ASSERT_EQ(Error(line), ""); }
    // Passes the answer through the global "result", which the next call overwrites. The type is
    // checked first so that nil or a number is not taken for a boolean answer.
    bool Boolean(const std::string& call)
    {
        Run("result = " + call);
        EXPECT_EQ(State().GetType("result"), LuaConfig::TypeBoolean) << call;
        return State().GetBoolean("result");
    }
    double Number(const std::string& call)
    {
        Run("result = " + call);
        return State().GetNumber("result");
    }
    // Sets the selection on the controller directly, so a test's starting point does not depend on
    // the script functions it is testing.
    void Select(std::initializer_list<uint32_t> ids) { m_selection.SetSelection(EntityGroup(ids)); }
    // Copies in iteration order, so comparisons with the result check the order of the ids as well
    // as which ones are there.
    std::vector<uint32_t> Ids(const EntityGroup& group) { return std::vector<uint32_t>(group.begin(), group.end()); }
    std::vector<uint32_t> Selected() { return Ids(m_selection.GetSelection()); }
    const std::vector<uint32_t>& EGroupIds(const char* name)
    {
        return m_world.GetZarv().GetEGroupManager().Obtain(name).GetIds();
    }
    const std::vector<uint32_t>& SGroupIds(const char* name)
    {
        return m_world.GetZarv().GetSGroupManager().Obtain(name).GetIds();
    }
    ZoneManager& Zones() { return m_world.GetZarv().GetZoneManager(); }

    // A single-player game of a campaign state whose campaign "five" has
    // the missions m0 to m2.
    void PlayCampaign()
    {
        m_folder.MakeFolder("data/Scenarios/SP");
        m_folder.MakeFolder("player");
        ASSERT_TRUE(
            FilePath::AddAlias("data", "test data", 150, FilePathHD::Create((m_folder / "data").string().c_str(), 3)));
        ASSERT_TRUE(FilePath::AddAlias("player", "test profile", 101,
                                       FilePathHD::Create((m_folder / "player").string().c_str(), 3)));
        // The campaign file has to be in place before the campaign list is created below. Its
        // ModName matches the name given to CreateCampaignList, and its file name without the
        // ending is what CreateState is given.
        m_folder.Write("data/Scenarios/SP/five.CAMP",
                       "Name = 'Test'\nModName = 'zubr'\nMissionVideoFolder = 'v'\n"
                       "CampaignIntro = { movie = 'm', icon = 'i' }\nMissions = {\n"
                       "  { name = 'M0', mission_file = 'm0', skiptonextmission = false },\n"
                       "  { name = 'M1', mission_file = 'm1', skiptonextmission = false },\n"
                       "  { name = 'M2', mission_file = 'm2', skiptonextmission = false, last_mission = true },\n"
                       "}\n");
        CreateCampaignList("zubr");
        CreateCampaignState();
        CampaignState& campaign = *GetCampaignState();
        campaign.RefreshStates();
        // A negative index means that no state was created, so it is checked before it is used to
        // select one.
        const int32_t index = campaign.CreateState(u"Run", "five");
        ASSERT_GE(index, 0);
        campaign.SelectState(index);
        ASSERT_NE(campaign.GetCurrentCampaign(), nullptr);
        // Autosaving needs this as well as the campaign state: with the type set to Skirmish the
        // same campaign is refused.
        m_info.SetGameType(GameType::SinglePlayer);
    }

    // Members are destroyed in reverse order. The game goes first, then the selection before the
    // camera and world it points to, the world before the blueprints its entities and squads were
    // given, and the folder last.
    TempFolder m_folder{"quonsel"};
    ScriptLibraries m_libraries;
    SavingApplication m_app;
    EntityBlueprint m_blueprint{1, "zubr_unit"};
    SquadBlueprint m_squadBlueprint{1, "zubr_squad"};
    World m_world;
    FollowCamera m_camera;
    SelectionCL m_selection{nullptr, &m_camera, nullptr};
    GameInfo m_info;
    GameEndState m_end;
    GameObj m_game{GameObj::NoStartUpSteps{}};
};

} // namespace

// Each line has one argument that cannot be converted, and the error gives its position, the
// function and the expected type. A number can fail too: 999 is no entity, and 1 is an entity but
// no squad.
TEST_F(QuonSelectionTest, ArgumentsOfTheWrongKindEndTheScriptBeforeTheCall)
{
    Select({4});
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"Quon_AssignHotkeySGroup('squads', 'x')",
         "Invalid parameter 2 in call to 'Quon_AssignHotkeySGroup': int expected"},
        {"Quon_AssignHotkeyEGroup({}, 1)",
         "Invalid parameter 1 in call to 'Quon_AssignHotkeyEGroup': unknown expected"},
        {"Misc_IsEntitySelected(999)", "Invalid parameter 1 in call to 'Misc_IsEntitySelected': unknown expected"},
        {"Misc_IsSquadSelected(1)", "Invalid parameter 1 in call to 'Misc_IsSquadSelected': unknown expected"},
        {"Quon_NoBuildZonePosition({x = 1, y = 0, z = 1}, 5)",
         "Invalid parameter 2 in call to 'Quon_NoBuildZonePosition': unknown expected"},
        {"Quon_NoBuildZoneMarker('low', {})",
         "Invalid parameter 2 in call to 'Quon_NoBuildZoneMarker': const char* expected"},
        {"Quon_Autosave(true)", "Invalid parameter 1 in call to 'Quon_Autosave': std::wstring expected"},
        {"Quon_CampaignNextMission(nil)",
         "Invalid parameter 1 in call to 'Quon_CampaignNextMission': const char* expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Error(c.line), c.error);
    }
    // The selection made at the start and the empty zone list show that none of the calls got as
    // far as its work.
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{4}));
    EXPECT_TRUE(Zones().GetRectZones().empty());
}

// Compares the stored hotkey group after each assignment and checks that the player's own
// selection of 4 and 5 is still there, in the same order.
TEST_F(QuonSelectionTest, HotkeyGroupsTakeTheGroupAndThePlayerKeepsTheSelection)
{
    Select({4, 5});
    // Group 4 starts with a unit in it, so the later assignment of the empty group 'none' has to
    // replace the contents and not merely add nothing.
    m_selection.AddToHotkeyGroup(EntityGroup{5}, 4);
    struct Case {
        const char* line;
        uint32_t group;
        std::vector<uint32_t> stored;
    };
    const Case cases[] = {
        // Only the first spawned entity of an entity group.
        {"Quon_AssignHotkeyEGroup('five', 3)", 3, {1}},
        {"Quon_AssignHotkeyEGroup('late', 9)", 9, {4}},
        // Every entity of the spawned squads.
        {"Quon_AssignHotkeySGroup('squads', 0)", 0, {1, 2, 3}},
        // Empty groups store an empty hotkey group.
        {"Quon_AssignHotkeyEGroup('none', 4)", 4, {}},
        {"Quon_AssignHotkeySGroup('hollow', 5)", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Run(c.line);
        // For 'late' the ids are 99, 4 and 5. No entity 99 exists, so 4 is the first spawned one
        // and is stored alone.
        EXPECT_EQ(Ids(m_selection.GetHotkeyGroup(c.group)), c.stored);
        EXPECT_EQ(Selected(), (std::vector<uint32_t>{4, 5}));
    }

    // A number out of range changes nothing at all.
    m_selection.AddToHotkeyGroup(EntityGroup{2}, 7);
    // The nearest numbers on either side of the valid range 0 to 9.
    for (int number : {10, -1}) {
        for (const char* call : {"Quon_AssignHotkeySGroup('squads', ", "Quon_AssignHotkeyEGroup('five', "}) {
            EXPECT_EQ(Error(call + std::to_string(number) + ")"),
                      "Cannot assign number " + std::to_string(number) + " to hotkey group.  Valid numbers are 0-9");
        }
    }
    EXPECT_EQ(Ids(m_selection.GetHotkeyGroup(7)), (std::vector<uint32_t>{2}));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{4, 5}));
}

// The cases run in sequence, each starting from the selection the last one left. 'none' therefore
// has to clear unit 4, and 'squads' is selected a second time so that 'hollow' has three units to
// clear.
TEST_F(QuonSelectionTest, SelectingGroupsReplacesTheSelection)
{
    struct Case {
        const char* line;
        std::vector<uint32_t> selected;
    };
    const Case cases[] = {
        {"Quon_SelectSGroup('squads')", {1, 2, 3}}, {"Quon_SelectEGroup('five')", {1}},
        {"Quon_SelectEGroup('late')", {4}},         {"Quon_SelectEGroup('none')", {}},
        {"Quon_SelectSGroup('squads')", {1, 2, 3}}, {"Quon_SelectSGroup('hollow')", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Run(c.line);
        EXPECT_EQ(Selected(), c.selected);
    }
}

// With 5, 3, 1, 2, 4 selected, 5 and 4 have no squad and come out in that order, while 3, 1 and 2
// all lead to squad 50, which is listed once. Both output groups start with a member that must
// disappear, showing that they are overwritten and not added to.
TEST_F(QuonSelectionTest, SelectedEntitiesAndSquadsAreReadInSelectionOrder)
{
    Select({5, 3, 1, 2, 4});
    m_world.GetZarv().GetEGroupManager().SetGroup("out", {2});
    m_world.GetZarv().GetSGroupManager().SetGroup("outs", {51});
    Run("Misc_GetSelectedEntities('out') Misc_GetSelectedSquads('outs')");
    EXPECT_EQ(EGroupIds("out"), (std::vector<uint32_t>{5, 4})); // only those of no squad
    EXPECT_EQ(SGroupIds("outs"), (std::vector<uint32_t>{50}));  // once, the old member gone

    // Three units of one squad: the squad once, no loose entity.
    Select({1, 2, 3});
    Run("Misc_GetSelectedEntities('out') Misc_GetSelectedSquads('outs')");
    EXPECT_TRUE(EGroupIds("out").empty());
    EXPECT_EQ(SGroupIds("outs"), (std::vector<uint32_t>{50}));

    // A squad counts as selected by its first unit only.
    struct Case {
        std::initializer_list<uint32_t> selection;
        bool squad, hollow, entity2;
    };
    const Case cases[] = {
        {{1}, true, false, false},
        {{2, 3}, false, false, true},
        {{}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<uint32_t>(c.selection)));
        Select(c.selection);
        // With 2 and 3 selected, two of the squad's three units are in the selection, yet the
        // answer is false because unit 1 is missing. Squad 51 has no first unit, so it is not
        // selected in any of these cases.
        EXPECT_EQ(Boolean("Misc_IsSquadSelected(50)"), c.squad);
        EXPECT_EQ(Boolean("Misc_IsSquadSelected(51)"), c.hollow);
        EXPECT_EQ(Boolean("Misc_IsEntitySelected(2)"), c.entity2);
    }
}

// The camera double remembers the followed group, so the second request finds the selection
// already followed and moves to the next entity instead of starting again.
TEST_F(QuonSelectionTest, FocusFollowsTheSelectionThenStepsThroughIt)
{
    Run("Quon_SelectionFocus()");
    EXPECT_TRUE(m_camera.calls.empty()); // nothing selected
    Select({4, 5});
    Run("Quon_SelectionFocus()");
    Run("Quon_SelectionFocus()");
    EXPECT_EQ(m_camera.calls, (std::vector<std::string>{"follow first", "next"}));
    EXPECT_EQ(Ids(m_camera.followed), (std::vector<uint32_t>{4, 5}));
}

// The cases build on each other, since zones made by earlier lines stay and block later ones. The
// first corner must be smaller in both x and z, and equal values are refused. Height plays no
// part: corners at y 0 and 5 and markers at y 0 and 3 cover the same square. The square from 15 to
// 25 is refused because it shares 15 to 20 with the first zone, and when both markers are unknown
// the error names the first.
TEST_F(QuonSelectionTest, NoBuildZonesNeedOrderedCornersAndFreeGround)
{
    struct Case {
        const char* line;
        const char* error; // "" for a new zone
    };
    const char* const kCorners = "From position needs to be to the left and below the top position";
    const char* const kOverlap =
        "Parts or all of the  area over which zone is being created are already no build - overlap is not allowed";
    const Case cases[] = {
        {"Quon_NoBuildZonePosition({x = 10, y = 0, z = 10}, {x = 10, y = 0, z = 20})", kCorners},
        {"Quon_NoBuildZonePosition({x = 10, y = 0, z = 20}, {x = 20, y = 0, z = 20})", kCorners},
        {"Quon_NoBuildZonePosition({x = 20, y = 0, z = 20}, {x = 10, y = 0, z = 10})", kCorners},
        {"Quon_NoBuildZonePosition({x = 10, y = 0, z = 10}, {x = 20, y = 5, z = 20})", ""},
        {"Quon_NoBuildZonePosition({x = 10, y = 0, z = 10}, {x = 20, y = 5, z = 20})", kOverlap},
        {"Quon_NoBuildZoneMarker('low', 'high')", kOverlap},
        {"Quon_NoBuildZonePosition({15, 0, 15}, {25, 0, 25})", kOverlap},
        {"Quon_NoBuildZonePosition({x = 20, y = 0, z = 10}, {x = 30, y = 0, z = 20})", ""}, // edge to edge
        {"Quon_NoBuildZoneMarker('high', 'low')", kCorners},
        {"Quon_NoBuildZoneMarker('low', 'nowhere')", "Unknown marker 'nowhere'"},
        {"Quon_NoBuildZoneMarker('gone', 'nowhere')", "Unknown marker 'gone'"},
        {"Quon_NoBuildZoneMarker('Low', 'high')", "Unknown marker 'Low'"},
    };
    // Counts the zones accepted so far. New ids run 1, 2 and so on while nothing is removed, so
    // the same number serves as the expected id and the expected list size.
    size_t zones = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string error = Error(std::string("id = ") + c.line);
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            ++zones;
            EXPECT_EQ(State().GetNumber("id"), static_cast<double>(zones));
        }
        EXPECT_EQ(Zones().GetRectZones().size(), zones);
    }
    // Zones are looked up by id here, so 1 is the first zone made. It holds the x and z of the
    // lower corner, then those of the upper one, and no height.
    const ZoneManager::RectZone first = Zones().GetRectZones().at(1);
    EXPECT_EQ(first, (ZoneManager::RectZone{10, 10, 20, 20, ZoneManager::kNoBuildFlag}));

    // A removed zone frees its ground; unknown ids change nothing.
    Run("Quon_NoBuildZoneRemove(7) Quon_NoBuildZoneRemove(0)");
    EXPECT_EQ(Zones().GetRectZones().size(), 2u);
    Run("Quon_NoBuildZoneRemove(1)");
    // The same markers were refused as an overlap before zone 1 was removed. The new zone gets id
    // 3, so the freed id 1 is not used again, and zone 2 only touches it along x = 20.
    EXPECT_EQ(Number("Quon_NoBuildZoneMarker('low', 'high')"), 3);
}

// The zone functions raise an error without a running game, while the selection functions run
// quietly and change neither the selection nor the hotkey groups.
TEST_F(QuonSelectionTest, WithoutARunningGameZonesAreRefusedAndNothingIsSelected)
{
    Select({4});
    m_app.runningGame = nullptr;
    for (const char* line : {"Quon_NoBuildZonePosition({0, 0, 0}, {1, 0, 1})", "Quon_NoBuildZoneMarker('low', 'high')",
                             "Quon_NoBuildZoneRemove(1)"}) {
        EXPECT_EQ(Error(line), "Game obj not initialized") << line;
    }
    // The controller still has unit 4 selected, but without a running game the script cannot reach
    // it and gets false, not an error.
    EXPECT_FALSE(Boolean("Misc_IsEntitySelected(4)"));
    Run("Quon_SelectSGroup('squads') Quon_AssignHotkeyEGroup('five', 1) Quon_SelectionFocus()");
    // The output group is emptied even though there is no selection to read, so a script does not
    // go on with its old five members.
    Run("Misc_GetSelectedEntities('five')");
    EXPECT_TRUE(EGroupIds("five").empty());
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{4}));
    EXPECT_TRUE(m_selection.GetHotkeyGroup(1).empty());
    EXPECT_TRUE(Zones().GetRectZones().empty());
}

// A save is replaced when its title equals the name after clipping, with case counted: 'dawn' gets
// a new file beside 'Dawn'. A name of 64 or 200 letters is cut to 63 first and so finds the save
// already made with the 63-letter name.
TEST_F(QuonSelectionTest, AnAutosaveWritesOverTheSaveOfExactlyItsName)
{
    PlayCampaign();
    db::CaptureSink log;
    const std::u16string name63(63, u'a');
    const std::string clipWarning = "Autosave name can have maximum 63 characters.  The savename will be clipped";
    struct Case {
        std::string script; // the name's script text
        std::u16string title;
        std::string replaced; // "" for a new file
        std::string written;
        bool clipped;
    };
    const Case cases[] = {
        {"'Dawn'", u"Dawn", "", "savegame1", false},
        {"'dawn'", u"dawn", "", "savegame2", false},
        {"'Dawn'", u"Dawn", "savegame1", "savegame1", false},
        {"'" + std::string(63, 'a') + "'", name63, "", "savegame3", false},
        {"'" + std::string(63, 'a') + "b'", name63, "savegame3", "savegame3", true},
        {"'" + std::string(200, 'a') + "'", name63, "savegame3", "savegame3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The log and the requests are cleared for each case, while the saves stay, because later
        // cases have to find the files written by earlier ones.
        log.Clear();
        m_app.requests.clear();
        Run("Quon_Autosave(" + c.script + ")");
        ASSERT_EQ(m_app.requests.size(), 1u);
        EXPECT_EQ(m_app.requests[0].first, c.title);
        EXPECT_EQ(m_app.requests[0].second, c.replaced);
        EXPECT_EQ(log.Count(clipWarning), c.clipped ? 1u : 0u);
        EXPECT_TRUE(log.Contains("GAME - Autosave " + c.written + " complete."));
    }
    // Six autosaves leave three files: 'Dawn', 'dawn' and the 63-letter name.
    EXPECT_EQ(m_app.saves.size(), 3u);

    // A character of two units is not cut in half at the limit.
    m_app.requests.clear();
    // The four bytes are one character in UTF-8 but two units in UTF-16, which makes 64 units in
    // all. Cutting at 63 would leave half a pair, so the title ends after the 62 letters.
    Run("Quon_Autosave('" + std::string(62, 'a') + "\xF0\x9F\x8C\x85')");
    ASSERT_EQ(m_app.requests.size(), 1u);
    EXPECT_EQ(m_app.requests[0].first, std::u16string(62, u'a'));

    m_app.failSaves = true;
    log.Clear();
    EXPECT_EQ(Error("Quon_Autosave('Dawn')"), "Error autosaving game");
    // A failed save hands back an empty file name, so a completion message logged regardless would
    // have two spaces in it, as spelled here.
    EXPECT_FALSE(log.Contains("GAME - Autosave  complete."));
}

// There are two kinds of refusal. Outside a campaign game the call logs a message and the script
// runs on; while events run, or without a game, it raises an error. None of them reaches the
// application.
TEST_F(QuonSelectionTest, AnAutosaveIsRefusedOutsideACampaignGameOrWhileEventsRun)
{
    db::CaptureSink log;
    const std::string launcher = "Cannot autosave missing when playing missions from the launcher";
    // No campaign state, then a campaign state of a skirmish.
    Run("Quon_Autosave('Dawn')");
    EXPECT_EQ(log.Count(launcher), 1u);
    PlayCampaign();
    // Has to come after PlayCampaign, which sets the type to SinglePlayer itself.
    m_info.SetGameType(GameType::Skirmish);
    Run("Quon_Autosave('Dawn')");
    EXPECT_EQ(log.Count(launcher), 2u);
    EXPECT_TRUE(m_app.requests.empty());

    m_info.SetGameType(GameType::SinglePlayer);
    // Paired with OnEventEnded below; without that call the autosave at the end of the test would
    // still be refused.
    m_world.GetZarv().OnEventStarted();
    EXPECT_EQ(Error("Quon_Autosave('Dawn')"), "Cannot save game while events are running!");
    m_world.GetZarv().OnEventEnded();
    m_app.runningGame = nullptr;
    EXPECT_EQ(Error("Quon_Autosave('Dawn')"), "GameObj does not exist!");
    EXPECT_TRUE(m_app.requests.empty());
    m_app.runningGame = &m_game;
    // With the events over and the game back the same line saves, so the earlier refusals left
    // nothing behind that blocks it.
    Run("Quon_Autosave('Dawn')");
    EXPECT_EQ(m_app.requests.size(), 1u);
}

// Goes through the checks one by one: an empty name, no campaign state, a state with no current
// campaign, and a mission the campaign does not have.
TEST_F(QuonSelectionTest, TheNextMissionIsACampaignMissionStoredAsTheScriptWroteIt)
{
    const char* const noState = "A campaign state has not been found - function can only be used with campaign games";
    EXPECT_EQ(Error("Quon_CampaignNextMission('m1')"), noState);
    // There is no campaign state at this point either, so this error shows that the name is
    // checked before the state.
    EXPECT_EQ(Error("Quon_CampaignNextMission('')"), "Filename cannot be empty");
    // A state on its own, with no campaign created or selected in it. It is destroyed again below
    // because PlayCampaign creates its own.
    CreateCampaignState();
    EXPECT_EQ(Error("Quon_CampaignNextMission('m1')"),
              "There is no current campaign - function can only be used with campaign games");
    DestroyCampaignState();
    PlayCampaign();
    EXPECT_EQ(Error("Quon_CampaignNextMission('m7')"), "Mission m7 not found in current campaign");
    EXPECT_FALSE(m_end.HasNextMission());
    // The campaign file spells this mission 'm2'. The lookup ignores case, but the end state
    // receives the script's spelling 'M2'.
    Run("Quon_CampaignNextMission('M2')");
    EXPECT_EQ(m_end.GetNextMission(), "M2");
    Run("Quon_CampaignNextMission('m0')");
    EXPECT_EQ(m_end.GetNextMission(), "m0");
    EXPECT_EQ(Error("Quon_CampaignNextMission('')"), "Filename cannot be empty");
    // A refused name leaves the mission set before it in place.
    EXPECT_EQ(m_end.GetNextMission(), "m0");
}
