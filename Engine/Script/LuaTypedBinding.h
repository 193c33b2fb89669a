#pragma once
// Typed bindings: plain C++ functions called from Lua, with their arguments
// read and their results pushed according to their C++ types.
//
// Only the sources that bind functions include this header (it carries the
// templates); LuaBinding.h, which every library header pulls in, stays free
// of them. Neither includes the Lua headers.
//
// Call of a typed binding, in this order:
//   1. the argument count must equal the function's (CheckArgs), else
//      "Invalid number of arguments in call to '<name>': <n> expected,
//      <given> given";
//   2. arguments 1..n are read in order by ParmTraits<T>::Pop; the first that
//      does not convert ends the call with "Invalid parameter <i> in call to
//      '<name>': <type> expected" (ParmTraits<T>::kTypeName);
//   3. the function runs (nothing runs after a failed check);
//   4. its result, if any, is pushed by ParmTraits<R>::Push;
//   5. unless the stack grew by exactly the result count (0 or 1), "Invalid
//      stack on return: ...".
// Every failure is a LuaBinding::Exception, which ends the calling script
// with its text (see LuaBinding.h); a function may throw one itself.
//
// Readers (Pop) and writers (Push) of this library; other libraries may add
// ParmTraits specialisations for their own types (type name "unknown"):
//   bool           a boolean as it is, a number as true when not 0; nothing
//                  else (not even a numeric string)              "bool"
//   float, double  a number or a numeric string                  "float", "double"
//   int            a number (or numeric string) whose truncation to a 32-bit
//                  integer differs from it by at most 2^-52       "int"
//   unsigned int   the same, for 0 .. 2^32 - 1                    "unsigned int"
//   long           the same range as int                          "long"
//   unsigned long  the same range as unsigned int                 "unsigned long"
//   const char*    a string or a number (as its text); Lua's own text, valid
//                  while the argument is on the stack; a null result pushes
//                  nil                                            "const char*"
//   std::string    as const char*, embedded zeros kept            "std::string"
//   std::vector<std::string>   results only: an array table {s1, s2, ...}
//   std::u16string a wide string: a string or number as UTF-8 text, or a
//                  wide-string table (below)                      "std::wstring"
//   LuaConfig::RefTable  a table, held by reference for the call  "LuaConfig::RefTable"
//
// Wide-string tables. Wide text crosses into Lua as a table carrying UTF-8
// text: its element 1 is the text and its metatable's field "metatype" is
// exactly "wstring". The reader takes such a table's element 1 when it is a
// string or a number (anything else carries no text and fails the read) and
// leaves the stack as it found it on every path; malformed UTF-8 becomes
// U+FFFD. The writer pushes a new table of that form.
//
// Binding functions:
//   - a library's functions are a constant table of LuaBinding::Function
//     entries, bound per state by BindFunctions (or by a StaticLuaLibrary)
//     and released with LuaLibrary::ClearLuaBindingObj;
//   - MakeObj binds one std::function (a lambda, a member function and its
//     object) and returns the handle; BindVoidFn a plain function without
//     arguments or result;
//   - BindVariable binds a global variable to a C++ variable.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"

struct lua_State;

namespace LuaBinding {

// --- Readers and writers ------------------------------------------------------

// Pop(value, state, index) -> bool: reads the value at index into value,
// false (value untouched) when it does not convert. Push(state, value).
template <class T>
struct ParmTraits; // only the specialisations exist

template <>
struct ParmTraits<bool> {
    static constexpr const char* kTypeName = "bool";
    static bool Pop(bool& value, lua_State* state, int index);
    static void Push(lua_State* state, bool value);
};

template <>
struct ParmTraits<float> {
    static constexpr const char* kTypeName = "float";
    static bool Pop(float& value, lua_State* state, int index);
    static void Push(lua_State* state, float value);
};

template <>
struct ParmTraits<double> {
    static constexpr const char* kTypeName = "double";
    static bool Pop(double& value, lua_State* state, int index);
    static void Push(lua_State* state, double value);
};

template <>
struct ParmTraits<int> {
    static constexpr const char* kTypeName = "int";
    static bool Pop(int& value, lua_State* state, int index);
    static void Push(lua_State* state, int value);
};

template <>
struct ParmTraits<unsigned int> {
    static constexpr const char* kTypeName = "unsigned int";
    static bool Pop(unsigned int& value, lua_State* state, int index);
    static void Push(lua_State* state, unsigned int value);
};

// Read like int (a 32-bit range: scripts were written for a 32-bit long).
template <>
struct ParmTraits<long> {
    static constexpr const char* kTypeName = "long";
    static bool Pop(long& value, lua_State* state, int index);
    static void Push(lua_State* state, long value);
};

// Read like unsigned int (0 .. 2^32 - 1).
template <>
struct ParmTraits<unsigned long> {
    static constexpr const char* kTypeName = "unsigned long";
    static bool Pop(unsigned long& value, lua_State* state, int index);
    static void Push(lua_State* state, unsigned long value);
};

template <>
struct ParmTraits<const char*> {
    static constexpr const char* kTypeName = "const char*";
    static bool Pop(const char*& value, lua_State* state, int index);
    static void Push(lua_State* state, const char* value);
};

template <>
struct ParmTraits<std::string> {
    static constexpr const char* kTypeName = "std::string";
    static bool Pop(std::string& value, lua_State* state, int index);
    static void Push(lua_State* state, const std::string& value);
};

template <>
struct ParmTraits<std::u16string> {
    static constexpr const char* kTypeName = "std::wstring";
    static bool Pop(std::u16string& value, lua_State* state, int index);
    static void Push(lua_State* state, const std::u16string& value);
};

template <>
struct ParmTraits<LuaConfig::RefTable> {
    static constexpr const char* kTypeName = "LuaConfig::RefTable";
    static bool Pop(LuaConfig::RefTable& value, lua_State* state, int index);
};

template <>
struct ParmTraits<std::vector<std::string>> {
    static void Push(lua_State* state, const std::vector<std::string>& values);
};

// The type a parameter or result is read or pushed as.
template <class T>
using ParmType = std::remove_cvref_t<T>;

// Argument index (from 1) of a call of function, or the invalid-parameter
// error.
template <class T>
T ReadArg(lua_State* state, int index, const char* function)
{
    T value{};
    if (!ParmTraits<T>::Pop(value, state, index)) {
        Exception::ThrowInvalidParameters(index, ParmTraits<T>::kTypeName, function);
    }
    return value;
}

namespace Detail {
int StackTop(lua_State* state);
// Throws the invalid-stack error unless the top is before + results.
void CheckStackOnReturn(lua_State* state, int before, int results);
} // namespace Detail

// --- The typed wrapper ----------------------------------------------------------

template <class Signature>
class ObjInternal;

template <class Result, class... Args>
class ObjInternal<Result(Args...)> final : public ObjInternalBase {
public:
    using Function = std::function<Result(Args...)>;

    ObjInternal(LuaConfig* config, const char* name, Function function)
        : ObjInternalBase(config, name), m_function(std::move(function))
    {}

    int Call(lua_State* state) override
    {
        CheckArgs(state, static_cast<int>(sizeof...(Args)));
        return Run(state, std::index_sequence_for<Args...>());
    }

private:
    static constexpr int kResultCount = std::is_void_v<Result> ? 0 : 1;

    template <size_t... Index>
    int Run(lua_State* state, std::index_sequence<Index...>)
    {
        // A braced list reads the arguments in order: the first failure is
        // the one reported.
        std::tuple<ParmType<Args>...> values{
            ReadArg<ParmType<Args>>(state, static_cast<int>(Index) + 1, FunctionName())...};
        const int before = Detail::StackTop(state);
        if constexpr (std::is_void_v<Result>) {
            std::apply(m_function, values);
        } else {
            ParmTraits<ParmType<Result>>::Push(state, std::apply(m_function, values));
        }
        Detail::CheckStackOnReturn(state, before, kResultCount);
        return kResultCount;
    }

    Function m_function;
};

// The wrappers by argument count: the argument types, then the result type.
template <class R>
using ObjInternal0 = ObjInternal<R()>;
template <class A1, class R>
using ObjInternal1 = ObjInternal<R(A1)>;
template <class A1, class A2, class R>
using ObjInternal2 = ObjInternal<R(A1, A2)>;
template <class A1, class A2, class A3, class R>
using ObjInternal3 = ObjInternal<R(A1, A2, A3)>;
template <class A1, class A2, class A3, class A4, class R>
using ObjInternal4 = ObjInternal<R(A1, A2, A3, A4)>;
template <class A1, class A2, class A3, class A4, class A5, class R>
using ObjInternal5 = ObjInternal<R(A1, A2, A3, A4, A5)>;
template <class A1, class A2, class A3, class A4, class A5, class A6, class R>
using ObjInternal6 = ObjInternal<R(A1, A2, A3, A4, A5, A6)>;

// Makes name a global function of config calling function; the binding
// lasts as long as the handle (and its copies).
template <class Signature>
Obj MakeObj(LuaConfig& config, const char* name, std::function<Signature> function)
{
    return Obj(std::make_unique<ObjInternal<Signature>>(&config, name, std::move(function)));
}

// Makes name a global function of config that calls a plain function
// without arguments or result (a developer command such as
// "blueprint_dump"); function is not null. Called with arguments, the
// script ends with the count error and the function does not run.
inline Obj BindVoidFn(LuaConfig& config, const char* name, void (*function)())
{
    return MakeObj<void()>(config, name, std::function<void()>(function));
}

// --- Tables of functions --------------------------------------------------------

// One entry of a library's constant table: the Lua name and a plain
// function, whose signature picks the readers and the writer.
class Function {
public:
    template <class Result, class... Args>
    Function(const char* name, Result (*function)(Args...))
        : m_name(name), m_function(reinterpret_cast<Erased>(function)), m_make(&Make<Result, Args...>)
    {}

    const char* GetName() const { return m_name; }
    // Binds the function in config (see MakeObj).
    Obj MakeObj(LuaConfig& config) const { return m_make(config, m_name, m_function); }

private:
    // Any function pointer type converts to this one and back unchanged.
    using Erased = void (*)();

    template <class Result, class... Args>
    static Obj Make(LuaConfig& config, const char* name, Erased function)
    {
        return LuaBinding::MakeObj<Result(Args...)>(config, name, reinterpret_cast<Result (*)(Args...)>(function));
    }

    const char* m_name;
    Erased m_function;
    Obj (*m_make)(LuaConfig&, const char*, Erased);
};

// Binds every entry of the table in config, in table order, and keeps the
// bindings in library (LuaLibrary::StoreLuaBindingObj) until
// ClearLuaBindingObj(config) removes them again.
void BindFunctions(LuaLibrary& library, LuaConfig& config, const Function* table, size_t count);

template <size_t Count>
void BindFunctions(LuaLibrary& library, LuaConfig& config, const Function (&table)[Count])
{
    BindFunctions(library, config, table, Count);
}

// --- Bound variables ------------------------------------------------------------

namespace Detail {
// The variable a bound variable's getter or setter works on (its first
// upvalue, a light userdata); a fatal report when there is none.
void* BoundVariable(lua_State* state);

template <class T>
int GetVariable(lua_State* state)
{
    ParmTraits<T>::Push(state, *static_cast<const T*>(BoundVariable(state)));
    return 1;
}

template <class T>
int SetVariable(lua_State* state)
{
    T* variable = static_cast<T*>(BoundVariable(state));
    T value{};
    if (!ParmTraits<T>::Pop(value, state, -1)) throw Exception("bound variable set to invalid value");
    *variable = value;
    return 0;
}
} // namespace Detail

// Binds the global name of config to *variable (LuaConfig::BindVar):
// reading it gives the variable's value, assigning converts the new value
// with ParmTraits<T>::Pop; a value that does not convert is a script error
// ("bound variable set to invalid value") and leaves the variable alone.
// The variable must outlive the binding (LuaConfig::UnbindVar ends it).
template <class T>
bool BindVariable(LuaConfig& config, const char* name, T* variable)
{
    static_assert(!std::is_pointer_v<T>, "a bound variable holds its value, not Lua's text");
    LuaConfig::LuaFunc getter;
    getter.function = &Detail::GetVariable<T>;
    getter.upvalueCount = 1;
    getter.upvalues[0] = variable;
    LuaConfig::LuaFunc setter = getter;
    setter.function = &Detail::SetVariable<T>;
    return config.BindVar(name, getter, setter);
}

} // namespace LuaBinding
