// The mission scripts' lasting marks of a saved game ("ZLDS"): read, restore
// the marks on a stand-in animator and minimap, save again and read that
// back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/TerrainAnimatorInterface.h"
#include "Src/GameObj/MinimapPingTarget.h"
#include "Src/GameObj/ZarvPersistentState.h"

namespace {

// Starts every effect whose name does not begin with 'x'.
class StandInAnimator final : public TerrainAnimatorInterface {
public:
    void PreloadEvents(const char*, const char*) override {}
    uint32_t CreateAt(const char*, const Math::Matrix43f&) override { return 0; }
    // The returned handle comes from a pre-increment, so the first started effect gets 1, the next
    // 2, and 0 is left to mean that nothing started. The name's first character is read unchecked,
    // so the pointer must not be null; an empty name counts as one that starts.
    uint32_t CreateAtPosition(const char* eventFile, const Math::Vector3f&) override
    {
        return eventFile[0] == 'x' ? 0 : ++m_last;
    }
    uint32_t CreateWith(const char*, const Math::Vector3f&, const Math::Vector3f&) override { return 0; }
    void Remove(uint32_t) override {}
    void Show(uint32_t, bool) override {}
    void SetTransform(uint32_t, const Math::Matrix43f&) override {}
    void SetParameter(uint32_t, const char*, const char*) override {}
    uint32_t CreateGroup(const uint32_t&) override { return 0; }
    uint32_t AddToGroup(uint32_t, const Squad*, const Entity*, const Math::Vector3f*, float, float, float) override
    {
        return 0;
    }
    void RemoveFromGroup(uint32_t, uint32_t) override {}
    void ClearGroup(uint32_t) override {}
    uint32_t AddRecord(const MathPrim::OBBf&, const uint32_t&, const uint32_t&) override { return 0; }
    uint32_t RemoveRecord(uint32_t) override { return 0; }
    void ClearRecords() override {}

private:
    uint32_t m_last = 0;
};

class StandInMinimap final : public MinimapPingTarget {
public:
    // Post-increment hands out 65535 first and 65536 next, so the second ping id already needs
    // more than 16 bits.
    int32_t AddPing(float, float, float, const char*) override { return m_next++; }
    void RemovePing(int32_t) override {}

private:
    int32_t m_next = 65535;
};

// Compares representations rather than values: a NaN read from the input equals its own copy,
// which == would deny, while 0.0 and -0.0 count as different.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Each local wraps the one before it, so the declaration order matters. Exceptions from the reader
// pass through to the caller, which decides whether they are acceptable.
void Load(ZarvPersistentState& state, const uint8_t* data, size_t size)
{
    RamStream stream(data, size);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    state.Load(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    StandInAnimator animator;
    StandInMinimap minimap;
    ZarvPersistentState state(&animator, [&]() -> MinimapPingTarget* { return &minimap; });
    // Input that cannot be read is an ordinary outcome and ends the run quietly.
    try {
        Load(state, data, size);
    } catch (const Chunky::Exception&) {
        return 0;
    } catch (const ByteStream::Exception&) {
        return 0;
    }
    state.Restore();
    state.AddTerrainEvent("fx", {});
    state.AddMinimapPing("ping", 0, 0);

    RamStream saved;
    {
        ByteStreamAdapter adapter(saved);
        Chunky writer(adapter);
        state.Save(writer);
    }
    ZarvPersistentState again(&animator, [&]() -> MinimapPingTarget* { return &minimap; });
    // No try block here: data the state wrote itself must load, so an exception escapes and ends
    // the run as a failure.
    Load(again, saved.GetData(), saved.GetSize());
    // Ids of dropped effects may leave the counter above what the save shows.
    if (again.GetNextTerrainEventId() > state.GetNextTerrainEventId() ||
        again.GetNextMinimapPingId() != state.GetNextMinimapPingId())
        __builtin_trap();
    const auto& events = state.GetTerrainEvents();
    const auto& eventsAgain = again.GetTerrainEvents();
    // With equal sizes and unique ids, finding each id of one map in the other proves that both
    // hold the same ids, so no reverse search is needed.
    if (events.size() != eventsAgain.size()) __builtin_trap();
    for (const auto& [id, event] : events) {
        const auto found = eventsAgain.find(id);
        if (found == eventsAgain.end() || found->second.name != event.name ||
            !SameBits(found->second.position.x, event.position.x) ||
            !SameBits(found->second.position.y, event.position.y) ||
            !SameBits(found->second.position.z, event.position.z))
            __builtin_trap();
    }
    const auto& pings = state.GetMinimapPings();
    const auto& pingsAgain = again.GetMinimapPings();
    if (pings.size() != pingsAgain.size()) __builtin_trap();
    for (const auto& [id, ping] : pings) {
        const auto found = pingsAgain.find(id);
        if (found == pingsAgain.end() || found->second.name != ping.name || !SameBits(found->second.x, ping.x) ||
            !SameBits(found->second.z, ping.z))
            __builtin_trap();
    }
    return 0;
}
