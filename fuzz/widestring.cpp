// Wide-string arguments of script functions (Engine/Script/LuaTypedBinding.h):
// the bytes, as a script's string and as a wide-string table's text, are
// read into UTF-16, written back as a table and read again; both reads
// must agree and leave the stack as they found it. Malformed UTF-8 becomes
// U+FFFD; nothing may throw or read outside the text.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
#include <lua.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("");
    lua_State* L = config.GetState();
    using Wide = LuaBinding::ParmTraits<std::u16string>;
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    std::u16string first;
    if (!Wide::Pop(first, L, -1) || lua_gettop(L) != 1) std::abort();
    Wide::Push(L, first);
    std::u16string second;
    if (!Wide::Pop(second, L, -1) || lua_gettop(L) != 2 || second != first) std::abort();
    // The same bytes as the text of a marked table.
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_rawseti(L, 2, 1);
    std::u16string third;
    if (!Wide::Pop(third, L, 2) || lua_gettop(L) != 2 || third != first) std::abort();
    return 0;
}
