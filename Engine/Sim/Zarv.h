#pragma once
// The mission-scripting state of a world: named groups of entities and of
// squads, named markers (points), zones (circles), and the scripts' own
// variables. Each manager writes and reads its own data chunk; everything is
// kept in ordered maps so saves are byte-identical on every machine.
//
// Loads replace the manager's content and throw Chunky::Exception (type 7)
// on counts larger than the chunk can hold.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Script/LuaBinding.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Sim/ZarvSavedState.h"

class Chunky;
class LuaConfig;
class World;

class Entity;
class Squad;

// A named group of the mission scripts: its members' ids in the order
// added, each at most once. A member that left the world stays named (a
// group never dangles); GetSpawned gives those the world still has.
class ScriptGroup {
public:
    explicit ScriptGroup(std::string name = {}, std::vector<uint32_t> ids = {});
    const std::string& GetName() const { return m_name; }
    const std::vector<uint32_t>& GetIds() const { return m_ids; }
    size_t GetCount() const { return m_ids.size(); }
    void Clear() { m_ids.clear(); }
    bool Exists(uint32_t id) const;
    // False (nothing changes) when the id is in the group already.
    bool Add(uint32_t id);
    friend bool operator==(const ScriptGroup&, const ScriptGroup&) = default;

private:
    std::string m_name;
    std::vector<uint32_t> m_ids;
};

class EGroup : public ScriptGroup {
public:
    using ScriptGroup::ScriptGroup;
    bool AddEntity(uint32_t id) { return Add(id); }
    // The members the world has, in group order.
    std::vector<Entity*> GetSpawned(const World& world) const;
};

class SGroup : public ScriptGroup {
public:
    using ScriptGroup::ScriptGroup;
    bool AddSquad(uint32_t id) { return Add(id); }
    // The members the world has, in group order.
    std::vector<Squad*> GetSpawned(const World& world) const;
    // The members the world has that have no entity on the map (their
    // entities all left it), in group order; these are among GetSpawned's
    // too, as the world keeps such a squad like any other.
    std::vector<Squad*> GetDeSpawned(const World& world) const;
};

class EGroupManager {
public:
    void SetGroup(const std::string& name, std::vector<uint32_t> entityIds);
    const std::map<std::string, EGroup>& GetGroups() const { return m_groups; }
    // The group of that name, or null.
    EGroup* Find(const std::string& name);
    // The group of that name, made empty when there is none.
    EGroup& Obtain(const std::string& name);
    void Save(Chunky& chunky) const;
    void Load(Chunky& chunky);

private:
    std::map<std::string, EGroup> m_groups;
};

class SGroupManager {
public:
    void SetGroup(const std::string& name, std::vector<uint32_t> squadIds);
    const std::map<std::string, SGroup>& GetGroups() const { return m_groups; }
    SGroup* Find(const std::string& name);
    SGroup& Obtain(const std::string& name);
    void Save(Chunky& chunky) const;
    void Load(Chunky& chunky);

private:
    std::map<std::string, SGroup> m_groups;
};

struct MarkerPoint {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const MarkerPoint&, const MarkerPoint&) = default;
};

class MarkerManager {
public:
    void SetMarker(const std::string& name, MarkerPoint point) { m_markers[name] = point; }
    const std::map<std::string, MarkerPoint>& GetMarkers() const { return m_markers; }
    // The marker of that name (exact), or null.
    const MarkerPoint* FindAnyMarkerFromName(const std::string& name) const;
    void SaveMarkers(Chunky& chunky) const;
    // `merge` keeps markers already present that the file does not name.
    void LoadMarkers(Chunky& chunky, bool merge);

private:
    std::map<std::string, MarkerPoint> m_markers;
};

// The scenario's named circles, and the rectangles on the ground that the
// mission scripts mark with flags (say, where nothing may be built), each
// under an id of its own.
class ZoneManager {
public:
    struct Zone {
        float x = 0, z = 0, radius = 0;
        friend bool operator==(const Zone&, const Zone&) = default;
    };
    void SetZone(const std::string& name, Zone zone) { m_zones[name] = zone; }
    const std::map<std::string, Zone>& GetZones() const { return m_zones; }

    // A rectangle zone's flag: nothing may be built inside it.
    static constexpr uint32_t kNoBuildFlag = 32;
    // An axis-aligned rectangle, from its lower (x, z) corner to its upper
    // one.
    struct RectZone {
        float fromX = 0, fromZ = 0, toX = 0, toZ = 0;
        uint32_t flags = 0;
        friend bool operator==(const RectZone&, const RectZone&) = default;
    };
    // A new rectangle from the x and z of the two corners (y plays no
    // part): its id, never 0. It is 0 (nothing is added) when the corners
    // are not finite, `to` is not above `from` in both x and z, or the zone
    // is a no-build zone whose area overlaps one already there (rectangles
    // that only share an edge do not overlap).
    uint32_t AddZone(const MarkerPoint& from, const MarkerPoint& to, uint32_t flags);
    // False when no zone has that id.
    bool RemoveZone(uint32_t id);
    const std::map<uint32_t, RectZone>& GetRectZones() const { return m_rects; }
    // True when a zone with all of `flags` holds the ground point (edges
    // included).
    bool IsInZone(float x, float z, uint32_t flags) const;

    void Save(Chunky& chunky) const;
    // Reads the circles only (version 1) or the rectangles too.
    void Load(Chunky& chunky);

private:
    std::map<std::string, Zone> m_zones;
    std::map<uint32_t, RectZone> m_rects;
    uint32_t m_nextId = 1;
};

class Zarv {
public:
    Zarv();
    ~Zarv();
    Zarv(const Zarv&) = delete;
    Zarv& operator=(const Zarv&) = delete;

    EGroupManager& GetEGroupManager() { return m_egroups; }
    SGroupManager& GetSGroupManager() { return m_sgroups; }
    MarkerManager& GetMarkerManager() { return m_markers; }
    ZoneManager& GetZoneManager() { return m_zones; }

    // The scripts' running variables (saved games only).
    void SetVariable(const std::string& name, int32_t value) { m_variables[name] = value; }
    const std::map<std::string, int32_t>& GetVariables() const { return m_variables; }
    // The full form of a saved game: the running variables (ZVAR), then the
    // running mission script's rules and saved variables (ZSCR, see
    // ZarvSavedState.h). Before StartScript it writes what Load read (or
    // nothing to restore). What cannot be kept (a rule without a global
    // name, a function among the saved variables, a running event) is named
    // in the error log.
    void Save(Chunky& chunky);
    // Reads what Save wrote; a file written before the mission script's
    // state was kept has no ZSCR and starts its mission anew (OnInit). The
    // script state read is restored by StartScript, at once when the
    // scripts have started already.
    void Load(Chunky& chunky);
    // Whether a loaded saved game brought the mission script's state.
    bool HasSavedScriptState() const { return m_hasSavedScript; }

    // ---- the script system of a running game
    // Extensions of a scenario's mission script and of its cinematics
    // script (appended to the scenario path with a ".").
    static constexpr const char* FILE_EXT = "zarv";
    static constexpr const char* NIS_FILE_EXT = "nis";
    // Where the scenario's scripts live.
    void SetScriptDirectory(const std::string& folder) { m_scriptDirectory = folder; }
    const std::string& GetScriptDirectory() const { return m_scriptDirectory; }
    // Values the scripts read by name (not saved: the game sets them again
    // at every load).
    void SetCustomVariable(const std::string& name, float value) { m_customVariables[name] = value; }
    bool GetCustomVariable(const std::string& name, float& value) const;
    // Called on a script's fatal error.
    void SetFatalErrorHandler(std::function<void()> handler) { m_fatalErrorHandler = std::move(handler); }
    void ReportFatalError();
    // The mission-script error log: each line is traced ("ZARV -- <line>")
    // and kept (not saved) in the order written, the last kMaxErrorLines.
    static constexpr size_t kMaxErrorLines = 256;
    void LogError(const char* text);
    const std::vector<std::string>& GetErrorLog() const { return m_errorLog; }
    // A fatal mission-script error: the text becomes the last fatal error,
    // then the fatal-error handler runs (ReportFatalError).
    void FatalError(const char* text);
    const std::string& GetLastFatalError() const { return m_lastFatalError; }
    // Loads a script file (the path as the file library takes it); false
    // when it cannot be read. The loaded scripts run from StartScript on.
    bool LoadScript(const char* path);
    const std::vector<std::string>& GetLoadedScripts() const { return m_scripts; }
    // The game has started: each loaded script runs once in the state, in
    // the order loaded, with the libraries the game registered there. A
    // script that fails is reported ("LUA -- <message>") and the others
    // still run; one larger than kMaxScriptBytes is not read. Later calls
    // run nothing again.
    //
    // A mission script is written so that a saved game can go on: its top
    // level only defines (functions, default values), and the mission
    // starts in its global function OnInit(), which adds the first rules
    // and starts the opening events. What must outlive a save lives in the
    // global table MissionState, of plain values (ZarvSavedState.h).
    //  - A new game (or a saved game from before the script state was
    //    kept): after the top levels, OnInit() runs, when there is one.
    //  - A saved game: after the top levels, OnInit() does not run;
    //    MissionState becomes the saved table (replacing what the top level
    //    made) and the rules become the saved ones, each found again by its
    //    global name, with its interval and countdown; a rule whose name is
    //    no function of the loaded script is dropped with a line in the
    //    error log.
    // No event runs across a save: events are not saved (an autosave is
    // refused while one runs), so a game loaded from a save made during an
    // event goes on without it. An error in OnInit goes to the error log
    // ("Zarv Error -- OnInit: ...").
    static constexpr const char* kInitFunction = "OnInit";
    static constexpr uint64_t kMaxScriptBytes = 16u << 20;
    // The budget of every call into the mission scripts (LuaBudget.h): a
    // script's top level, OnInit, one run of a rule, an event up to its next
    // wait, a line a developer runs in the state. A call past it ends with
    // "mission script stopped: instruction limit reached" (or "time limit
    // reached", "memory limit reached") as its error, and the game goes on.
    // The calls run inside simulation steps, so the instruction count, the
    // same on every machine, is what stops a runaway script; the bytes the
    // state may hold and the wall-clock time are the backstop for work no
    // instruction count sees (and for the memory of the machine).
    static constexpr uint64_t kCallInstructionLimit = 50'000'000;
    static constexpr size_t kScriptMemoryLimit = size_t(256) << 20;
    static constexpr std::chrono::milliseconds kCallTimeLimit{2000};
    void StartScript();
    bool IsStarted() const { return m_started; }
    void EnableRuleLog(bool enable) { m_ruleLog = enable; }
    bool IsRuleLogEnabled() const { return m_ruleLog; }
    // The mission scripts' own Lua state, made at first use and closed with
    // the world: the game registers the mission-script libraries in it and
    // developers run text in it. Its "print(text)" traces "ZARV -- <text>";
    // its scripts name the players of the world that owns this Zarv
    // (SimScriptWorld). Its call budget is the one above (RunString holds
    // to it; the rules, events and OnInit run under it too).
    LuaConfig& GetState();
    // The world whose mission scripts these are (set by the world; null for
    // a Zarv of its own).
    void SetWorld(World* world);
    World* GetWorld() const { return m_world; }
    // The wait objects, rules and events of the running mission scripts.
    // At the end of each simulation frame the world runs the rules, then
    // polls the waits and resumes the events whose waits have ended
    // (World::Simulate), so what a rule or an event does to the world
    // happens inside a simulation step, on the same frame in a replay or on
    // every peer; the waits still pending are destroyed when the game ends.
    // The rules are saved with saved games (Save); the events and waits are
    // not.
    ZarvEventSystem& GetEventSystem() { return m_events; }
    // Mission events (the scripts' cinematics) that have started and not
    // yet ended: the event system reports each start and end; an end
    // without a start is ignored. Not saved: no event runs across a load.
    void OnEventStarted() { ++m_runningEvents; }
    void OnEventEnded()
    {
        if (m_runningEvents > 0) --m_runningEvents;
    }
    bool IsAnyEventRunning() const { return m_runningEvents > 0; }

private:
    EGroupManager m_egroups;
    SGroupManager m_sgroups;
    MarkerManager m_markers;
    ZoneManager m_zones;
    std::map<std::string, int32_t> m_variables;
    std::string m_scriptDirectory;
    std::map<std::string, float> m_customVariables;
    std::function<void()> m_fatalErrorHandler;
    std::vector<std::string> m_errorLog;
    std::string m_lastFatalError;
    std::vector<std::string> m_scripts;
    bool m_started = false;
    // The mission script's state a saved game brought, until StartScript
    // restores it.
    void RestoreScriptState();
    void RunInit();
    ZarvSavedState m_savedScript;
    bool m_hasSavedScript = false;
    bool m_ruleLog = false;
    World* m_world = nullptr;
    // Before the state: a wait may still reach the state when it is deleted.
    ZarvEventSystem m_events;
    std::unique_ptr<LuaConfig> m_state;
    LuaBinding::Obj m_print; // bound in m_state, released before it
    uint32_t m_runningEvents = 0;
};
