// The briefing screen: the mission's description and facts, the two silent
// looping movies, the spoken briefing and its replay, the mission's music
// and the player's music volume restored on leaving, and the ways out.
#include "Src/FrontEnd/UIFrontEnd/Forms/BriefingScreenForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Src/FrontEnd/tests/FakeMoviePlayer.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

// Drives a BriefingScreenForm through the real ScreenManager while recorders take the place of the
// application, the sound manager and the movie player. The fixture writes a small campaign to the
// test folder, builds the campaign list from it and loads the screens; a test then names a mission
// with Show, advances time with Frame and compares what the recorders logged. The logs keep
// growing across missions, so tests that loop over cases clear the ones they compare. The speech
// channel belongs to the form's class rather than to one form, and leaving the screen must reset
// it.
class BriefingApp final : public RecordingApplication {
public:
    float GetMusicVolume() const override { return musicVolume; }
    void StartPlaylist(int32_t playlist) override { music.push_back("start " + std::to_string(playlist)); }
    void StopPlaylist(int32_t playlist) override { music.push_back("stop " + std::to_string(playlist)); }
    // The player's own setting, between the two mission volumes on purpose: 30 becomes 0.3 and
    // lies below it, 90 would be 0.9 and lies above.
    float musicVolume = 0.8f;
    // Starts and stops share one list, so a test can check their order as well as their number.
    std::vector<std::string> music;
};

// Voices get channels 1, 2, ...; a channel is done once `done` says so.
class BriefingSound final : public QuietSoundManager {
public:
    // The form reaches sound through the global instance, so the recorder registers itself here
    // and withdraws in its destructor, before the pointer could dangle.
    BriefingSound() { se::SoundManagerInterface::SetInstance(this); }
    ~BriefingSound() override { se::SoundManagerInterface::SetInstance(nullptr); }
    se::SoundPatchRef GetSoundPatch(const char* name) override
    {
        auto* patch = new se::SoundPatch(name, 1.0f, false, false);
        se::SoundPatchRef ref(patch);
        // Gives up the reference that came with new, after ref has taken its own; the returned ref
        // then keeps the patch alive.
        patch->Release();
        return ref;
    }
    se::ChannelHandle PlayVoice(const se::SoundPatchRef& patch, se::ChannelCallback, float) override
    {
        voices.push_back(patch->GetName());
        // Counted after the push, so the first voice gets 1 and the id is also the voice's
        // one-based place in the list.
        return se::ChannelHandle(static_cast<uint32_t>(voices.size()));
    }
    bool IsChannelDone(se::ChannelHandle) override { return done; }
    // Only records the id. It leaves done alone, so a stopped channel still counts as running
    // until the test says otherwise.
    void StopChannel(se::ChannelHandle channel, float) override { stopped.push_back(channel.GetId()); }
    void PlayPlaylistTrackNow(int32_t playlist, const char* track) override
    {
        tracks.push_back(std::to_string(playlist) + " " + track);
    }
    std::vector<std::string> voices;
    std::vector<uint32_t> stopped;
    std::vector<std::string> tracks;
    // One flag for all channels, set by hand.
    bool done = false;
};

// The campaign "brief": mission 0 bare; mission 1 with two facts, a speech
// that exists, music at 30; mission 2 with a missing speech and music at 90.
class Briefing : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        Write("data/Scenarios/SP/brief.CAMP",
              "Name = 'Brief'\nModName = 'zubr'\nMissionVideoFolder = 'movies/brief'\n"
              "CampaignIntro = { movie = 'm', icon = 'i' }\nMissions = {\n"
              "  { name = 'B0', mission_file = 'b0', skiptonextmission = false, mission_description = 'Bare' },\n"
              "  { name = 'B1', mission_file = 'b1', skiptonextmission = false, mission_description = 'Full',\n"
              "    mission_facts = { 'Ford', 'Herd' }, mission_audio = 'b1.wav', mission_music = 'theme.ogg',\n"
              "    mission_music_volume = 30 },\n"
              "  { name = 'B2', mission_file = 'b2', skiptonextmission = false, mission_description = 'Loud',\n"
              "    mission_audio = 'gone.wav', mission_music = 'loud.ogg', mission_music_volume = 90 },\n"
              "}\n");
        // Only b1.wav is written; gone.wav stays absent for mission 2. Four bytes are enough,
        // since PlayVoice here records the name and decodes nothing.
        Write("data/Sound/Speech/nis/b1.wav", "RIFF");
        // The format of a fact row: %1% takes the fact, so 'Ford' is listed as "* Ford".
        Write("loc/english/t.loc", "1680\t* %1%\n");
        ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
        CreateCampaignList("zubr");
        ASSERT_EQ(GetCampaignList()->GetCount(), 1u);
        // Every player reports to the same log and its movie lasts one second. The factory
        // captures the fixture, which is why TearDown has to clear it.
        MovieWidget::SetPlayerFactory([this] { return std::make_unique<FakeMoviePlayer>(movies, 1.0f); });
        // Loaded because Back and Escape lead to this screen.
        LoadOrCreateScreen("CampaignMenu");
        ASSERT_NE(LoadOrCreateScreen(BriefingScreenForm::kScreenName), nullptr);
        form = std::make_unique<BriefingScreenForm>();
    }
    void TearDown() override
    {
        // The screens are left while the form still exists, because leaving is what stops the
        // speech and restores the music.
        DeactivateAllScreensAndFlush();
        form.reset();
        MovieWidget::SetPlayerFactory({});
        UI::ScreenManager::i().UnloadAllScreens();
        DestroyCampaignList();
        ProfileFolderTest::TearDown();
    }
    void Show(int32_t mission)
    {
        // The mission is set before the screen is activated, since activation already fills the
        // list and opens the movies for it.
        form->SetMission(0, mission);
        ActivateScreenByName(BriefingScreenForm::kScreenName, 0);
    }
    // A tenth of a second per frame, so eleven frames carry a one-second movie just past its end.
    static void Frame() { UI::ScreenManager::i().Update(0.1f); }
    static bool Active(const char* screen) { return UI::ScreenManager::i().IsScreenActive(screen); }
    static UI::Screen* Screen() { return UI::ScreenManager::i().FindScreen(BriefingScreenForm::kScreenName); }

    // The recorders are declared before the form and so are destroyed after it.
    BriefingApp app;
    BriefingSound sound;
    MovieLog movies;
    std::unique_ptr<BriefingScreenForm> form;
};

TEST_F(Briefing, TheListHoldsTheDescriptionThenEachFactEachFollowedByASeparator)
{
    struct Case {
        int32_t mission;
        std::vector<std::u16string> rows;
        int32_t firstFact; // the first row named "fact"
    };
    const Case cases[] = {
        {0, {u"Bare", u""}, UI::TextListBox::LBI_Null},
        {1, {u"Full", u"", u"* Ford", u"", u"* Herd", u""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        // Leaves the previous case's screen, so that Show activates it afresh for the new mission.
        DeactivateAllScreensAndFlush();
        Show(c.mission);
        const UI::TextListBox list(Screen(), "listboxInformation");
        ASSERT_EQ(list.GetItemCount(), static_cast<int32_t>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(list.GetItemText(static_cast<int32_t>(i)), c.rows[i]) << i;
        EXPECT_EQ(list.FindItem("description"), 0);
        EXPECT_EQ(list.FindItem("separator"), 1);
        EXPECT_EQ(list.FindItem("fact"), c.firstFact);
        // The title repeats the description, 'Bare' for mission 0, and not the mission's name
        // 'B0'.
        EXPECT_EQ(UI::TextLabel(Screen(), "txtTitle").GetText(), c.rows[0]);
    }
}

TEST_F(Briefing, BothMoviesPlaySilentlyAndLoopUntilTheScreenIsLeft)
{
    Show(1);
    // File numbers are one-based with two digits, so mission index 1 gives 02; the folder comes
    // from the campaign's MissionVideoFolder.
    const std::vector<std::string> first = {"movies:movies/brief/M02.lua", "movies:movies/brief/S02.lua"};
    EXPECT_EQ(movies.opened, first);
    EXPECT_EQ(movies.parameters, (std::vector<float>{0.0f, 0.0f}));
    // Past their one second both end and start again.
    for (int i = 0; i < 11; ++i) Frame();
    // After 1.1 seconds each movie has ended once: two closed, and two more opened on top of the
    // first two.
    ASSERT_EQ(movies.opened.size(), 4u);
    EXPECT_EQ(movies.closed, 2);
    DeactivateAllScreensAndFlush();
    // Leaving closes the second pair and opens nothing in its place.
    EXPECT_EQ(movies.closed, 4);
    EXPECT_EQ(movies.opened.size(), 4u);
    // Time goes on for longer than a movie lasts, to show that no loop survives the screen.
    for (int i = 0; i < 11; ++i) Frame();
    EXPECT_EQ(movies.opened.size(), 4u);
}

TEST_F(Briefing, TheSpeechStartsAtTheFirstUpdateOnlyWhenItsFileExists)
{
    struct Case {
        int32_t mission;
        std::vector<std::string> voices;
    };
    const Case cases[] = {
        {0, {}},                                  // no speech named
        {2, {}},                                  // its file is missing
        {1, {"Data:Sound\\Speech\\nis\\b1.wav"}}, // spoken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        DeactivateAllScreensAndFlush();
        sound.voices.clear();
        Show(c.mission);
        // Pending holds for every mission at first, even one without speech; the first update
        // decides whether there is anything to say.
        EXPECT_TRUE(form->IsSpeechPending());
        Frame();
        EXPECT_FALSE(form->IsSpeechPending());
        EXPECT_EQ(sound.voices, c.voices);
        // A channel exists only if a voice was really started.
        EXPECT_EQ(BriefingScreenForm::GetSpeechChannel().IsValid(), !c.voices.empty());
    }
}

TEST_F(Briefing, ReplayStopsTheSpeechAndSpeaksAgainOnceItsChannelIsDone)
{
    Show(1);
    Frame();
    ASSERT_EQ(sound.voices.size(), 1u);
    ASSERT_TRUE(UI::ScreenManager::i().ClickButton(BriefingScreenForm::kScreenName, "btnReplay"));
    // The click stops channel 1 at once, but the new speech has to wait for an update that finds
    // the channel done.
    EXPECT_EQ(sound.stopped, std::vector<uint32_t>{1});
    Frame(); // the stopped channel has not ended yet
    EXPECT_EQ(sound.voices.size(), 1u);
    EXPECT_TRUE(form->IsSpeechPending());
    sound.done = true;
    Frame();
    EXPECT_EQ(sound.voices.size(), 2u);
    // The replay has a channel of its own, and that is the one leaving must stop.
    EXPECT_EQ(BriefingScreenForm::GetSpeechChannel().GetId(), 2u);
    // Leaving stops it and forgets the channel.
    DeactivateAllScreensAndFlush();
    EXPECT_EQ(sound.stopped.back(), 2u);
    EXPECT_FALSE(BriefingScreenForm::GetSpeechChannel().IsValid());
}

TEST_F(Briefing, TheMissionsMusicOnlyLowersThePlayersVolumeWhichLeavingRestores)
{
    struct Case {
        int32_t mission;
        const char* track; // null: none
        std::vector<std::pair<int32_t, float>> volumes;
    };
    const Case cases[] = {
        {1, "0 Data:Sound\\Music\\theme.ogg", {{ApplicationServices::kSoundMusic, 0.3f}}},
        {2, "0 Data:Sound\\Music\\loud.ogg", {}},
        {0, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        app.music.clear();
        app.soundVolumes.clear();
        sound.tracks.clear();
        Show(c.mission);
        // The front end's playlist 0 is stopped even for a mission that has no music of its own.
        EXPECT_EQ(app.music, std::vector<std::string>{"stop 0"});
        EXPECT_EQ(sound.tracks.size(), c.track != nullptr ? 1u : 0u);
        if (c.track != nullptr && !sound.tracks.empty()) {
            EXPECT_EQ(sound.tracks[0], c.track);
        }
        ASSERT_EQ(app.soundVolumes.size(), c.volumes.size());
        for (size_t i = 0; i < c.volumes.size(); ++i) {
            EXPECT_EQ(app.soundVolumes[i].first, c.volumes[i].first);
            EXPECT_FLOAT_EQ(app.soundVolumes[i].second, c.volumes[i].second);
        }
        DeactivateAllScreensAndFlush();
        // Leaving stops playlist 0 once more, which ends the mission's track, and then starts it
        // again.
        EXPECT_EQ(app.music, (std::vector<std::string>{"stop 0", "stop 0", "start 0"}));
        // The volume is set on leaving in every case, including the two where showing the mission
        // never changed it.
        ASSERT_FALSE(app.soundVolumes.empty());
        EXPECT_EQ(app.soundVolumes.back().first, ApplicationServices::kSoundMusic);
        EXPECT_FLOAT_EQ(app.soundVolumes.back().second, 0.8f);
    }
}

TEST_F(Briefing, StartAndEnterStartTheGameBackAndEscapeReturnToTheMenu)
{
    struct Case {
        const char* button; // null: the key
        int32_t key;
        int starts;
        bool menu;
    };
    const Case cases[] = {
        {"btnStart", 0, 1, false},
        {nullptr, Plat::InputKey::Enter, 1, false},
        {"btnBack", 0, 0, true},
        {nullptr, Plat::InputKey::Escape, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button != nullptr ? c.button : std::to_string(c.key));
        // Also closes the campaign menu that a Back or Escape case opened, which would otherwise
        // still be active in the next one.
        DeactivateAllScreensAndFlush();
        app.gameStartRequests = 0;
        Show(0);
        if (c.button != nullptr) {
            ASSERT_TRUE(UI::ScreenManager::i().ClickButton(BriefingScreenForm::kScreenName, c.button));
        } else {
            Plat::InputEvent event;
            event.kind = Plat::InputEventKind::Press;
            event.key = c.key;
            EXPECT_TRUE(Screen()->NotifyInput(event));
        }
        // The screen changes asked for by the click or key are carried out here, before the active
        // screens are checked.
        UI::ScreenManager::i().Flush();
        EXPECT_EQ(app.gameStartRequests, c.starts);
        EXPECT_FALSE(Active(BriefingScreenForm::kScreenName));
        EXPECT_EQ(Active("CampaignMenu"), c.menu);
    }
    Plat::InputEvent other;
    other.kind = Plat::InputEventKind::Press;
    other.key = Plat::InputKey::Space;
    EXPECT_FALSE(Screen()->NotifyInput(other));
}

} // namespace
