/*
 * Keeps two maps of placed marks in step with the live effects and pings behind them, and carries
 * the maps through a chunked save. Adding asks the animator or the minimap for a live object and
 * stores its handle beside the data needed to make it again; removing uses that handle and drops
 * the record. Load brings records back with handle 0, and Restore then makes the live objects, so
 * it has to follow Load. The id counters are not written: Load moves them past the highest id it
 * reads.
 */
#include "Src/GameObj/ZarvPersistentState.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/TerrainAnimatorInterface.h"
#include "Src/GameObj/MinimapPingTarget.h"

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kStateChunk = Chunky::MakeID("ZLDS");
constexpr uint32_t kTerrainEventsChunk = Chunky::MakeID("ZLTE");
constexpr uint32_t kTerrainEventChunk = Chunky::MakeID("TEVT");
constexpr uint32_t kPingsChunk = Chunky::MakeID("ZLMP");
constexpr uint32_t kPingChunk = Chunky::MakeID("MPNG");

// A persistent id read from a save: a new one of at least 1. The counter
// moves past it, stopping at "ids exhausted" rather than overflowing.
template <class Map>
int32_t ReadPersistentId(ByteStreamAdapter& in, const Map& records, int64_t& nextId, const char* message)
{
    const int32_t id = in.ReadInt32();
    if (id < 1 || records.count(id) != 0) throw Chunky::Exception(message, Chunky::Error_BadData);
    // The counter is 64 bits wide so that this sum cannot overflow: id INT_MAX gives 2147483648,
    // which is kIdsExhausted. With nextId at 1, reading 7 moves it to 8, and a later 3 leaves it
    // there.
    if (id >= nextId) nextId = int64_t{id} + 1;
    return id;
}

// False, with a warning, once the counter ran out of ids.
bool HasIdLeft(int64_t nextId, const char* what)
{
    if (nextId < ZarvPersistentState::kIdsExhausted) return true;
    dbWarningf(DB_CODE("ZARV"), "No persistent %s id left", what);
    return false;
}

std::string ReadName(ByteStreamAdapter& in)
{
    // The string is built up to the first terminator, so this capacity leaves room for names of
    // 1023 characters.
    std::vector<char> buffer(ZarvPersistentState::kNameCapacity);
    in.ReadString(buffer.data(), buffer.size());
    return std::string(buffer.data());
}

} // namespace

ZarvPersistentState::ZarvPersistentState(TerrainAnimatorInterface* animator, MinimapSource minimap)
    : m_animator(animator), m_minimap(std::move(minimap))
{}

ZarvPersistentState::~ZarvPersistentState() = default;

int32_t ZarvPersistentState::AddTerrainEvent(const char* effectName, const Math::Vector3f& position)
{
    // The counter starts at 1, so 0 is free to mean failure.
    if (m_animator == nullptr || effectName == nullptr) return 0;
    // Asked before the effect is created, so that running out of ids cannot leave an effect
    // playing without a record.
    if (!HasIdLeft(m_nextTerrainEventId, "terrain event")) return 0;
    const uint32_t handle = m_animator->CreateAtPosition(effectName, position);
    if (handle == 0) return 0;
    // Reached after the animator accepted, so a refused effect uses up no id. The cast fits
    // because HasIdLeft has just shown the counter to be at most INT_MAX.
    const auto id = static_cast<int32_t>(m_nextTerrainEventId++);
    m_terrainEvents[id] = TerrainEvent{effectName, position, handle};
    return id;
}

void ZarvPersistentState::RemoveTerrainEvent(int32_t id)
{
    const auto found = m_terrainEvents.find(id);
    if (found == m_terrainEvents.end()) return;
    // Handle 0 marks a record that was loaded but not yet restored: there is nothing to stop, and
    // just the record goes.
    if (m_animator != nullptr && found->second.handle != 0) m_animator->Remove(found->second.handle);
    m_terrainEvents.erase(found);
}

int32_t ZarvPersistentState::AddMinimapPing(const char* pingName, float x, float z)
{
    // The minimap is asked for anew at each use instead of being stored, since it can be null at
    // one call and present at the next.
    MinimapPingTarget* minimap = m_minimap ? m_minimap() : nullptr;
    if (minimap == nullptr || pingName == nullptr) return 0;
    if (!HasIdLeft(m_nextMinimapPingId, "minimap ping")) return 0;
    const auto id = static_cast<int32_t>(m_nextMinimapPingId++);
    const int32_t handle = minimap->AddPing(x, z, -1.0f, pingName);
    m_minimapPings[id] = MinimapPing{pingName, x, z, handle};
    return id;
}

void ZarvPersistentState::RemoveMinimapPing(int32_t id)
{
    const auto found = m_minimapPings.find(id);
    if (found == m_minimapPings.end()) return;
    MinimapPingTarget* minimap = m_minimap ? m_minimap() : nullptr;
    if (minimap != nullptr) minimap->RemovePing(found->second.handle);
    // The record goes even when there is no minimap now, so a later Restore does not bring the
    // ping back.
    m_minimapPings.erase(found);
}

bool ZarvPersistentState::PlayTerrainEvent(const char* effectName, const Math::Vector3f& position)
{
    if (m_animator == nullptr || effectName == nullptr) return false;
    return m_animator->CreateAtPosition(effectName, position) != 0;
}

void ZarvPersistentState::PlayTimedPing(const char* pingName, float x, float z, float seconds)
{
    // "Not at least 0" also keeps a duration that is not a number out.
    if (!(seconds >= 0.0f) || pingName == nullptr) return;
    if (MinimapPingTarget* minimap = m_minimap ? m_minimap() : nullptr) minimap->AddPing(x, z, seconds, pingName);
}

void ZarvPersistentState::Save(Chunky& writer) const
{
    ByteStreamAdapter& out = writer.GetAdapter();
    // Each chunk opened here stays open until its PopChunk, so the calls must pair up for the
    // nesting to come out right.
    writer.WriteFolderChunk(kStateChunk, kVersion, "ZarvPersistentState");
    writer.WriteFolderChunk(kTerrainEventsChunk, kVersion, "TerrainEvents");
    for (const auto& [id, event] : m_terrainEvents) {
        writer.WriteDataChunk(kTerrainEventChunk, kVersion, "TerrainEvent");
        // Load reads the fields in exactly this order and with these types; a change here needs
        // the same change there.
        out.Write(id);
        out.Write(event.position.x);
        out.Write(event.position.y);
        out.Write(event.position.z);
        out.WriteString(event.name);
        writer.PopChunk();
    }
    writer.PopChunk();
    writer.WriteFolderChunk(kPingsChunk, kVersion, "MinimapPings");
    for (const auto& [id, ping] : m_minimapPings) {
        writer.WriteDataChunk(kPingChunk, kVersion, "MiniMapPing");
        out.Write(id);
        out.Write(ping.x);
        out.Write(ping.z);
        out.WriteString(ping.name);
        writer.PopChunk();
    }
    writer.PopChunk();
    writer.PopChunk();
}

void ZarvPersistentState::Load(Chunky& reader)
{
    ByteStreamAdapter& in = reader.GetAdapter();
    reader.ReadFolderChunk(kStateChunk, kVersion);
    reader.ReadFolderChunk(kTerrainEventsChunk, kVersion);
    // A folder without records simply gives no round of this loop.
    while (reader.ScanNextChunk(Chunky::Type_Data, kTerrainEventChunk)) {
        reader.ReadDataChunk(kTerrainEventChunk, kVersion);
        const int32_t id =
            ReadPersistentId(in, m_terrainEvents, m_nextTerrainEventId, "Error loading persistent terrain event id");
        TerrainEvent event;
        in.Read(event.position.x);
        in.Read(event.position.y);
        in.Read(event.position.z);
        event.name = ReadName(in);
        // The insertion cannot meet an existing key, as ReadPersistentId has already refused ids
        // that are held. If a later record throws, those added so far stay in the map.
        m_terrainEvents.emplace(id, std::move(event));
        reader.PopChunk();
    }
    reader.PopChunk();
    reader.ReadFolderChunk(kPingsChunk, kVersion);
    while (reader.ScanNextChunk(Chunky::Type_Data, kPingChunk)) {
        reader.ReadDataChunk(kPingChunk, kVersion);
        const int32_t id =
            ReadPersistentId(in, m_minimapPings, m_nextMinimapPingId, "Error loading persistent minimap ping id");
        MinimapPing ping;
        in.Read(ping.x);
        in.Read(ping.z);
        ping.name = ReadName(in);
        m_minimapPings.emplace(id, std::move(ping));
        reader.PopChunk();
    }
    reader.PopChunk();
    reader.PopChunk();
}

void ZarvPersistentState::Restore()
{
    if (m_animator != nullptr) {
        for (auto it = m_terrainEvents.begin(); it != m_terrainEvents.end();) {
            TerrainEvent& event = it->second;
            // The old handle is overwritten without a Remove, so this is meant for freshly loaded
            // records; on a running effect it would start a second one.
            event.handle = m_animator->CreateAtPosition(event.name.c_str(), event.position);
            if (event.handle != 0) {
                ++it;
                continue;
            }
            dbWarningf(DB_CODE("ZARV"), "Error restoring terrain event %s with persistent id %d", event.name.c_str(),
                       it->first);
            // The warning above has to come first, because erasing destroys the name and id it
            // prints. The returned iterator replaces the increment for this round.
            it = m_terrainEvents.erase(it);
        }
    }
    MinimapPingTarget* minimap = m_minimap ? m_minimap() : nullptr;
    if (minimap == nullptr) return;
    for (auto& [id, ping] : m_minimapPings) ping.handle = minimap->AddPing(ping.x, ping.z, -1.0f, ping.name.c_str());
}
