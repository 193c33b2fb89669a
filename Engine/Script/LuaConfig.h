#pragma once
// LuaConfig: one Lua state used as a variable space. Data files are read into
// it (LuaConfigSave), the global script state is one (GlobalLua), and a
// mission-script state is another.
//
// Names. Every accessor resolves its name in the innermost table entered
// with PushTable, or in the state's globals when none is entered. Array
// items and other numeric keys are addressed by their decimal text: "1",
// "2", "-3", "0.5" name the numeric keys 1, 2, -3 and 0.5. A name is numeric
// only in its canonical spelling (the shortest text that reads back as the
// same double), so "01" and "1.0" are ordinary string keys. Reading a numeric
// name that holds nothing falls back to a string key of the same text;
// writing one always writes the numeric key.
//
// The accessors work on the raw tables (no metamethods run), so they never
// raise a script error; variables bound with BindVar are for scripts.
//
// Iteration walks a snapshot of the current table's string and numeric keys
// in a fixed order: numbers ascending, then strings in byte order. Keys of
// other types (booleans, tables) are not visited.
//
// Type codes of GetType and Iterator::GetType are this library's own (see
// Type), not Lua's.
//
// A LuaConfig belongs to one thread. Bindings, libraries and bound variables
// made for it are detached when it is destroyed, so objects that outlive it
// never touch a closed state.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct lua_State;

namespace LuaBinding {
class ObjInternalBase;
}

// A C function callable from Lua, declared here so that no header of ours
// needs the Lua headers.
using LuaCFunction = int (*)(lua_State*);

class LuaConfig {
public:
    enum Type {
        TypeNil = 0,
        TypeBoolean = 1,
        TypeNumber = 2,
        TypeString = 3,
        TypeTable = 4,
        TypeFunction = 5,
        TypeOther = 6, // userdata, threads
    };

    // A function of a bound variable (BindVar): a C function and the pointers
    // it receives as light-userdata upvalues 1..upvalueCount.
    struct LuaFunc {
        static constexpr int kMaxUpvalues = 4;
        LuaCFunction function = nullptr;
        int upvalueCount = 0;
        void* upvalues[kMaxUpvalues] = {};
    };

    // One key of the table being iterated. Copies share the snapshot taken by
    // IterateBegin, so changing the table while iterating is safe.
    class Iterator {
    public:
        Iterator() = default;
        Iterator& operator++();
        bool operator==(const Iterator& other) const;
        bool operator!=(const Iterator& other) const { return !(*this == other); }
        // The key's name (numeric keys in their decimal text) and the type code
        // its value had when the snapshot was taken.
        const char* GetName() const;
        int GetType() const;

    private:
        friend class LuaConfig;
        struct Entry {
            std::string name;
            int type;
        };
        bool AtEnd() const;
        std::shared_ptr<const std::vector<Entry>> m_entries;
        size_t m_index = 0;
    };

    // A reference to a table of the state, held in the registry while any
    // copy lives (the last copy releases it). An empty reference (GetRef() -1)
    // names no table. A reference that outlives its config names nothing
    // and releases nothing.
    class RefTable {
    public:
        RefTable() = default;
        int GetRef() const { return m_ref ? m_ref->ref : -1; }
        bool IsValid() const { return GetRef() != -1; }
        // The state the table belongs to (null for an empty reference).
        lua_State* GetState() const { return m_ref ? m_ref->state : nullptr; }

    private:
        friend class LuaConfig;
        struct Ref {
            lua_State* state = nullptr;
            int ref = -1;
            std::weak_ptr<const bool> alive; // expires with the config
            ~Ref();
        };
        std::shared_ptr<Ref> m_ref;
    };

    // Text hooks (SetOnPrint and the others): called with the text, which
    // lives for the call only.
    using TextHook = std::function<void(const char* text)>;

    explicit LuaConfig(const char* name = "");
    ~LuaConfig();
    LuaConfig(const LuaConfig&) = delete;
    LuaConfig& operator=(const LuaConfig&) = delete;

    const std::string& GetName() const { return m_name; }
    lua_State* GetState() const { return m_state; }
    // The config that owns a state (or one of its coroutines); null for a
    // state that no LuaConfig made.
    static LuaConfig* GetLC(lua_State* state);
    // The config of the state a coroutine was started from; the same as
    // GetLC here, since every coroutine shares its parent's allocator.
    static LuaConfig* GetParentLC(lua_State* state);

    // A reference to the table at index of state (a negative index counts
    // from the top); empty (-1) when the value there is not a table or the
    // state has no config.
    static RefTable CreateRefTable(lua_State* state, int index);

    // --- Variables in the current table ---------------------------------
    int GetType(const char* name) const;
    // Enters the table held by name; a missing name gets a new empty table.
    // A name holding a value of another type is left as it is: false, and a
    // detached empty table is entered instead, so that every PushTable is
    // still matched by one PopTable and nothing written inside it harms the
    // value.
    bool PushTable(const char* name);
    // Enters the referenced table; false (a detached empty table entered
    // instead, as above) for an empty reference or one of another state.
    bool PushTable(const RefTable& table);
    // False (and nothing changes) when no table is entered.
    bool PopTable();
    size_t GetTableDepth() const { return m_tables.size(); }

    Iterator IterateBegin() const;
    Iterator IterateEnd() const;

    // Strings and numbers (in Lua's text form) read as strings. The text is
    // cut to size - 1 bytes, never inside a UTF-8 sequence, and terminated.
    // False, with the buffer untouched, when the value is of another type.
    bool GetString(const char* name, char* buffer, size_t size) const;
    bool GetString(const char* name, std::string& out) const;
    // 0 unless the value is a number (or a string that reads as one).
    double GetNumber(const char* name) const;
    // A boolean as it is, a number as true when not 0; false otherwise.
    bool GetBoolean(const char* name) const;

    void SetString(const char* name, const char* value);
    void SetString(const char* name, const std::string& value); // keeps NUL bytes
    void SetNumber(const char* name, double value);
    void SetBoolean(const char* name, bool value);
    void ClearVariable(const char* name);

    // --- Hooks -------------------------------------------------------------
    // What a script prints: "print" of the state calls the hook with its
    // arguments' texts (tostring) joined by tabs, as Lua's own print writes
    // them; luax_print goes to it too. Without a hook print writes to the
    // standard output as Lua's does. An empty hook removes the hook.
    void SetOnPrint(TextHook hook);
    // What a script alerts: "_ALERT(text)" calls the hook, and so does every
    // error RunString reports (reportErrors).
    void SetOnAlert(TextHook hook);
    // The names of global functions as bindings of this library make them
    // (ObjInternalBase, StaticBind) and remove them again.
    void SetOnRegister(TextHook hook);
    void SetOnClear(TextHook hook);
    // Calls the hooks (internal to the script library; nothing happens
    // without a hook).
    void Print(const char* text);
    void Alert(const char* text);
    void NotifyRegistered(const char* name);
    void NotifyCleared(const char* name);

    // --- Memory ------------------------------------------------------------
    // The kilobytes the state holds now (what Lua's collector counts), and
    // its limit: the kilobytes the state may grow to before an allocation
    // fails while a budget is in force (the one in force, else the call
    // budget's), 0 when none limits the bytes.
    int GetGcCount() const;
    int GetGcThreshold() const;

    // --- Budgets -------------------------------------------------------------
    // What one call into the state's scripts may spend (LuaBudget.h); a
    // limit of 0 is no limit. `what` names the runner in the line that stops
    // it ("<what> stopped: time limit reached") and must be a string that
    // lives as long as the program (a literal).
    struct Budget {
        uint64_t instructions = 0;         // instructions of the interpreter
        size_t bytes = 0;                  // the most the state may hold meanwhile
        std::chrono::milliseconds time{0}; // wall-clock time
        const char* what = "script";
    };
    // The budget each RunString runs under (none by default). The owner of
    // a state that runs untrusted scripts sets one and runs its own calls
    // into them under it too (LuaBudgetScope).
    void SetCallBudget(const Budget& budget) { m_callBudget = budget; }
    const Budget& GetCallBudget() const { return m_callBudget; }

    // --- Scripts -----------------------------------------------------------
    // Compiles and runs a chunk of Lua text in the state's globals. False on a
    // syntax or run-time error; when reportErrors is set the error is traced
    // as "LUA -- <message>". Precompiled chunks are refused. A fatal report
    // raised inside a binding during the run is re-raised here once the
    // script has unwound. The text runs under the call budget: one that
    // goes past it fails with the budget's line (GetLastError).
    bool RunString(const char* text, bool reportErrors = true);
    // The message of the last failed RunString or LoadLua ("" after success).
    const std::string& GetLastError() const { return m_lastError; }

    // Binds the global variable name to two functions: reading it from a
    // script calls getter (its first result is the value), assigning it calls
    // setter with the new value as its one argument. Works through a
    // metatable on the globals that only the bound names reach; a raw global
    // of that name is removed. False when the globals already carry a
    // metatable of someone else's or a function is missing. The pointers must
    // stay valid while the binding lasts.
    bool BindVar(const char* name, const LuaFunc& getter, const LuaFunc& setter);
    bool UnbindVar(const char* name);

    // Calls the Register / Unregister of the library LuaLibMan holds under
    // name. Registering a name already registered with this config does
    // nothing more and succeeds; deregistering one that is not registered
    // fails. Libraries still registered when the config is destroyed are
    // deregistered then, if LuaLibMan still holds them.
    bool RegisterLibrary(const char* name);
    bool DeRegisterLibrary(const char* name);
    bool IsLibraryRegistered(const char* name) const;

    // Internal to the script library.
    struct StateData;
    StateData& GetStateData() const { return *m_data; }
    void PushCurrentTable() const; // pushes the innermost table or the globals
    void AttachBinding(LuaBinding::ObjInternalBase* binding);
    void DetachBinding(LuaBinding::ObjInternalBase* binding);
    void SetPendingFatal(std::exception_ptr fatal);
    void RethrowPendingFatal();
    void SetLastError(std::string message) { m_lastError = std::move(message); }

private:
    std::string m_name;
    std::unique_ptr<StateData> m_data; // outlives m_state: its allocator's bookkeeping
    lua_State* m_state = nullptr;
    std::vector<int> m_tables; // registry references of the entered tables, innermost last
    std::set<LuaBinding::ObjInternalBase*> m_bindings;
    std::vector<std::string> m_libraries; // registered, in registration order
    std::exception_ptr m_pendingFatal;
    std::string m_lastError;
    Budget m_callBudget;
    TextHook m_onPrint;
    TextHook m_onAlert;
    TextHook m_onRegister;
    TextHook m_onClear;
    bool m_printInstalled = false;
    // Expires when the config goes, so references outliving it let go.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
