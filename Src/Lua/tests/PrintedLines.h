#pragma once
// Test support: a script state whose "print" keeps its lines in a global
// table, for tests of what the libraries print through the state.
#include "Engine/Script/LuaConfig.h"

#include <string>
#include <vector>

namespace luatest {

// Replaces the state's print with one that appends to "printed".
inline bool CapturePrints(LuaConfig& state)
{
    return state.RunString("printed = {} print = function(s) printed[#printed + 1] = s end");
}

// The lines printed since the last call (or the capture), in order.
inline std::vector<std::string> TakePrintedLines(LuaConfig& state)
{
    std::vector<std::string> lines;
    state.PushTable("printed");
    for (int i = 1;; ++i) {
        std::string line;
        if (!state.GetString(std::to_string(i).c_str(), line)) break;
        lines.push_back(line);
    }
    state.PopTable();
    state.RunString("printed = {}");
    return lines;
}

} // namespace luatest
