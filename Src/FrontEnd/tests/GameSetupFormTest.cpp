// The game set-up form on its screen files and the sample mod: the host's
// first map making the game, slot and option changes, the start check's
// refusals (each leaving the slots as they were), the network countdown
// under a stepped clock and its cancellation, Escape and the ways back of
// the four variants, and a skirmish started from the start button.
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/UnitCustomizationManager.h"
#include "Src/GameSetup/tests/NullRaces.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"

namespace {

using T = PlayerType;

// File names of two sample maps, with two and four places. ChooseMap looks them up by these names
// in the map list.
constexpr const char* kTwoPlaces = "zubr_crossing";
constexpr const char* kFourPlaces = "zubr_four_rivers";

// A lobby that keeps the codes of the requests it is handed, and the chat
// lines as text.
class FormLobby final : public Lobby {
public:
    explicit FormLobby(int32_t kind) : m_kind(kind) {}
    int32_t GetType() const override { return m_kind; }
    // The code decides the event's type, so the cast is valid only behind the comparison. The
    // message is copied into a string of this object and can be read after the event is gone.
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        codes.push_back(event.GetCode());
        if (event.GetCode() == LIE_SendChat) {
            const auto& chat = static_cast<const LobbyInputEvent_SendChat&>(event);
            chat16.emplace_back(chat.message);
        }
    }
    std::vector<std::string> Chat() const
    {
        std::vector<std::string> out;
        for (const std::u16string& line : chat16) out.push_back(Localizer::LocString2String(LocString(line)));
        return out;
    }
    std::vector<int32_t> codes;
    std::vector<std::u16string> chat16;

private:
    int32_t m_kind;
};

// The form reaches its game description and lobby through the application, so a test can read and
// change info directly and see the form react to it.
class FormApp final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    // The base class's lobby pointer does not own anything; owned does. A second call would
    // destroy the first lobby, and created keeps the count that shows whether that happened.
    void CreateLobby(int32_t kind) override
    {
        created.push_back(kind);
        owned = std::make_unique<FormLobby>(kind);
        lobby = owned.get();
    }
    GameInfo info;
    std::unique_ptr<FormLobby> owned;
    std::vector<int32_t> created;
};

// With no message box screen loaded, a refusal ends up as this log line, which carries the ids of
// its title and text. A CaptureSink picks it up, and the tests compare ids, not wording.
std::string FormBoxLine(uint32_t title, uint32_t text)
{
    return "FE -- No message box to show (title " + std::to_string(title) + ", message " + std::to_string(text) + ")";
}

class GameSetupFormTest : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        // The countdown and cancellation lines are compared as English text, so the strings have
        // to be loaded.
        m_loc = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
        // Time stands still unless Step moves it, which makes the half-second delay of the start
        // button repeatable.
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        CreateUnitCustomizationManager()->ReloadSchemes();
        PlayerProfileMan& profiles = *GetPlayerProfileMan();
        ASSERT_TRUE(profiles.CreateProfile(u"Tester"));
        // The forms run with a current profile. The pointer is to entry 0, the one just created.
        ASSERT_TRUE(profiles.SetCurrentProfile(&profiles.GetProfileEntry(0)));
        // Besides the four forms' own screens this loads the menus they leave for, so that the
        // Escape checks have a screen that can become active.
        for (const char* name : {SkirmishSetupForm::kScreenName, LanSetupForm::kScreenName,
                                 GameSpySetupForm::kScreenName, DirectConnectionSetupForm::kScreenName, "MainMenu",
                                 "MultiplayerMenu", "LanJoinMenu", "GamespyLobby", "GameSpyJoinMenu"}) {
            ASSERT_NE(LoadOrCreateScreen(name), nullptr) << name;
        }
    }
    void TearDown() override
    {
        // The form goes first: its destructor still needs the screen manager's screen to unload
        // and the lobby to leave as a listener.
        form.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        app.lobby = nullptr;
        DestroyUnitCustomizationManager();
        // The clock function holds a pointer to this fixture and must not stay installed after it.
        Plat::Time::SetClock({});
        Localizer::ResUnload(m_loc);
        SampleModFrontEndTest::TearDown();
    }

    // A form's destructor unloads its screen: each form gets it afresh.
    template <class Form>
    void Open()
    {
        // The reset has to come before the load. If the old form were dropped by the assignment
        // below, its destructor would unload the screen that had just been loaded for the new one.
        form.reset();
        // A failed ASSERT leaves this helper only, not the test that called it; the same holds for
        // the other helpers that use ASSERT.
        ASSERT_NE(LoadOrCreateScreen(Form::kScreenName), nullptr);
        form = std::make_unique<Form>();
        screen = Form::kScreenName;
        // Clears away screens that an earlier form in the same test left active, so a later Active
        // check cannot pass on an old result.
        UI::ScreenManager::i().DeactivateAllScreens();
        ActivateScreenByName(screen, 0);
    }
    UI::Widget* W(const char* name) const { return UI::ScreenManager::i().FindWidget(screen, name); }
    // A widget that does not exist counts as not shown, so this cannot tell a wrong name from a
    // hidden widget.
    bool Shown(const char* name) const { return W(name) != nullptr && W(name)->IsShown(); }
    bool Active(const char* name) const { return UI::ScreenManager::i().IsScreenActive(name); }
    void Click(const char* name) { ASSERT_TRUE(UI::ScreenManager::i().ClickButton(screen, name)) << name; }
    // The map of that file in the host's open map list, chosen with Accept.
    void ChooseMap(const char* file)
    {
        UI::Widget* list = W("lstBoxMaps");
        ASSERT_NE(list, nullptr);
        int32_t row = -1;
        // Goes by the file name stored in the item, so the tests do not depend on the order in
        // which the maps are listed.
        for (size_t i = 0; i < list->items.size(); ++i) {
            if (list->items[i].name == file) row = static_cast<int32_t>(i);
        }
        ASSERT_GE(row, 0) << file;
        // Selecting the row does not choose the map by itself; the Accept button does.
        ASSERT_TRUE(UI::ScreenManager::i().SelectItem(screen, "lstBoxMaps", row));
        Click("btnAccept");
    }
    // Moves two times that a caller may set apart: the clock, in milliseconds, and the frame time
    // given to the screens, in seconds. Step(600, 0.0f) lets the clock pass the start button's
    // delay while the frame itself has no length.
    void Step(uint32_t milliseconds, float frameTime)
    {
        // Widened before the multiplication: in 32 bits the product would overflow from 4295
        // milliseconds on.
        m_nanoseconds += uint64_t{milliseconds} * 1000000u;
        UI::ScreenManager::i().Update(frameTime);
    }
    // Hands the key press straight to the current form's screen and returns whether the screen
    // took it.
    bool Escape()
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = Plat::InputKey::Escape;
        return UI::ScreenManager::i().FindScreen(screen)->NotifyInput(event);
    }
    std::vector<T> Types() const
    {
        std::vector<T> types;
        for (uint32_t i = 0; i < app.info.GetPlayerCount(); ++i) types.push_back(app.info.GetPlayerConst(i).type);
        return types;
    }
    // A LAN host's game on the four-place map: this machine's human and a
    // ready player of another machine; the rest open.
    void HostLanGame(FormLobby& lobby)
    {
        app.lobby = &lobby;
        Open<LanSetupForm>();
        ChooseMap(kFourPlaces);
        ASSERT_TRUE(form->GetStrategy().IsGameCreated());
        GameInfoPlayer& remote = app.info.GetPlayer(1);
        // The reset comes before the fields are filled, so that it does not wipe them.
        app.info.ResetPlayer(1, T::Remote);
        remote.name = u"Guest";
        // Borrowing the host's race gives the guest one that the rules know; an unknown race would
        // be refused at the start.
        remote.race = app.info.GetPlayerConst(0).race;
        remote.ready = true;
        remote.peerKey = 7;
        app.info.GetPlayer(0).ready = true;
        // Places 2 and 3 are closed, which leaves the host and the guest as the two players.
        for (uint32_t i = 2; i < app.info.GetPlayerCount(); ++i) app.info.ResetPlayer(i, T::Closed);
        app.info.SetTeamType(TeamType::FreeForAll, 0);
        // Forgets the requests sent while the game was being made, so the counts of LIE_StartGame
        // cover the start alone.
        lobby.codes.clear();
    }

    FormApp app;
    // Outlives the form, which leaves it as a listener when it goes.
    FormLobby lanLobby{Lobby::kLAN};
    std::unique_ptr<GameSetupForm> form;
    const char* screen = SkirmishSetupForm::kScreenName;

private:
    // The clock starts at 1000 seconds and not at zero, which keeps the start of the test apart
    // from a time of 0.
    uint64_t m_nanoseconds = 1'000'000'000'000ull;
    Localizer::ResourceList m_loc;
};

TEST_F(GameSetupFormTest, TheHostsFirstMapMakesTheSkirmishAndTheButtonsFollowTheMapList)
{
    Open<SkirmishSetupForm>();
    // The host starts on the open map list, with no game yet.
    EXPECT_TRUE(form->IsMapListOpen());
    EXPECT_TRUE(Shown("btnAccept"));
    EXPECT_FALSE(Shown("btnStart"));
    EXPECT_FALSE(Shown("btnMapName"));
    // There is no game whose options could be edited until the first map is accepted.
    EXPECT_FALSE(W("btnGameOptions")->enabled);
    EXPECT_FALSE(form->GetStrategy().IsGameCreated());

    ChooseMap(kFourPlaces);
    EXPECT_FALSE(form->IsMapListOpen());
    EXPECT_TRUE(form->GetStrategy().IsGameCreated());
    EXPECT_EQ(app.info.GetGameType(), GameType::Skirmish);
    // In a skirmish the host takes the first seat and computers fill the rest, so the start needs
    // no further set-up.
    EXPECT_EQ(Types(), (std::vector<T>{T::Human, T::AI, T::AI, T::AI}));
    EXPECT_FALSE(app.info.GetPlayerConst(0).race.empty());
    EXPECT_FALSE(app.info.GetWinConditions().empty());
    EXPECT_TRUE(W("btnGameOptions")->enabled);
    EXPECT_TRUE(Shown("btnMapName"));
    EXPECT_FALSE(Shown("btnAccept"));
    EXPECT_EQ(UI::CustomListBox(UI::ScreenManager::i().FindScreen(screen), "lstBoxPlayers").GetItemCount(), 4);

    // Start stays hidden for half a second after the list closed.
    Step(400, 0.4f);
    EXPECT_FALSE(Shown("btnStart"));
    // Together 600 milliseconds since the list closed, past the half second; the 400 before were
    // short of it.
    Step(200, 0.2f);
    EXPECT_TRUE(Shown("btnStart"));

    // The map button opens the list again on the current map; Cancel then
    // closes it without leaving.
    Click("btnMapName");
    EXPECT_TRUE(form->IsMapListOpen());
    EXPECT_TRUE(Shown("btnAccept"));
    // The same button leaves the form when the list is closed. Here it only gives up the choice,
    // and the current map and game remain.
    Click("btnCancel");
    EXPECT_FALSE(form->IsMapListOpen());
    EXPECT_TRUE(Active(SkirmishSetupForm::kScreenName));

    // Another map: the seats follow its places.
    Click("btnMapName");
    ChooseMap(kTwoPlaces);
    // The two computers beyond the new map's two places are gone, and the host keeps seat 0.
    EXPECT_EQ(Types(), (std::vector<T>{T::Human, T::AI}));
}

TEST_F(GameSetupFormTest, SlotTeamModeAndOptionChangesReachTheGameDescription)
{
    Open<SkirmishSetupForm>();
    ChooseMap(kFourPlaces);
    RaceInterface* rules = GameInfoServices::Get().GetRaceInterface();
    ASSERT_NE(rules, nullptr);
    ASSERT_GE(rules->GetRaceCount(), 2);
    // The other race must differ from the host's, whichever the host was given, or the change
    // below would change nothing. That is why the rules must have at least two races.
    const std::string otherRace =
        rules->GetRaceName(1) == app.info.GetPlayerConst(0).race ? rules->GetRaceName(0) : rules->GetRaceName(1);

    struct Case {
        const char* what;
        std::function<void(GameSetupForm&, GameInfo&)> act;
        std::function<void(const GameInfo&)> check;
    };
    // The cases share one form and run in order, each on what the last one left. Slot 3 is closed
    // before it is a computer again, and the unknown team mode is expected to keep AutoTeams from
    // the case before it. Moving a case can break its neighbours.
    const Case cases[] = {
        {"slot 3 closed", [](GameSetupForm& f, GameInfo&) { f.OnSlotTypeChosen(3, PlayerListGroup::kSlotModeClosed); },
         [](const GameInfo& g) { EXPECT_EQ(g.GetPlayerConst(3).type, T::Closed); }},
        {"slot 3 a computer again",
         [](GameSetupForm& f, GameInfo&) { f.OnSlotTypeChosen(3, PlayerListGroup::kSlotModeComputer); },
         [](const GameInfo& g) {
             // A computer is ready as soon as it is seated, since no player is there to say so.
             EXPECT_EQ(g.GetPlayerConst(3).type, T::AI);
             EXPECT_TRUE(g.GetPlayerConst(3).ready);
         }},
        {"an open place is no skirmish seat",
         [](GameSetupForm& f, GameInfo&) { f.OnSlotTypeChosen(2, PlayerListGroup::kSlotModeOpen); },
         [](const GameInfo& g) { EXPECT_EQ(g.GetPlayerConst(2).type, T::AI); }},
        {"a slot past the list is ignored",
         [](GameSetupForm& f, GameInfo&) { f.OnSlotTypeChosen(9, PlayerListGroup::kSlotModeClosed); },
         [](const GameInfo& g) { EXPECT_EQ(g.GetPlayerCount(), 4u); }},
        {"the local race changed: a scheme of the new race",
         [&otherRace](GameSetupForm& f, GameInfo& g) {
             // The edit is made on a copy and handed to the form, which decides what reaches the
             // game. randomRace is set on purpose: choosing a definite race has to clear it.
             GameInfoPlayer edited = g.GetPlayerConst(0);
             edited.race = otherRace;
             edited.randomRace = true;
             f.OnPlayerEdited(0, edited);
         },
         [&otherRace](const GameInfo& g) {
             EXPECT_EQ(g.GetPlayerConst(0).race, otherRace);
             EXPECT_FALSE(g.GetPlayerConst(0).randomRace);
             // Checked first because the next line goes through the pointer. The ASSERT ends this
             // lambda and not the whole test.
             ASSERT_TRUE(g.GetPlayerConst(0).teamColour);
             EXPECT_EQ(std::string(g.GetPlayerConst(0).teamColour->GetLocalInfo().GetAssociatedRace()), otherRace);
         }},
        {"random race resolved to a race of the rules",
         [](GameSetupForm& f, GameInfo& g) {
             GameInfoPlayer edited = g.GetPlayerConst(1);
             edited.race = "RandomRace";
             f.OnPlayerEdited(1, edited);
         },
         [rules](const GameInfo& g) {
             // The word is replaced by the name of a real race at once, while randomRace still
             // records that the player asked for a random one.
             EXPECT_NE(g.GetPlayerConst(1).race, "RandomRace");
             EXPECT_GE(rules->FindRaceByName(g.GetPlayerConst(1).race.c_str()), 0);
             EXPECT_TRUE(g.GetPlayerConst(1).randomRace);
         }},
        {"free for all", [](GameSetupForm& f, GameInfo&) { f.OnTeamModeChanged(TeamModeGroup::kModeFreeForAll, 4); },
         [](const GameInfo& g) { EXPECT_EQ(g.GetTeamType(), TeamType::FreeForAll); }},
        {"automatic teams, three of them",
         [](GameSetupForm& f, GameInfo&) { f.OnTeamModeChanged(TeamModeGroup::kModeAutoTeams, 3); },
         [](const GameInfo& g) {
             EXPECT_EQ(g.GetTeamType(), TeamType::AutoTeams);
             EXPECT_EQ(g.GetNumTeams(), 3u);
         }},
        {"an unknown team mode changes nothing",
         [](GameSetupForm& f, GameInfo&) { f.OnTeamModeChanged(TeamModeGroup::kModeUnknown, 2); },
         [](const GameInfo& g) { EXPECT_EQ(g.GetTeamType(), TeamType::AutoTeams); }},
        {"the popup's win conditions taken",
         [rules](GameSetupForm& f, GameInfo& g) {
             // The popup is opened first so that the check can see the form close it on accept;
             // the options group by itself leaves it open.
             f.OnGameOptionsButton();
             EXPECT_TRUE(f.IsOptionsPopupOpen());
             f.OnOptionsAccepted(g.GetOptions(), {rules->GetWinConditionID(0)});
         },
         [rules, this](const GameInfo& g) {
             EXPECT_EQ(g.GetWinConditions(), std::vector<int32_t>{rules->GetWinConditionID(0)});
             EXPECT_FALSE(form->IsOptionsPopupOpen());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*form, app.info);
        c.check(app.info);
    }
}

TEST_F(GameSetupFormTest, AMapWithTooFewPlacesForTheHumansIsRefusedAndTheOldMapKept)
{
    Open<SkirmishSetupForm>();
    ChooseMap(kFourPlaces);
    // Two computers become remote players, which makes three humans with the host, one more than
    // the smaller map has places for.
    for (uint32_t i = 1; i < 3; ++i) {
        app.info.ResetPlayer(i, T::Remote);
        app.info.GetPlayer(i).name = u"Guest";
    }
    // In place before the clicks, because it has to be listening when the refusal is logged.
    db::CaptureSink sink;
    Click("btnMapName");
    ChooseMap(kTwoPlaces);
    EXPECT_TRUE(sink.Contains(FormBoxLine(GameSetupForm::kMapTooSmallTitle, GameSetupForm::kMapTooSmallText)));
    // The old map and its four seats remain: the new map's size is compared with the number of
    // humans before anything is replaced.
    EXPECT_EQ(std::string(app.info.GetScenarioInfo().GetFileName()), kFourPlaces);
    EXPECT_EQ(app.info.GetPlayerCount(), 4u);
}

TEST_F(GameSetupFormTest, EachStartRefusalShowsItsTextAndLeavesTheSlotsAsTheyWere)
{
    struct Case {
        const char* what;
        std::function<void(GameInfo&)> spoil;
        uint32_t text;
    };
    // Every entry spoils one thing in a skirmish that could otherwise start. The first two
    // refusals have texts of their own; the last two get theirs from a reason code through
    // StartReasonText.
    const Case cases[] = {
        {"a computer not ready", [](GameInfo& g) { g.GetPlayer(2).ready = false; }, GameSetupForm::kNotReadyText},
        {"no win condition", [](GameInfo& g) { g.SetWinConditions({}); }, GameSetupForm::kNoWinConditionText},
        {"a race of no rules", [](GameInfo& g) { g.GetPlayer(1).race = "no_such_race"; },
         GameSetupForm::StartReasonText(StartReason_UnknownRace)},
        {"a nameless human", [](GameInfo& g) { g.GetPlayer(0).name.clear(); },
         GameSetupForm::StartReasonText(StartReason_NoName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form and game for each case, so that one spoiled slot does not cause the next
        // case's refusal.
        Open<SkirmishSetupForm>();
        ChooseMap(kFourPlaces);
        c.spoil(app.info);
        // A full copy, taken after the spoiling: the slots must come back as they were when Start
        // was pressed, with the fault still in them.
        const GameInfo before = app.info;
        db::CaptureSink sink;
        // Lets the start button's half second pass, so the click reaches the start check.
        Step(600, 0.6f);
        Click("btnStart");
        EXPECT_TRUE(sink.Contains(FormBoxLine(GameSetupForm::kStartCheckTitle, c.text))) << c.text;
        EXPECT_EQ(app.gameStartRequests, 0);
        // The loop below indexes both games by the same number, so differing counts have to stop
        // the test here.
        ASSERT_EQ(app.info.GetPlayerCount(), before.GetPlayerCount());
        for (uint32_t i = 0; i < before.GetPlayerCount(); ++i) {
            EXPECT_EQ(app.info.GetPlayerConst(i).type, before.GetPlayerConst(i).type) << i;
            EXPECT_EQ(app.info.GetPlayerConst(i).name, before.GetPlayerConst(i).name) << i;
            EXPECT_EQ(app.info.GetPlayerConst(i).team, before.GetPlayerConst(i).team) << i;
        }
        form.reset();
    }
}

TEST_F(GameSetupFormTest, ReasonCodesMapToTheirTexts)
{
    struct Case {
        uint32_t reason, text;
    };
    // Up to code 15 the text is 1909 plus the code, for example 11 gives 1920. From 16 to 19 it is
    // 1910 plus the code, so 16 gives 1926 and text 1925 is passed over. Code 0 and the codes from
    // 20 on that are tried here fall back to 1909.
    const Case cases[] = {{0, 1909},  {1, 1910},  {11, 1920}, {15, 1924}, {16, 1926},
                          {17, 1927}, {18, 1928}, {19, 1929}, {20, 1909}, {99, 1909}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(GameSetupForm::StartReasonText(c.reason), c.text);
    }
}

TEST_F(GameSetupFormTest, TheSkirmishStartButtonStartsTheBattleAtOnce)
{
    Open<SkirmishSetupForm>();
    ChooseMap(kFourPlaces);
    Step(600, 0.6f);
    ASSERT_TRUE(Shown("btnStart"));
    Click("btnStart");
    EXPECT_EQ(app.gameStartRequests, 1);
    // A negative countdown means that none is running. A skirmish goes to the battle without one,
    // where a network game counts from 6.
    EXPECT_LT(form->GetCountdown(), 0.0f);
    // The start named the computers and left the screens to the battle.
    for (uint32_t i = 1; i < app.info.GetPlayerCount(); ++i) EXPECT_FALSE(app.info.GetPlayerConst(i).name.empty());
    EXPECT_FALSE(Active(SkirmishSetupForm::kScreenName));
}

TEST_F(GameSetupFormTest, TheNetworkCountdownAnnouncesEachSecondAndStartsAfterZero)
{
    FormLobby& lobby = lanLobby;
    HostLanGame(lobby);
    // The clock moves on but the frame has no length; the countdown then begins at exactly 6
    // seconds.
    Step(600, 0.0f);
    Click("btnStart");
    EXPECT_FLOAT_EQ(form->GetCountdown(), 6.0f);
    EXPECT_TRUE(Shown("lblCountDown"));
    // Disabled while the countdown runs, so a second click cannot begin another start.
    EXPECT_FALSE(W("btnStart")->enabled);
    // Frames of a quarter second: the label shows the whole seconds left at
    // once, and a chat line goes out each time the number drops.
    Step(250, 0.25f);
    EXPECT_EQ(Localizer::LocString2String(LocString(W("lblCountDown")->text)), "6");
    // Begins at 1 for the frame just stepped. The limit of 100 ends the loop if the countdown
    // should never finish.
    int frames = 1;
    while (form->GetCountdown() >= 0.0f && frames < 100) {
        Step(250, 0.25f);
        ++frames;
    }
    // Seconds left are rounded up, so 5.75 is announced as 6 and 5.0 as 5. The first line goes out
    // in the first frame, and the line for 0 when the countdown stands at exactly zero.
    const std::vector<std::string> expected = {
        "The game starts in 6...", "The game starts in 5...", "The game starts in 4...", "The game starts in 3...",
        "The game starts in 2...", "The game starts in 1...", "The game starts in 0..."};
    EXPECT_EQ(lobby.Chat(), expected);
    // A quarter is exact in binary, so 24 frames take 6.0 to exactly 0. The start waits until the
    // value is below zero, and that takes the 25th frame.
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(std::count(lobby.codes.begin(), lobby.codes.end(), LIE_StartGame), 1);
    EXPECT_FALSE(Shown("lblCountDown"));
}

TEST_F(GameSetupFormTest, APlayerLeavingDuringTheCountdownCancelsIt)
{
    FormLobby& lobby = lanLobby;
    HostLanGame(lobby);
    Step(600, 0.0f);
    Click("btnStart");
    const std::u16string hostName = app.info.GetPlayerConst(0).name;
    // Leaves the countdown at 5.5 seconds, well under way when the guest goes.
    Step(500, 0.5f);
    // The guest leaves: a network game without another machine's player
    // cannot start.
    app.info.ResetPlayer(1, T::Missing);
    // No lobby event tells the form about the guest. It finds the change itself when it looks at
    // the game again during the next update.
    Step(500, 0.5f);
    // Below zero again means stopped, although about five seconds were left. LIE_StartGame tells
    // this apart from a finished countdown: it was not sent.
    EXPECT_LT(form->GetCountdown(), 0.0f);
    EXPECT_FALSE(Shown("lblCountDown"));
    EXPECT_TRUE(W("btnStart")->enabled);
    // Calling back() on an empty vector is undefined, so this one has to stop the test.
    ASSERT_FALSE(lobby.Chat().empty());
    EXPECT_EQ(lobby.Chat().back(), "The start was cancelled: the game changed.");
    EXPECT_EQ(std::count(lobby.codes.begin(), lobby.codes.end(), LIE_StartGame), 0);
    // The slots the start touched are back (the host's name; the open place
    // keeps what the lobby made of it).
    EXPECT_EQ(app.info.GetPlayerConst(0).name, hostName);
    EXPECT_EQ(app.info.GetPlayerConst(1).type, T::Missing);
}

TEST_F(GameSetupFormTest, EscapeClosesThePopupFirstThenLeavesWhereEachVariantSays)
{
    // The options popup takes the first Escape.
    Open<SkirmishSetupForm>();
    ChooseMap(kFourPlaces);
    form->OnGameOptionsButton();
    ASSERT_TRUE(form->IsOptionsPopupOpen());
    EXPECT_TRUE(Escape());
    EXPECT_FALSE(form->IsOptionsPopupOpen());
    EXPECT_TRUE(Active(SkirmishSetupForm::kScreenName));
    EXPECT_TRUE(Escape());
    EXPECT_FALSE(Active(SkirmishSetupForm::kScreenName));
    EXPECT_TRUE(Active("MainMenu"));
    // Leaving the form also gives up the game that was set up, not just the screen.
    EXPECT_EQ(app.info.GetGameType(), GameType::None);

    struct Case {
        const char* what;
        std::function<void()> open;
        bool host;
        std::vector<const char*> after;
    };
    // The network variants need a lobby. With one already in place the direct connection form does
    // not make its own.
    app.lobby = &lanLobby;
    const Case cases[] = {
        {"skirmish", [this] { Open<SkirmishSetupForm>(); }, true, {"MainMenu"}},
        {"LAN", [this] { Open<LanSetupForm>(); }, true, {"LanJoinMenu"}},
        {"online host", [this] { Open<GameSpySetupForm>(); }, true, {"GamespyLobby"}},
        {"online client", [this] { Open<GameSpySetupForm>(); }, false, {"GameSpyJoinMenu"}},
        {"direct connection", [this] { Open<DirectConnectionSetupForm>(); }, true, {"MainMenu", "MultiplayerMenu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        // Set after opening, because the online form leaves for a different screen as host than as
        // client.
        form->GetStrategy().SetHost(c.host);
        // No map has been chosen, so a host's map list is still open. Without a game, Escape
        // leaves the form at once instead of closing the list first.
        EXPECT_TRUE(Escape());
        EXPECT_FALSE(Active(screen));
        // The direct connection variant has two screens to return to, and both must be active
        // together.
        for (const char* next : c.after) EXPECT_TRUE(Active(next)) << next;
        form.reset();
    }
}

TEST_F(GameSetupFormTest, TheDirectConnectionFormMakesItsLobbyOnce)
{
    // With no lobby in the application the form has to ask for one when it opens.
    app.lobby = nullptr;
    Open<DirectConnectionSetupForm>();
    EXPECT_EQ(app.created, std::vector<int32_t>{Lobby::kDirectConnection});
    ASSERT_NE(app.owned, nullptr);
    EXPECT_EQ(std::count(app.owned->codes.begin(), app.owned->codes.end(), LIE_Initialise), 1);
    // Showing the form a second time finds the lobby already there: it is neither made nor
    // initialised again, which would lose an existing connection.
    DeactivateScreenByName(screen);
    ActivateScreenByName(screen, 0);
    EXPECT_EQ(app.created.size(), 1u);
    EXPECT_EQ(std::count(app.owned->codes.begin(), app.owned->codes.end(), LIE_Initialise), 1);
    // The form is dropped before the pointer is cleared, so it can still leave the lobby as a
    // listener.
    form.reset();
    app.lobby = nullptr;
}

// Rules without a tutorial: the sample mod's otherwise.
class NoTutorialServices final : public GameInfoServices {
public:
    RaceInterface* GetRaceInterface() override { return &races; }
    NullRaces races;
};

TEST_F(GameSetupFormTest, TheTutorialButtonShowsOnlyWhenTheRulesHaveATutorial)
{
    // The tutorial button opens this screen, which the fixture does not load itself.
    ASSERT_NE(LoadOrCreateScreen("PlayTutorialBox"), nullptr);
    NoTutorialServices noTutorial;
    struct Case {
        const char* what;
        // Null puts back the default services, which are those of the sample mod.
        GameInfoServices* services;
        bool shown;
    };
    const Case cases[] = {{"the sample mod's tutorial", nullptr, true}, {"rules without one", &noTutorial, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the form opens, because the button's state is checked straight after opening
        // without any step in between.
        GameInfoServices::Set(c.services);
        Open<SkirmishSetupForm>();
        EXPECT_EQ(Shown("btnTutorial"), c.shown);
        EXPECT_EQ(W("btnTutorial")->enabled, c.shown);
        if (c.shown) {
            Click("btnTutorial");
            EXPECT_TRUE(Active("PlayTutorialBox"));
        }
        form.reset();
        // Must happen before noTutorial goes out of scope, since the services are held by pointer.
        // The form is dropped first, while the rules it was opened with are still set.
        GameInfoServices::Set(nullptr);
    }
}

// Each set-up screen file, read on its own (binding would make a missing
// widget): every widget the form, its groups and (on the network screens)
// the strategy's chat panels bind, of the kind they bind it as.
TEST(GameSetupScreenFiles, EachScreenFileHoldsTheWidgetsItsFormBinds)
{
    using K = UI::WidgetKind;
    struct Need {
        std::string name;
        K kind;
    };
    // What the four screens have in common: the form's own buttons, the map list and its details,
    // the options popup, the team mode and the player list.
    std::vector<Need> common = {
        {"btnMapName", K::Button},
        {"btnCancel", K::Button},
        {"btnAccept", K::Button},
        {"btnStart", K::Button},
        {"grpOptionsButton", K::Generic},
        {"btnGameOptions", K::Button},
        {"lblCountDown", K::TextLabel},
        {"txtMapName", K::TextLabel},
        {"lblMapDesc", K::TextListBox},
        {"lblMaxPlayers", K::TextLabel},
        {"lblMapSize", K::TextLabel},
        {"artMapPicture", K::ArtLabel},
        {"grpMapList", K::Generic},
        {"lstBoxMaps", K::TextListBox},
        {"grpGameOptionsText", K::Generic},
        {"lstWinConditionsRead", K::TextListBox},
        {"grpOptionsPopup", K::Generic},
        {"lstWinConditions", K::CustomListBox},
        {"btnOptionsAccept", K::Button},
        {"btnSetDefault", K::Button},
        {"lblTeamMode", K::TextLabel},
        {"comboBoxTeamMode", K::TextComboBox},
        {"btnNumTeams_2", K::RadioButton},
        {"btnNumTeams_3", K::RadioButton},
        {"btnNumTeams_4", K::RadioButton},
        {"grpPlayerList", K::Generic},
        {"lstBoxPlayers", K::CustomListBox},
    };
    // Ten numbered rows, counted from 1, for both the read-only options and the popup. The option
    // groups bind the same ten.
    for (int n = 1; n <= 10; ++n) {
        common.push_back({"lblOptionRead_" + std::to_string(n), K::TextLabel});
        common.push_back({"lblOptionReadValue_" + std::to_string(n), K::TextLabel});
        common.push_back({"lblOption_" + std::to_string(n), K::TextLabel});
        common.push_back({"cmdOption_" + std::to_string(n), K::TextComboBox});
    }
    const std::vector<Need> chat = {
        {"btnChatSourceToggle", K::Button},      {"lstGameChatDisplay", K::TextListBox},
        {"txtGameChatEntry", K::EditText},       {"btnGameSend", K::Button},
        {"lstLobbyChatDisplay", K::TextListBox}, {"txtLobbyChatEntry", K::EditText},
        {"btnLobbyChatMode", K::TextComboBox},   {"btnLobbySend", K::Button},
    };
    struct Case {
        const char* screen;
        std::vector<Need> extra;
    };
    // The online screen has the chat panels of the other network screens and a logo besides.
    std::vector<Need> online = chat;
    online.push_back({"artGameSpyLogo", K::ArtLabel});
    // The skirmish screen has no chat, but the tutorial and load buttons, which are not asked of
    // the network screens.
    const Case cases[] = {
        {SkirmishSetupForm::kScreenName, {{"btnTutorial", K::Button}, {"btnLoad", K::Button}}},
        {LanSetupForm::kScreenName, chat},
        {DirectConnectionSetupForm::kScreenName, chat},
        {GameSpySetupForm::kScreenName, online},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        std::ifstream file(std::string(GRAVETIDE_DATA_DIR "/Engine/Data/art/ui/screens/") + c.screen + ".lua");
        ASSERT_TRUE(file.good());
        std::stringstream text;
        text << file.rdbuf();
        // Built on its own and not through the screen manager, so no form is bound to it and just
        // what the file describes can be found.
        UI::Screen built(c.screen);
        std::string fault;
        // The count of widgets must be above zero, and the fault text must stay empty as well: a
        // file could give some widgets and still report a fault.
        ASSERT_GT(UI::BuildScreenFromText(built, text.str(), c.screen, &fault), 0u);
        EXPECT_EQ(fault, "");
        std::vector<Need> needs = common;
        needs.insert(needs.end(), c.extra.begin(), c.extra.end());
        for (const Need& need : needs) {
            const UI::Widget* widget = built.FindWidget(need.name.c_str());
            // A missing widget ends the whole test, because the next line reads its kind; a wrong
            // kind is reported and the search goes on.
            ASSERT_NE(widget, nullptr) << need.name;
            EXPECT_EQ(widget->GetKind(), need.kind) << need.name;
        }
        // The row templates the player list and the win-condition list copy.
        const UI::Widget* players = built.FindWidget("lstBoxPlayers");
        ASSERT_FALSE(players->rowTemplates.empty());
        // The first template is compared with the constant the player list group uses, so renaming
        // a row in the file or in the code alone fails here.
        EXPECT_EQ(players->rowTemplates.front().name, PlayerListGroup::kRowTemplate);
        const UI::Widget* wins = built.FindWidget("lstWinConditions");
        ASSERT_FALSE(wins->rowTemplates.empty());
        EXPECT_EQ(wins->rowTemplates.front().name, GameOptionsEditGroup::kWinConditionRow);
    }
}

} // namespace
