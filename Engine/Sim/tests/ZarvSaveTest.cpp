// A saved game keeps the running mission script's rules and saved
// variables: loaded into a fresh world, the mission goes on as it would
// have; what cannot be kept is named in the error log; broken data is
// refused.
#include "Engine/Sim/Zarv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Sim/ZarvSavedState.h"
#include "Engine/TestSupport/TempFolder.h"

extern "C" {
#include <lua.h>
}

namespace {

using Lines = std::vector<std::string>;

// Runs the write callback against a chunk writer over memory. The bytes are copied out before the
// local stream is destroyed, so the result can outlive it and be loaded many times.
std::vector<uint8_t> SavedBytes(const std::function<void(Chunky&)>& write)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    write(chunky);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// The counterpart of SavedBytes. An exception thrown by the read callback passes through to the
// caller, which the broken-data test relies on to see a refusal.
void LoadBytes(const std::vector<uint8_t>& bytes, const std::function<void(Chunky&)>& read)
{
    RamStream stream(bytes);
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    read(chunky);
}

// The saved variables of the state as their saved bytes.
std::string SavedVariables(Zarv& zarv)
{
    // Encodes the global table straight from the Lua state, without going through a save. The pop
    // balances lua_getglobal, so repeated calls leave the stack as it was. A value that cannot be
    // encoded fails the calling test through the errors check, so two results never match merely
    // because both lost the same entry.
    lua_State* L = zarv.GetState().GetState();
    lua_getglobal(L, ZarvSavedState::kTableName);
    std::vector<std::string> errors;
    std::string bytes = ZarvSavedState::EncodeValue(L, -1, errors);
    lua_pop(L, 1);
    EXPECT_TRUE(errors.empty());
    return bytes;
}

// Reads a global string. A global that cannot be read as one fails the test under its name, so an
// empty result is not mistaken for an empty trace.
std::string Text(Zarv& zarv, const char* name)
{
    std::string text;
    EXPECT_TRUE(zarv.GetState().GetString(name, text)) << name;
    return text;
}

// A mission over frames: a count every frame, a wave every 3 frames, a
// patrol every 2 from the second wave on (added by a rule), and an opening
// event; its saved variables hold a string with a zero byte.
constexpr const char* kMission = R"(
MissionState = {frames = 0, wave = 0, at = {}, flags = {bridge = false}, name = "ford\0east"}
Trace = ''
local function Note(text) Trace = Trace .. text .. ';' end
function Count() MissionState.frames = MissionState.frames + 1 end
function Patrol() Note('patrol ' .. MissionState.frames) end
function Wave()
    MissionState.wave = MissionState.wave + 1
    MissionState.at[#MissionState.at + 1] = MissionState.frames
    Note('wave ' .. MissionState.wave .. ' at ' .. MissionState.frames)
    if MissionState.wave == 2 then
        MissionState.flags.bridge = true
        Rule_AddInterval(Patrol, 0.25)
    end
end
function OnInit()
    Note('init')
    Rule_Add(Count)
    Rule_AddInterval(Wave, 0.375)
    Event_Start(function() Note('opening') end)
end
)";

class ZarvSave : public ::testing::Test {
protected:
    // Loads the mission and then starts it; for a world that was loaded first, Load must come
    // before this call. The ASSERT leaves only this helper: if the script does not load,
    // StartScript is skipped but the calling test runs on.
    void StartMission(World& world)
    {
        ASSERT_TRUE(world.GetZarv().LoadScript((m_folder.Path() / "mission.zarv").string().c_str()));
        world.GetZarv().StartScript();
    }
    // A test's scripts share one path, so a second Write between saving and loading changes the
    // script that the loaded world gets.
    void Write(const char* text) { m_folder.Write("mission.zarv", text); }
    static void Step(World& world, int frames)
    {
        for (int i = 0; i < frames; ++i) world.Simulate();
    }
    // The world is written first and Zarv second, into one stream. Load has to read them in the
    // same order.
    static std::vector<uint8_t> Save(World& world)
    {
        return SavedBytes([&](Chunky& c) {
            world.Save(c);
            world.GetZarv().Save(c);
        });
    }
    static void Load(World& world, const std::vector<uint8_t>& bytes)
    {
        LoadBytes(bytes, [&](Chunky& c) {
            world.Load(c);
            world.GetZarv().Load(c);
        });
    }

private:
    TempFolder m_folder{"zarv_save"};
};

// Plays a mission, saves it between two beats of its rules, and runs the original and the loaded
// copy side by side. Equal traces, variables, ticks and saved bytes show that nothing the mission
// depends on was lost.
TEST_F(ZarvSave, AMissionSavedMidGameGoesOnAlikeInAFreshWorld)
{
    Write(kMission);
    World played;
    StartMission(played);
    EXPECT_EQ(Text(played.GetZarv(), "Trace"), "init;opening;");
    // The intervals 0.375 and 0.25 come out as 3 and 2 frames. After 7 frames Wave last ran at 6
    // and is due at 9, while Patrol was added at 6 and is due at 8. The save thus falls inside
    // both intervals, and a countdown that restarted on load would show up as shifted frames.
    Step(played, 7);
    EXPECT_EQ(Text(played.GetZarv(), "Trace"), "init;opening;wave 1 at 3;wave 2 at 6;");
    const std::vector<uint8_t> bytes = Save(played);

    World loaded;
    Load(loaded, bytes);
    // Load only holds the script state. It is used up when the mission starts, because the
    // script's top level sets MissionState afresh and would otherwise overwrite the saved values.
    EXPECT_TRUE(loaded.GetZarv().HasSavedScriptState());
    StartMission(loaded);
    EXPECT_FALSE(loaded.GetZarv().HasSavedScriptState());
    // Trace is not part of the saved variables, so it has the '' from the script's top level. Had
    // OnInit run, it would read "init;opening;".
    EXPECT_EQ(Text(loaded.GetZarv(), "Trace"), "") << "a loaded mission does not start anew";
    EXPECT_EQ(SavedVariables(loaded.GetZarv()), SavedVariables(played.GetZarv()));
    // Count, Wave and Patrol. Patrol is added by Wave in mid-game and not by OnInit, so it can
    // come only from the save.
    EXPECT_EQ(loaded.GetZarv().GetEventSystem().GetRuleCount(), 3u);

    // Empties the played trace so that both worlds record from the same frame.
    ASSERT_TRUE(played.GetZarv().GetState().RunString("Trace = ''"));
    Step(played, 10);
    Step(loaded, 10);
    const std::string after = Text(played.GetZarv(), "Trace");
    // Covers frames 8 to 17. Both rules fall due at 12, where the wave comes before the patrol, so
    // the order of the rules must survive the load too. The frame numbers also show that Count
    // runs ahead of both.
    EXPECT_EQ(after, "patrol 8;wave 3 at 9;patrol 10;wave 4 at 12;patrol 12;patrol 14;wave 5 at 15;patrol 16;");
    EXPECT_EQ(Text(loaded.GetZarv(), "Trace"), after);
    EXPECT_EQ(SavedVariables(loaded.GetZarv()), SavedVariables(played.GetZarv()));
    EXPECT_EQ(loaded.GetGameTicks(), played.GetGameTicks());
    EXPECT_TRUE(loaded.GetZarv().GetErrorLog().empty());
    // Saved again, the loaded mission writes what the played one writes.
    EXPECT_EQ(Save(loaded), Save(played));
}

TEST_F(ZarvSave, RulesAreKeptByTheirGlobalNamesAndTheRestIsLoggedAndDropped)
{
    // One rule of each kind: Zeta is reachable under two global names, the second function has no
    // name at all, and Gone is a global now but will be missing from the script that loads the
    // save.
    Write("function Zeta() end Alpha = Zeta function Gone() end\n"
          "function OnInit() Rule_Add(Zeta); Rule_Add(function() end); Rule_AddInterval(Gone, 1)\n"
          "  Event_Start(function() Hold() end) end");
    World played;
    // Hold() makes the calling event wait for good.
    class Forever final : public ZarvEventSystem::WaitObject {
        // Never done, so the event is still running when the game is saved.
        bool IsDone() override { return false; }
        void Cancel() override {}
    };
    // The lambda refers to played, which is declared earlier and therefore destroyed after this
    // binding.
    LuaBinding::Obj hold = LuaBinding::MakeObj<void()>(
        played.GetZarv().GetState(), "Hold",
        std::function<void()>([&played] { played.GetZarv().GetEventSystem().AddWaitObject(new Forever); }));
    // Has to be done before the mission starts, since the event that OnInit starts calls Hold at
    // once.
    ASSERT_TRUE(ZarvEventSystem::MakeWaiting(played.GetZarv().GetState().GetState(), "Hold"));
    StartMission(played);
    Step(played, 3);
    const std::vector<uint8_t> bytes = Save(played);
    const Lines saveErrors = played.GetZarv().GetErrorLog();
    // Gone causes no line here: its name can be written, and only the loading side can tell that
    // nothing answers to it.
    ASSERT_EQ(saveErrors.size(), 2u);
    EXPECT_EQ(saveErrors[0], "Zarv Error -- save: a rule whose function is no global is not kept");
    EXPECT_EQ(saveErrors[1], "Zarv Error -- save: 1 running events are not kept");

    // The loaded script no longer has Gone, and its top level adds a rule
    // of its own: the rules after the load are the saved ones.
    Write("function Zeta() end Alpha = Zeta function Other() end Rule_Add(Other)\n"
          "function OnInit() error('not in a loaded game') end");
    // OnInit of the new script raises an error, so the exact comparison of the error log below
    // also shows that it was not called.
    World loaded;
    Load(loaded, bytes);
    StartMission(loaded);
    // Builds "z" if Zeta's rule is there and adds "o" if Other's is, so the single string "z"
    // checks both the kept rule and the replaced one.
    ASSERT_TRUE(loaded.GetZarv().GetState().RunString(
        "kept = (Rule_Exists(Zeta) and 'z' or '') .. (Rule_Exists(Other) and 'o' or '')"));
    EXPECT_EQ(Text(loaded.GetZarv(), "kept"), "z");
    EXPECT_EQ(loaded.GetZarv().GetEventSystem().GetRuleCount(), 1u);
    EXPECT_EQ(loaded.GetZarv().GetEventSystem().GetEventCount(), 0u);
    EXPECT_EQ(loaded.GetZarv().GetErrorLog(),
              (Lines{"Zarv Error -- load: the rule 'Gone' names no function of the mission script and is dropped"}));
}

TEST_F(ZarvSave, ASaveWithoutTheScriptStateStartsTheMissionAnew)
{
    // Counts the calls of OnInit, so 1 at the end means it ran exactly once.
    Write("started = 0 function OnInit() started = started + 1 end");
    // The full form as written before the mission script's state was kept.
    const std::vector<uint8_t> older = SavedBytes([](Chunky& c) {
        // One variable: a count of 1, the name, then a signed 32-bit value. No script state chunk
        // follows, which is what makes the mission start from OnInit.
        c.WriteDataChunk(Chunky::MakeID("ZVAR"), 1);
        c.GetAdapter().Write(uint32_t{1});
        c.GetAdapter().WriteString("wave");
        c.GetAdapter().Write(int32_t{4});
        c.PopChunk();
    });
    World world;
    // Zarv alone reads these bytes, as they hold no world data.
    LoadBytes(older, [&](Chunky& c) { world.GetZarv().Load(c); });
    EXPECT_FALSE(world.GetZarv().HasSavedScriptState());
    EXPECT_EQ(world.GetZarv().GetVariables().at("wave"), 4);
    StartMission(world);
    EXPECT_EQ(world.GetZarv().GetState().GetNumber("started"), 1.0);
    EXPECT_TRUE(world.GetZarv().GetErrorLog().empty());
}

// Each value goes through a save and a load in a plain Zarv without a script file. A refused entry
// costs one log line and leaves its neighbours intact.
TEST(ZarvSavedVariables, PlainValuesAreKeptAndTheRestIsRefusedWithALine)
{
    struct Case {
        const char* value;   // MissionState's
        const char* refused; // the error line's text after "save: ", or ""
        const char* check;   // true in the loaded state
    };
    // Builds the path of the first table past the limit, one "[1]" for each step down. The deep
    // case's check counts 31 steps among the kept tables, which fits a limit of 32, so changing
    // kMaxDepth means changing that check as well.
    std::string tooDeep = "MissionState";
    for (uint32_t depth = 0; depth < ZarvSavedState::kMaxDepth; ++depth) tooDeep += "[1]";
    tooDeep += " is nested too deep, not kept";
    // A table reached by two paths is no cycle: it is written twice and comes back as two separate
    // tables. A cycle is cut at the entry that closes it. When the whole value is refused, as in
    // the last case, the loaded state keeps its own 'default'.
    const Case cases[] = {
        {"{a = 1, b = 'x\\0y', c = true, d = {1, 2, {e = -0.5}}, [false] = 'f', [2.5] = 'h'}", "",
         "MissionState.b == 'x\\0y' and MissionState.c and MissionState.d[3].e == -0.5 and MissionState[false] == 'f'"
         " and MissionState[2.5] == 'h' and #MissionState.d == 3"},
        {"42", "", "MissionState == 42"},
        {"{f = function() end, n = 1}", "MissionState.f is a function, not kept",
         "MissionState.f == nil and MissionState.n == 1"},
        {"{u = Userdata, n = 2}", "MissionState.u is userdata, not kept",
         "MissionState.u == nil and MissionState.n == 2"},
        {"(function() local t = {x = 1} t.self = t return t end)()", "MissionState.self is a cycle, not kept",
         "MissionState.self == nil and MissionState.x == 1"},
        {"{[{}] = 1, k = 2}", "MissionState[?] has a key that is not a boolean, number or string, not kept",
         "MissionState.k == 2"},
        {"(function() local s = {1} return {a = s, b = s} end)()", "",
         "MissionState.a[1] == 1 and MissionState.b[1] == 1 and MissionState.a ~= MissionState.b"},
        {"(function() local t = {} for i = 1, 40 do t = {t} end return t end)()", tooDeep.c_str(),
         "(function() local t, n = MissionState, 0 while t[1] do t, n = t[1], n + 1 end return n == 31 end)()"},
        {"function() end", "MissionState is a function, not kept", "MissionState == 'default'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Zarv played;
        played.StartScript();
        // Lua code cannot create a userdata by itself, so one is made here as a global for the
        // case that needs it. lua_setglobal pops it again.
        lua_newuserdata(played.GetState().GetState(), 4);
        lua_setglobal(played.GetState().GetState(), "Userdata");
        ASSERT_TRUE(played.GetState().RunString((std::string("MissionState = ") + c.value).c_str()));
        const std::vector<uint8_t> bytes = SavedBytes([&](Chunky& chunky) { played.Save(chunky); });
        if (*c.refused)
            EXPECT_EQ(played.GetErrorLog(), (Lines{std::string("Zarv Error -- save: ") + c.refused}));
        else
            EXPECT_TRUE(played.GetErrorLog().empty());

        Zarv loaded;
        // Stands for what a script's top level would set. The saved value replaces it once the
        // script is started.
        ASSERT_TRUE(loaded.GetState().RunString("MissionState = 'default'"));
        LoadBytes(bytes, [&](Chunky& chunky) { loaded.Load(chunky); });
        loaded.StartScript();
        ASSERT_TRUE(loaded.GetState().RunString((std::string("ok = ") + c.check).c_str()));
        EXPECT_TRUE(loaded.GetState().GetBoolean("ok"));
    }
}

// A fixed byte order lets equal variables give equal bytes, which the comparisons of saves rest
// on.
TEST(ZarvSavedVariables, TheBytesAreInKeyOrderWhateverTheTablesOrder)
{
    Zarv zarv;
    // The string key goes in first and the number second, the reverse of the expected order.
    ASSERT_TRUE(zarv.GetState().RunString("MissionState = {a = true} MissionState[1] = false"));
    // Each value is a tag byte and its data: 1 false, 2 true, 3 an 8-byte double, 4 a string with
    // its length, 5 a table with its entry count and then key and value in turn. Numbers are
    // little-endian, so 1.0 ends in F0 3F. The cast is needed because 0xF0 does not fit a signed
    // char and would be a narrowing error in braces.
    const std::string expected = {
        5, 2, 0, 0, 0,                                        // a table of two entries
        3, 0, 0, 0, 0, 0,   0, static_cast<char>(0xF0), 0x3F, // 1.0 first: numbers before strings
        1,                                                    // false
        4, 1, 0, 0, 0, 'a',                                   // "a"
        2,                                                    // true
    };
    EXPECT_EQ(SavedVariables(zarv), expected);
}

// Feeds hand-made script state chunks to Load. Each bad one must be refused with Error_BadData and
// leave no saved state pending.
TEST(ZarvSavedState, BrokenDataIsRefusedAndLeavesTheLoadedStateAlone)
{
    // Appends one rule record: name length, name, interval and countdown, both in frames.
    const auto rule = [](std::string& out, const char* name, uint32_t interval, uint32_t countdown) {
        const auto u32 = [&out](uint32_t v) {
            // Lowest byte first, so 2 becomes 2, 0, 0, 0.
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
        };
        u32(static_cast<uint32_t>(std::string(name).size()));
        out += name;
        u32(interval);
        u32(countdown);
    };
    // The rule count is passed apart from the rule bytes, so a case can claim more rules than it
    // holds. The variables chunk in front is valid and empty, which leaves the second chunk as the
    // sole reason for a refusal.
    const auto chunk = [](uint32_t rules, const std::string& ruleBytes, const std::string& value) {
        return SavedBytes([&](Chunky& c) {
            c.WriteDataChunk(Chunky::MakeID("ZVAR"), 1);
            c.GetAdapter().Write(uint32_t{0});
            c.PopChunk();
            c.WriteDataChunk(ZarvSavedState::ChunkID(), 1);
            c.GetAdapter().Write(rules);
            c.GetAdapter().WriteArray(reinterpret_cast<const uint8_t*>(ruleBytes.data()), ruleBytes.size());
            c.GetAdapter().Write(static_cast<uint32_t>(value.size()));
            c.GetAdapter().WriteArray(reinterpret_cast<const uint8_t*>(value.data()), value.size());
            c.PopChunk();
        });
    };
    std::string good;
    // A rule every 2 frames with 1 frame left. The bad rules below each break one bound: the
    // interval runs from 1 to kMaxIntervalFrames, and the countdown may not exceed it.
    rule(good, "R", 2, 1);
    std::string zeroInterval;
    rule(zeroInterval, "R", 0, 0);
    std::string lateCountdown;
    rule(lateCountdown, "R", 2, 3);
    std::string hugeInterval;
    rule(hugeInterval, "R", ZarvEventSystem::kMaxIntervalFrames + 1, 1);
    std::string deep;
    // One table more than kMaxDepth, each with a single entry whose key is true and whose value is
    // the next table. The innermost value is false.
    for (uint32_t i = 0; i <= ZarvSavedState::kMaxDepth; ++i) deep += std::string{5, 1, 0, 0, 0, 2};
    deep += std::string(1, 1);
    // A table whose one key is the double 0x7FF8000000000000, a NaN. Lua raises an error when a
    // table is given such a key, so it must be caught while the data is checked.
    const std::string nanKey = {5, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, static_cast<char>(0xF8), 0x7F, 1};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // Braces and parentheses differ here: std::string{1, 1} is two bytes, a false and one left
    // over, while std::string(1, 9) is the single byte 9. An empty value is valid and means that
    // no variables were saved.
    const Case cases[] = {
        {"good", chunk(1, good, std::string{5, 0, 0, 0, 0}), true},
        {"no variables", chunk(1, good, ""), true},
        {"more rules than bytes", chunk(0x10000000, good, ""), false},
        {"interval 0", chunk(1, zeroInterval, ""), false},
        {"countdown past the interval", chunk(1, lateCountdown, ""), false},
        {"interval too long", chunk(1, hugeInterval, ""), false},
        {"unknown tag", chunk(0, "", std::string(1, 9)), false},
        {"string past the value", chunk(0, "", std::string{4, 9, 0, 0, 0, 'a'}), false},
        {"truncated number", chunk(0, "", std::string{3, 0, 0}), false},
        {"more entries than bytes", chunk(0, "", std::string{5, 9, 0, 0, 0, 1, 1}), false},
        {"a table as a key", chunk(0, "", std::string{5, 1, 0, 0, 0, 5, 0, 0, 0, 0, 1}), false},
        {"a not-a-number key", chunk(0, "", nanKey), false},
        {"too deep", chunk(0, "", deep), false},
        {"bytes after the value", chunk(0, "", std::string{1, 1}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Zarv for each case, so saved state reported at the end can come only from this
        // load.
        Zarv zarv;
        bool refused = false;
        try {
            LoadBytes(c.bytes, [&](Chunky& chunky) { zarv.Load(chunky); });
        } catch (const Chunky::Exception& e) {
            refused = true;
            EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        }
        EXPECT_EQ(refused, !c.ok);
        EXPECT_EQ(zarv.HasSavedScriptState(), c.ok);
    }
}

} // namespace
