/*
 * Ties a fixed function table to a name in LuaLibMan for the lifetime of one object, and binds or
 * releases that table for each config that registers or deregisters the name.
 */
#include "Engine/Script/StaticLuaLibrary.h"

#include "Engine/Debug/Debug.h"

StaticLuaLibrary::StaticLuaLibrary(const char* name, const LuaBinding::Function* table, size_t count)
    : m_name(name), m_table(table), m_count(count)
{
    if (!LuaLibMan::AddLibrary(name, this)) dbTracef("LUA -- Lua library '%s' is registered twice", name ? name : "");
}

StaticLuaLibrary::~StaticLuaLibrary()
{
    // Passing this as well as the name keeps a library that was refused as a duplicate from
    // removing the one that holds the name.
    LuaLibMan::RemLibrary(m_name, this);
}

bool StaticLuaLibrary::Register(LuaConfig& config)
{
    LuaBinding::BindFunctions(*this, config, m_table, m_count);
    return true;
}

bool StaticLuaLibrary::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}
