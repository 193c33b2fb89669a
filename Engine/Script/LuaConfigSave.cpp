#include "Engine/Script/LuaConfigSave.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaBudget.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaInternal.h"
#include "Engine/Win/Process.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// --- Loading -----------------------------------------------------------------

// The string library is out of a data file's reach while it runs: strings
// reach it through their metatable, which is set aside meanwhile and put
// back afterwards (the state may be a script state with string methods of
// its own). Both allocate, so they happen outside the file's budget.
class StringMethodsAside {
public:
    explicit StringMethodsAside(lua_State* state) : m_state(state)
    {
        lua_pushstring(state, "");
        if (lua_getmetatable(state, -1)) {
            m_stringMetatable = luaL_ref(state, LUA_REGISTRYINDEX);
            lua_pushnil(state);
            lua_setmetatable(state, -2);
        }
        lua_pop(state, 1);
    }

    ~StringMethodsAside()
    {
        if (m_stringMetatable == LUA_NOREF) return;
        lua_pushstring(m_state, "");
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_stringMetatable);
        lua_setmetatable(m_state, -2);
        lua_pop(m_state, 1);
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_stringMetatable);
    }

    StringMethodsAside(const StringMethodsAside&) = delete;
    StringMethodsAside& operator=(const StringMethodsAside&) = delete;

private:
    lua_State* m_state;
    int m_stringMetatable = LUA_NOREF;
};

// The file's limits as a budget of the state: its bytes on top of what the
// state holds now.
LuaConfig::Budget DataBudget(const LuaConfig& config, const LuaConfigSave::Limits& limits)
{
    LuaConfig::Budget budget;
    budget.instructions = limits.instructions;
    if (limits.bytes != 0) {
        const size_t held = config.GetStateData().bytesInUse;
        budget.bytes = held + limits.bytes < held ? SIZE_MAX : held + limits.bytes;
    }
    budget.time = limits.time;
    budget.what = "data file";
    return budget;
}

// Arguments: 1 the chunk's environment, 2 what the chunk returned, 3 the
// target table. Assigns (not raw: bound variables see it) every entry of 1
// and, when 2 is a table, of 2.
int CopyDataGlobals(lua_State* state)
{
    for (int source = 1; source <= 2; ++source) {
        if (!lua_istable(state, source)) continue;
        lua_pushnil(state);
        while (lua_next(state, source) != 0) {
            lua_pushvalue(state, -2);
            lua_insert(state, -2);
            lua_settable(state, 3);
        }
    }
    return 0;
}

bool FailLoad(LuaConfig& config, const std::string& chunkName, const std::string& reason)
{
    dbTracef("LUA -- Failed to load '%s': %s", chunkName.c_str(), reason.c_str());
    config.SetLastError(reason);
    return false;
}

bool ReadAll(ByteStream& stream, std::string& text)
{
    try {
        char block[64 * 1024];
        for (;;) {
            const size_t got = stream.Read(block, sizeof block);
            if (got == 0) break;
            text.append(block, got);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadChunk(LuaConfig& config, const std::string& text, const std::string& chunkName,
               const LuaConfigSave::Limits& limits)
{
    if (!text.empty() && text[0] == LUA_SIGNATURE[0])
        return FailLoad(config, chunkName, "precompiled chunks are not accepted");

    lua_State* L = config.GetState();
    const int base = lua_gettop(L);
    const std::string luaName = "=" + chunkName; // "=": the name is shown as it is
    lua_newtable(L);                             // the chunk's whole world, made before the budget holds

    // The budget holds for the compiling too: the lexer interns every
    // string of the text, which can take as long as running it.
    int status;
    std::string failure;
    {
        const StringMethodsAside aside(L);
        LuaBudgetScope budget(config, L, DataBudget(config, limits));
        status = luaL_loadbuffer(L, text.data(), text.size(), luaName.c_str()); // environment, chunk
        if (status == 0) {
            lua_pushvalue(L, -2);
            lua_setfenv(L, -2);
            status = lua_pcall(L, 0, 1, 0); // environment, returned value
        }
        budget.End();
        if (status != 0) failure = budget.Explain(lua_tostring(L, -1));
    }
    if (status != 0) {
        lua_settop(L, base);
        lua_gc(L, LUA_GCCOLLECT, 0); // whatever a runaway file built
        return FailLoad(config, chunkName, failure);
    }

    config.PushCurrentTable();
    std::string reason;
    const bool copied = LuaScript::ProtectedCall(L, CopyDataGlobals, 3, 0, reason);
    lua_settop(L, base);
    if (!copied)
        FailLoad(config, chunkName, reason);
    else
        config.SetLastError({});
    config.RethrowPendingFatal(); // a bound variable's setter may have reported one
    return copied;
}

// --- Saving ----------------------------------------------------------------------

bool IsIdentifier(const std::string& text)
{
    static const char* const kReserved[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                            "for", "function", "if",     "in",   "local",  "nil",   "not",
                                            "or",  "repeat",   "return", "then", "true",   "until", "while"};
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    for (const char* word : kReserved)
        if (text == word) return false;
    return true;
}

void AppendQuoted(std::string& out, const char* text, size_t length)
{
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\%03u", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

std::string NumberSource(double value)
{
    if (std::isnan(value)) return "0/0";
    if (std::isinf(value)) return value > 0 ? "1/0" : "-1/0";
    // The compiler folds a literal -0 into the chunk's constant 0 (and the
    // reverse): computed at run time instead, it keeps its sign.
    if (value == 0 && std::signbit(value)) return "1/(-1/0)";
    return LuaScript::FormatNumber(value);
}

class DataWriter {
public:
    DataWriter(lua_State* state, bool readable, bool positional)
        : m_state(state), m_readable(readable), m_positional(positional)
    {}

    // The table at tableIndex as a chunk of global assignments.
    bool WriteChunk(int tableIndex)
    {
        std::vector<Key> returned;
        for (const Key& key : SortedKeys(tableIndex)) {
            if (key.isNumber || !IsIdentifier(key.text)) {
                returned.push_back(key);
                continue;
            }
            PushKey(key);
            lua_rawget(m_state, tableIndex);
            if (Writable(lua_gettop(m_state), key)) {
                m_out += key.text;
                m_out += " = ";
                WriteValue(lua_gettop(m_state), 1);
                m_out += '\n';
            }
            lua_pop(m_state, 1);
        }
        if (!returned.empty() && !m_failed) {
            m_out += "return ";
            WriteTable(tableIndex, returned, 1);
            m_out += '\n';
        }
        return !m_failed;
    }

    const std::string& Text() const { return m_out; }
    const std::string& Error() const { return m_error; }

private:
    struct Key {
        bool isNumber;
        double number;
        std::string text;
    };

    // Every nesting level keeps its table on the Lua stack, which holds only
    // a few dozen slots unless asked for more: writing past it corrupts the
    // state's memory.
    bool StackRoom()
    {
        if (lua_checkstack(m_state, 3)) return true;
        if (!m_failed) m_error = "out of script stack space";
        m_failed = true;
        return false;
    }

    std::vector<Key> SortedKeys(int tableIndex)
    {
        std::vector<Key> keys;
        if (!StackRoom()) return keys;
        lua_pushnil(m_state);
        while (lua_next(m_state, tableIndex) != 0) {
            if (lua_type(m_state, -2) == LUA_TNUMBER) {
                keys.push_back({true, lua_tonumber(m_state, -2), {}});
            } else if (lua_type(m_state, -2) == LUA_TSTRING) {
                size_t length = 0;
                const char* text = lua_tolstring(m_state, -2, &length);
                keys.push_back({false, 0.0, std::string(text, length)});
            }
            lua_pop(m_state, 1);
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.isNumber != b.isNumber) return a.isNumber;
            return a.isNumber ? a.number < b.number : a.text < b.text;
        });
        return keys;
    }

    void PushKey(const Key& key)
    {
        if (key.isNumber)
            lua_pushnumber(m_state, key.number);
        else
            lua_pushlstring(m_state, key.text.data(), key.text.size());
    }

    std::string KeyName(const Key& key) const { return key.isNumber ? LuaScript::FormatNumber(key.number) : key.text; }

    bool OnPath(const void* table) const { return std::find(m_path.begin(), m_path.end(), table) != m_path.end(); }

    // Whether the value at index is written; traces a table left out for
    // containing itself.
    bool Writable(int index, const Key& key)
    {
        switch (lua_type(m_state, index)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
        case LUA_TBOOLEAN: return true;
        case LUA_TTABLE:
            if (!OnPath(lua_topointer(m_state, index))) return true;
            dbTracef("LUA -- SaveLua left out '%s': the table contains itself", KeyName(key).c_str());
            return false;
        default: return false;
        }
    }

    bool WritableQuiet(int index) const
    {
        const int type = lua_type(m_state, index);
        if (type == LUA_TTABLE) return !OnPath(lua_topointer(m_state, index));
        return type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TBOOLEAN;
    }

    void WriteValue(int index, int depth)
    {
        switch (lua_type(m_state, index)) {
        case LUA_TNUMBER: m_out += NumberSource(lua_tonumber(m_state, index)); break;
        case LUA_TBOOLEAN: m_out += lua_toboolean(m_state, index) ? "true" : "false"; break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(m_state, index, &length);
            AppendQuoted(m_out, text, length);
            break;
        }
        case LUA_TTABLE: WriteTable(index, SortedKeys(index), depth); break;
        default: m_out += "nil"; break; // not reached: callers test Writable
        }
    }

    void Indent(int depth) { m_out.append(static_cast<size_t>(depth), '\t'); }

    // The table at index with the given keys; depth is its nesting level
    // (1 for a table assigned at the top).
    void WriteTable(int index, const std::vector<Key>& keys, int depth)
    {
        if (depth > LuaConfigSave::kMaxSaveDepth) {
            if (!m_failed) m_error = "tables are nested too deeply to be read back";
            m_failed = true;
            return;
        }
        if (!StackRoom()) return;
        m_path.push_back(lua_topointer(m_state, index));

        // The run 1..n written as positional items comes first.
        int run = 0;
        if (m_positional) {
            for (;;) {
                lua_rawgeti(m_state, index, run + 1);
                const bool present = !lua_isnil(m_state, -1) && WritableQuiet(lua_gettop(m_state));
                lua_pop(m_state, 1);
                if (!present) break;
                ++run;
            }
        }

        bool any = false;
        auto beginEntry = [&]() {
            if (m_readable) {
                m_out += any ? ",\n" : "{\n";
                Indent(depth);
            } else {
                m_out += any ? ", " : "{ ";
            }
            any = true;
        };

        for (int i = 1; i <= run && !m_failed; ++i) {
            lua_rawgeti(m_state, index, i);
            beginEntry();
            WriteValue(lua_gettop(m_state), depth + 1);
            lua_pop(m_state, 1);
        }
        for (const Key& key : keys) {
            if (m_failed) break;
            if (key.isNumber && key.number >= 1 && key.number <= run && key.number == std::floor(key.number)) continue;
            PushKey(key);
            lua_rawget(m_state, index);
            const int value = lua_gettop(m_state);
            if (Writable(value, key)) {
                beginEntry();
                if (key.isNumber) {
                    m_out += '[';
                    m_out += NumberSource(key.number);
                    m_out += ']';
                } else if (IsIdentifier(key.text)) {
                    m_out += key.text;
                } else {
                    m_out += '[';
                    AppendQuoted(m_out, key.text.data(), key.text.size());
                    m_out += ']';
                }
                m_out += " = ";
                WriteValue(value, depth + 1);
            }
            lua_pop(m_state, 1);
        }

        if (!any) {
            m_out += "{}";
        } else if (m_readable) {
            m_out += ",\n";
            Indent(depth - 1);
            m_out += '}';
        } else {
            m_out += " }";
        }
        m_path.pop_back();
    }

    lua_State* m_state;
    bool m_readable;
    bool m_positional;
    std::string m_out;
    std::vector<const void*> m_path; // tables being written, outermost first
    bool m_failed = false;
    std::string m_error;
};

} // namespace

bool LuaConfigSave::LoadLua(LuaConfig& config, ByteStream& stream)
{
    return LoadLua(config, stream, Limits{});
}

bool LuaConfigSave::LoadLua(LuaConfig& config, ByteStream& stream, const Limits& limits)
{
    std::string chunkName = stream.GetStreamName();
    if (chunkName.empty()) chunkName = "stream";
    std::string text;
    if (!ReadAll(stream, text)) return FailLoad(config, chunkName, "the stream could not be read");
    return LoadChunk(config, text, chunkName, limits);
}

bool LuaConfigSave::SaveLua(LuaConfig& config, bool readable, bool positionalArrays, ByteStream& stream)
{
    lua_State* L = config.GetState();
    const int base = lua_gettop(L);
    config.PushCurrentTable();
    DataWriter writer(L, readable, positionalArrays);
    const bool written = writer.WriteChunk(lua_gettop(L));
    lua_settop(L, base);
    if (!written) {
        dbTracef("LUA -- SaveLua of '%s' failed: %s", config.GetName().c_str(), writer.Error().c_str());
        return false;
    }
    const std::string& text = writer.Text();
    size_t moved = 0;
    try {
        moved = stream.Write(text.data(), text.size());
    } catch (const std::exception& error) {
        dbTracef("LUA -- SaveLua of '%s' failed: %s", config.GetName().c_str(), error.what());
        return false;
    }
    if (moved != text.size()) {
        dbTracef("LUA -- SaveLua of '%s' failed: %u of %u bytes written", config.GetName().c_str(),
                 static_cast<unsigned>(moved), static_cast<unsigned>(text.size()));
        return false;
    }
    return true;
}

bool LuaConfigSave::LoadLua(LuaConfig& config, const char* path)
{
    if (path == nullptr) return FailLoad(config, "(null)", "no path");
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return FailLoad(config, path, "the file cannot be opened");
    return LoadLua(config, *stream);
}

bool LuaConfigSave::SaveLua(LuaConfig& config, bool readable, bool positionalArrays, const char* path,
                            std::string* reason)
{
    auto fail = [reason](const char* line, const char* target, const std::string& why) {
        dbTracef(line, target, why.c_str());
        if (reason != nullptr) *reason = why;
        return false;
    };
    if (path == nullptr) {
        if (reason != nullptr) *reason = "no path";
        return false;
    }
    RamStream text;
    if (!SaveLua(config, readable, positionalArrays, text)) {
        if (reason != nullptr) *reason = "the data cannot be written as Lua";
        return false;
    }
    const size_t size = text.GetSize();

    // Saved data (profiles, campaign states) must survive a failed write: on
    // disk, the text goes to a temporary file that then replaces the old one.
    std::string target = path;
    std::string why;
    const bool onDisk = FilePath::ConvertFromAlias(target, FilePath::Mode_Write);
    if (onDisk) {
        // On disk: AtomicWrite resolves the path the same way.
        const AtomicWrite::Result saved = AtomicWrite::WriteFile(path, text.GetData(), size);
        if (saved) return true;
        if (saved.failed != AtomicWrite::Step::Create)
            return fail("LUA -- SaveLua cannot write '%s': %s", path, saved.Reason());
        // Why the file on disk could not be made, whatever the other
        // sources say below.
        why = saved.Reason();
    }

    // A source that is not a folder on disk: write through it directly.
    errno = 0;
    ByteStreamProxy out = FilePath::OpenStream(path, FilePath::Mode_Write);
    if (!out) {
        if (!onDisk) why = errno != 0 ? Win::ErrorText(errno) : std::string("no source of the path takes files");
        return fail("LUA -- SaveLua cannot open '%s': %s", path, why);
    }
    bool written = false;
    errno = 0;
    try {
        written = out->Write(text.GetData(), size) == size && out->Flush();
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        return fail("LUA -- SaveLua cannot write '%s': %s", path,
                    errno != 0 ? Win::ErrorText(errno) : std::string("the stream took not every byte"));
    }
    return true;
}
