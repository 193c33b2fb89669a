// The Flash widget playing a movie of the kit: what the program's calls
// change in what is drawn, the pointer over the movie's buttons turned into
// the movie's commands for the bound handlers, and a refused movie.
#include "Engine/UI/UI.h"

#include "Engine/Gfx/Movie.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenFile.h"
#include "Engine/UI/tests/ActiveScreenTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The map view's sidebar in small: a panel with two buttons and a text on
// the right half, a map button beneath the movie on the left.
const char* const kMovie = R"lua(
movie = {
  elements = {
    { name = "Sidebar", kind = "panel", rect = { 0.5, 1.0, 0.0, 1.0 }, fill = 0xC0101010 },
    { name = "Attack", kind = "button", parent = "Sidebar", rect = { 0.6, 0.9, 0.1, 0.2 }, text = "Attack",
      fill = 0xFF204060, hover = 0xFF3060A0, disabled_fill = 0xFF303030, flash_fill = 0xFFA06020 },
    { name = "EndTurn", kind = "button", parent = "Sidebar", rect = { 0.6, 0.9, 0.3, 0.4 }, text = "End Turn",
      fill = 0xFF204060, key = "enter" },
    { name = "txtRequisition", kind = "text", parent = "Sidebar", rect = { 0.6, 0.9, 0.5, 0.6 }, font = "GillSans_16" },
    { name = "imgRace", kind = "image", parent = "Sidebar", rect = { 0.6, 0.9, 0.7, 0.9 }, fill = 0xFF444444 },
  },
  functions = {
    SetPlanetaryRequisition = { { "text", "txtRequisition", "Requisition: %1" } },
    SetButtonAttackHidden = { { "hide", "Attack" } },
    SetButtonAttackFlashing = { { "show", "Attack" }, { "enable", "Attack" }, { "flash", "Attack" } },
    SetButtonAttackDisabled = { { "show", "Attack" }, { "disable", "Attack" }, { "steady", "Attack" } },
    SetRaceIcon = { { "image", "imgRace", "race_icon_%1" } },
    SidebarHide = { { "hide", "Sidebar" }, { "event", "OnSidebarExitEnd", delay = 0.25 } },
    SidebarShow = { { "show", "Sidebar" } },
  },
}
)lua";

// Builds a pointer event at a position given in fractions of the screen. A move carries its own
// key code; any other kind is given the left mouse button.
Plat::InputEvent MoviePointer(int32_t kind, float x, float y)
{
    Plat::InputEvent e;
    e.kind = kind;
    e.key = kind == Plat::InputEventKind::PointerMove ? Plat::InputKey::PointerMove : Plat::InputKey::MouseLeft;
    e.x = x;
    e.y = y;
    return e;
}

// Puts a scripted movie over a map button on the screen "s" and notes in one list what either of
// them reports. The tests then drive it from both sides: Invoke for what the program asks of the
// movie, pointer and key events for what the player does.
class SwfMoviePlayTest : public uitest::ActiveScreenTest {
protected:
    void SetUp() override
    {
        // Has to come first: the base fixture provides the screen that the widgets below are bound
        // to.
        ActiveScreenTest::SetUp();
        // A map button under the movie, the movie over the whole screen.
        map.Bind(screen, "ford");
        // Rectangles are left, right, top, bottom. This one lies left of the sidebar, which starts
        // at 0.5, so a click at (0.2, 0.45) hits the map button and no element of the movie.
        map.SetRect({0.1f, 0.3f, 0.4f, 0.5f});
        map.BindButtonClicked([this](const std::string& name) { heard.push_back("map:" + name); });
        // Bound after the map button, so it lies above it and is offered the pointer first.
        ASSERT_TRUE(swf.Bind(screen, "Swf"));
        swf.SetRect({0.0f, 1.0f, 0.0f, 1.0f});
        std::string fault;
        std::unique_ptr<Gfx::Movie> movie = Gfx::Movie::FromText(kMovie, "sidebar.lua", fault);
        ASSERT_NE(movie, nullptr) << fault;
        // The widget's movie takes ownership of the player. Without one it would record the calls
        // and draw nothing.
        swf.GetMovie()->SetPlayer(std::move(movie));
        for (const char* button : {"Attack", "EndTurn"}) {
            swf.BindButtonClicked(button, [this](const std::string& name) { heard.push_back("click:" + name); });
            swf.BindButtonRollOver(button, [this](const std::string& name) { heard.push_back("over:" + name); });
            // With these three handlers a test can check the order of roll-overs, roll-outs and
            // clicks, and not just that they happened.
            swf.BindButtonRollOut(button, [this](const std::string& name) { heard.push_back("out:" + name); });
        }
        swf.BindEvent("OnSidebarExitEnd", [this](const std::string& name) { heard.push_back("event:" + name); });
    }

    // Sends both halves of a click at one point. No move is sent before it, so the press itself
    // has to bring the pointer there, with the roll-out and roll-over that follow from that.
    void Click(float x, float y)
    {
        mgr.HandleInput(MoviePointer(Plat::InputEventKind::Press, x, y));
        mgr.HandleInput(MoviePointer(Plat::InputEventKind::Release, x, y));
    }

    // The drawn texts and the quads' colours of one frame.
    std::vector<std::string> DrawnTexts()
    {
        // Emptied first, so that the lists hold one frame. The quads stay in the proxy afterwards
        // for DrewQuad to search.
        render.texts.clear();
        render.quads.clear();
        mgr.Draw();
        std::vector<std::string> out;
        // Narrows the text character by character, which is enough for the plain ASCII of this
        // movie.
        for (const auto& text : render.texts) out.emplace_back(text.text.begin(), text.text.end());
        return out;
    }
    // Searches the quads of the last frame drawn, so DrawnTexts has to be called first. A quad
    // matches by its left and top edges, within a small tolerance, and by its exact colour.
    bool DrewQuad(const UI::Rect2f& rect, uint32_t colour) const
    {
        return std::any_of(render.quads.begin(), render.quads.end(), [&](const auto& quad) {
            return std::abs(quad.rect.left - rect.left) < 1e-5f && std::abs(quad.rect.top - rect.top) < 1e-5f &&
                   quad.colour == colour;
        });
    }

    UI::Button map;
    UI::SwfWidget swf;
    // What the handlers heard, in order, each entry a kind and a name, such as "click:EndTurn" or
    // "map:ford".
    std::vector<std::string> heard;
};

TEST_F(SwfMoviePlayTest, EachInvokedFunctionChangesWhatTheMovieDraws)
{
    // The requisition text has no wording until its function is called, so it does not appear yet.
    EXPECT_EQ(DrawnTexts(), (std::vector<std::string>{"Attack", "End Turn"}));
    EXPECT_TRUE(DrewQuad({0.5f, 1.0f, 0.0f, 1.0f}, 0xC0101010u)) << "the sidebar's panel";
    EXPECT_TRUE(DrewQuad({0.6f, 0.9f, 0.7f, 0.9f}, 0xFF444444u)) << "an image without its texture shows its fill";

    // One call to the movie and the picture expected after it.
    struct Step {
        const char* method;
        const char* format;
        int value;
        std::vector<std::string> texts;
        uint32_t attackFill; // 0: Attack not drawn
    };
    // The steps build on each other, so their order matters. The requisition text set by the first
    // stays to the fourth; flashing enables the button that the step before disabled; hiding the
    // sidebar takes its children with it and leaves no text at all.
    const Step steps[] = {
        {"_root.SetPlanetaryRequisition", "%d", 250, {"Attack", "End Turn", "Requisition: 250"}, 0xFF204060u},
        {"_root.SetButtonAttackDisabled", "", 0, {"Attack", "End Turn", "Requisition: 250"}, 0xFF303030u},
        {"_root.SetButtonAttackFlashing", "", 0, {"Attack", "End Turn", "Requisition: 250"}, 0xFFA06020u},
        {"_root.SetButtonAttackHidden", "", 0, {"End Turn", "Requisition: 250"}, 0},
        {"_root.SidebarHide", "", 0, {}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method);
        // An empty format goes without a value, because an argument that no conversion uses counts
        // as a mismatch.
        if (*step.format) {
            swf.Invoke(step.method, step.format, step.value);
        } else {
            swf.Invoke(step.method, step.format);
        }
        EXPECT_EQ(DrawnTexts(), step.texts);
        // For a fill of 0 the search must find nothing: both sides are then false.
        EXPECT_EQ(DrewQuad({0.6f, 0.9f, 0.1f, 0.2f}, step.attackFill), step.attackFill != 0);
    }
    // Still recorded as before, for tests that read the calls.
    EXPECT_EQ(swf.GetMovie()->GetCalls().front(), (UI::SwfCall{"_root.SetPlanetaryRequisition", "250"}));

    // A texture the proxy can load is drawn in place of the fill; one it
    // cannot is asked for once and the fill stays.
    swf.Invoke("_root.SetRaceIcon", "%s", "iron_march");
    swf.Invoke("_root.SidebarShow", "");
    DrawnTexts();
    // A second frame, so that asking again for the texture that failed would show as a second
    // entry in the loads.
    DrawnTexts();
    EXPECT_EQ(render.loads, std::vector<std::string>{"race_icon_iron_march"});
    EXPECT_TRUE(DrewQuad({0.6f, 0.9f, 0.7f, 0.9f}, 0xFF444444u));
    // Made loadable before the icon is set, because a name that has failed once is not asked for
    // again.
    render.loadable.insert("race_icon_zubr_herd");
    swf.Invoke("_root.SetRaceIcon", "%s", "zubr_herd");
    DrawnTexts();
    EXPECT_TRUE(std::any_of(render.quads.begin(), render.quads.end(),
                            [](const auto& quad) { return quad.texture == "race_icon_zubr_herd"; }));
    // Taken together with the check above: the texture replaces the fill and is not laid over it.
    EXPECT_FALSE(DrewQuad({0.6f, 0.9f, 0.7f, 0.9f}, 0xFF444444u));
}

TEST_F(SwfMoviePlayTest, ThePointerRollsOverAndClicksTheMoviesButtonsAndReachesWhatLiesBesideThem)
{
    // Attack spans 0.6 to 0.9 across and 0.1 to 0.2 down, so (0.7, 0.15) is inside it.
    mgr.HandleInput(MoviePointer(Plat::InputEventKind::PointerMove, 0.7f, 0.15f));
    EXPECT_EQ(heard, (std::vector<std::string>{"over:Attack"}));
    DrawnTexts();
    EXPECT_TRUE(DrewQuad({0.6f, 0.9f, 0.1f, 0.2f}, 0xFF3060A0u)) << "the hover fill under the pointer";

    Click(0.7f, 0.35f);
    // The click at (0.7, 0.35) lands on EndTurn, and the pointer leaves one button and enters the
    // other before the click is reported.
    EXPECT_EQ(heard, (std::vector<std::string>{"over:Attack", "out:Attack", "over:EndTurn", "click:EndTurn"}));

    // The panel stops the pointer; the map beside the sidebar takes it
    // through the movie.
    heard.clear();
    // Still on the sidebar, but between the text that ends at 0.6 and the image that starts at
    // 0.7. EndTurn is left, and neither a button nor the map is clicked.
    Click(0.7f, 0.65f);
    EXPECT_EQ(heard, (std::vector<std::string>{"out:EndTurn"}));
    heard.clear();
    Click(0.2f, 0.45f);
    EXPECT_EQ(heard, (std::vector<std::string>{"map:ford"}));

    // A disabled button takes no click; a hidden one no roll-over.
    heard.clear();
    swf.Invoke("_root.SetButtonAttackDisabled", "");
    // The disabled button is rolled over all the same; it is only the click that it refuses.
    Click(0.7f, 0.15f);
    swf.Invoke("_root.SetButtonAttackHidden", "");
    // The pointer has not moved, yet by the end of this update the roll-out has been heard,
    // because the button under it was hidden. A time step of 0 is enough.
    mgr.Update(0.0f);
    EXPECT_EQ(heard, (std::vector<std::string>{"over:Attack", "out:Attack"}));
    heard.clear();
    Click(0.7f, 0.15f);
    // The streamed text is evaluated only when the expectation fails, and then the list has a
    // first entry to show.
    EXPECT_TRUE(heard.empty()) << heard.front();

    // What input files and tests sent before still reaches the handlers.
    EXPECT_TRUE(mgr.SendSwfCommand("s", "Swf", UI::SwfMovie::kButtonClicked, "Attack"));
    EXPECT_EQ(heard, (std::vector<std::string>{"click:Attack"}));
}

TEST_F(SwfMoviePlayTest, AButtonsKeyClicksItWhileItShowsOnTheTopScreen)
{
    Plat::InputEvent enter;
    enter.kind = Plat::InputEventKind::Press;
    enter.key = Plat::InputKey::Enter;
    // EndTurn names "enter" as its key in the movie. The press alone clicks it, with no release
    // and no pointer over it.
    EXPECT_TRUE(mgr.HandleInput(enter));
    EXPECT_EQ(heard, std::vector<std::string>{"click:EndTurn"});

    // Hidden, it takes no key; nor under another screen.
    heard.clear();
    swf.Invoke("_root.SidebarHide", "");
    // False means that nobody took the key, so a caller may use it for something else.
    EXPECT_FALSE(mgr.HandleInput(enter));
    swf.Invoke("_root.SidebarShow", "");
    mgr.CreateScreen("above", nullptr);
    // The new screen has no widgets and covers nothing; being on top is enough to keep the key
    // from the movie below.
    mgr.ActivateScreen("above");
    mgr.Flush();
    EXPECT_FALSE(mgr.HandleInput(enter));
    EXPECT_TRUE(heard.empty()) << heard.front();
}

TEST_F(SwfMoviePlayTest, AnEventAMovieSendsComesAtAnUpdateAfterItsDelayNotInsideTheCall)
{
    // The exit protocol: a button's handler calls the exit function and
    // then arms its step; the event must find the step armed.
    bool armed = false;
    swf.BindButtonClicked("Attack", [&](const std::string&) {
        // SidebarHide hides the panel at once and sends its event with a delay of 0.25 seconds.
        swf.Invoke("_root.SidebarHide", "");
        armed = true;
    });
    swf.BindEvent("OnSidebarExitEnd", [&](const std::string&) { heard.push_back(armed ? "armed" : "early"); });
    Click(0.7f, 0.15f);
    mgr.Update(0.1f);
    // Only 0.1 of the 0.25 seconds has passed.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "armed"), 0);
    mgr.Update(0.2f);
    // 0.1 and 0.2 make 0.3 seconds, which is past the delay, so the event has come exactly once.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "armed"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "early"), 0);
}

TEST_F(SwfMoviePlayTest, AHandlerThatUnloadsTheScreenStopsTheMoviesCommands)
{
    // Joins the fixture's handler for the same button and does not replace it, which is why
    // "over:Attack" is still heard.
    swf.BindButtonRollOver("Attack", [this](const std::string&) { mgr.UnloadScreen("s"); });
    mgr.HandleInput(MoviePointer(Plat::InputEventKind::PointerMove, 0.7f, 0.15f));
    EXPECT_EQ(mgr.FindScreen("s"), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"over:Attack"}));
    // Nothing is compared after these two calls; what counts is that the manager gets through an
    // update and a frame with the movie's screen gone.
    mgr.Update(1.0f);
    mgr.Draw();
}

TEST_F(SwfMoviePlayTest, AMoviesButtonIsFoundWhereAPlayerCouldPointAtIt)
{
    const std::optional<UI::Point2f> attack = mgr.GetMovieElementCentre("s", "Attack");
    ASSERT_TRUE(attack.has_value());
    // The middle of the button's rectangle: (0.6 + 0.9) / 2 across and (0.1 + 0.2) / 2 down.
    EXPECT_FLOAT_EQ(attack->x, 0.75f);
    EXPECT_FLOAT_EQ(attack->y, 0.15f);
    EXPECT_TRUE(mgr.GetMovieElementCentre("s", "txtRequisition").has_value()) << "a text is shown, no more";
    EXPECT_FALSE(mgr.GetMovieElementCentre("s", "Nothing").has_value());

    // Covered by a panel of a screen above; hidden with its panel.
    UI::Screen* above = mgr.CreateScreen("above", nullptr);
    // Spans 0.7 to 0.8 across and 0.1 to 0.2 down, which covers Attack's centre (0.75, 0.15) but
    // not EndTurn's (0.75, 0.35).
    UI::GenericWidget cover(above, "grpCover");
    cover.SetRect({0.7f, 0.8f, 0.1f, 0.2f});
    // Set on the widget itself, to give the otherwise empty cover something to show.
    above->FindWidget("grpCover")->fills[UI::kTextureNormal] = 0xFF000000u;
    mgr.ActivateScreen("above");
    mgr.Flush();
    EXPECT_FALSE(mgr.GetMovieElementCentre("s", "Attack").has_value());
    EXPECT_TRUE(mgr.GetMovieElementCentre("s", "EndTurn").has_value());
    swf.Invoke("_root.SidebarHide", "");
    EXPECT_FALSE(mgr.GetMovieElementCentre("s", "EndTurn").has_value());
    mgr.DeactivateScreen("s");
    mgr.Flush();
    // Shows the sidebar again so that it is no longer the reason for the empty answer below. The
    // proxy can still do this because its screen was deactivated and not unloaded.
    swf.Invoke("_root.SidebarShow", "");
    EXPECT_FALSE(mgr.GetMovieElementCentre("s", "EndTurn").has_value()) << "its screen is not active";
}

// Works without the fixture and so manages the shared instance itself: a Shutdown before
// Initialize, which would otherwise be refused if a manager were still running, and one at the
// end, before the local proxies go out of scope.
TEST(SwfMovieFile, AMovieThatCannotBeReadLeavesARecorderAndAScreenThatSaysSoAndCanBeLeft)
{
    uitest::RecordingRenderProxy render;
    uitest::NullSoundProxy sound;
    UI::ScreenManager& mgr = UI::ScreenManager::i();
    mgr.Shutdown();
    ASSERT_TRUE(mgr.Initialize(&render, &sound, "x", false, "english", false));
    // A widget entry, how many widgets it should yield, and a piece of the fault text to look for.
    struct Case {
        const char* name;
        const char* entry;
        size_t made;
        const char* fault; // a part of the screen's fault, "" for none
    };
    // A well-formed name without a file still yields the widget, with a fault that names the
    // movie. A path in place of a name, or a movie on a kind that is not "swf", costs the whole
    // entry.
    const Case cases[] = {
        {"no such movie file", "{ name = 'Swf', kind = 'swf', movie = 'NoSuchMovie' }", 1,
         "its movie 'NoSuchMovie' is refused: there is no such file"},
        {"a path for a name", "{ name = 'Swf', kind = 'swf', movie = '../../etc/passwd' }", 0, "none of its"},
        {"a movie on another kind", "{ name = 'Swf', kind = 'button', movie = 'MetaMapMapView' }", 0, "none of its"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI::Screen* screen = mgr.CreateScreen(c.name, nullptr);
        ASSERT_NE(screen, nullptr);
        std::string fault;
        EXPECT_EQ(
            UI::BuildScreenFromText(*screen, std::string("screen = { widgets = { ") + c.entry + " } }", c.name, &fault),
            c.made);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
        // Applies where the widget was made: it has its recorder but no player, so calls to it are
        // recorded and nothing is played.
        if (const UI::Widget* widget = screen->FindWidget("Swf"); widget && widget->GetSwfMovie()) {
            EXPECT_EQ(widget->GetSwfMovie()->GetPlayer(), nullptr);
        }
    }
    mgr.Shutdown();
}

} // namespace
