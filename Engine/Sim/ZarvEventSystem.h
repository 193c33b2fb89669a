#pragma once
// The mission scripts' wait objects: what a script function hands over when
// the script is to wait for something long-running (a camera glide, a
// letterbox, a speech).
//
// A library function creates the wait object with new and hands it to
// AddWaitObject; from then on the event system owns it: Poll asks every
// pending wait IsDone once, in the order added, and deletes those that are
// done; CancelAllWaits calls Cancel on each and deletes it; DestroyAllWaits
// (the end of a running game) deletes what is still pending without asking.
// A wait object is deleted right after the IsDone that answered true or the
// Cancel, so a wait that changed game state for the wait puts it back in
// both.
//
// Rules and events. A rule is a Lua function the scripts register to run
// once every simulation frame (or every so many frames); rules run in the
// order added, and a rule removed while the rules run is not run again. An
// event is a Lua function run as a coroutine: a wait object added while the
// event's code runs belongs to that event, the event yields (a waiting
// library function is wrapped by MakeWaiting so that it yields after the
// call), and Poll resumes it once all its waits have ended. While skipping
// (SkipEvent) every wait polled is cancelled at once, until no event runs.
// A script error in a rule or an event goes to the owner's error log, and
// that rule is removed or that event ended; the others go on.
//
// The scripts' names (in the state Attach is given):
//   Rule_Add(f)                 run f every simulation frame
//   Rule_AddInterval(f, s)      run f every s game seconds (at least a frame)
//   Rule_Remove(f)              f runs no more
//   Rule_Exists(f)              whether f is a rule
//   Event_Start(f)              run f as an event now
//   Event_IsAnyRunning()        whether an event has started and not ended
//   Event_IsSkipping()          whether the running events are being skipped
//
// One event system belongs to each world's mission-scripting state (Zarv).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sim/ZarvSavedState.h"

class Zarv;
struct lua_State;

class ZarvEventSystem {
public:
    class WaitObject {
    public:
        WaitObject() = default;
        virtual ~WaitObject() = default;
        WaitObject(const WaitObject&) = default;
        WaitObject& operator=(const WaitObject&) = default;

        virtual bool IsDone() = 0;
        virtual void Cancel() = 0;
    };

    ZarvEventSystem() = default;
    ~ZarvEventSystem();
    ZarvEventSystem(const ZarvEventSystem&) = delete;
    ZarvEventSystem& operator=(const ZarvEventSystem&) = delete;

    // Takes ownership; a null wait is ignored. While an event's code runs
    // the wait belongs to that event.
    void AddWaitObject(WaitObject* wait);
    // Polls every pending wait once (cancels it while skipping), then
    // resumes, in the order started, each event whose waits have all ended;
    // returns how many waits are left.
    size_t Poll();
    void CancelAllWaits();
    void DestroyAllWaits();
    size_t GetWaitCount() const { return m_waits.size(); }

    // ---- rules and events
    // Registers the scripts' names in the state; the owner is told of each
    // event's start and end and takes the script errors. Detach (before the
    // state closes) drops every rule and event.
    void Attach(Zarv& owner, lua_State* state);
    void Detach();
    // Wraps the state's global function `name` so that, called from an
    // event that now waits, the event yields after the call. False when
    // there is no such function.
    static bool MakeWaiting(lua_State* state, const char* name);
    // Calls the function on top of `running` (state or one of its
    // coroutines; resume: resumes the coroutine `running` instead) under
    // the call budget of state's config (LuaBudget.h), with no arguments
    // and no results. The status of lua_pcall or lua_resume; on an error
    // its message (the budget's line when the budget stopped the call) is
    // in `failure` and off the stack, and what a stopped call built is
    // collected.
    static int CallScript(lua_State* state, lua_State* running, bool resume, std::string& failure);
    // One simulation frame of the rules.
    void RunRules();
    size_t GetRuleCount() const;
    size_t GetEventCount() const { return m_events.size(); }
    // True while an event's code runs.
    bool IsStarted() const { return m_current != 0; }
    // Skips the running events to their ends; nothing while none runs.
    void SkipEvent();
    bool IsSkipping() const { return m_skipping; }

    // Game seconds are simulation frames at this rate.
    static constexpr uint32_t kFramesPerSecond = 8;
    static constexpr uint32_t kMaxIntervalFrames = 1u << 30;

    // ---- saved games
    // The rules in their order, each named by the global that holds its
    // function (the first name in byte order when several do); a rule whose
    // function no global holds cannot be found again after a load: it is
    // left out with a line in `errors`.
    std::vector<ZarvSavedRule> SaveRules(std::vector<std::string>& errors) const;
    // The rules become the saved ones, in their order, each the global
    // function of its name now (with its interval and countdown); a name
    // that holds no function is dropped with a line in `errors`, and a
    // function named twice is one rule. Nothing while the rules run.
    void RestoreRules(const std::vector<ZarvSavedRule>& rules, std::vector<std::string>& errors);

private:
    struct Pending {
        std::unique_ptr<WaitObject> wait;
        uint64_t event = 0; // 0: no event's
    };
    struct Rule {
        int function = 0; // registry reference
        uint32_t interval = 1;
        uint32_t countdown = 1;
        bool removed = false;
    };
    struct Event {
        uint64_t id = 0;
        int thread = 0; // registry reference
        lua_State* state = nullptr;
        size_t waits = 0;
    };

    static int LuaRuleAdd(lua_State* L);
    static int LuaRuleAddInterval(lua_State* L);
    static int LuaRuleRemove(lua_State* L);
    static int LuaRuleExists(lua_State* L);
    static int LuaEventStart(lua_State* L);
    static int LuaEventIsAnyRunning(lua_State* L);
    static int LuaEventIsSkipping(lua_State* L);
    static int LuaEventMustWait(lua_State* L);
    static ZarvEventSystem& Self(lua_State* L);

    void AddRule(lua_State* L, uint32_t interval);
    Rule* FindRule(lua_State* L, int index);
    void DropRemovedRules();
    void StartEvent(lua_State* L);
    // Events are found by id each time: an event's code may start others.
    Event* FindEvent(uint64_t id);
    // Runs the event's code until it yields or ends.
    void Resume(uint64_t id);
    void EndEvent(uint64_t id);
    void WaitEnded(uint64_t event);
    void ReportError(const char* what, const std::string& message);

    std::vector<Pending> m_waits;
    Zarv* m_owner = nullptr;
    lua_State* m_state = nullptr;
    std::vector<Rule> m_rules;
    std::vector<Event> m_events;
    uint64_t m_nextEvent = 1;
    uint64_t m_current = 0; // the event whose code runs
    bool m_runningRules = false;
    bool m_skipping = false;
};
