/*
 * Checks the sound library through its static interface, its root folder, its emitter list and its
 * script functions. The tests work on real files in a temporary folder, reached through the "Data"
 * alias. Channel time moves only when a test calls Update, so fades, ends and callbacks can be
 * checked against exact seconds. The library's state is global: the fixture builds it before each
 * test and takes it down afterwards, so no channel, patch or alias carries over to the next.
 */
#include "Engine/Sound/Sound.h"

#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Sound/SoundLuaLib.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A data folder mapped as "Data:" with a few patches under "Data:Sound",
// the library set up on its one device with four channels.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files come first because Initialize accepts only a folder that exists. The click has
        // no side file, the theme and the wind have only a side file, and the speech line has
        // both.
        Write("Sound/ui/click.wav", "");
        Write("Sound/music/theme.snd.lua", "length = 2.5 -- seconds\nloop = true\n");
        Write("Sound/amb/wind.snd.lua", "is3d = true\nloop = true\n");
        Write("Sound/speech/line.ogg", "");
        Write("Sound/speech/line.snd.lua", "length = 0.5\nis3d = nonsense\n");
        // Lies beside the Sound folder, not in it, so a name that climbs out of the root would
        // find a real file.
        Write("Secret.wav", "");
        // The order matters from here on: the alias must exist before "Data:Sound" can be
        // resolved, and SetMode fails until Setup has succeeded.
        ASSERT_TRUE(FilePath::AddAlias("Data", "hd", 100, FilePathHD::Create(m_folder.string().c_str(), 1)));
        ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
        ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
        ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));
    }
    void TearDown() override
    {
        // Channels still playing are dropped here without their callbacks, so a vector local to
        // the test body, already destroyed by now, is not written to.
        se::Interface::Shutdown();
        se::SoundParamManager::Shutdown();
        FilePath::RemoveAllAliases();
    }

    void Write(const std::string& relative, const std::string& text) { m_temp.Write(relative, text); }

    static se::ChannelHandle Play(const char* name, std::vector<uint32_t>* ended = nullptr)
    {
        se::ChannelCallback cb;
        // The callback keeps a bare pointer, so the vector must live through every Update that
        // could end this channel. Without a vector the callback stays empty.
        if (ended) cb = [ended](se::ChannelHandle h) { ended->push_back(h.GetId()); };
        // The channel takes its own reference to the patch, so the temporary one may go at the end
        // of the statement. A name with no patch gives an empty reference and an invalid handle.
        return se::Interface::ChannelPlay(se::Interface::GetSoundPatch(name), 1.0f, 0.0f, cb, false);
    }

    TempFolder m_temp{"sound"};
    // Must stay declared after m_temp, since members are initialised in declaration order and this
    // one reads the folder's path.
    const std::filesystem::path m_folder = m_temp.Path();
};

TEST_F(SoundTest, SetupAndModeAreChecked)
{
    const auto& devices = se::Interface::GetDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name, "Null");
    ASSERT_EQ(devices[0].modes.size(), 1u);
    EXPECT_FALSE(se::Interface::Setup(devices[0], nullptr, true, false)); // set up already
    EXPECT_FALSE(se::Interface::SetMode(devices[0].modes[0], {true, 0}));
    EXPECT_FALSE(se::Interface::SetMode(se::Mode{"Surround"}, {true, 4}));

    // Setup refuses while the library is set up, so without this the foreign device below would be
    // turned down for the wrong reason.
    se::Interface::Shutdown();
    EXPECT_FALSE(se::Interface::Setup(se::Device{"Card", {}}, nullptr, true, false));
    EXPECT_FALSE(se::Interface::SetMode(devices[0].modes[0], {true, 4})); // not set up
    // The root folder is still set and the file is there; the answer is false only because the
    // library is not set up.
    EXPECT_FALSE(se::Interface::SoundPatchExists("ui/click"));
    // Both flags are the opposite of the fixture's, so the getters cannot pass on values left from
    // the first set-up.
    ASSERT_TRUE(se::Interface::Setup(devices[0], nullptr, false, true));
    EXPECT_FALSE(se::Interface::GetLoadSoundData());
    EXPECT_TRUE(se::Interface::GetLimitSamples());
    // No mode yet, then a disabled one: nothing plays.
    EXPECT_FALSE(Play("ui/click").IsValid());
    // A disabled mode is a valid setting and is accepted; it is playing that then fails, despite
    // the eight channels.
    ASSERT_TRUE(se::Interface::SetMode(devices[0].modes[0], {false, 8}));
    EXPECT_FALSE(Play("ui/click").IsValid());
}

TEST_F(SoundTest, PatchesAreFoundUnderTheRootWithTheirSideFiles)
{
    struct Case {
        const char* name;
        bool exists;
        float length;
        bool is3D;
        bool loop;
    };
    // Names that must fail are of two kinds: those with no file at all, and those such as
    // "../Secret" whose target does exist, which shows that the path rule rejects them and not a
    // missing file. "data:secret.wav" reaches that same file properly, through the alias and in
    // another case.
    const Case cases[] = {
        {"ui/click", true, 1.0f, false, false},   // sound file alone: defaults
        {"UI\\Click", true, 1.0f, false, false},  // case and separators do not matter
        {"music/theme", true, 2.5f, false, true}, // side file alone
        {"amb/wind", true, 1.0f, true, true},
        {"speech/line", true, 0.5f, false, false}, // a bad value keeps its default
        {"ui/missing", false, 0, false, false},
        {"../Secret", false, 0, false, false},               // never above the root
        {"ui/click.wav", true, 1.0f, false, false},          // the file's own name
        {"Data:Sound/music/theme", true, 2.5f, false, true}, // an aliased path
        {"data:secret.wav", true, 1.0f, false, false},
        {"Data:Sound/../../Secret", false, 0, false, false},
        {"Data:Sound/ui/missing", false, 0, false, false},
        {"C:D:Secret", false, 0, false, false},
        {"", false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(se::Interface::SoundPatchExists(c.name), c.exists);
        se::SoundPatchRef patch = se::Interface::GetSoundPatch(c.name);
        // An assertion, not an expectation: going on with an empty reference would dereference
        // null below. The cast is needed because the reference converts to bool only explicitly.
        ASSERT_EQ(static_cast<bool>(patch), c.exists);
        if (!c.exists) continue;
        EXPECT_FLOAT_EQ(patch->GetLength(), c.length);
        EXPECT_EQ(patch->Get3D(), c.is3D);
        EXPECT_EQ(patch->IsLoopingForever(), c.loop);
    }
}

// A name found nowhere is remembered as missing (the files are not looked
// up again every time an event names it) until the sound root is set again.
TEST_F(SoundTest, AMissingPatchIsLookedUpAgainOnlyOnceTheRootIsSetAgain)
{
    EXPECT_FALSE(se::Interface::GetSoundPatch("ui/late"));
    // The file now exists, but the miss above was remembered. The key is the normalised name, so
    // the other spelling below meets the same entry.
    Write("Sound/ui/late.wav", "");
    EXPECT_FALSE(se::Interface::GetSoundPatch("ui/late"));
    EXPECT_FALSE(se::Interface::SoundPatchExists("UI\\Late"));
    // Setting the same root again is enough to clear the remembered misses; no Shutdown is needed
    // first.
    ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
    EXPECT_TRUE(se::Interface::GetSoundPatch("ui/late"));
}

TEST_F(SoundTest, ChannelsPlayOutAndCallBackInsideUpdate)
{
    std::vector<uint32_t> ended;
    const se::ChannelHandle click = Play("ui/click", &ended);
    const se::ChannelHandle theme = Play("music/theme", &ended);
    ASSERT_TRUE(click.IsValid());
    ASSERT_TRUE(theme.IsValid());
    EXPECT_FALSE(click == theme);

    se::Interface::Update(0.6f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(click), 0.6f);
    EXPECT_TRUE(ended.empty());
    // The click's time reaches 0.6 + 0.6 = 1.2 s, past its length of 1 s.
    se::Interface::Update(0.6f); // the click (1 s) ends here; the theme loops on
    EXPECT_EQ(ended, std::vector<uint32_t>{click.GetId()});
    EXPECT_TRUE(se::Interface::ChannelIsDone(click));
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(theme));
    // Brings the theme to 6.2 s, more than twice its 2.5 s length, and still no second callback
    // comes.
    se::Interface::Update(5.0f);
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1);
    EXPECT_TRUE(se::Interface::ChannelIsDone(se::ChannelHandle::Invalid));
}

TEST_F(SoundTest, ChannelCountLimitsPlaying)
{
    // The handles are thrown away, but the channels stay in use: a handle does not own its
    // channel. No Update runs, so none is freed before the fifth request.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Play("music/theme").IsValid());
    EXPECT_FALSE(Play("music/theme").IsValid());
    EXPECT_FALSE(Play("ui/missing").IsValid());
}

TEST_F(SoundTest, FadesMoveVolumeAndStopsEndAfterTheirFade)
{
    std::vector<uint32_t> ended;
    const se::ChannelHandle ch = Play("music/theme", &ended);
    // The fade runs linearly from the present volume: from 1 to 0.5 over 1 s, halfway after 0.5 s
    // gives 0.75.
    ASSERT_TRUE(se::Interface::ChannelSetVolume(ch, 0.5f, 1.0f));
    se::Interface::Update(0.5f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(ch), 0.75f);
    se::Interface::Update(0.5f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(ch), 0.5f);

    // A stop fades from the present volume to 0, here from 0.5 over 2 s, so 0.25 is left after 1
    // s. The channel ends, and calls back, only when the fade is over.
    ASSERT_TRUE(se::Interface::ChannelStop(ch, 2.0f));
    EXPECT_FALSE(se::Interface::ChannelStop(ch, 2.0f)); // stopping already
    se::Interface::Update(1.0f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(ch), 0.25f);
    EXPECT_TRUE(ended.empty());
    se::Interface::Update(1.0f);
    EXPECT_EQ(ended, std::vector<uint32_t>{ch.GetId()});

    // A step of 0 settles pending stops at once, whatever their fade, so a
    // caller draining the channels never waits forever.
    const se::ChannelHandle a = Play("music/theme");
    const se::ChannelHandle b = Play("amb/wind");
    se::Interface::StopAllChannels(10.0f);
    se::Interface::Update(0.0f);
    EXPECT_TRUE(se::Interface::ChannelIsDone(a));
    EXPECT_TRUE(se::Interface::ChannelIsDone(b));
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);
}

TEST_F(SoundTest, PauseFreezesAllButUnpausableChannels)
{
    const se::ChannelHandle normal = Play("music/theme");
    // The last argument makes this channel unpausable; it plays the same patch as the other, so
    // the flag is the only difference that matters.
    const se::ChannelHandle ui =
        se::Interface::ChannelPlay(se::Interface::GetSoundPatch("music/theme"), 1.0f, 0.0f, nullptr, true);
    // The pause holds at once, even with a fade of 1 s: the checks below come before any Update.
    se::Interface::PauseAllChannels(1.0f);
    EXPECT_TRUE(se::Interface::ChannelIsPaused(normal));
    EXPECT_FALSE(se::Interface::ChannelIsPlaying(normal));
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(ui));
    se::Interface::Update(0.5f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(normal), 0.0f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(ui), 0.5f);
    se::Interface::ResumeAllChannels(1.0f);
    // The paused half second is not made up: the time goes on from 0 to 0.5.
    se::Interface::Update(0.5f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(normal), 0.5f);
}

// A channel's own pause: its time stands until its owner resumes it, even
// when everything is paused and resumed meanwhile; a short sound does not
// end while paused.
TEST_F(SoundTest, ChannelPauseHoldsOneChannelUntilItsOwnerResumesIt)
{
    std::vector<uint32_t> ended;
    const se::ChannelHandle held = Play("speech/line", &ended); // 0.5 s
    const se::ChannelHandle other = Play("music/theme");
    // Leaves the sound halfway, at 0.25 of 0.5 s, so the 1 s step taken under the pause would end
    // it if its time still ran.
    se::Interface::Update(0.25f);

    EXPECT_TRUE(se::Interface::ChannelPause(held, 0.0f));
    EXPECT_FALSE(se::Interface::ChannelPause(held, 0.0f)) << "already paused";
    EXPECT_TRUE(se::Interface::ChannelIsPaused(held));
    EXPECT_FALSE(se::Interface::ChannelIsPlaying(held));
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(other));
    se::Interface::Update(1.0f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(held), 0.25f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(other), 1.25f);
    EXPECT_TRUE(ended.empty());

    // The game pausing and resuming everything leaves the owner's pause.
    se::Interface::PauseAllChannels(0.0f);
    se::Interface::ResumeAllChannels(0.0f);
    EXPECT_TRUE(se::Interface::ChannelIsPaused(held));
    se::Interface::Update(1.0f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(held), 0.25f);

    // Resumed under a pause of everything: still paused until that ends too.
    se::Interface::PauseAllChannels(0.0f);
    // True because the owner's pause was there to lift, yet the channel stays paused: the two
    // pauses are separate flags, and either one is enough.
    EXPECT_TRUE(se::Interface::ChannelResume(held, 0.0f));
    EXPECT_FALSE(se::Interface::ChannelResume(held, 0.0f)) << "not paused by its owner";
    EXPECT_TRUE(se::Interface::ChannelIsPaused(held));
    se::Interface::ResumeAllChannels(0.0f);
    // 0.25 + 0.2 = 0.45 s is still short of the end; the next 0.1 s passes 0.5 s and brings the
    // callback.
    se::Interface::Update(0.2f);
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetTimePosition(held), 0.45f);
    se::Interface::Update(0.1f);
    EXPECT_EQ(ended, std::vector<uint32_t>{held.GetId()});

    // No channel, nothing to pause.
    EXPECT_FALSE(se::Interface::ChannelPause(held, 0.0f));
    EXPECT_FALSE(se::Interface::ChannelResume(held, 0.0f));
    EXPECT_FALSE(se::Interface::ChannelPause(se::ChannelHandle::Invalid, 0.0f));
}

TEST_F(SoundTest, PatchesStayLockedWhileReferencedAndFlushForgetsTheRest)
{
    se::SoundPatchRef held = se::Interface::GetSoundPatch("music/theme");
    se::Interface::GetSoundPatch("ui/click"); // dropped at once
    // The library's own reference does not count, so the click, known but held by no one, is left
    // out and only the theme is locked.
    EXPECT_EQ(se::Interface::GetLockedResourcesInUse(), 1);
    const se::ChannelHandle ch = se::Interface::ChannelPlay(held, 1.0f, 0.0f, nullptr, false);
    held.Reset();
    EXPECT_EQ(se::Interface::GetLockedResourcesInUse(), 1); // the channel holds it
    // Forgets the click but must keep the theme, which the channel is still playing.
    se::Interface::Flush();
    se::Interface::ChannelStop(ch, 0.0f);
    // The stop only marks the channel. This step ends it and so gives up its reference to the
    // theme, which the second Flush can then forget.
    se::Interface::Update(0.0f);
    EXPECT_EQ(se::Interface::GetLockedResourcesInUse(), 0);
    se::Interface::Flush();
    EXPECT_TRUE(se::Interface::SoundPatchExists("ui/click")); // found again on demand
}

TEST_F(SoundTest, RootMustBeAnExistingFolder)
{
    // Clears the fixture's root, so that the failures below leave none at all. TearDown calls
    // Shutdown once more, which must do no harm.
    se::SoundParamManager::Shutdown();
    EXPECT_FALSE(se::SoundParamManager::Initialize("Data:NoSuchFolder", false));
    // This path exists, but it is a file and not a folder.
    EXPECT_FALSE(se::SoundParamManager::Initialize("Data:Sound/ui/click.wav", false));
    EXPECT_FALSE(se::SoundParamManager::IsInitialized());
    EXPECT_STREQ(se::SoundParamManager::GetRoot(), "");
    // The library is still set up and the file is on disk; with no root, a name without an alias
    // has nowhere to be looked up.
    EXPECT_FALSE(se::Interface::SoundPatchExists("ui/click"));
}

TEST_F(SoundTest, CameraUpdateKeepsTheNearestUnmutedEmittersPlaying)
{
    se::SoundEntityList list;
    const se::SoundPatchRef wind = se::Interface::GetSoundPatch("amb/wind");
    EXPECT_FALSE(list.Add(se::SoundPatchRef(), {}).IsValid());
    const se::SoundEntityHandle near = list.Add(wind, {1, 0, 0});
    const se::SoundEntityHandle mid = list.Add(wind, {5, 0, 0});
    const se::SoundEntityHandle far = list.Add(wind, {9, 0, 0});

    // Room for two channels at volume 0.5, with the camera at the origin: the emitters at
    // distances 1 and 5 get them and the one at 9 goes without.
    list.CameraUpdate({0, 0, 0}, 2, 0.5f);
    EXPECT_TRUE(list.GetChannel(near).IsValid());
    EXPECT_TRUE(list.GetChannel(mid).IsValid());
    EXPECT_FALSE(list.GetChannel(far).IsValid());
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(list.GetChannel(near)), 0.5f);

    ASSERT_TRUE(list.SetMute(near, true));
    // The muted emitter no longer competes, so its place passes to the farthest one.
    list.CameraUpdate({0, 0, 0}, 2, 0.5f);
    EXPECT_FALSE(list.GetChannel(near).IsValid());
    EXPECT_TRUE(list.GetChannel(far).IsValid());

    ASSERT_TRUE(list.Remove(mid));
    EXPECT_FALSE(list.IsValid(mid));
    EXPECT_FALSE(list.SetPosition(mid, {}));
    list.StopAll();
    // The wind loops and never ends by itself, so a channel left running by the muted or the
    // removed emitter would still be counted below.
    se::Interface::Update(0.0f);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);
}

// ---- the script library

TEST_F(SoundTest, ScriptLibraryPausesStopsAndSetsLevels)
{
    // Nothing here has added the library: it is there because its global object was built before
    // main.
    ASSERT_NE(LuaLibMan::FindLibrary(LUALIB_SEINTERFACE), nullptr);
    LuaConfig lua("test");
    ASSERT_TRUE(lua.RegisterLibrary(LUALIB_SEINTERFACE));
    const se::ChannelHandle music = Play("music/theme");
    Play("ui/click");

    // No Update runs in this test before the stop at the end, so the short click is still in use
    // and the count is 2.
    ASSERT_TRUE(lua.RunString("n = se_channelsinuse() se_pauseall()", false)) << lua.GetLastError();
    EXPECT_EQ(lua.GetNumber("n"), 2.0);
    EXPECT_TRUE(se::Interface::ChannelIsPaused(music));
    ASSERT_TRUE(lua.RunString("se_resumeall()", false));
    EXPECT_TRUE(se::Interface::ChannelIsPlaying(music));

    struct Level {
        const char* script;
        se::Category category;
        float level;
    };
    // 3 and -1 lie outside 0..1 and come back as 1 and 0; the other two pass unchanged.
    const Level levels[] = {
        {"se_effectslevel(0.25)", se::Category::Effects, 0.25f},
        {"se_effectslevel(3)", se::Category::Effects, 1.0f},
        {"se_speechlevel(-1)", se::Category::Speech, 0.0f},
        {"se_speechlevel(0.5)", se::Category::Speech, 0.5f},
    };
    for (const Level& c : levels) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(lua.RunString(c.script, false)) << lua.GetLastError();
        EXPECT_FLOAT_EQ(se::Interface::GetCategoryLevel(c.category), c.level);
    }

    struct Bad {
        const char* script;
        const char* error;
    };
    const Bad bad[] = {
        {"se_pauseall(1)", "Invalid number of arguments in call to 'se_pauseall': 0 expected, 1 given"},
        {"se_speechlevel()", "Invalid number of arguments in call to 'se_speechlevel': 1 expected, 0 given"},
        {"se_effectslevel('loud')", "Invalid parameter 1 in call to 'se_effectslevel': float expected"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(lua.RunString(c.script, false));
        // Searches for the text instead of comparing the whole message, so the script engine may
        // add words of its own around it.
        EXPECT_NE(lua.GetLastError().find(c.error), std::string::npos) << lua.GetLastError();
    }
    // The level is still the 1 that the clamped 3 left behind, so the call with 'loud' never
    // reached the library.
    EXPECT_FLOAT_EQ(se::Interface::GetCategoryLevel(se::Category::Effects), 1.0f) << "no call after a bad argument";

    ASSERT_TRUE(lua.RunString("se_stopall()", false));
    se::Interface::Update(0.0f);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);

    // Taking the library out also removes its global functions from this script state, so the name
    // reads as nil again.
    ASSERT_TRUE(lua.DeRegisterLibrary(LUALIB_SEINTERFACE));
    EXPECT_EQ(lua.GetType("se_pauseall"), LuaConfig::TypeNil);
}

} // namespace
