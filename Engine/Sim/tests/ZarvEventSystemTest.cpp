// The mission scripts' wait objects and the players scripts name.
#include "Engine/Sim/ZarvEventSystem.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/LogCapture.h"

extern "C" {
#include <lua.h>
}

namespace {

// Done after a number of polls; while it waits it holds the shared value
// at 2 and puts 1 back when it ends either way.
class CountdownWait final : public ZarvEventSystem::WaitObject {
public:
    // The value and the log belong to the test and are held by reference, so both must outlive the
    // wait. The value goes to 2 at once, before the first poll.
    CountdownWait(int polls, int& value, std::vector<std::string>& log, std::string name)
        : m_polls(polls), m_value(value), m_log(log), m_name(std::move(name))
    {
        m_value = 2;
    }
    // Logging the deletion makes ownership visible: the log shows when the event system lets go of
    // the wait, and that it does so once.
    ~CountdownWait() override { m_log.push_back("delete " + m_name); }
    bool IsDone() override
    {
        m_log.push_back("poll " + m_name);
        // Counted down before the test, so a wait of 3 answers no, no, yes, and a wait of 1 is
        // done the first time it is asked.
        if (--m_polls > 0) return false;
        m_value = 1;
        return true;
    }
    void Cancel() override
    {
        m_log.push_back("cancel " + m_name);
        m_value = 1;
    }

private:
    int m_polls;
    int& m_value;
    std::vector<std::string>& m_log;
    std::string m_name;
};

// Poll asks each wait once, in the order added, deletes those that are done and returns how many
// are left.
TEST(ZarvEventSystem, WaitsArePolledToTheirEndAndDeletedThere)
{
    ZarvEventSystem events;
    int value = 1;
    std::vector<std::string> log;
    // The event system takes ownership of the raw pointer, so the test must not delete it or use
    // it after it may have ended.
    events.AddWaitObject(new CountdownWait(3, value, log, "a"));
    events.AddWaitObject(new CountdownWait(1, value, log, "b"));
    // A null is ignored and not counted, so the count below stays at 2.
    events.AddWaitObject(nullptr);
    EXPECT_EQ(events.GetWaitCount(), 2u);
    EXPECT_EQ(value, 2);
    // The first poll leaves a with 2 of its 3 polls and ends b.
    EXPECT_EQ(events.Poll(), 1u);
    EXPECT_EQ(events.Poll(), 1u);
    EXPECT_EQ(value, 1) << "b put the value back when it ended";
    EXPECT_EQ(events.Poll(), 0u);
    // The deletion of b comes straight after its own poll, not at some later clean-up.
    EXPECT_EQ(log, (std::vector<std::string>{"poll a", "poll b", "delete b", "poll a", "poll a", "delete a"}));
    EXPECT_EQ(events.Poll(), 0u);
}

// Three ways for a wait to end early. Only the cancel calls Cancel, which gives the wait a chance
// to undo what it did; destroying the waits, or the event system itself, just deletes them.
TEST(ZarvEventSystem, CancelAndDestroyEndWhatIsPending)
{
    int value = 1;
    // Declared outside the inner block, because e writes to the log when the event system is
    // destroyed at the block's end.
    std::vector<std::string> log;
    {
        ZarvEventSystem events;
        events.AddWaitObject(new CountdownWait(5, value, log, "c"));
        events.CancelAllWaits();
        EXPECT_EQ(value, 1);
        events.AddWaitObject(new CountdownWait(5, value, log, "d"));
        // Since Cancel is not called, d leaves the shared value at 2; code that needs it restored
        // has to cancel instead.
        events.DestroyAllWaits();
        EXPECT_EQ(events.GetWaitCount(), 0u);
        events.AddWaitObject(new CountdownWait(5, value, log, "e"));
    } // the event system deletes the rest with itself
    EXPECT_EQ(log, (std::vector<std::string>{"cancel c", "delete c", "delete d", "delete e"}));
}

TEST(ZarvEventSystem, AWaitAddedWhilePollingIsAskedFromTheNextPoll)
{
    ZarvEventSystem events;
    int value = 1;
    std::vector<std::string> log;
    // Adds a wait from inside its own poll, so the list grows while the event system is going
    // through it.
    class Spawner final : public ZarvEventSystem::WaitObject {
    public:
        Spawner(ZarvEventSystem& events, int& value, std::vector<std::string>& log)
            : m_events(events), m_value(value), m_log(log)
        {}
        bool IsDone() override
        {
            // The child needs a single poll, so it would end at once if the running poll reached
            // it; the empty log below shows that it was not asked.
            m_events.AddWaitObject(new CountdownWait(1, m_value, m_log, "child"));
            return true;
        }
        void Cancel() override {}

    private:
        ZarvEventSystem& m_events;
        int& m_value;
        std::vector<std::string>& m_log;
    };
    events.AddWaitObject(new Spawner(events, value, log));
    // The one still waiting is the child; the spawner has reported itself done.
    EXPECT_EQ(events.Poll(), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(events.Poll(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"poll child", "delete child"}));
}

// A world's mission-script state with the scripts' own test calls:
// note(text) logs a line; Wait(name, polls) hands over a wait done after that
// many polls (logging "cancel <name>" if it is cancelled), wrapped so that an
// event waits for it, and Hold the same unwrapped; started() is whether an
// event's code runs.
class ScriptedEvents : public ::testing::Test {
protected:
    // Logs only when cancelled, so a script's own lines stay easy to read in the expectations. The
    // destructor writes nothing, and must not: the fixture's log is destroyed before the world,
    // whose event system may still hold waits then.
    class LoggedWait final : public ZarvEventSystem::WaitObject {
    public:
        LoggedWait(int polls, std::vector<std::string>& log, std::string name)
            : m_polls(polls), m_log(log), m_name(std::move(name))
        {}
        bool IsDone() override { return --m_polls <= 0; }
        void Cancel() override { m_log.push_back("cancel " + m_name); }

    private:
        int m_polls;
        std::vector<std::string>& m_log;
        std::string m_name;
    };

    // Puts the four calls into the world's own Lua state as globals. Their functions capture this,
    // which is why the fixture cannot be copied.
    ScriptedEvents()
    {
        m_note = LuaBinding::MakeObj<void(const char*)>(
            state(), "note", std::function<void(const char*)>([this](const char* text) { log.emplace_back(text); }));
        // Wait and Hold share this one function, so a difference between them in a test comes from
        // the wrapping alone.
        const std::function<void(const char*, int)> wait = [this](const char* name, int polls) {
            events().AddWaitObject(new LoggedWait(polls, log, name));
        };
        m_wait = LuaBinding::MakeObj<void(const char*, int)>(state(), "Wait", wait);
        m_hold = LuaBinding::MakeObj<void(const char*, int)>(state(), "Hold", wait);
        m_started = LuaBinding::MakeObj<bool()>(state(), "started",
                                                std::function<bool()>([this] { return events().IsStarted(); }));
        // Has to follow the binding of Wait above, as it wraps the global already there under that
        // name.
        EXPECT_TRUE(ZarvEventSystem::MakeWaiting(state().GetState(), "Wait"));
    }
    // The bindings are released while the world, and with it the Lua state they belong to, still
    // exists.
    ~ScriptedEvents() override
    {
        m_note.Reset();
        m_wait.Reset();
        m_hold.Reset();
        m_started.Reset();
    }
    ScriptedEvents(const ScriptedEvents&) = delete;
    ScriptedEvents& operator=(const ScriptedEvents&) = delete;

    LuaConfig& state() { return world.GetZarv().GetState(); }
    ZarvEventSystem& events() { return world.GetZarv().GetEventSystem(); }
    // A failed assertion here returns from Run only; the calling test goes on with its next line.
    void Run(const char* text) { ASSERT_TRUE(state().RunString(text, false)) << state().GetLastError(); }
    // The lines logged since the last call.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    World world;
    std::vector<std::string> log;

private:
    LuaBinding::Obj m_note;
    LuaBinding::Obj m_wait;
    LuaBinding::Obj m_hold;
    LuaBinding::Obj m_started;
};

using Lines = std::vector<std::string>;

// Rules can change the list while it is being run: a removal takes effect at once, even for a rule
// whose turn is still to come in this frame, and an added rule goes to the end.
TEST_F(ScriptedEvents, RulesRunEachFrameInTheOrderAddedUntilRemoved)
{
    // The opening list is a, b, c, d, w, as the second Rule_Add(a) changes nothing. The function b
    // removes c in every frame, which does no harm once c is gone, and adds late only if it is not
    // there yet. Since d counts its runs, it leaves in frame 4, on its second.
    Run("n = 0\n"
        "function late() note('late') end\n"
        "function a() note('a') end\n"
        "function b() note('b'); Rule_Remove(c); if not Rule_Exists(late) then Rule_Add(late) end end\n"
        "function c() note('c') end\n"
        "function d() note('d'); n = n + 1; if n == 2 then Rule_Remove(d) end end\n"
        "Rule_Add(a); Rule_Add(b); Rule_Add(c); Rule_AddInterval(d, 0.25); Rule_Add(a)\n"
        "function w() Wait('outside', 1); note('w') end\n"
        "Rule_Add(w)");
    EXPECT_EQ(events().GetRuleCount(), 5u) << "a rule added twice is one rule";
    // c is removed by b before its turn; late, added by b, runs from the next
    // frame; d runs every second frame until it removes itself; a waiting
    // call outside an event does not wait.
    const Lines frames[] = {
        {"a", "b", "w"},         {"a", "b", "d", "w", "late"}, {"a", "b", "w", "late"}, {"a", "b", "d", "w", "late"},
        {"a", "b", "w", "late"},
    };
    for (const Lines& expected : frames) {
        world.Simulate();
        // Take empties the log, so each frame is compared with its own lines only.
        EXPECT_EQ(Take(), expected) << "frame " << world.GetGameTicks();
    }
    Run("function yn(b) return b and 'y' or 'n' end r = yn(Rule_Exists(a)) .. yn(Rule_Exists(c)) .. "
        "yn(Rule_Exists(d))");
    std::string exists;
    ASSERT_TRUE(state().GetString("r", exists));
    EXPECT_EQ(exists, "ynn");
    // Left are a, b, w and late.
    EXPECT_EQ(events().GetRuleCount(), 4u);
    EXPECT_TRUE(world.GetZarv().GetErrorLog().empty());
}

// Seconds are turned into a whole number of frames. As 0.25 runs every second frame, a frame is an
// eighth of a second, and 0.2 s, or 1.6 frames, becomes 2.
TEST_F(ScriptedEvents, AnIntervalIsWholeFramesAndAtLeastOne)
{
    struct Case {
        const char* seconds;
        int runs; // in 8 frames
    };
    // Zero, negative and not-a-number all fall to the minimum of one frame, so they run 8 times.
    // The huge value must not wrap to a small interval when converted; it does not come due at all
    // in 8 frames.
    const Case cases[] = {{"0.25", 4}, {"0.2", 4}, {"1", 1}, {"0", 8}, {"-3", 8}, {"0 / 0", 8}, {"1e300", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Run((std::string("runs = 0 function r() runs = runs + 1 end Rule_AddInterval(r, ") + c.seconds + ")").c_str());
        for (int frame = 0; frame < 8; ++frame) world.Simulate();
        EXPECT_EQ(state().GetNumber("runs"), c.runs);
        // Needed before the next case: each case defines a new function r, and an old one left in
        // the list would go on raising the same counter.
        Run("Rule_Remove(r)");
    }
}

// Calls Poll directly, without world frames, so that each step shows exactly one poll.
TEST_F(ScriptedEvents, AnEventWaitsForItsWaitsAndResumesOnTheNextPollAfterThem)
{
    // Event_Start runs the function at once, up to its first Wait, and then returns to the caller.
    // Hold adds a wait without stopping the event, so intro goes straight on from w2 to w3; it
    // resumes only when both have ended. The final note shows that the script's own top level does
    // not count as event code.
    Run("function intro() note(started() and 'intro in' or 'intro out'); Wait('w1', 2); note('intro 2');"
        "  Hold('w2', 1); Wait('w3', 2); note('intro 3') end\n"
        "function other() note('other 1'); Wait('w4', 1); note('other 2') end\n"
        "Event_Start(intro); Event_Start(other); note(started() and 'opening in' or 'opening out')");
    EXPECT_EQ(Take(), (Lines{"intro in", "other 1", "opening out"}));
    EXPECT_TRUE(world.GetZarv().IsAnyEventRunning());
    struct Step {
        Lines lines;   // logged by the poll
        size_t events; // running after it
    };
    // An event stops counting as running in the very poll that resumes it to its end, so other is
    // gone after the first poll and intro after the fourth.
    const Step polls[] = {
        {{"other 2"}, 1},          // w4 ended; w1 has a poll to go
        {{"intro 2"}, 1}, {{}, 1}, // w2 ended, w3 (added in the same stretch) not yet
        {{"intro 3"}, 0}, {{}, 0},
    };
    for (const Step& step : polls) {
        events().Poll();
        EXPECT_EQ(Take(), step.lines);
        EXPECT_EQ(events().GetEventCount(), step.events);
    }
    EXPECT_FALSE(world.GetZarv().IsAnyEventRunning());
    EXPECT_FALSE(events().IsStarted());
    EXPECT_TRUE(world.GetZarv().GetErrorLog().empty());
}

// The world's frame runs the rules, then polls the waits and resumes the
// events whose waits ended: an event's code runs inside the frame, after
// that frame's rules, and the game screen's skip ends it within a frame.
TEST_F(ScriptedEvents, EachFrameRunsTheRulesThenTheEventsWhoseWaitsEnded)
{
    // The rule raises frame before the events run, so each cine line shows the frame it was
    // written in and also proves the order within it. A wait added when an event resumes is first
    // asked in the next frame: b needs one poll and so ends in frame 3, not in frame 2.
    Run("frame = 0\n"
        "function tick() frame = frame + 1; note('rule ' .. frame) end\n"
        "function cine() note('cine ' .. frame); Wait('a', 2); note('cine ' .. frame); Wait('b', 1);"
        "  note('cine ' .. frame); Wait('long', 1000); note('skipped at ' .. frame) end\n"
        "Rule_Add(tick); Event_Start(cine)");
    EXPECT_EQ(Take(), (Lines{"cine 0"})) << "an event runs to its first wait when started";
    const Lines frames[] = {
        {"rule 1"},           // a: polled once of twice
        {"rule 2", "cine 2"}, // a ended in this frame's poll
        {"rule 3", "cine 3"}, // b likewise
        {"rule 4"},           // long goes on
    };
    for (const Lines& expected : frames) {
        world.Simulate();
        EXPECT_EQ(Take(), expected) << "frame " << world.GetGameTicks();
    }
    // The call only marks the skip. The wait is cancelled and the event resumed in the poll of the
    // next frame, after its rule, and the mark clears when no event is left.
    events().SkipEvent();
    world.Simulate();
    EXPECT_EQ(Take(), (Lines{"rule 5", "cancel long", "skipped at 5"}));
    EXPECT_FALSE(events().IsSkipping());
    world.Simulate();
    EXPECT_EQ(Take(), (Lines{"rule 6"}));
    EXPECT_EQ(events().GetEventCount(), 0u);
}

// A skip does not abandon the script. Every wait is cut short as it comes up and the code between
// the waits still runs, so whatever the event sets at its end is set.
TEST_F(ScriptedEvents, SkippingCancelsEachWaitAtItsPollUntilTheEventsEnd)
{
    // With no event running the request is dropped; if it were remembered, it would cut short the
    // next event to start.
    events().SkipEvent();
    EXPECT_FALSE(events().IsSkipping()) << "nothing to skip";
    Run("function cine() for i = 1, 3 do Wait('long' .. i, 1000) end note('cine end') end\n"
        "Event_Start(cine)");
    events().SkipEvent();
    EXPECT_TRUE(events().IsSkipping());
    int polls = 0;
    // The bound of 10 makes a skip that does not work fail the test instead of polling for
    // thousands of rounds.
    while (world.GetZarv().IsAnyEventRunning() && polls < 10) {
        events().Poll();
        ++polls;
    }
    // One poll per wait: the wait that follows a cancelled one is new in that poll and is reached
    // only by the next.
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(Take(), (Lines{"cancel long1", "cancel long2", "cancel long3", "cine end"}));
    EXPECT_FALSE(events().IsSkipping());
    EXPECT_EQ(events().GetWaitCount(), 0u);
    // The next event waits as usual.
    Run("Event_Start(function() Wait('next', 2); note('next end') end)");
    // The wait takes both of its polls and no cancel line appears, so the earlier skip has not
    // carried over.
    events().Poll();
    events().Poll();
    EXPECT_EQ(Take(), (Lines{"next end"}));
}

// Errors are caught at the border of each rule or event. The first event fails inside Event_Start
// itself, and still the script that started it runs on to its last line.
TEST_F(ScriptedEvents, AScriptErrorIsLoggedAndOnlyItsRuleOrEventStops)
{
    db::CaptureSink capture;
    Run("function bad_rule() note('bad rule'); rule_broke() end\n"
        "function good_rule() note('good rule') end\n"
        "Rule_Add(bad_rule); Rule_Add(good_rule)\n"
        "Event_Start(function() note('early'); early_broke() end)\n"
        "Event_Start(function() Wait('w', 1); note('late'); nosuch() end)\n"
        "Event_Start(function() Wait('w', 1); note('fine') end)");
    // The first frame runs both rules and then resumes the two waiting events, of which one fails
    // and one finishes. The second frame has only good_rule left.
    world.Simulate();
    world.Simulate();
    EXPECT_EQ(Take(), (Lines{"early", "bad rule", "good rule", "late", "fine", "good rule"}));
    EXPECT_EQ(events().GetRuleCount(), 1u);
    EXPECT_EQ(events().GetEventCount(), 0u);
    const Lines& errors = world.GetZarv().GetErrorLog();
    ASSERT_EQ(errors.size(), 3u);
    // In the order the errors happen: while the script is being run, during the rules, and then in
    // the poll. Each pair is the start of the line and the name that has to appear in it.
    const std::pair<const char*, const char*> starts[] = {{"Zarv Error -- event: ", "early_broke"},
                                                          {"Zarv Error -- rule: ", "rule_broke"},
                                                          {"Zarv Error -- event: ", "nosuch"}};
    for (size_t i = 0; i < 3; ++i) {
        // An rfind limited to position 0 is a test for how the string starts.
        EXPECT_EQ(errors[i].rfind(starts[i].first, 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(starts[i].second), std::string::npos) << errors[i];
    }
    EXPECT_TRUE(capture.Contains("ZARV -- " + errors[0]));
}

// A call into the mission scripts past its budget ends with the budget's
// line, and only that call: the other rules go on, the state takes scripts
// again and holds no more than its bytes.
TEST_F(ScriptedEvents, ACallPastItsBudgetEndsWithItsLineAndTheGameGoesOn)
{
    // TopLevel scripts fail in the run itself. Frames scripts only register a rule or event, so
    // running them succeeds and the error comes in a later Simulate.
    enum Kind { TopLevel, Frames };
    struct Case {
        const char* name;
        Kind kind;
        const char* script;
        bool clockOnly;   // no instruction limit and 10 ms: only the clock stops it
        const char* line; // the run's error (top level) or the error log's last line
    };
    // The string starts with 16 characters and doubles in each round; 27 doublings would already
    // make 2 GB. The global big is set only after the loop, so it stays nil if the call was
    // stopped in time.
    const Case cases[] = {
        // The fault input: 2 GB without a limit.
        {"bytes, top level", TopLevel,
         "ok = 1\nlocal s = \"xxxxxxxxxxxxxxxx\"\nfor i = 1, 40 do s = s .. s end\nbig = s\n", false,
         "mission script stopped: memory limit reached"},
        {"bytes, a rule", Frames,
         "function hog() local s = 'xxxxxxxxxxxxxxxx' for i = 1, 40 do s = s .. s end big = s end Rule_Add(hog)", false,
         "Zarv Error -- rule: mission script stopped: memory limit reached"},
        {"instructions, an event", Frames, "Event_Start(function() Wait('w', 1) while true do end end)", false,
         "Zarv Error -- event: mission script stopped: instruction limit reached"},
        {"time, top level", TopLevel, "while true do end", true, "mission script stopped: time limit reached"},
    };
    Run("function good() note('good') end Rule_Add(good)");
    // Kept to put back after the case that changes it.
    const LuaConfig::Budget budget = state().GetCallBudget();
    EXPECT_EQ(budget.instructions, Zarv::kCallInstructionLimit);
    EXPECT_EQ(budget.bytes, Zarv::kScriptMemoryLimit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        if (c.kind == TopLevel) {
            if (c.clockOnly) {
                LuaConfig::Budget clock = budget;
                // Zero switches the instruction limit off; otherwise the endless loop would run
                // into that limit and the clock would not be what stops it.
                clock.instructions = 0;
                clock.time = std::chrono::milliseconds(10);
                state().SetCallBudget(clock);
            }
            EXPECT_FALSE(state().RunString(c.script));
            // Put back before anything else runs, so later calls are held to the usual limits
            // again.
            state().SetCallBudget(budget);
            EXPECT_EQ(state().GetLastError(), c.line);
            EXPECT_TRUE(capture.Contains(std::string("LUA -- ") + c.line));
            EXPECT_EQ(Take(), Lines{});
        } else {
            // The hog rule fails in the first frame. The looping event passes its one-poll wait in
            // the first frame and is stopped there. Either way the good rule runs in both frames.
            Run(c.script);
            world.Simulate();
            world.Simulate();
            ASSERT_FALSE(world.GetZarv().GetErrorLog().empty());
            EXPECT_EQ(world.GetZarv().GetErrorLog().back(), c.line);
            EXPECT_EQ(Take(), (Lines{"good", "good"}));
        }
        EXPECT_EQ(state().GetType("big"), LuaConfig::TypeNil);
        // The count is in kilobytes, hence the factor. Staying under half the limit shows that the
        // strings of the stopped call were given up.
        EXPECT_LT(static_cast<size_t>(state().GetGcCount()) * 1024, Zarv::kScriptMemoryLimit / 2);
        // The budget applies to each call anew, so a used-up one does not stop the next script.
        Run("after = 'still runs'");
    }
    EXPECT_EQ(events().GetRuleCount(), 1u) << "only the good rule is left";
    EXPECT_EQ(events().GetEventCount(), 0u);
}

TEST(ZarvErrorLog, KeepsTheLastLinesOnly)
{
    Zarv zarv;
    // The lines are numbered from 0, so with 44 too many, 0 to 43 are dropped and 44 is the oldest
    // one left.
    const size_t written = Zarv::kMaxErrorLines + 44;
    for (size_t i = 0; i < written; ++i) zarv.LogError(std::to_string(i).c_str());
    ASSERT_EQ(zarv.GetErrorLog().size(), Zarv::kMaxErrorLines);
    EXPECT_EQ(zarv.GetErrorLog().front(), "44");
    EXPECT_EQ(zarv.GetErrorLog().back(), std::to_string(written - 1));
}

// Uses the pointer without a check, relying on the binding to refuse an argument that names no
// player before the function is called.
int PlayerIdOf(Player* player)
{
    return player->GetID();
}

// Scripts hold ids and not pointers. Each argument is looked up in the world tied to the Lua
// state, and one that finds no player is a script error raised before the bound function runs.
TEST(LuaSimBinding, PlayersAreReadByTheIdsOfTheStatesWorld)
{
    World world;
    ASSERT_TRUE(world.AddPlayer(std::make_unique<Player>(1000)));
    ASSERT_TRUE(world.AddPlayer(std::make_unique<Player>(1001)));
    LuaConfig& state = world.GetZarv().GetState();
    EXPECT_EQ(SimScriptWorld::Find(state.GetState()), &world);
    LuaBinding::Obj id = LuaBinding::MakeObj<int(Player*)>(state, "player_id", PlayerIdOf);
    // Its result is fed to player_id below, which shows that a returned player can be passed on as
    // an argument.
    LuaBinding::Obj pass = LuaBinding::MakeObj<Player*(Player*)>(state, "pass", [](Player* p) { return p; });
    struct Case {
        const char* call;
        int id; // 0: the read fails
    };
    // A float with a whole value counts as an id, 1000.5 does not. A string of digits is refused,
    // though Lua's own arithmetic would convert it.
    const Case cases[] = {
        {"player_id(1000)", 1000}, {"player_id(1001.0)", 1001}, {"player_id(pass(1001))", 1001},
        {"player_id(1002)", 0},    {"player_id(1000.5)", 0},    {"player_id('1000')", 0},
        {"player_id(nil)", 0},     {"player_id({})", 0},        {"player_id(-1)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const bool ran = state.RunString((std::string("r = ") + c.call).c_str(), false);
        ASSERT_EQ(ran, c.id != 0) << state.GetLastError();
        if (ran) {
            EXPECT_EQ(state.GetNumber("r"), c.id);
        } else {
            EXPECT_EQ(state.GetLastError(), "Invalid parameter 1 in call to 'player_id': unknown expected");
        }
    }

    // A state without a world names no players.
    LuaConfig plain("plain");
    // The binding can be made before the state has a world, because the world is looked up at each
    // call; attaching and detaching changes the result of the same function.
    LuaBinding::Obj plainId = LuaBinding::MakeObj<int(Player*)>(plain, "player_id", PlayerIdOf);
    EXPECT_FALSE(plain.RunString("r = player_id(1000)", false));
    SimScriptWorld::Attach(plain, &world);
    EXPECT_TRUE(plain.RunString("r = player_id(1000)", false));
    SimScriptWorld::Detach(plain);
    EXPECT_FALSE(plain.RunString("r = player_id(1000)", false));
}

// Entities and squads by the ids of the state's world; groups by name,
// each member once, a new name an empty group of that world.
TEST(LuaSimBinding, ObjectsAreReadByIdAndGroupsByName)
{
    World world;
    EntityBlueprint blueprint(1, "unit");
    // The entity and the squad share the id 1000 on purpose: the type of the parameter decides
    // where it is looked up.
    ASSERT_TRUE(world.AddEntity(std::make_unique<Entity>(1000, &blueprint)));
    ASSERT_TRUE(world.AddSquad(std::make_unique<Squad>(1000, nullptr)));
    world.GetZarv().GetEGroupManager().SetGroup("pair", {1000, 1007, 1000});
    LuaConfig& state = world.GetZarv().GetState();
    LuaBinding::Obj entity = LuaBinding::MakeObj<Entity*(Entity*)>(state, "entity", [](Entity* e) { return e; });
    LuaBinding::Obj squad = LuaBinding::MakeObj<bool(Squad*)>(state, "squad", [](Squad* q) { return q != nullptr; });
    // Packs two counts into one number: members present in the world times 100, plus ids held by
    // the group.
    LuaBinding::Obj size = LuaBinding::MakeObj<int(EGroup*)>(state, "size", [&world](EGroup* group) {
        return static_cast<int>(group->GetSpawned(world).size()) * 100 + static_cast<int>(group->GetCount());
    });
    LuaBinding::Obj add =
        LuaBinding::MakeObj<void(SGroup*)>(state, "add", [](SGroup* group) { group->AddSquad(1000); });
    struct Case {
        const char* call;
        bool runs;
    };
    // A group must be given by name, so size(7) fails. Adding to the unknown name new succeeds, as
    // reading the argument creates the group, and the second call finds the same one.
    const Case cases[] = {
        {"r = entity(1000)", true}, {"r = entity(1001)", false},      {"r = entity('1000')", false},
        {"r = squad(1000)", true},  {"r = squad(1001)", false},       {"r = size('pair')", true},
        {"r = size(7)", false},     {"add('new'); add('new')", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(state.RunString(c.call, false), c.runs) << state.GetLastError();
    }
    ASSERT_TRUE(state.RunString("r = entity(1000)", false));
    EXPECT_EQ(state.GetNumber("r"), 1000);
    // The group named 1000 twice holds it once; 1007 is not in the world.
    ASSERT_TRUE(state.RunString("r = size('pair')", false));
    // One member in the world and two ids held: 1 * 100 + 2.
    EXPECT_EQ(state.GetNumber("r"), 102);
    const SGroup* made = world.GetZarv().GetSGroupManager().Find("new");
    ASSERT_NE(made, nullptr);
    // The script added 1000 twice and the group holds it once.
    EXPECT_EQ(made->GetIds(), (std::vector<uint32_t>{1000}));
    EXPECT_EQ(made->GetName(), "new");
}

} // namespace
