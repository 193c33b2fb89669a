#pragma once
// The Lua value watcher: a developer overlay that shows, every frame, the
// values of chosen global variables of a script state, grouped under
// name-prefix filters, with the state's memory figures. The game offers its
// mission-script state as "ZARV"; the developer drives the watcher from the
// global state through the library "lualcwatcher".
//
// Only booleans, numbers and strings are watched. A filter fixes its
// entries when it is added (the matching variables then, in the state's
// iteration order); each refresh re-reads every entry by the kind it had
// then, so a number later assigned a string still shows as a number, a
// deleted variable keeps its last line and a variable made later is not
// shown until the filter is added again.
//
// What the overlay shows, one text row every 0.025 of the screen's height
// from the top, 0.01 from its left, opaque white, in the display "lcwdisp":
//   LCWATCHER:"<state>" Mem:<kilobytes> Limit:<kilobytes>
//   ================================
//   FILTER:"<prefix>"                    (per filter, in the order added)
//   <name> :\t<string>                  (per entry: strings,
//   <name> :\t<number to 4 decimals>      numbers,
//   <name> : true  /  <name> : false      booleans)
//   <empty row>                          (after each filter)
// Entry rows are cut to 259 bytes, header and filter rows to 127 (never
// inside a UTF-8 sequence).
//
// The step "Lua Tools" makes the watcher and its library together
// (LuaLCWatcherLib::Create) and registers the library with the global
// state, so the functions exist exactly while the watcher does. Main
// thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Script/LuaLibrary.h"
#include "Src/GameObj/ScriptStateWatcher.h"

class DebugRenderProxy;
class LuaConfig;

// While it exists the watcher is the game's ScriptStateWatcher: a running
// game's mission-script state is there as "ZARV".
class LCWatcher final : public ScriptStateWatcher {
public:
    static constexpr const char* kDisplay = "lcwdisp";
    static constexpr size_t kMaxFilters = 12;
    static constexpr size_t kMaxEntryLine = 259;
    static constexpr size_t kMaxTitleLine = 127;
    static constexpr float kLeft = 0.01f;
    static constexpr float kRowHeight = 0.025f;
    static constexpr uint32_t kColour = 0xFFFFFFFFu;

    enum EntryKind { KindString = 0, KindNumber = 1, KindBoolean = 2 };

    struct Entry {
        int kind = KindString;
        std::string lastString;
        double lastNumber = 0.0;
        bool lastBoolean = false;
        std::string name;
        std::string line; // empty until the first refresh
    };

    struct Filter {
        std::string name; // the prefix exactly as given
        std::vector<Entry> entries;
    };

    // A watched script state (not owned: whoever offered it removes it
    // before the state goes away).
    class State {
    public:
        State(std::string name, LuaConfig& config) : m_name(std::move(name)), m_config(&config) {}

        const std::string& GetName() const { return m_name; }
        LuaConfig& GetConfig() const { return *m_config; }
        const std::vector<Filter>& GetFilters() const { return m_filters; }
        // The filter named exactly so, or null.
        const Filter* FindFilter(const std::string& name) const;

        // A filter of the boolean, number and string variables whose names
        // start with prefix, ignoring ASCII case (the empty prefix takes
        // them all). A name already used, or a thirteenth filter (traced),
        // adds nothing.
        void AddFilter(const std::string& prefix);
        void RemoveFilter(const std::string& name);
        // Re-reads every entry whose variable still is a boolean, number or
        // string and makes its row.
        void Refresh();

    private:
        std::string m_name;
        LuaConfig* m_config;
        std::vector<Filter> m_filters;
    };

    // Makes the global watcher (no states, inactive) and hides its display;
    // a second call starts again from nothing.
    static void Create();
    // Destroys the global watcher with its states.
    static void Destroy();
    static LCWatcher* Instance();

    LCWatcher();
    ~LCWatcher() override;
    LCWatcher(const LCWatcher&) = delete;
    LCWatcher& operator=(const LCWatcher&) = delete;

    // Appends a state, unless one of that name exists.
    void AddState(const std::string& name, LuaConfig& config) override;
    // Removing the selected state also deselects it, hides the display and
    // makes the watcher inactive.
    void RemoveState(const std::string& name) override;
    // Exact, case-sensitive name; null when none.
    State* FindState(const std::string& name);
    const State* GetSelectedState() const { return m_selected; }
    // Selects the state when there is one (else keeps the selection); an
    // active watcher with a selection then refreshes and draws it at once.
    void SelectState(const std::string& name);

    bool IsActive() const { return m_active; }
    // Shows or hides the display and sets the active flag.
    void SetActive(bool on);

    // Once a frame: refreshes and draws the selected state while active.
    void Update();
    // The selected state's rows, sent to the display (nothing without a
    // selection).
    void Draw();
    // The rows Draw sends, top to bottom; empty without a selection.
    std::vector<std::string> MakeRows() const;

    // Where the display lives (not owned; null while nothing draws debug
    // displays). A new target is told whether the display is shown. The
    // application hands the running game's target over for each update and
    // takes it back after, so the watcher never holds one that went away.
    void SetDebugRender(DebugRenderProxy* proxy);
    DebugRenderProxy* GetDebugRender() const { return m_debugRender; }

private:
    void ShowDisplay(bool shown);

    State* m_selected = nullptr;
    std::vector<std::unique_ptr<State>> m_states;
    bool m_active = false;
    DebugRenderProxy* m_debugRender = nullptr;
};

class LuaLCWatcherLib final : public LuaLibrary {
public:
    static constexpr const char* kName = "lualcwatcher";

    // Makes the library and the watcher (LCWatcher::Create); a second call
    // replaces both. The library is added to LuaLibMan under its name.
    static LuaLCWatcherLib* Create();
    static LuaLCWatcherLib* Instance();
    // Removes it from LuaLibMan, deletes it and destroys the watcher.
    static void Destroy();

    ~LuaLCWatcherLib() override;
    // Binds "LCWatcher_Activate", "LCWatcher_AddFilter",
    // "LCWatcher_RemoveFilter", "LCWatcher_SelectState",
    // "LCWatcher_IsActive" and "LCWatcher_FilterExists". A state name that
    // names no state does nothing (false from the two questions).
    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

    // Only Create makes the library.
    class CreateKey {
        friend class LuaLCWatcherLib;
        CreateKey() = default;
    };
    explicit LuaLCWatcherLib(CreateKey) {}
};
