// The mission-script library "lualib_quon": its registration, and its screen
// functions called from the running game's mission scripts, over a running
// game object with the real in-game interface (game screen, overlay form,
// speech queue). Frames are taken as the application takes them: the game's
// frame (which polls the scripts' waits), then the screen manager's.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Simulation/SimFactories.h"
#include "Src/GameObj/GUI/GameOverlayForm.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GUI/MovieWidget.h"
#include "Src/GameObj/tests/RunningGameRig.h"
#include "Src/Lua/ScriptLibraries.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

extern "C" {
#include <lua.h>
}

namespace {

// Opens "movies:qwymissions/nis/intro.lua" only; plays for `length` seconds.
class FakeMovie final : public MovieWidget::Player {
public:
    explicit FakeMovie(float length) : m_left(length) {}
    bool Open(const std::string& description, float) override
    {
        // The whole description has to match, so any other movie name fails to open, which lets
        // the tests provoke the "Could not start movie" error.
        return description == "movies:qwymissions/nis/intro.lua" ||
               description == "movies:qwymissions/nis/act2/intro.lua";
    }
    // Returns whether the movie goes on. A movie of 1 second updated by 0.25 has exactly 0 left
    // after the fourth update, and since 0 is not greater than 0 it ends there.
    bool Update(float dt) override { return (m_left -= dt) > 0.0f; }
    void Render(const UI::Rect2f&) override {}
    void Close() override {}

private:
    float m_left;
};

// A global number, boolean or string as text; its type's name otherwise.
std::string ValueText(LuaConfig& config, const char* name)
{
    lua_State* lua = config.GetState();
    lua_getglobal(lua, name);
    std::string text;
    switch (lua_type(lua, -1)) {
    case LUA_TBOOLEAN: text = lua_toboolean(lua, -1) ? "true" : "false"; break;
    case LUA_TNUMBER: {
        const double number = lua_tonumber(lua, -1);
        // Whole numbers lose their fraction, so a script's 1 reads "1" and not "1.000000", and
        // tests can compare with plain digits. The cast needs a value that fits into a long long.
        text = number == std::floor(number) ? std::to_string(static_cast<long long>(number)) : std::to_string(number);
        break;
    }
    case LUA_TSTRING: text = lua_tostring(lua, -1); break;
    default: text = lua_typename(lua, lua_type(lua, -1)); break;
    }
    // Popped only after the text was copied into the std::string, because a pointer from
    // lua_tostring is good only while the value stays in Lua's reach.
    lua_pop(lua, 1);
    return text;
}

bool QuonErrorEnds(const std::string& text, const std::string& end)
{
    // The length is compared first: with a text shorter than the end, the unsigned subtraction
    // would wrap around. Only the end is compared, so whatever the script state puts before the
    // message does not matter.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the library against a whole game object. The constructor installs the factory that gives
// the game a real interface, SetUp loads the strings, starts the game and creates the screens, and
// only then registers the library. Tests drive scripts through Run and Global, advance time with
// Frame, and move the speech clock separately through intelFrame.
class QuonScreenTest : public ::testing::Test {
protected:
    QuonScreenTest()
    {
        // The rig's game gets the real in-game interface.
        GameUIHolder::SetFactory([this](std::function<void()> onStart) {
            // The factory keeps a raw pointer to the interface before ownership passes to the
            // game. It is installed ahead of rig.Start(), after which SetUp expects m_ui to be
            // set.
            auto ui = std::make_unique<GameUI>(std::move(onStart));
            m_ui = ui.get();
            return std::unique_ptr<GameUIHolder>(std::move(ui));
        });
        rig.AddPlayer(1, 0);
        rig.AddSlot(PlayerType::Human, 1);
    }
    void SetUp() override
    {
        // Scripts reach these texts with a dollar sign and the id, as in '$990001', and speech
        // uses the number alone. Id 999002, which some speeches use, has no entry here.
        strings.Write("quon.loc", "990001\tHold the ford\n990002\tThe Four Rivers\n999001\tScouts report movement\n");
        m_stringTables = Localizer::ResLoadFolder(strings.Path().string().c_str());
        ASSERT_FALSE(m_stringTables.empty());
        ASSERT_TRUE(SimVis::Create(false));
        // The in-game interface finds the running world (and its units)
        // through the entity factory.
        ASSERT_TRUE(CreateEntityFactory());
        GetEntityFactory()->SetWorld(&rig.world);
        rig.Start();
        ASSERT_NE(m_ui, nullptr);
        // The screens are created explicitly after the start; the checks below make sure that the
        // screen and overlay the accessors dereference are there.
        m_ui->CreateScreens();
        ASSERT_NE(m_ui->GetScreen(), nullptr);
        ASSERT_NE(m_ui->GetOverlay(), nullptr);
        // Speech is timed by a frame number that the test sets and a rate of 10 a second. Running
        // Frame alone therefore lets no speech time pass, and intelFrame = 25 stands for 2.5
        // seconds.
        m_ui->SetIntelClock([this] { return intelFrame; }, [] { return 10.0f; });
        // The library finds the game through this pointer. A test that clears it sees how the
        // functions behave without a running game.
        rig.app.runningGame = &rig.game;
        ASSERT_TRUE(state().RegisterLibrary("lualib_quon"));
    }
    void TearDown() override
    {
        // The library leaves the script state before the game ends, and the entity factory lets go
        // of the world before it is destroyed itself.
        state().DeRegisterLibrary("lualib_quon");
        rig.app.runningGame = nullptr;
        rig.game.EndGame(true);
        GetEntityFactory()->SetWorld(nullptr);
        DestroyEntityFactory();
        // The player factory is shared between tests, so an empty one replaces the fake movie that
        // a test may have installed.
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        SimVis::Destroy();
        Localizer::ResUnload(m_stringTables);
    }

    LuaConfig& state() { return rig.world.GetZarv().GetState(); }
    ZarvEventSystem& events() { return rig.world.GetZarv().GetEventSystem(); }
    GameScreen& screen() { return *m_ui->GetScreen(); }
    GameOverlayForm& overlay() { return *m_ui->GetOverlay(); }
    // "" when the line runs, else its error.
    std::string Error(const std::string& line)
    {
        return state().RunString(line.c_str(), false) ? std::string() : state().GetLastError();
    }
    void Run(const std::string& line) { ASSERT_EQ(Error(line), ""); }
    // The value of a Lua expression as text (the state has no base library).
    std::string Global(const char* expression)
    {
        // Goes through a global because RunString hands back no value. When the expression fails,
        // Run reports it, and the text returned is whatever the global held before.
        Run(std::string("global_value = ") + expression);
        return ValueText(state(), "global_value");
    }
    void Frame(float dt = 0.25f)
    {
        // The game polls the script waits before the screens move on, so a change made by the
        // screens is seen by a wait one frame later. The default step of 0.25 is exact in binary,
        // so sums of it have no rounding error.
        rig.game.Update(true, dt);
        UI::ScreenManager::i().Update(dt);
        UI::ScreenManager::i().Flush();
    }
    static UI::Widget& WidgetOf(const char* screenName, const char* name)
    {
        UI::Widget* widget = UI::ScreenManager::i().FindWidget(screenName, name);
        EXPECT_NE(widget, nullptr) << name;
        // Stands in for a widget that was not found, so that the caller gets a usable reference
        // and the test goes on after the failure recorded above.
        static UI::Widget missing("missing", UI::WidgetKind::Generic);
        return widget ? *widget : missing;
    }

    // Forgets the blueprints a test loaded, once the world is gone.
    struct ForgetBlueprints {
        // This works through the order of the members: the first one declared is the last one
        // destroyed, so the rig with its world, whose entities point at the blueprints, is gone by
        // then. Moving it below the rig would clear the blueprints too early.
        ~ForgetBlueprints() { EntityBlueprintFactory::Instance()->Clear(); }
    } forgetBlueprints;
    TempFolder strings{"quonstrings"};
    Localizer::ResourceList m_stringTables;
    // Declared before the rig, so the libraries exist when the rig's world and its script state
    // are built, and outlast them.
    ScriptLibraries libraries;
    runninggame::Rig rig;
    GameUI* m_ui = nullptr; // the game's
    int32_t intelFrame = 0;
};

// The global names the library is expected to bind. The registration test walks this list twice,
// first for binding and then for removal, so a new function has to be added here and to the count.
const char* const kFunctionNames[] = {
    "Quon_EnableInput",         "Quon_Letterbox",
    "Quon_IsLetterboxed",       "Quon_GetMode",
    "Quon_PlaySpeech",          "Quon_PlaySquadSpeech",
    "Quon_CacheSpeech",         "Quon_UnlockInputOnLetterBox",
    "Quon_AssignHotkeySGroup",  "Quon_AssignHotkeyEGroup",
    "Misc_GetSelectedEntities", "Misc_GetSelectedSquads",
    "Misc_IsSquadSelected",     "Misc_IsEntitySelected",
    "Quon_SelectSGroup",        "Quon_SelectEGroup",
    "Quon_SelectionFocus",      "Quon_SwitchToPlayer",
    "Quon_ImageFade",           "Quon_TextTitleFade",
    "Quon_EnableSelectionUI",   "Quon_ShowSystemMessage",
    "Quon_HideSystemMessage",   "Quon_Autosave",
    "Quon_NoBuildZoneMarker",   "Quon_NoBuildZonePosition",
    "Quon_NoBuildZoneRemove",   "Misc_GetMouseOverEntity",
    "Misc_GetMouseOnTerrain",   "Misc_IsMouseOverEntity",
    "Misc_DetectMouseInput",    "Misc_DetectKeyboardInput",
    "Quon_MinimapPing",         "Quon_StopMinimapPing",
    "Quon_PlayMovie",           "Quon_CampaignNextMission",
    "Quon_SetSimRate",          "Camera_HasZoomed",
    "Camera_HasRotated",        "Camera_HasPanned",
    "Camera_HasReset",          "World_FXEvent",
    "World_FXEventSquad",       "World_FXEventLooping",
    "World_FXEventDestroy",     "World_ClearPersistentBodies",
};

TEST_F(QuonScreenTest, RegistrationBindsTheFunctionsAndConstantsAndUnregisteringClearsThem)
{
    // The fixed count catches an entry dropped from the list above, which the loops below could
    // not notice.
    ASSERT_EQ(std::size(kFunctionNames), 46u);
    for (const bool devMode : {false, true}) {
        SCOPED_TRACE(devMode ? "developer mode" : "player mode");
        // Set before the registration, because the mode decides then whether Quon_SetSimRate is
        // bound. The other functions are bound in both modes.
        rig.app.devMode = devMode;
        // A fresh world has a script state of its own, so a binding found here comes from this
        // round and not from SetUp or the round before.
        World world;
        LuaConfig& other = world.GetZarv().GetState();
        ASSERT_TRUE(other.RegisterLibrary("lualib_quon"));
        // Reads a global's type and pops it again, so that the many lookups leave the stack as
        // they found it.
        auto type = [&](const char* name) {
            lua_getglobal(other.GetState(), name);
            const std::string text = lua_typename(other.GetState(), lua_type(other.GetState(), -1));
            lua_pop(other.GetState(), 1);
            return text;
        };
        for (const char* name : kFunctionNames) {
            const bool bound = devMode || std::string(name) != "Quon_SetSimRate";
            EXPECT_EQ(type(name), bound ? "function" : "nil") << name;
        }
        EXPECT_EQ(other.GetNumber("UI_Normal"), 0.0);
        EXPECT_EQ(other.GetNumber("UI_Fullscreen"), 1.0);
        EXPECT_EQ(other.GetNumber("UI_Cinematic"), 2.0);
        other.DeRegisterLibrary("lualib_quon");
        for (const char* name : kFunctionNames) EXPECT_EQ(type(name), "nil") << name;
    }
    rig.app.devMode = false;
}

TEST_F(QuonScreenTest, ArgumentsThatDoNotReadEndTheCallWithTheirIndexAndType)
{
    // Parameters are counted from 1, and a wrong number of arguments has its own message with both
    // counts. A fraction such as 1.5 does not read as an int. A squad id that the world does not
    // know, like 777, already fails while parameter 1 is read.
    const std::pair<const char*, const char*> cases[] = {
        {"Quon_EnableInput()", "Invalid number of arguments in call to 'Quon_EnableInput': 1 expected, 0 given"},
        {"Quon_Letterbox(true, 'soon')", "Invalid parameter 2 in call to 'Quon_Letterbox': float expected"},
        {"Quon_GetMode(1)", "Invalid number of arguments in call to 'Quon_GetMode': 0 expected, 1 given"},
        {"Quon_PlaySpeech('p', 1.5, '')", "Invalid parameter 2 in call to 'Quon_PlaySpeech': int expected"},
        {"Quon_PlaySquadSpeech(777, 'b', 'p', 1, '')",
         "Invalid parameter 1 in call to 'Quon_PlaySquadSpeech': unknown expected"},
        {"Quon_CacheSpeech(1, {})", "Invalid parameter 2 in call to 'Quon_CacheSpeech': int expected"},
        {"Quon_PlayMovie({})", "Invalid parameter 1 in call to 'Quon_PlayMovie': const char* expected"},
        {"Quon_ImageFade('x', 1, nil, 1)", "Invalid parameter 3 in call to 'Quon_ImageFade': float expected"},
        {"Quon_TextTitleFade({}, 1, 1, 1)",
         "Invalid parameter 1 in call to 'Quon_TextTitleFade': std::wstring expected"},
        {"Quon_ShowSystemMessage(nil)",
         "Invalid parameter 1 in call to 'Quon_ShowSystemMessage': std::wstring expected"},
        {"Quon_EnableSelectionUI({})", "Invalid parameter 1 in call to 'Quon_EnableSelectionUI': bool expected"},
    };
    for (const auto& [call, error] : cases) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(QuonErrorEnds(Error(call), error)) << Error(call);
    }
    // A call whose arguments do not read must have no effect, so neither a wait nor a speech may
    // be left from the calls above.
    EXPECT_EQ(events().GetWaitCount(), 0u);
    EXPECT_EQ(m_ui->GetIntelEventCount(), 0u);
}

TEST_F(QuonScreenTest, WithoutARunningGameTheFunctionsAreNeutral)
{
    rig.app.runningGame = nullptr;
    EXPECT_EQ(Global("Quon_GetMode()"), "0");
    EXPECT_EQ(Global("Quon_IsLetterboxed()"), "false");
    screen().SetLetterboxDuration(5.0f);
    // Each of these calls has to run without an error, because Run expects an empty one. The
    // checks below then go through what the calls would have changed: mode, locks, messages,
    // speech, fades, waits and decorators.
    Run("Quon_Letterbox(true, 0) Quon_EnableInput(false) Quon_UnlockInputOnLetterBox() Quon_EnableSelectionUI(false)"
        " Quon_ShowSystemMessage('$990001') Quon_PlaySpeech('p', 999001, '') Quon_CacheSpeech(1, 3)"
        " Quon_ImageFade('x', 1, 0, 1) Quon_TextTitleFade('t', -1, 1, 1)");
    EXPECT_EQ(screen().GetMode(), UIInterface::kModeNormal);
    EXPECT_EQ(screen().GetInputLockCount(), 0);
    EXPECT_TRUE(screen().GetStatusMessages().empty());
    EXPECT_EQ(m_ui->GetIntelEventCount(), 0u);
    EXPECT_EQ(overlay().GetAnimCount(), 0u);
    EXPECT_EQ(events().GetWaitCount(), 0u);
    EXPECT_TRUE(SimVis::Instance()->FindHandler("DecoratorHandler")->IsEnabled());
    // No movie can start without a game's overlay.
    EXPECT_TRUE(QuonErrorEnds(Error("Quon_PlayMovie('intro')"), "Could not start movie qwymissions/nis/intro"));
}

TEST_F(QuonScreenTest, ModesInputLocksAndTheSelectionDecoratorsFollowTheScript)
{
    for (const int32_t mode : {UIInterface::kModeNoHud, UIInterface::kModeCinematic, UIInterface::kModeNormal}) {
        SCOPED_TRACE(mode);
        // With a duration of 0 the change of mode is over within the single frame that follows, so
        // the next round starts from a screen at rest.
        screen().SetLetterboxDuration(0.0f);
        screen().SetMode(mode);
        Frame();
        EXPECT_EQ(Global("Quon_GetMode()"), std::to_string(mode));
        // Only the cinematic mode counts as letterboxed; hiding the interface alone does not.
        EXPECT_EQ(Global("Quon_IsLetterboxed()"), mode == UIInterface::kModeCinematic ? "true" : "false");
    }
    EXPECT_EQ(Global("Quon_GetMode() == UI_Normal"), "true");

    // Locks nest: two off, then one release leaves input locked; the count
    // never goes below none.
    const std::pair<const char*, int32_t> locks[] = {{"Quon_EnableInput(false)", 1},
                                                     {"Quon_EnableInput(false)", 2},
                                                     {"Quon_EnableInput(true)", 1},
                                                     {"Quon_EnableInput(true)", 0},
                                                     {"Quon_EnableInput(true)", 0}};
    for (const auto& [call, count] : locks) {
        // The rows build on each other, since each count depends on the calls before it. The last
        // one releases with nothing held and must stay at 0.
        Run(call);
        EXPECT_EQ(screen().GetInputLockCount(), count) << call;
    }
    // Takes one lock again, so that the unlock below has something to release.
    Run("Quon_EnableInput(false)");
    EXPECT_EQ(screen().GetWorldViewInputMode(), GameScreen::kWorldViewInputCancelAll);
    // Unlocking on the letterbox releases that lock, and the next letterbox
    // takes none.
    Run("Quon_UnlockInputOnLetterBox()");
    EXPECT_EQ(screen().GetInputLockCount(), 0);
    Run("Quon_Letterbox(true, 0)");
    EXPECT_EQ(screen().GetMode(), UIInterface::kModeCinematic);
    EXPECT_EQ(screen().GetInputLockCount(), 0);

    SimVisHandler* decorators = SimVis::Instance()->FindHandler("DecoratorHandler");
    ASSERT_NE(decorators, nullptr);
    Run("Quon_EnableSelectionUI(false)");
    EXPECT_FALSE(decorators->IsEnabled());
    Run("Quon_EnableSelectionUI(true)");
    EXPECT_TRUE(decorators->IsEnabled());
}

TEST_F(QuonScreenTest, SystemMessagesAreLocalisedAndHidingTakesEveryCopy)
{
    auto line = []() -> UI::Widget& { return WidgetOf(GameScreen::kScreenName, "txtSystemMessage"); };
    // The line shows the newest message while older ones stay in the list. After four calls it
    // holds one "The Four Rivers" and three copies of "Hold the ford".
    Run("Quon_ShowSystemMessage('$990002')");
    for (int i = 0; i < 3; ++i) Run("Quon_ShowSystemMessage('$990001')");
    EXPECT_EQ(line().text, u"Hold the ford");
    EXPECT_EQ(screen().GetStatusMessages().size(), 4u);
    // One call removes the three copies together, and the older message beneath them comes back
    // into view.
    Run("Quon_HideSystemMessage('$990001')");
    ASSERT_EQ(screen().GetStatusMessages().size(), 1u);
    EXPECT_EQ(line().text, u"The Four Rivers");
    Run("Quon_HideSystemMessage('$990001')"); // none left: nothing
    // Text without a dollar sign is shown as it stands. Hiding '$990002' takes away the older
    // message underneath, so the line keeps the newer one, which is then the last to go.
    Run("Quon_ShowSystemMessage('plain words') Quon_HideSystemMessage('$990002')");
    EXPECT_EQ(line().text, u"plain words");
    Run("Quon_HideSystemMessage('plain words')");
    EXPECT_TRUE(screen().GetStatusMessages().empty());
    EXPECT_FALSE(line().visible);
}

TEST_F(QuonScreenTest, AnEventWaitsForTheLetterboxToStandStill)
{
    // The step is set after each call, so its value tells which of the three letterbox calls the
    // event is waiting in. The initial 0 would show an event that did not start.
    Run("step = 0\n"
        "Event_Start(function() step = 1; Quon_Letterbox(true, 2); step = 2; Quon_Letterbox(true, 5); step = 3;"
        "  Quon_Letterbox(false, 0); step = 4 end)");
    EXPECT_EQ(Global("step"), "1");
    EXPECT_EQ(screen().GetMode(), UIInterface::kModeCinematic);
    // The letterbox took an input lock by itself; the script asked for none. Leaving the letterbox
    // gives it back at the end of the test.
    EXPECT_EQ(screen().GetInputLockCount(), 1);
    // Two seconds of quarter-second frames: the event waits while the
    // letterbox moves and goes on at the first poll after it stopped.
    int frames = 0;
    // The bound of 20 frames turns a wait that does not end into a failed check instead of a test
    // that hangs.
    while (Global("step") == "1" && frames < 20) {
        Frame();
        ++frames;
        // Checked after the frame, so as long as the letterbox still moves, the poll in that frame
        // must not have let the event go on.
        if (screen().IsTransitioning()) {
            EXPECT_EQ(Global("step"), "1") << "frame " << frames;
        }
    }
    EXPECT_FALSE(screen().IsTransitioning());
    // The letterbox stops in the screen's update of frame 8, after that
    // frame's simulation step polled the waits: the event goes on in frame 9.
    EXPECT_EQ(frames, 9) << "the poll comes in the simulation step, before the screen's update";
    // Asked again for the mode it is in: nothing moves, no second lock is
    // taken, and the wait ends at the next poll.
    EXPECT_EQ(Global("step"), "2");
    // The second call asked for 5 seconds, yet the screen stands still, because it already is in
    // the cinematic mode.
    EXPECT_FALSE(screen().IsTransitioning());
    EXPECT_EQ(screen().GetInputLockCount(), 1);
    Frame();
    EXPECT_EQ(Global("step"), "3");
    // Back at once (0 seconds): the screen's update of the same frame, right
    // after the step that asked for it, ends the move; the next step's poll
    // ends the wait.
    EXPECT_FALSE(screen().IsTransitioning());
    Frame();
    EXPECT_EQ(Global("step"), "4");
    EXPECT_EQ(screen().GetMode(), UIInterface::kModeNormal);
    EXPECT_EQ(screen().GetInputLockCount(), 0);
    EXPECT_EQ(events().GetWaitCount(), 0u);
    // An error inside a resumed event does not reach Run; it lands in this log, so an empty log
    // shows that the event ran through.
    EXPECT_TRUE(rig.world.GetZarv().GetErrorLog().empty());
}

TEST_F(QuonScreenTest, AnEventWaitsUntilNoSpeechOfItsIdIsQueued)
{
    // "said" counts the speeches whose wait has ended, so it stays 0 while the first one is still
    // queued.
    Run("said = 0\n"
        "Event_Start(function() Quon_PlaySpeech('portraits/scout', 999001, ''); said = 1;"
        "  Quon_PlaySpeech('portraits/chief', 999002, 'mission1'); said = 2 end)");
    EXPECT_EQ(Global("said"), "0");
    EXPECT_EQ(WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kSubtitleName).text, u"Scouts report movement\n");
    EXPECT_EQ(WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kIconName).textures[UI::kTextureNormal],
              "portraits/scout");
    // The frame runs, but intelFrame is still 0, so for the speech no time has passed and the
    // event keeps waiting.
    Frame();
    EXPECT_EQ(Global("said"), "0");
    // Three words after spaces: the 2.5 s minimum, 25 frames at 10 a second.
    intelFrame = 25;
    // The speech leaves the queue in the screen's update, after the frame's
    // simulation step polled the waits: the event goes on in the next frame.
    Frame();
    EXPECT_EQ(Global("said"), "0");
    Frame();
    EXPECT_EQ(Global("said"), "1");
    // The first speech has left the queue and the second has entered it, so the count is 1 again
    // while the icon has already changed.
    EXPECT_EQ(m_ui->GetIntelEventCount(), 1u);
    EXPECT_EQ(WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kIconName).textures[UI::kTextureNormal],
              "portraits/chief");
    Frame();
    EXPECT_EQ(Global("said"), "1");
    // The second speech began at frame 25, so 100 gives it 7.5 seconds. Two frames are needed: the
    // screen's update drops the speech in the first, and the poll of the second resumes the event.
    intelFrame = 100;
    Frame();
    Frame();
    EXPECT_EQ(Global("said"), "2");
    EXPECT_EQ(events().GetWaitCount(), 0u);

    // A speech of the same id queued from elsewhere holds the wait too.
    Run("Event_Start(function() Quon_PlaySpeech('p', 999001, ''); said = 3 end)");
    // The wait asks whether a speech of this id is queued, not whether its own entry is. The event
    // thus stays held by this second entry after its own speech is over.
    m_ui->QueueIntelEvent("p", 999001, "", 0);
    intelFrame = 200;
    Frame();
    EXPECT_EQ(Global("said"), "2");
    intelFrame = 300;
    Frame();
    Frame();
    EXPECT_EQ(Global("said"), "3");
}

TEST_F(QuonScreenTest, ASquadSpeechTalksThroughTheFirstMemberOfTheActorsBlueprint)
{
    TempFolder data("quonblueprints");
    data.Write("officer.mgd", "blueprint = { id = 9101, name = 'quon_officer' }\n");
    data.Write("rifle.mgd", "blueprint = { id = 9102, name = 'quon_rifle' }\n");
    EntityBlueprintFactory& factory = *EntityBlueprintFactory::Instance();
    const EntityBlueprint* officer = factory.LoadBlueprint((data / "officer.mgd").string().c_str());
    const EntityBlueprint* rifle = factory.LoadBlueprint((data / "rifle.mgd").string().c_str());
    ASSERT_NE(officer, nullptr);
    ASSERT_NE(rifle, nullptr);
    SquadBlueprint squadBlueprint{7, "quon_squad"};
    std::vector<Entity*> units;
    // Entity 301 is a rifle, and 302 and 303 are officers. This order shows that the search goes
    // past a member of another blueprint and stops at the first match, 302.
    for (const auto& [id, blueprint] : {std::pair{301u, rifle}, std::pair{302u, officer}, std::pair{303u, officer}}) {
        auto entity = std::make_unique<Entity>(id, blueprint);
        // The talk animation is counted by the entity's animator, which has to be given to each
        // unit here before the test can read it.
        entity->SetAnimator(std::make_unique<EntityAnimator>(*entity));
        units.push_back(entity.get());
        rig.world.AddEntity(std::move(entity));
    }
    auto squad = std::make_unique<Squad>(60, &squadBlueprint);
    // The members are added in the order 301, 302, 303, which is what makes 302 the first officer
    // of the squad.
    for (Entity* unit : units) squad->AddEntity(*unit);
    rig.world.AddSquad(std::move(squad));
    rig.world.AddSquad(std::make_unique<Squad>(61, &squadBlueprint)); // no members

    Run("Quon_PlaySquadSpeech(60, 'quon_officer', 'portraits/officer', 999001, '')");
    EXPECT_EQ(units[0]->GetAnimator()->GetTalkCount(), 0);
    EXPECT_EQ(units[1]->GetAnimator()->GetTalkCount(), 1) << "the first officer talks";
    EXPECT_EQ(units[2]->GetAnimator()->GetTalkCount(), 0);
    // Stopping the speeches also ends the talk that went with them, so the officer's count returns
    // to 0.
    m_ui->StopIntelEvents();
    EXPECT_EQ(units[1]->GetAnimator()->GetTalkCount(), 0);

    {
        // The block limits the capture to the one call that should log the warning.
        db::CaptureSink capture;
        Run("Quon_PlaySquadSpeech(61, 'quon_officer', 'p', 999001, '')");
        EXPECT_TRUE(capture.Contains("Actor with ebp quon_officer could not be found in squad quon_squad. Talk "
                                     "animation will not be played!"));
        EXPECT_EQ(m_ui->GetIntelEventCount(), 1u) << "spoken without a talking unit";
        m_ui->StopIntelEvents();
    }
    // Here the blueprint itself is unknown, which is a script error and queues no speech. A known
    // blueprint that is missing from the squad, as above, costs only a warning and the talk
    // animation.
    EXPECT_TRUE(QuonErrorEnds(Error("Quon_PlaySquadSpeech(60, 'quon_nobody', 'p', 999001, '')"),
                              "Entity blueprint quon_nobody does not exist"));
    EXPECT_EQ(m_ui->GetIntelEventCount(), 0u);
}

// Skipping cancels the letterbox's and the speech's waits: the letterbox
// moves on and the speech stays queued, but the events go on at once.
TEST_F(QuonScreenTest, WhileSkippingSpeechSaysNothingButAnUnknownActorStillFails)
{
    // The first event waits on a speech and the second on a letterbox of 100 seconds. Neither can
    // finish within one frame, so whatever runs after them runs because of the skip.
    Run("done, heard = 0, 0\n"
        "Event_Start(function() Quon_PlaySpeech('p', 999002, ''); heard = 1 end)\n"
        "Event_Start(function() Quon_Letterbox(true, 100); Quon_PlaySpeech('p', 999001, ''); done = 1;"
        "  Quon_PlaySquadSpeech(60, 'quon_nobody', 'p', 999001, ''); done = 2 end)");
    // Squad 60 has to exist before the events go on. Otherwise the squad speech would fail on its
    // first parameter, as with squad 777 above, and not on the unknown actor.
    rig.world.AddSquad(std::make_unique<Squad>(60, nullptr));
    EXPECT_EQ(events().GetWaitCount(), 2u);
    events().SkipEvent();
    Frame();
    EXPECT_EQ(Global("heard"), "1");
    // The value 1 shows that the event got past the speech and stopped at the squad speech, whose
    // error ended the function before it could set 2.
    EXPECT_EQ(Global("done"), "1");
    EXPECT_TRUE(screen().IsTransitioning());
    EXPECT_TRUE(m_ui->IsIntelEventQueued(999002));
    EXPECT_FALSE(m_ui->IsIntelEventQueued(999001)) << "said nothing while skipping";
    EXPECT_EQ(events().GetWaitCount(), 0u);
    // The failure happened inside an event, so it is read from the world's error log and not from
    // a return value.
    const std::vector<std::string>& errors = rig.world.GetZarv().GetErrorLog();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Entity blueprint quon_nobody does not exist"), std::string::npos) << errors[0];
    // Skipping ends with the waits it was meant for, so speech in later events is heard again.
    EXPECT_FALSE(events().IsSkipping());
}

TEST_F(QuonScreenTest, AMovieHoldsItsEventUntilItEndsOrTheEventIsSkipped)
{
    // The overlay asks this factory for its player, so the test gets a fake that runs for one
    // second instead of a real movie.
    MovieWidget::SetPlayerFactory([] { return std::make_unique<FakeMovie>(1.0f); });
    Run("seen = 0\n"
        "Event_Start(function() Quon_PlayMovie('intro'); seen = 1; Quon_PlayMovie('intro'); seen = 2 end)");
    UI::Widget& movie = WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kMovieName);
    EXPECT_TRUE(movie.visible);
    int frames = 0;
    // Four frames of 0.25 use up the movie's second in the screen manager's part of the frame, and
    // the poll of the fifth lets the event go on.
    while (Global("seen") == "0" && frames < 20) {
        Frame();
        ++frames;
    }
    // It ends in the screen manager's frame after a second; the next game
    // frame resumes the event.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(Global("seen"), "1");
    EXPECT_TRUE(movie.visible) << "the second movie plays";
    // The second movie still has time left, so it can be hidden after the next frame only because
    // the skip stopped it.
    events().SkipEvent();
    Frame();
    EXPECT_EQ(Global("seen"), "2");
    EXPECT_FALSE(movie.visible) << "skipping stopped it";
    EXPECT_EQ(events().GetWaitCount(), 0u);

    // A movie started over another ends the first one's wait.
    Run("first, second = 0, 0\n"
        "Event_Start(function() Quon_PlayMovie('intro'); first = 1 end)\n"
        "Event_Start(function() Quon_PlayMovie('intro'); second = 1 end)");
    // The second movie replaced the first before this frame. The first event's wait therefore ends
    // at this poll, although neither movie has run for its full second.
    Frame();
    EXPECT_EQ(Global("first"), "1");
    EXPECT_EQ(Global("second"), "0");
    // Together with the frame above, these give the second movie more than the four updates it
    // needs, plus the poll that resumes its event.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Global("second"), "1");

    // One that cannot start says so with its path, and nothing waits.
    EXPECT_TRUE(QuonErrorEnds(Error("Quon_PlayMovie('lost')"), "Could not start movie qwymissions/nis/lost"));
    EXPECT_EQ(events().GetWaitCount(), 0u);

    // A wait the game deleted while its movie played leaves the overlay a
    // callback that reaches nothing freed.
    Run("Event_Start(function() Quon_PlayMovie('intro') end)");
    ASSERT_EQ(events().GetWaitCount(), 1u);
    // The wait is gone while its movie still plays. The five frames then let the movie reach its
    // end and report it, which must not touch the deleted wait.
    events().DestroyAllWaits();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FALSE(movie.visible);
}

// Screens taken down under waiting events (the game's end) end the waits:
// nothing is left to reach, and nothing would end them otherwise.
TEST_F(QuonScreenTest, TheWaitsEndWhenTheScreensGo)
{
    MovieWidget::SetPlayerFactory([] { return std::make_unique<FakeMovie>(1.0f); });
    Run("ended = 0\n"
        "Event_Start(function() Quon_Letterbox(true, 100); ended = ended + 1 end)\n"
        "Event_Start(function() Quon_PlaySpeech('p', 999001, ''); ended = ended + 1 end)\n"
        "Event_Start(function() Quon_PlayMovie('intro'); ended = ended + 1 end)");
    EXPECT_EQ(events().GetWaitCount(), 3u);
    // None of the three could end by itself in the single frame that follows: the letterbox needs
    // 100 seconds, the speech clock stands at 0 and the movie needs four updates. The count of 3
    // can therefore come only from the missing screens.
    m_ui->DestroyScreens();
    Frame();
    EXPECT_EQ(Global("ended"), "3");
    EXPECT_EQ(events().GetWaitCount(), 0u);
}

// Names in sub-folders of the mission's folder are names like any other;
// only those that would leave it, or overflow the path, are refused.
TEST_F(QuonScreenTest, NamesThatWouldLeaveTheirFolderOrOverflowThePathAreRefused)
{
    MovieWidget::SetPlayerFactory([] { return std::make_unique<FakeMovie>(1.0f); });
    // The folder "qwymissions/nis/" has 16 characters, so 260 - 1 - 16 = 243 remain for a movie
    // name. For images, "data:art/ui/ingame/image_fades/" has 31, which leaves 228. The cases
    // below use the longest name itself and one that is a character longer.
    const std::string longest(260 - 1 - 16, 'm');
    const std::string longestImage(260 - 1 - 31, 'i');
    struct Case {
        std::string call;
        std::string error;
    };
    // A name is refused for a leading slash or backslash, for a colon anywhere, and for ".." as a
    // whole part of the path. Dots inside a part, as in 'intro..v2', are accepted. Four
    // backslashes in this source become two in the Lua text and one in the name. Accepted names
    // fail later, at the player, with "Could not start movie", which shows that they got through
    // the check.
    const Case cases[] = {
        {"Quon_PlayMovie('../../secret')", "Movie name refused: ../../secret"},
        {"Quon_PlayMovie('act2/../../secret')", "Movie name refused: act2/../../secret"},
        {"Quon_PlayMovie('act2\\\\..\\\\..\\\\secret')", "Movie name refused: act2\\..\\..\\secret"},
        {"Quon_PlayMovie('act2/..')", "Movie name refused: act2/.."},
        {"Quon_PlayMovie('/etc/intro')", "Movie name refused: /etc/intro"},
        {"Quon_PlayMovie('\\\\intro')", "Movie name refused: \\intro"},
        {"Quon_PlayMovie('data:intro')", "Movie name refused: data:intro"},
        {"Quon_PlayMovie('c:intro')", "Movie name refused: c:intro"},
        {"Quon_PlayMovie('act2/data:intro')", "Movie name refused: act2/data:intro"},
        {"Quon_PlayMovie('nis/intro')", "Could not start movie qwymissions/nis/nis/intro"},
        {"Quon_PlayMovie('a\\\\b')", "Could not start movie qwymissions/nis/a\\b"},
        {"Quon_PlayMovie('intro..v2')", "Could not start movie qwymissions/nis/intro..v2"},
        {"Quon_PlayMovie('" + longest + "m')", "Movie name too long (244 characters, at most 243)"},
        {"Quon_PlayMovie('" + longest + "')", "Could not start movie qwymissions/nis/" + longest},
        {"Quon_ImageFade('..', 1, 1, 1)", "Image fade name refused: .."},
        {"Quon_ImageFade('/etc/passwd', 1, 1, 1)", "Image fade name refused: /etc/passwd"},
        {"Quon_ImageFade('" + longestImage + "i', 1, 1, 1)", "Image fade name too long (229 characters, at most 228)"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 60 characters, because the cases with the longest names would
        // otherwise fill the output.
        SCOPED_TRACE(c.call.substr(0, 60));
        const std::string error = Error(c.call);
        EXPECT_TRUE(QuonErrorEnds(error, c.error)) << error;
    }
    // Neither a refused name nor a movie that failed to start may leave a visible movie, a fade or
    // a wait behind.
    EXPECT_FALSE(WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kMovieName).visible);
    EXPECT_EQ(overlay().GetAnimCount(), 0u);
    EXPECT_EQ(events().GetWaitCount(), 0u);
    // The longest allowed name is accepted here. An image fade starts without an image of that
    // name being there, unlike a movie, which has to open first.
    Run("Quon_ImageFade('" + longestImage + "', 1, 1, 1)");
    EXPECT_EQ(overlay().GetAnimCount(), 1u);
    Run("Quon_ImageFade('faces/dawn', 1, 1, 1)");
    EXPECT_EQ(overlay().GetAnimCount(), 2u);
    // The fake player knows this name in a sub-folder, so the whole way from the name check to the
    // playing movie and its wait is covered.
    Run("Event_Start(function() Quon_PlayMovie('act2/intro') end)");
    EXPECT_TRUE(WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kMovieName).visible);
    EXPECT_EQ(events().GetWaitCount(), 1u);
}

TEST_F(QuonScreenTest, FadesStartOnTheOverlayWithTimesThatHold)
{
    // The middle time must be greater than zero, while the first and the last may be 0 but not
    // negative. The value 0/0 is not-a-number and is refused in each of the three places, where a
    // plain test for "less than zero" would let it pass.
    const std::pair<const char*, bool> times[] = {
        {"0, 0.5, 0", true}, {"1, 0, 1", false},   {"-1, 1, 1", false},  {"1, 1, -0.5", false},
        {"1, -1, 1", false}, {"0/0, 1, 1", false}, {"1, 0/0, 1", false}, {"1, 1, 0/0", false},
    };
    for (const auto& [args, accepted] : times) {
        SCOPED_TRACE(args);
        // The strings hold the beginning of a call up to the times, so each row runs against both
        // functions and both must accept or refuse it alike.
        for (const char* function : {"Quon_ImageFade('dawn', ", "Quon_TextTitleFade('$990002', "}) {
            const std::string error = Error(std::string(function) + args + ")");
            EXPECT_EQ(error.empty(), accepted) << function;
            if (!accepted) {
                EXPECT_TRUE(QuonErrorEnds(error, "time must be greater than zero")) << error;
            }
        }
    }
    // Only the first row is accepted, once for the image and once for the title, which makes two
    // animations.
    ASSERT_EQ(overlay().GetAnimCount(), 2u);
    UI::Widget& image = WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kImageFadeName);
    // Read before a frame has run: with a first time of 0 the image has its full alpha from the
    // start.
    EXPECT_EQ(image.textureColours[UI::kTextureNormal].a, 1.0f) << "no fade-in: full at once";
    Frame();
    EXPECT_EQ(image.textures[UI::kTextureNormal], "data:art/ui/ingame/image_fades/dawn");
    EXPECT_TRUE(image.visible);
    EXPECT_EQ(image.textureColours[UI::kTextureNormal].a, 1.0f);
    UI::Widget& title = WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kTitleFadeName);
    EXPECT_EQ(title.text, u"The Four Rivers");
    EXPECT_EQ(title.textColour, 0xFFFFFFFFu);
}

TEST_F(QuonScreenTest, CachingSpeechPreloadsEachIdOfTheRangeFromTheDefaultFolder)
{
    TempFolder data("quonsounds");
    // The files are empty, as only their being found counts here. Files 4 and 5 exist too, so
    // their absence later shows that the reversed range 5 to 3 loaded nothing.
    for (const char* id : {"3", "4", "5", "2147483647"}) data.Write(std::string("Sound/speech/nis/") + id + ".wav", "");
    ASSERT_TRUE(FilePath::AddAlias("Data", "quonsounds", 100, FilePathHD::Create(data.Path().string().c_str(), 1)));
    ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
    // The four ranges cover the edges: reversed, a single id, ids without a file, and the largest
    // int. In the last one, a loop that steps past its end before comparing would overflow.
    Run("Quon_CacheSpeech(5, 3) Quon_CacheSpeech(3, 3) Quon_CacheSpeech(9, 10) Quon_CacheSpeech(2147483647, "
        "2147483647)");
    // The sounds are gone from the disk: what the library knows is what was
    // preloaded.
    for (const char* id : {"3", "4", "5", "2147483647"})
        std::filesystem::remove(data / (std::string("Sound/speech/nis/") + id + ".wav"));
    for (const auto& [id, cached] :
         {std::pair{"3", true}, std::pair{"4", false}, std::pair{"5", false}, std::pair{"2147483647", true}}) {
        EXPECT_EQ(se::Interface::SoundPatchExists((std::string("Data:Sound/speech/nis/") + id).c_str()), cached) << id;
    }
    EXPECT_EQ(se::Interface::GetLockedResourcesInUse(), 0) << "each reference was let go";
    // The sound system and the alias are shared by the whole program, so the test takes both down
    // again itself.
    se::Interface::Shutdown();
    FilePath::RemoveAlias("Data", "quonsounds");

    // A range of billions is cut short.
    db::CaptureSink capture;
    // The range holds 4294967296 ids, one more than 32 bits can count, so both its size and the
    // loop over it need care. The warning names the range as it was asked for.
    Run("Quon_CacheSpeech(-2147483648, 2147483647)");
    EXPECT_TRUE(capture.Contains(
        "Quon_CacheSpeech: only the first 16384 of the speeches -2147483648 to 2147483647 are preloaded"));
}

} // namespace
