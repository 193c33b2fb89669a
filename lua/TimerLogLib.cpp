/*
 * Stores the given state's address in Data, defined here so that the destructor can delete it.
 */
#include "lua/TimerLogLib.h"

#include "Engine/Script/LuaConfig.h"

struct TimerLogLib::Data {
    LuaConfig* global = nullptr;
};

TimerLogLib::TimerLogLib(LuaConfig& global) : m_data(std::make_unique<Data>())
{
    m_data->global = &global;
}

TimerLogLib::~TimerLogLib() = default;

void TimerLogLib::RunPass() {}
