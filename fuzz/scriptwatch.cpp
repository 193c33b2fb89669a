// Mission-script values through the developer's value watcher: runs the
// bytes before the first line "--" as a script, watches what it made under
// the empty prefix and under the first names it made (so prefixes of any
// bytes), runs the rest as a second script that changes the values, then
// refreshes and lays out the rows. Every row stays within its limit; a
// runaway script is stopped by budgets of instructions and memory.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/Lua/LCWatcher.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int s_watchBudget = 0;

// Called before every instruction: a budget of instructions, and of
// memory (16 MiB), checked before a doubling string could outgrow it.
void ScriptWatchBudget(lua_State* L, lua_Debug*)
{
    if (--s_watchBudget <= 0) luaL_error(L, "instruction budget spent");
    if (lua_gc(L, LUA_GCCOUNT, 0) > 16 * 1024) luaL_error(L, "memory budget spent");
}

void CheckWatchRow(const std::string& row, size_t limit)
{
    if (row.size() > limit) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find("\n--\n");
    const std::string setup = text.substr(0, split);
    const std::string change = split == std::string::npos ? std::string() : text.substr(split + 4);

    LuaConfig state("watched");
    lua_sethook(state.GetState(), ScriptWatchBudget, LUA_MASKCOUNT, 1);
    s_watchBudget = 200'000;
    state.RunString(setup.c_str(), false);

    LCWatcher::Create();
    LCWatcher& watcher = *LCWatcher::Instance();
    watcher.AddState("ZARV", state);
    LCWatcher::State& watched = *watcher.FindState("ZARV");
    watched.AddFilter("");
    int prefixes = 0;
    for (auto it = state.IterateBegin(); it != state.IterateEnd() && prefixes < 14; ++it, ++prefixes) {
        watched.AddFilter(it.GetName());
    }
    watcher.SelectState("ZARV");
    watcher.SetActive(true);

    s_watchBudget = 200'000;
    state.RunString(change.c_str(), false);
    watcher.Update();
    const std::vector<std::string> rows = watcher.MakeRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        CheckWatchRow(rows[i], i == 0 ? LCWatcher::kMaxTitleLine : LCWatcher::kMaxEntryLine);
    }
    watcher.RemoveState("ZARV");
    LCWatcher::Destroy();
    return 0;
}
