// The campaign map's screen base (exit protocol, tutorials, music), its two
// yes/no boxes, its movie screen and its difficulty and territory history
// screens, on the sample campaign, driven through their Flash movies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapHistoryForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSelectDifficultyLevelForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapTutorialMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/Lobby/Presence.h"

namespace {

using campaigntest::SpeechSound;

// The least campaign screen over the base: its exit event runs the pending
// action, its update the timer and the tutorials.
class ProbeScreen final : public MetaMapBase {
public:
    // The constructor, the destructor and the tests all look the screen up by this one name, so it
    // must differ from the names of the forms that SetUp registers beside it.
    static constexpr const char* kScreenName = "MetaMapProbe";
    ProbeScreen() : MetaMapBase(kScreenName) {}
    // The handlers bound in OnCreate capture this, so the screen has to let go of them before the
    // probe's memory is gone.
    ~ProbeScreen() override { UnbindAndUnloadScreen(kScreenName); }
    void OnCreate(UI::Screen* screen) override
    {
        m_swf.Bind(screen, "Swf");
        m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
        // The flag is ignored, so the reset runs for either value of it. The tests lean on this
        // reset to drop a stored action and the registered tutorials between visits.
        screen->BindActivate([this](UI::Screen*, bool) { ResetOnActivate(); });
        // The timer goes first: an action that falls due in this frame has already run when the
        // tutorials are looked at. Both calls are needed here, because without them neither the
        // fallback after kPendingActionSeconds nor a tutorial box would come up from running
        // frames.
        screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) {
            UpdatePendingAction(dt);
            CheckTutorials();
        });
    }

private:
    UI::SwfWidget m_swf;
};

// Fixture that runs the real forms against a fake movie player. Time passes only through Frame,
// user input arrives as commands sent to the Flash movies, and results are read back from the
// calls those movies recorded, from the app's music log and from the movie log.
class MetaMapScreens : public SampleModFrontEndTest {
protected:
    // The order matters: the base fixture comes first, the player factory is in place before a
    // movie can be opened, and the forms and the probe exist before a test activates a screen by
    // name.
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        app.frontEnd = &frontEnd;
        // A length of 100 seconds outlasts the few seconds of frames the tests run, so a movie
        // does not end unless a test ends it. The test that wants a movie to finish by itself
        // installs its own factory with a length of 1.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 100.0f); });
        Register<MetaMapMessageBox>();
        Register<MetaMapTutorialMessageBox>();
        Register<MetaMapMovie>();
        Register<MetaMapSelectDifficulty>();
        Register<MetaMapTerritoryHistory>();
        probe = std::make_unique<ProbeScreen>();
        ASSERT_NE(UI::ScreenManager::i().CreateScreen(ProbeScreen::kScreenName, probe.get()), nullptr);
        // The tests dereference MetaMapCampaign() without looking, so a missing campaign has to
        // stop them here.
        ASSERT_NE(MetaMapCampaign(), nullptr);
        ASSERT_TRUE(MetaMapCampaign()->StartCampaign(0, 1));
        // The movie tests check that the cursor is hidden during playback and back afterwards,
        // which needs a known visible state to start from.
        Plat::Input::ShowCursor();
    }
    // Undoes SetUp while the managers still exist. The factory is emptied because its lambda holds
    // this fixture, and app.frontEnd is cleared because it points at a member that is about to be
    // destroyed.
    void TearDown() override
    {
        campaigntest::EndCampaignScreens(frontEnd);
        // The probe's destructor unloads its screen by name, so it runs before UnloadAllScreens
        // takes the remaining screens away.
        probe.reset();
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    template <class Form>
    void Register()
    {
        campaigntest::RegisterForm<Form>(frontEnd);
    }
    // Dereferences without a check, so it is meant for forms that Register has added, and not for
    // one whose entry in the screen table a test has reset.
    template <class Form>
    Form& FormOf()
    {
        return *frontEnd.GetFormAs<Form>();
    }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    // Advances the screens by dt seconds of pretend time; the tests never wait on a real clock, so
    // timeouts and movie lengths are exact sums of the values passed here.
    static void Frame(float dt) { UI::ScreenManager::i().Update(dt); }
    // The screen must exist and hold a widget named "Swf", since the result is dereferenced
    // unchecked.
    static UI::SwfMovie& Movie(const char* screen) { return *UI::ScreenManager::i().FindSwfMovie(screen, "Swf"); }
    // Sends what the Flash movie itself would report for a pressed button, so a test names the
    // button and needs no pointer position.
    static bool Click(const char* screen, const char* button)
    {
        return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", UI::SwfMovie::kButtonClicked, button);
    }
    // Sends a named movie event with an empty argument, such as the end of an exit animation,
    // which the fake run would otherwise never report.
    static bool Event(const char* screen, const char* event)
    {
        return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", event, "");
    }
    // Copies the recorded calls and then empties the record, so a check sees just what happened
    // since the last take. An empty result therefore proves that nothing new was sent to the
    // movie.
    static std::vector<UI::SwfCall> TakeCalls(const char* screen)
    {
        std::vector<UI::SwfCall> calls = Movie(screen).GetCalls();
        Movie(screen).ClearCalls();
        return calls;
    }
    // Hands the key straight to one screen, which may be inactive but must exist. The flush comes
    // after the key, so that a close it caused has taken effect before the caller looks at the
    // screen.
    static bool PressEscape(const char* screen)
    {
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::Press;
        event.key = Plat::InputKey::Escape;
        const bool consumed = UI::ScreenManager::i().FindScreen(screen)->NotifyInput(event);
        UI::ScreenManager::i().Flush();
        return consumed;
    }
    // Converts through the formatter used for Flash arguments, so the expected strings are encoded
    // in the same way as the ones the screens send. The problem text is dropped, as a plain "%ls"
    // with one string is all it is given.
    static std::string Utf8(const std::u16string& text)
    {
        std::string problem;
        return UI::FormatSwfArguments("%ls", {text}, problem);
    }
    static const UI::Widget& Subtitle()
    {
        return *UI::ScreenManager::i().FindWidget(MetaMapMovie::kScreenName, "txtSubtitle");
    }

    campaigntest::CampaignApp app;
    UIFrontEnd frontEnd;
    // One log for all the players the factory makes, so its counts run on across several movies in
    // one test unless the test assigns a fresh MovieLog.
    MovieLog movies;
    std::unique_ptr<ProbeScreen> probe;
};

// ---- the exit protocol ------------------------------------------------------

TEST_F(MetaMapScreens, ThePendingActionRunsOnceOnTheExitEventOrAfterTwoAndAHalfSeconds)
{
    // Each step is a frame of that many seconds, or (negative) the exit event.
    constexpr float kExitEvent = -1.0f;
    // The two vectors run in parallel, and the second holds the total number of runs so far, not
    // the runs of that step: {0, 1, 1, 1} means one run, at the second step.
    struct Case {
        const char* name;
        bool arm;
        std::vector<float> steps;
        std::vector<int> runsAfterEachStep;
    };
    // In the second case the frames add up to 1.0, 2.0 and 2.4 seconds, still short of 2.5, and
    // the next 0.1 reaches the limit. The third case reaches it in a single frame of exactly 2.5,
    // so the limit itself already counts as due.
    const Case cases[] = {
        {"the movie reports the end", true, {0.5f, kExitEvent, 3.0f, kExitEvent}, {0, 1, 1, 1}},
        {"the movie never reports", true, {1.0f, 1.0f, 0.4f, 0.1f, 5.0f}, {0, 0, 0, 1, 1}},
        {"the event after the fallback", true, {2.5f, kExitEvent}, {1, 1}},
        {"an event with nothing pending", false, {kExitEvent, 3.0f}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Activation resets the base, so a case does not inherit an action or a timer from the one
        // before it.
        ActivateScreenByName(ProbeScreen::kScreenName, 0);
        int runs = 0;
        if (c.arm) {
            probe->SetPendingAction([&runs] { ++runs; });
            EXPECT_TRUE(probe->IsPendingActionArmed());
            EXPECT_FLOAT_EQ(probe->GetPendingTimer(), MetaMapBase::kPendingActionSeconds);
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Comparing floats exactly is fine here, because the marker is copied from the
            // constant and never calculated.
            if (c.steps[i] == kExitEvent) {
                Event(ProbeScreen::kScreenName, "OnScreenExitEnd");
            } else {
                Frame(c.steps[i]);
            }
            EXPECT_EQ(runs, c.runsAfterEachStep[i]) << "after step " << i;
        }
        // Holds for the case that never armed anything too: whichever way the action went, or if
        // there was none, the base ends idle.
        EXPECT_FALSE(probe->HasPendingAction());
        EXPECT_EQ(probe->GetPendingTimer(), MetaMapBase::kIdleTimer);
        DeactivateScreenByName(ProbeScreen::kScreenName);
    }
}

TEST_F(MetaMapScreens, TheStepThatLeavesMayCloseItsScreenOrStoreTheNextStep)
{
    ActivateScreenByName(ProbeScreen::kScreenName, 0);
    // The step closes the screen it runs from (whose reset clears the
    // stored action while it runs) and then goes on.
    std::vector<std::string> steps;
    // Both lambdas capture by reference, and the inner one refers to the test's own vector, so it
    // stays usable after the outer action has finished and been destroyed.
    probe->SetPendingAction([&] {
        DeactivateScreenByName(ProbeScreen::kScreenName);
        steps.push_back("left");
        ActivateScreenByName(ProbeScreen::kScreenName, 0);
        probe->SetPendingAction([&] { steps.push_back("second"); });
    });
    // The action has to be taken out of its store before it is called. Deactivating clears the
    // store in the middle of the call, which would destroy a function still running from there,
    // and clearing it only after the call would wipe the "second" step just stored.
    probe->RunPendingAction();
    EXPECT_EQ(steps, std::vector<std::string>{"left"});
    ASSERT_TRUE(probe->IsPendingActionArmed()); // the step it stored survives
    Event(ProbeScreen::kScreenName, "OnScreenExitEnd");
    EXPECT_EQ(steps, (std::vector<std::string>{"left", "second"}));

    // A new visit starts clean.
    probe->SetPendingAction([&] { steps.push_back("stale"); });
    DeactivateScreenByName(ProbeScreen::kScreenName);
    ActivateScreenByName(ProbeScreen::kScreenName, 0);
    // Three seconds are more than the 2.5 of the fallback, so a stale action that had survived the
    // new visit would have run by now.
    Frame(3.0f);
    EXPECT_EQ(steps.size(), 2u);
}

// ---- tutorials ----------------------------------------------------------------

TEST_F(MetaMapScreens, DueTutorialsShowOneAfterTheOtherInIdOrderWithTheirSpeech)
{
    // The checks on played and stopped speech and on the channel's validity need a running sound
    // system; the other tests of this fixture do not set one up.
    ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
    SpeechSound sound;
    CampaignInterface& campaign = *MetaMapCampaign();
    ActivateScreenByName(ProbeScreen::kScreenName, 0);
    std::vector<std::string> heard;
    // Registered out of order; 5 is a tutorial the campaign never wants.
    for (int32_t id : {10, 5, 1, 0}) {
        // The id is captured by value because the loop variable is gone when the handlers run,
        // while heard is shared by reference and collects the order across all tutorials.
        probe->RegisterTutorial(
            id, [&heard, id] { heard.push_back("show " + std::to_string(id)); },
            [&heard, id](int32_t answer) {
                heard.push_back("close " + std::to_string(id) + "=" + std::to_string(answer));
            });
    }
    // Checks the box and also takes its recorded calls, so it can be used once per box. The
    // expected argument is the id, the army's text and the tutorial's text joined by single
    // spaces. A failed ASSERT in here leaves only the lambda, and the test goes on.
    auto expectBox = [&](int32_t id) {
        ASSERT_TRUE(Active(MetaMapTutorialMessageBox::kScreenName));
        const std::string expected = std::to_string(id) + " " + Utf8(campaign.GetTutorialArmyText(0, id).text) + " " +
                                     Utf8(campaign.GetTutorialText(id).text);
        EXPECT_EQ(TakeCalls(MetaMapTutorialMessageBox::kScreenName),
                  (std::vector<UI::SwfCall>{{"_root.Initialize", expected}}));
        EXPECT_EQ(probe->GetCurrentTutorial(), id);
        EXPECT_FALSE(campaign.IsTutorialWanted(id)); // the campaign was told
    };

    // A single frame is enough to open the first box, since CheckTutorials runs in the probe's
    // update.
    Frame(0.1f);
    expectBox(0);
    // The herd's first tutorial is spoken.
    EXPECT_EQ(sound.played, std::vector<std::string>{"Data:Sound/Speech/MetaMapTutorial/zubr_herd_tutorial_0"});
    EXPECT_TRUE(probe->GetSpeechChannel().IsValid());
    Frame(0.1f); // one box at a time
    EXPECT_TRUE(TakeCalls(MetaMapTutorialMessageBox::kScreenName).empty());

    // No frame is run between this click and the next check: answering one box leads straight to
    // the following tutorial, and the speech of the old one has been stopped by then.
    ASSERT_TRUE(Click(MetaMapTutorialMessageBox::kScreenName, "Yes"));
    EXPECT_EQ(sound.stopped, std::vector<uint32_t>{1}); // the speech stops with its box
    expectBox(1);
    EXPECT_FALSE(probe->GetSpeechChannel().IsValid()); // tutorial 1 has no speech
    ASSERT_TRUE(Click(MetaMapTutorialMessageBox::kScreenName, "Yes"));
    expectBox(10);
    // "No" still reaches the close handler, and the campaign turns the
    // tutorials off.
    ASSERT_TRUE(Click(MetaMapTutorialMessageBox::kScreenName, "No"));
    EXPECT_FALSE(Active(MetaMapTutorialMessageBox::kScreenName));
    EXPECT_FALSE(probe->IsTutorialShowing());
    // For each tutorial the show handler runs before the close handler, and the next tutorial is
    // not shown until the last one has closed. "Yes" arrives as 1 and "No" as 0, and 5 is absent
    // although it was registered.
    EXPECT_EQ(heard, (std::vector<std::string>{"show 0", "close 0=1", "show 1", "close 1=1", "show 10", "close 10=0"}));
    // Tutorial 9 was neither registered nor shown in this test, so it cannot be unwanted merely
    // because it was seen.
    EXPECT_FALSE(campaign.IsTutorialWanted(9));
    se::Interface::Shutdown();
}

TEST_F(MetaMapScreens, DisabledOrUnregisteredTutorialsShowNothingAndAMissingBoxDoesNotHoldTheScreen)
{
    ActivateScreenByName(ProbeScreen::kScreenName, 0);
    // Both handlers may be null: the tutorial is still due, it just has nobody to tell.
    probe->RegisterTutorial(0, nullptr, nullptr);
    probe->SetTutorialsEnabled(false);
    Frame(0.1f);
    EXPECT_FALSE(Active(MetaMapTutorialMessageBox::kScreenName));
    // Switched on again before the new visit, so that the silence below comes from the forgotten
    // registrations and not from the switch.
    probe->SetTutorialsEnabled(true);
    // A new visit forgets the registrations of the last.
    DeactivateScreenByName(ProbeScreen::kScreenName);
    ActivateScreenByName(ProbeScreen::kScreenName, 0);
    Frame(0.1f);
    EXPECT_FALSE(Active(MetaMapTutorialMessageBox::kScreenName));

    // Without the box the tutorial counts as seen and the next one is
    // tried on the next frame, instead of waiting for an answer forever.
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(MetaMapTutorialMessageBox::kScreenName)].reset();
    // Registered again because the last activation dropped the earlier registration; the screen
    // itself is still open from that visit.
    probe->RegisterTutorial(0, nullptr, nullptr);
    probe->RegisterTutorial(1, nullptr, nullptr);
    Frame(0.1f);
    // If this stayed true the base would believe a box was open, and tutorial 1 would never get
    // its turn in the next frame.
    EXPECT_FALSE(probe->IsTutorialShowing());
    EXPECT_FALSE(MetaMapCampaign()->IsTutorialWanted(0));
    Frame(0.1f);
    EXPECT_FALSE(MetaMapCampaign()->IsTutorialWanted(1));
}

// ---- music ------------------------------------------------------------------

TEST_F(MetaMapScreens, APlaylistPlaysOnceWhateverTheCaseOfItsNameUntilStopped)
{
    MetaMapBase::PlayCampaignMapPlaylist();
    // Differs from the campaign map's playlist in letter case alone, so it counts as the one
    // already playing and adds nothing to the log.
    MetaMapBase::PlayMusicPlaylist("data:soundplaylistMETAMAP.lua");
    EXPECT_EQ(app.music, (std::vector<std::string>{"clear 0", "load 0 Data:SoundPlaylistMetamap.lua", "start 0"}));
    MetaMapBase::StopMusicPlaylist();
    MetaMapBase::StopMusicPlaylist();
    EXPECT_FALSE(MetaMapBase::IsMusicPlaylistPlaying());
    EXPECT_EQ(MetaMapBase::GetMusicPlaylistName(), "");
    MetaMapBase::PlayCampaignMapPlaylist(); // after a stop it starts again
    // Starting a playlist logs clear, load and start. Of the two clears in the middle one belongs
    // to the new start, so the two stops together logged just one: stopping when nothing plays
    // does nothing.
    EXPECT_EQ(app.music,
              (std::vector<std::string>{"clear 0", "load 0 Data:SoundPlaylistMetamap.lua", "start 0", "clear 0",
                                        "clear 0", "load 0 Data:SoundPlaylistMetamap.lua", "start 0"}));
}

TEST_F(MetaMapScreens, TheRaceTablesFallBackToTheGeneralMusic)
{
    // Without a profile there is no race.
    EXPECT_EQ(MetaMapBase::GetFrontEndPlaylistName(), "Data:SoundPlaylistFE.lua");
    PlayerProfileMan& profiles = *GetPlayerProfileMan();
    ASSERT_TRUE(profiles.CreateProfile(u"Tester"));
    // The race is read from the current profile, so creating one is not enough; it must also be
    // selected.
    ASSERT_TRUE(profiles.SetCurrentProfile(&profiles.GetProfileEntry(0)));
    LuaConfig& config = profiles.GetCurrentProfile()->GetConfig();
    struct Case {
        const char* race;
        const char* frontEnd;
        const char* victory;
    };
    // The two tables are independent: two of the races have front end music but no victory music,
    // and the last has neither. Whatever is missing falls back to the general front end playlist.
    const Case cases[] = {
        {"skarrow_race", "Data:SoundPlaylistFE_Skarrow.lua", "Data:SoundPlaylistVictory_Skarrow.lua"},
        {"qelar_race", "Data:SoundPlaylistFE_Qelar.lua", "Data:SoundPlaylistVictory_Qelar.lua"},
        {"veylin_race", "Data:SoundPlaylistFE_Veylin.lua", "Data:SoundPlaylistFE.lua"},
        {"hollow_kin_race", "Data:SoundPlaylistFE_Hollow_Kin.lua", "Data:SoundPlaylistFE.lua"},
        {"zubr_herd", "Data:SoundPlaylistFE.lua", "Data:SoundPlaylistFE.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        // The push and pop must stay paired, so that the race lands inside player_preferences and
        // the next round starts from the same level again.
        config.PushTable("player_preferences");
        config.SetString("race", c.race);
        config.PopTable();
        // This lookup takes the race from the profile just edited, while the victory lookup below
        // is given the race directly.
        EXPECT_EQ(MetaMapBase::GetFrontEndPlaylistName(), c.frontEnd);
        EXPECT_EQ(MetaMapBase::GetVictoryPlaylistForRace(c.race), c.victory);
    }
    // The victory music follows the campaign player's race: the sample
    // campaign's herd has none of its own.
    EXPECT_EQ(MetaMapBase::GetVictoryPlaylistName(), "Data:SoundPlaylistFE.lua");
}

// ---- the yes/no boxes ---------------------------------------------------------

TEST_F(MetaMapScreens, TheBoxesCloseFirstAndThenReportTheAnswerOnce)
{
    struct Case {
        const char* name;
        bool tutorial;
        const char* button;
        bool withCompletion;
        // Empty means that no answer was delivered at all, which is different from {0}, the answer
        // "No".
        std::vector<int32_t> answers;
    };
    const Case cases[] = {
        {"question, yes", false, "Yes", true, {1}},
        {"question, no", false, "No", true, {0}},
        {"question without a completion", false, "Yes", false, {}},
        {"tutorial, yes", true, "Yes", true, {1}},
        {"tutorial, no", true, "No", true, {0}},
        {"tutorial without a completion", true, "No", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* screen = c.tutorial ? MetaMapTutorialMessageBox::kScreenName : MetaMapMessageBox::kScreenName;
        std::vector<int32_t> answers;
        // Stays empty in the cases without a completion and is passed on like that, so the boxes
        // have to cope with having nothing to call.
        MetaMapAnswerHandler completion;
        if (c.withCompletion) {
            // Looks at the screen from inside the callback, because a check after the click could
            // not tell whether the box closed before or after reporting. This order is what lets a
            // completion open the same box again.
            completion = [&answers, screen](int32_t answer) {
                EXPECT_FALSE(Active(screen)); // closed before the answer
                answers.push_back(answer);
            };
        }
        if (c.tutorial) {
            ASSERT_TRUE(ShowTutorialMessageBox(7, LocString(u"Counsel"), LocString(u"Hold the ford."), completion));
            EXPECT_EQ(TakeCalls(screen), (std::vector<UI::SwfCall>{{"_root.Initialize", "7 Counsel Hold the ford."}}));
        } else {
            ASSERT_TRUE(ShowCampaignMessageBox(u"Overwrite the save?", completion));
            EXPECT_EQ(TakeCalls(screen), (std::vector<UI::SwfCall>{{"_root.SetMessage", "Overwrite the save?"}}));
        }
        ASSERT_TRUE(Click(screen, c.button));
        EXPECT_FALSE(Active(screen));
        EXPECT_EQ(answers, c.answers);
        // The result is not checked, since the screen is already closed; what counts is that the
        // list of answers does not grow.
        Click(screen, c.button); // a late click has nothing more to answer
        EXPECT_EQ(answers, c.answers);
    }
}

TEST_F(MetaMapScreens, ASecondQuestionReplacesTheFirstWhoseCompletionNeverRuns)
{
    std::vector<std::string> answers;
    // This question is still open when the next one is asked. Its handler is dropped without being
    // called, so a caller cannot count on getting an answer to each question.
    ASSERT_TRUE(ShowCampaignMessageBox(u"First?", [&](int32_t a) { answers.push_back("first " + std::to_string(a)); }));
    ASSERT_TRUE(
        ShowCampaignMessageBox(u"Second?", [&](int32_t a) { answers.push_back("second " + std::to_string(a)); }));
    EXPECT_EQ(FormOf<MetaMapMessageBox>().GetMessage(), u"Second?");
    ASSERT_TRUE(Click(MetaMapMessageBox::kScreenName, "No"));
    EXPECT_EQ(answers, std::vector<std::string>{"second 0"});
    EXPECT_EQ(FormOf<MetaMapMessageBox>().GetMessage(), u""); // emptied on closing
}

// ---- the movie screen ---------------------------------------------------------

TEST_F(MetaMapScreens, TheCampaignMoviePlaysWithItsSubtitlesAndHandsBackOnce)
{
    // Starts the map's music so that the movie has something to interrupt, then empties the log so
    // that what follows is the movie's doing.
    MetaMapBase::PlayCampaignMapPlaylist();
    app.music.clear();
    int done = 0;
    // The results are added up, not counted: 1 at the end means one hand-back carrying 1, and a
    // second one would make it 2. The first flag picks the movie, false for the intro and true for
    // the end.
    ASSERT_TRUE(ShowCampaignMovie([&](int32_t result) { done += result; }, false, true));
    MetaMapMovie& movie = FormOf<MetaMapMovie>();
    EXPECT_EQ(movies.opened, std::vector<std::string>{"movies:zubr_campaign_intro.lua"});
    EXPECT_EQ(movies.parameters, std::vector<float>{0.7f});    // the louder of effects and voice
    EXPECT_EQ(app.music, std::vector<std::string>{"clear 0"}); // the map's music stops
    EXPECT_FALSE(Plat::Input::IsCursorVisible());
    EXPECT_EQ(movie.GetSubtitleCount(), 2u);
    // Half a second falls within the first subtitle's time, so it must be on screen.
    Frame(0.5f);
    EXPECT_TRUE(Subtitle().visible);
    EXPECT_EQ(Subtitle().text, MetaMapCampaign()->GetCampaignMovieSubtitle(0).text);

    // Ended from outside the movie's own end: the same single hand-back.
    ASSERT_TRUE(PressEscape(MetaMapMovie::kScreenName));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(movies.closed, 1);
    EXPECT_FALSE(Active(MetaMapMovie::kScreenName));
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    EXPECT_EQ(movie.GetSubtitleCount(), 0u);
    EXPECT_EQ(movie.GetCurrentSubtitle(), -1);
    EXPECT_EQ(movie.GetMovieName(), "");
    // The first clear is from the movie's start; the clear, load and start after it are the
    // playlist beginning anew. It has to load again because the movie stopped it and did not just
    // pause it.
    EXPECT_EQ(app.music, (std::vector<std::string>{"clear 0", "clear 0", "load 0 Data:SoundPlaylistMetamap.lua",
                                                   "start 0"})); // the map's music again
    // One more frame after the close, to show that the end is not reported a second time by a late
    // update.
    Frame(0.5f);
    EXPECT_EQ(done, 1);

    // Closed from outside (every screen goes at a battle's start): the movie
    // goes with it and nothing completes.
    ASSERT_TRUE(ShowCampaignMovie([&](int32_t result) { done += result; }, false, false));
    DeactivateAllScreensAndFlush();
    // The count includes the movie ended with Escape above, so this is one more player closed by
    // the deactivation.
    EXPECT_EQ(movies.closed, 2);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
}

TEST_F(MetaMapScreens, AMovieThatCannotStartCompletesOnceOnTheFirstUpdate)
{
    struct Case {
        const char* name;
        bool opens;
        int32_t army;
        const char* opened; // what the player was asked for, "" for nothing
    };
    const Case cases[] = {
        {"the description does not open", false, 0, "movies:zubr_herd_intro.lua"},
        {"an army without a movie", true, 99, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new value empties the log but keeps the same object, which the factory goes
        // on using. The opens flag has to be set before the movie is shown, as that is when the
        // player is asked to open.
        movies = MovieLog{};
        movies.opens = c.opens;
        int done = 0;
        // Still returns true: the screen did open, and the failure to play is reported through the
        // completion like a normal end.
        ASSERT_TRUE(ShowArmyMovie([&](int32_t) { ++done; }, false, c.army, false));
        EXPECT_EQ(movies.opened.empty() ? "" : movies.opened.front(), std::string(c.opened));
        EXPECT_TRUE(Active(MetaMapMovie::kScreenName));
        EXPECT_TRUE(Plat::Input::IsCursorVisible()); // nothing plays: the cursor stays
        // The completion does not run inside the call that shows the movie, so here the caller
        // gets control back before its flow goes on.
        EXPECT_EQ(done, 0);
        Frame(0.1f);
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(Active(MetaMapMovie::kScreenName));
        // By now the screen is closed; neither another frame nor a late Escape may complete the
        // movie again.
        Frame(0.1f);
        PressEscape(MetaMapMovie::kScreenName);
        EXPECT_EQ(done, 1);
    }
    // Without the movie screen the flow still goes on.
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(MetaMapMovie::kScreenName)].reset();
    int done = 0;
    // Here false does not mean that nothing happens: the completion has already run with 1 inside
    // the call. A caller that also went on by itself after false would go on twice.
    EXPECT_FALSE(ShowCampaignMovie([&](int32_t result) { done += result; }, true, false));
    EXPECT_EQ(done, 1);
}

TEST_F(MetaMapScreens, AMovieThatEndsByItselfMayPlayTheNextFromItsCompletion)
{
    // One second of movie against loops of up to twelve frames of 0.1: the spare frames absorb
    // rounding in the sum, and each loop stops as soon as its end has been heard.
    MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
    std::vector<std::string> ended;
    ASSERT_TRUE(ShowArmyMovie(
        [&](int32_t) {
            // Shows the next movie on the same screen from within the first one's completion. The
            // form must have finished closing and clearing the first movie before it calls this,
            // or its clean-up would hit the second.
            ended.push_back("army");
            ShowCampaignMovie([&](int32_t) { ended.push_back("campaign"); }, true, false);
        },
        true, 0, false));
    for (int i = 0; i < 12 && ended.empty(); ++i) Frame(0.1f);
    EXPECT_EQ(ended, std::vector<std::string>{"army"});
    ASSERT_TRUE(Active(MetaMapMovie::kScreenName));
    EXPECT_FALSE(Plat::Input::IsCursorVisible()); // the second movie keeps it hidden
    EXPECT_EQ(FormOf<MetaMapMovie>().GetMovieName(), "zubr_campaign_end");
    for (int i = 0; i < 12 && ended.size() < 2; ++i) Frame(0.1f);
    EXPECT_EQ(ended, (std::vector<std::string>{"army", "campaign"}));
    EXPECT_EQ(movies.opened, (std::vector<std::string>{"movies:zubr_herd_end.lua", "movies:zubr_campaign_end.lua"}));
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
}

TEST_F(MetaMapScreens, TheSubtitlesFollowTheTimeSinceTheStart)
{
    MetaMapMovie& movie = FormOf<MetaMapMovie>();
    // Set up by hand and not through ShowCampaignMovie, so that the subtitle times are known. The
    // subtitles are added after Setup and before the activation that starts the clock, and a null
    // completion is allowed.
    movie.Setup("zubr_campaign_intro", nullptr, false);
    movie.AddSubtitle(LocString(u"A"), 0.0f, 1.0f);
    movie.AddSubtitle(LocString(u"B"), 2.0f, 3.0f);
    movie.AddSubtitle(LocString(u"C"), 3.0f, 4.0f);
    ActivateScreenByName(MetaMapMovie::kScreenName, 0);
    ASSERT_TRUE(movie.IsPlaying());
    EXPECT_TRUE(Subtitle().placed); // laid out by the screen's file
    struct Step {
        float dt;
        const char16_t* shown; // null: hidden
        // Index of the subtitle that is shown or awaited next; 3, one past the last, means that
        // none is left.
        int32_t current;
    };
    // The frames end at 0.5, 1.0, 1.5, 2.5, 3.5, 5.0 and 6.0 seconds. A subtitle includes its
    // start but not its end, so A is gone at exactly 1.0. Between 2.5 and 3.5 B runs out at 3.0
    // and C has already begun, so the same update must move on and show it.
    const Step steps[] = {
        {0.5f, u"A", 0},    {0.5f, nullptr, 1}, // A is over exactly now: B waits for its start
        {0.5f, nullptr, 1},                     // between A and B
        {1.0f, u"B", 1},    {1.0f, u"C", 2},    // B passed within the frame: C shows at once
        {1.5f, nullptr, 3},                     // all over
        {1.0f, nullptr, 3},
    };
    float elapsed = 0.0f;
    for (const Step& s : steps) {
        // Kept for the trace message alone; the movie sums up its own time.
        elapsed += s.dt;
        SCOPED_TRACE(elapsed);
        Frame(s.dt);
        EXPECT_EQ(Subtitle().visible, s.shown != nullptr);
        // The text is compared only while it is shown; what a hidden subtitle still holds is left
        // open.
        if (s.shown != nullptr) {
            EXPECT_EQ(Subtitle().text, s.shown);
        }
        EXPECT_EQ(movie.GetCurrentSubtitle(), s.current);
    }
}

// ---- difficulty and territory history -----------------------------------------

TEST_F(MetaMapScreens, TheDifficultyIsReportedOnlyAfterTheExitAnimation)
{
    struct Case {
        const char* button;
        bool chosen;
        // Level 0 stands for "Easy" but also comes with "Back", so a listener has to look at the
        // chosen flag before it uses the level.
        int32_t level;
    };
    const Case cases[] = {{"Easy", true, 0}, {"Normal", true, 1}, {"Hard", true, 2}, {"Back", false, 0}};
    std::vector<std::pair<bool, int32_t>> heard;
    ASSERT_TRUE(ShowDifficultyScreen([&](bool chosen, int32_t level) { heard.emplace_back(chosen, level); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        heard.clear();
        // The completion stays for later showings.
        ActivateScreenByName(MetaMapSelectDifficulty::kScreenName, 0);
        ASSERT_TRUE(Click(MetaMapSelectDifficulty::kScreenName, c.button));
        // The click has only started the exit animation. The answer waits for the movie's exit
        // event, so the screen must still be active and nothing may have been heard yet.
        EXPECT_EQ(TakeCalls(MetaMapSelectDifficulty::kScreenName),
                  (std::vector<UI::SwfCall>{{"_root.OnScreenEnter", ""}, {"_root.OnScreenExit", ""}}));
        EXPECT_TRUE(heard.empty());
        EXPECT_TRUE(Active(MetaMapSelectDifficulty::kScreenName));
        ASSERT_TRUE(Event(MetaMapSelectDifficulty::kScreenName, "OnScreenExitEnd"));
        EXPECT_FALSE(Active(MetaMapSelectDifficulty::kScreenName));
        EXPECT_EQ(heard, (std::vector<std::pair<bool, int32_t>>{{c.chosen, c.level}}));
    }
    // Without the screen the caller hears "Back" at once instead of waiting.
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(MetaMapSelectDifficulty::kScreenName)].reset();
    heard.clear();
    // As with the movie screen, false comes together with a completion that has already run, here
    // with {false, 0}.
    EXPECT_FALSE(ShowDifficultyScreen([&](bool chosen, int32_t level) { heard.emplace_back(chosen, level); }));
    EXPECT_EQ(heard, (std::vector<std::pair<bool, int32_t>>{{false, 0}}));
}

TEST_F(MetaMapScreens, TheHistoryScreenShowsTheTerritoryItIsOpenedFor)
{
    CampaignInterface& campaign = *MetaMapCampaign();
    struct Case {
        const char* name;
        int32_t territory;
        std::string setTerritory;
        std::string text;
    };
    // The expected text is the history entry with a newline, then a space, the description, a
    // newline and the note. Using at() makes an empty history throw instead of reading past its
    // end.
    const std::string ford = Utf8(campaign.GetTerritoryHistory(0).at(0).text) + "\n " +
                             Utf8(campaign.GetTerritoryDescription(0).text) + "\n" +
                             Utf8(campaign.GetTerritoryHistoryNote(0).text);
    // With territory 99 every text is empty and only the separators remain: id and name leave " ",
    // and without a history entry its newline goes as well, which leaves " \n".
    const Case cases[] = {
        {"the ford", 0, "ford The Ford", ford},
        {"a territory without a history", 99, " ", " \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The territory has to be stored before the activation, because the screen fills its movie
        // as it opens.
        ASSERT_TRUE(SetScreenCustomData(MetaMapTerritoryHistory::kScreenName, c.territory));
        ActivateScreenByName(MetaMapTerritoryHistory::kScreenName, 0);
        EXPECT_EQ(GetPresenceCurrently(), "Playing Campaign");
        EXPECT_EQ(GetPresenceCampaign(), "Territory History Screen");
        // The order is part of the check: both texts must have reached the movie before
        // _root.OnDisplay is called.
        EXPECT_EQ(TakeCalls(MetaMapTerritoryHistory::kScreenName),
                  (std::vector<UI::SwfCall>{
                      {"_root.SetTerritory", c.setTerritory}, {"_root.SetText", c.text}, {"_root.OnDisplay", ""}}));
        ASSERT_TRUE(Click(MetaMapTerritoryHistory::kScreenName, "Back"));
        EXPECT_FALSE(Active(MetaMapTerritoryHistory::kScreenName));
    }
}

} // namespace
