// The in-game user interface holder: the load screen's states, the start
// button and the game screen's status text.
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraNIS.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/NISletFade.h"
#include "Engine/Plat/Input.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GUI/GameLoadScreenForm.h"
#include "Src/GameObj/GUI/GameOverlayForm.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GUI/PauseDialogForm.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/GUI/MiniMap.h"
#include "Src/GameObj/GUI/ChatWidget.h"
#include "Src/GameObj/GameObjChat.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Holds a GameUI whose start callback counts in m_starts. gtest makes a new fixture for each test,
// so the holder and the count start afresh, while the screen manager and the cursor are shared and
// are put back in TearDown.
class GameUITest : public ::testing::Test {
protected:
    // The holder goes first, as its forms work on screens the manager owns. The load screen hides
    // the cursor, so it is shown again in case a test ended before that happened.
    void TearDown() override
    {
        m_ui.reset();
        UI::ScreenManager::i().UnloadAllScreens();
        Plat::Input::ShowCursor();
    }

    // Checks the screen and then the widget, and falls back to a shared placeholder, so that a
    // failed lookup is reported without a null being followed.
    static UI::Widget& WidgetOf(const char* screen, const char* name)
    {
        UI::Screen* s = UI::ScreenManager::i().FindScreen(screen);
        EXPECT_NE(s, nullptr);
        UI::Widget* w = s ? s->FindWidget(name) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        static UI::Widget missing("missing", UI::WidgetKind::Generic);
        return w ? *w : missing;
    }
    static UI::Widget& Load(const char* name) { return WidgetOf(GameLoadScreenForm::kScreenName, name); }
    static UI::Widget& Game(const char* name) { return WidgetOf(GameScreen::kScreenName, name); }
    // Formats the expected text the same way for any id, so the tests compare texts without
    // needing to know what the loaded language makes of them.
    static std::u16string Text(uint32_t id) { return Localizer::FormatText(id).text; }

    // Declared before m_ui, so it outlives the holder whose callback writes to it.
    int m_starts = 0;
    std::unique_ptr<GameUI> m_ui = std::make_unique<GameUI>([this] { ++m_starts; });
};

// The start button is offered in a single step that swaps the bar and the message for the button
// and brings the cursor back. Until then both ways to start, a click and Enter, have to be
// refused, since the game is still loading.
TEST_F(GameUITest, LoadScreenGoesFromProgressToTheStartButton)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    m_ui->SetLoadProgress(0.5f); // no load screen yet: nothing
    m_ui->CreateLoadScreen();
    ASSERT_NE(m_ui->GetLoadScreen(), nullptr);
    EXPECT_TRUE(screens.IsScreenActive("GameLoadScreen"));
    EXPECT_EQ(screens.GetActivationType("GameLoadScreen"), 1);
    EXPECT_FALSE(Load("btnStart").visible);
    EXPECT_FALSE(Load("btnStart").enabled);
    EXPECT_EQ(Load("txtMessage").text, Text(1861));
    EXPECT_FALSE(Plat::Input::IsCursorVisible());

    // Progress is held within 0 and 1: 1.5 becomes 1, -1 becomes 0 and 0.25 passes unchanged.
    for (const auto& [given, shown] : {std::pair{0.25f, 0.25f}, std::pair{1.5f, 1.0f}, std::pair{-1.0f, 0.0f}}) {
        SCOPED_TRACE(given);
        m_ui->SetLoadProgress(given);
        EXPECT_EQ(m_ui->GetLoadScreen()->GetLoadProgress(), shown);
    }
    m_ui->ShowLoadWaitingText();
    EXPECT_EQ(Load("txtMessage").text, Text(1860));

    // Neither the button nor Enter starts the game before it is offered.
    UI::Screen* screen = screens.FindScreen("GameLoadScreen");
    EXPECT_FALSE(screen->ClickButton("btnStart"));
    Plat::InputEvent enter;
    enter.kind = Plat::InputEventKind::Press;
    enter.state = 1;
    enter.key = Plat::InputKey::Enter;
    // Goes through the manager and not the form, so it shows that Enter is not used by the active
    // screen.
    EXPECT_FALSE(screens.HandleInput(enter));
    EXPECT_EQ(m_starts, 0);

    // The button becomes visible and enabled together; ClickButton refused it while it was
    // disabled.
    m_ui->ShowLoadStartButton();
    EXPECT_TRUE(Load("btnStart").visible);
    EXPECT_TRUE(Load("btnStart").enabled);
    EXPECT_FALSE(Load("loadProgress").visible);
    EXPECT_FALSE(Load("txtMessage").visible);
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    EXPECT_TRUE(screen->ClickButton("btnStart"));
    EXPECT_EQ(m_starts, 1);
    // The same Enter event is now used and runs the same callback as the click, which brings the
    // count to 2.
    EXPECT_TRUE(screens.HandleInput(enter));
    EXPECT_EQ(m_starts, 2);

    m_ui->CloseLoadScreen();
    EXPECT_EQ(m_ui->GetLoadScreen(), nullptr);
    EXPECT_FALSE(screens.IsScreenActive("GameLoadScreen"));
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    m_ui->CloseLoadScreen(); // none: nothing
    // With the load screen gone this has nothing to act on and must simply return, like the second
    // close before it.
    m_ui->ShowLoadStartButton();
}

// Opening again without closing must not keep the offered button, or the player could start a game
// that is still loading.
TEST_F(GameUITest, ALoadScreenOpenedAgainStartsOver)
{
    m_ui->CreateLoadScreen();
    m_ui->ShowLoadStartButton();
    m_ui->CreateLoadScreen();
    EXPECT_FALSE(Load("btnStart").enabled);
    EXPECT_TRUE(Load("loadProgress").visible);
    EXPECT_EQ(m_ui->GetLoadScreen()->GetLoadProgress(), 0.0f);
    EXPECT_TRUE(UI::ScreenManager::i().IsScreenActive("GameLoadScreen"));
}

// Messages are kept in a stack and the game screen shows the last one. Removing it brings back the
// one below, and the line is hidden when the stack is empty.
TEST_F(GameUITest, StatusTextsStackOnTheGameScreen)
{
    m_ui->ShowStatusMessage(1750); // no game screen: nothing
    EXPECT_FALSE(m_ui->HasGameScreen());
    EXPECT_EQ(m_ui->GetGameScreen(), nullptr);
    EXPECT_EQ(m_ui->GetCameraController(), nullptr);

    m_ui->CreateGameScreens();
    ASSERT_TRUE(m_ui->HasGameScreen());
    // The two getters give the same object, one as the interface the holder shares and one as the
    // GameScreen itself.
    EXPECT_EQ(m_ui->GetGameScreen(), m_ui->GetScreen());
    EXPECT_FALSE(Game("txtBuildNum").visible);

    m_ui->ShowStatusMessage(1750);
    m_ui->ShowStatusMessage(1751);
    EXPECT_EQ(Game("txtSystemMessage").text, Text(1751));
    EXPECT_TRUE(Game("txtSystemMessage").visible);
    EXPECT_TRUE(m_ui->RemoveStatusMessage(1751));
    EXPECT_EQ(Game("txtSystemMessage").text, Text(1750));
    // The id is no longer on the stack, so the answer is false and the text below, 1750, stays in
    // view.
    EXPECT_FALSE(m_ui->RemoveStatusMessage(1751));
    EXPECT_TRUE(Game("txtSystemMessage").visible);
    EXPECT_TRUE(m_ui->RemoveStatusMessage(1750));
    EXPECT_FALSE(Game("txtSystemMessage").visible);

    GameScreen& screen = *m_ui->GetScreen();
    screen.ShowStatusMessage(LocString(u"a"), LocString(u"b"), LocString(u"c"));
    EXPECT_EQ(Game("txtSystemMessage3").text, u"c");
    m_ui->ShowStatusMessage(1752); // one line: the sub-lines are emptied
    EXPECT_EQ(Game("txtSystemMessage2").text, u"");
    // Empties the whole stack at once, so no older message such as "a" comes back as it would
    // after a removal.
    m_ui->ClearStatusMessage();
    EXPECT_TRUE(screen.GetStatusMessages().empty());
    EXPECT_EQ(Game("txtSystemMessage").text, u"");
    EXPECT_FALSE(Game("txtSystemMessage").visible);
}

// The same calls are made without a game screen and then with one, because a game may end when its
// screens are not there.
TEST_F(GameUITest, TheGamesEndStatesReachTheGameScreen)
{
    // No game screen: nothing, and no crash.
    m_ui->ShowStatusLines(1755, 1762, 1763);
    m_ui->SetObserverMode(true);
    m_ui->ReleaseWorldViewLock();
    m_ui->ShowStatusText(u"won");

    m_ui->CreateGameScreens();
    GameScreen& screen = *m_ui->GetScreen();
    m_ui->ShowStatusLines(1755, 1762, 1763);
    EXPECT_EQ(Game("txtSystemMessage").text, Text(1755));
    EXPECT_EQ(Game("txtSystemMessage2").text, Text(1762));
    EXPECT_EQ(Game("txtSystemMessage3").text, Text(1763));
    // Takes a finished text where the calls above take ids. It replaces the main line, though the
    // earlier message was not removed first.
    m_ui->ShowStatusText(u"Victory");
    EXPECT_EQ(Game("txtSystemMessage").text, u"Victory");
    EXPECT_TRUE(Game("txtSystemMessage").visible);

    EXPECT_FALSE(screen.IsObserverMode());
    m_ui->SetObserverMode(true);
    EXPECT_TRUE(screen.IsObserverMode());
    m_ui->SetObserverMode(false);
    EXPECT_FALSE(screen.IsObserverMode());

    // Two locks and three releases: the count goes 2, 1, 0 and stays at 0. Below zero, a later
    // lock would be swallowed.
    screen.LockWorldView();
    screen.LockWorldView();
    m_ui->ReleaseWorldViewLock();
    EXPECT_EQ(screen.GetWorldViewLockCount(), 1);
    m_ui->ReleaseWorldViewLock();
    m_ui->ReleaseWorldViewLock(); // never below none
    EXPECT_EQ(screen.GetWorldViewLockCount(), 0);
}

// The cinematics advance with the interface's frame once the game screen
// exists (a fade of one second, half-way after half a second).
TEST_F(GameUITest, TheCinematicsAdvanceWithTheGameScreensFrame)
{
    // The manager is created before the fade and destroyed after the screens that drive it.
    NISletAnimManager::Create();
    FadeAnim* fade = FadeAnim::Create();
    ASSERT_NE(fade, nullptr);
    fade->SetDuration(1.0f);
    fade->SetStartAlpha(0.0f);
    fade->SetEndAlpha(1.0f);
    ASSERT_TRUE(fade->Play(NISletPlayRequest{}));
    m_ui->Update(true, 0.5f); // no game screen yet: nothing moves
    m_ui->CreateGameScreens();
    m_ui->Update(true, 0.5f);
    m_ui->Update(true, 0.5f);
    // The two frames add up to a full second, yet the alpha is half-way and not 1: one of them
    // moves the fade and the other does not.
    EXPECT_NEAR(fade->GetAlpha(), 0.5f, 1e-4f);
    m_ui->DestroyGameScreens();
    NISletAnimManager::Destroy();
}

// The ping target handed out by the holder is a way to the main minimap's list, so an added ping
// is found there under the same id. It is null without a game screen and has to be asked for again
// when the screens are remade.
TEST_F(GameUITest, TheGameObjectsPingsGoToTheGameScreensMinimap)
{
    EXPECT_EQ(m_ui->GetMinimapPings(), nullptr);
    m_ui->CreateGameScreens();
    MinimapPingTarget* pings = m_ui->GetMinimapPings();
    ASSERT_NE(pings, nullptr);
    const int32_t id = pings->AddPing(3.0f, 4.0f, -1.0f, "ping.tga");
    const PingList& list = *m_ui->GetScreen()->GetMainMinimap()->GetPings();
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetPing(0).GetID(), id);
    pings->RemovePing(id);
    EXPECT_EQ(list.GetCount(), 0u);
    m_ui->DestroyGameScreens();
    EXPECT_EQ(m_ui->GetMinimapPings(), nullptr);
}

// Two orders matter here. Handlers are handed over in one order and sorted by their order value
// into the frame's order: NISletAnimHandler is handed over 19th but runs 4th, and SkyHandler goes
// from 3rd to 14th. Since equal values keep their order of registration, moving a registration can
// change the frame too.
TEST_F(GameUITest, TheGameScreensWorldViewPassesLiveWithIt)
{
    // SimVis has to exist before the screens, because the world view adds its handlers to it as
    // the screens are made.
    ASSERT_TRUE(SimVis::Create(false));
    m_ui->CreateGameScreens();
    std::vector<std::string> names;
    SimVis::Instance()->GetHandlerNames(names);
    // The frame order that the registrations and the sort by order value
    // give (equal values in the order of registration).
    EXPECT_EQ(names, (std::vector<std::string>{"EnviroHandler",
                                               "TerrainHandler",
                                               "SkyHandlerStencil",
                                               "NISletAnimHandler",
                                               "TerrainOverlayHandler",
                                               "TerrainDecoratorHandler",
                                               "markers_handler",
                                               "zarvgroups_handler",
                                               "AnimatorHandler",
                                               "GhostHandler",
                                               "PersistentBodiesHandler",
                                               "ShadowHandler",
                                               "OceanHandler",
                                               "SkyHandler",
                                               "FXHandler",
                                               "LightManagerHandler",
                                               "BandBoxHandler",
                                               "DecoratorHandler",
                                               "CLHandler",
                                               "BuildingDecoratorHandler",
                                               "SoundHandler",
                                               "BoundVolumeHandler"}));
    // The order they are handed to SimVis in, before its sort.
    std::vector<std::string> registered;
    // Read from the world view itself, whose list keeps the order of handing over and is not
    // touched by the sort.
    for (const SimVisHandler* handler : m_ui->GetScreen()->GetWorldView().GetHandlers()) {
        registered.push_back(handler->GetName());
    }
    EXPECT_EQ(registered, (std::vector<std::string>{"EnviroHandler",
                                                    "SkyHandlerStencil",
                                                    "SkyHandler",
                                                    "TerrainHandler",
                                                    "TerrainOverlayHandler",
                                                    "AnimatorHandler",
                                                    "GhostHandler",
                                                    "ShadowHandler",
                                                    "FXHandler",
                                                    "LightManagerHandler",
                                                    "DecoratorHandler",
                                                    "TerrainDecoratorHandler",
                                                    "BuildingDecoratorHandler",
                                                    "BandBoxHandler",
                                                    "CLHandler",
                                                    "OceanHandler",
                                                    "markers_handler",
                                                    "zarvgroups_handler",
                                                    "NISletAnimHandler",
                                                    "PersistentBodiesHandler",
                                                    "SoundHandler",
                                                    "BoundVolumeHandler"}));
    EXPECT_TRUE(SimVis::Instance()->FindHandler("TerrainHandler")->IsEnabled());
    // The debug views and the overlay wait to be switched on.
    for (const char* off : {"TerrainOverlayHandler", "markers_handler", "zarvgroups_handler", "BoundVolumeHandler"}) {
        // These handlers are registered like the rest, but stay off until something enables them.
        EXPECT_FALSE(SimVis::Instance()->FindHandler(off)->IsEnabled()) << off;
    }
    m_ui->DestroyGameScreens();
    EXPECT_FALSE(m_ui->HasGameScreen());
    // The vector still holds the 22 names from before, so an empty result also shows that
    // GetHandlerNames replaces what it is given.
    SimVis::Instance()->GetHandlerNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(UI::ScreenManager::i().FindScreen("GameScreen"), nullptr);
    SimVis::Destroy();
}

// Notes the device's depth states it is drawn with.
class DepthNotingHandler final : public SimVisHandler {
public:
    // The order value of 5 places it among the other handlers; the test does not depend on where.
    DepthNotingHandler() : SimVisHandler("DepthNoting", 5.0f) {}
    // Reads the device at the moment of drawing. The world view sets the depth states before and
    // restores them after, so reading them later would miss the change.
    void Render(const SimVisFrameContext& context) override
    {
        ++renders;
        depthFunc = vxGetDepthFunc();
        depthWrite = vxGetDepthWrite();
        sawCamera = context.camera != nullptr && context.frustum != nullptr;
    }
    int renders = 0;
    int32_t depthFunc = -1;
    bool depthWrite = false;
    bool sawCamera = false;
};

// The depth write flag is off before the draw, on while handlers run and off again after it. The
// world view must leave the device as it found it, since the widgets around it are drawn with the
// states set there.
TEST_F(GameUITest, TheWorldViewDrawsTheWorldThroughItsWidgetAndPutsTheDepthStatesBack)
{
    vx::DriverDesc desc;
    // No picture is looked at, so the Null driver is enough; the test needs a device that
    // remembers its states.
    desc.name = "Null";
    ASSERT_TRUE(vxOpenDevice(&desc));
    ASSERT_TRUE(SimVis::Create(false));
    DepthNotingHandler handler;
    SimVis::Instance()->AddHandler(&handler);
    m_ui->CreateGameScreens();
    // Puts values of the test's own on the device, so that the checks after the draw can tell
    // restored states from ones the view left behind.
    vxSetDepthFunc(4);
    vxSetDepthWrite(false);

    // The widget library draws the world view through its render handler.
    UI::Widget& view = Game(GameScreen::kDefaultWorldViewName);
    EXPECT_EQ(view.GetKind(), UI::WidgetKind::Custom);
    ASSERT_TRUE(view.HasRender());
    // Draws as the widget library would, so the path from the widget's render handler through
    // SimVis to the handler is covered.
    view.FireRender();
    EXPECT_EQ(handler.renders, 1);
    EXPECT_EQ(handler.depthFunc, SimVisWidget::kDepthLessEqual);
    EXPECT_TRUE(handler.depthWrite);
    EXPECT_TRUE(handler.sawCamera);
    EXPECT_EQ(vxGetDepthFunc(), 4);
    EXPECT_FALSE(vxGetDepthWrite());

    // A hidden world view is not drawn.
    view.visible = false;
    view.FireRender();
    EXPECT_EQ(handler.renders, 1);

    m_ui->DestroyGameScreens();
    // SimVis was given the address of a local object, so it is taken out before either of them
    // goes.
    SimVis::Instance()->RemoveHandler(&handler);
    SimVis::Destroy();
    vxDestroyDevice();
    vxResetState();
}

// A game may be given up while it loads. Taking down the game screens then takes the load screen
// along, leaving no active screen, and a late progress report does nothing.
TEST_F(GameUITest, DestroyingTheScreensDuringLoadingClosesTheLoadScreen)
{
    m_ui->CreateLoadScreen();
    m_ui->CreateGameScreens();
    m_ui->DestroyGameScreens();
    EXPECT_EQ(m_ui->GetLoadScreen(), nullptr);
    EXPECT_TRUE(UI::ScreenManager::i().GetActiveScreenNames().empty());
    m_ui->SetLoadProgress(1.0f);
}

// The game's chat reaches a game screen made before or after it is given,
// and leaves with it.
TEST_F(GameUITest, TheGameScreenShowsTheGamesChat)
{
    GameObjChat chat(u"Me", 0, 0);
    // Given before there is a game screen, so the holder has to remember it and pass it on when
    // the screens are made.
    m_ui->SetChat(&chat);
    m_ui->CreateGameScreens();
    ASSERT_NE(m_ui->GetScreen()->GetChatWidget(), nullptr);
    EXPECT_EQ(chat.GetObserverCount(), 1u);
    chat.ShowSystemMessage(u"Player left");
    EXPECT_EQ(m_ui->GetScreen()->GetChatWidget()->GetData().recentLines.GetItemCount(), 1);
    // The old screen must stop observing as it goes: if it did not, the count would be 2 here and
    // a dead widget would be told of new lines.
    m_ui->CreateGameScreens(); // a new screen takes the chat over
    EXPECT_EQ(chat.GetObserverCount(), 1u);
    // Ends the chat's use while it still exists. The chat is local to the test and goes before the
    // fixture's holder does.
    m_ui->SetChat(nullptr);
    EXPECT_EQ(m_ui->GetScreen()->GetChatWidget(), nullptr);
    EXPECT_EQ(chat.GetObserverCount(), 0u);
}

// The rules reach the chat through the UI interface, on the widgets they name.
TEST_F(GameUITest, TheRulesDriveTheChatThroughTheirInterface)
{
    // The chat has to live until SetChat(nullptr) at the end of the test, because the screen's
    // chat widget observes it.
    GameObjChat chat(u"Me", 0, 0);
    m_ui->SetChat(&chat);
    m_ui->CreateGameScreens();
    // Taken as a UIInterface, the form in which the rules get the game screen, so each call below
    // goes through the interface.
    UIInterface& rules = *m_ui->GetScreen();
    rules.BindChat("lstRulesChat");
    rules.BindChatHistory("lstRulesHistory", "frmRulesHistory");
    // Found under the name the rules chose, so the history is bound to that widget and not to a
    // fixed one.
    EXPECT_NE(UI::ScreenManager::i().FindWidget(GameScreen::kScreenName, "lstRulesHistory"), nullptr);
    Player player(0);
    player.SetName(u"Me");
    rules.AddChatMessage(&player, u"hello", 0);
    // A message without a player is dropped: two were added and the list holds one.
    rules.AddChatMessage(nullptr, u"nobody", 0);
    EXPECT_EQ(m_ui->GetScreen()->GetChatWidget()->GetData().recentLines.GetItemCount(), 1);
    EXPECT_FALSE(rules.IsChatInputOpen());
    rules.OpenChatInput(true);
    EXPECT_TRUE(rules.IsChatInputOpen());
    rules.CloseChatInput();
    EXPECT_FALSE(rules.IsChatInputOpen());
    rules.ShowChatHistory(true);
    EXPECT_TRUE(rules.IsChatHistoryShown());
    // The history's state and the widget's visibility are checked together, since the first could
    // change without the second.
    EXPECT_TRUE(Game("lstRulesHistory").visible);
    rules.ShowChatHistory(false);
    EXPECT_FALSE(rules.IsChatHistoryShown());
    EXPECT_TRUE(rules.Reserved13());
    m_ui->SetChat(nullptr);
}

// A rules' game UI that notes the notices and intel lines it is given.
class NotingRulesUI final : public GameUIInterface {
public:
    void OnEntityCreated(Entity*) override {}
    void OnSquadCreated(Squad*) override {}
    void Initialize(int32_t, CommandInterface*, void*, void*, void*, void*, void*, void*, void*, const char*,
                    const GameUIPlaybackInfo&) override
    {}
    void Shutdown() override {}
    void SaveState(Chunky&) override {}
    void LoadState(Chunky&) override {}
    void SetLocalPlayer(Player*, bool, int32_t) override {}
    void OnCinematic(bool started) override { calls.push_back(started ? "cinematic" : "cinematic over"); }
    void OnFocusLost() override { calls.push_back("focus lost"); }
    void OnInputDisabled(bool disabled) override { calls.push_back(disabled ? "input off" : "input on"); }
    // Answers from a flag that a test may change at any time, which shows whether the rules are
    // asked anew for each line.
    bool ShowsIntelEvents() override { return showsIntel; }
    // The text is narrowed by copying each unit into a char, which keeps it readable for the plain
    // ASCII lines used here.
    void ShowIntelEvent(const char* portrait, const LocString& text) override
    {
        calls.push_back(std::string("show ") + portrait + " " + std::string(text.text.begin(), text.text.end()));
    }
    void HideIntelEvent() override { calls.push_back("hide"); }
    // Notes every key it is offered but claims usedKey alone, so a test can tell an event that was
    // offered from one that was used.
    bool HandleInput(const Plat::InputEvent& event) override
    {
        calls.push_back("key " + std::to_string(event.key));
        return event.key == usedKey;
    }

    bool showsIntel = false;
    int32_t usedKey = 0;
    std::vector<std::string> calls;
};

// Runs the path from the screen's hooks through the holder to the rules. The input notices lie
// between the cinematic ones, and a nested lock adds nothing.
TEST_F(GameUITest, TheGameScreensNoticesReachTheRulesInOrder)
{
    NotingRulesUI rules;
    // Set before CreateScreens, so the rules are in place when the screens are made.
    m_ui->SetRulesUI(&rules);
    m_ui->CreateScreens();
    GameScreen& screen = *m_ui->GetScreen();
    // With no length, one Update ends each glide, so the four cinematic notices need just two
    // frames.
    screen.SetLetterboxDuration(0.0f);
    screen.SetMode(UIInterface::kModeCinematic);
    screen.Update(0.1f);
    screen.SetMode(UIInterface::kModeNormal);
    screen.Update(0.1f);
    screen.OnTopMost(false);
    screen.DisableInput(true, false);
    screen.DisableInput(true, false); // nested: no second notice
    screen.DisableInput(false, false);
    screen.DisableInput(false, false);
    // Six screen calls after the focus loss and layouts leave seven notices: the second lock and
    // its release are missing, as the count went 1, 2, 1, 0.
    EXPECT_EQ(rules.calls, (std::vector<std::string>{"cinematic", "input off", "input on", "cinematic over",
                                                     "focus lost", "input off", "input on"}));
    m_ui.reset(); // before the rules
}

// The screen returns the rules' own answer. Both keys reach them, 'H' as 72 and 'J' as 74, but one
// is claimed.
TEST_F(GameUITest, WhatTheWorldViewLeavesIsOfferedToTheRulesWhoseAnswerCounts)
{
    NotingRulesUI rules;
    rules.usedKey = 'H';
    m_ui->SetRulesUI(&rules);
    m_ui->CreateScreens();
    Plat::InputEvent event;
    event.kind = Plat::InputEventKind::Press;
    event.key = 'H';
    EXPECT_TRUE(m_ui->GetScreen()->OfferInputToRules(event));
    event.key = 'J';
    EXPECT_FALSE(m_ui->GetScreen()->OfferInputToRules(event));
    EXPECT_EQ(rules.calls, (std::vector<std::string>{"key 72", "key 74"}));
    // The rules are local to the test, so the holder that points to them is destroyed first.
    m_ui.reset();
}

// Who shows a line depends on two things: what the rules answer to ShowsIntelEvents and whether
// the normal layout is on. If either is missing, the rules hear of neither the show nor the hide.
TEST_F(GameUITest, RulesThatShowIntelLinesGetThoseQueuedInTheNormalLayout)
{
    NotingRulesUI rules;
    m_ui->SetRulesUI(&rules);
    // The frame clock stands at 0, so no line can reach its end by itself and StopIntelEvents is
    // what ends them.
    m_ui->SetIntelClock([] { return 0; }, [] { return 10.0f; });
    m_ui->CreateScreens();
    rules.showsIntel = true;
    m_ui->QueueIntelEvent("sergeant", 999001, "", 0);
    m_ui->QueueIntelEvent("scout", 999002, "", 0);
    m_ui->StopIntelEvents();
    EXPECT_EQ(rules.calls, (std::vector<std::string>{"show sergeant Intel event text '999001' not found", "hide"}));
    // Queued outside the normal layout, or to rules that leave the lines
    // to the program, the line is not theirs.
    rules.calls.clear();
    m_ui->GetScreen()->SetMode(UIInterface::kModeNoHud);
    m_ui->QueueIntelEvent("sergeant", 999001, "", 0);
    m_ui->StopIntelEvents();
    m_ui->GetScreen()->SetMode(UIInterface::kModeNormal);
    // Set after the screens were made and still obeyed, so the answer is asked for when a line
    // starts.
    rules.showsIntel = false;
    m_ui->QueueIntelEvent("sergeant", 999001, "", 0);
    m_ui->StopIntelEvents();
    EXPECT_TRUE(rules.calls.empty());
    m_ui.reset();
}

// The level found before the first line is put back after the last. Lines that follow each other
// must not take the lowered level for the player's own, or the effects would stay at 0.25.
TEST_F(GameUITest, SpeechSetsTheEffectsLevelWhileItPlaysWhenTheTimingFileNamesOne)
{
    m_ui->SetIntelClock([] { return 0; }, [] { return 10.0f; });
    se::Interface::SetCategoryLevel(se::Category::Effects, 0.75f);
    m_ui->QueueIntelEvent("sergeant", 999001, "", 0); // no level named: left alone
    EXPECT_EQ(se::Interface::GetCategoryLevel(se::Category::Effects), 0.75f);
    m_ui->StopIntelEvents();

    SpeechTiming timing;
    // Any level in the file switches this on; without one, as in the first part, the effects are
    // not touched.
    timing.globalSfxVolume = 0.25f;
    m_ui->SetSpeechTiming(timing);
    m_ui->QueueIntelEvent("sergeant", 999001, "", 0);
    m_ui->QueueIntelEvent("scout", 999002, "", 0);
    EXPECT_EQ(se::Interface::GetCategoryLevel(se::Category::Effects), 0.25f);
    // Frame 1000 is far past the first line's end at frame 25, so the next Update moves on to the
    // second line.
    m_ui->SetIntelClock([] { return 1000; }, [] { return 10.0f; });
    m_ui->Update(true, 0.1f); // the first ends, the second plays
    EXPECT_EQ(m_ui->GetIntelEventCount(), 1u);
    EXPECT_EQ(se::Interface::GetCategoryLevel(se::Category::Effects), 0.25f);
    m_ui->StopIntelEvents();
    // 0.75 and not 0.25: the second line started while the level was lowered and did not overwrite
    // the remembered one.
    EXPECT_EQ(se::Interface::GetCategoryLevel(se::Category::Effects), 0.75f);
    // The levels are global, so the one this test changed is set for the tests that follow.
    se::Interface::SetCategoryLevel(se::Category::Effects, 1.0f);
}

// The game camera takes its attributes from a file chosen by the detail level, and the holder then
// adds it and its companions to the camera manager. The test reads values back from both ends to
// show that they share the same attributes.
TEST_F(GameUITest, TheGameScreensBringTheCamerasFromTheCameraFile)
{
    // Low detail, 0, picks the low file; -1 and 1 both get the high one.
    for (const auto& [detail, file] : {std::pair{-1, "DATA:Camera_High.lua"}, std::pair{1, "DATA:Camera_High.lua"},
                                       std::pair{0, "DATA:Camera_Low.lua"}}) {
        SCOPED_TRACE(detail);
        EXPECT_STREQ(GameUI::CameraFileFor(detail), file);
    }
    TempFolder data("gameuicam");
    data.Write("Camera_High.lua", "DistMax = 400\nFieldOfView = 60\nClipNear = 2\n");
    // Makes "DATA:" lead to the temporary folder, so the holder reads this test's camera file. The
    // alias is global and is removed by the same name at the end.
    ASSERT_TRUE(FilePath::AddAlias("Data", "gameuicam", 100, FilePathHD::Create(data.Path().string().c_str(), 1)));
    // The manager and the effects are there before the screens, which add their cameras to the one
    // and set up the other.
    ra::CameraManager::Create();
    CameraEffects::Create();
    m_ui->CreateGameScreens();
    ASSERT_NE(m_ui->GetCameraCL(), nullptr);
    EXPECT_EQ(m_ui->GetCameraController(), static_cast<CameraInterface*>(m_ui->GetCameraCL()));
    CameraGamePan* pan = m_ui->GetCameraGamePan();
    ASSERT_NE(pan, nullptr);
    EXPECT_FLOAT_EQ(pan->GetAttributes().Get(CamAttr_DistMax), 400.0f);
    // Weights are looked up by the key made from the input's name. Both are 1 here, so the
    // following camera and the shake count in full.
    EXPECT_FLOAT_EQ(pan->GetWeight(KeyFromName("CameraFollowEntity")), 1.0f);
    EXPECT_FLOAT_EQ(pan->GetWeight(KeyFromName("CameraEventShake")), 1.0f);
    EXPECT_EQ(m_ui->GetCameraCL()->GetGamePan(), pan);
    // Blend 500, the animator camera path 200, the cinematic camera and
    // follow 150, game camera 100, shake 0.
    ra::CameraManager& manager = *ra::CameraManager::Instance();
    ASSERT_EQ(manager.GetInputCount(), 6u);
    ASSERT_NE(CameraNISManager::Instance(), nullptr);
    EXPECT_EQ(CameraNISManager::Instance()->GetGamePan(), pan);
    // Inputs are sorted from the highest priority down: 500, 200, 150, 150, 100, 0. The game
    // camera's 100 is the fifth, index 4.
    EXPECT_EQ(manager.GetInput(4), pan);
    EXPECT_EQ(manager.GetBaseInput(), pan);
    EXPECT_FLOAT_EQ(CameraEffects::Instance()->GetShake()->GetCamera().fov, pan->GetCamera().fov);
    // The near plane of 2 is ClipNear from the file, so the effects' cameras start from the game
    // camera's lens.
    EXPECT_FLOAT_EQ(CameraEffects::Instance()->GetBlend()->GetCamera().near, 2.0f);
    // The default view over the origin, at once.
    EXPECT_FLOAT_EQ(pan->GetCurrentDistance(), 30.0f);
    // With no effect or cinematic running, the manager's result has to be the game camera's view
    // unchanged.
    manager.Update(0.1f);
    EXPECT_EQ(manager.GetCamera().view, pan->GetCamera().view);

    // Started just to be cut off: taking down the screens must end a shake that still has time to
    // run.
    CameraEffects::Instance()->GetShake()->AddShake(1.0f, {0.0f, 0.0f, 0.0f}, 1.0f, 10.0f, 1.0f);
    m_ui->DestroyGameScreens();
    EXPECT_EQ(m_ui->GetCameraController(), nullptr);
    EXPECT_EQ(CameraNISManager::Instance(), nullptr);
    // The blend and the shake remain, as they belong to CameraEffects, which is destroyed after
    // this.
    EXPECT_EQ(manager.GetInputCount(), 2u);
    EXPECT_FALSE(CameraEffects::Instance()->GetShake()->IsActive());
    CameraEffects::Destroy();
    ra::CameraManager::Destroy();
    FilePath::RemoveAlias("Data", "gameuicam");
}

// The cameras and controllers are made before the screens that use them and are taken down after
// the game screen, in reverse order. The observer gets one text per step, with a minus sign for
// taking down.
TEST_F(GameUITest, ScreensComeAfterTheirCamerasAndControllersAndGoBeforeThem)
{
    std::vector<std::string> order;
    // The observer is shared by all holders and writes to a local vector, so it is cleared before
    // the test returns.
    GameUI::SetLifecycleObserver([&](const std::string& what) { order.push_back(what); });
    TempFolder data("gameuiorder");
    data.Write("Camera_High.lua", "DistMax = 400\n");
    ASSERT_TRUE(FilePath::AddAlias("Data", "gameuiorder", 100, FilePathHD::Create(data.Path().string().c_str(), 1)));
    ra::CameraManager::Create();
    CameraEffects::Create();
    m_ui->CreateGameScreens();
    EXPECT_TRUE(UI::ScreenManager::i().FindScreen("PauseDialog") != nullptr);
    m_ui->GetScreen()->ShowPauseDialog();
    // The manager carries out activations on Flush, so the state is read after it.
    UI::ScreenManager::i().Flush();
    EXPECT_EQ(UI::ScreenManager::i().GetActivationType("PauseDialog"), 0);
    // The dialogs' forms come with their screens: Resume closes the pause
    // dialog.
    EXPECT_NE(m_ui->GetPauseDialog(), nullptr);
    EXPECT_NE(m_ui->GetPlayerLagForm(), nullptr);
    EXPECT_NE(m_ui->GetMessageBox(), nullptr);
    // The click closes the dialog because its form is attached to the screen; the bare screen
    // would have no one to handle Resume.
    EXPECT_TRUE(UI::ScreenManager::i().FindScreen("PauseDialog")->ClickButton("btnResume"));
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive("PauseDialog"));
    m_ui->DestroyGameScreens();
    EXPECT_EQ(m_ui->GetPauseDialog(), nullptr);
    EXPECT_EQ(m_ui->GetPlayerLagForm(), nullptr);
    m_ui->DestroyGameScreens(); // nothing left to take down
    GameUI::SetLifecycleObserver({});
    // One set of minus entries, though DestroyGameScreens ran twice: the second call found nothing
    // to take down.
    EXPECT_EQ(order, (std::vector<std::string>{"cameras", "controllers", "screen GameScreen", "screen SubtitleScreen",
                                               "screen PauseDialog", "screen PlayerLag", "screen MessageBox",
                                               "screen LoadGamePopup", "screen OptionsPopup", "-screen GameScreen",
                                               "-controllers", "-cameras"}));
    CameraEffects::Destroy();
    ra::CameraManager::Destroy();
    FilePath::RemoveAlias("Data", "gameuiorder");
}

// The load and save pop-up comes from the registered maker with the other
// dialogs and goes before them; without a maker there is none.
TEST_F(GameUITest, TheLoadSavePopupComesFromItsMakerWithTheDialogs)
{
    // Lives outside the pop-up, so the deletion can still be counted after the object is gone.
    struct Calls {
        int made = 0;
        int deleted = 0;
    } calls;
    // Counts in its constructor and destructor, which shows who owns the pop-up: the holder makes
    // it with the screens and deletes it with them.
    class CountedPopup final : public GameUILoadSavePopup {
    public:
        explicit CountedPopup(Calls& calls) : m_calls(calls) { ++m_calls.made; }
        ~CountedPopup() override { ++m_calls.deleted; }
        void ShowLoad(int32_t) override {}
        void ShowSave(int32_t, std::function<void()>) override {}

    private:
        Calls& m_calls;
    };
    TempFolder data("gameuiloadsave");
    data.Write("Camera_High.lua", "DistMax = 400\n");
    ASSERT_TRUE(FilePath::AddAlias("Data", "gameuiloadsave", 100, FilePathHD::Create(data.Path().string().c_str(), 1)));
    ra::CameraManager::Create();
    CameraEffects::Create();
    m_ui->CreateGameScreens();
    EXPECT_EQ(m_ui->GetLoadSavePopup(), nullptr) << "no maker: no pop-up";
    // Taken down so that the next CreateGameScreens starts afresh and asks the maker that is set
    // below.
    m_ui->DestroyGameScreens();

    GameUI::SetLoadSavePopupMaker([&calls] { return std::make_unique<CountedPopup>(calls); });
    m_ui->CreateGameScreens();
    EXPECT_NE(m_ui->GetLoadSavePopup(), nullptr);
    EXPECT_EQ(calls.made, 1);
    m_ui->DestroyGameScreens();
    EXPECT_EQ(m_ui->GetLoadSavePopup(), nullptr);
    EXPECT_EQ(calls.deleted, 1);
    // The maker is shared and refers to the local counts, so it is cleared before they go.
    GameUI::SetLoadSavePopupMaker({});
    CameraEffects::Destroy();
    ra::CameraManager::Destroy();
    FilePath::RemoveAlias("Data", "gameuiloadsave");
}

// The pause dialog's Save and Load open the load and save pop-up with the
// game's list; the pop-up's `closed` after a save closes it and the dialog.
TEST_F(GameUITest, ThePauseDialogOpensTheLoadSavePopup)
{
    // Keeps the list numbers and the `closed` callback outside the pop-up, so the test can run the
    // callback later, as a finished save would.
    struct Opened {
        std::vector<std::string> calls;
        std::function<void()> closed;
    } opened;
    class RecordingPopup final : public GameUILoadSavePopup {
    public:
        explicit RecordingPopup(Opened& opened) : m_opened(opened) {}
        void ShowLoad(int32_t list) override { m_opened.calls.push_back("load " + std::to_string(list)); }
        // Activates the pop-up's screen as well, because the test then checks that `closed` takes
        // that screen away.
        void ShowSave(int32_t list, std::function<void()> closed) override
        {
            m_opened.calls.push_back("save " + std::to_string(list));
            m_opened.closed = std::move(closed);
            UI::ScreenManager::i().ActivateScreen(GameUI::kLoadGamePopupName, 0);
        }

    private:
        Opened& m_opened;
    };
    RecordingApplication app;
    GameInfo mission;
    mission.SetGameType(GameType::SinglePlayer);
    GameObj game;
    game.SetGameInfo(&mission);
    // The dialog's actions work on the running game, which they reach through the application. It
    // points to a local object and is set back to null at the end.
    app.runningGame = &game;
    GameUI::SetLoadSavePopupMaker([&opened] { return std::make_unique<RecordingPopup>(opened); });
    m_ui->CreateGameScreens();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.ActivateScreen(GameUI::kPauseDialogName, 0);
    screens.Flush();
    ASSERT_NE(m_ui->GetPauseDialog(), nullptr);
    // Loading and saving are called one after the other on the form itself, without a click, so
    // the order of the recorded calls is fixed.
    m_ui->GetPauseDialog()->OnLoad();
    m_ui->GetPauseDialog()->OnSave();
    screens.Flush();
    EXPECT_EQ(opened.calls, (std::vector<std::string>{"load 0", "save 0"}));
    ASSERT_TRUE(opened.closed);
    EXPECT_TRUE(screens.IsScreenActive(GameUI::kLoadGamePopupName));
    // Run after the Flush that made the pop-up active. It closes two screens, and the next Flush
    // carries that out.
    opened.closed();
    screens.Flush();
    EXPECT_FALSE(screens.IsScreenActive(GameUI::kLoadGamePopupName));
    EXPECT_FALSE(screens.IsScreenActive(GameUI::kPauseDialogName));
    m_ui->DestroyGameScreens();
    GameUI::SetLoadSavePopupMaker({});
    app.runningGame = nullptr;
}

// A folder comes from outside the program and becomes part of a file path, so whatever could lead
// out of the sound folder is refused: a part that is exactly "..", a colon, or a separator at the
// start.
TEST(GameUIIntelTest, SoundFoldersStayUnderTheSoundFolder)
{
    struct Case {
        const char* folder;
        const char* path; // null: refused
    };
    // An empty folder gets the standard speech folder, and a trailing separator is not doubled. In
    // "..x/y.." the dots belong to longer names, so it is accepted; "a\\..\\b" shows that a
    // backslash separates parts just as a slash does.
    const Case cases[] = {
        {"", "Data:Sound/speech/nis/42"},
        {"mission1", "Data:Sound/mission1/42"},
        {"mission1/", "Data:Sound/mission1/42"},
        {"a\\b\\", "Data:Sound/a\\b\\42"},
        {"mission1/..", nullptr},
        {"../secret", nullptr},
        {"a\\..\\b", nullptr},
        {"Data:other", nullptr},
        {"c:/windows", nullptr},
        {"/etc", nullptr},
        {"\\share", nullptr},
        {"..x/y..", "Data:Sound/..x/y../42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::optional<std::string> path = GameUI::IntelSoundPath(c.folder, 42);
        if (c.path == nullptr) {
            EXPECT_FALSE(path.has_value());
        } else {
            EXPECT_EQ(path.value_or("refused"), c.path);
        }
    }
    // The limit itself is still accepted; one character more is not.
    EXPECT_TRUE(GameUI::IntelSoundPath(std::string(GameUI::kMaxIntelFolderLength, 'a'), 1).has_value());
    EXPECT_FALSE(GameUI::IntelSoundPath(std::string(GameUI::kMaxIntelFolderLength + 1, 'a'), 1).has_value());
    // The length is given, as the string would otherwise end at its zero byte. Such a folder is
    // refused, because a file function that takes a C string would see just "a".
    EXPECT_FALSE(GameUI::IntelSoundPath(std::string("a\0b", 3), 1).has_value());
}

TEST(GameUIIntelTest, SpeechTimeCountsWordsAfterSpacesWithinItsBounds)
{
    const SpeechTiming timing;
    std::u16string sixty = u"w";
    // Makes sixty words with 59 spaces: 59 x 0.35 = 20.65 s, which is cut to the maximum of 14.
    for (int i = 1; i < 60; ++i) sixty += u" w";
    const struct {
        std::u16string text;
        float seconds;
    } cases[] = {{u"two words", 2.5f}, {u"", 2.5f}, {sixty, 14.0f}, {u"a b c d e f g h i j k", 3.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(GameUI::EstimateSpeechTime(c.text, timing), c.seconds);
}

// The timing file is run as a script, but with no libraries and not without end. A file that fails
// part of the way gives the defaults, even for the values it set before the failure.
TEST(GameUIIntelTest, SpeechTimingComesFromADataFileThatReachesNoLibrary)
{
    TempFolder data("gameuinislet");
    data.Write("good.lua", "PHS_minSpeechTime = 1\nPHS_secsPerWord = 0.5\n");
    // os.exit would end the whole test program if the library could be reached. The value set on
    // the line before must not be taken either.
    data.Write("bad.lua", "PHS_minSpeechTime = 1\nos.exit(3)\n");
    // Has to be broken off by the loader, or the test would hang here.
    data.Write("endless.lua", "PHS_minSpeechTime = 1\nwhile true do end\n");
    const SpeechTiming good = GameUI::LoadSpeechTiming((data / "good.lua").string().c_str());
    EXPECT_EQ(good.minSpeechTime, 1.0f);
    EXPECT_EQ(good.secsPerWord, 0.5f);
    // Not set in the file, so it keeps its default of 14 while its neighbours change.
    EXPECT_EQ(good.maxSpeechTime, 14.0f);
    EXPECT_FALSE(good.HasGlobalSfxVolume());
    for (const char* name : {"bad.lua", "endless.lua", "missing.lua"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GameUI::LoadSpeechTiming((data / name).string().c_str()).minSpeechTime, 2.5f);
    }
}

// Values that are not numbers, infinite, negative or beyond an hour are
// refused one by one with a line; the others of the file are taken.
TEST(GameUIIntelTest, SpeechTimesOutsideTheirRangeKeepTheirDefaults)
{
    TempFolder data("gameuinisletrange");
    // `refused` is the number of values turned down. The infinite case has one bad and one good
    // value, so 0.5 seconds per word is taken while the maximum stays at 14. The last case holds
    // both ends of the range, 0 and 3600, and both are accepted.
    const struct {
        const char* name;
        const char* file;
        SpeechTiming expected;
        int refused;
    } cases[] = {
        {"not a number", "PHS_minSpeechTime = 0/0\nPHS_maxSpeechTime = 0/0\n", {}, 2},
        {"huge negative", "PHS_secsPerWord = -1e38\nPHS_minSpeechTime = -1e38\n", {}, 2},
        {"infinite", "PHS_maxSpeechTime = 1/0\nPHS_secsPerWord = 0.5\n", {2.5f, 14.0f, 0.5f}, 1},
        {"beyond an hour", "PHS_minSpeechTime = 4000\nSpeech_GlobalSFXVolume = -1\n", {}, 2},
        {"in range",
         "PHS_minSpeechTime = 0\nPHS_maxSpeechTime = 3600\nSpeech_GlobalSFXVolume = 0.5\n",
         {0.0f, 3600.0f, 0.35f, 0.5f},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data.Write("nislet.lua", c.file);
        // Made anew for each case, so it holds the lines of this load and the count does not
        // include earlier ones.
        db::CaptureSink sink;
        const SpeechTiming timing = GameUI::LoadSpeechTiming((data / "nislet.lua").string().c_str());
        EXPECT_EQ(timing.minSpeechTime, c.expected.minSpeechTime);
        EXPECT_EQ(timing.maxSpeechTime, c.expected.maxSpeechTime);
        EXPECT_EQ(timing.secsPerWord, c.expected.secsPerWord);
        EXPECT_EQ(timing.globalSfxVolume, c.expected.globalSfxVolume);
        int refused = 0;
        // Counts the lines by their start and by the words "is kept", so other messages written
        // during the load do not disturb the number.
        for (const std::string& line : sink.Texts())
            refused += line.rfind("GAME -- '", 0) == 0 && line.find("is kept") != std::string::npos;
        EXPECT_EQ(refused, c.refused);
    }
}

// A line without a sound is timed from its text, and its end is kept as a frame of the world's
// clock. The next line starts when Update finds that frame reached.
TEST_F(GameUITest, IntelEventsWithoutASoundRunOneAfterAnotherOnTheWorldsFrames)
{
    int32_t frame = 100;
    m_ui->SetIntelClock([&] { return frame; }, [] { return 10.0f; });
    m_ui->QueueIntelEvent("portrait", 999001, "", 0);
    // The folder is refused as a path, yet the event is queued and timed like the first one:
    // losing the sound does not lose the line.
    m_ui->QueueIntelEvent("portrait", 999002, "../escape", 0);
    EXPECT_TRUE(m_ui->IsIntelEventPlaying());
    EXPECT_TRUE(m_ui->IsIntelEventQueued(999002));
    EXPECT_FALSE(m_ui->IsIntelEventQueued(5));
    EXPECT_EQ(m_ui->GetIntelText().text, u"Intel event text '999001' not found");
    // Five words after spaces: 1.75 s, below the 2.5 s minimum: 25 frames.
    EXPECT_EQ(m_ui->GetIntelEndFrame(), 125);
    // One frame before the end both events are still there; at frame 125 exactly the first one
    // goes.
    frame = 124;
    m_ui->Update(true, 0.1f);
    EXPECT_EQ(m_ui->GetIntelEventCount(), 2u);
    frame = 125;
    m_ui->Update(true, 0.1f);
    EXPECT_EQ(m_ui->GetIntelEventCount(), 1u);
    // The second text has the same number of words, so it also gets 25 frames, counted from frame
    // 125 when it started.
    EXPECT_EQ(m_ui->GetIntelEndFrame(), 150);
    m_ui->StopIntelEvents();
    EXPECT_FALSE(m_ui->IsIntelEventPlaying());
    EXPECT_EQ(m_ui->GetIntelEndFrame(), GameUI::kNoEndFrame);
    EXPECT_TRUE(m_ui->GetIntelText().text.empty());

    // A clock near its end, or a rate beyond reason, keeps the end frame in range.
    for (float fps : {1.0e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(fps);
        // Five frames below kNoEndFrame, so even the shortest line of 25 frames at 10 frames a
        // second would pass it. The end must not wrap round to an earlier frame nor equal
        // kNoEndFrame, which means that no line is playing.
        frame = GameUI::kNoEndFrame - 5;
        m_ui->SetIntelClock([&] { return frame; }, [fps] { return fps; });
        m_ui->QueueIntelEvent("portrait", 999003, "", 0);
        EXPECT_GE(m_ui->GetIntelEndFrame(), frame);
        EXPECT_LT(m_ui->GetIntelEndFrame(), GameUI::kNoEndFrame);
        m_ui->StopIntelEvents();
    }
}

// Without rules that show intel lines, the program puts them on its own overlay. The overlay
// follows the queue: the next line replaces the last one, and it closes once there is nothing
// left.
TEST_F(GameUITest, IntelLinesTheRulesDoNotShowGoOnTheOverlayUntilTheyEnd)
{
    m_ui->CreateScreens();
    GameOverlayForm* overlay = m_ui->GetOverlay();
    ASSERT_NE(overlay, nullptr);
    int32_t frame = 0;
    m_ui->SetIntelClock([&] { return frame; }, [] { return 10.0f; });
    m_ui->QueueIntelEvent("portraits/scout", 999001, "", 0);
    m_ui->QueueIntelEvent("portraits/chief", 999002, "", 0);
    UI::ScreenManager::i().Flush();
    EXPECT_TRUE(overlay->IsShown());
    // Looks the widget up on each call, so each check reads the text as it stands then.
    auto subtitle = [] { return WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kSubtitleName).text; };
    EXPECT_EQ(subtitle(), u"Intel event text '999001' not found\n");
    EXPECT_EQ(WidgetOf(GameOverlayForm::kScreenName, GameOverlayForm::kIconName).textures[UI::kTextureNormal],
              "portraits/scout");
    // The first line runs from frame 0 for 25 frames, so it ends here and the next Update brings
    // the second.
    frame = 25;
    m_ui->Update(true, 0.1f);
    EXPECT_EQ(subtitle(), u"Intel event text '999002' not found\n") << "the next line replaces the first";
    // A line still counts as queued while it is playing, not just while it waits.
    EXPECT_TRUE(overlay->IsSpeechQueued(999002));
    // The overlay lies over the game screen, whose keys still work: escape
    // stops the speech.
    ASSERT_EQ(UI::ScreenManager::i().GetCurrentScreen(), overlay->GetScreen());
    Plat::InputEvent escape;
    escape.kind = Plat::InputEventKind::Press;
    escape.key = Plat::InputKey::Escape;
    // Sent to the manager, whose current screen is the overlay, so a true result shows that the
    // key went on to the game screen below.
    EXPECT_TRUE(UI::ScreenManager::i().HandleInput(escape));
    EXPECT_FALSE(m_ui->IsIntelEventPlaying());
    EXPECT_EQ(subtitle(), u"");
    EXPECT_FALSE(overlay->IsSpeechQueued(999002));
    // Stopping the speech empties the subtitle at once, but the overlay closes in the manager's
    // next frame, hence the Update and the Flush.
    UI::ScreenManager::i().Update(0.1f);
    UI::ScreenManager::i().Flush();
    EXPECT_FALSE(overlay->IsShown()) << "nothing left to show";
    m_ui->DestroyScreens();
    EXPECT_EQ(m_ui->GetOverlay(), nullptr);
}

// A current profile whose "Controls" table the test fills.
class ProfileServices final : public GameInfoServices {
public:
    // Gives out a table owned by this object, so the holder reads from and writes to the same
    // profile the test looks at.
    LuaConfig* GetCurrentProfileConfig() override { return &profile; }
    LuaConfig profile{"profile"};
};

// Controls are taken from the profile one by one. A value that is missing or out of range gives
// way to its default, and that default is written back so the profile is complete afterwards.
TEST_F(GameUITest, TheGameCameraTakesTheProfilesControls)
{
    struct Case {
        const char* name;
        const char* scrollRate; // Lua text, or null for none
        const char* invertPan;
        float rate;
        bool pan, declination;
    };
    // A scroll rate of 3.5 is refused and becomes 1, while invertPan beside it is still read.
    // invertDeclination is set in none of the cases, so its true comes from the default.
    const Case cases[] = {
        {"set", "2.5", "false", 2.5f, false, true},
        {"missing", nullptr, nullptr, 1.0f, true, true},
        {"out of range", "3.5", "true", 1.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileServices services;
        services.profile.PushTable("Controls");
        // A null leaves the entry out of the table altogether, which is not the same as an entry
        // with a default value.
        if (c.scrollRate) services.profile.SetNumber("scrollRate", std::stod(c.scrollRate));
        if (c.invertPan) services.profile.SetBoolean("invertPan", std::string(c.invertPan) == "true");
        services.profile.PopTable();
        // Set before the screens are made, since that is when the game camera reads its controls.
        GameInfoServices::Set(&services);
        ra::CameraManager::Create();
        m_ui->CreateGameScreens();
        CameraGamePan* pan = m_ui->GetCameraGamePan();
        ASSERT_NE(pan, nullptr);
        EXPECT_FLOAT_EQ(pan->GetScrollRate(), c.rate);
        EXPECT_EQ(pan->GetInvertPan(), c.pan);
        EXPECT_EQ(pan->GetInvertDeclination(), c.declination);
        // What was missing or refused is written back with its default.
        services.profile.PushTable("Controls");
        EXPECT_DOUBLE_EQ(services.profile.GetNumber("scrollRate"), c.rate);
        EXPECT_TRUE(services.profile.GetBoolean("invertDeclination"));
        services.profile.PopTable();
        m_ui->DestroyGameScreens();
        ra::CameraManager::Destroy();
        // The services are local to this pass of the loop, so the global pointer to them is
        // cleared before they go.
        GameInfoServices::Set(nullptr);
    }
}

// GameUIHolder makes its objects through a registered factory, so its users need not know GameUI.
// The start callback has to come through the factory to the load screen's button.
TEST(GameUIHolderTest, TheRegisteredFactoryMakesHoldersWhoseButtonCallsBack)
{
    // Clears any factory left from elsewhere; without one, Create gives null and does not fail.
    GameUIHolder::SetFactory({});
    EXPECT_EQ(GameUIHolder::Create([] {}), nullptr);

    GameUIHolder::SetFactory(
        [](std::function<void()> onStart) { return std::make_unique<GameUI>(std::move(onStart)); });
    bool started = false;
    std::unique_ptr<GameUIHolder> holder = GameUIHolder::Create([&started] { started = true; });
    ASSERT_NE(holder, nullptr);
    holder->CreateLoadScreen();
    holder->ShowLoadStartButton();
    EXPECT_TRUE(UI::ScreenManager::i().FindScreen("GameLoadScreen")->ClickButton("btnStart"));
    EXPECT_TRUE(started);
    // This test has no fixture, so it does the same cleaning up by hand: the holder first, then
    // the factory, the screens and the cursor.
    holder.reset();
    GameUIHolder::SetFactory({});
    UI::ScreenManager::i().UnloadAllScreens();
    Plat::Input::ShowCursor();
}

} // namespace
