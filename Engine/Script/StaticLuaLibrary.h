#pragma once
// A named Lua library made of a fixed table of raw functions, and the small
// argument helpers those functions use.
//
// The companion libraries' script libraries (statistics graphs, the sound
// interface, the resource warehouse, textures) are each one global
// StaticLuaLibrary defined beside the exported name it lives under, so that
// any program that uses the name also links the library: the object adds
// itself to LuaLibMan before main and removes itself at exit. Registering it
// with a config binds the table (LuaBinding::StaticBind); deregistering
// removes those globals again.
//
// The helpers throw LuaBinding::Exception with the binding library's texts
// ("Invalid number of arguments in call to ...", "Invalid parameter 1 in
// call to ..."), which the functions' guard turns into a Lua error of the
// calling script; they are for functions bound through StaticBind only.
#include <cstddef>
#include <string>
#include <vector>

#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaLibrary.h"

struct lua_State;

class StaticLuaLibrary final : public LuaLibrary {
public:
    // Neither the name nor the table is copied: both must outlive the
    // library (string literals and constant tables do).
    StaticLuaLibrary(const char* name, const LuaBinding::StaticBound* table, size_t count);
    ~StaticLuaLibrary() override;

    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

    const char* GetName() const { return m_name; }

private:
    const char* m_name;
    const LuaBinding::StaticBound* m_table;
    size_t m_count;
};

namespace LuaLibArgs {

// Throws unless the call has exactly `count` arguments.
void CheckCount(lua_State* state, const char* function, int count);
// Argument `index` (from 1): a number ("float"); a boolean, or a number that
// is true when not zero ("bool"); a string or number ("const char*").
float GetFloat(lua_State* state, int index, const char* function);
bool GetBool(lua_State* state, int index, const char* function);
const char* GetString(lua_State* state, int index, const char* function);

void PushNumber(lua_State* state, double value);
void PushBool(lua_State* state, bool value);
// An array table {lines[0], lines[1], ...} (keys from 1).
void PushStringArray(lua_State* state, const std::vector<std::string>& lines);

} // namespace LuaLibArgs
