// The campaign nugget screen on the sample campaign: the herd takes the
// iron march's stronghold Ashfall, whose story has two paragraphs and two
// spoken lines. Driven through its Flash movie, keys and frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/tests/CampaignScreensTestSupport.h"
#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"

namespace nugget_test {

using campaigntest::Active;
using campaigntest::ClickSwf;
using campaigntest::Frame;
using campaigntest::PressKey;
using campaigntest::SpeechSound;
using campaigntest::SwfEvent;
using campaigntest::SwfText;
using campaigntest::TakeSwfCalls;

using campaigntest::sample::kAshfall;
using campaigntest::sample::kHerd;
using campaigntest::sample::kMeadow;
constexpr const char* kNugget = MetaMapCampaignNugget::kScreenName;
constexpr const char* kVictory = MetaMapCampaignNugget::kVictoryScreen;
// The screen the nugget opens over, built elsewhere: an empty one here.
constexpr const char* kBelow = "MetaMapMapView";
// The length in seconds given to each fake player. A frame of 0.1 stays inside the movie, and a
// frame of kMovieSeconds + 0.1 passes its end once.
constexpr float kMovieSeconds = 1.0f;

// Screens, the movie factory and the sound interface are reached through statics, while app,
// frontEnd and movies live in the fixture. What SetUp hooks into the statics must therefore be
// unhooked in TearDown.
class MetaMapNugget : public SampleModFrontEndTest {
protected:
    void SetUp() override
    {
        SampleModFrontEndTest::SetUp();
        app.frontEnd = &frontEnd;
        // The factory captures this, and its players write to movies, so TearDown has to replace
        // it before the fixture is destroyed.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, kMovieSeconds); });
        campaigntest::RegisterForm<MetaMapCampaignNugget>(frontEnd);
        for (const char* name : {kVictory, kBelow}) ASSERT_NE(LoadOrCreateScreen(name), nullptr);
        ASSERT_NE(MetaMapCampaign(), nullptr);
        // GetNuggetTexts and the form both read the story from the running campaign, so it has to
        // start before a test shows a nugget.
        ASSERT_TRUE(MetaMapCampaign()->StartCampaign(kHerd, 1));
    }
    void TearDown() override
    {
        campaigntest::EndCampaignScreens(frontEnd);
        // Only the speech tests set sound up, and one of them shuts it down itself after each
        // case, hence the check.
        if (se::Interface::IsSetup()) se::Interface::Shutdown();
        app.frontEnd = nullptr;
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        SampleModFrontEndTest::TearDown();
    }
    // loadSoundData false gives a working interface without its sound data. The ASSERT only leaves
    // this helper, so a caller carries on after a failed setup.
    static void SetUpSound(bool loadSoundData)
    {
        ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, loadSoundData, false));
    }
    MetaMapCampaignNugget& Form() { return *frontEnd.GetFormAs<MetaMapCampaignNugget>(); }
    // The nugget over the screen below, its entering calls looked at.
    void Show(MetaMapCampaignNugget::Completion completion, int32_t nugget, bool victoryScreenAfter)
    {
        // The lower screen goes first, so that it is still active once the nugget closes over it.
        // The entering calls are taken at the end, which leaves a later TakeSwfCalls with only
        // what the test itself caused.
        ActivateScreenByName(kBelow, 0);
        ASSERT_TRUE(ShowCampaignNugget(std::move(completion), nugget, victoryScreenAfter));
        ASSERT_TRUE(Active(kNugget));
        TakeSwfCalls(kNugget);
    }
    // The name as the sound layer records it: 30340 becomes "Data:Sound/Speech/Briefing/30340",
    // without an extension.
    static std::string SpeechFile(int32_t id) { return "Data:Sound/Speech/Briefing/" + std::to_string(id); }

    campaigntest::CampaignApp app;
    UIFrontEnd frontEnd;
    MovieLog movies;
};

TEST_F(MetaMapNugget, EnteringSendsTheStoryItsImageAndTheRightButtonAndStartsTheMapMusicAndTheMovie)
{
    CampaignInterface& campaign = *MetaMapCampaign();
    const std::vector<LocString>& paragraphs = campaign.GetNuggetTexts(kAshfall, kHerd);
    ASSERT_EQ(paragraphs.size(), 2u);
    // Every paragraph ends with a line break, the last one too, so paragraphs A and B are expected
    // as "A\nB\n".
    const std::u16string story = paragraphs[0].text + u"\n" + paragraphs[1].text + u"\n";
    struct Case {
        const char* name;
        int32_t nugget;
        bool victoryScreenAfter;
        const char* button;
        std::u16string text;
        const char* image;
    };
    // victoryScreenAfter alone picks the button: true gives Continue, false gives Back. The meadow
    // has no story, yet its text and image calls are still expected, with empty arguments, so
    // nothing of an earlier nugget stays in the movie.
    const Case cases[] = {
        {"after a won battle", kAshfall, true, "_root.ShowContinue", story, "iron_march"},
        {"from the commander screen", kAshfall, false, "_root.ShowBack", story, "iron_march"},
        {"a territory without a story", kMeadow, false, "_root.ShowBack", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the playlist outlive a visit. Without the reset the second case would find
        // two opened movies, and a playlist left by the first case would pass for one started by
        // this show.
        movies = MovieLog();
        app.music.clear();
        MetaMapBase::StopMusicPlaylist();
        ASSERT_TRUE(ShowCampaignNugget({}, c.nugget, c.victoryScreenAfter));
        // The whole list is compared, so an extra call, a missing call or another order fails as
        // well.
        EXPECT_EQ(TakeSwfCalls(kNugget), (std::vector<UI::SwfCall>{{"_root.OnScreenEnter", ""},
                                                                   {c.button, ""},
                                                                   {"_root.SetNugget", SwfText(c.text)},
                                                                   {"_root.SetDefeatImage", c.image}}));
        EXPECT_EQ(MetaMapBase::GetMusicPlaylistName(), MetaMapBase::kCampaignMapPlaylist);
        EXPECT_EQ(movies.opened, std::vector<std::string>{"movies:zubr_nugget_loop.lua"});
        EXPECT_EQ(movies.parameters, std::vector<float>{0.0f}); // from its start
        EXPECT_TRUE(Form().IsMoviePlaying());
        EXPECT_EQ(Form().GetNuggetId(), c.nugget);
        // Closing the screen makes the next case a fresh entry with its own entering calls.
        DeactivateScreenByName(kNugget);
    }
}

TEST_F(MetaMapNugget, SpokenLinesFollowEachOtherWhenTheirChannelIsDone)
{
    // Sound has to be ready before Show, because the first line is played while the screen is
    // entered, before any Frame.
    SetUpSound(true);
    SpeechSound sound;
    Show({}, kAshfall, true);
    EXPECT_EQ(sound.played, std::vector<std::string>{SpeechFile(30340)});
    // The recorder numbers channels from 1 in the order of playing, so the first line is on
    // channel 1 and the second on channel 2.
    EXPECT_EQ(Form().GetNuggetSpeechChannel().GetId(), 1u);
    Frame(0.1f); // still speaking
    EXPECT_EQ(sound.played.size(), 1u);
    // Marking the channel done changes nothing by itself. The form notices it in the next Frame
    // and then plays the next queued line.
    sound.done.insert(1);
    Frame(0.1f);
    EXPECT_EQ(sound.played, (std::vector<std::string>{SpeechFile(30340), SpeechFile(30341)}));
    EXPECT_EQ(Form().GetNuggetSpeechChannel().GetId(), 2u);
    // With the queue empty, the end of channel 2 leaves the form without a valid channel.
    sound.done.insert(2);
    Frame(0.1f);
    EXPECT_FALSE(Form().GetNuggetSpeechChannel().IsValid());
    EXPECT_EQ(Form().GetQueuedSpeechCount(), 0u);
    // One more frame shows that the speech does not begin again, unlike the movie. A line that ran
    // to its end is also not stopped by the form.
    Frame(0.1f);
    EXPECT_EQ(sound.played.size(), 2u);
    EXPECT_TRUE(sound.stopped.empty());
}

TEST_F(MetaMapNugget, AMissingSoundOrUnloadedSoundDataEndsTheSpeechAndNoIdsPlayNothing)
{
    struct Case {
        const char* name;
        bool loadSoundData;
        bool firstMissing;
        int32_t nugget;
    };
    const Case cases[] = {
        {"the first line has no sound", true, true, kAshfall},
        {"sound data is not loaded", false, false, kAshfall},
        {"a story without spoken lines", true, false, kMeadow},
    };
    // Whether sound data is loaded is decided at setup, so each case sets the interface up and
    // shuts it down again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSound(c.loadSoundData);
        SpeechSound sound;
        const std::filesystem::path first = m_dir / "Zubr/Data/Sound/Speech/Briefing/30340.snd.lua";
        // Without this check a wrong path would leave the sound in place, and the case would no
        // longer test a missing one.
        ASSERT_TRUE(std::filesystem::exists(first));
        // The file has to be gone before Show, which tries the first line at once. It is moved
        // back at the end of the case, because the next case asserts that it exists.
        if (c.firstMissing) std::filesystem::rename(first, m_dir / "30340.snd.lua");
        Show({}, c.nugget, false);
        // Three frames give a wrongly kept queue time to play the second line.
        for (int frame = 0; frame < 3; ++frame) Frame(0.1f);
        // The second line exists, but the sequence ended with the first.
        EXPECT_TRUE(sound.played.empty());
        EXPECT_FALSE(Form().GetNuggetSpeechChannel().IsValid());
        // The screen still closes normally.
        EXPECT_TRUE(ClickSwf(kNugget, "Back"));
        EXPECT_TRUE(SwfEvent(kNugget, "OnScreenExitEnd"));
        EXPECT_FALSE(Active(kNugget));
        EXPECT_TRUE(Active(kBelow));
        if (c.firstMissing) std::filesystem::rename(m_dir / "30340.snd.lua", first);
        se::Interface::Shutdown();
        DeactivateAllScreensAndFlush();
    }
}

TEST_F(MetaMapNugget, TheMovieStartsAgainAtItsEndForAsLongAsTheScreenIsShown)
{
    Show({}, kAshfall, false);
    // Show made the first opening, so the count starts at 2. After the first long frame two movies
    // are opened and one closed, after the third four and three.
    for (size_t loop = 2; loop <= 4; ++loop) {
        Frame(kMovieSeconds + 0.1f);
        EXPECT_EQ(movies.opened.size(), loop);
        EXPECT_EQ(movies.closed, static_cast<int>(loop) - 1);
        EXPECT_TRUE(Form().IsMoviePlaying());
    }
    // A movie that cannot start again ends the loop; the screen stays.
    movies.opens = false;
    // The refused attempt is logged too, which makes five openings: four that worked and one that
    // failed. The second long frame adds none, so the form does not try again every frame.
    Frame(kMovieSeconds + 0.1f);
    EXPECT_FALSE(Form().IsMoviePlaying());
    Frame(kMovieSeconds + 0.1f);
    EXPECT_EQ(movies.opened.size(), 5u);
    EXPECT_TRUE(Active(kNugget));
}

TEST_F(MetaMapNugget, EachWayOfClosingLeavesThroughTheExitAnimationToTheCompletionOrTheVictoryScreen)
{
    enum class Way { Back, Continue, Enter, Space };
    struct Case {
        const char* name;
        Way way;
        bool completion;
        bool victoryScreenAfter;
        bool exitEvent; // else the exit animation's time-out
        bool victoryShown;
    };
    // The third case has both a completion and the victory flag: the completion runs and the
    // victory screen stays closed. The flag only counts when there is no completion.
    const Case cases[] = {
        {"Continue to the victory screen", Way::Continue, false, true, true, true},
        {"Back to the screen below", Way::Back, false, false, true, false},
        {"Enter, the completion before the victory screen", Way::Enter, true, true, false, false},
        {"Space to the victory screen", Way::Space, false, true, false, true},
        {"Back to the completion", Way::Back, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> results;
        MetaMapCampaignNugget::Completion completion;
        if (c.completion) completion = [&results](int32_t result) { results.push_back(result); };
        Show(completion, kAshfall, c.victoryScreenAfter);
        // The exact call list below also shows that Escape started no exit, as a single
        // OnScreenExit is expected.
        EXPECT_FALSE(PressKey(kNugget, Plat::InputKey::Escape)); // other keys are not the screen's
        switch (c.way) {
        case Way::Back: EXPECT_TRUE(ClickSwf(kNugget, "Back")); break;
        case Way::Continue: EXPECT_TRUE(ClickSwf(kNugget, "Continue")); break;
        case Way::Enter: EXPECT_TRUE(PressKey(kNugget, Plat::InputKey::Enter)); break;
        case Way::Space: EXPECT_TRUE(PressKey(kNugget, Plat::InputKey::Space)); break;
        }
        EXPECT_EQ(TakeSwfCalls(kNugget), (std::vector<UI::SwfCall>{{"_root.OnScreenExit", ""}}));
        EXPECT_TRUE(Active(kNugget)) << "the exit animation plays first";
        if (c.exitEvent) {
            EXPECT_TRUE(SwfEvent(kNugget, "OnScreenExitEnd"));
        } else {
            // No exit event is sent here, so the pending action has to run by its time-out, within
            // this one update.
            Frame(MetaMapBase::kPendingActionSeconds + 0.1f);
        }
        EXPECT_FALSE(Active(kNugget));
        EXPECT_EQ(Active(kVictory), c.victoryShown);
        EXPECT_TRUE(Active(kBelow));
        // A completion runs exactly once and gets 0. Without one the list stays empty.
        EXPECT_EQ(results, c.completion ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        EXPECT_FALSE(Form().IsMoviePlaying());
        DeactivateAllScreensAndFlush();
    }
}

TEST_F(MetaMapNugget, DeactivationFromOutsideStopsTheMovieAndTheSpeechAndForgetsTheShow)
{
    SetUpSound(true);
    SpeechSound sound;
    bool completed = false;
    Show([&completed](int32_t) { completed = true; }, kAshfall, true);
    // The click leaves an action pending, but speech and movie go on during the exit animation, as
    // the two asserts below confirm.
    ClickSwf(kNugget, "Continue"); // an exit that the deactivation overtakes
    ASSERT_TRUE(Form().GetNuggetSpeechChannel().IsValid());
    ASSERT_EQ(movies.opened.size(), 1u);

    DeactivateScreenByName(kNugget);
    // Here the form itself stops channel 1, because the line was still being spoken.
    EXPECT_EQ(sound.stopped, std::vector<uint32_t>{1});
    EXPECT_FALSE(Form().GetNuggetSpeechChannel().IsValid());
    EXPECT_EQ(Form().GetQueuedSpeechCount(), 0u);
    EXPECT_FALSE(Form().IsMoviePlaying());
    EXPECT_EQ(movies.closed, 1);
    EXPECT_EQ(Form().GetNuggetId(), MetaMapCampaign()->GetInvalidId());
    EXPECT_FALSE(Form().IsVictoryScreenAfter());
    EXPECT_FALSE(Form().HasCompletion());
    EXPECT_FALSE(Form().HasPendingAction());
    // The late exit event and the passed time-out are the two triggers of a pending action.
    // Neither may run the completion or open the victory screen now.
    SwfEvent(kNugget, "OnScreenExitEnd");
    Frame(MetaMapBase::kPendingActionSeconds + 0.1f);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(Active(kVictory));
    EXPECT_EQ(movies.opened.size(), 1u) << "the loop does not restart a stopped movie";
    EXPECT_EQ(sound.played.size(), 1u) << "the second line does not follow";
}

TEST_F(MetaMapNugget, ACompletionThatShowsTheNextNuggetKeepsItsArguments)
{
    std::vector<int32_t> results;
    // The completion shows the next nugget while the first exit is still being handled. Any
    // clearing of the first show that came after the call would wipe the second show's nugget and
    // flags.
    Show(
        [&results](int32_t result) {
            results.push_back(result);
            ASSERT_TRUE(ShowCampaignNugget({}, kAshfall, false));
        },
        kMeadow, true);
    ClickSwf(kNugget, "Continue");
    // Removes the first visit's exit call, so that index 0 below belongs to the second entry and
    // index 1 is its button.
    TakeSwfCalls(kNugget);
    SwfEvent(kNugget, "OnScreenExitEnd");
    EXPECT_EQ(results, std::vector<int32_t>{0});
    ASSERT_TRUE(Active(kNugget));
    EXPECT_FALSE(Active(kVictory)); // the completion decided what came next
    EXPECT_EQ(Form().GetNuggetId(), kAshfall);
    EXPECT_FALSE(Form().IsVictoryScreenAfter());
    EXPECT_FALSE(Form().HasCompletion());
    const std::vector<UI::SwfCall> calls = TakeSwfCalls(kNugget);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].method, "_root.ShowBack");
    // The second visit closes as its own show asked.
    ClickSwf(kNugget, "Back");
    SwfEvent(kNugget, "OnScreenExitEnd");
    EXPECT_FALSE(Active(kNugget));
    EXPECT_FALSE(Active(kVictory));
    // The second show had an empty completion, so closing it must not call the first one again.
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(MetaMapNugget, WithoutTheScreenTheFlowGoesOnAtOnce)
{
    // Emptying the form's table entry leaves ShowCampaignNugget without a form to show.
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(MetaMapCampaignNugget::kScreenName)].reset();
    std::vector<int32_t> results;
    // False only says that the screen was not shown. The completion has already run with 0 when
    // the call returns, and again it goes before the victory screen.
    EXPECT_FALSE(ShowCampaignNugget([&results](int32_t result) { results.push_back(result); }, kAshfall, true));
    EXPECT_EQ(results, std::vector<int32_t>{0});
    EXPECT_FALSE(Active(kVictory));
    EXPECT_FALSE(ShowCampaignNugget({}, kAshfall, true));
    EXPECT_TRUE(Active(kVictory));
}

} // namespace nugget_test
