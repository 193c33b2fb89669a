// The library "Sound" called from a mission-script state on a sound manager
// that records what reaches it.
#include "Src/Lua/ScriptLibraries.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/Sound/tests/QuietSoundManager.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace soundlibtest {
namespace {

using Lines = std::vector<std::string>;

// Writes a number the short way, so the expected lines can be typed by hand: 1.0 becomes "1" and
// 0.25 stays "0.25". Six significant digits also hide the rounding of a float widened to double.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Each call a line; the playlists' mute counts and the silence check as a
// real manager keeps them; the tracks named "missing" do not exist.
class RecordingSoundManager final : public QuietSoundManager {
public:
    // 4294967294 as an unsigned number and -2 as a signed one, so a conversion that loses the top
    // bit or the sign shows in the tests.
    static constexpr uint32_t kHandle = 0xfffffffeu; // the top bit set

    se::SoundPatchRef GetSoundPatch(const char* name) override
    {
        log.push_back(std::string("patch ") + name);
        se::SoundPatch* patch = new se::SoundPatch(name, 1.0f, false, false);
        // Takes its own reference before the creator's is given up; the other way round the count
        // would reach zero and the patch would be gone. Afterwards the returned reference is the
        // one owner.
        se::SoundPatchRef ref(patch);
        patch->Release(); // the creator's reference
        return ref;
    }
    se::ChannelHandle Play2D(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override
    {
        // The word "callback" is added only when one was passed, so an expected line without it
        // also checks that the library passes none.
        log.push_back("play2d " + patch->GetName() + " " + Number(param) + (onEnd ? " callback" : ""));
        return se::ChannelHandle(kHandle);
    }
    void StopChannel(se::ChannelHandle channel, float fade) override
    {
        log.push_back("stop " + std::to_string(channel.GetId()) + " " + Number(fade));
    }
    void SetChannelVolume(se::ChannelHandle channel, float volume, float fade) override
    {
        log.push_back("volume " + std::to_string(channel.GetId()) + " " + Number(volume) + " " + Number(fade));
    }
    void SetAmbientVolumeModifier(float multiplier) override { log.push_back("ambient " + Number(multiplier)); }
    void SetMusicVolumeModifier(float multiplier) override { log.push_back("music " + Number(multiplier)); }
    void SetSfxVolumeModifier(float multiplier) override { log.push_back("sfx " + Number(multiplier)); }
    void SetVoiceVolumeModifier(float multiplier) override { log.push_back("voice " + Number(multiplier)); }
    void ResetVolumeModifiers() override { log.push_back("reset"); }
    void StartPlaylist(int32_t playlist) override { log.push_back("start " + std::to_string(playlist)); }
    void StopPlaylist(int32_t playlist) override { log.push_back("stopplaylist " + std::to_string(playlist)); }
    void ClearPlaylist(int32_t playlist) override { log.push_back("clear " + std::to_string(playlist)); }
    // The call is logged before it is refused, so a test sees that it arrived even when the answer
    // is false.
    bool AddPlaylistTrack(int32_t playlist, const char* track) override
    {
        log.push_back("add " + std::to_string(playlist) + " " + track);
        return std::string(track) != "missing";
    }
    // Equal bounds are accepted: 2 and 2 pass, while 5 and 2 fail on the order and -1 and 2 on the
    // sign. NaN fails as well, since its comparisons are false.
    bool SetPlaylistSilence(int32_t playlist, float minimum, float maximum) override
    {
        log.push_back("silence " + std::to_string(playlist) + " " + Number(minimum) + " " + Number(maximum));
        return minimum >= 0.0f && maximum >= minimum;
    }
    void SetPlaylistOrdered(int32_t playlist, bool ordered) override
    {
        log.push_back("ordered " + std::to_string(playlist) + (ordered ? " on" : " off"));
    }
    void SetPlaylistLooping(int32_t playlist, bool looping) override
    {
        log.push_back("looping " + std::to_string(playlist) + (looping ? " on" : " off"));
    }
    // The playlist number is used as an index into two counters, so it has to be 0 or 1 here and
    // in UnmutePlaylist.
    bool MutePlaylist(int32_t playlist) override
    {
        log.push_back("mute " + std::to_string(playlist));
        ++mutes[playlist];
        return true;
    }
    // Refuses when the count is already zero, so it never goes negative and a later mute still
    // counts from zero. The refused call is logged all the same.
    bool UnmutePlaylist(int32_t playlist) override
    {
        log.push_back("unmute " + std::to_string(playlist));
        if (mutes[playlist] == 0) return false;
        --mutes[playlist];
        return true;
    }
    void PlayPlaylistTrackNow(int32_t playlist, const char* track) override
    {
        log.push_back("now " + std::to_string(playlist) + " " + track);
    }
    // The script's function takes a track alone; the playlist number logged here is the library's
    // choice, and the tests expect 0.
    void PlayStinger(int32_t playlist, const char* track) override
    {
        log.push_back("stinger " + std::to_string(playlist) + " " + track);
    }

    // Grows with each call that reaches the manager until the fixture's Take empties it.
    Lines log;
    int mutes[2] = {0, 0};
};

// Holds the event that calls it until the event system cancels it.
class EndlessWait final : public ZarvEventSystem::WaitObject {
public:
    bool IsDone() override { return false; }
    void Cancel() override {}
};

// Puts the recorder in the place of the sound manager and runs script lines in the state that
// belongs to the world's Zarv. A test runs a line with Run or Error and then compares what Take
// returns. No world is attached to the library here; a test that needs that does it itself.
class SoundLibTest : public ::testing::Test {
protected:
    SoundLibTest()
    {
        se::SoundManagerInterface::SetInstance(&sound);
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(state().RegisterLibrary("Sound"));
    }
    // Undoes the global links while the members they point to are still alive. The members then go
    // in reverse order, so the recorder is destroyed before the world, and by then nothing can
    // reach it through the manager's instance.
    ~SoundLibTest() override
    {
        // The binding was made on the world's state and its function captures this fixture, so it
        // is dropped first.
        m_hold.Reset();
        state().DeRegisterLibrary("Sound");
        // Done for each test, whether or not it attached the world, so that the library keeps no
        // pointer to a world about to be destroyed.
        GameLuaLinks::Get()->DetachSound();
        se::SoundManagerInterface::SetInstance(nullptr);
    }
    SoundLibTest(const SoundLibTest&) = delete;
    SoundLibTest& operator=(const SoundLibTest&) = delete;

    LuaConfig& state() { return world.GetZarv().GetState(); }
    ZarvEventSystem& events() { return world.GetZarv().GetEventSystem(); }
    // On failure the script's own error is shown. The assertion ends Run and not the test that
    // called it.
    void Run(const std::string& line) { ASSERT_TRUE(state().RunString(line.c_str(), false)) << state().GetLastError(); }
    // "" when the line runs, else its error.
    std::string Error(const std::string& line)
    {
        return state().RunString(line.c_str(), false) ? std::string() : state().GetLastError();
    }
    double Global(const char* name) { return state().GetNumber(name); }
    // Hands over the log and leaves an empty one, so each check sees just the calls made since the
    // last Take.
    Lines Take() { return std::exchange(sound.log, {}); }
    // "Hold()" called from an event makes the event wait until skipped.
    void BindHold()
    {
        m_hold = LuaBinding::MakeObj<void()>(
            state(), "Hold", std::function<void()>([this] { events().AddWaitObject(new EndlessWait); }));
        // MakeWaiting gets the function by its name, so the global has to be bound before this.
        ASSERT_TRUE(ZarvEventSystem::MakeWaiting(state().GetState(), "Hold"));
    }

    // The order matters: the libraries are built before the world whose state registers one of
    // them, and are destroyed after it.
    ScriptLibraries libraries;
    World world;
    RecordingSoundManager sound;

private:
    LuaBinding::Obj m_hold;
};

// Compares the end alone, so a test does not depend on what the script state puts before the
// message. The length is checked first because the subtraction is unsigned: with a text of 2 and
// an end of 3 characters it would wrap and compare would throw. An empty text, as Error gives for
// a line that ran, never ends with a nonempty message.
bool Ends(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(SoundLibTest, RegistrationDefinesThePlaylistNumbersAndTheFunctions)
{
    EXPECT_EQ(Global("PC_Music"), 0.0);
    EXPECT_EQ(Global("PC_Ambient"), 1.0);
    const char* const kNames[] = {"Sound_Play",
                                  "Sound_Stop",
                                  "Sound_SetSoundVolume",
                                  "Sound_SetVolumeModifierAmbient",
                                  "Sound_SetVolumeModifierMusic",
                                  "Sound_SetVolumeModifierSfx",
                                  "Sound_SetVolumeModifierVoice",
                                  "Sound_VolumeModifiersReset",
                                  "Sound_PlaylistStart",
                                  "Sound_PlaylistStop",
                                  "Sound_PlaylistClear",
                                  "Sound_PlaylistAddTrack",
                                  "Sound_PlaylistSetSilence",
                                  "Sound_PlaylistSetorder",
                                  "Sound_PlaylistSetLooping",
                                  "Sound_PlaylistMute",
                                  "Sound_PlaylistUnMute",
                                  "Sound_PlaylistPlayNow",
                                  "Sound_PlayStinger"};
    // Asks Lua directly, since the test wants the kind of each global and not its value. Each
    // lookup pushes one value and pops it again, which keeps the stack level through both loops.
    lua_State* L = state().GetState();
    for (const char* name : kNames) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
    state().DeRegisterLibrary("Sound");
    for (const char* name : kNames) {
        lua_getglobal(L, name);
        EXPECT_FALSE(lua_isfunction(L, -1)) << name << " after deregistering";
        lua_pop(L, 1);
    }
    // Puts back what the constructor set up, so the destructor finds a library to deregister.
    EXPECT_TRUE(state().RegisterLibrary("Sound"));
    EXPECT_TRUE(Take().empty()) << "registering reaches no sound";
}

TEST_F(SoundLibTest, EachFunctionForwardsItsArgumentsToTheSoundManager)
{
    struct Case {
        const char* call;
        Lines calls;
    };
    const std::string handle = std::to_string(RecordingSoundManager::kHandle);
    // The ends of the ranges are among the cases: volumes 0 and 1, a fade of 0 and a silence from
    // 2 to 2 all have to pass. A playlist may be given by its constant or as a plain number such
    // as 1.0, which arrives as 1.
    const Case kCases[] = {
        {"Sound_Play('pling')", {"patch pling", "play2d pling 0"}},
        // A handle with its top bit set goes to the script and back whole.
        {"Sound_Stop(Sound_Play('pling'))", {"patch pling", "play2d pling 0", "stop " + handle + " 0"}},
        {"Sound_SetSoundVolume(7, 1.0, 0)", {"volume 7 1 0"}},
        {"Sound_SetSoundVolume(7, 0, 2.5)", {"volume 7 0 2.5"}},
        {"Sound_SetVolumeModifierAmbient(0.25)", {"ambient 0.25"}},
        {"Sound_SetVolumeModifierMusic(1)", {"music 1"}},
        {"Sound_SetVolumeModifierSfx(0)", {"sfx 0"}},
        {"Sound_SetVolumeModifierVoice(0.5)", {"voice 0.5"}},
        {"Sound_VolumeModifiersReset()", {"reset"}},
        {"Sound_PlaylistStart(PC_Music)", {"start 0"}},
        {"Sound_PlaylistStart(1.0)", {"start 1"}},
        {"Sound_PlaylistStop(PC_Ambient)", {"stopplaylist 1"}},
        {"Sound_PlaylistClear(PC_Music)", {"clear 0"}},
        {"Sound_PlaylistAddTrack(PC_Ambient, 'wind')", {"add 1 wind"}},
        {"Sound_PlaylistSetSilence(PC_Music, 2, 2)", {"silence 0 2 2"}},
        {"Sound_PlaylistSetorder(PC_Music, true)", {"ordered 0 on"}},
        {"Sound_PlaylistSetLooping(PC_Ambient, false)", {"looping 1 off"}},
        {"Sound_PlaylistPlayNow(PC_Music, 'battle')", {"now 0 battle"}},
        {"Sound_PlayStinger('victory')", {"stinger 0 victory"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        Run(c.call);
        EXPECT_EQ(Take(), c.calls);
    }
    // 4294967294 minus 2 to the power of 32 is -2. The script sees this value, yet Sound_Stop
    // above gets the unsigned number back.
    Run("h = Sound_Play('pling')");
    EXPECT_EQ(Global("h"), -2.0) << "the handle's 32 bits as a signed number";
}

TEST_F(SoundLibTest, ArgumentsOutsideTheirRangesAreTheScriptsErrorAndReachNoSound)
{
    const std::string volume = "Invalid parameters.  Volume must have range [0.0, 1.0] and fadeTime must be "
                               "greater then or equal to zero";
    // The four modifier functions share one message and differ in the name of the group.
    auto modifier = [](const char* group) {
        return std::string("Error setting ") + group + " volume modifier - multiplier must be in the [0.0, 1.0] range";
    };
    const std::string playlist = "Invalid parameter 1 in call to 'Sound_PlaylistStart': unknown expected";
    struct Case {
        const char* call;
        std::string error;
    };
    // In Lua 0 / 0 is NaN, which is neither below 0 nor above 1, so a check that looks just for
    // values outside the range would let it through. For the playlist, 2 and -1 lie outside the
    // two numbers, 0.5 is not whole and text is no number.
    const Case kCases[] = {
        {"Sound_SetSoundVolume(7, 1.01, 0)", volume},
        {"Sound_SetSoundVolume(7, -0.01, 0)", volume},
        {"Sound_SetSoundVolume(7, 0.5, -0.1)", volume},
        {"Sound_SetSoundVolume(7, 0 / 0, 0)", volume},
        {"Sound_SetSoundVolume(7, 0.5, 0 / 0)", volume},
        {"Sound_SetVolumeModifierAmbient(1.5)", modifier("ambient")},
        {"Sound_SetVolumeModifierMusic(-1)", modifier("music")},
        {"Sound_SetVolumeModifierSfx(-0.001)", modifier("sfx")},
        {"Sound_SetVolumeModifierVoice(0 / 0)", modifier("voice")},
        {"Sound_PlaylistStart(2)", playlist},
        {"Sound_PlaylistStart(-1)", playlist},
        {"Sound_PlaylistStart(0.5)", playlist},
        {"Sound_PlaylistStart('music')", playlist},
        {"Sound_PlaylistStart()", "Invalid number of arguments in call to 'Sound_PlaylistStart': 1 expected, 0 given"},
        {"Sound_PlaylistAddTrack(PC_Music, {})",
         "Invalid parameter 2 in call to 'Sound_PlaylistAddTrack': const char* expected"},
        {"Sound_Stop('x')", "Invalid parameter 1 in call to 'Sound_Stop': long expected"},
        {"Sound_PlaylistSetLooping(PC_Music, 'yes')",
         "Invalid parameter 2 in call to 'Sound_PlaylistSetLooping': bool expected"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        const std::string error = Error(c.call);
        EXPECT_TRUE(Ends(error, c.error)) << error;
        // The refusal has to come before the manager is called, so not even a partial call may be
        // logged.
        EXPECT_TRUE(Take().empty());
    }
}

// The refusals of the sound manager are the script's errors; a missing
// track is only a warning and the script goes on.
TEST_F(SoundLibTest, TheSoundManagersRefusalsReachTheScript)
{
    EXPECT_TRUE(Ends(Error("Sound_PlaylistSetSilence(PC_Music, 5, 2)"), "Invalid min/max parameters."));
    EXPECT_TRUE(Ends(Error("Sound_PlaylistSetSilence(PC_Music, -1, 2)"), "Invalid min/max parameters."));
    // Drops the two silence calls, which the recorder logged although it refused them, so that the
    // mute lines below stand alone.
    Take();

    // Two mutes bring the count of playlist 0 to 2 and two unmutes bring it back to 0; the third
    // unmute is the one that fails. Playlist 1 was never muted, so its first unmute fails.
    Run("Sound_PlaylistMute(PC_Music); Sound_PlaylistMute(PC_Music)");
    Run("Sound_PlaylistUnMute(PC_Music); Sound_PlaylistUnMute(PC_Music)");
    EXPECT_TRUE(Ends(Error("Sound_PlaylistUnMute(PC_Music)"), "Mismatched mute/unmute calls."));
    EXPECT_TRUE(Ends(Error("Sound_PlaylistUnMute(PC_Ambient)"), "Mismatched mute/unmute calls."))
        << "each playlist counts its own mutes";
    EXPECT_EQ(Take(), (Lines{"mute 0", "mute 0", "unmute 0", "unmute 0", "unmute 0", "unmute 1"}));

    // Starts to capture only here, so the single line expected below can come from nothing but the
    // missing track.
    db::CaptureSink capture;
    // The assignment stands in the same line of script, so it runs only if the warning did not
    // stop the script.
    Run("Sound_PlaylistAddTrack(PC_Music, 'missing'); after = 1");
    EXPECT_EQ(Global("after"), 1.0);
    const std::vector<db::CapturedLine> lines = capture.Lines();
    // Has to be an ASSERT, since the checks below read the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, db::Level::Warning);
    EXPECT_EQ(lines[0].code, DB_CODE("ZARV"));
    EXPECT_TRUE(Ends(lines[0].text, "Failed to add track 'missing' to playlist")) << lines[0].text;
}

// While the mission script's events are skipped nothing plays; the other
// calls still go through, and once the skip is over sounds play again.
TEST_F(SoundLibTest, NothingPlaysWhileTheMissionScriptIsSkipped)
{
    // Bound before the event is started, because the event's function calls Hold.
    BindHold();
    // Gives the library the world whose event system is about to skip; the other tests play their
    // sounds without this.
    GameLuaLinks::Get()->AttachSound(&world);
    // The -1 tells "never ran" from the 0 that a suppressed Sound_Play returns. Hold stands before
    // both sound calls, so the event waits there until it is skipped.
    Run("skipped = -1\n"
        "Event_Start(function() Hold(); skipped = Sound_Play('pling'); Sound_PlaylistStart(PC_Music) end)");
    events().SkipEvent();
    ASSERT_TRUE(events().IsSkipping());
    // SkipEvent starts the skipping; this step runs the rest of the event and ends it, which the
    // two assertions on IsSkipping before and after confirm.
    world.Simulate();
    EXPECT_EQ(Global("skipped"), 0.0) << "the invalid handle";
    // There is no patch line either: a skipped Sound_Play does not even ask the manager for the
    // patch, while the playlist call goes through.
    EXPECT_EQ(Take(), (Lines{"start 0"}));
    ASSERT_FALSE(events().IsSkipping());
    Run("played = Sound_Play('pling')");
    EXPECT_EQ(Global("played"), -2.0);
    EXPECT_EQ(Take(), (Lines{"patch pling", "play2d pling 0"}));
}

TEST_F(SoundLibTest, WithoutASoundManagerTheCallsDoNothing)
{
    se::SoundManagerInterface::SetInstance(nullptr);
    // With the recorder in place the unmute and the silence from 5 to 2 would be errors; here the
    // whole line has to run. The -1 shows that Sound_Play really returned the 0 checked below.
    Run("h = -1; h = Sound_Play('pling'); Sound_Stop(h); Sound_PlaylistUnMute(PC_Music); Sound_PlaylistSetSilence(0, "
        "5, 2);"
        "Sound_PlaylistAddTrack(0, 'missing'); Sound_PlayStinger('victory')");
    EXPECT_EQ(Global("h"), 0.0);
    EXPECT_TRUE(Ends(Error("Sound_SetVolumeModifierSfx(2)"),
                     "Error setting sfx volume modifier - multiplier must be in the [0.0, 1.0] range"))
        << "the ranges are still checked";
    // The recorder still exists but is no longer the instance, so a call that got through by an
    // old pointer would show here.
    EXPECT_TRUE(Take().empty());
}

} // namespace
} // namespace soundlibtest
