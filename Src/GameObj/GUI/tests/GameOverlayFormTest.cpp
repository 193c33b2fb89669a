// The in-game overlay: subtitle lines and their expiry, speech with its
// speaker's talk action, fades on the game's time, movies, and the screen
// shown exactly while something is on it.
#include "Src/GameObj/GUI/GameOverlayForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/UI/ScreenManager.h"

namespace {

// Writes pushes as "+name" and pops as "-name" into one list, so a test can check their order and
// that they balance. The talk count is not kept here but comes from the base class.
class TalkLog final : public EntityAnimator {
public:
    using EntityAnimator::EntityAnimator;
    void PushAction(const char* name) override { actions.push_back(std::string("+") + name); }
    void PopAction(const char* name) override { actions.push_back(std::string("-") + name); }
    std::vector<std::string> actions;
};

// Opens only "movies:intro.lua", so PlayMovie("intro") succeeds and PlayMovie("missing") fails.
// This also fixes how the form turns a movie's name into its description.
class FakeMovie final : public MovieWidget::Player {
public:
    explicit FakeMovie(float length) : m_left(length) {}
    bool Open(const std::string& description, float) override { return description == "movies:intro.lua"; }
    // True while time is left. With a length of 1, a step of 0.5 leaves 0.5 and goes on, and a
    // further 0.6 goes below zero and ends the movie.
    bool Update(float dt) override { return (m_left -= dt) > 0.0f; }
    void Render(const UI::Rect2f&) override {}
    void Close() override {}

private:
    float m_left;
};

// Drives the form through the screen manager with two clocks: the frame's own step and the game's
// time, which a paused frame leaves alone. The hooks read the fixture's members on each call, so a
// test can change them midway.
class GameOverlayFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen has to exist before the form is built, since the form works on the screen of
        // this name.
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(GameOverlayForm::kScreenName, nullptr), nullptr);
        UI::ScreenManager::i().Flush();
        GameOverlayForm::Hooks hooks;
        hooks.gameTime = [this] { return m_gameTime; };
        hooks.scriptsStarted = [this] { return m_scriptsStarted; };
        hooks.logScriptError = [this](const char* line) { m_errors.emplace_back(line); };
        // Knows the one unit only; any other id gives null, like an entity that is gone.
        hooks.findEntity = [this](uint32_t id) { return id == m_unit.GetID() ? &m_unit : nullptr; };
        m_form = std::make_unique<GameOverlayForm>(hooks);
        auto animator = std::make_unique<TalkLog>(m_unit);
        // The unit takes ownership of the animator in the next line, so this plain pointer is
        // valid only as long as the unit keeps it.
        m_talk = animator.get();
        m_unit.SetAnimator(std::move(animator));
    }
    void TearDown() override
    {
        // The form goes before its screen. The movie factory is static and would outlive the test,
        // so it is emptied: the movie test begins by expecting that there is no player.
        m_form.reset();
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
    }

    // One frame of `dt` seconds; the game's time moves on by `dt` unless
    // paused.
    void Frame(float dt, bool paused = false)
    {
        // The game's time moves before the update, so the form sees the new time in the same
        // frame. The update gets `dt` even when paused, which is why subtitles keep ageing while
        // fades stand still.
        if (!paused) m_gameTime += dt;
        UI::ScreenManager::i().Update(dt);
        UI::ScreenManager::i().Flush();
    }
    // The name must be one the screen has, as the result is used without a check.
    UI::Widget& WidgetNamed(const char* name)
    {
        return *UI::ScreenManager::i().FindScreen(GameOverlayForm::kScreenName)->FindWidget(name);
    }
    std::u16string Subtitle() { return WidgetNamed(GameOverlayForm::kSubtitleName).text; }
    // Flushes first, so that a show or hide just asked for has been carried out before the answer.
    bool Shown()
    {
        UI::ScreenManager::i().Flush();
        return m_form->IsShown();
    }

    // Does not start at 0, so a fade that took the game's time itself for its elapsed time would
    // fail.
    float m_gameTime = 10.0f;
    bool m_scriptsStarted = false;
    std::vector<std::string> m_errors;
    Entity m_unit{1000, nullptr};
    TalkLog* m_talk = nullptr;
    std::unique_ptr<GameOverlayForm> m_form;
};

TEST_F(GameOverlayFormTest, KeepsTheNewestThreeLinesEachEndingInALineFeed)
{
    struct Step {
        const char* name;
        std::u16string text;
        bool clear;
        std::u16string shown;
    };
    // The steps build on one another: each expected text includes what the steps before it left
    // behind.
    const Step steps[] = {
        {"first", u"a", false, u"a\n"},
        {"second", u"b", false, u"a\nb\n"},
        {"third", u"c", false, u"a\nb\nc\n"},
        {"a fourth drops the oldest", u"d", false, u"b\nc\nd\n"},
        {"an empty text adds nothing", u"", false, u"b\nc\nd\n"},
        {"clear with a text", u"e", true, u"e\n"},
        {"clear with an empty text only clears", u"", true, u""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        m_form->AddSubtitleLine(s.text, s.clear);
        EXPECT_EQ(Subtitle(), s.shown);
        // The screen is shown exactly while there is text, so the last step, which only clears,
        // hides it as well.
        EXPECT_EQ(Shown(), !s.shown.empty());
    }

    // A line longer than the text's room is cut and still ends in a line
    // feed; the lines behind it find the text full.
    const std::u16string huge(5000, u'x');
    m_form->AddSubtitleLine(huge, false);
    m_form->AddSubtitleLine(u"after", false);
    // The result is one character shorter than kSubtitleTextLength: the x's fill all but two
    // places, and the line feed takes one of them.
    std::u16string cut(GameOverlayForm::kSubtitleTextLength - 2, u'x');
    cut.push_back(u'\n');
    EXPECT_EQ(Subtitle(), cut);
}

TEST_F(GameOverlayFormTest, TheOldestLineGoesSixSecondsAfterItBecameTheOldestPausedOrNot)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        // Clearing with the first line starts each round without leftovers, so the paused round
        // must give the same frames as the running one.
        m_form->AddSubtitleLine(u"one", true);
        m_form->AddSubtitleLine(u"two", false);
        m_form->AddSubtitleLine(u"three", false);
        std::vector<std::u16string> seen{Subtitle()};
        std::vector<int> changedAt;
        int frames = 0;
        // The screen hides when the last line goes, which ends the loop; the limit of 100 frames
        // catches lines that never expire.
        while (frames < 100 && Shown()) {
            Frame(0.5f, paused);
            ++frames;
            if (seen.back() != Subtitle()) {
                seen.push_back(Subtitle());
                changedAt.push_back(frames);
            }
        }
        // The first goes at 6 s; the next starts ageing in that same frame,
        // with that frame's step, so it goes 11 frames of 0.5 s later.
        EXPECT_EQ(changedAt, (std::vector<int>{12, 23, 34}));
        EXPECT_EQ(seen, (std::vector<std::u16string>{u"one\ntwo\nthree\n", u"two\nthree\n", u"three\n", u""}));
        EXPECT_FALSE(WidgetNamed(GameOverlayForm::kGroupName).visible);
    }
}

TEST_F(GameOverlayFormTest, ASpeechLineStaysUntilItEndsWhileItsSpeakerTalks)
{
    m_form->AddSubtitleLine(u"old", false);
    // Beginning a speech replaces the lines already there, so "old" is gone from the text below.
    m_form->BeginSpeech("portraits/chief", u"Hold the ford!", &m_unit);
    EXPECT_EQ(Subtitle(), u"Hold the ford!\n");
    EXPECT_EQ(WidgetNamed(GameOverlayForm::kIconName).textures[UI::kTextureNormal], "portraits/chief");
    EXPECT_EQ(m_talk->GetTalkCount(), 1);
    EXPECT_EQ(m_talk->actions, (std::vector<std::string>{"+sp_talk"}));
    // 20 seconds, more than three times the six after which an ordinary line would go.
    for (int i = 0; i < 40; ++i) Frame(0.5f);
    EXPECT_EQ(Subtitle(), u"Hold the ford!\n") << "no expiry during a speech";

    m_form->EndSpeech();
    EXPECT_EQ(Subtitle(), u"");
    EXPECT_EQ(m_talk->GetTalkCount(), 0);
    EXPECT_EQ(m_talk->actions, (std::vector<std::string>{"+sp_talk", "-sp_talk"}));
    // Ending the speech empties the text at once, but the screen is checked only after one more
    // frame.
    Frame(0.1f);
    EXPECT_FALSE(Shown());

    // Without a speaker the end only clears and lets lines expire again.
    m_form->BeginSpeech("", u"Narrator", nullptr);
    m_form->EndSpeech();
    m_form->AddSubtitleLine(u"later", false);
    // Twelve frames of 0.5 s are the six seconds of an ordinary line, so expiry works again after
    // the speech.
    for (int i = 0; i < 12; ++i) Frame(0.5f);
    EXPECT_EQ(Subtitle(), u"");
    // Still the two entries of the chief's speech: without a speaker nothing is pushed or popped.
    EXPECT_EQ(m_talk->actions.size(), 2u);

    // A talk that never started leaves the animator alone and says so.
    m_form->StopTalking(&m_unit);
    // The talk count is already 0, so no second "-sp_talk" may appear; an unmatched pop would
    // upset the animator's actions. The warning goes out through the logScriptError hook instead.
    EXPECT_EQ(m_talk->actions.size(), 2u);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Zarv Warning -- Attempting to remove talk action on animator '' that never starting "
                           "talking!");
}

TEST_F(GameOverlayFormTest, ATalkWarningIsBoundedByItsBuffer)
{
    const std::string longName(1000, 'n');
    char line[GameOverlayForm::kWarningLength];
    // Fills the buffer with non-zero bytes, so the length measured below is right only if the call
    // wrote the terminator itself.
    std::memset(line, 0x7f, sizeof(line));
    GameOverlayForm::FormatTalkWarning(longName.c_str(), line);
    // The name of 1000 characters fills the whole buffer, with the terminator in its last place.
    EXPECT_EQ(std::strlen(line), GameOverlayForm::kWarningLength - 1);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the line.
    EXPECT_EQ(std::string(line).rfind("Zarv Warning -- Attempting to remove talk action on animator 'nnn", 0), 0u);
}

TEST(GameOverlayFade, AlphaRisesHoldsAndFallsAndAZeroFadeInStartsFull)
{
    struct Case {
        float elapsed, fadeIn, hold, fadeOut;
        bool running;
        float alpha;
    };
    // With 1 s in, 2 s held and 1 s out, the fall begins at 3 s, so 3.25 s gives 1 - 0.25 = 0.75.
    // The end itself, 4 s, still counts as running with alpha 0; only past it is the fade over.
    const Case cases[] = {
        {0.0f, 1.0f, 2.0f, 1.0f, true, 0.0f},
        {0.5f, 1.0f, 2.0f, 1.0f, true, 0.5f},
        {1.0f, 1.0f, 2.0f, 1.0f, true, 1.0f},
        {3.0f, 1.0f, 2.0f, 1.0f, true, 1.0f},
        {3.25f, 1.0f, 2.0f, 1.0f, true, 0.75f},
        {4.0f, 1.0f, 2.0f, 1.0f, true, 0.0f},
        {4.01f, 1.0f, 2.0f, 1.0f, false, 0.0f},
        // A fade-in of 0 evaluated at its start: its end state, not 0/0.
        {0.0f, 0.0f, 2.0f, 1.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " of " << c.fadeIn << "/" << c.hold << "/" << c.fadeOut);
        // A value no fade gives, so a running fade that left alpha unset would be noticed. Once
        // the fade is over, alpha is not checked.
        float alpha = -1.0f;
        ASSERT_EQ(GameOverlayForm::FadeAlpha(c.elapsed, c.fadeIn, c.hold, c.fadeOut, alpha), c.running);
        if (c.running) {
            EXPECT_FLOAT_EQ(alpha, c.alpha);
        }
    }
}

TEST_F(GameOverlayFormTest, FadesRunOnTheGamesTimeAndTheLastOneHidesTheScreen)
{
    m_form->StartImageFade("art/fades/dawn", 1.0f, 1.0f, 1.0f);
    UI::Widget& image = WidgetNamed(GameOverlayForm::kImageFadeName);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(image.visible);
    EXPECT_EQ(image.textures[UI::kTextureNormal], "art/fades/dawn");
    std::vector<float> alphas;
    auto alpha = [&] { return image.textureColours[UI::kTextureNormal].a; };
    Frame(0.5f);
    alphas.push_back(alpha());
    Frame(0.5f, true); // paused: the fade stands
    alphas.push_back(alpha());
    for (int i = 0; i < 4; ++i) {
        Frame(0.5f);
        alphas.push_back(alpha());
    }
    // At 0.5, 1, 1.5, 2 and 2.5 s of game time, with the paused frame repeating the first value.
    // The steps are exact in binary, so the floats can be compared directly.
    EXPECT_EQ(alphas, (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f}));
    EXPECT_TRUE(Shown());
    Frame(0.5f); // 3.0 s: the fade-out's end
    Frame(0.5f); // past it: finished, hidden, and the screen with it
    EXPECT_FALSE(image.visible);
    EXPECT_EQ(m_form->GetAnimCount(), 0u);
    EXPECT_FALSE(Shown());

    // An image and a title with a fade-in of 0 show fully as they start,
    // before any frame, and at their first frame, even one of no game time.
    m_form->StartImageFade("art/fades/noon", 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(alpha(), 1.0f);
    Frame(0.5f, true);
    EXPECT_EQ(alpha(), 1.0f);
    m_form->StartTextTitleFade(u"Four Rivers", 0.0f, 1.0f, 0.0f);
    UI::Widget& title = WidgetNamed(GameOverlayForm::kTitleFadeName);
    // The title fades through its text colour rather than a texture's, so full alpha shows as all
    // bits set.
    EXPECT_EQ(title.textColour, 0xFFFFFFFFu);
    Frame(0.5f, true);
    EXPECT_EQ(title.text, u"Four Rivers");
    EXPECT_EQ(title.textColour, 0xFFFFFFFFu);
    EXPECT_TRUE(title.visible);
}

TEST_F(GameOverlayFormTest, ClearingScriptMadeFadesKeepsTheOthers)
{
    m_form->StartImageFade("a", 1.0f, 5.0f, 1.0f);
    // The image began before scripts had started and the title after, so only the title counts as
    // made by a script. Clearing with true removes just those, with false the rest too.
    m_scriptsStarted = true;
    m_form->StartTextTitleFade(u"b", 1.0f, 5.0f, 1.0f);
    m_form->ClearWidgetAnims(true);
    EXPECT_EQ(m_form->GetAnimCount(), 1u);
    EXPECT_FALSE(WidgetNamed(GameOverlayForm::kTitleFadeName).visible);
    EXPECT_TRUE(WidgetNamed(GameOverlayForm::kImageFadeName).visible);
    m_form->ClearWidgetAnims(false);
    EXPECT_EQ(m_form->GetAnimCount(), 0u);
    Frame(0.1f);
    EXPECT_FALSE(Shown());
}

TEST_F(GameOverlayFormTest, AMovieShowsTheScreenUntilItEnds)
{
    // No factory is set yet, so the movie can't start, and the screen must not come up for it.
    EXPECT_FALSE(m_form->PlayMovie("intro", {})) << "no movie player";
    EXPECT_FALSE(Shown());

    MovieWidget::SetPlayerFactory([] { return std::make_unique<FakeMovie>(1.0f); });
    EXPECT_FALSE(m_form->PlayMovie("missing", {}));
    EXPECT_FALSE(Shown());
    int finished = 0;
    ASSERT_TRUE(m_form->PlayMovie("intro", [&] { ++finished; }));
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(WidgetNamed(GameOverlayForm::kMovieName).visible);
    Frame(0.5f);
    EXPECT_EQ(finished, 0);
    // 1.1 s in all, past the movie's length of 1 s: the callback runs and the widget hides within
    // this frame, while the screen is checked after one more.
    Frame(0.6f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(WidgetNamed(GameOverlayForm::kMovieName).visible);
    Frame(0.1f);
    EXPECT_FALSE(Shown());

    // Stopping runs the finished callback too.
    ASSERT_TRUE(m_form->PlayMovie("intro", [&] { ++finished; }));
    m_form->StopMovie();
    EXPECT_EQ(finished, 2);
}

TEST_F(GameOverlayFormTest, AMovieStartedOverAnotherEndsTheFirstForItsWaiter)
{
    MovieWidget::SetPlayerFactory([] { return std::make_unique<FakeMovie>(1.0f); });
    std::vector<std::string> ended;
    ASSERT_TRUE(m_form->PlayMovie("intro", [&] { ended.push_back("first"); }));
    // The first movie's callback has run by the time this call returns, so its waiter is not left
    // hanging.
    ASSERT_TRUE(m_form->PlayMovie("intro", [&] { ended.push_back("second"); }));
    EXPECT_EQ(ended, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(WidgetNamed(GameOverlayForm::kMovieName).visible);
    // One that does not start ends the one playing too, and shows nothing.
    EXPECT_FALSE(m_form->PlayMovie("missing", [&] { ended.push_back("never"); }));
    // The failed start ended the second movie, but its own callback must not run, since that movie
    // never played.
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "second"}));
    // Longer than a whole movie, to show that no callback comes late or a second time.
    Frame(1.5f);
    EXPECT_EQ(ended, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(Shown());
}

} // namespace
