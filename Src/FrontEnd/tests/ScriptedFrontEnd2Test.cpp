#include "Src/FrontEnd/ScriptedFrontEnd2.h"

#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

class ScriptedFrontEnd : public ::testing::Test {
protected:
    std::string WriteScript(const std::string& text)
    {
        m_folder.Write("frontend.lua", text);
        return m_folder.File("frontend.lua");
    }

    RecordingApplication app;

private:
    TempFolder m_folder{"sfe"};
};

TEST_F(ScriptedFrontEnd, QuitCodesOfTheStartPhases)
{
    struct Case {
        const char* name;
        const char* script; // null: no script file
        bool modLoads;
        int32_t quitCode;
    };
    const Case cases[] = {
        {"mod does not load", "function SCRIPT_Before() return true end", false, 4},
        {"script missing", nullptr, true, -2},
        {"script does not compile", "function SCRIPT_Before( return", true, -2},
        {"SCRIPT_Before missing", "x = 1", true, -4},
        {"SCRIPT_Before raises", "function SCRIPT_Before() error('no') end", true, -4},
        {"SCRIPT_Before returns nothing", "function SCRIPT_Before() end", true, -4},
        {"SCRIPT_Before says no", "function SCRIPT_Before() return false end", true, -5},
        {"SCRIPT_Before returns 0", "function SCRIPT_Before() return 0 end", true, -5},
        {"no game set up", "function SCRIPT_Before() return true end", true, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.quitCodes.clear();
        app.loadModResult = c.modLoads;
        const std::string path = c.script ? WriteScript(c.script) : "/nonexistent/gravetide/sfe.lua";
        ScriptedFrontEnd2Factory factory(path.c_str());
        std::unique_ptr<FrontEnd> fe = factory.Create();
        EXPECT_FALSE(fe->Begin(1, nullptr));
        EXPECT_TRUE(app.quitCodes.empty()); // the quit happens at the next update
        fe->Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{c.quitCode}));
    }
}

TEST_F(ScriptedFrontEnd, AfterAGameTheScriptDecidesWhetherToQuit)
{
    const std::string path = WriteScript("function SCRIPT_After() return false end");
    ScriptedFrontEnd2 fe(path);
    ASSERT_TRUE(fe.Begin(2, nullptr));
    EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kAfter);
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{0}));
}

} // namespace
