// The mission scripts a game loaded run once when the game starts, in the
// state where the game registered its libraries; their print traces.
#include "Engine/Sim/Zarv.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZarvScript, LoadedScriptsRunOnceInOrderWhenTheGameStarts)
{
    TempFolder folder{"zarv_scripts"};
    folder.Write("a.zarv", "order = 'a' print('from a ' .. 1 + 1)");
    folder.Write("broken.zarv", "order = order .. 'b' no_such_function()");
    folder.Write("c.zarv", "order = order .. 'c' print(order)");
    Zarv zarv;
    for (const char* name : {"a.zarv", "missing.zarv", "broken.zarv", "c.zarv"}) {
        zarv.LoadScript((folder.Path() / name).string().c_str());
    }
    ASSERT_EQ(zarv.GetLoadedScripts().size(), 3u); // only files that exist load
    EXPECT_EQ(zarv.GetState().GetType("order"), 0) << "nothing runs before the start";

    db::CaptureSink log;
    zarv.StartScript();
    EXPECT_TRUE(zarv.IsStarted());
    EXPECT_TRUE(log.Contains("ZARV -- from a 2"));
    EXPECT_TRUE(HasLineStarting(log, "LUA -- ")) << "the broken script is reported";
    EXPECT_TRUE(log.Contains("ZARV -- abc")) << "and the next one still runs";
    zarv.StartScript();
    EXPECT_EQ(log.Count("ZARV -- abc"), 1u);
}

} // namespace
