// The "-input" file as the process environment drives it: loaded or refused
// with its reasons, replayed once a frame before the poll (frames and
// seconds from the first frame), and summed up at the end.
#include "Src/App/AppInputFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace {

class AppInputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        ASSERT_TRUE(Plat::Input::Setup(false, 0));
    }
    void TearDown() override
    {
        Plat::Input::Shutdown();
        Plat::Time::SetClock(nullptr);
    }

    // One frame: the file's turn, then the poll; the keys pressed.
    std::vector<int32_t> Frame(AppInputFile& file)
    {
        file.BeforePoll();
        Plat::Input::Poll();
        std::vector<int32_t> keys;
        Plat::InputEvent event;
        while (Plat::Input::PopEvent(event)) {
            if (event.kind == Plat::InputEventKind::Press) keys.push_back(event.key);
        }
        return keys;
    }

    uint64_t m_nanoseconds = 5'000'000'000; // the game has run for a while
    const TempFolder m_folder{"inputfile"};
};

TEST_F(AppInputFileTest, ABadOrMissingFileIsRefusedWithItsReasons)
{
    m_folder.Write("bad.txt", "0 down a\n1 fly\n2 down\n");
    struct Case {
        std::string path;
        std::vector<std::string> lines;
    };
    const std::string bad = m_folder.File("bad.txt");
    const std::string missing = m_folder.File("missing.txt");
    const Case cases[] = {
        {bad,
         {"APP -- Input file '" + bad + "': line 2: unknown action 'fly'",
          "APP -- Input file '" + bad + "': line 3: down needs a key name"}},
        {missing, {"APP -- Input file '" + missing + "': cannot open " + missing}},
        {"", {"APP -- Input file '': -input needs the name of a file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        db::CaptureSink log;
        AppInputFile file;
        EXPECT_FALSE(file.Load(c.path));
        EXPECT_FALSE(file.IsLoaded());
        EXPECT_FALSE(file.HasLinesLeft());
        EXPECT_EQ(log.Texts(), c.lines);
        EXPECT_TRUE(Frame(file).empty());
        log.Clear();
        file.Unload(); // nothing to sum up
        EXPECT_TRUE(log.Texts().empty());
    }
}

TEST_F(AppInputFileTest, FramesAndSecondsCountFromTheFirstPolledFrame)
{
    m_folder.Write("walk.txt", "0 down a\n1 down b\n0.5s down c\n3 click left @GameScreen/missing\n4 down d\n");
    const std::string path = m_folder.File("walk.txt");
    db::CaptureSink log;
    AppInputFile file;
    ASSERT_TRUE(file.Load(path));
    EXPECT_TRUE(log.Contains("APP -- Input file '" + path + "': 5 lines to replay"));

    EXPECT_EQ(Frame(file), (std::vector<int32_t>{'A'})); // frame 0 at 5 s of running time
    m_nanoseconds += 250'000'000;
    EXPECT_EQ(Frame(file), (std::vector<int32_t>{'B'})); // frame 1, 0.25 s
    m_nanoseconds += 250'000'000;
    EXPECT_EQ(Frame(file), (std::vector<int32_t>{'C'})); // frame 2, 0.5 s
    EXPECT_TRUE(Frame(file).empty());                    // frame 3: its line aims at no widget
    log.Clear();
    file.Unload();
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"APP -- Input file '" + path + "': 4 of 5 lines replayed, 1 skipped"}));
    EXPECT_TRUE(Frame(file).empty()); // forgotten: frame 4's line never comes
}

TEST_F(AppInputFileTest, LinesAimAtTheCentresOfShownWidgetsOfActiveScreens)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen("AimScreen");
    ASSERT_NE(screen, nullptr);
    // A screen loaded but not active (the game's screen under the load
    // screen) shows none of its widgets.
    screen->CreateWidget("btnAim", UI::WidgetKind::Button);
    EXPECT_FALSE(AppInputFile::WidgetTargets()("AimScreen", "btnAim").has_value());
    screens.ActivateScreen("AimScreen");
    screens.Flush();
    UI::Widget* button = screen->FindWidget("btnAim");
    button->rect = {0.2f, 0.4f, 0.6f, 1.0f};
    screen->CreateWidget("btnHidden", UI::WidgetKind::Button)->visible = false;
    const Plat::InputTargetResolver resolve = AppInputFile::WidgetTargets();
    const std::optional<Plat::CursorPos> centre = resolve("AimScreen", "btnAim");
    ASSERT_TRUE(centre.has_value());
    EXPECT_FLOAT_EQ(centre->x, 0.3f);
    EXPECT_FLOAT_EQ(centre->y, 0.8f);
    for (const auto& [screenName, widgetName] :
         {std::pair{"AimScreen", "btnHidden"}, std::pair{"AimScreen", "nope"}, std::pair{"NoScreen", "btnAim"}}) {
        EXPECT_FALSE(resolve(screenName, widgetName).has_value()) << screenName << "/" << widgetName;
    }

    // A replayed click lands on the widget's centre.
    m_folder.Write("aim.txt", "0 click left @AimScreen/btnAim\n");
    AppInputFile file;
    file.SetTargetResolver(resolve);
    ASSERT_TRUE(file.Load(m_folder.File("aim.txt")));
    EXPECT_EQ(Frame(file), (std::vector<int32_t>{Plat::InputKey::MouseLeft}));
    EXPECT_FLOAT_EQ(Plat::Input::GetCursorPos().x, 0.3f);
    EXPECT_FLOAT_EQ(Plat::Input::GetCursorPos().y, 0.8f);
    screens.UnloadAllScreens();
}

// The race a wait must not lose: the main menu is active beneath the
// profile screen before the profile is accepted; a wait for its button that
// ended then would have the next lines click the profile screen's panel. A
// widget a screen above covers is not shown until that screen goes.
TEST_F(AppInputFileTest, AWaitHoldsWhileAScreenAboveCoversTheWidget)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* menu = screens.LoadScreen("Menu");
    UI::Widget* go = menu->CreateWidget("btnGo", UI::WidgetKind::Button);
    go->rect = {0.4f, 0.6f, 0.4f, 0.5f};
    go->placed = true;
    UI::Screen* popup = screens.LoadScreen("Popup");
    UI::Widget* panel = popup->CreateWidget("grpPanel", UI::WidgetKind::Generic);
    panel->rect = {0.2f, 0.8f, 0.2f, 0.8f};
    panel->placed = true;
    panel->fills[UI::kTextureNormal] = 0xE0101010u;
    screens.ActivateScreen("Menu");
    screens.ActivateScreen("Popup");
    screens.Flush();

    m_folder.Write("wait.txt", "0 wait @Menu/btnGo\n+0 down a\n");
    AppInputFile file;
    file.SetTargetResolver(AppInputFile::WidgetTargets());
    ASSERT_TRUE(file.Load(m_folder.File("wait.txt")));
    EXPECT_FALSE(AppInputFile::WidgetTargets()("Menu", "btnGo").has_value());
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(Frame(file).empty()) << frame;
    EXPECT_TRUE(file.HasLinesLeft()) << "a held wait still drives the run";
    // A Flash widget's lines go straight to its movie: covered, it is
    // there all the same.
    UI::Widget* swf = menu->CreateWidget("Swf", UI::WidgetKind::Swf);
    swf->rect = {0.4f, 0.6f, 0.4f, 0.5f};
    swf->placed = true;
    EXPECT_TRUE(AppInputFile::WidgetTargets()("Menu", "Swf").has_value());

    screens.DeactivateScreen("Popup");
    screens.Flush();
    EXPECT_EQ(Frame(file), (std::vector<int32_t>{'A'}));
    EXPECT_FALSE(file.HasLinesLeft()) << "every line replayed";
    screens.UnloadAllScreens();
}

TEST_F(AppInputFileTest, SwfLinesFireTheFlashMoviesOfActiveScreensHeadless)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen("MetaMapMapView");
    ASSERT_NE(screen, nullptr);
    UI::SwfWidget swf(screen, "Swf");
    std::vector<std::string> heard;
    swf.BindButtonClicked("btnEndTurn", [&](const std::string& name) { heard.push_back("click " + name); });
    swf.BindButtonRollOver("btnEndTurn", [&](const std::string& name) { heard.push_back("over " + name); });
    swf.BindEvent("OnScreenExitEnd", [&](const std::string& name) { heard.push_back("event " + name); });
    swf.BindUnrecognizedCommand([&](UI::SwfWidget*, const std::string& command, const std::string& args) {
        heard.push_back("command " + command + " " + args);
    });

    m_folder.Write("campaign.txt", "0 swf click @MetaMapMapView/btnEndTurn   # not active yet: skipped\n"
                                   "0 wait @MetaMapMapView/Swf\n"
                                   "+1 swf rollover @MetaMapMapView/btnEndTurn\n"
                                   "+0 swf click @MetaMapMapView/btnEndTurn\n"
                                   "+1 swf command @MetaMapMapView/TerritorySelected 2\n"
                                   "+0 swf event @MetaMapMapView/OnScreenExitEnd\n"
                                   "+1 swf answer @MetaMapMapView/_root.GetSelectedItem 7 b\n"
                                   "+0 swf answer @Nowhere/_root.GetSelectedItem 3   # skipped\n");
    AppInputFile file;
    file.SetTargetResolver(AppInputFile::WidgetTargets());
    file.SetFlashSender(AppInputFile::FlashCommands());
    ASSERT_TRUE(file.Load(m_folder.File("campaign.txt")));
    Frame(file);
    EXPECT_TRUE(heard.empty());
    screens.ActivateScreen("MetaMapMapView");
    screens.Flush();
    for (int i = 0; i < 5; ++i) Frame(file);
    EXPECT_TRUE(file.GetReplay().IsFinished());
    EXPECT_EQ(file.GetReplay().GetSkippedCount(), 2u);
    // What the movie holds, as the screen's code asks it.
    EXPECT_EQ(swf.Invoke("_root.GetSelectedItem", ""), "7 b");
    const std::vector<std::string> expected = {"over btnEndTurn", "click btnEndTurn", "command TerritorySelected 2",
                                               "event OnScreenExitEnd"};
    EXPECT_EQ(heard, expected);
    screens.UnloadAllScreens();
}

} // namespace
