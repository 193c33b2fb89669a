// Typed bindings: argument readers and result writers, the call protocol,
// function tables in libraries, bound variables.
#include "Engine/Script/LuaTypedBinding.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Script/tests/ScriptTestUtil.h"
#include "Engine/Script/StaticLuaLibrary.h"

extern "C" {
#include <lua.h>
#include <lualib.h>
}

namespace {

// Covers typed bindings from a C++ signature to a Lua function and back. The echo functions return
// their argument, so one script call passes through the argument reader and then the result writer
// of a type. kEchoFunctions lists them under their script names, and a StaticLuaLibrary offers
// that table to states that register it by name. TypedBindingTest prepares such a state for its
// tests; the others build their own states to follow libraries and bound variables from binding to
// removal. Failures are read back through RunString and GetLastError.
bool EchoBool(bool value)
{
    return value;
}
float EchoFloat(float value)
{
    return value;
}
double EchoDouble(double value)
{
    return value;
}
int EchoInt(int value)
{
    return value;
}
unsigned int EchoUnsigned(unsigned int value)
{
    return value;
}
// Hands back the very pointer it received, so the Lua string behind it has to stay alive until the
// result has been pushed.
const char* EchoText(const char* value)
{
    return value;
}
std::string EchoString(const std::string& value)
{
    return value;
}
long EchoLong(long value)
{
    return value;
}
unsigned long EchoUnsignedLong(unsigned long value)
{
    return value;
}
// The UTF-16 units of the text read, joined by commas (hex).
std::string WideUnits(const std::u16string& value)
{
    std::string units;
    for (const char16_t unit : value) {
        // The comma goes in front of each unit but the first, so the units 68 and e9 give "68,e9"
        // and an empty text gives an empty string.
        if (!units.empty()) units += ',';
        char text[8];
        // The largest unit, ffff, takes four digits and a null, which fits the eight bytes.
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(unit));
        units += text;
    }
    return units;
}
std::u16string EchoWide(const std::u16string& value)
{
    return value;
}
// The number of entries of the table passed.
int CountTableEntries(LuaConfig::RefTable table)
{
    // The function receives no config, so it finds the one that owns the state carried by the
    // table reference.
    LuaConfig* config = LuaConfig::GetLC(table.GetState());
    int count = 0;
    // The referenced table is entered like a named one, and the pop below has to match it, or the
    // script's config would be left one level too deep.
    config->PushTable(table);
    for (auto it = config->IterateBegin(); it != config->IterateEnd(); ++it) ++count;
    config->PopTable();
    return count;
}

const LuaBinding::Function kEchoFunctions[] = {
    {"echo_bool", &EchoBool},     {"echo_float", &EchoFloat},       {"echo_double", &EchoDouble},
    {"echo_int", &EchoInt},       {"echo_unsigned", &EchoUnsigned}, {"echo_text", &EchoText},
    {"echo_string", &EchoString}, {"echo_long", &EchoLong},         {"echo_ulong", &EchoUnsignedLong},
    {"wide_units", &WideUnits},   {"echo_wide", &EchoWide},         {"count_entries", &CountTableEntries},
};

// A state with the echo functions bound through a library.
class TypedBindingTest : public ::testing::Test {
protected:
    // Registration looks the library up by its name, which works because the fixture's members are
    // constructed before SetUp runs.
    void SetUp() override { ASSERT_TRUE(config->RegisterLibrary("typed_echo")); }

    // Declared before config and therefore destroyed after it: the state goes first, while the
    // library still exists.
    StaticLuaLibrary library{"typed_echo", kEchoFunctions};
    std::unique_ptr<LuaConfig> config = ScriptState();
};

TEST_F(TypedBindingTest, ArgumentsConvertByTheirTypeOrEndTheScript)
{
    struct Case {
        const char* call;
        const char* result; // tostring of the echoed value; null: the call fails
        const char* error;  // the expected type text when it fails
    };
    // Some results need arithmetic. 0.1 narrowed to float and printed with Lua's 14 digits reads
    // 0.10000000149012. 0.1 + 0.2 - 0.3 leaves about 5.6e-17, under the tolerance of 2^-52 (about
    // 2.2e-16), and passes as 0, while 1e-15 is over it and is refused. NaN differs from zero and
    // so is a true boolean. A byte that is not valid UTF-8 reads as the replacement character
    // fffd, and the metatype is compared over its full length, so a trailing zero byte already
    // spoils the match.
    const Case cases[] = {
        // A boolean, or a number as non-zero; nothing else.
        {"echo_bool(true)", "true", nullptr},
        {"echo_bool(false)", "false", nullptr},
        {"echo_bool(0)", "false", nullptr},
        {"echo_bool(-3)", "true", nullptr},
        {"echo_bool(0/0)", "true", nullptr},
        {"echo_bool('1')", nullptr, "bool"},
        {"echo_bool('on')", nullptr, "bool"},
        {"echo_bool(nil)", nullptr, "bool"},
        {"echo_bool({})", nullptr, "bool"},
        // Numbers and numeric strings; float narrows to single precision.
        {"echo_float(2.5)", "2.5", nullptr},
        {"echo_float(' 0.5 ')", "0.5", nullptr},
        {"echo_float(0.1)", "0.10000000149012", nullptr},
        {"echo_float(true)", nullptr, "float"},
        {"echo_float('loud')", nullptr, "float"},
        {"echo_float(nil)", nullptr, "float"},
        {"echo_double(0.1)", "0.1", nullptr},
        {"echo_double({})", nullptr, "double"},
        // Whole numbers of the 32-bit range only.
        {"echo_int(3)", "3", nullptr},
        {"echo_int(3.0)", "3", nullptr},
        {"echo_int('3')", "3", nullptr},
        {"echo_int(-2)", "-2", nullptr},
        {"echo_int(0.1 + 0.2 - 0.3)", "0", nullptr}, // off by less than 2^-52
        {"echo_int(1e-15)", nullptr, "int"},
        {"echo_int(2147483647)", "2147483647", nullptr},
        {"echo_int(-2147483648)", "-2147483648", nullptr},
        {"echo_int(2.5)", nullptr, "int"},
        {"echo_int(-0.5)", nullptr, "int"},
        {"echo_int(2147483648)", nullptr, "int"},
        {"echo_int(-2147483649)", nullptr, "int"},
        {"echo_int(0/0)", nullptr, "int"},
        {"echo_int(1/0)", nullptr, "int"},
        {"echo_int('x')", nullptr, "int"},
        {"echo_unsigned(7)", "7", nullptr},
        {"echo_unsigned(4294967295)", "4294967295", nullptr},
        {"echo_unsigned(-1)", nullptr, "unsigned int"},
        {"echo_unsigned(4294967296)", nullptr, "unsigned int"},
        {"echo_unsigned(1.5)", nullptr, "unsigned int"},
        {"echo_long(-2.0)", "-2", nullptr},
        {"echo_long('7')", "7", nullptr},
        {"echo_long(2.5)", nullptr, "long"},
        {"echo_long(nil)", nullptr, "long"},
        {"echo_ulong(4294967295)", "4294967295", nullptr},
        {"echo_ulong(-1)", nullptr, "unsigned long"},
        {"echo_ulong(4294967296)", nullptr, "unsigned long"},
        {"echo_ulong(-0.5)", nullptr, "unsigned long"},
        {"echo_ulong(false)", nullptr, "unsigned long"},
        // Wide text: strings, numbers and tables marked "wstring".
        {"wide_units('h\\195\\169')", "68,e9", nullptr},
        {"wide_units(12)", "31,32", nullptr},
        {"wide_units('\\240\\159\\152\\128')", "d83d,de00", nullptr},
        {"wide_units('\\255')", "fffd", nullptr},
        {"wide_units(setmetatable({'ab'}, {metatype = 'wstring'}))", "61,62", nullptr},
        {"wide_units(setmetatable({5}, {metatype = 'wstring'}))", "35", nullptr},
        {"wide_units(echo_wide('round'))", "72,6f,75,6e,64", nullptr},
        {"wide_units({'ab'})", nullptr, "std::wstring"},
        {"wide_units(setmetatable({'ab'}, {metatype = 'wstrings'}))", nullptr, "std::wstring"},
        {"wide_units(setmetatable({'ab'}, {metatype = 'wstring\\0'}))", nullptr, "std::wstring"},
        {"wide_units(setmetatable({'ab'}, {}))", nullptr, "std::wstring"},
        {"wide_units(setmetatable({{}}, {metatype = 'wstring'}))", nullptr, "std::wstring"},
        {"wide_units(setmetatable({}, {metatype = 'wstring'}))", nullptr, "std::wstring"},
        {"wide_units(true)", nullptr, "std::wstring"},
        {"wide_units(nil)", nullptr, "std::wstring"},
        // Tables by reference.
        {"count_entries({1, 2, x = 3})", "3", nullptr},
        {"count_entries({})", "0", nullptr},
        {"count_entries('t')", nullptr, "LuaConfig::RefTable"},
        {"count_entries(nil)", nullptr, "LuaConfig::RefTable"},
        // Strings, and numbers as their text.
        {"echo_text('abc')", "abc", nullptr},
        {"echo_text(5)", "5", nullptr},
        {"echo_text({})", nullptr, "const char*"},
        {"echo_text(nil)", nullptr, "const char*"},
        {"echo_text(true)", nullptr, "const char*"},
        {"#echo_string('a\\0b')", "3", nullptr},
        {"echo_string(2.5)", "2.5", nullptr},
        {"echo_string(false)", nullptr, "std::string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // tostring turns the results of different types into text, so one string comparison serves
        // the whole table. With "#" in front of the call it is the length that is compared, which
        // shows that an embedded zero survives.
        const std::string script = std::string("r = tostring(") + c.call + ")";
        if (c.result != nullptr) {
            ASSERT_TRUE(config->RunString(script.c_str(), false)) << config->GetLastError();
            EXPECT_EQ(Global(*config, "r"), c.result);
            continue;
        }
        EXPECT_FALSE(config->RunString(script.c_str(), false));
        // The function name is the text before the first parenthesis: "echo_int(2.5)" gives
        // "echo_int", the name the error message has to quote.
        const std::string function(c.call, std::string(c.call).find('('));
        EXPECT_EQ(config->GetLastError(),
                  "Invalid parameter 1 in call to '" + function + "': " + c.error + " expected");
        EXPECT_EQ(lua_gettop(config->GetState()), 0);
    }
}

TEST_F(TypedBindingTest, WideStringReadsLeaveTheStackAsTheyFoundIt)
{
    lua_State* L = config->GetState();
    // Mixes values that are read with values that are refused, since an early way out is where a
    // reader could leave something on the stack.
    const char* values[] = {
        "'text'",
        "{'x'}",
        "setmetatable({'x'}, {metatype = 'wstring'})",
        "setmetatable({'x'}, {metatype = 'other'})",
        "setmetatable({{}}, {metatype = 'wstring'})",
        "setmetatable({'x'}, {metatype = {}})",
        "nil",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(config->RunString((std::string("v = ") + value).c_str(), false));
        // The nil underneath is a guard: a reader that pops one value too many would take it away
        // or change the height.
        lua_pushnil(L);
        lua_getglobal(L, "v");
        std::u16string text;
        // Both indices mean the same slot while the height is 2. A negative index shifts as soon
        // as the reader pushes something, so it is tried separately.
        for (const int index : {2, -1}) {
            // The result is not checked, because some of the values are meant to be refused; only
            // the stack counts here.
            LuaBinding::ParmTraits<std::u16string>::Pop(text, L, index);
            EXPECT_EQ(lua_gettop(L), 2);
            EXPECT_EQ(lua_type(L, 1), LUA_TNIL);
        }
        lua_settop(L, 0);
    }
    // A number argument stays a number.
    lua_pushnumber(L, 7);
    std::u16string text;
    ASSERT_TRUE(LuaBinding::ParmTraits<std::u16string>::Pop(text, L, 1));
    EXPECT_EQ(text, u"7");
    // lua_tolstring turns a number into a string in its own stack slot, so the reader must not
    // apply it directly to the caller's argument.
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER);
    lua_settop(L, 0);
}

TEST_F(TypedBindingTest, ATableReferenceLetsGoOfItsTableWithItsLastCopy)
{
    lua_State* L = config->GetState();
    ASSERT_TRUE(config->RunString("t = {a = 1}", false));
    lua_getglobal(L, "t");
    LuaConfig::RefTable table = LuaConfig::CreateRefTable(L, -1);
    // The global t still holds the table, so the table itself lives on throughout; the checks
    // below follow the registry slot that the reference owns.
    lua_settop(L, 0);
    ASSERT_TRUE(table.IsValid());
    // The slot number is kept so that the registry can be inspected after the reference objects
    // are gone.
    const int ref = table.GetRef();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
    lua_settop(L, 0);
    {
        LuaConfig::RefTable copy = table;
        // Dropping the first reference must not free the slot while copy still uses it, which the
        // push below proves by reading a.
        table = LuaConfig::RefTable();
        ASSERT_TRUE(config->PushTable(copy));
        EXPECT_EQ(config->GetNumber("a"), 1);
        ASSERT_TRUE(config->PopTable());
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // Asks only that the slot holds no table: one freed through luaL_unref contains a number of
    // the free list and not nil.
    EXPECT_NE(lua_type(L, -1), LUA_TTABLE) << "released with the last copy";
    lua_settop(L, 0);

    // An empty reference, one of another state and one outliving its state
    // enter nothing and harm nothing.
    EXPECT_FALSE(config->PushTable(LuaConfig::RefTable()));
    // A refused reference still opens a level, just as a refused name does, so the caller pops in
    // either case.
    EXPECT_TRUE(config->PopTable());
    auto other = ScriptState();
    lua_newtable(other->GetState());
    LuaConfig::RefTable foreign = LuaConfig::CreateRefTable(other->GetState(), 1);
    EXPECT_FALSE(config->PushTable(foreign));
    EXPECT_TRUE(config->PopTable());
    // The state is destroyed while foreign still refers to it, so that the assignment below lets
    // go of a reference whose state no longer exists.
    other.reset();
    foreign = LuaConfig::RefTable(); // its state is gone: nothing to release
    EXPECT_EQ(config->GetTableDepth(), 0u);
}

TEST_F(TypedBindingTest, ResultsArePushedByTheirTypes)
{
    LuaBinding::Obj none = LuaBinding::MakeObj<void()>(*config, "none", [] {});
    // A null text pointer has to arrive as nil, and it still counts as one result, unlike the
    // result of a void function.
    LuaBinding::Obj nullText = LuaBinding::MakeObj<const char*()>(*config, "null_text", [] { return nullptr; });
    LuaBinding::Obj lines = LuaBinding::MakeObj<std::vector<std::string>(int)>(
        *config, "lines", [](int count) { return std::vector<std::string>(static_cast<size_t>(count), "x"); });
    struct Case {
        const char* call;
        int count;        // values the call gives
        const char* type; // Lua type of the first
    };
    const Case cases[] = {
        {"none()", 0, "nil"},
        {"echo_bool(1)", 1, "boolean"},
        {"echo_int('4')", 1, "number"},
        {"echo_unsigned(4294967295)", 1, "number"},
        {"echo_float(1)", 1, "number"},
        {"echo_text(12)", 1, "string"},
        {"echo_string('')", 1, "string"},
        {"null_text()", 1, "nil"},
        {"lines(2)", 1, "table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // select('#') counts every value the call gives. The extra parentheses around the second
        // call cut it to exactly one value, so none() yields nil there, where type() without an
        // argument would raise an error.
        const std::string script = std::string("n = select('#', ") + c.call + ")  t = type((" + c.call + "))";
        ASSERT_TRUE(config->RunString(script.c_str(), false)) << config->GetLastError();
        EXPECT_EQ(config->GetNumber("n"), c.count);
        EXPECT_EQ(Global(*config, "t"), c.type);
    }
    // An empty vector must arrive as an empty table; with nil instead, the length operator would
    // fail the script.
    ASSERT_TRUE(config->RunString("t = lines(3)  n = #t  first = t[1]  empty = #lines(0)", false));
    EXPECT_EQ(config->GetNumber("n"), 3);
    EXPECT_EQ(Global(*config, "first"), "x");
    EXPECT_EQ(config->GetNumber("empty"), 0);
}

TEST_F(TypedBindingTest, CountAndTypesAreCheckedInOrderBeforeTheCall)
{
    struct Call {
        int number;
        // Keeps its own copy of the text, since the pointer passed to record belongs to Lua and
        // need not last beyond the call.
        std::string text;
        bool flag;
    };
    std::vector<Call> calls;
    LuaBinding::Obj record = LuaBinding::MakeObj<void(int, const char*, bool)>(
        *config, "record", [&calls](int number, const char* text, bool flag) {
            calls.push_back({number, text, flag});
        });
    lua_State* L = config->GetState();
    // Leaves a stray nil under its result, to show that the stack height is checked after the
    // call.
    LuaBinding::Obj extraPush = LuaBinding::MakeObj<int(int)>(*config, "extra_push", [L](int value) {
        lua_pushnil(L);
        return value;
    });
    // Removes its own argument from the stack, the opposite imbalance of extra_push.
    LuaBinding::Obj pops = LuaBinding::MakeObj<void(int)>(*config, "pops", [L](int) { lua_pop(L, 1); });
    // A C++ exception thrown inside a bound function has to reach the script as an ordinary Lua
    // error with the formatted text.
    LuaBinding::Obj fails = LuaBinding::MakeObj<int(const char*)>(
        *config, "fails", [](const char* what) -> int { LuaBinding::Exception::ThrowMessage("cannot %s", what); });

    // The second call needs a conversion for each argument: '2' becomes 2, 3 becomes "3" and 0
    // becomes false.
    ASSERT_TRUE(config->RunString("record(1, 'a', true) record('2', 3, 0)", false)) << config->GetLastError();
    // Fatal on a mismatch, because calls[1] is read next.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].number, 2);
    EXPECT_EQ(calls[1].text, "3");
    EXPECT_FALSE(calls[1].flag);

    struct Case {
        const char* call;
        const char* error;
    };
    // The count is checked before the types, and the types from left to right, so record(1.5, {},
    // nil) names parameter 1 only. The stack figures can be followed by hand: extra_push(1) starts
    // with top 1, the stray nil makes 2 and the result 3, where 2 would be right; pops(1) starts
    // at 1 and ends at 0, where 1 would be right.
    const Case cases[] = {
        {"record()", "Invalid number of arguments in call to 'record': 3 expected, 0 given"},
        {"record(1, 'a')", "Invalid number of arguments in call to 'record': 3 expected, 2 given"},
        {"record(1, 'a', true, 4)", "Invalid number of arguments in call to 'record': 3 expected, 4 given"},
        {"record(1, {}, true)", "Invalid parameter 2 in call to 'record': const char* expected"},
        {"record(1, 'a', 'yes')", "Invalid parameter 3 in call to 'record': bool expected"},
        {"record(1.5, {}, nil)", "Invalid parameter 1 in call to 'record': int expected"},
        {"extra_push(1)", "Invalid stack on return: top 1 before the call, 1 result(s) expected, top 3 after"},
        {"pops(1)", "Invalid stack on return: top 1 before the call, 0 result(s) expected, top 0 after"},
        {"fails('fly')", "cannot fly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(config->RunString(c.call, false));
        EXPECT_EQ(config->GetLastError(), c.error);
        // A failed call must leave the stack empty, or the heights quoted for the next case would
        // be off.
        EXPECT_EQ(lua_gettop(L), 0);
    }
    EXPECT_EQ(calls.size(), 2u) << "no call after a failed check";
}

// Kept outside the test because a plain function pointer cannot capture a local counter.
int g_voidCalls = 0;
void CountVoidCall()
{
    ++g_voidCalls;
}

TEST_F(TypedBindingTest, APlainVoidFunctionIsBoundForTheLifeOfItsHandle)
{
    // The counter outlives a single run of the test, so it starts again from zero here.
    g_voidCalls = 0;
    {
        LuaBinding::Obj bound = LuaBinding::BindVoidFn(*config, "count_call", CountVoidCall);
        ASSERT_TRUE(config->RunString("count_call() count_call()", false)) << config->GetLastError();
        EXPECT_EQ(g_voidCalls, 2);
        EXPECT_FALSE(config->RunString("count_call(1)", false));
        EXPECT_EQ(config->GetLastError(), "Invalid number of arguments in call to 'count_call': 0 expected, 1 given");
        // The call with a surplus argument was refused before the function was entered, so the
        // count stays at 2.
        EXPECT_EQ(g_voidCalls, 2);
    }
    // Leaving the block destroyed the handle, and the global name went with it.
    EXPECT_EQ(config->GetType("count_call"), LuaConfig::TypeNil);
}

TEST(TypedBindingLibrary, RegisteringBindsTheTableAndDeregisteringRemovesIt)
{
    auto first = ScriptState();
    auto second = ScriptState();
    {
        // Constructing the library makes it findable by name and destroying it takes it off again,
        // so the block decides how long both states can use it.
        StaticLuaLibrary library("typed_table", kEchoFunctions);
        ASSERT_EQ(LuaLibMan::FindLibrary("typed_table"), &library);
        ASSERT_TRUE(first->RegisterLibrary("typed_table"));
        ASSERT_TRUE(second->RegisterLibrary("typed_table"));
        // Each entry of the table becomes one stored binding, and the count is kept for each state
        // separately.
        EXPECT_EQ(library.GetStoredBindingCount(*first), std::size(kEchoFunctions));
        for (const LuaBinding::Function& function : kEchoFunctions) {
            EXPECT_EQ(first->GetType(function.GetName()), LuaConfig::TypeFunction) << function.GetName();
        }

        // A global the script replaced is not the library's to remove.
        ASSERT_TRUE(first->RunString("echo_int = 5", false));
        ASSERT_TRUE(first->DeRegisterLibrary("typed_table"));
        // Nothing stays stored for this state, although one of the globals was left alone because
        // the script had replaced it.
        EXPECT_EQ(library.GetStoredBindingCount(*first), 0u);
        EXPECT_EQ(first->GetNumber("echo_int"), 5);
        EXPECT_EQ(first->GetType("echo_text"), LuaConfig::TypeNil);
        ASSERT_TRUE(second->RunString("r = echo_int(6)", false)) << "the other state keeps its functions";
        EXPECT_EQ(second->GetNumber("r"), 6);

        // Registering again binds afresh.
        ASSERT_TRUE(first->RegisterLibrary("typed_table"));
        ASSERT_TRUE(first->RunString("r = echo_text('again')", false));
        EXPECT_EQ(Global(*first, "r"), "again");
    }
    EXPECT_EQ(LuaLibMan::FindLibrary("typed_table"), nullptr);
    // second never deregistered the library; the destructor of the library has to clear the states
    // still using it.
    EXPECT_EQ(second->GetType("echo_int"), LuaConfig::TypeNil) << "the library's bindings went with it";
}

TEST(TypedBindingVariable, AssignmentsConvertOrAreRefused)
{
    auto config = ScriptState();
    // config is declared before the variables and so outlives them, which is why the test unbinds
    // both names before it ends.
    int number = 1;
    bool flag = false;
    // The binding works on the address: a script that reads or assigns the name reads or writes
    // this variable.
    ASSERT_TRUE(LuaBinding::BindVariable(*config, "bound_number", &number));
    ASSERT_TRUE(LuaBinding::BindVariable(*config, "bound_flag", &flag));
    ASSERT_TRUE(config->RunString("r = bound_number", false));
    EXPECT_EQ(config->GetNumber("r"), 1);

    struct Case {
        const char* script;
        bool accepted;
        int number;
        bool flag;
    };
    // The cases build on each other. The number and flag columns give both variables after the
    // assignment, so a refused one repeats the values of the row before, such as 4 after the
    // attempt with 2.5.
    const Case cases[] = {
        {"bound_number = 3", true, 3, false},    {"bound_number = '4'", true, 4, false},
        {"bound_number = 2.5", false, 4, false}, {"bound_number = nil", false, 4, false},
        {"bound_flag = 1", true, 4, true},       {"bound_flag = false", true, 4, false},
        {"bound_flag = 'yes'", false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(config->RunString(c.script, false), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(config->GetLastError(), "bound variable set to invalid value");
        }
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(flag, c.flag);
        // Reads both names back through Lua as well, so that a refused value cannot linger on the
        // script side while the C++ variable is correct.
        ASSERT_TRUE(config->RunString("n = bound_number  f = bound_flag", false));
        EXPECT_EQ(config->GetNumber("n"), c.number);
        // Even after an assignment of 1 the script gets a boolean back, since the value is pushed
        // by the type of the variable.
        EXPECT_EQ(config->GetType("f"), LuaConfig::TypeBoolean);
        EXPECT_EQ(config->GetBoolean("f"), c.flag);
    }

    ASSERT_TRUE(config->UnbindVar("bound_number"));
    // The name is an ordinary global again: a text the binding would have refused is accepted, and
    // number keeps its 4.
    ASSERT_TRUE(config->RunString("bound_number = 'plain'", false));
    EXPECT_EQ(number, 4);
    ASSERT_TRUE(config->UnbindVar("bound_flag"));
}

} // namespace
