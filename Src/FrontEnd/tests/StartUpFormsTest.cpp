// The forms before the mod and the quit question: the start-up movies over
// a fake movie player (skipping, natural ends, lists that hold nothing, a
// movie that does not start), the load screen's texts and its mod load in
// the second update, and the quit popup's keys and buttons.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Options.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MovieScreenForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/QuitPopUpForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

// Builds a press event for one key. A press carries state 1 unless the caller says otherwise; the
// movie test passes 0 to stand for a released key.
Plat::InputEvent KeyPress(int32_t key, int32_t state = 1)
{
    Plat::InputEvent event;
    event.kind = Plat::InputEventKind::Press;
    event.state = state;
    event.key = key;
    return event;
}

// Movies that play until they are stopped or the test ends them; names in
// `broken` do not start.
struct FakeMovies {
    // Each description handed to Open, in order and including those that then fail, so tests can
    // see attempts as well as successful starts.
    std::vector<std::string> opened;
    // Bare names as they stand in the movie list: "studio" here makes the description
    // "movies:studio.lua" fail.
    std::vector<std::string> broken;
    bool endNow = false; // the playing movie ends at its next update

    // Holds only a reference to the shared record, so the FakeMovies must outlive every player
    // made from it. One record spans all players, which is how a test follows the sequence from
    // movie to movie.
    class Player final : public MovieWidget::Player {
    public:
        explicit Player(FakeMovies& movies) : m_movies(movies) {}
        bool Open(const std::string& description, float) override
        {
            // Recorded before the broken check, so a movie that refuses to start still shows up in
            // the list.
            m_movies.opened.push_back(description);
            for (const std::string& name : m_movies.broken) {
                if (description == "movies:" + name + ".lua") return false;
            }
            return true;
        }
        // Returns false once the movie has ended. The flag is cleared as it is read, so one endNow
        // ends one movie and the next one plays on.
        bool Update(float) override
        {
            const bool ended = m_movies.endNow;
            m_movies.endNow = false;
            return !ended;
        }
        void Render(const UI::Rect2f&) override {}
        void Close() override {}

    private:
        FakeMovies& m_movies;
    };
};

class StartUpMovies : public ::testing::Test {
protected:
    // Maps "data" to a temporary folder, where MakeForm writes the movie list, and replaces the
    // real player with the fake. The factory captures this fixture, so TearDown has to replace it
    // before the fixture goes away.
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 1)));
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMovies::Player>(m_movies); });
    }
    void TearDown() override
    {
        MovieWidget::SetPlayerFactory({});
        FilePath::RemoveAlias("data", "test");
        UI::ScreenManager::i().UnloadAllScreens();
    }
    // Writes the list, then loads the screen, then builds the form on it. A null list leaves the
    // folder as it is: no file if none was written, otherwise the list from an earlier call.
    std::unique_ptr<MovieScreenForm> MakeForm(const char* listText)
    {
        if (listText != nullptr) m_folder.Write("tolm_startup_movies.lua", listText);
        LoadOrCreateScreen(MovieScreenForm::kScreenName);
        return std::make_unique<MovieScreenForm>();
    }
    // Flushes the screen manager first, so the answer does not depend on screen changes that are
    // still waiting.
    static bool Shown()
    {
        UI::ScreenManager::i().Flush();
        return UI::ScreenManager::i().IsScreenActive(MovieScreenForm::kScreenName);
    }

    TempFolder m_folder{"startupmovies"};
    FakeMovies m_movies;
    // How often the form has called its completion callback; it must go up once per finished
    // sequence and not at all when nothing starts.
    int m_done = 0;
};

TEST_F(StartUpMovies, EscapeAndEndsMoveOnUntilTheLastMovieEndsTheSequence)
{
    // Five entries give four movies: the number 7 becomes "7", and the nested table is dropped
    // without ending the list.
    auto form = MakeForm("movies = { 'intro', 'studio', 7, 'legal', { 'nested' } }\n");
    // Entries that read as strings, in order (numbers read as their text).
    ASSERT_EQ(form->GetMovies(), (std::vector<std::string>{"intro", "studio", "7", "legal"}));
    ASSERT_TRUE(form->PlayStartupMovies([this] { ++m_done; }));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(m_movies.opened, std::vector<std::string>{"movies:intro.lua"});

    EXPECT_TRUE(UI::ScreenManager::i().HandleInput(KeyPress(27, 0))) << "escape, released, skips too";
    EXPECT_EQ(m_movies.opened.back(), "movies:studio.lua");
    // The next update reaches the fake player, which reports its end and clears the flag, so movie
    // 7 opens and keeps playing.
    m_movies.endNow = true;
    UI::ScreenManager::i().Update(0.016f); // studio ends by itself
    EXPECT_EQ(m_movies.opened.back(), "movies:7.lua");
    EXPECT_FALSE(UI::ScreenManager::i().HandleInput(KeyPress('A'))) << "only escape skips";
    EXPECT_TRUE(UI::ScreenManager::i().HandleInput(KeyPress(27)));
    EXPECT_EQ(m_movies.opened.back(), "movies:legal.lua");
    EXPECT_TRUE(Shown());
    EXPECT_EQ(m_done, 0);

    EXPECT_TRUE(UI::ScreenManager::i().HandleInput(KeyPress(27))); // the last movie
    EXPECT_EQ(m_done, 1);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_movies.opened.size(), 4u);

    // Each movie plays once per stay.
    EXPECT_FALSE(form->PlayStartupMovies([this] { ++m_done; }));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_done, 1);
}

TEST_F(StartUpMovies, AListWithoutMoviesStartsNothingAndNeverShowsTheScreen)
{
    struct Case {
        const char* what;
        const char* list; // null: no file
        // A warning is expected only when the file is missing or does not parse. A file that loads
        // but has no usable movies table counts as an empty list and stays silent.
        bool warned;
    };
    const Case kCases[] = {
        {"empty table", "movies = {}\n", false},       {"no table", "films = { 'intro' }\n", false},
        {"not a table", "movies = 'intro'\n", false},  {"no file", nullptr, true},
        {"broken file", "movies = { 'intro'\n", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Clears away the list of the case before, so that the null case really meets a missing
        // file.
        m_folder.Write("tolm_startup_movies.lua", "");
        std::filesystem::remove(m_folder / "tolm_startup_movies.lua");
        // In place before the form is made, so that a warning given during its construction is
        // counted too.
        db::CaptureSink capture;
        auto form = MakeForm(c.list);
        EXPECT_TRUE(form->GetMovies().empty());
        EXPECT_EQ(capture.Count("Unable to load startup movies, skipping movies"), c.warned ? 1u : 0u);
        EXPECT_FALSE(form->PlayStartupMovies([this] { ++m_done; }));
        EXPECT_FALSE(Shown());
        EXPECT_EQ(m_done, 0);
        EXPECT_TRUE(m_movies.opened.empty());
        // The form has to go before the next round, which loads a screen of the same name again.
        form.reset();
        EXPECT_EQ(UI::ScreenManager::i().FindScreen(MovieScreenForm::kScreenName), nullptr)
            << "the form unloads its screen";
    }
}

// A failed start in mid-sequence counts as the end: the callback runs and the remaining movies are
// not tried. A failure on the first movie makes PlayStartupMovies return false instead, without a
// callback.
TEST_F(StartUpMovies, AMovieThatDoesNotStartEndsTheSequence)
{
    m_movies.broken = {"studio"};
    auto form = MakeForm("movies = { 'intro', 'studio', 'legal' }\n");
    ASSERT_TRUE(form->PlayStartupMovies([this] { ++m_done; }));
    // Skips intro; studio then fails to open, so legal never appears in the opened list.
    UI::ScreenManager::i().HandleInput(KeyPress(27));
    EXPECT_EQ(m_done, 1);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_movies.opened, (std::vector<std::string>{"movies:intro.lua", "movies:studio.lua"}));

    // The first one broken: nothing started at all.
    m_movies.opened.clear();
    m_movies.broken = {"intro"};
    // Released before the new form is made. A plain assignment would build the new form first and
    // destroy the old one afterwards, and the old one unloads the screen by name, taking it from
    // under the new form.
    form.reset();
    // Null keeps the list written above, so intro is still the first entry and is now the broken
    // one.
    form = MakeForm(nullptr);
    EXPECT_FALSE(form->PlayStartupMovies([this] { ++m_done; }));
    EXPECT_FALSE(Shown());
    // Still the 1 from the first half; the refused start added nothing.
    EXPECT_EQ(m_done, 1);
}

class LoadScreen : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Options outlast a single test, so the command line is set back to one without switches.
        SetOptions({});
        UI::ScreenManager::i().UnloadAllScreens();
    }
    // Puts a program name in front, as in a real argv, so the switches begin at index 1:
    // "-remove10th" gives a count of 2, an empty list a count of 1.
    static void SetOptions(std::vector<const char*> args)
    {
        args.insert(args.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
    }
    RecordingApplication m_app;
};

// The change comes after 2014-11-01 00:00: that minute still gets the earlier picture, 00:01 the
// later one. January 2026 checks that the year outweighs the smaller month and day. The option
// picks the later picture whatever the date.
TEST_F(LoadScreen, TheBackgroundFollowsTheOptionOrTheDate)
{
    struct Case {
        bool remove10th;
        uint16_t year, month, day, hour, minute;
        bool later;
    };
    const Case kCases[] = {
        {false, 2014, 10, 31, 23, 59, false}, {false, 2014, 11, 1, 0, 0, false},  {false, 2014, 11, 1, 0, 1, true},
        {false, 2026, 1, 1, 0, 0, true},      {true, 2014, 10, 31, 23, 59, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute
                                        << (c.remove10th ? " remove10th" : ""));
        // Set in each case, also when empty, so that no case inherits the option from the one
        // before.
        SetOptions(c.remove10th ? std::vector<const char*>{"-remove10th"} : std::vector<const char*>{});
        Plat::DateTime now;
        now.year = c.year;
        now.month = c.month;
        now.day = c.day;
        now.hour = c.hour;
        now.minute = c.minute;
        EXPECT_STREQ(AppLoadScreenForm::ChooseBackground(now), c.later ? "art/ui/textures/tolm_loadscreen_emberfall"
                                                                       : "art/ui/textures/tolm_loadscreen_emberfall1");
    }
}

TEST_F(LoadScreen, ShowsItsTextsAndLoadsTheModInTheSecondUpdateAfterActivation)
{
    UIFrontEnd frontEnd;
    LoadOrCreateScreen(AppLoadScreenForm::kScreenName);
    AppLoadScreenForm form(frontEnd);
    EXPECT_EQ(UI::ScreenManager::i().FindWidget(AppLoadScreenForm::kScreenName, "txtLegal")->text,
              Localizer::FormatText(1971).text);
    EXPECT_EQ(UI::ScreenManager::i()
                  .FindWidget(AppLoadScreenForm::kScreenName, "iconBackground")
                  ->textures[UI::kTextureNormal],
              "art/ui/textures/tolm_loadscreen_emberfall");

    // If this update counted, the mod would load in the first update after activation and the
    // check for 0 calls below would fail.
    UI::ScreenManager::i().Update(0.016f); // not active: no update of its own
    ActivateScreenByName(AppLoadScreenForm::kScreenName, 0);
    EXPECT_TRUE(form.IsModLoadRequested());
    UI::ScreenManager::i().Update(0.016f);
    EXPECT_EQ(m_app.loadModCalls, 0) << "the first update only draws";
    UI::ScreenManager::i().Update(0.016f);
    EXPECT_EQ(m_app.loadModCalls, 1);
    // The next front end step is already pending when the loading update returns.
    EXPECT_EQ(frontEnd.GetPendingStep(), FELS_CreatePostModForms);
    UI::ScreenManager::i().Update(0.016f);
    EXPECT_EQ(m_app.loadModCalls, 1);
    // One true from before the first active update, then one false for each of the three updates
    // since activation.
    EXPECT_EQ(m_app.clearBackBuffer, (std::vector<bool>{true, false, false, false}));

    // The menus that follow are drawn on a cleared frame again: not all of
    // them cover the whole window.
    DeactivateScreenByName(AppLoadScreenForm::kScreenName);
    ASSERT_FALSE(m_app.clearBackBuffer.empty());
    EXPECT_TRUE(m_app.clearBackBuffer.back());
    UI::ScreenManager::i().Update(0.016f); // not active: no update switches it off
    EXPECT_TRUE(m_app.clearBackBuffer.back());
}

class QuitPopUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen manager gets a plain pointer; m_form keeps ownership.
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(QuitForm::kScreenName, m_form.get()), nullptr);
    }
    void TearDown() override
    {
        // The form goes first, because it unloads its own screen. The test may have released it
        // already, in which case this does nothing.
        m_form.reset();
        UI::ScreenManager::i().UnloadAllScreens();
    }
    static bool Open()
    {
        UI::ScreenManager::i().Flush();
        return UI::ScreenManager::i().IsScreenActive(QuitForm::kScreenName);
    }

    RecordingApplication m_app;
    // Declared after m_app, so the application exists before the form is built and is destroyed
    // after it.
    std::unique_ptr<QuitForm> m_form = std::make_unique<QuitForm>();
};

// Quitting and closing are separate results: enter and btnYes ask the application to quit with
// code 0 but leave the popup open, while escape and btnNo close it without a quit. Another key is
// not consumed and changes nothing.
TEST_F(QuitPopUp, EnterAndYesQuitWithZeroEscapeAndNoOnlyClose)
{
    struct Case {
        const char* what;
        bool key;
        int32_t code;       // a key code, or unused for a button
        const char* button; // for a button
        bool consumed, quits, closes;
    };
    const Case kCases[] = {
        {"enter", true, 13, nullptr, true, true, false},          {"escape", true, 27, nullptr, true, false, true},
        {"another key", true, 'Q', nullptr, false, false, false}, {"btnYes", false, 0, "btnYes", true, true, false},
        {"btnNo", false, 0, "btnNo", true, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the comparison below proves exactly one quit with 0, or none.
        m_app.quitCodes.clear();
        ActivateScreenByName(QuitForm::kScreenName, 0);
        ASSERT_TRUE(Open());
        const bool consumed = c.key ? UI::ScreenManager::i().HandleInput(KeyPress(c.code))
                                    : UI::ScreenManager::i().FindScreen(QuitForm::kScreenName)->ClickButton(c.button);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(m_app.quitCodes, c.quits ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        EXPECT_EQ(Open(), !c.closes);
        // Enter, btnYes and the ignored key leave the popup open; closing it here lets the next
        // case show that its own activation opens it.
        DeactivateScreenByName(QuitForm::kScreenName);
    }
    // Checked while the form still lives, since the screen and its widgets go with it.
    EXPECT_NE(UI::ScreenManager::i().FindWidget(QuitForm::kScreenName, "txtThoughtQuit"), nullptr);
    m_form.reset();
    EXPECT_EQ(UI::ScreenManager::i().FindScreen(QuitForm::kScreenName), nullptr) << "the form unloads its screen";
}

} // namespace
