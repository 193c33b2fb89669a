// The developer console's global state runs lines with the whole base
// library and no budget: right for the person at the keyboard, and only for
// them. A mission script (a mod's data, or what a peer's game brought) runs
// in its own state and must find no way into it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Src/GameObj/LLGameObj_Game.h"
#include "Src/Lua/DevConsole.h"
#include "Src/Lua/ScriptLibraries.h"

namespace {

bool AnyLineStartsWith(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(ConsoleIsolation, AMissionScriptCannotRunLinesInTheConsoleState)
{
    ScriptLibraries libraries;
    GlobalLua::Initialize();
    ASSERT_TRUE(DevConsole::Create(nullptr, "grave", "Console"));
    DevConsole& console = *DevConsole::Instance();
    LuaConfig& global = GlobalLua::GetState();
    World world;
    LuaConfig& mission = world.GetZarv().GetState();
    ASSERT_NE(mission.GetState(), global.GetState());
    // The mission state as a game has it.
    RegisterZarvLibraries(mission, &world, nullptr);
    RegisterGameMiscLibrary(mission);

    // What runs a line in the console state: the console's own functions
    // (typed lines, key bindings, timed commands), the scripted front end's
    // SendConsole, and the developer's functions of the global state.
    const char* const kConsoleOwn[] = {"bind",           "bind_list",     "cls",       "timer_add",
                                       "timer_addframe", "timer_addonce", "timer_del", "logprintto"};
    const char* const kElsewhere[] = {"SendConsole", "Zarv_DoString", "Zarv_DoFile", "app_fixedframerate"};
    std::vector<const char*> runners(std::begin(kConsoleOwn), std::end(kConsoleOwn));
    runners.insert(runners.end(), std::begin(kElsewhere), std::end(kElsewhere));
    for (const char* name : kConsoleOwn) EXPECT_EQ(global.GetType(name), LuaConfig::TypeFunction) << name;
    for (const char* name : runners) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mission.GetType(name), LuaConfig::TypeNil);
        const std::string call = std::string(name) + "('console_reached = 1', 0)";
        EXPECT_FALSE(mission.RunString(call.c_str(), false));
    }

    // What a mission script prints reaches the console's output as a trace
    // line to read, never as a line to run.
    EXPECT_TRUE(mission.RunString("print(\"console_reached = 1\")", false));
    console.RunTimedCommands();
    EXPECT_EQ(global.GetType("console_reached"), LuaConfig::TypeNil);
    const std::vector<std::string> output = console.GetOutput();
    EXPECT_TRUE(AnyLineStartsWith(output, "ZARV -- console_reached = 1"));
    EXPECT_FALSE(AnyLineStartsWith(output, "]")) << "no line was run in the console";

    UnregisterGameMiscLibrary(mission);
    UnregisterZarvLibraries(mission);
    DevConsole::Destroy();
    GlobalLua::Shutdown();
}

} // namespace
