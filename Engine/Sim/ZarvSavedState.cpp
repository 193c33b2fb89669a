/*
 * Turns a Lua value into tagged bytes and back, and writes and reads those bytes together with the
 * rule list as one chunk. Saving runs EncodeValue on a live Lua value, whose result can be kept in
 * variables for Write. Loading runs Read, which passes the bytes through CheckValue before keeping
 * them, so that PushValue can later rebuild the value. Checking and pushing share one Decoder
 * walk, with and without a Lua state, so the two agree on what is well formed. Refused values cost
 * an error line and are left out, whereas broken bytes throw.
 */
#include "Engine/Sim/ZarvSavedState.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/ZarvEventSystem.h"

namespace {

constexpr const char* kBadState = "Invalid mission-script state";

// These numbers are stored in saved games, so changing one makes existing saves unreadable. Zero
// is no tag and is rejected on reading.
enum Tag : uint8_t { kFalse = 1, kTrue = 2, kNumber = 3, kString = 4, kTable = 5 };

void PutU32(std::string& out, uint32_t value)
{
    // Shifting gives the same little-endian bytes on any host: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutU64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Where a refused value sits, for the error line ("MissionState.a[2]").
std::string KeyText(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        // Cut to 64 bytes so that a huge key cannot flood the error log; only the message is
        // shortened, not the saved key.
        return "." + std::string(text, std::min<size_t>(length, 64));
    }
    case LUA_TNUMBER: {
        char text[40];
        // lua_tonumber leaves the key on the stack a number. lua_tolstring would turn it into a
        // string in place and break the lua_next walk in Table.
        snprintf(text, sizeof(text), "[%.17g]", lua_tonumber(L, index));
        return text;
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "[true]" : "[false]";
    default: return "[?]";
    }
}

// Value and Table call each other down through nested tables. The where path grows by one key per
// level, so an error line names the exact spot, such as MissionState.a[2].
class Encoder {
public:
    Encoder(lua_State* state, std::vector<std::string>& errors) : m_state(state), m_errors(errors) {}

    // Appends the value at `index` (absolute) to `out`; false (nothing
    // appended) when it is refused.
    bool Value(int index, const std::string& where, std::string& out)
    {
        lua_State* L = m_state;
        switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: out.push_back(static_cast<char>(lua_toboolean(L, index) ? kTrue : kFalse)); return true;
        case LUA_TNUMBER:
            out.push_back(static_cast<char>(kNumber));
            // The raw bits are kept, so infinities, negative zero and fractions come back exactly.
            PutU64(out, std::bit_cast<uint64_t>(static_cast<double>(lua_tonumber(L, index))));
            return true;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            // The length is stored in 32 bits. The test comes before the tag is written, so a
            // refusal leaves the output untouched.
            if (length > UINT32_MAX) return Refuse(where, "is too long");
            out.push_back(static_cast<char>(kString));
            PutU32(out, static_cast<uint32_t>(length));
            out.append(text, length);
            return true;
        }
        case LUA_TTABLE: return Table(index, where, out);
        case LUA_TFUNCTION: return Refuse(where, "is a function");
        case LUA_TUSERDATA:
        case LUA_TLIGHTUSERDATA: return Refuse(where, "is userdata");
        case LUA_TTHREAD: return Refuse(where, "is a coroutine");
        // Reached only for the outermost value, for instance when the global is not set, since
        // lua_next yields no nil values.
        default: return Refuse(where, "is nil");
        }
    }

private:
    struct Entry {
        int rank = 0; // booleans, numbers, strings
        double number = 0;
        std::string text;
        std::string bytes; // key and value encoded
    };

    bool Refuse(const std::string& where, const char* why)
    {
        m_errors.push_back("Zarv Error -- save: " + where + " " + why + ", not kept");
        return false;
    }

    bool Table(int index, const std::string& where, std::string& out)
    {
        lua_State* L = m_state;
        // m_path holds just the tables enclosing this one, so meeting the pointer there means a
        // cycle, while a table shared by two siblings passes.
        const void* self = lua_topointer(L, index);
        // Identity only: addresses never reach the saved bytes.
        if (std::find(m_path.begin(), m_path.end(), self) != m_path.end()) return Refuse(where, "is a cycle");
        // The outermost table finds the path empty, so 32 nested tables pass and the 33rd is
        // refused. Decoder counts depth the same way, so what is written here can be read again.
        if (m_path.size() >= ZarvSavedState::kMaxDepth) return Refuse(where, "is nested too deep");
        if (!lua_checkstack(L, 4)) return Refuse(where, "is nested too deep");
        m_path.push_back(self);
        std::vector<Entry> entries;
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            // Absolute positions, because the nested calls push onto the same stack and would
            // shift relative ones.
            const int key = lua_gettop(L) - 1;
            const int value = key + 1;
            const std::string at = where + KeyText(L, key);
            Entry entry;
            const int keyType = lua_type(L, key);
            bool plainKey = true;
            if (keyType == LUA_TBOOLEAN) {
                entry.rank = 0;
                entry.number = lua_toboolean(L, key);
            } else if (keyType == LUA_TNUMBER) {
                entry.rank = 1;
                entry.number = lua_tonumber(L, key);
            } else if (keyType == LUA_TSTRING) {
                entry.rank = 2;
                size_t length = 0;
                const char* text = lua_tolstring(L, key, &length); // a string already: the walk is safe
                entry.text.assign(text, length);
            } else {
                plainKey = false;
                Refuse(at, "has a key that is not a boolean, number or string");
            }
            // Key and value go into the entry's own buffer. If either is refused the whole entry
            // is dropped, so no key is saved without its value.
            if (plainKey && Value(key, at, entry.bytes) && Value(value, at, entry.bytes))
                entries.push_back(std::move(entry));
            // Pops the value only; lua_next needs the key to find the next entry.
            lua_pop(L, 1);
        }
        m_path.pop_back();
        // lua_next gives no fixed order. Keys within a table are distinct and cannot be NaN, so
        // this comparison has no ties and the result is fully determined.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.rank != b.rank) return a.rank < b.rank;
            if (a.rank == 2) return a.text < b.text;
            return a.number < b.number;
        });
        // Written after the walk because the count covers only the entries kept. A table holding
        // just x = true takes 12 bytes: tag 1, count 4, key 6, value 1.
        out.push_back(static_cast<char>(kTable));
        PutU32(out, static_cast<uint32_t>(entries.size()));
        for (const Entry& entry : entries) out += entry.bytes;
        return true;
    }

    lua_State* m_state;
    std::vector<std::string>& m_errors;
    std::vector<const void*> m_path; // the tables being walked
};

// Reads a value; pushes it when given a state. Throws on broken bytes.
class Decoder {
public:
    Decoder(std::string_view bytes, lua_State* state) : m_bytes(bytes), m_state(state) {}

    // Leaves exactly one value on the stack when there is a state. The key flag bars what cannot
    // be a key in this format, namely tables and NaN, which Lua itself rejects as an index.
    void Value(uint32_t depth, bool key)
    {
        const uint8_t tag = U8();
        switch (tag) {
        case kFalse:
        case kTrue:
            if (m_state) lua_pushboolean(m_state, tag == kTrue);
            return;
        case kNumber: {
            const double number = std::bit_cast<double>(U64());
            if (key && std::isnan(number)) Chunky::ThrowBadData(kBadState);
            if (m_state) lua_pushnumber(m_state, number);
            return;
        }
        case kString: {
            const uint32_t length = U32();
            // Compared with the bytes left before m_at moves, so a false length cannot lead past
            // the end.
            if (length > Left()) Chunky::ThrowBadData(kBadState);
            if (m_state) lua_pushlstring(m_state, m_bytes.data() + m_at, length);
            m_at += length;
            return;
        }
        case kTable: {
            if (key || depth >= ZarvSavedState::kMaxDepth) Chunky::ThrowBadData(kBadState);
            const uint32_t count = U32();
            // With 10 bytes left, at most 5 entries can follow, so an absurd count fails before
            // the loop starts.
            if (count > Left() / 2) Chunky::ThrowBadData(kBadState); // an entry is at least two tags
            if (m_state) {
                lua_checkstack(m_state, 4);
                lua_createtable(m_state, 0, 0);
            }
            for (uint32_t i = 0; i < count; ++i) {
                Value(depth + 1, true);
                Value(depth + 1, false);
                // The stack holds table, key, value here; rawset pops the last two and leaves the
                // table on top for the next entry. A repeated key overwrites the earlier one.
                if (m_state) lua_rawset(m_state, -3);
            }
            return;
        }
        default: Chunky::ThrowBadData(kBadState);
        }
    }

    size_t Left() const { return m_bytes.size() - m_at; }

private:
    uint8_t U8()
    {
        if (Left() < 1) Chunky::ThrowBadData(kBadState);
        return static_cast<uint8_t>(m_bytes[m_at++]);
    }
    uint32_t U32()
    {
        if (Left() < 4) Chunky::ThrowBadData(kBadState);
        uint32_t value = 0;
        // The cast through uint8_t matters where char is signed: a byte of 0xFF would otherwise
        // widen to 0xFFFFFFFF and spoil the higher bytes.
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_at++])) << (8 * i);
        return value;
    }
    uint64_t U64()
    {
        if (Left() < 8) Chunky::ThrowBadData(kBadState);
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(m_bytes[m_at++])) << (8 * i);
        return value;
    }

    std::string_view m_bytes;
    size_t m_at = 0;
    lua_State* m_state;
};

} // namespace

uint32_t ZarvSavedState::ChunkID()
{
    return Chunky::MakeID("ZSCR");
}

// Field order and widths must match Read; a change to either needs a new chunk version.
void ZarvSavedState::Write(Chunky& chunky) const
{
    chunky.WriteDataChunk(ChunkID(), 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(rules.size()));
    for (const ZarvSavedRule& rule : rules) {
        out.WriteString(rule.function);
        out.Write(rule.interval);
        out.Write(rule.countdown);
    }
    out.Write(static_cast<uint32_t>(variables.size()));
    out.WriteArray(reinterpret_cast<const uint8_t*>(variables.data()), variables.size());
    chunky.PopChunk();
}

void ZarvSavedState::Read(Chunky& chunky)
{
    chunky.ReadDataChunk(ChunkID(), 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Filled aside and moved into this object last, so a throw on the way leaves the current
    // content alone.
    ZarvSavedState loaded;
    // 12 bytes is a rule with an empty name: the name length, interval and countdown at 4 each.
    for (uint32_t i = 0, count = Chunky::ReadCount(in, 12, kBadState); i < count; ++i) {
        ZarvSavedRule rule;
        in.ReadString(rule.function);
        rule.interval = in.ReadUInt32();
        rule.countdown = in.ReadUInt32();
        // With an interval of 8, countdowns 1 to 8 pass, while 0 and 9 throw.
        if (rule.interval < 1 || rule.interval > ZarvEventSystem::kMaxIntervalFrames || rule.countdown < 1 ||
            rule.countdown > rule.interval)
            Chunky::ThrowBadData(kBadState);
        loaded.rules.push_back(std::move(rule));
    }
    loaded.variables.resize(Chunky::ReadCount(in, 1, kBadState));
    in.ReadArray(reinterpret_cast<uint8_t*>(loaded.variables.data()), loaded.variables.size());
    CheckValue(loaded.variables);
    chunky.PopChunk();
    *this = std::move(loaded);
}

std::string ZarvSavedState::EncodeValue(lua_State* state, int index, std::vector<std::string>& errors)
{
    // Makes a relative index absolute, as Table needs: -1 with five values on the stack becomes 5.
    // Pseudo-indices, from LUA_REGISTRYINDEX down, are left as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
    std::string out;
    // The result can be ignored, since a refusal appends nothing and the empty string then stands
    // for no value.
    Encoder(state, errors).Value(index, kTableName, out);
    return out;
}

void ZarvSavedState::CheckValue(std::string_view bytes)
{
    if (bytes.empty()) return;
    // Without a state the walk only validates and touches no Lua stack.
    Decoder decoder(bytes, nullptr);
    decoder.Value(0, false);
    if (decoder.Left() != 0) Chunky::ThrowBadData(kBadState);
}

void ZarvSavedState::PushValue(lua_State* state, std::string_view bytes)
{
    if (bytes.empty()) {
        lua_pushnil(state);
        return;
    }
    // Unchecked bytes could throw halfway and leave half-built tables on the Lua stack, hence the
    // need for CheckValue first.
    Decoder(bytes, state).Value(0, false);
}
