#pragma once
// The script library: Lua 5.1 behind the engine's names.
//
//   LuaConfig.h         a Lua state as a variable space: names, tables,
//                       iteration, scripts, bound variables, libraries
//   LuaConfigHelpers.h  typed reads and writes (LCGetInt, LCSetString, ...)
//   LuaConfigSave.h     data files: sandboxed loading, byte-stable saving
//   LuaBudget.h         budgets of a script run: instructions, bytes, time
//   LuaBinding.h        native functions for scripts, script errors from C++
//   LuaLibrary.h        named libraries and LuaLibMan
//   GlobalLua.h         the global script state
//
// Not included here, for the sources that bind functions only (they carry
// templates):
//   LuaTypedBinding.h   typed bindings: argument readers and result writers,
//                       function tables, bound variables
//   StaticLuaLibrary.h  a named library made of one function table
//
// No header of this library includes the Lua headers; code that reads the
// Lua stack itself (raw functions) includes <lua.h> in its own source file.
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaBudget.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Script/LuaLibrary.h"
