/*
 * Holds what mission scripts work with: named groups of entity and squad ids, markers, zones,
 * variables and the Lua state the scripts run in. LoadScript collects paths, and StartScript runs
 * them once and then either restores a loaded script state or calls the init function. The Lua
 * state is made on first use and carries the world's pointer in its registry, where SimScriptWorld
 * finds it again. Saving writes each part as a chunk of its own. Loading reads a chunk into local
 * values first and replaces the members at the end, so that a read that throws leaves the old
 * content in place.
 */
#include "Engine/Sim/Zarv.h"

#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"

extern "C" {
#include <lua.h>
}

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr const char* kBadCount = "Invalid script state count";
// As the event system cuts the errors of rules and events.
constexpr size_t kMaxInitErrorText = 480;

template <class Group>
void SaveIdGroups(Chunky& chunky, uint32_t id, const std::map<std::string, Group>& groups)
{
    // The layout is the group count, then for each group its name, its id count and its ids;
    // LoadIdGroups must read in the same order. The map gives the names sorted, so the order in
    // which groups were made does not show in the data.
    chunky.WriteDataChunk(id, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(groups.size()));
    for (const auto& [name, group] : groups) {
        const std::vector<uint32_t>& ids = group.GetIds();
        out.WriteString(name);
        out.Write(static_cast<uint32_t>(ids.size()));
        out.WriteArray(ids.data(), ids.size());
    }
    chunky.PopChunk();
}

template <class Group>
void LoadIdGroups(Chunky& chunky, uint32_t id, std::map<std::string, Group>& groups)
{
    chunky.ReadDataChunk(id, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::map<std::string, Group> loaded;
    for (uint32_t i = 0, count = Chunky::ReadCount(in, 8, kBadCount); i < count; ++i) {
        std::string name;
        in.ReadString(name);
        std::vector<uint32_t> ids(Chunky::ReadCount(in, 4, kBadCount));
        in.ReadArray(ids.data(), ids.size());
        // A name that comes twice keeps its last group, and the group's constructor drops repeated
        // ids.
        loaded.insert_or_assign(name, Group(name, std::move(ids)));
    }
    groups = std::move(loaded);
    chunky.PopChunk();
}

} // namespace

ScriptGroup::ScriptGroup(std::string name, std::vector<uint32_t> ids) : m_name(std::move(name))
{
    // Files and callers may name a member twice; the group holds it once.
    m_ids.reserve(ids.size());
    // Keeps first mentions in their order: 4, 2, 4 becomes 4, 2. Add searches the list built so
    // far, so the cost grows with the square of the size.
    for (uint32_t member : ids) Add(member);
}

bool ScriptGroup::Exists(uint32_t id) const
{
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

bool ScriptGroup::Add(uint32_t id)
{
    if (Exists(id)) return false;
    m_ids.push_back(id);
    return true;
}

// Looks the ids up at the time of the call; those without an entity are skipped but stay in the
// group.
std::vector<Entity*> EGroup::GetSpawned(const World& world) const
{
    std::vector<Entity*> spawned;
    for (uint32_t id : GetIds()) {
        if (Entity* entity = world.GetEntity(id)) spawned.push_back(entity);
    }
    return spawned;
}

std::vector<Squad*> SGroup::GetSpawned(const World& world) const
{
    std::vector<Squad*> spawned;
    for (uint32_t id : GetIds()) {
        if (Squad* squad = world.GetSquad(id)) spawned.push_back(squad);
    }
    return spawned;
}

// A squad counts as despawned while the world still holds it but it has no members. An id without
// any squad is in neither this list nor GetSpawned's.
std::vector<Squad*> SGroup::GetDeSpawned(const World& world) const
{
    std::vector<Squad*> despawned;
    for (uint32_t id : GetIds()) {
        Squad* squad = world.GetSquad(id);
        if (squad && squad->GetEntities().empty()) despawned.push_back(squad);
    }
    return despawned;
}

void EGroupManager::SetGroup(const std::string& name, std::vector<uint32_t> entityIds)
{
    m_groups.insert_or_assign(name, EGroup(name, std::move(entityIds)));
}
EGroup* EGroupManager::Find(const std::string& name)
{
    const auto found = m_groups.find(name);
    return found == m_groups.end() ? nullptr : &found->second;
}
// Makes an empty group when the name is missing. The reference outlives the adding of other
// groups, as map nodes do not move, but not a Load, which replaces the map.
EGroup& EGroupManager::Obtain(const std::string& name)
{
    return m_groups.try_emplace(name, name).first->second;
}
void SGroupManager::SetGroup(const std::string& name, std::vector<uint32_t> squadIds)
{
    m_groups.insert_or_assign(name, SGroup(name, std::move(squadIds)));
}
SGroup* SGroupManager::Find(const std::string& name)
{
    const auto found = m_groups.find(name);
    return found == m_groups.end() ? nullptr : &found->second;
}
SGroup& SGroupManager::Obtain(const std::string& name)
{
    return m_groups.try_emplace(name, name).first->second;
}

void EGroupManager::Save(Chunky& chunky) const
{
    SaveIdGroups(chunky, Chunky::MakeID("EGRP"), m_groups);
}
void EGroupManager::Load(Chunky& chunky)
{
    LoadIdGroups(chunky, Chunky::MakeID("EGRP"), m_groups);
}
void SGroupManager::Save(Chunky& chunky) const
{
    SaveIdGroups(chunky, Chunky::MakeID("SGRP"), m_groups);
}
void SGroupManager::Load(Chunky& chunky)
{
    LoadIdGroups(chunky, Chunky::MakeID("SGRP"), m_groups);
}

void MarkerManager::SaveMarkers(Chunky& chunky) const
{
    chunky.WriteDataChunk(Chunky::MakeID("MRKS"), 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(m_markers.size()));
    for (const auto& [name, point] : m_markers) {
        out.WriteString(name);
        out.Write(point.x);
        out.Write(point.y);
        out.Write(point.z);
    }
    chunky.PopChunk();
}

void MarkerManager::LoadMarkers(Chunky& chunky, bool merge)
{
    chunky.ReadDataChunk(Chunky::MakeID("MRKS"), 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::map<std::string, MarkerPoint> loaded;
    // Merging starts from the present markers, and those in the file win where names agree.
    // Otherwise markers that the file lacks are gone after the load.
    if (merge) loaded = m_markers;
    for (uint32_t i = 0, count = Chunky::ReadCount(in, 16, kBadCount); i < count; ++i) {
        std::string name;
        in.ReadString(name);
        MarkerPoint point;
        point.x = in.ReadFloat();
        point.y = in.ReadFloat();
        point.z = in.ReadFloat();
        loaded[name] = point;
    }
    m_markers = std::move(loaded);
    chunky.PopChunk();
}

const MarkerPoint* MarkerManager::FindAnyMarkerFromName(const std::string& name) const
{
    const auto found = m_markers.find(name);
    return found == m_markers.end() ? nullptr : &found->second;
}

namespace {

// Version 1 holds the named circles; version 2 adds the rectangles, their
// next id and their flags.
constexpr uint32_t kZoneChunkVersion = 2;

bool IsOrderedRect(const ZoneManager::RectZone& zone)
{
    // A NaN fails both tests; an infinite corner spans no real ground.
    return std::isfinite(zone.fromX) && std::isfinite(zone.fromZ) && std::isfinite(zone.toX) &&
           std::isfinite(zone.toZ) && zone.toX > zone.fromX && zone.toZ > zone.fromZ;
}

bool AreasOverlap(const ZoneManager::RectZone& a, const ZoneManager::RectZone& b)
{
    // The tests are strict: 0 to 10 and 10 to 20 share an edge and do not overlap.
    return a.fromX < b.toX && b.fromX < a.toX && a.fromZ < b.toZ && b.fromZ < a.toZ;
}

} // namespace

// Returns the new id, or 0 when the zone is refused. The first corner must hold the smaller x and
// z, as the corners are not swapped; y is ignored.
uint32_t ZoneManager::AddZone(const MarkerPoint& from, const MarkerPoint& to, uint32_t flags)
{
    const RectZone zone{from.x, from.z, to.x, to.z, flags};
    if (!IsOrderedRect(zone)) return 0;
    if ((flags & kNoBuildFlag) != 0) {
        // Two zones with the no-build flag may not overlap, while a zone without it may lie over
        // any other.
        for (const auto& [id, other] : m_rects) {
            if ((other.flags & kNoBuildFlag) != 0 && AreasOverlap(zone, other)) return 0;
        }
    }
    // Ids go up from 1 and pass over 0 and those still in use when they
    // wrap (a loaded file may start them anywhere).
    while (m_nextId == 0 || m_rects.count(m_nextId) != 0) ++m_nextId;
    const uint32_t id = m_nextId++;
    m_rects.emplace(id, zone);
    return id;
}

// Returns false for an unknown id. m_nextId does not step back, so the removed id is not handed
// out again at once.
bool ZoneManager::RemoveZone(uint32_t id)
{
    return m_rects.erase(id) != 0;
}

bool ZoneManager::IsInZone(float x, float z, uint32_t flags) const
{
    for (const auto& [id, zone] : m_rects) {
        // A zone must carry all the bits asked for: asking for 3 fails on a zone with 1, and
        // asking for 0 accepts any zone. Edges count as inside, so a point on a shared edge lies
        // in both zones.
        if ((zone.flags & flags) == flags && x >= zone.fromX && x <= zone.toX && z >= zone.fromZ && z <= zone.toZ)
            return true;
    }
    return false;
}

void ZoneManager::Save(Chunky& chunky) const
{
    chunky.WriteDataChunk(Chunky::MakeID("ZONS"), kZoneChunkVersion);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(m_zones.size()));
    for (const auto& [name, zone] : m_zones) {
        out.WriteString(name);
        out.Write(zone.x);
        out.Write(zone.z);
        out.Write(zone.radius);
    }
    // Kept so that numbering goes on after a load from where it was.
    out.Write(m_nextId);
    out.Write(static_cast<uint32_t>(m_rects.size()));
    for (const auto& [id, zone] : m_rects) {
        out.Write(id);
        out.Write(zone.fromX);
        out.Write(zone.fromZ);
        out.Write(zone.toX);
        out.Write(zone.toZ);
        out.Write(zone.flags);
    }
    chunky.PopChunk();
}

void ZoneManager::Load(Chunky& chunky)
{
    const uint32_t version = chunky.ReadDataChunk(Chunky::MakeID("ZONS"), kZoneChunkVersion).GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::map<std::string, Zone> loaded;
    for (uint32_t i = 0, count = Chunky::ReadCount(in, 16, kBadCount); i < count; ++i) {
        std::string name;
        in.ReadString(name);
        Zone zone;
        zone.x = in.ReadFloat();
        zone.z = in.ReadFloat();
        zone.radius = in.ReadFloat();
        loaded[name] = zone;
    }
    std::map<uint32_t, RectZone> rects;
    uint32_t nextId = 1;
    // A version 1 chunk stops after the circles, so the rectangles end up empty and ids start
    // again from 1.
    if (version >= 2) {
        nextId = in.ReadUInt32();
        // 24 is the size of one record: the id, four floats and the flags, four bytes each.
        for (uint32_t i = 0, count = Chunky::ReadCount(in, 24, kBadCount); i < count; ++i) {
            const uint32_t id = in.ReadUInt32();
            RectZone zone;
            zone.fromX = in.ReadFloat();
            zone.fromZ = in.ReadFloat();
            zone.toX = in.ReadFloat();
            zone.toZ = in.ReadFloat();
            zone.flags = in.ReadUInt32();
            // What AddZone never makes is not taken from a file either.
            if (id == 0 || !IsOrderedRect(zone) || !rects.emplace(id, zone).second)
                Chunky::ThrowBadData("Invalid script zone");
        }
    }
    m_zones = std::move(loaded);
    m_rects = std::move(rects);
    m_nextId = nextId;
    chunky.PopChunk();
}

// Writes the integer variables, then the script's rules and its table of saved values. Errors met
// on the way are collected and logged after the write, so they do not stop the save.
void Zarv::Save(Chunky& chunky)
{
    chunky.WriteDataChunk(Chunky::MakeID("ZVAR"), 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(m_variables.size()));
    for (const auto& [name, value] : m_variables) {
        out.WriteString(name);
        out.Write(value);
    }
    chunky.PopChunk();

    if (!m_started || !m_state) {
        // Nothing ran yet: what a load brought goes on unchanged.
        m_savedScript.Write(chunky);
        return;
    }
    ZarvSavedState saved;
    std::vector<std::string> errors;
    saved.rules = m_events.SaveRules(errors);
    lua_State* L = m_state->GetState();
    lua_pushstring(L, ZarvSavedState::kTableName);
    // Raw access, so that a metatable on the globals cannot run script code in the middle of a
    // save.
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isnil(L, -1)) saved.variables = ZarvSavedState::EncodeValue(L, -1, errors);
    lua_pop(L, 1);
    if (const size_t running = m_events.GetEventCount(); running > 0)
        errors.push_back("Zarv Error -- save: " + std::to_string(running) + " running events are not kept");
    saved.Write(chunky);
    for (const std::string& line : errors) LogError(line.c_str());
}

void Zarv::Load(Chunky& chunky)
{
    chunky.ReadDataChunk(Chunky::MakeID("ZVAR"), 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    std::map<std::string, int32_t> loaded;
    for (uint32_t i = 0, count = Chunky::ReadCount(in, 8, kBadCount); i < count; ++i) {
        std::string name;
        in.ReadString(name);
        loaded[name] = in.ReadInt32();
    }
    chunky.PopChunk();
    ZarvSavedState script;
    // The script chunk is optional; without it an empty state is kept, and a later StartScript
    // calls the init function.
    const bool hasScript = chunky.ScanNextChunk(Chunky::Type_Data, ZarvSavedState::ChunkID());
    if (hasScript) script.Read(chunky);
    m_variables = std::move(loaded);
    m_savedScript = std::move(script);
    m_hasSavedScript = hasScript;
    // If StartScript has not run yet, the state waits in m_savedScript and is applied there after
    // the scripts.
    if (m_started && m_hasSavedScript) RestoreScriptState();
}

bool Zarv::GetCustomVariable(const std::string& name, float& value) const
{
    const auto found = m_customVariables.find(name);
    if (found == m_customVariables.end()) return false;
    value = found->second;
    return true;
}

void Zarv::ReportFatalError()
{
    if (m_fatalErrorHandler) m_fatalErrorHandler();
}

void Zarv::LogError(const char* text)
{
    const char* line = text ? text : "";
    dbTracef("ZARV -- %s", line);
    // Drops the oldest line at the limit, so that the newest kMaxErrorLines are kept.
    if (m_errorLog.size() >= kMaxErrorLines) m_errorLog.erase(m_errorLog.begin());
    m_errorLog.emplace_back(line);
}

void Zarv::FatalError(const char* text)
{
    m_lastFatalError = text ? text : "";
    ReportFatalError();
}

Zarv::Zarv() = default;

Zarv::~Zarv()
{
    // Before the state the rules, events and print are held in.
    m_events.Detach();
    m_print.Reset();
}

// Makes the Lua state on first use. The budget, print, the world and the events are set up before
// the caller gets it, so scripts run through it find them in place.
LuaConfig& Zarv::GetState()
{
    if (!m_state) {
        m_state = std::make_unique<LuaConfig>("Zarv");
        LuaConfig::Budget budget;
        budget.instructions = kCallInstructionLimit;
        budget.bytes = kScriptMemoryLimit;
        budget.time = kCallTimeLimit;
        budget.what = "mission script";
        m_state->SetCallBudget(budget);
        m_print = LuaBinding::MakeObj<void(const char*)>(
            *m_state, "print",
            std::function<void(const char*)>([](const char* text) { dbTracef("ZARV -- %s", text); }));
        SimScriptWorld::Attach(*m_state, m_world);
        m_events.Attach(*this, m_state->GetState());
    }
    return *m_state;
}

void Zarv::StartScript()
{
    if (m_started) return;
    // Set before the scripts run, so that a call made while they run returns at once.
    m_started = true;
    // Scripts run in the order of LoadScript and share one state, so a later one can use or
    // replace the globals of an earlier one. One that cannot be opened or is too long is skipped
    // and the rest still run.
    for (const std::string& path : m_scripts) {
        ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Read);
        if (!stream || stream->GetLength() > kMaxScriptBytes) {
            dbTracef("ZARV -- Unable to read script '%s'", path.c_str());
            continue;
        }
        std::string text(static_cast<size_t>(stream->GetLength()), '\0');
        text.resize(stream->Read(text.data(), text.size()));
        // Text stops at a zero byte, as Lua reads a C string.
        GetState().RunString(text.c_str());
    }
    // The scripts have run by now in either case. A restored mission skips the init function,
    // which would otherwise run over the state brought back.
    if (m_hasSavedScript)
        RestoreScriptState();
    else
        RunInit();
}

void Zarv::RestoreScriptState()
{
    lua_State* L = GetState().GetState();
    std::vector<std::string> errors;
    // The saved table replaces the one the scripts set up as a whole, without merging; with
    // nothing saved, theirs stays.
    if (!m_savedScript.variables.empty()) {
        lua_pushstring(L, ZarvSavedState::kTableName);
        ZarvSavedState::PushValue(L, m_savedScript.variables);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    m_events.RestoreRules(m_savedScript.rules, errors);
    // Emptied so that the state is applied once; Save takes it from the live script from here on.
    m_savedScript = ZarvSavedState();
    m_hasSavedScript = false;
    for (const std::string& line : errors) LogError(line.c_str());
}

void Zarv::RunInit()
{
    if (!m_state) return; // no script ran
    lua_State* L = m_state->GetState();
    lua_pushstring(L, kInitFunction);
    lua_rawget(L, LUA_GLOBALSINDEX);
    // A mission without the init function is no error; the pop takes the value found instead off
    // the stack.
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    std::string failure;
    if (ZarvEventSystem::CallScript(L, L, false, failure) != 0) {
        std::string line = std::string("Zarv Error -- ") + kInitFunction + ": " + failure;
        if (line.size() > kMaxInitErrorText) line.resize(kMaxInitErrorText);
        LogError(line.c_str());
    }
}

// Works before or after GetState: an existing state is updated here, and a later one picks up
// m_world when it is made. Null detaches the world.
void Zarv::SetWorld(World* world)
{
    m_world = world;
    if (m_state) SimScriptWorld::Attach(*m_state, world);
}

// Checks that the file opens and notes its path; StartScript opens it again and runs it. A path
// added after StartScript is not run, as that acts once.
bool Zarv::LoadScript(const char* path)
{
    if (path == nullptr) return false;
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return false;
    m_scripts.emplace_back(path);
    return true;
}

// Kept here, beside the state it serves, so that what links the mission
// scripts' state takes no typed-binding code with it.
namespace {
// The registry key of a state's world (its address, as light userdata).
const char s_worldKey = 0;
} // namespace

// The key is the address of s_worldKey, which no string or number key can equal. Storing nil
// removes the entry.
void SimScriptWorld::Attach(LuaConfig& config, World* world)
{
    lua_State* L = config.GetState();
    lua_pushlightuserdata(L, const_cast<char*>(&s_worldKey));
    if (world != nullptr)
        lua_pushlightuserdata(L, world);
    else
        lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Returns null when no world is attached, as lua_touserdata gives null for nil. The pop leaves the
// caller's stack as it was.
World* SimScriptWorld::Find(lua_State* state)
{
    if (state == nullptr) return nullptr;
    lua_pushlightuserdata(state, const_cast<char*>(&s_worldKey));
    lua_rawget(state, LUA_REGISTRYINDEX); // coroutines share the registry
    World* world = static_cast<World*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return world;
}
