#pragma once
// A named Lua library made of a fixed table of typed functions.
//
// The companion libraries' script libraries (statistics graphs, the sound
// interface, the resource warehouse, textures) are each one global
// StaticLuaLibrary defined beside the exported name it lives under, so that
// any program that uses the name also links the library: the object adds
// itself to LuaLibMan before main and removes itself at exit. Registering it
// with a config binds the table's functions there (LuaBinding::BindFunctions,
// with the argument and result rules of LuaTypedBinding.h); deregistering
// removes those globals again.
#include <cstddef>

#include "Engine/Script/LuaLibrary.h"
#include "Engine/Script/LuaTypedBinding.h"

class StaticLuaLibrary final : public LuaLibrary {
public:
    // Neither the name nor the table is copied: both must outlive the
    // library (string literals and tables defined before it in its source
    // file do).
    StaticLuaLibrary(const char* name, const LuaBinding::Function* table, size_t count);
    template <size_t Count>
    StaticLuaLibrary(const char* name, const LuaBinding::Function (&table)[Count])
        : StaticLuaLibrary(name, table, Count)
    {}
    ~StaticLuaLibrary() override;

    bool Register(LuaConfig& config) override;
    bool Unregister(LuaConfig& config) override;

    const char* GetName() const { return m_name; }

private:
    const char* m_name;
    const LuaBinding::Function* m_table;
    size_t m_count;
};
