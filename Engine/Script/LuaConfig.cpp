/*
 * Owns one Lua state and gives C++ access to its variables by name, runs script text in it under a
 * budget, and binds getter and setter functions as globals. Reads and writes go to the current
 * table: the last entry of m_tables, a stack of registry references, or the globals when it is
 * empty. The allocator's user data is the StateData, whose owner field leads from a bare lua_State
 * back to its LuaConfig. The destructor unregisters libraries first, then cuts off references and
 * bindings, and closes the state last.
 */
#include "Engine/Script/LuaConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaBudget.h"
#include "Engine/Script/LuaInternal.h"
#include "Engine/Script/LuaLibrary.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// The allocator keeps the state's byte count, so that a run can be held to
// a budget of bytes and time (LuaBudget.h). Lua 5.1 passes osize 0 for new
// blocks and never expects a shrink to fail.
void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* data = static_cast<LuaConfig::StateData*>(userData);
    // Freeing bypasses the budget, so a stopped run can still give memory back.
    if (newSize == 0) {
        std::free(block);
        data->bytesInUse -= oldSize;
        return nullptr;
    }
    // On null, here or from realloc, the old block stays valid and the byte count unchanged, so
    // Lua can raise its memory error with the accounting intact.
    if (!LuaScript::BudgetAllowsGrowth(*data, oldSize, newSize)) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown == nullptr) return nullptr;
    data->bytesInUse = data->bytesInUse - oldSize + newSize;
    return grown;
}

// An error outside any protected call: the interpreter cannot go on.
int Panic(lua_State* state)
{
    const char* message = lua_tostring(state, -1);
    dbFatalf("LUA -- unprotected error: %s", message ? message : "(no message)");
    // Lua ends the process itself if a panic function returns.
    return 0;
}

// Registry keys (addresses of these objects, as light userdata).
const char s_globalsMetatableKey = 0;
const char s_boundVarsKey = 0;

void PushRegistryKey(lua_State* state, const char& key)
{
    lua_pushlightuserdata(state, const_cast<char*>(&key));
}

struct SortKey {
    bool isNumber;
    double number;
    std::string name;
    int type;
};

// Numbers come before names and compare by value, so 2 precedes 10 and both precede "a". NaN
// cannot be a table key in Lua, so the order stays strict, as std::sort requires.
bool SortKeyLess(const SortKey& a, const SortKey& b)
{
    if (a.isNumber != b.isNumber) return a.isNumber;
    if (a.isNumber) return a.number < b.number;
    return a.name < b.name; // char_traits<char> compares as unsigned bytes
}

// Reading a bound variable: upvalue 1 is the table name -> {getter, setter}.
int GlobalsIndex(lua_State* state)
{
    lua_settop(state, 2);
    lua_pushvalue(state, 2);
    lua_rawget(state, lua_upvalueindex(1));
    // A name that is not bound reads as nil, just like an undefined global without the metatable.
    if (!lua_istable(state, -1)) {
        lua_pushnil(state);
        return 1;
    }
    lua_rawgeti(state, -1, 1);
    lua_call(state, 0, 1);
    return 1;
}

int GlobalsNewIndex(lua_State* state)
{
    lua_settop(state, 3);
    lua_pushvalue(state, 2);
    lua_rawget(state, lua_upvalueindex(1));
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        // Three values are left: globals, key and value. The raw set stores an ordinary global
        // without calling this function again, and since the key then exists, later writes to it
        // no longer come here.
        lua_rawset(state, 1);
        return 0;
    }
    lua_rawgeti(state, -1, 2);
    lua_pushvalue(state, 3);
    lua_call(state, 1, 0);
    return 0;
}

void PushGuardedLuaFunc(lua_State* state, const LuaConfig::LuaFunc& func)
{
    for (int i = 0; i < func.upvalueCount; ++i) lua_pushlightuserdata(state, func.upvalues[i]);
    LuaScript::PushGuardedFunction(state, func.function, func.upvalueCount);
}

} // namespace

// --- Shared helpers -------------------------------------------------------

namespace LuaScript {

// Gives the shortest text of 15 to 17 digits that reads back as the same double. 0.1 passes at 15
// and stays "0.1"; the sum 0.1 + 0.2 needs 17 and becomes "0.30000000000000004".
std::string FormatNumber(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

bool ParseNumericName(const char* name, double& value)
{
    if (name == nullptr || *name == '\0') return false;
    char* end = nullptr;
    const double parsed = std::strtod(name, &end);
    // Not "inf": a variable of that name is far likelier than an infinite key.
    if (end == name || *end != '\0' || !std::isfinite(parsed)) return false;
    // Only the spelling FormatNumber itself produces counts as a number: "5" does, while "05",
    // "5.0" and "0x5" stay text keys. Names handed out by IterateBegin therefore lead back to
    // their numeric keys.
    if (FormatNumber(parsed) != name) return false;
    value = parsed;
    return true;
}

void PushKey(lua_State* state, const char* name)
{
    double number;
    if (ParseNumericName(name, number))
        lua_pushnumber(state, number);
    else
        lua_pushstring(state, name);
}

void PushRawValue(lua_State* state, int tableIndex, const char* name)
{
    // A relative index would shift with the pushes below, so it is made absolute: -1 with four
    // values on the stack becomes 4. Pseudo-indices such as the globals are left as they are.
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(state) + tableIndex + 1;
    double number;
    if (ParseNumericName(name, number)) {
        lua_pushnumber(state, number);
        lua_rawget(state, tableIndex);
        // A numeric name tries the number key first and falls back to the text key, since a script
        // can hold t[5] and t["5"] side by side. Either way exactly one value is left on the
        // stack.
        if (!lua_isnil(state, -1)) return;
        lua_pop(state, 1);
    }
    lua_pushstring(state, name);
    lua_rawget(state, tableIndex);
}

int TypeCode(int luaType)
{
    switch (luaType) {
    case LUA_TNONE:
    case LUA_TNIL: return LuaConfig::TypeNil;
    case LUA_TBOOLEAN: return LuaConfig::TypeBoolean;
    case LUA_TNUMBER: return LuaConfig::TypeNumber;
    case LUA_TSTRING: return LuaConfig::TypeString;
    case LUA_TTABLE: return LuaConfig::TypeTable;
    case LUA_TFUNCTION: return LuaConfig::TypeFunction;
    default: return LuaConfig::TypeOther;
    }
}

bool ProtectedCall(lua_State* state, LuaCFunction function, int argCount, int resultCount, std::string& error)
{
    CallContextGuard context;
    lua_pushcfunction(state, function);
    // The caller has already pushed the arguments, and the function has to lie beneath them: with
    // two arguments it moves to -3. Success leaves resultCount values in their place, failure
    // leaves none and fills error.
    lua_insert(state, -(argCount + 1));
    if (lua_pcall(state, argCount, resultCount, 0) == 0) return true;
    const char* message = lua_tostring(state, -1);
    error = message ? message : "(error object is not a string)";
    lua_pop(state, 1);
    return false;
}

} // namespace LuaScript

// --- Iterator -----------------------------------------------------------

bool LuaConfig::Iterator::AtEnd() const
{
    return m_entries == nullptr || m_index >= m_entries->size();
}

LuaConfig::Iterator& LuaConfig::Iterator::operator++()
{
    if (!AtEnd()) ++m_index;
    return *this;
}

bool LuaConfig::Iterator::operator==(const Iterator& other) const
{
    const bool atEnd = AtEnd();
    // Iterators at their end are equal whatever they walked, which is what lets a loop from
    // IterateBegin stop at the empty iterator of IterateEnd.
    if (atEnd || other.AtEnd()) return atEnd == other.AtEnd();
    return m_entries == other.m_entries && m_index == other.m_index;
}

const char* LuaConfig::Iterator::GetName() const
{
    // The pointer belongs to the shared entry list and lives only as long as some iterator holds
    // that list.
    return AtEnd() ? "" : (*m_entries)[m_index].name.c_str();
}

int LuaConfig::Iterator::GetType() const
{
    return AtEnd() ? TypeNil : (*m_entries)[m_index].type;
}

// --- LuaConfig ------------------------------------------------------------

LuaConfig::LuaConfig(const char* name) : m_name(name ? name : ""), m_data(std::make_unique<StateData>())
{
    m_data->owner = this;
    // StateData sits in its own heap block, so the address Lua keeps for the allocator does not
    // change.
    m_state = lua_newstate(Allocate, m_data.get());
    if (m_state == nullptr) dbFatalf("LUA -- cannot create a Lua state for '%s'", m_name.c_str());
    lua_atpanic(m_state, Panic);
}

LuaConfig::~LuaConfig()
{
    // Libraries first: their Unregister may release bindings of ours.
    while (!m_libraries.empty()) {
        // The name is copied and taken off the list before Unregister runs, and the loop looks at
        // the list afresh each time, so a library may change it. The last one registered goes
        // first.
        const std::string name = m_libraries.back();
        m_libraries.pop_back();
        LuaLibrary* library = LuaLibMan::FindLibrary(name.c_str());
        if (library == nullptr) continue;
        // An exception leaving a destructor would terminate the program.
        try {
            library->Unregister(*this);
        } catch (const std::exception& error) {
            dbTracef("LUA -- library '%s' failed to unregister: %s", name.c_str(), error.what());
        }
    }
    m_alive.reset(); // references kept past here release nothing
    LuaScript::ForgetCallContext(*this);
    // The walk uses a copy, so a binding that calls DetachBinding meanwhile does not invalidate
    // the iteration.
    const std::set<LuaBinding::ObjInternalBase*> bindings = m_bindings;
    for (LuaBinding::ObjInternalBase* binding : bindings) binding->DetachFromConfig();
    m_bindings.clear();
    // Closing frees every block through Allocate, which still needs m_data; as a member, it
    // outlives this body.
    lua_close(m_state);
    m_state = nullptr;
}

LuaConfig* LuaConfig::GetLC(lua_State* state)
{
    if (state == nullptr) return nullptr;
    void* userData = nullptr;
    // A state is recognised as ours by its allocator function. Coroutines share their parent's
    // allocator, so they resolve to the same config; states created elsewhere give null.
    if (lua_getallocf(state, &userData) != Allocate) return nullptr;
    return static_cast<StateData*>(userData)->owner;
}

LuaConfig* LuaConfig::GetParentLC(lua_State* state)
{
    return GetLC(state);
}

LuaConfig::RefTable::Ref::~Ref()
{
    // The weak pointer expires once the config's destructor resets m_alive, so a reference that
    // outlives the config does not touch the closed state.
    if (ref != -1 && !alive.expired()) luaL_unref(state, LUA_REGISTRYINDEX, ref);
}

LuaConfig::RefTable LuaConfig::CreateRefTable(lua_State* state, int index)
{
    RefTable table;
    LuaConfig* config = GetLC(state);
    if (config == nullptr) return table;
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
    // An index that holds no table gives an empty RefTable, not an error.
    if (lua_type(state, index) != LUA_TTABLE) return table;
    auto ref = std::make_shared<RefTable::Ref>();
    ref->state = config->GetState(); // never a coroutine's, which may die first
    ref->alive = config->m_alive;
    lua_pushvalue(state, index);
    // luaL_ref pops the copy pushed above, so the caller's stack is unchanged. Copies of the
    // RefTable share this one registry slot, and the last of them releases it.
    ref->ref = luaL_ref(state, LUA_REGISTRYINDEX);
    table.m_ref = std::move(ref);
    return table;
}

bool LuaConfig::PushTable(const RefTable& table)
{
    lua_State* L = m_state;
    // IsValid comes first, because the later tests look into m_ref.
    const bool ours = table.IsValid() && table.GetState() == L && !table.m_ref->alive.expired();
    if (ours) lua_rawgeti(L, LUA_REGISTRYINDEX, table.GetRef());
    if (!ours || !lua_istable(L, -1)) {
        if (ours) lua_pop(L, 1);
        dbTracef("LUA -- PushTable: the reference names no table of '%s'", m_name.c_str());
        // An empty table is entered even on failure, so that each PushTable can be paired with a
        // PopTable; whatever is written into it is dropped when it is left.
        lua_newtable(L);
        m_tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        return false;
    }
    // The table stack takes a registry slot of its own, so the caller's RefTable may go away while
    // the table is still entered.
    m_tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    return true;
}

// Pushes exactly one value, which the caller has to pop.
void LuaConfig::PushCurrentTable() const
{
    if (m_tables.empty())
        lua_pushvalue(m_state, LUA_GLOBALSINDEX);
    else
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_tables.back());
}

int LuaConfig::GetType(const char* name) const
{
    if (name == nullptr) return TypeNil;
    PushCurrentTable();
    // Raw access runs no metamethods, so no script code either: a global that exists only through
    // BindVar shows up here as TypeNil.
    LuaScript::PushRawValue(m_state, -1, name);
    const int type = LuaScript::TypeCode(lua_type(m_state, -1));
    lua_pop(m_state, 2);
    return type;
}

// Enters a table of the current one and creates it when the name holds nothing. If the name is
// null or holds another kind of value, that value is left alone, an unattached table is entered
// instead and the result is false; PopTable is due in all cases.
bool LuaConfig::PushTable(const char* name)
{
    lua_State* L = m_state;
    bool entered = true;
    PushCurrentTable();
    if (name != nullptr)
        LuaScript::PushRawValue(L, -1, name);
    else
        lua_pushnil(L);
    if (lua_istable(L, -1)) {
        // the table found
    } else if (lua_isnil(L, -1) && name != nullptr) {
        lua_pop(L, 1);
        lua_newtable(L);
        LuaScript::PushKey(L, name);
        lua_pushvalue(L, -2);
        // The stack is current table, new table, key, new table, so -4 is the current one. The set
        // takes the top two and leaves the new table for luaL_ref.
        lua_rawset(L, -4);
    } else {
        dbTracef("LUA -- PushTable: '%s' does not hold a table", name ? name : "(null)");
        lua_pop(L, 1);
        lua_newtable(L);
        entered = false;
    }
    m_tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 1);
    return entered;
}

bool LuaConfig::PopTable()
{
    if (m_tables.empty()) {
        dbTracef("LUA -- PopTable without a table entered in '%s'", m_name.c_str());
        return false;
    }
    // Releasing the slot lets the table be collected if nothing else refers to it.
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_tables.back());
    m_tables.pop_back();
    return true;
}

// Takes a sorted snapshot of names and types, so the table may be changed during the walk without
// disturbing it. Keys that are neither numbers nor strings are left out.
LuaConfig::Iterator LuaConfig::IterateBegin() const
{
    lua_State* L = m_state;
    std::vector<SortKey> keys;
    PushCurrentTable();
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const int keyType = lua_type(L, -2);
        // The key's type is checked before any conversion: lua_tolstring would turn a number key
        // into a string in place, and lua_next would then lose its position.
        if (keyType == LUA_TNUMBER) {
            const double number = lua_tonumber(L, -2);
            keys.push_back({true, number, LuaScript::FormatNumber(number), LuaScript::TypeCode(lua_type(L, -1))});
        } else if (keyType == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -2, &length);
            keys.push_back({false, 0.0, std::string(text, length), LuaScript::TypeCode(lua_type(L, -1))});
        }
        // Only the value goes; the key stays for the next lua_next.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(keys.begin(), keys.end(), SortKeyLess);

    auto entries = std::make_shared<std::vector<Iterator::Entry>>();
    entries->reserve(keys.size());
    for (SortKey& key : keys) entries->push_back({std::move(key.name), key.type});
    Iterator it;
    it.m_entries = std::move(entries);
    return it;
}

LuaConfig::Iterator LuaConfig::IterateEnd() const
{
    return Iterator();
}

bool LuaConfig::GetString(const char* name, char* buffer, size_t size) const
{
    if (name == nullptr || buffer == nullptr || size == 0) return false;
    std::string text;
    if (!GetString(name, text)) return false;
    size_t cut = std::min(text.size(), size - 1);
    // A cut inside a UTF-8 character moves back to its start. The bytes 61 C3 A9 in a buffer of 3
    // give a cut at 2, which is the continuation byte A9, so it drops to 1 and the result is "a".
    // A shortened text still returns true.
    if (cut < text.size())
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    std::memcpy(buffer, text.data(), cut);
    buffer[cut] = '\0';
    return true;
}

bool LuaConfig::GetString(const char* name, std::string& out) const
{
    if (name == nullptr) return false;
    PushCurrentTable();
    LuaScript::PushRawValue(m_state, -1, name);
    const int type = lua_type(m_state, -1);
    // Numbers are accepted and come out as Lua formats them; for other types out keeps its old
    // content.
    const bool ok = type == LUA_TSTRING || type == LUA_TNUMBER;
    if (ok) {
        size_t length = 0;
        const char* text = lua_tolstring(m_state, -1, &length); // converts the copy on the stack only
        out.assign(text, length);
    }
    lua_pop(m_state, 2);
    return ok;
}

double LuaConfig::GetNumber(const char* name) const
{
    if (name == nullptr) return 0.0;
    PushCurrentTable();
    LuaScript::PushRawValue(m_state, -1, name);
    // Strings that read as numbers count, so "12" gives 12. A missing variable gives 0, the same
    // as a stored 0; GetType tells them apart.
    const double value = lua_isnumber(m_state, -1) ? lua_tonumber(m_state, -1) : 0.0;
    lua_pop(m_state, 2);
    return value;
}

bool LuaConfig::GetBoolean(const char* name) const
{
    if (name == nullptr) return false;
    PushCurrentTable();
    LuaScript::PushRawValue(m_state, -1, name);
    bool value = false;
    // Unlike a Lua condition, where 0 is true, the number 0 is false here; strings, even "true",
    // are false too.
    if (lua_type(m_state, -1) == LUA_TBOOLEAN)
        value = lua_toboolean(m_state, -1) != 0;
    else if (lua_type(m_state, -1) == LUA_TNUMBER)
        value = lua_tonumber(m_state, -1) != 0;
    lua_pop(m_state, 2);
    return value;
}

void LuaConfig::SetString(const char* name, const char* value)
{
    if (value == nullptr) {
        ClearVariable(name);
        return;
    }
    // The explicit std::string selects the other overload; passing the pointer on would call this
    // one forever.
    SetString(name, std::string(value));
}

void LuaConfig::SetString(const char* name, const std::string& value)
{
    if (name == nullptr) return;
    PushCurrentTable();
    LuaScript::PushKey(m_state, name);
    lua_pushlstring(m_state, value.data(), value.size());
    // Key and value lie above the current table, which puts it at -3; the set consumes both, and
    // the pop below removes the table.
    lua_rawset(m_state, -3);
    lua_pop(m_state, 1);
}

void LuaConfig::SetNumber(const char* name, double value)
{
    if (name == nullptr) return;
    PushCurrentTable();
    LuaScript::PushKey(m_state, name);
    lua_pushnumber(m_state, value);
    lua_rawset(m_state, -3);
    lua_pop(m_state, 1);
}

void LuaConfig::SetBoolean(const char* name, bool value)
{
    if (name == nullptr) return;
    PushCurrentTable();
    LuaScript::PushKey(m_state, name);
    lua_pushboolean(m_state, value ? 1 : 0);
    lua_rawset(m_state, -3);
    lua_pop(m_state, 1);
}

void LuaConfig::ClearVariable(const char* name)
{
    if (name == nullptr) return;
    PushCurrentTable();
    double number;
    if (LuaScript::ParseNumericName(name, number)) {
        lua_pushnumber(m_state, number);
        lua_pushnil(m_state);
        lua_rawset(m_state, -3);
    }
    // For a numeric name the text key is cleared as well as the number key, since PushRawValue
    // would otherwise fall back to it and still find a value.
    lua_pushstring(m_state, name);
    lua_pushnil(m_state);
    lua_rawset(m_state, -3);
    lua_pop(m_state, 1);
}

namespace {

// print of a state with a print hook: the texts as Lua's print makes them.
int HookedPrint(lua_State* state)
{
    const int count = lua_gettop(state);
    luaL_Buffer buffer;
    // Looked up in the globals on each call, so a script that replaces tostring changes what is
    // printed.
    lua_getglobal(state, "tostring");
    luaL_buffinit(state, &buffer);
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(state, -1); // tostring, kept below the buffer's pieces
        lua_pushvalue(state, i);
        lua_call(state, 1, 1);
        if (!lua_isstring(state, -1)) return luaL_error(state, "'tostring' must return a string to 'print'");
        if (i > 1) luaL_addchar(&buffer, '\t');
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::string text = lua_tostring(state, -1); // a copy: the hook may run scripts
    lua_pop(state, 1);
    LuaConfig* config = LuaConfig::GetLC(state);
    if (config != nullptr) config->Print(text.c_str());
    return 0;
}

int HookedAlert(lua_State* state)
{
    // Numbers pass lua_isstring and arrive as text; any other argument, or none, becomes an empty
    // alert.
    std::string text = lua_isstring(state, 1) ? lua_tostring(state, 1) : "";
    LuaConfig* config = LuaConfig::GetLC(state);
    if (config != nullptr) config->Alert(text.c_str());
    return 0;
}

} // namespace

void LuaConfig::SetOnPrint(TextHook hook)
{
    m_onPrint = std::move(hook);
    // The function is installed once and reaches the hook through Print, so later calls only swap
    // the hook. A print the script has since defined itself is not overwritten.
    if (m_printInstalled) return;
    lua_pushstring(m_state, "print");
    LuaScript::PushGuardedFunction(m_state, HookedPrint, 0);
    lua_rawset(m_state, LUA_GLOBALSINDEX);
    m_printInstalled = true;
}

void LuaConfig::SetOnAlert(TextHook hook)
{
    m_onAlert = std::move(hook);
    lua_pushstring(m_state, "_ALERT");
    LuaScript::PushGuardedFunction(m_state, HookedAlert, 0);
    lua_rawset(m_state, LUA_GLOBALSINDEX);
}

void LuaConfig::SetOnRegister(TextHook hook)
{
    m_onRegister = std::move(hook);
}

void LuaConfig::SetOnClear(TextHook hook)
{
    m_onClear = std::move(hook);
}

void LuaConfig::Print(const char* text)
{
    if (text == nullptr) text = "";
    if (m_onPrint) {
        m_onPrint(text);
        return;
    }
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void LuaConfig::Alert(const char* text)
{
    if (m_onAlert) m_onAlert(text ? text : "");
}

void LuaConfig::NotifyRegistered(const char* name)
{
    if (m_onRegister && name != nullptr) m_onRegister(name);
}

void LuaConfig::NotifyCleared(const char* name)
{
    if (m_onClear && name != nullptr) m_onClear(name);
}

int LuaConfig::GetGcCount() const
{
    return lua_getgccount(m_state);
}

int LuaConfig::GetGcThreshold() const
{
    // The limit in force wins over the configured call budget. The result is in whole kilobytes,
    // rounded down: 1048576 bytes give 1024, and no limit gives 0.
    const size_t limit = m_data->budgetDepth > 0 && m_data->byteLimit != 0 ? m_data->byteLimit : m_callBudget.bytes;
    return static_cast<int>(std::min<size_t>(limit / 1024, INT32_MAX));
}

// Loads and runs one text. An empty error string stands for success throughout, and it also resets
// m_lastError. Whatever the script did, the stack returns to its height at entry. May throw,
// through RethrowPendingFatal.
bool LuaConfig::RunString(const char* text, bool reportErrors)
{
    if (text == nullptr) return false;
    lua_State* L = m_state;
    const int base = lua_gettop(L);
    std::string error;
    LuaScript::CallContextGuard context;
    // luaL_loadbuffer takes a text starting with this byte as bytecode, so it is refused before
    // loading.
    if (text[0] == LUA_SIGNATURE[0]) {
        error = "precompiled chunks are not accepted";
    } else {
        LuaBudgetScope budget(*this, L, m_callBudget);
        int status = luaL_loadbuffer(L, text, std::strlen(text), text);
        // Loading compiles the text within the same budget; a chunk that fails to compile is not
        // called.
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        budget.End(); // before the message is read: reading may convert it
        if (status != 0) error = budget.Explain(lua_tostring(L, -1));
        // What a stopped run built goes now: the next call starts within the
        // budget's bytes again.
        if (!budget.StopLine().empty()) {
            lua_settop(L, base);
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
    }
    lua_settop(L, base);
    m_lastError = error;
    if (!error.empty() && reportErrors) {
        dbTracef("LUA -- %s", error.c_str());
        if (m_onAlert) m_onAlert(error.c_str());
    }
    // Comes last, so that the stack is restored and the error reported before an exception held
    // back during the run continues on its way.
    RethrowPendingFatal();
    return error.empty();
}

bool LuaConfig::BindVar(const char* name, const LuaFunc& getter, const LuaFunc& setter)
{
    // The upvalue counts are checked before PushGuardedLuaFunc uses them to index the arrays.
    if (name == nullptr || getter.function == nullptr || setter.function == nullptr || getter.upvalueCount < 0 ||
        getter.upvalueCount > LuaFunc::kMaxUpvalues || setter.upvalueCount < 0 ||
        setter.upvalueCount > LuaFunc::kMaxUpvalues)
        return false;
    lua_State* L = m_state;
    const int base = lua_gettop(L);

    PushRegistryKey(L, s_globalsMetatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool haveOurs = lua_istable(L, -1);
    if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        // Another metatable on the globals is left in place, since replacing it would break
        // whatever relies on it. Ours is recognised by comparing it with the one kept in the
        // registry.
        if (!haveOurs || !lua_rawequal(L, -1, -2)) {
            dbTracef("LUA -- BindVar('%s'): the globals of '%s' already have a metatable", name, m_name.c_str());
            lua_settop(L, base);
            return false;
        }
    } else {
        // First bound variable: the metatable and its table of bound names.
        lua_newtable(L); // bound names
        PushRegistryKey(L, s_boundVarsKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        lua_newtable(L); // metatable
        lua_pushstring(L, "__index");
        // With the metatable and the key above it, the table of names is at -3. Both closures take
        // it as upvalue 1 and the registry holds it too, so a later binding only adds an entry and
        // leaves the metatable alone.
        lua_pushvalue(L, -3);
        lua_pushcclosure(L, GlobalsIndex, 1);
        lua_rawset(L, -3);
        lua_pushstring(L, "__newindex");
        lua_pushvalue(L, -3);
        lua_pushcclosure(L, GlobalsNewIndex, 1);
        lua_rawset(L, -3);
        PushRegistryKey(L, s_globalsMetatableKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        lua_setmetatable(L, LUA_GLOBALSINDEX);
    }
    lua_settop(L, base);

    PushRegistryKey(L, s_boundVarsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, name);
    // Slot 1 holds the getter and slot 2 the setter, the positions GlobalsIndex and
    // GlobalsNewIndex read. Binding a name again replaces the pair.
    lua_createtable(L, 2, 0);
    PushGuardedLuaFunc(L, getter);
    lua_rawseti(L, -2, 1);
    PushGuardedLuaFunc(L, setter);
    lua_rawseti(L, -2, 2);
    lua_rawset(L, -3);
    // A raw global of the name would hide the binding from __index.
    lua_pushstring(L, name);
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    lua_settop(L, base);
    return true;
}

bool LuaConfig::UnbindVar(const char* name)
{
    if (name == nullptr) return false;
    lua_State* L = m_state;
    const int base = lua_gettop(L);
    PushRegistryKey(L, s_boundVarsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool found = false;
    // The table is absent until the first BindVar, and then nothing is found. Otherwise only the
    // entry goes and the metatable stays: the name reads as nil, and a write makes it an ordinary
    // global.
    if (lua_istable(L, -1)) {
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_settop(L, base);
    return found;
}

bool LuaConfig::IsLibraryRegistered(const char* name) const
{
    return name != nullptr && std::find(m_libraries.begin(), m_libraries.end(), name) != m_libraries.end();
}

bool LuaConfig::RegisterLibrary(const char* name)
{
    if (name == nullptr) return false;
    if (IsLibraryRegistered(name)) return true;
    LuaLibrary* library = LuaLibMan::FindLibrary(name);
    if (library == nullptr) {
        dbTracef("LUA -- library '%s' is not known", name);
        return false;
    }
    if (!library->Register(*this)) {
        dbTracef("LUA -- library '%s' failed to register with '%s'", name, m_name.c_str());
        return false;
    }
    // Listed only after Register succeeds, so neither the destructor nor DeRegisterLibrary
    // unregisters one that failed. Registering a listed name again is a success without a second
    // Register.
    m_libraries.emplace_back(name);
    return true;
}

bool LuaConfig::DeRegisterLibrary(const char* name)
{
    if (name == nullptr) return false;
    const auto it = std::find(m_libraries.begin(), m_libraries.end(), name);
    if (it == m_libraries.end()) return false;
    // The name leaves the list before Unregister runs, so the library counts as removed even when
    // the result is false.
    m_libraries.erase(it);
    LuaLibrary* library = LuaLibMan::FindLibrary(name);
    return library != nullptr && library->Unregister(*this);
}

void LuaConfig::AttachBinding(LuaBinding::ObjInternalBase* binding)
{
    // The set does not own its bindings and holds each once, however often it is attached.
    m_bindings.insert(binding);
}

void LuaConfig::DetachBinding(LuaBinding::ObjInternalBase* binding)
{
    m_bindings.erase(binding);
}

void LuaConfig::SetPendingFatal(std::exception_ptr fatal)
{
    // The first exception is kept and later ones are dropped until it has been rethrown.
    if (!m_pendingFatal) m_pendingFatal = std::move(fatal);
}

void LuaConfig::RethrowPendingFatal()
{
    if (!m_pendingFatal) return;
    std::exception_ptr fatal = std::move(m_pendingFatal);
    // Emptied before the throw, so the same exception is not raised again by the next run.
    m_pendingFatal = nullptr;
    std::rethrow_exception(fatal);
}
