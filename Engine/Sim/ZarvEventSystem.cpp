/*
 * Runs the mission scripts' rules and events in a Lua state: a rule is a function called every so
 * many frames, an event a coroutine that pauses while its waits are pending. Attach puts the
 * object in the Lua registry, where the script-facing functions find it from any coroutine.
 * RunRules counts the rules down and calls those due; Poll settles finished waits and resumes
 * events left with none. m_current holds the id of the event whose code is running, so that a new
 * wait is charged to it. Both paths call scripts through CallScript, which applies the call budget
 * and fetches the error text.
 */
#include "Engine/Sim/ZarvEventSystem.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Engine/Script/LuaBudget.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Zarv.h"

namespace {
// The registry key of a state's event system (its address, as light
// userdata).
const char s_eventSystemKey = 0;

// Longer script error messages are cut to this many bytes in the log.
constexpr size_t kMaxErrorText = 480;

// The frames of a rule's interval of game seconds: at least one (for zero,
// a negative time or not a number), at most kMaxIntervalFrames.
uint32_t IntervalFrames(double seconds)
{
    constexpr uint32_t kMaxIntervalFrames = ZarvEventSystem::kMaxIntervalFrames;
    // Rounded up, so a rule does not run sooner than asked: a product of 2.4 frames becomes 3.
    const double frames = std::ceil(seconds * ZarvEventSystem::kFramesPerSecond);
    // Written as a negation because every comparison with NaN is false, so NaN lands here too. The
    // upper bound is tested before the cast, as converting a double too large for uint32_t is
    // undefined.
    if (!(frames >= 1.0)) return 1;
    if (frames >= kMaxIntervalFrames) return kMaxIntervalFrames;
    return static_cast<uint32_t>(frames);
}

// Calls the function and hands back its results; the event that now waits
// yields in between.
constexpr const char* kWaitingWrapper = "local f, wait = ...\n"
                                        "local function finish(...) wait() return ... end\n"
                                        "return function(...) return finish(f(...)) end\n";
} // namespace

ZarvEventSystem::~ZarvEventSystem()
{
    // Ends the waits only. The registry references of rules and events are given back by Detach,
    // which has to run while the Lua state is still open.
    DestroyAllWaits();
}

// Takes ownership of the wait and charges it to the event now running. Outside an event m_current
// is 0, which FindEvent answers with null, so the wait is polled but holds nobody up.
void ZarvEventSystem::AddWaitObject(WaitObject* wait)
{
    if (wait == nullptr) return;
    m_waits.push_back({std::unique_ptr<WaitObject>(wait), m_current});
    if (Event* event = FindEvent(m_current)) ++event->waits;
}

size_t ZarvEventSystem::Poll()
{
    if (!m_waits.empty()) {
        // A wait's IsDone may add waits of its own: those are kept for the
        // next poll and not asked now.
        std::vector<Pending> polled = std::move(m_waits);
        m_waits.clear();
        std::vector<Pending> pending;
        pending.reserve(polled.size());
        for (Pending& entry : polled) {
            if (m_skipping)
                entry.wait->Cancel();
            else if (!entry.wait->IsDone()) {
                pending.push_back(std::move(entry));
                continue;
            }
            // The wait is deleted before its event is told, so its destructor has run by the time
            // the event can go on. An event with two waits drops from 2 to 1 here, and is resumed
            // below only once the second has ended too.
            entry.wait.reset();
            WaitEnded(entry.event);
        }
        // Older waits stay ahead of those added during this poll, which keeps the polling order
        // the order of creation.
        for (Pending& added : m_waits) pending.push_back(std::move(added));
        m_waits = std::move(pending);
    }
    if (!m_events.empty() && m_current == 0) { // not from an event's own code
        // Events started while these resume run from their start and wait
        // for the next poll after that.
        std::vector<uint64_t> ready;
        // The ids are collected first because Resume can add events to m_events or erase them,
        // which would invalidate this loop. An event that yielded without any wait also counts as
        // ready.
        for (const Event& event : m_events) {
            if (event.waits == 0) ready.push_back(event.id);
        }
        for (uint64_t id : ready) Resume(id);
    }
    return m_waits.size();
}

// Cancels each wait before deleting it. No event is resumed here: those left without waits go on
// at the next Poll.
void ZarvEventSystem::CancelAllWaits()
{
    std::vector<Pending> cancelled = std::move(m_waits);
    m_waits.clear();
    for (Pending& entry : cancelled) {
        entry.wait->Cancel();
        entry.wait.reset();
        WaitEnded(entry.event);
    }
}

// Unlike CancelAllWaits, deletes the waits without calling Cancel on them.
void ZarvEventSystem::DestroyAllWaits()
{
    std::vector<Pending> destroyed = std::move(m_waits);
    m_waits.clear();
    for (Pending& entry : destroyed) {
        entry.wait.reset();
        WaitEnded(entry.event);
    }
}

void ZarvEventSystem::WaitEnded(uint64_t id)
{
    // The event may be gone already, since one that ends or fails leaves its pending waits in
    // m_waits. Ids come from a rising counter, so a late wait does not hit a newer event.
    Event* event = FindEvent(id);
    if (event != nullptr && event->waits > 0) --event->waits;
}

// ---- rules and events

void ZarvEventSystem::Attach(Zarv& owner, lua_State* state)
{
    // Runs first because it needs the previous state and owner, which the next lines overwrite.
    Detach();
    m_owner = &owner;
    m_state = state;
    lua_pushlightuserdata(state, const_cast<char*>(&s_eventSystemKey));
    lua_pushlightuserdata(state, this);
    lua_rawset(state, LUA_REGISTRYINDEX);
    lua_register(state, "Rule_Add", LuaRuleAdd);
    lua_register(state, "Rule_AddInterval", LuaRuleAddInterval);
    lua_register(state, "Rule_Remove", LuaRuleRemove);
    lua_register(state, "Rule_Exists", LuaRuleExists);
    lua_register(state, "Event_Start", LuaEventStart);
    lua_register(state, "Event_IsAnyRunning", LuaEventIsAnyRunning);
    lua_register(state, "Event_IsSkipping", LuaEventIsSkipping);
}

void ZarvEventSystem::Detach()
{
    if (m_state == nullptr) return;
    // References are released and events ended while m_state and m_owner are still set: EndEvent
    // uses both, to free the coroutine and to report the end to the owner.
    for (const Rule& rule : m_rules) luaL_unref(m_state, LUA_REGISTRYINDEX, rule.function);
    m_rules.clear();
    while (!m_events.empty()) EndEvent(m_events.front().id);
    lua_pushlightuserdata(m_state, const_cast<char*>(&s_eventSystemKey));
    lua_pushnil(m_state);
    lua_rawset(m_state, LUA_REGISTRYINDEX);
    m_state = nullptr;
    m_owner = nullptr;
}

// Replaces the global function by a wrapper that calls it and then yields if the call left the
// event with a wait. The yield sits in a separate function after the call, so the original's
// results are held in the wrapper and returned once the event resumes. False, with the global
// unchanged, when there is no such function or the wrapper cannot be built.
bool ZarvEventSystem::MakeWaiting(lua_State* state, const char* name)
{
    lua_getglobal(state, name);
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 1);
        return false;
    }
    if (luaL_loadstring(state, kWaitingWrapper) != 0) {
        lua_pop(state, 2);
        return false;
    }
    // The stack goes from function, chunk to chunk, function; with the wait function pushed on
    // top, the chunk receives them as f and wait.
    lua_insert(state, -2); // the chunk below the function
    lua_pushcfunction(state, LuaEventMustWait);
    if (lua_pcall(state, 2, 1, 0) != 0) {
        lua_pop(state, 1);
        return false;
    }
    lua_setglobal(state, name);
    return true;
}

ZarvEventSystem& ZarvEventSystem::Self(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_eventSystemKey));
    lua_rawget(L, LUA_REGISTRYINDEX); // coroutines share the registry
    auto* self = static_cast<ZarvEventSystem*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // luaL_error does not return, so the null pointer is not dereferenced below.
    if (self == nullptr) luaL_error(L, "no mission-script event system");
    return *self;
}

int ZarvEventSystem::LuaRuleAdd(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // An interval of 1 makes the rule run at each RunRules.
    Self(L).AddRule(L, 1);
    return 0;
}

int ZarvEventSystem::LuaRuleAddInterval(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const uint32_t frames = IntervalFrames(luaL_checknumber(L, 2));
    Self(L).AddRule(L, frames);
    return 0;
}

int ZarvEventSystem::LuaRuleRemove(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    ZarvEventSystem& self = Self(L);
    if (Rule* rule = self.FindRule(L, 1)) {
        // Only marked while RunRules is looping, because erasing would shift the entries it walks
        // by index; RunRules drops the marked ones when its pass ends.
        rule->removed = true;
        if (!self.m_runningRules) self.DropRemovedRules();
    }
    return 0;
}

int ZarvEventSystem::LuaRuleExists(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_pushboolean(L, Self(L).FindRule(L, 1) != nullptr);
    return 1;
}

int ZarvEventSystem::LuaEventStart(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    Self(L).StartEvent(L);
    return 0;
}

int ZarvEventSystem::LuaEventIsAnyRunning(lua_State* L)
{
    lua_pushboolean(L, !Self(L).m_events.empty());
    return 1;
}

int ZarvEventSystem::LuaEventIsSkipping(lua_State* L)
{
    lua_pushboolean(L, Self(L).m_skipping);
    return 1;
}

// Yields the calling event when it has a wait pending; anything else (a
// rule, the opening script) goes on.
int ZarvEventSystem::LuaEventMustWait(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_eventSystemKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* self = static_cast<ZarvEventSystem*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (self == nullptr) return 0;
    const Event* event = self->FindEvent(self->m_current);
    // A coroutine that the event's script made itself is not the event's own thread: yielding
    // there would return to the script instead of pausing the event, so it goes on.
    if (event == nullptr || event->state != L || event->waits == 0) return 0;
    return lua_yield(L, 0);
}

void ZarvEventSystem::AddRule(lua_State* L, uint32_t interval)
{
    // The first interval stays as well: adding a function again with another interval changes
    // nothing until the rule is removed.
    if (FindRule(L, 1) != nullptr) return; // a rule already: keeps its place
    lua_pushvalue(L, 1);
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    // The countdown starts at the full interval, so a rule with interval 3 first runs on the third
    // pass that counts it.
    m_rules.push_back({function, interval, interval, false});
}

// The index must be absolute, counted from the stack's bottom, because a value is pushed before
// the comparison. The pointer returned is good only until m_rules changes.
ZarvEventSystem::Rule* ZarvEventSystem::FindRule(lua_State* L, int index)
{
    for (Rule& rule : m_rules) {
        if (rule.removed) continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, rule.function);
        const bool same = lua_rawequal(L, -1, index) != 0;
        lua_pop(L, 1);
        if (same) return &rule;
    }
    return nullptr;
}

void ZarvEventSystem::DropRemovedRules()
{
    // A partition keeps the removed entries intact at the end, so their registry references can
    // still be released; being stable, it leaves the other rules in running order.
    const auto removed =
        std::stable_partition(m_rules.begin(), m_rules.end(), [](const Rule& r) { return !r.removed; });
    if (m_state != nullptr) {
        for (auto it = removed; it != m_rules.end(); ++it) luaL_unref(m_state, LUA_REGISTRYINDEX, it->function);
    }
    m_rules.erase(removed, m_rules.end());
}

size_t ZarvEventSystem::GetRuleCount() const
{
    return static_cast<size_t>(std::count_if(m_rules.begin(), m_rules.end(), [](const Rule& r) { return !r.removed; }));
}

void ZarvEventSystem::RunRules()
{
    if (m_state == nullptr || m_rules.empty() || m_runningRules) return;
    m_runningRules = true;
    // Rules added by a rule run from the next frame on.
    const size_t count = m_rules.size();
    for (size_t i = 0; i < count; ++i) {
        Rule& rule = m_rules[i];
        // With interval 3 the countdown goes 3, 2, 1 and the rule runs when it reaches 0.
        if (rule.removed || --rule.countdown > 0) continue;
        // Reset before the call, since the script may add rules and so move the vector's storage,
        // leaving this reference dangling.
        rule.countdown = rule.interval;
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, rule.function);
        std::string failure;
        if (CallScript(m_state, m_state, false, failure) != 0) {
            ReportError("rule", failure);
            // A failing rule is dropped, so its error is logged once and not again at every
            // interval.
            m_rules[i].removed = true; // the call may have added rules
        }
    }
    m_runningRules = false;
    DropRemovedRules();
}

// Runs the function at stack index 1 as a new coroutine, at once and up to its first yield, before
// the caller goes on.
void ZarvEventSystem::StartEvent(lua_State* L)
{
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, thread, 1);
    // The registry reference keeps the coroutine from being garbage collected while the event
    // lives.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX); // the thread
    const uint64_t id = m_nextEvent++;
    m_events.push_back({id, ref, thread, 0});
    // Reported before the first run: the event may end inside Resume, and the owner ignores an end
    // that comes without a start.
    if (m_owner != nullptr) m_owner->OnEventStarted();
    Resume(id);
}

ZarvEventSystem::Event* ZarvEventSystem::FindEvent(uint64_t id)
{
    if (id == 0) return nullptr;
    for (Event& event : m_events) {
        if (event.id == id) return &event;
    }
    return nullptr;
}

void ZarvEventSystem::Resume(uint64_t id)
{
    Event* event = FindEvent(id);
    if (event == nullptr) return;
    lua_State* thread = event->state;
    // A coroutine not yet started must keep its stack, as the function to run lies there.
    if (lua_status(thread) == LUA_YIELD) lua_settop(thread, 0); // what it yielded
    // Events nest when one starts another, so the outer id is put back afterwards. From the call
    // on, the event is addressed by id, because m_events may have been reallocated.
    const uint64_t outer = m_current;
    m_current = id;
    std::string failure;
    const int status = CallScript(m_state, thread, true, failure);
    m_current = outer;
    if (status == LUA_YIELD) return;
    if (status != 0) ReportError("event", failure);
    EndEvent(id);
}

void ZarvEventSystem::EndEvent(uint64_t id)
{
    const auto found = std::find_if(m_events.begin(), m_events.end(), [id](const Event& e) { return e.id == id; });
    if (found == m_events.end()) return;
    if (m_state != nullptr) luaL_unref(m_state, LUA_REGISTRYINDEX, found->thread);
    m_events.erase(found);
    if (m_owner != nullptr) m_owner->OnEventEnded();
    // Skipping lasts until the last running event has ended, then later events play normally.
    if (m_events.empty()) m_skipping = false;
}

// Sets a flag only; the following Polls cancel the pending waits, including those the events add
// as they go on. Without a running event it does nothing, so a later event is not skipped by a
// leftover request.
void ZarvEventSystem::SkipEvent()
{
    if (!m_events.empty()) m_skipping = true;
}

void ZarvEventSystem::ReportError(const char* what, const std::string& message)
{
    std::string line = std::string("Zarv Error -- ") + what + ": " + message;
    if (line.size() > kMaxErrorText) line.resize(kMaxErrorText);
    if (m_owner != nullptr) m_owner->LogError(line.c_str());
}

// Calls or resumes what lies on the stack of `running`, while `state` serves to find the config
// and to collect garbage. Returns Lua's status: a yield is no failure, and on an error the message
// is moved from the stack into `failure`.
int ZarvEventSystem::CallScript(lua_State* state, lua_State* running, bool resume, std::string& failure)
{
    LuaConfig* config = LuaConfig::GetLC(state);
    if (config == nullptr) { // a state of no config's: nothing to hold it to
        const int status = resume ? lua_resume(running, 0) : lua_pcall(running, 0, 0, 0);
        if (status != 0 && status != LUA_YIELD) {
            const char* message = lua_tostring(running, -1);
            failure = message ? message : "(not a text)";
            lua_pop(running, 1);
        }
        return status;
    }
    LuaBudgetScope budget(*config, running, config->GetCallBudget());
    const int status = resume ? lua_resume(running, 0) : lua_pcall(running, 0, 0, 0);
    budget.End(); // before the message is read: reading may convert it
    if (status == 0 || status == LUA_YIELD) return status;
    const char* message = lua_tostring(running, -1);
    failure = message != nullptr ? budget.Explain(message) : budget.Explain("(not a text)");
    lua_pop(running, 1);
    // What the stopped call built goes now: the next call starts within the
    // budget's bytes again.
    if (!budget.StopLine().empty()) lua_gc(state, LUA_GCCOLLECT, 0);
    return status;
}

// ---- saved games

std::vector<ZarvSavedRule> ZarvEventSystem::SaveRules(std::vector<std::string>& errors) const
{
    std::vector<ZarvSavedRule> saved;
    if (m_state == nullptr || m_rules.empty()) return saved;
    lua_State* L = m_state;
    // The globals are walked once; their order is the table's, so the name
    // kept is the first in byte order, the same on every machine.
    std::vector<std::string> names(m_rules.size());
    // Kept apart from the names because an empty string is a possible global name and could not
    // mark "none found".
    std::vector<bool> named(m_rules.size(), false);
    lua_checkstack(L, 4);
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            for (size_t i = 0; i < m_rules.size(); ++i) {
                if (m_rules[i].removed) continue;
                lua_rawgeti(L, LUA_REGISTRYINDEX, m_rules[i].function);
                const bool same = lua_rawequal(L, -1, -2) != 0;
                lua_pop(L, 1);
                if (!same) continue;
                size_t length = 0;
                const char* key = lua_tolstring(L, -2, &length); // a string already: the walk is safe
                const std::string name(key, length);
                // A function that is both the global "Check" and the global "Alpha" is saved as
                // "Alpha", whichever the walk meets first.
                if (!named[i] || name < names[i]) names[i] = name;
                named[i] = true;
            }
        }
        // Pops the value but leaves the key, which lua_next needs to find the next entry.
        lua_pop(L, 1);
    }
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const Rule& rule = m_rules[i];
        if (rule.removed) continue;
        if (!named[i]) {
            errors.emplace_back("Zarv Error -- save: a rule whose function is no global is not kept");
            continue;
        }
        saved.push_back({names[i], rule.interval, rule.countdown});
    }
    return saved;
}

void ZarvEventSystem::RestoreRules(const std::vector<ZarvSavedRule>& rules, std::vector<std::string>& errors)
{
    // Refused during RunRules, whose loop would be left indexing a list emptied here.
    if (m_state == nullptr || m_runningRules) return;
    lua_State* L = m_state;
    for (const Rule& rule : m_rules) luaL_unref(L, LUA_REGISTRYINDEX, rule.function);
    m_rules.clear();
    for (const ZarvSavedRule& saved : rules) {
        lua_pushlstring(L, saved.function.data(), saved.function.size());
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            errors.push_back("Zarv Error -- load: the rule '" + saved.function.substr(0, 64) +
                             "' names no function of the mission script and is dropped");
            continue;
        }
        // Two saved names can lead to the same function now; the first one wins, as a function is
        // a rule at most once.
        if (FindRule(L, lua_gettop(L)) != nullptr) {
            lua_pop(L, 1);
            continue;
        }
        // The interval is bounded first, since it is the upper limit of the countdown: a saved
        // interval 0 with countdown 9 becomes 1 and 1, and RunRules always has at least one frame
        // to count.
        const uint32_t interval = std::clamp<uint32_t>(saved.interval, 1, kMaxIntervalFrames);
        const uint32_t countdown = std::clamp<uint32_t>(saved.countdown, 1, interval);
        const int function = luaL_ref(L, LUA_REGISTRYINDEX);
        m_rules.push_back({function, interval, countdown, false});
    }
}
