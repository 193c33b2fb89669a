/*
 * Tests the sound manager against a small sound folder written to disk, checking its answers, the
 * log lines it produces and the state of the sound library underneath. One fixture builds the
 * folder, maps it to "Data:" and starts the manager; a variant leaves the start to the test, for
 * start-up, failure and shutdown cases. The manager, the file aliases and the program options are
 * global, so tear-down puts them back and tests must not keep a manager from an earlier one. Time
 * passes only through explicit updates, which makes track starts, silences and interrupts
 * countable in frames. A final test does without the fixture and loads the sample data's own
 * playlists.
 */
#include "Src/App/SoundManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sound/SoundInterface.h"
#include "Src/App/AppInit.h"
#include "Src/App/AppSubsystems.h"
#include "Src/App/SoundManagerPlaylist.h"
#include "Engine/TestSupport/WorkingFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using PC = SoundManager::PlaylistChannel;
// NaN compares false with both ends of a range, so a check written as "below the minimum or above
// the maximum" would let it through. The range tests feed it in for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Replaces the program options for the whole process. An empty list leaves just the program name,
// which is how set-up and tear-down get back to plain defaults.
void SetSoundOptions(std::vector<const char*> args)
{
    // The first entry of a command line is the program's own name, so the real options have to
    // start at the second.
    args.insert(args.begin(), "gravetide");
    Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
    Plat::Options::Setup();
}

// A "Data:" folder with a sound root, three one-second music tracks, a
// looping 3D sound, a 2D click and the channel settings file; the manager
// is set up on it.
class SoundManagerTest : public WorkingFolderTest {
protected:
    SoundManagerTest() : WorkingFolderTest("snd") {}

    // The order matters: the working folder comes first because the files are written into it, and
    // the alias must exist before the manager starts, since that reads "Data:Sound" and
    // "Data:SoundConfig.lua".
    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        SetSoundOptions({});
        for (const char* track : {"t1", "t2", "t3"})
            Write(std::string("Data/Sound/Music/") + track + ".snd.lua", "length = 1\n");
        Write("Data/Sound/fx/hum.snd.lua", "is3d = true\nloop = true\n");
        Write("Data/Sound/fx/loop2d.snd.lua", "loop = true\n");
        Write("Data/Sound/fx/click.wav", "");
        Write("Data/Sound/fx/sting.snd.lua", "length = 2\n");
        // The zero fades make mutes and stops take effect without a ramp, so tests can compare
        // volumes directly after a call. The 0.2 is the ducked volume the mute and interrupt tests
        // expect.
        Write("Data/SoundConfig.lua", "channel_settings = { mute_volume = 0.2, mute_fade = 0, stop_fade = 0 }\n");
        ASSERT_TRUE(FilePath::AddAlias("Data", "hd", 100, FilePathHD::Create((m_dir / "Data").string().c_str(), 1)));
        // A fatal assertion here ends set-up, and the test body is then not run, so bodies can use
        // the manager without testing for it.
        if (m_initialise) {
            ASSERT_TRUE(SoundManager::Initialise(false, false, 32, false));
        }
    }

    // Runs after tests that have already shut the manager down too, which works because a second
    // shutdown does nothing. Resetting the options keeps a "-nosound" from one test out of the
    // next.
    void TearDown() override
    {
        SoundManager::Shutdown();
        FilePath::RemoveAllAliases();
        SetSoundOptions({});
        WorkingFolderTest::TearDown();
    }

    // Dereferences the instance unchecked: call it, and the two helpers below, only between a
    // successful Initialise and Shutdown.
    static SoundManager& Sound() { return *SoundManager::Instance(); }
    static se::SoundPatchRef Patch(const char* name) { return Sound().GetSoundPatch(name); }
    static const PlaylistPlayer& Player(PC channel) { return *Sound().GetPlaylist(channel); }

    // Read once in SetUp, so a derived fixture has to change it in its constructor; in the test
    // body it is too late.
    bool m_initialise = true;
};

// The same folder and alias, but no manager yet: the test picks the Initialise arguments itself or
// lets the start fail.
class SoundManagerStartTest : public SoundManagerTest {
protected:
    SoundManagerStartTest() { m_initialise = false; }
};

// ---------------------------------------------------------------- life cycle

TEST_F(SoundManagerStartTest, InitialiseRegistersOneManagerWithItsSettings)
{
    // Gathers the log lines written while it is in scope, so it must be created before the call
    // whose messages are checked.
    db::CaptureSink log;
    ASSERT_TRUE(SoundManager::Initialise(false, false, 8, true));
    ASSERT_NE(SoundManager::Instance(), nullptr);
    EXPECT_EQ(se::SoundManagerInterface::Instance(), SoundManager::Instance());
    // The refused second start must also leave the first manager in place; the checks that follow
    // still read the first one's settings.
    EXPECT_FALSE(SoundManager::Initialise(false, false, 8, true)); // one at a time
    EXPECT_TRUE(se::Interface::GetModeParams().enabled);
    EXPECT_EQ(se::Interface::GetModeParams().channelCount, 8);
    // The second argument of Initialise means "load no files", so false there appears as true
    // here. The fourth argument arrives unchanged as the sample limit.
    EXPECT_TRUE(se::Interface::GetLoadSoundData());
    EXPECT_TRUE(se::Interface::GetLimitSamples());
    // Channel settings from "Data:SoundConfig.lua", the playlists at their
    // groups' volumes.
    for (PC channel : {SoundManager::PC_Music, SoundManager::PC_Ambient}) {
        // 0.2 is the mute_volume written by the fixture, which shows that the start itself loads
        // the settings file for both playlists.
        EXPECT_FLOAT_EQ(Player(channel).GetMuteVolume(), 0.2f);
        EXPECT_EQ(Player(channel).GetRootFolder(), "Data:Sound/Music");
    }
    EXPECT_FLOAT_EQ(Player(SoundManager::PC_Music).GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(Player(SoundManager::PC_Ambient).GetVolume(), 0.75f);
    // A normal start is silent, so a line here points to a setting or folder that did not load.
    EXPECT_TRUE(log.Texts().empty());

    SoundManager::Shutdown();
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    EXPECT_FALSE(se::Interface::IsSetup());
    SoundManager::Shutdown(); // nothing left to do
}

TEST_F(SoundManagerStartTest, InitialiseFailuresLeaveNothingBehind)
{
    db::CaptureSink log;
    // This failure comes from the sound library's mode and the next one from the missing sound
    // root. In both the library must be closed again, or a later start would find it half set up.
    EXPECT_FALSE(SoundManager::Initialise(false, false, 0, false)); // the mode refuses no channels
    EXPECT_FALSE(se::Interface::IsSetup());
    FilePath::RemoveAllAliases(); // no "Data:Sound"
    EXPECT_FALSE(SoundManager::Initialise(false, false, 32, false));
    EXPECT_TRUE(log.Contains("SOUND -- Unable to set sound root path, Data:Sound"));
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    EXPECT_FALSE(se::Interface::IsSetup());
}

TEST_F(SoundManagerStartTest, DisabledSoundsAreTraced)
{
    // With sounds disabled, the second argument alone decides whether sound data is loaded, and
    // the log line tells the two cases apart.
    struct Case {
        bool noFiles;
        const char* line;
    } cases[] = {
        {true, "SOUND -- Initialized with sounds disabled and no files loaded"},
        {false, "SOUND -- Initialized with sounds disabled but files beging loaded"},
    };
    for (const Case& c : cases) {
        db::CaptureSink log;
        ASSERT_TRUE(SoundManager::Initialise(true, c.noFiles, 32, false));
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_FALSE(se::Interface::GetModeParams().enabled);
        EXPECT_EQ(se::Interface::GetLoadSoundData(), !c.noFiles);
        // A disabled manager still accepts the call and answers with an invalid handle, so callers
        // need no special path for it.
        EXPECT_FALSE(Sound().Play2D(Patch("fx/click"), nullptr, 0.0f).IsValid());
        // Needed inside the loop: with a manager still registered, the next pass's Initialise
        // would return false.
        SoundManager::Shutdown();
    }
}

// Drives the start-up step as the application does, through Load and Unload, in three blocks:
// sound switched off, plain defaults, and a start that fails.
TEST_F(SoundManagerStartTest, StepSoundsFollowsOptionNosound)
{
    {
        // The options are set before the step is created and loaded, so the step sees them.
        SetSoundOptions({"-nosound"});
        db::CaptureSink log;
        AppInit::EntryPtr step = AppInit::InitSounds();
        ASSERT_TRUE(step->Load());
        ASSERT_NE(SoundManager::Instance(), nullptr);
        EXPECT_TRUE(log.Contains("SOUND -- Initialized with sounds disabled and no files loaded"));
        EXPECT_FALSE(se::Interface::GetModeParams().enabled);
        EXPECT_FALSE(se::Interface::GetLoadSoundData());
        // Volumes reach the manager through the shell's helper.
        ApplySoundVolumes(0.1f, 0.2f, 0.3f, 0.4f);
        // Four different values show up a swapped argument: the helper takes effects, voice,
        // ambient and music in that order.
        EXPECT_FLOAT_EQ(Sound().GetSfxVolumeSetting(), 0.1f);
        EXPECT_FLOAT_EQ(Sound().GetVoiceVolumeSetting(), 0.2f);
        EXPECT_FLOAT_EQ(Sound().GetAmbientVolumeSetting(), 0.3f);
        EXPECT_FLOAT_EQ(Sound().GetMusicVolumeSetting(), 0.4f);
        step->Unload();
        EXPECT_EQ(SoundManager::Instance(), nullptr);
        // Without a manager the shell's helpers do nothing.
        UpdateSoundManager(0.1f, true);
        // Passes if it returns without touching the missing instance; there is no result to
        // compare.
        ApplySoundVolumes(0.1f, 0.2f, 0.3f, 0.4f);
    }
    {
        // Without options: enabled, the default channel count (no Local.ini).
        SetSoundOptions({});
        AppInit::EntryPtr step = AppInit::InitSounds();
        ASSERT_TRUE(step->Load());
        EXPECT_TRUE(se::Interface::GetModeParams().enabled);
        EXPECT_EQ(se::Interface::GetModeParams().channelCount, 32);
        step->Unload();
    }
    {
        // A failure shows the error box and fails the step.
        FilePath::RemoveAllAliases();
        // Without aliases the sound root cannot be found, so Load returns false, and no manager
        // may remain for the rest of the program to pick up.
        db::CaptureSink log;
        AppInit::EntryPtr step = AppInit::InitSounds();
        EXPECT_FALSE(step->Load());
        EXPECT_TRUE(log.Contains("APP -- HALDEN: Sounds error"));
        EXPECT_EQ(SoundManager::Instance(), nullptr);
    }
}

// -------------------------------------------------------------- pause

TEST_F(SoundManagerTest, PauseIsCountedAndRefusesPlays)
{
    SoundManager& sound = Sound();
    // A looping sound is used because it cannot end by itself during the updates, so a change in
    // its state comes from the pause calls.
    const se::ChannelHandle music = sound.Play2D(Patch("fx/loop2d"), nullptr, 0.0f);
    ASSERT_TRUE(music.IsValid());
    const se::SoundEntityHandle hum = sound.AddEmitter(Patch("fx/hum"), {1, 0, 0});
    sound.Update(0.1f, true);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 2); // the emitter plays on a channel of its own

    // A resume without a pause must not take the count below zero, or the next PauseAll would only
    // bring it back to zero and pause nothing.
    sound.ResumeAll(0.0f); // no pause to undo
    EXPECT_EQ(sound.GetPauseCount(), 0);

    sound.PauseAll(0.0f);
    // Two pauses need two resumes. This lets independent callers, such as a dialog and the loss of
    // focus, overlap without one of them ending the other's pause.
    sound.PauseAll(0.0f);
    EXPECT_EQ(sound.GetPauseCount(), 2);
    EXPECT_TRUE(se::Interface::ChannelIsPaused(music));
    // Steps the library directly with no time passing, so that the emitter's stopped channel is
    // released before the channels are counted. The paused music keeps its channel, hence 1 and
    // not 0.
    se::Interface::Update(0.0f);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1); // the emitter was stopped
    EXPECT_TRUE(sound.IsEmitterValid(hum));          // but stays
    // Plays are refused while paused, not queued: the handle is invalid and the caller has to ask
    // again after the resume.
    EXPECT_FALSE(sound.Play2D(Patch("fx/click"), nullptr, 0.0f).IsValid());
    EXPECT_FALSE(sound.Play3D(Patch("fx/hum"), {}, nullptr).IsValid());
    EXPECT_FALSE(sound.PlayVoice(Patch("fx/click"), nullptr, 0.0f).IsValid());

    sound.ResumeAll(0.0f);
    EXPECT_TRUE(se::Interface::ChannelIsPaused(music)); // one pause left
    sound.ResumeAll(0.0f);
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(music));
    // One resume too many is ignored, and the play below shows that sounds are accepted again.
    sound.ResumeAll(0.0f);
    EXPECT_EQ(sound.GetPauseCount(), 0);
    EXPECT_TRUE(sound.Play2D(Patch("fx/click"), nullptr, 0.0f).IsValid());
}

// The second argument of Update tells whether the application is active. Only a change of it adds
// or removes a pause, so repeated inactive frames keep the count at 1 and a single active frame
// brings it back to 0.
TEST_F(SoundManagerTest, ApplicationFocusPausesAndResetFollowsIt)
{
    SoundManager& sound = Sound();
    const se::ChannelHandle ch = sound.Play2D(Patch("fx/loop2d"), nullptr, 0.0f);
    sound.Update(0.1f, false);
    EXPECT_EQ(sound.GetPauseCount(), 1);
    EXPECT_TRUE(se::Interface::ChannelIsPaused(ch));
    sound.Update(0.1f, false); // no change, no second pause
    EXPECT_EQ(sound.GetPauseCount(), 1);
    // Reset must not drop the focus pause: with the count at 0 while still inactive, the sound
    // would play on in the background.
    sound.Reset(); // still inactive: stays paused
    EXPECT_EQ(sound.GetPauseCount(), 1);
    sound.Update(0.1f, true);
    EXPECT_EQ(sound.GetPauseCount(), 0);
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(ch));
}

// ------------------------------------------------------------------- volumes

TEST_F(SoundManagerTest, VolumesIgnoreValuesOutsideTheRange)
{
    // Runs the same values through all four volume groups by way of member function pointers, so a
    // new group needs only one more row.
    SoundManager& sound = Sound();
    using Setter = void (SoundManager::*)(float);
    using Getter = float (SoundManager::*)() const;
    struct Group {
        const char* name;
        Setter set;
        Getter setting;
        float initial;
    } groups[] = {
        {"ambient", &SoundManager::SetAmbientVolume, &SoundManager::GetAmbientVolumeSetting, 0.75f},
        {"music", &SoundManager::SetMusicVolume, &SoundManager::GetMusicVolumeSetting, 0.5f},
        {"sfx", &SoundManager::SetSfxVolume, &SoundManager::GetSfxVolumeSetting, 0.75f},
        {"voice", &SoundManager::SetVoiceVolume, &SoundManager::GetVoiceVolumeSetting, 0.5f},
    };
    // The refused values come first, so the initial volume has to survive them. For "music" the
    // setting reads 0.5 after 1.5, -0.01 and NaN, then 0, 1 and 0.25. Both ends of the range are
    // accepted.
    struct Value {
        float value;
        bool taken;
    } values[] = {{1.5f, false}, {-0.01f, false}, {kNaN, false}, {0.0f, true}, {1.0f, true}, {0.25f, true}};
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        EXPECT_FLOAT_EQ((sound.*g.setting)(), g.initial);
        // The last accepted value; a refused one must leave it as it was, not clamp it to the
        // nearest limit.
        float expected = g.initial;
        for (const Value& v : values) {
            (sound.*g.set)(v.value);
            if (v.taken) expected = v.value;
            EXPECT_FLOAT_EQ((sound.*g.setting)(), expected) << v.value;
        }
    }
}

// The effective volume is the setting times the modifier, and for effects times a further factor.
// Setting, modifier and factor are reset by different calls, which the end of the test separates.
TEST_F(SoundManagerTest, EffectiveVolumesReachPlaysAndPlaylists)
{
    SoundManager& sound = Sound();
    sound.SetSfxVolume(0.8f);
    sound.SetSfxModifier(0.5f);
    sound.SetSfxFactor(0.5f);
    sound.SetVoiceVolume(0.6f);
    sound.SetVoiceModifier(0.5f);
    // 0.8 x 0.5 x 0.5 = 0.2 for effects and 0.6 x 0.5 = 0.3 for voice, which has no factor here.
    // The plays below must start at these products, not at the bare settings.
    EXPECT_FLOAT_EQ(sound.GetSfxVolume(), 0.2f);
    EXPECT_FLOAT_EQ(sound.GetVoiceVolume(), 0.3f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(sound.Play2D(Patch("fx/loop2d"), nullptr, 0.0f)), 0.2f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(sound.Play3D(Patch("fx/hum"), {}, nullptr)), 0.2f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(sound.PlayVoice(Patch("fx/loop2d"), nullptr, 0.0f)), 0.3f);

    // The music playlist follows modifier x volume, also on its playing track.
    ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Music, "t1"));
    sound.StartPlaylist(SoundManager::PC_Music);
    // StartPlaylist does not yet give a channel to look at; the update starts the track.
    sound.Update(0.1f, true);
    const se::ChannelHandle track = Player(SoundManager::PC_Music).GetTrackChannel();
    ASSERT_TRUE(track.IsValid());
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(track), 0.5f);
    sound.SetMusicModifier(0.5f);
    // 0.5 x 0.5 = 0.25, applied to the channel already playing and not just to the next track.
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(track), 0.25f);
    sound.SetMusicVolume(1.5f); // ignored
    EXPECT_FLOAT_EQ(sound.GetMusicVolume(), 0.25f);
    sound.SetMusicVolume(1.0f);
    // 1.0 x 0.5 = 0.5: the modifier set earlier still applies to the new setting.
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(track), 0.5f);
    sound.SetAmbientModifier(0.0f);
    EXPECT_FLOAT_EQ(Player(SoundManager::PC_Ambient).GetVolume(), 0.0f);
    // Puts the modifiers back to 1 and keeps the settings: music returns to 1.0 and ambient to
    // 0.75.
    sound.ResetModifiers();
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(track), 1.0f);
    EXPECT_FLOAT_EQ(Player(SoundManager::PC_Ambient).GetVolume(), 0.75f);
    // 0.8 x 1 x 0.5 = 0.4. Only Reset below clears the factor as well, giving 0.8, and even that
    // keeps the volume setting.
    EXPECT_FLOAT_EQ(sound.GetSfxVolume(), 0.4f); // the factor is not a modifier
    sound.Reset();
    EXPECT_FLOAT_EQ(sound.GetSfxVolume(), 0.8f);
}

// ------------------------------------------------------------------ listener

TEST_F(SoundManagerTest, ListenerVelocityIsHeldWithinItsLimits)
{
    // The velocity is the distance moved from (0, 1000, 0) divided by the time step, with its
    // length held between 0.0001 and 1000. Without movement, or with NaN, it is the shortest
    // length along x. "Too slow" moves one float step at 1000, about 0.00006, and is raised to
    // 0.0001 in its own direction; "too fast" asks for 5000 and gets 1000.
    struct Case {
        const char* name;
        se::Vector3f to;
        float timeStep;
        se::Vector3f velocity;
    } cases[] = {
        {"moving", {10, 1000, 0}, 1.0f, {10, 0, 0}},
        {"step 0 counts as 1 ms", {0, 1000, 0.001f}, 0.0f, {0, 0, 1}},
        {"negative step too", {0, 1000, -0.001f}, -1.0f, {0, 0, -1}},
        {"not moved", {0, 1000, 0}, 0.5f, {0.0001f, 0, 0}},
        {"too slow", {0, 1000.00006f, 0}, 1.0f, {0, 0.0001f, 0}},
        {"too fast", {0, 1000, 5000}, 1.0f, {0, 0, 1000}},
        {"not a number", {kNaN, 1000, 0}, 1.0f, {0.0001f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this each case would measure its movement from the position the case before it
        // left behind.
        Sound().Reset(); // listener back at (0, 1000, 0)
        Sound().SetListener(c.to, {0, 0, 1}, {0, 1, 0}, c.timeStep);
        const se::Vector3f v = Sound().GetListenerVelocity();
        // The tolerance is 0.001 for small components and grows with larger ones, so an expected
        // 1000 may be off by 1.
        EXPECT_NEAR(v.x, c.velocity.x, 1e-3f * std::max(1.0f, std::fabs(c.velocity.x)));
        EXPECT_NEAR(v.y, c.velocity.y, 1e-3f * std::max(1.0f, std::fabs(c.velocity.y)));
        EXPECT_NEAR(v.z, c.velocity.z, 1e-3f * std::max(1.0f, std::fabs(c.velocity.z)));
        // The general tolerance is ten times the lowest speed, so the length gets a much tighter
        // check of its own.
        if (std::string(c.name) == "too slow") {
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.0001f, 1e-7f);
        }
    }
    // Orientation is kept with z negated and handed to the library each frame.
    Sound().SetListener({1, 2, 3}, {0.5f, 0, 1}, {0, 1, 0.25f}, 0.1f);
    // SetListener only stores the values; the update passes them to the library, even with a time
    // step of zero.
    Sound().Update(0.0f, true);
    const se::Listener l = se::Interface::GetListener();
    // The position keeps its sign; only the forward and up directions have z turned round, 1 to -1
    // and 0.25 to -0.25.
    EXPECT_FLOAT_EQ(l.position.z, 3.0f);
    EXPECT_FLOAT_EQ(l.forward.x, 0.5f);
    EXPECT_FLOAT_EQ(l.forward.z, -1.0f);
    EXPECT_FLOAT_EQ(l.up.z, -0.25f);
    EXPECT_FLOAT_EQ(l.velocity.x, Sound().GetListenerVelocity().x);
}

// ------------------------------------------------------------------ emitters

TEST_F(SoundManagerTest, EmittersWarnAboutSoundsThatDoNotFitAndCheckHandles)
{
    SoundManager& sound = Sound();
    db::CaptureSink log;
    EXPECT_FALSE(sound.AddEmitter(se::SoundPatchRef(), {}).IsValid());
    const se::SoundEntityHandle hum = sound.AddEmitter(Patch("fx/hum"), {});
    // The click is neither 3D nor looping, so this one call gives both warnings, while the hum
    // gives none.
    const se::SoundEntityHandle click = sound.AddEmitter(Patch("fx/click"), {});
    ASSERT_TRUE(hum.IsValid());
    ASSERT_TRUE(click.IsValid()); // plays all the same
    std::vector<db::CapturedLine> warnings;
    // Filters by level, so that other lines in the log do not disturb the count.
    for (const db::CapturedLine& line : log.Lines()) {
        if (line.level == db::Level::Warning) warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].code, DB_CODE("SND"));
    EXPECT_EQ(warnings[0].text, "Playing a 2D sound through the 3D emitter interface, fx/click");
    EXPECT_EQ(warnings[1].text, "Playing a non-looping sound through the 3D emitter interface, fx/click");

    // The setters answer an unknown handle with false and RemoveEmitter passes over it, so callers
    // may use a handle whose emitter is gone.
    const se::SoundEntityHandle none = se::SoundEntityHandle::Invalid;
    EXPECT_FALSE(sound.SetEmitterPosition(none, {}));
    EXPECT_FALSE(sound.SetEmitterVelocity(none, {}));
    EXPECT_FALSE(sound.SetEmitterHeading(none, {}));
    EXPECT_FALSE(sound.SetEmitterMute(none, true));
    EXPECT_FALSE(sound.IsEmitterValid(none));
    sound.RemoveEmitter(none);
    EXPECT_TRUE(sound.SetEmitterMute(click, true));
    sound.Update(0.1f, true);
    // Just the hum has a channel. The muted click is still a valid emitter.
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1); // the muted one is silent
    sound.RemoveEmitter(hum);
    EXPECT_FALSE(sound.IsEmitterValid(hum));
    EXPECT_FALSE(sound.SetEmitterPosition(hum, {}));
}

// ------------------------------------------------------------------ playlists

// Runs frames of `step` seconds and records each track that starts, with
// the frame it started in.
struct TrackLog {
    // Both lists grow together: the track at an index started in the frame at the same index.
    std::vector<std::string> names;
    std::vector<int> frames;
};
// A free function outside the fixture, so it goes through the manager's instance, which must
// exist. It drives the updates itself; the playlist must already be started.
TrackLog RunPlaylist(PC channel, int frames, float step)
{
    TrackLog log;
    se::ChannelHandle last;
    for (int f = 0; f < frames; ++f) {
        SoundManager::Instance()->Update(step, true);
        const se::ChannelHandle ch = SoundManager::Instance()->GetPlaylist(channel)->GetTrackChannel();
        // A start is a valid channel that differs from the one seen a frame earlier. Since "last"
        // also takes the invalid handle during a silence, the same handle coming back after a gap
        // would count as a new start.
        if (ch.IsValid() && !(ch == last)) {
            // The track's patch: the one the player's list holds at its index.
            const PlaylistPlayer& p = *SoundManager::Instance()->GetPlaylist(channel);
            // The index is -1 when the player is idle, so the cast is only right while a track is
            // playing, which the valid channel above stands for.
            log.names.push_back(p.GetTrack(static_cast<size_t>(p.GetTrackIndex()))->GetName());
            log.frames.push_back(f);
        }
        last = ch;
    }
    return log;
}

TEST_F(SoundManagerTest, InOrderLoopingPlaylistPlaysTracksInTurnWithSilences)
{
    SoundManager& sound = Sound();
    for (const char* t : {"t1", "t2", "t3"}) ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Music, t));
    // Equal limits leave one possible length of silence, so the gaps can be compared with each
    // other.
    ASSERT_TRUE(sound.SetSilence(SoundManager::PC_Music, 2.0f, 2.0f));
    sound.StartPlaylist(SoundManager::PC_Music);
    // 40 frames of 0.5 s make 20 s. Five starts span four gaps of at least 3 s, 12 s in all, so
    // there is room for the extra frames between states.
    const TrackLog log = RunPlaylist(SoundManager::PC_Music, 40, 0.5f);
    // Must be fatal: the comparison below takes the first five names and would read past the end
    // of a shorter list.
    ASSERT_GE(log.names.size(), 5u);
    const std::vector<std::string> expected = {"Data:Sound/Music/t1", "Data:Sound/Music/t2", "Data:Sound/Music/t3",
                                               "Data:Sound/Music/t1", "Data:Sound/Music/t2"};
    EXPECT_EQ(std::vector<std::string>(log.names.begin(), log.names.begin() + 5), expected);
    // Every gap is the same: a one-second track, two seconds of silence and
    // the frames the player takes to move on.
    for (size_t i = 1; i < log.frames.size(); ++i) {
        EXPECT_EQ(log.frames[i] - log.frames[i - 1], log.frames[1] - log.frames[0]);
        EXPECT_GE(log.frames[i] - log.frames[i - 1], 6); // at least (1 + 2) s / 0.5 s
    }
}

// Without looping, each track plays once and the player then stops by itself. The second pass
// starts again without adding tracks, so finishing must leave the list filled and forget which
// ones were played.
TEST_F(SoundManagerTest, PlaylistWithoutLoopGoesIdleAndStartsAgainWithAFreshPass)
{
    SoundManager& sound = Sound();
    for (const char* t : {"t1", "t2", "t3"}) ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Ambient, t));
    sound.SetLoop(SoundManager::PC_Ambient, false);
    sound.SetInOrder(SoundManager::PC_Ambient, false);
    ASSERT_TRUE(sound.SetSilence(SoundManager::PC_Ambient, 0.5f, 1.0f));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        sound.StartPlaylist(SoundManager::PC_Ambient);
        // 40 frames of 0.25 s make 10 s, enough for three one-second tracks with silences of at
        // most 1 s, so the player is idle by the end.
        const TrackLog log = RunPlaylist(SoundManager::PC_Ambient, 40, 0.25f);
        EXPECT_EQ(log.names.size(), 3u);
        // With the order switched off only the set of names can be checked: three starts with
        // three different names mean no repeats and no omissions.
        EXPECT_EQ(std::set<std::string>(log.names.begin(), log.names.end()).size(), 3u); // each once
        const PlaylistPlayer& p = Player(SoundManager::PC_Ambient);
        EXPECT_EQ(p.GetState(), PlaylistPlayer::StateId::Idle);
        EXPECT_EQ(p.GetTrackIndex(), -1);
        EXPECT_FALSE(p.GetTrackChannel().IsValid());
    }
}

TEST_F(SoundManagerTest, SilenceRangeIsChecked)
{
    SoundManager& sound = Sound();
    struct Case {
        float min, max;
        bool ok;
    } cases[] = {{2, 2, true}, {-1, 2, false}, {3, 1, false}, {kNaN, 1, false}, {0, 0, true}, {1, 4, true}};
    // The expected limits follow the accepted rows only. After {2, 2} the next three rows are
    // refused and must leave 2 and 2, with neither limit stored on its own.
    float min = 1, max = 5;
    for (const Case& c : cases) {
        EXPECT_EQ(sound.SetSilence(SoundManager::PC_Music, c.min, c.max), c.ok) << c.min << " " << c.max;
        if (c.ok) min = c.min, max = c.max;
        EXPECT_FLOAT_EQ(Player(SoundManager::PC_Music).GetSilenceMinimum(), min);
        EXPECT_FLOAT_EQ(Player(SoundManager::PC_Music).GetSilenceMaximum(), max);
    }
    // The channel numbers either side of the valid ones are refused, not used as an index.
    EXPECT_FALSE(sound.SetSilence(static_cast<PC>(2), 1, 2)); // no such playlist
    EXPECT_FALSE(sound.AddTrack(static_cast<PC>(-1), "t1"));
}

TEST_F(SoundManagerTest, PlaylistFilesLoadOrFailWithTheirReason)
{
    // The first and last names are found, and "nope" is skipped without failing the load, which
    // gives two tracks.
    Write("Data/good.lua", "playlist = { tracks = { \"t2\", \"nope\", \"fx/click\" }, silence_min = 3, silence_max = "
                           "4, order = false }\n");
    Write("Data/badrange.lua", "playlist = { tracks = { \"t1\" }, silence_min = 3, silence_max = 1, order = true }\n");
    Write("Data/noorder.lua", "playlist = { tracks = { \"t1\" }, silence_min = 1, silence_max = 2 }\n");
    Write("Data/notable.lua", "tracks = { \"t1\" }\n");
    // The entry is a table where a name is expected, so the reader reports the element by its
    // index, '1'.
    Write("Data/badtrack.lua", "playlist = { tracks = { {} }, silence_min = 1, silence_max = 2, order = true }\n");
    Write("Data/syntax.lua", "playlist = {\n");
    struct Case {
        const char* file;
        bool ok;
        size_t tracks;
        const char* line;
    } cases[] = {
        {"Data:good.lua", true, 2, nullptr}, // unknown names are passed over
        {"Data:badrange.lua", true, 1, nullptr},
        {"Data:noorder.lua", false, 0, "SOUND -- failed to load playlist 'Data:noorder.lua': missing variable 'order'"},
        {"Data:notable.lua", false, 0, "SOUND -- failed to load playlist 'Data:notable.lua': missing table 'playlist'"},
        {"Data:badtrack.lua", false, 0, "SOUND -- failed to load playlist 'Data:badtrack.lua': missing variable '1'"},
        {"Data:syntax.lua", false, 0, "SOUND -- failed to load playlist 'Data:syntax.lua'"},
        {"Data:missing.lua", false, 0, "SOUND -- failed to load playlist 'Data:missing.lua'"},
    };
    SoundManager& sound = Sound();
    // Each pass first gives the playlist a track, no loop and a short silence, so that anything a
    // load fails to replace would be seen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Music, "t3")); // dropped by every load
        sound.SetLoop(SoundManager::PC_Music, false);
        ASSERT_TRUE(sound.SetSilence(SoundManager::PC_Music, 0.5f, 0.5f));
        db::CaptureSink log;
        EXPECT_EQ(sound.LoadPlaylist(SoundManager::PC_Music, c.file), c.ok);
        const PlaylistPlayer& p = Player(SoundManager::PC_Music);
        // A failed load leaves the playlist empty and does not bring "t3" back, so a caller has to
        // check the result before starting it.
        EXPECT_EQ(p.GetTrackCount(), c.tracks);
        EXPECT_EQ(p.GetState(), PlaylistPlayer::StateId::Idle); // loading never starts it
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << ::testing::PrintToString(log.Texts());
        }
    }
    // The good file's values, and a bad range leaves the previous one.
    ASSERT_TRUE(sound.LoadPlaylist(SoundManager::PC_Music, "Data:good.lua"));
    const PlaylistPlayer& p = Player(SoundManager::PC_Music);
    // Loading switches looping on again, although the file does not mention it and the loop above
    // had turned it off; "order = false" leaves the in-order flag out.
    EXPECT_EQ(p.GetFlags(), uint32_t(PlaylistPlayer::Flag_Loop));
    EXPECT_FLOAT_EQ(p.GetSilenceMinimum(), 3.0f);
    ASSERT_TRUE(sound.LoadPlaylist(SoundManager::PC_Music, "Data:badrange.lua"));
    // The range 3 to 1 is refused by itself while the rest of the file is taken: the silence stays
    // at the good file's 3 to 4, but the order flag changes.
    EXPECT_FLOAT_EQ(p.GetSilenceMinimum(), 3.0f);
    EXPECT_FLOAT_EQ(p.GetSilenceMaximum(), 4.0f);
    EXPECT_EQ(p.GetFlags(), uint32_t(PlaylistPlayer::Flag_Loop | PlaylistPlayer::Flag_InOrder));
}

TEST_F(SoundManagerTest, ChannelSettingsAreStoredOnlyWhenAllPass)
{
    // The accepted row has to stay last. The rows before it expect the fixture's 0.2, 0 and 0,
    // which it overwrites.
    struct Case {
        const char* text;
        const char* error; // null: stored
    } cases[] = {
        {"channel_settings = { mute_volume = 1.5, mute_fade = 0, stop_fade = 0 }", "mute_volume out of bounds"},
        {"channel_settings = { mute_volume = 0.3, mute_fade = -1, stop_fade = 0 }", "mute_fade out of bounds"},
        {"channel_settings = { mute_volume = 0.3, mute_fade = 0, stop_fade = -1 }", "stop_fade out of bounds"},
        {"channel_settings = { mute_volume = 0.3, mute_fade = 0 }", "missing variable 'stop_fade'"},
        {"mute_volume = 0.3", "missing table 'channel_settings'"},
        {"channel_settings = { mute_volume = 0.3, mute_fade = 1, stop_fade = 2 }", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write("Data/cs.lua", c.text);
        db::CaptureSink log;
        EXPECT_EQ(Sound().LoadChannelSettings("Data:cs.lua"), c.error == nullptr);
        for (PC channel : {SoundManager::PC_Music, SoundManager::PC_Ambient}) {
            const PlaylistPlayer& p = Player(channel);
            // Rows with a good mute_volume of 0.3 but another bad or missing value must still read
            // 0.2, so values may be stored only after all have been checked.
            EXPECT_FLOAT_EQ(p.GetMuteVolume(), c.error ? 0.2f : 0.3f);
            EXPECT_FLOAT_EQ(p.GetMuteFade(), c.error ? 0.0f : 1.0f);
            EXPECT_FLOAT_EQ(p.GetStopFade(), c.error ? 0.0f : 2.0f);
        }
        if (c.error) {
            EXPECT_TRUE(
                log.Contains(std::string("SOUND -- failed to load channel settings 'Data:cs.lua': ") + c.error));
        }
    }
    db::CaptureSink log;
    EXPECT_FALSE(Sound().LoadChannelSettings("Data:none.lua"));
    EXPECT_TRUE(log.Contains("SOUND -- failed to load channel settings 'Data:none.lua'"));
}

TEST_F(SoundManagerTest, MutesAndInterruptsDuckTheTrack)
{
    SoundManager& sound = Sound();
    // A looping track from outside the music folder keeps one channel alive for the whole test, so
    // the volume is read from the same handle throughout.
    ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Music, "fx/loop2d"));
    sound.SetMusicVolume(1.0f);
    sound.StartPlaylist(SoundManager::PC_Music);
    sound.Update(0.1f, true);
    const se::ChannelHandle track = Player(SoundManager::PC_Music).GetTrackChannel();
    ASSERT_TRUE(track.IsValid());
    auto volume = [&] { return se::Interface::ChannelGetVolume(track); };

    EXPECT_TRUE(sound.MutePlaylist(SoundManager::PC_Music));
    // Mutes are counted like pauses: the second does not lower the volume further, and the first
    // unmute does not raise it.
    EXPECT_TRUE(sound.MutePlaylist(SoundManager::PC_Music));
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    EXPECT_TRUE(sound.UnmutePlaylist(SoundManager::PC_Music));
    EXPECT_FLOAT_EQ(volume(), 0.2f); // one mute left
    EXPECT_TRUE(sound.UnmutePlaylist(SoundManager::PC_Music));
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    // With no mute left the call reports false and the count stays balanced.
    EXPECT_FALSE(sound.UnmutePlaylist(SoundManager::PC_Music));

    // An interrupt plays at the playlist's own volume and ducks the track
    // until it ends; a second one replaces the first.
    sound.PlayInterrupt(SoundManager::PC_Music, "fx/sting");
    const se::ChannelHandle first = Player(SoundManager::PC_Music).GetInterruptChannel();
    ASSERT_TRUE(first.IsValid());
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(first), 1.0f);
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    sound.Update(1.0f, true);
    sound.PlayInterrupt(SoundManager::PC_Music, "fx/sting");
    const se::ChannelHandle second = Player(SoundManager::PC_Music).GetInterruptChannel();
    EXPECT_FALSE(second == first);
    // Only 1.5 s of the first sting's 2 s have passed, so it is done because it was replaced. Its
    // end must not lift the ducking that now belongs to the second.
    sound.Update(0.5f, true); // the first ends now: the second still ducks
    EXPECT_TRUE(se::Interface::ChannelIsDone(first));
    EXPECT_FLOAT_EQ(volume(), 0.2f);
    // The second has now had 0.5 + 2.0 = 2.5 s, more than its 2 s, so its channel is released and
    // the track returns to full volume.
    sound.Update(2.0f, true); // the second ends
    EXPECT_FALSE(Player(SoundManager::PC_Music).GetInterruptChannel().IsValid());
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    // An interrupt that cannot be found must not duck the track, since no sound would end and
    // raise it again.
    sound.PlayInterrupt(SoundManager::PC_Music, "no/such");
    EXPECT_FALSE(Player(SoundManager::PC_Music).GetInterruptChannel().IsValid());
    EXPECT_FLOAT_EQ(volume(), 1.0f);
}

TEST_F(SoundManagerTest, PlayTrackAndStopPlaylist)
{
    SoundManager& sound = Sound();
    ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Music, "t1"));
    // Plays a sound that is not in the list. The player waits until the next update gives the
    // track its channel.
    sound.PlayTrack(SoundManager::PC_Music, "fx/loop2d");
    EXPECT_EQ(Player(SoundManager::PC_Music).GetState(), PlaylistPlayer::StateId::Waiting);
    sound.Update(0.1f, true);
    const se::ChannelHandle ch = Player(SoundManager::PC_Music).GetTrackChannel();
    ASSERT_TRUE(ch.IsValid());
    sound.StopPlaylist(SoundManager::PC_Music);
    EXPECT_EQ(Player(SoundManager::PC_Music).GetState(), PlaylistPlayer::StateId::Idle);
    // The state is idle as soon as the playlist is stopped, but the channel is checked after an
    // update. The sound loops, so only the stop can have ended it.
    sound.Update(0.1f, true);
    EXPECT_TRUE(se::Interface::ChannelIsDone(ch));
    sound.ClearPlaylist(SoundManager::PC_Music);
    EXPECT_EQ(Player(SoundManager::PC_Music).GetTrackCount(), 0u);
    // Starting an empty playlist leaves it idle, so it does not wait for a track that cannot come.
    sound.StartPlaylist(SoundManager::PC_Music); // nothing to play
    EXPECT_EQ(Player(SoundManager::PC_Music).GetState(), PlaylistPlayer::StateId::Idle);
}

// Scripts reach the same playlists and modifiers through the interface,
// naming a playlist by number; other numbers select none.
TEST_F(SoundManagerTest, TheInterfacesNumberedPlaylistsAreTheManagersOwn)
{
    // Calls go through the base interface and results are read from the manager, so both sides
    // must reach the same players.
    se::SoundManagerInterface& api = Sound();
    EXPECT_TRUE(api.AddPlaylistTrack(se::SoundManagerInterface::kAmbientPlaylist, "t1"));
    EXPECT_FALSE(api.AddPlaylistTrack(se::SoundManagerInterface::kAmbientPlaylist, "no/such"));
    EXPECT_FALSE(api.AddPlaylistTrack(2, "t1"));
    // Of three attempts only the known track on a valid number counts, and the refused number 2
    // has not ended up in the music list.
    EXPECT_EQ(Player(SoundManager::PC_Ambient).GetTrackCount(), 1u);
    EXPECT_EQ(Player(SoundManager::PC_Music).GetTrackCount(), 0u);
    EXPECT_TRUE(api.SetPlaylistSilence(1, 2.0f, 3.0f));
    EXPECT_FALSE(api.SetPlaylistSilence(1, 5.0f, 2.0f));
    EXPECT_FALSE(api.SetPlaylistSilence(-1, 0.0f, 0.0f));
    // The refused 5 to 2 leaves the 2 to 3 accepted before it.
    EXPECT_FLOAT_EQ(Player(SoundManager::PC_Ambient).GetSilenceMaximum(), 3.0f);
    EXPECT_TRUE(api.MutePlaylist(1));
    EXPECT_FALSE(api.MutePlaylist(7));
    EXPECT_EQ(Player(SoundManager::PC_Ambient).GetMuteCount(), 1);
    EXPECT_TRUE(api.UnmutePlaylist(1));
    EXPECT_FALSE(api.UnmutePlaylist(1));
    api.StartPlaylist(1);
    EXPECT_NE(Player(SoundManager::PC_Ambient).GetState(), PlaylistPlayer::StateId::Idle);
    api.StopPlaylist(1);
    EXPECT_EQ(Player(SoundManager::PC_Ambient).GetState(), PlaylistPlayer::StateId::Idle);
    api.ClearPlaylist(1);
    EXPECT_EQ(Player(SoundManager::PC_Ambient).GetTrackCount(), 0u);

    Sound().SetMusicVolume(0.8f);
    api.SetMusicVolumeModifier(0.5f);
    // Taken before the modifier is set, so the checks hold whatever the initial effects volume is.
    const float sfx = Sound().GetSfxVolume();
    api.SetSfxVolumeModifier(0.25f);
    EXPECT_FLOAT_EQ(Sound().GetMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(Sound().GetSfxVolume(), sfx * 0.25f);
    api.ResetVolumeModifiers();
    EXPECT_FLOAT_EQ(Sound().GetMusicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(Sound().GetSfxVolume(), sfx);
}

// ------------------------------------------------------- waiting for channels

// A sound whose end callback starts it again never ends for good. Stopping
// everything and shutting down must still come back.
TEST_F(SoundManagerTest, StopAllAndShutdownDoNotWaitForeverForAChannelThatNeverEnds)
{
    SoundManager& sound = Sound();
    const se::SoundPatchRef click = Patch("fx/click");
    int restarts = 0;
    // Declared before it is assigned because the lambda passes itself on as the callback of the
    // sound it restarts. It captures these locals by reference, so the manager must be shut down
    // inside this test: in TearDown they would no longer exist.
    se::ChannelCallback again;
    again = [&](se::ChannelHandle) {
        ++restarts;
        se::Interface::ChannelPlay(click, 1.0f, 0.0f, again, false);
    };
    ASSERT_TRUE(sound.Play2D(click, again, 0.0f).IsValid());

    db::CaptureSink log;
    sound.StopAll(0.0f);
    // Exactly one restart shows that StopAll stops the channels once and then only waits. Stopping
    // again in every update would restart the sound each time.
    EXPECT_EQ(restarts, 1); // the restarted sound was never stopped and plays on
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1);
    // The wait is limited to 100 updates, after which the manager logs the number of channels left
    // and returns.
    EXPECT_TRUE(log.Contains("SOUND -- 1 channels still in use after 100 updates at stop all; not waiting any longer"));

    SoundManager::Shutdown();
    EXPECT_EQ(SoundManager::Instance(), nullptr);
    EXPECT_FALSE(se::Interface::IsSetup());
    // Shutdown gives up waiting as well, but closing the library then drops the last channel.
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);
    EXPECT_TRUE(log.Contains("SOUND -- 1 channels still in use after 100 updates at shutdown; not waiting any longer"));
}

TEST_F(SoundManagerTest, StopAllEndsEveryChannelAtOnce)
{
    SoundManager& sound = Sound();
    ASSERT_TRUE(sound.AddTrack(SoundManager::PC_Ambient, "t1"));
    sound.StartPlaylist(SoundManager::PC_Ambient);
    sound.AddEmitter(Patch("fx/hum"), {});
    sound.Update(0.1f, true);
    sound.Play2D(Patch("fx/loop2d"), nullptr, 0.0f);
    // The three are the playlist's track, the emitter and the 2D loop, one for each way of
    // starting a sound used here.
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 3);
    db::CaptureSink log;
    sound.StopAll(5.0f); // long fades do not hold the wait up
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);
    // An empty log means the wait ended because the channels did, not because its limit was
    // reached.
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(Player(SoundManager::PC_Ambient).GetState(), PlaylistPlayer::StateId::Idle);
    EXPECT_EQ(Player(SoundManager::PC_Ambient).GetTrackCount(), 1u); // tracks stay
}

} // namespace

namespace {

// The shipped sample data starts the manager and every playlist it names
// finds all of its tracks.
TEST(SoundManagerSampleDataTest, BundledPlaylistsLoadCompletely)
{
    // This test has no fixture, so it maps "Data:" to the sample folder itself and must undo both
    // the alias and the manager at its end.
    const std::string data = std::string(GRAVETIDE_DATA_DIR) + "/Engine/Data";
    ASSERT_TRUE(FilePath::AddAlias("Data", "hd", 100, FilePathHD::Create(data.c_str(), 1)));
    db::CaptureSink log;
    ASSERT_TRUE(SoundManager::Initialise(false, false, 32, false));
    SoundManager& sound = *SoundManager::Instance();
    EXPECT_FLOAT_EQ(sound.GetPlaylist(SoundManager::PC_Music)->GetMuteVolume(), 0.1f);
    struct Case {
        const char* file;
        size_t tracks;
    } cases[] = {
        {"Data:SoundPlaylistMusic.lua", 3},
        {"Data:SoundPlaylistAmbient.lua", 2},
        {"Data:SoundPlaylistFE.lua", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(sound.LoadPlaylist(SoundManager::PC_Music, c.file));
        // All three files go into the music playlist. The counts 3, 2 and 1 hold only if each load
        // replaces the list; adding would give 3, 5 and 6.
        EXPECT_EQ(sound.GetPlaylist(SoundManager::PC_Music)->GetTrackCount(), c.tracks);
    }
    // A load succeeds even when a track name is unknown, so its result alone is not enough: the
    // exact counts and the empty log show that no name was passed over.
    EXPECT_TRUE(log.Texts().empty()) << ::testing::PrintToString(log.Texts());
    SoundManager::Shutdown();
    FilePath::RemoveAllAliases();
}

} // namespace
