// The credits: the lines read from the credits file and their styles, the
// scroll to its end, the movie and the music around them, Escape, and the
// finished action of one showing.
#include "Src/FrontEnd/UIFrontEnd/Forms/CreditsForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/CreditsTextWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

// Playlist calls go into one list, so a test can check their order as well as their number. The
// fixed volume of 0.5 is the value the movie player is expected to receive as its parameter.
class CreditsApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    void StartPlaylist(int32_t playlist) override { music.push_back("start " + std::to_string(playlist)); }
    void StopPlaylist(int32_t playlist) override { music.push_back("stop " + std::to_string(playlist)); }
    float GetMusicVolume() const override { return 0.5f; }
    FrontEnd* frontEnd = nullptr;
    std::vector<std::string> music;
};

class Credits : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        std::string loc;
        // Ten lines, 100..109, and one id (105) without a string.
        for (int id = 100; id <= 110; ++id) {
            // The missing 105 leaves a gap inside the range, so ids 100 to 110 must give ten lines
            // and not eleven.
            if (id != 105) loc += std::to_string(id) + "\tLine " + std::to_string(id) + "\n";
        }
        loc += "200\t%1TITLE%Head\n201\t%2subtitle%Sub\n202\t%1title%\n203\t%2sub\n204\tPlain %1title%\n";
        Write("loc/english/t.loc", loc);
        ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
        WriteCredits("roll", 100, 110);
        // The factory captures the fixture, so TearDown has to take it away before the fixture is
        // gone. Each player it makes runs for one second and writes to the shared log.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
        app.frontEnd = &frontEnd;
        ASSERT_NE(LoadOrCreateScreen(CreditsForm::kScreenName), nullptr);
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(CreditsForm::kScreenName)] = std::make_unique<CreditsForm>();
        // Loaded but not shown, so a test that later finds it active knows that closing the
        // credits activated it.
        LoadOrCreateScreen("MainMenu");
    }
    void TearDown() override
    {
        // The form is dropped while its screen, the application's front end pointer and the movie
        // factory are still there; the base class cleans up last.
        frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(CreditsForm::kScreenName)].reset();
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        ProfileFolderTest::TearDown();
    }
    // Both ids belong to the range: 200 and 201 give two lines. The movie name is pasted between
    // Lua quotes as it is, so it must not contain a quote or a backslash.
    void WriteCredits(const std::string& movie, int first, int last)
    {
        Write("data/Credits.lua", "movie = \"" + movie + "\"\nlocStrStart = " + std::to_string(first) +
                                      "\nlocStrEnd = " + std::to_string(last) + "\n");
    }
    // Dereferences the table's entry, so it may be used only between SetUp and TearDown.
    CreditsForm& Form() { return *frontEnd.GetFormAs<CreditsForm>(); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    // Hands the key straight to the credits screen, whichever screen is on top, and expects it to
    // be taken. The flush lets the caller check the active screens at once, without running
    // another update.
    static void Escape()
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = Plat::InputKey::Escape;
        EXPECT_TRUE(UI::ScreenManager::i().FindScreen(CreditsForm::kScreenName)->NotifyInput(event));
        UI::ScreenManager::i().Flush();
    }
    // Frames of 0.1 s until the credits close; the number of frames run.
    int RunUntilClosed(int limit)
    {
        int frames = 0;
        while (Active(CreditsForm::kScreenName) && frames < limit) {
            UI::ScreenManager::i().Update(0.1f);
            ++frames;
        }
        return frames;
    }

    CreditsApp app;
    UIFrontEnd frontEnd;
    MovieLog movies;
};

TEST_F(Credits, TheLinesScrollToTheirEndBehindTheMovieAndTheMainMenuReturns)
{
    ActivateScreenByName(CreditsForm::kScreenName, 0);
    ASSERT_TRUE(Active(CreditsForm::kScreenName));
    EXPECT_EQ(movies.opened, std::vector<std::string>{"movies:roll.lua"});
    EXPECT_EQ(movies.parameters, std::vector<float>{0.5f}); // the music's level
    EXPECT_EQ(app.music, std::vector<std::string>{"stop 0"});
    ASSERT_EQ(Form().GetTextWidget()->GetLines().size(), 10u);

    // The movie ends after a second; the screen stays until the text is
    // over: 10 lines of 0.03 from the bottom (1) until line 6 is the first
    // below the top takes 1.15 / 0.05 = 23 s, then 4 s of pause.
    const int frames = RunUntilClosed(1000);
    // 23 s and 4 s make 27 s, or 270 frames of 0.1 s; five frames either way leave room for
    // rounding and for steps that end between frames.
    EXPECT_GE(frames, 265);
    EXPECT_LE(frames, 275);
    EXPECT_FALSE(Active(CreditsForm::kScreenName));
    EXPECT_TRUE(Active("MainMenu"));
    EXPECT_EQ(app.music, (std::vector<std::string>{"stop 0", "start 0"}));
}

TEST_F(Credits, TheScrollStopsWhenLineSixOfTenIsTheFirstBelowTheTop)
{
    CreditsTextWidget& text = *Form().GetTextWidget();
    text.SetText(100, 110);
    const float h = text.GetLineHeight(CreditsTextWidget::kNormal);
    while (text.IsScrolling()) text.UpdateScroll(0.05f);
    const float top = 0.0f; // the screen has no layout: the whole window
    EXPECT_LT(text.GetPosition() + 5 * h, top);
    EXPECT_GE(text.GetPosition() + 6 * h, top);
    // The pause adds up over calls: 3.5 s falls short of the 4 s, and another 0.5 s reaches it.
    // Only then does UpdateScroll return true.
    EXPECT_FALSE(text.UpdateScroll(3.5f));
    EXPECT_TRUE(text.UpdateScroll(0.5f));

    struct Case {
        const char* what;
        uint32_t first, last;
    };
    const Case ends[] = {
        {"no lines at all", 300, 310},
        {"one long frame carries every line past the top", 100, 110},
    };
    for (const Case& c : ends) {
        SCOPED_TRACE(c.what);
        text.SetText(c.first, c.last);
        // At 0.05 per second, 100 s move the text by 5, far more than the 1.3 (1 + 10 * 0.03) that
        // takes ten lines from the bottom past the top. The pause must still end four seconds
        // later.
        text.UpdateScroll(100.0f);
        EXPECT_FALSE(text.IsScrolling());
        EXPECT_TRUE(text.UpdateScroll(4.0f));
    }
}

TEST_F(Credits, MarkersChooseTheStyleInAnyCaseAndAreRemoved)
{
    CreditsTextWidget& text = *Form().GetTextWidget();
    text.SetText(200, 204);
    struct Case {
        int32_t style;
        const char16_t* text;
    };
    // A marker counts only at the start of a string, when complete and followed by text.
    // "%1TITLE%Head" becomes the title "Head", whereas a marker in the middle stays as plain text.
    const Case expected[] = {
        {CreditsTextWidget::kTitle, u"Head"},      {CreditsTextWidget::kSubtitle, u"Sub"},
        {CreditsTextWidget::kNormal, u"%1title%"}, // no longer than the marker
        {CreditsTextWidget::kNormal, u"%2sub"},    {CreditsTextWidget::kNormal, u"Plain %1title%"},
    };
    const auto& lines = text.GetLines();
    // Has to stop the test on a mismatch, since the loop indexes both arrays by the same number.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].style, expected[i].style);
        EXPECT_EQ(lines[i].text, expected[i].text);
    }

    // A range from data too long to look up is cut to its first ids.
    db::CaptureSink log;
    text.SetText(0, 0x7FFFFFFF);
    // The first 65536 ids include all the strings written in SetUp: ten from 100 to 110 and five
    // from 200 to 204.
    EXPECT_EQ(text.GetLines().size(), 15u);
    EXPECT_EQ(log.Count("FE -- credits: strings 0 to 2147483647 are too many, showing 65536"), 1u);
}

TEST_F(Credits, EscapeRunsTheOpenersActionOnceAndALaterVisitReturnsToTheMainMenu)
{
    std::vector<int32_t> calls;
    ASSERT_TRUE(CreditsForm::ShowCredits([&calls](int32_t value) { calls.push_back(value); }));
    ASSERT_TRUE(Active(CreditsForm::kScreenName));
    Escape();
    // With an action set, closing calls it with 1 and does not activate the main menu; where to go
    // next is left to the action.
    EXPECT_EQ(calls, std::vector<int32_t>{1});
    EXPECT_FALSE(Active(CreditsForm::kScreenName));
    EXPECT_FALSE(Active("MainMenu"));
    EXPECT_EQ(app.music, (std::vector<std::string>{"stop 0", "start 0"}));
    EXPECT_EQ(movies.closed, 1); // the movie stopped with the screen

    // The main menu opens the credits directly afterwards.
    ActivateScreenByName(CreditsForm::kScreenName, 0);
    Escape();
    EXPECT_EQ(calls, std::vector<int32_t>{1}) << "the campaign map's action ran again";
    EXPECT_TRUE(Active("MainMenu"));

    // An action is also spent when its credits scroll to the end.
    ASSERT_TRUE(CreditsForm::ShowCredits([&calls](int32_t value) { calls.push_back(value + 10); }));
    RunUntilClosed(1000);
    EXPECT_EQ(calls, (std::vector<int32_t>{1, 11}));
    EXPECT_FALSE(Form().HasFinishedAction());
}

TEST_F(Credits, ABrokenOrMissingFileKeepsWhatTheLastOneGave)
{
    struct Case {
        const char* what;
        const char* file; // null: removed
        bool logged;
    };
    // The order matters: the good file sets the movie "second" and two lines, and the two failures
    // after it must leave exactly those in place. The name "third" must never appear.
    const Case cases[] = {
        {"a good file", "movie = \"second\"\nlocStrStart = 200\nlocStrEnd = 201\n", false},
        {"a broken file", "movie = = \"third\"", true},
        {"no file", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file != nullptr) {
            Write("data/Credits.lua", c.file);
        } else {
            std::filesystem::remove(m_dir / "data/Credits.lua");
        }
        // A new sink for each case starts the count at zero, so an earlier failure is not counted
        // again.
        db::CaptureSink log;
        ActivateScreenByName(CreditsForm::kScreenName, 0);
        EXPECT_EQ(log.Count("Failed to load credits.lua"), c.logged ? 1u : 0u);
        EXPECT_EQ(Form().GetMovieName(), "second");
        EXPECT_EQ(Form().GetTextWidget()->GetLines().size(), 2u);
        EXPECT_EQ(movies.opened.back(), "movies:second.lua");
        // Closes the credits so that the next case's activation is a new showing, which reads the
        // file again.
        Escape();
    }
}

} // namespace
