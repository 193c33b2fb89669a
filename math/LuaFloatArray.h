#pragma once
// Reads a row of numbers ({1, 2.5, 3}) from a Lua data table.
#include <cstdint>

class LuaConfig;

// Reads the numbers at keys "1", "2", ... of the table `name` (resolved in
// the config's current table) into out, at most count of them, stopping at
// the first missing one. Returns how many were read: 0 when name is not a
// table. The config's current table is the same afterwards.
int32_t ReadLuaFloatArray(LuaConfig& config, const char* name, float* out, int32_t count);
