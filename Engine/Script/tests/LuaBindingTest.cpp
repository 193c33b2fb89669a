// Bindings, script errors from C++, bound variables, raw function tables,
// libraries and the global state.
#include "Engine/Script/LuaBinding.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Script/tests/ScriptTestUtil.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// A binding whose behaviour the test picks.
class TestBinding final : public LuaBinding::ObjInternalBase {
public:
    // Add is the well-behaved binding. The others each take a different way out of a native call,
    // so that the tests can compare what reaches the script.
    enum class Kind { Add, Message, StdError, UnknownError, BadStack, Luax, Fatal, CallsBack };
    TestBinding(LuaConfig* config, const char* name, Kind kind) : ObjInternalBase(config, name), m_kind(kind) {}

    // Returns the number of results left on top of the stack, as a Lua C function does, or leaves
    // by an error.
    int Call(lua_State* L) override
    {
        std::string owned = "a C++ object alive during the call"; // must be destroyed on every path
        switch (m_kind) {
        case Kind::Add: {
            CheckArgs(L, 2);
            // The loop stops at the first argument that is not a number, so Add(1, {}) names
            // parameter 2.
            for (int i = 1; i <= 2; ++i)
                if (!lua_isnumber(L, i)) LuaBinding::Exception::ThrowInvalidParameters(i, "float", FunctionName());
            const int top = lua_gettop(L);
            lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
            // The same rule that CheckStackOnReturn applies to typed bindings, written out by hand
            // for a raw Call.
            if (lua_gettop(L) != top + 1) LuaBinding::Exception::ThrowInvalidStackOnReturn(top, 1, lua_gettop(L));
            return 1;
        }
        // This case and the other error cases have no break: they rely on their calls not
        // returning, since one that did would run on into the next case.
        case Kind::Message: LuaBinding::Exception::ThrowMessage("boom %d %s", 7, owned.c_str());
        case Kind::StdError: throw std::runtime_error("std failure");
        case Kind::UnknownError: throw 42;
        case Kind::BadStack: {
            // Called without arguments, top is 0 here and 2 after the pushes, which gives the
            // numbers in the expected message.
            const int top = lua_gettop(L);
            lua_pushnumber(L, 1);
            lua_pushnumber(L, 2);
            LuaBinding::Exception::ThrowInvalidStackOnReturn(top, 1, lua_gettop(L));
        }
        // With false the text goes out bare; RawLuaxError passes true, and its message gains the
        // chunk name and line.
        case Kind::Luax: luax_error(L, false, "luax %s", "text");
        case Kind::Fatal: dbFatalf("GAME -- fatal inside a binding");
        case Kind::CallsBack: {
            // Calls a script that fails inside another binding; the error
            // comes back here as a result.
            lua_getglobal(L, "Inner");
            // The protected call keeps Inner's error from ending this binding. On failure
            // lua_pcall leaves the error value on top, where the next line reads it.
            const int status = lua_pcall(L, 0, 0, 0);
            lua_pushstring(L, status != 0 ? lua_tostring(L, -1) : "no error");
            return 1;
        }
        }
        return 0;
    }

private:
    Kind m_kind;
};

TEST(LuaBinding, ErrorsOfBindingsReachTheScriptWithTheirTexts)
{
    auto config = ScriptState();
    using Kind = TestBinding::Kind;
    // The handles are held until the end of the test, because a binding's global disappears with
    // its last handle.
    LuaBinding::Obj add(std::make_unique<TestBinding>(config.get(), "Add", Kind::Add));
    LuaBinding::Obj message(std::make_unique<TestBinding>(config.get(), "Message", Kind::Message));
    LuaBinding::Obj stdError(std::make_unique<TestBinding>(config.get(), "StdError", Kind::StdError));
    LuaBinding::Obj unknown(std::make_unique<TestBinding>(config.get(), "Unknown", Kind::UnknownError));
    LuaBinding::Obj badStack(std::make_unique<TestBinding>(config.get(), "BadStack", Kind::BadStack));
    LuaBinding::Obj luax(std::make_unique<TestBinding>(config.get(), "Luax", Kind::Luax));
    LuaBinding::Obj inner(std::make_unique<TestBinding>(config.get(), "Inner", Kind::StdError));
    LuaBinding::Obj outer(std::make_unique<TestBinding>(config.get(), "Outer", Kind::CallsBack));

    ASSERT_TRUE(config->RunString("sum = Add(2, 3.5)"));
    EXPECT_EQ(config->GetNumber("sum"), 5.5);

    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"Add(1)", "Invalid number of arguments in call to 'Add': 2 expected, 1 given"},
        {"Add(1, 2, 3)", "Invalid number of arguments in call to 'Add': 2 expected, 3 given"},
        {"Add(1, {})", "Invalid parameter 2 in call to 'Add': float expected"},
        {"Message()", "boom 7 a C++ object alive during the call"},
        {"StdError()", "std failure"},
        {"Unknown()", "unknown C++ exception in a bound function"},
        {"BadStack()", "Invalid stack on return: top 0 before the call, 1 result(s) expected, top 2 after"},
        {"Luax()", "luax text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The closure lets a call with its arguments be pasted in as text and still run inside
        // pcall. The script's own pcall catches the error, so RunString itself must succeed.
        const std::string script = std::string("ok, message = pcall(function() return ") + c.call + " end)";
        ASSERT_TRUE(config->RunString(script.c_str()));
        EXPECT_FALSE(config->GetBoolean("ok"));
        EXPECT_EQ(Global(*config, "message"), c.message);

        // Uncaught, the error ends the chunk and is reported.
        db::CaptureSink capture;
        // The same call without pcall: the text must now come from GetLastError, and in the log
        // behind the "LUA -- " prefix.
        EXPECT_FALSE(config->RunString(c.call));
        EXPECT_EQ(config->GetLastError(), c.message);
        EXPECT_TRUE(capture.Contains(std::string("LUA -- ") + c.message));
        // An error must not leave its message or arguments behind, or the state's stack would grow
        // with each failed script.
        EXPECT_EQ(lua_gettop(config->GetState()), 0);
    }

    // A binding that runs a script which fails in another binding.
    ASSERT_TRUE(config->RunString("nested = Outer()"));
    EXPECT_EQ(Global(*config, "nested"), "std failure");
}

TEST(LuaBinding, AFatalReportInsideABindingIsRaisedAfterTheScriptUnwinds)
{
    auto config = ScriptState();
    LuaBinding::Obj fatal(std::make_unique<TestBinding>(config.get(), "Fatal", TestBinding::Kind::Fatal));
    db::CaptureSink capture;
    // The script's pcall can catch the error but cannot cancel the report: after = 1 still runs,
    // and then RunString throws db::FatalError to its C++ caller.
    EXPECT_THROW(config->RunString("pcall(Fatal) after = 1"), db::FatalError);
    EXPECT_EQ(config->GetNumber("after"), 1) << "the script ran to its end first";
    EXPECT_TRUE(config->RunString("again = 2")) << "the state stays usable";
    EXPECT_EQ(lua_gettop(config->GetState()), 0);
}

TEST(LuaBinding, DestroyingABindingCutsItOff)
{
    auto config = ScriptState();
    auto add =
        std::make_unique<LuaBinding::Obj>(std::make_unique<TestBinding>(config.get(), "Add", TestBinding::Kind::Add));
    // Copies share one binding, so destroying the original must not end it; only the Reset of this
    // last copy does.
    LuaBinding::Obj copy = *add; // shared handle
    // This gives the script a second reference to the function, which stays when the global is
    // removed.
    ASSERT_TRUE(config->RunString("kept = Add"));
    add.reset();
    EXPECT_EQ(config->GetType("Add"), LuaConfig::TypeFunction) << "a copy of the handle still holds it";
    copy.Reset();
    EXPECT_EQ(config->GetType("Add"), LuaConfig::TypeNil);
    // The function value is still callable through kept, but its C++ object is gone. The call has
    // to end in an error text instead of reaching the destroyed binding.
    ASSERT_TRUE(config->RunString("ok, message = pcall(kept, 1, 2)"));
    EXPECT_FALSE(config->GetBoolean("ok"));
    EXPECT_EQ(Global(*config, "message"), "call of a bound function that no longer exists");

    // A global the script replaced is not the binding's to remove.
    {
        LuaBinding::Obj other(std::make_unique<TestBinding>(config.get(), "Other", TestBinding::Kind::Add));
        ASSERT_TRUE(config->RunString("Other = 5"));
    }
    // The handle was destroyed at the end of the block. The global stays 5 because it no longer
    // held the binding's function.
    EXPECT_EQ(config->GetNumber("Other"), 5);

    // The config may go first; the binding's destruction then touches nothing.
    LuaBinding::Obj outlives(std::make_unique<TestBinding>(config.get(), "Late", TestBinding::Kind::Add));
    config.reset();
    // The config's destruction clears the pointer kept in the binding, so the handle can still be
    // released at the end of the test.
    EXPECT_EQ(outlives.Get()->GetConfig(), nullptr);
}

int RawCount(lua_State* L)
{
    // The top is read before the push, so it counts the arguments alone: three for RawCount(1, 2,
    // 3).
    lua_pushnumber(L, lua_gettop(L));
    return 1;
}
int RawThrows(lua_State*)
{
    // Nothing here catches the exception; turning it into a Lua error is left to the guard that
    // StaticBind puts around the function.
    throw std::runtime_error("raw failure");
}
int RawLuaError(lua_State* L)
{
    // luaL_error puts the caller's position before the text when the caller is Lua code. Here
    // pcall, a C function without lines, calls it directly, so m2 is the bare text.
    return luaL_error(L, "plain lua error");
}
int RawLuaxError(lua_State* L)
{
    luax_error(L, true, "positioned %d", 3);
}

// StaticBind and StaticClear both take this table, and clearing finds the globals by the names in
// it.
const LuaBinding::StaticBound kRawFunctions[] = {
    {"RawCount", RawCount},
    {"RawThrows", RawThrows},
    {"RawLuaError", RawLuaError},
    {"RawLuaxError", RawLuaxError},
};

TEST(LuaBinding, StaticTablesBindGuardedRawFunctions)
{
    auto config = ScriptState();
    LuaBinding::StaticBind(*config, kRawFunctions, std::size(kRawFunctions));
    ASSERT_TRUE(config->RunString("n = RawCount(1, 2, 3)\n"
                                  "ok1, m1 = pcall(RawThrows)\n"
                                  "ok2, m2 = pcall(RawLuaError)\n"
                                  "ok3, m3 = pcall(function()\n RawLuaxError() end)"));
    EXPECT_EQ(config->GetNumber("n"), 3);
    EXPECT_EQ(Global(*config, "m1"), "raw failure");
    EXPECT_EQ(Global(*config, "m2"), "plain lua error");
    // The call sits on the fifth line of the chunk, after three statements and the line that opens
    // the closure. The chunk is named by its first line, with dots for the rest.
    EXPECT_EQ(Global(*config, "m3"), "[string \"n = RawCount(1, 2, 3)...\"]:5: positioned 3");

    // A name the script has taken over must survive StaticClear, while the untouched entries
    // become nil.
    ASSERT_TRUE(config->RunString("RawCount = 'replaced'"));
    LuaBinding::StaticClear(*config, kRawFunctions, std::size(kRawFunctions));
    EXPECT_EQ(config->GetType("RawThrows"), LuaConfig::TypeNil);
    EXPECT_EQ(config->GetType("RawLuaError"), LuaConfig::TypeNil);
    EXPECT_EQ(Global(*config, "RawCount"), "replaced");
}

TEST(LuaBinding, LuaxErrorOutsideAGuard)
{
    auto config = ScriptState();
    lua_State* L = config->GetState();
    // A C function pushed directly (no guard): a plain Lua error.
    lua_pushcfunction(L, [](lua_State* state) -> int { luax_error(state, false, "unguarded %s", "error"); });
    // Pops the function pushed above, so the stack is level again before the script runs.
    lua_setglobal(L, "Unguarded");
    ASSERT_TRUE(config->RunString("ok, message = pcall(Unguarded)"));
    EXPECT_EQ(Global(*config, "message"), "unguarded error");

    // No script running: the C++ caller gets the exception.
    try {
        // The same function raises a Lua error while a script runs and throws a C++ exception when
        // none does, because there is then no protected call to receive a Lua error.
        luax_error(L, false, "no script %d", 1);
        FAIL() << "luax_error returned";
    } catch (const LuaBinding::Exception& error) {
        EXPECT_STREQ(error.what(), "no script 1");
    }
}

// The boolean binding shape of the debug library: one light-userdata upvalue.
int GetFlag(lua_State* L)
{
    // The upvalue is the address of the test's flag, so the getter reads the variable at the
    // moment of access.
    if (!lua_islightuserdata(L, lua_upvalueindex(1))) dbFatalf("LUA -- Invalid LuaBinding Var stack ");
    lua_pushboolean(L, *static_cast<bool*>(lua_touserdata(L, lua_upvalueindex(1))));
    return 1;
}
int SetFlag(lua_State* L)
{
    bool* flag = static_cast<bool*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The new value is on top of the stack. lua_isnumber also takes numeric strings, so '0' would
    // clear the flag, while 'x' reaches the throw and leaves the flag alone.
    if (lua_isboolean(L, -1))
        *flag = lua_toboolean(L, -1) != 0;
    else if (lua_isnumber(L, -1))
        *flag = lua_tonumber(L, -1) != 0;
    else
        throw LuaBinding::Exception("bound variable set to invalid value");
    return 0;
}

TEST(LuaBinding, BoundVariablesCallTheirFunctions)
{
    auto config = ScriptState();
    bool flag = false;
    // Getter and setter carry the same address, so an assignment shows in the next read. The flag
    // must live until the name is unbound.
    const LuaConfig::LuaFunc getter{GetFlag, 1, {&flag}};
    const LuaConfig::LuaFunc setter{SetFlag, 1, {&flag}};
    config->SetNumber("sd_flag", 99); // a raw global of the name gives way
    ASSERT_TRUE(config->BindVar("sd_flag", getter, setter));

    // The first read must give the flag's false and not the 99 set earlier.
    ASSERT_TRUE(config->RunString("before = sd_flag  sd_flag = true  other = 5"));
    EXPECT_FALSE(config->GetBoolean("before"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(config->GetNumber("other"), 5) << "other globals stay plain";
    // The number 0 is stored as false, and reading the name gives a boolean: the getter pushes the
    // variable, not the value that was assigned.
    ASSERT_TRUE(config->RunString("sd_flag = 0  after = sd_flag"));
    EXPECT_FALSE(flag);
    EXPECT_EQ(config->GetType("after"), LuaConfig::TypeBoolean);
    ASSERT_TRUE(config->RunString("ok, message = pcall(function() sd_flag = 'x' end)"));
    EXPECT_EQ(Global(*config, "message"), "bound variable set to invalid value");
    EXPECT_FALSE(flag);

    EXPECT_TRUE(config->UnbindVar("sd_flag"));
    // Nothing is bound under the name any more, so a second call reports false.
    EXPECT_FALSE(config->UnbindVar("sd_flag"));
    // Unbinding does not bring the old 99 back: the name is nil, and the assignment that follows
    // makes a plain global without touching the flag.
    ASSERT_TRUE(config->RunString("gone = sd_flag == nil  sd_flag = 'plain'"));
    EXPECT_TRUE(config->GetBoolean("gone"));
    EXPECT_FALSE(flag);

    // Someone else's metatable on the globals is left alone.
    auto other = ScriptState();
    ASSERT_TRUE(other->RunString("setmetatable(_G, {})"));
    db::CaptureSink capture;
    EXPECT_FALSE(other->BindVar("sd_flag", getter, setter));
    // A getter without a function is refused, even on a config that has bound a variable before.
    EXPECT_FALSE(config->BindVar("x", LuaConfig::LuaFunc{}, setter));
}

// --- Libraries -------------------------------------------------------------------

class CountingLibrary final : public LuaLibrary {
public:
    bool Register(LuaConfig& config) override
    {
        ++registered;
        // The handle is stored under its config, so clearing one state leaves the bindings of the
        // others in place.
        StoreLuaBindingObj(config,
                           LuaBinding::Obj(std::make_unique<TestBinding>(&config, "LibAdd", TestBinding::Kind::Add)));
        return true;
    }
    bool Unregister(LuaConfig& config) override
    {
        ++unregistered;
        ClearLuaBindingObj(config);
        return true;
    }
    // The counters tell a real registration from a repeated request that merely reports success.
    int registered = 0;
    int unregistered = 0;
};

// Added before main, as the game's libraries are.
struct StaticLibrary final : LuaLibrary {
    StaticLibrary() { LuaLibMan::AddLibrary("static_test_library", this); }
    // Removal needs the same name and object as the addition; the manager refuses another object
    // under that name.
    ~StaticLibrary() override { LuaLibMan::RemLibrary("static_test_library", this); }
    bool Register(LuaConfig&) override { return true; }
    bool Unregister(LuaConfig&) override { return true; }
};
StaticLibrary s_staticLibrary;

TEST(LuaLibraries, RegisterAndDeregisterThroughTheLibraryManager)
{
    EXPECT_EQ(LuaLibMan::FindLibrary("static_test_library"), &s_staticLibrary);

    CountingLibrary library;
    // A second object of the same type, used to show that a name belongs to the object that took
    // it first, both when adding and when removing.
    CountingLibrary impostor;
    ASSERT_TRUE(LuaLibMan::AddLibrary("counting", &library));
    EXPECT_TRUE(LuaLibMan::AddLibrary("counting", &library)) << "the same pair again is harmless";
    EXPECT_FALSE(LuaLibMan::AddLibrary("counting", &impostor));
    EXPECT_FALSE(LuaLibMan::RemLibrary("counting", &impostor));

    // The states are declared after the library and so are destroyed before it. That order matters
    // because a state that is still registered calls Unregister as it goes.
    auto first = ScriptState();
    auto second = ScriptState();
    EXPECT_TRUE(first->RegisterLibrary("counting"));
    EXPECT_TRUE(first->RegisterLibrary("counting"));
    EXPECT_TRUE(second->RegisterLibrary("counting"));
    // Three requests, two registrations: repeating one on the same state returns true without
    // calling Register again.
    EXPECT_EQ(library.registered, 2);
    EXPECT_EQ(library.GetStoredBindingCount(*first), 1u);
    ASSERT_TRUE(first->RunString("x = LibAdd(1, 2)"));
    EXPECT_EQ(first->GetNumber("x"), 3);

    EXPECT_TRUE(first->DeRegisterLibrary("counting"));
    EXPECT_FALSE(first->DeRegisterLibrary("counting"));
    // The refused second request must not reach Unregister, so the count stays at 1.
    EXPECT_EQ(library.unregistered, 1);
    EXPECT_EQ(library.GetStoredBindingCount(*first), 0u);
    EXPECT_EQ(first->GetType("LibAdd"), LuaConfig::TypeNil);
    EXPECT_EQ(second->GetType("LibAdd"), LuaConfig::TypeFunction) << "the other state keeps its binding";

    // A state destroyed while registered deregisters.
    second.reset();
    // Destroying the second state adds the other deregistration, after the explicit one on the
    // first state.
    EXPECT_EQ(library.unregistered, 2);

    db::CaptureSink capture;
    EXPECT_FALSE(first->RegisterLibrary("no_such_library"));
    EXPECT_TRUE(capture.Contains("LUA -- library 'no_such_library' is not known"));
    EXPECT_TRUE(LuaLibMan::RemLibrary("counting", &library));
    EXPECT_EQ(LuaLibMan::FindLibrary("counting"), nullptr);
}

TEST(LuaLibraries, StandardLibrariesOpenAndClose)
{
    // Each row has a chunk that runs only while the library is open, and the global table that
    // opening it creates.
    struct Case {
        const char* library;
        const char* use;
        const char* global;
    };
    const Case cases[] = {
        {STDLIB_MATH, "v = math.floor(2.5)", "math"},
        {STDLIB_STRING, "v = ('ab'):rep(2) .. string.upper('x')", "string"},
        {STDLIB_TABLE, "v = table.concat({ 'a', 'b' }, ',')", "table"},
        {STDLIB_IO, "v = type(io.write)", "io"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // A fresh state for each row keeps a library opened for one from helping the next.
        auto config = ScriptState();
        db::CaptureSink capture;
        EXPECT_FALSE(config->RunString(c.use));
        ASSERT_TRUE(config->RegisterLibrary(c.library));
        EXPECT_TRUE(config->RunString(c.use));
        EXPECT_EQ(config->GetType(c.global), LuaConfig::TypeTable);
        ASSERT_TRUE(config->DeRegisterLibrary(c.library));
        EXPECT_EQ(config->GetType(c.global), LuaConfig::TypeNil);
        // The chunk must fail again after deregistration, which shows that the library is really
        // out of reach and not just marked as closed.
        EXPECT_FALSE(config->RunString(c.use));
    }
}

TEST(LuaLibraries, TheDebuggerLibraryGivesATraceback)
{
    auto config = ScriptState();
    ASSERT_TRUE(config->RegisterLibrary(LUALIB_DEBUGGER));
    ASSERT_TRUE(config->RunString("function where()\n"
                                  "  return Debugger_Traceback('here')\n"
                                  "end\n"
                                  "text = where()"));
    EXPECT_EQ(Global(*config, "text"), "here\nstack traceback:\n"
                                       "\t[string \"function where()...\"]:2: in function 'where'\n"
                                       "\t[string \"function where()...\"]:4: in main chunk");
    db::CaptureSink capture;
    // This chunk is a single line, so its name is the whole text without dots, and the main chunk
    // is the one level listed.
    ASSERT_TRUE(config->RunString("Debugger_PrintTraceback()"));
    EXPECT_TRUE(capture.Contains("LUA -- stack traceback:\n\t[string \"Debugger_PrintTraceback()\"]:1: in main chunk"))
        << ::testing::PrintToString(capture.Texts());
    ASSERT_TRUE(config->DeRegisterLibrary(LUALIB_DEBUGGER));
    EXPECT_EQ(config->GetType("Debugger_Traceback"), LuaConfig::TypeNil);
}

TEST(GlobalLua, InitializeGetStateShutdown)
{
    // Holds only if no earlier test leaves the global state initialised, which is why this test
    // ends with Shutdown.
    EXPECT_FALSE(GlobalLua::IsInitialized());
    // Asking for the state too early is a fatal report; GetState does not create the state on
    // demand.
    EXPECT_THROW(GlobalLua::GetState(), db::FatalError);
    GlobalLua::Initialize();
    // The reference is kept so that its address can be compared after the second Initialize; it is
    // not used after Shutdown.
    LuaConfig& state = GlobalLua::GetState();
    GlobalLua::Initialize();
    EXPECT_EQ(&GlobalLua::GetState(), &state) << "a second Initialize keeps the state";
    // print and pairs must work before any library is registered on the global state.
    EXPECT_TRUE(state.RunString("ok = pcall(print, 'hello from the global state') and type(pairs) == 'function'"));
    EXPECT_TRUE(state.GetBoolean("ok"));
    EXPECT_TRUE(state.RegisterLibrary(STDLIB_MATH));
    GlobalLua::Shutdown();
    EXPECT_FALSE(GlobalLua::IsInitialized());
}

} // namespace
