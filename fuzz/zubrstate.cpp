// The Zubr rules' own saved-game chunks: a computer player's state (inside
// "AI Data"), the game UI's (inside "IGUI") and the rules' world data with
// the post-game summary's tally ("ZWLD"). Whatever each reader takes in must
// survive its own writer and reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Mods/Zubr/ZubrAI.h"
#include "Mods/Zubr/ZubrGame.h"
#include "Mods/Zubr/ZubrScore.h"

#include <vector>

namespace {

// Builds a reader over the input bytes and runs load on it, returning true only if load came back
// without throwing. The two exception types caught here count as a refusal; anything else passes
// through to the caller. After false the loaded object may be partly filled, so the entry point
// does not look at it again.
template <typename Load>
bool ReadState(const uint8_t* data, size_t size, Load load)
{
    try {
        RamStream stream(data, size);
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        load(reader);
        return true;
    } catch (const ByteStream::Exception&) {
        return false;
    } catch (const Chunky::Exception&) {
        return false;
    }
}

// Has no catch, unlike ReadState: an object that was just loaded must also be writable, so an
// exception from save leaves the entry point. The writer and its adapter are destroyed on return,
// before the caller reads the bytes back from saved.
template <typename Save>
void WriteState(RamStream& saved, Save save)
{
    ByteStreamAdapter adapter(saved);
    Chunky writer(adapter);
    save(writer);
}

} // namespace

// Offers the same bytes to three independent readers in turn; a refusal skips only that reader's
// round trip, and the next one still runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Zubr::ZubrAIPlayer ai(1000, nullptr);
    if (ReadState(data, size, [&](Chunky& reader) { ai.Load(reader); })) {
        RamStream saved;
        WriteState(saved, [&](Chunky& writer) { ai.Save(writer); });
        // A new object takes the second load, so a value that matches below cannot be left over
        // from the first.
        Zubr::ZubrAIPlayer again(1000, nullptr);
        const bool read = ReadState(saved.GetData(), static_cast<size_t>(saved.GetLength()),
                                    [&](Chunky& reader) { again.Load(reader); });
        if (!read || again.GetAILevel() != ai.GetAILevel()) std::abort();
    }
    Zubr::GameUI ui;
    if (ReadState(data, size, [&](Chunky& reader) { ui.LoadState(reader); })) {
        RamStream saved;
        WriteState(saved, [&](Chunky& writer) { ui.SaveState(writer); });
        Zubr::GameUI again;
        const bool read = ReadState(saved.GetData(), static_cast<size_t>(saved.GetLength()),
                                    [&](Chunky& reader) { again.LoadState(reader); });
        if (!read || again.GetLocalPlayerID() != ui.GetLocalPlayerID() || again.IsObserver() != ui.IsObserver() ||
            again.GetLocalPlayerValue() != ui.GetLocalPlayerValue())
            std::abort();
    }
    // Declared ahead of both rules objects built with it, so it outlives them.
    const std::vector<const EntityBlueprint*> blueprints;
    Zubr::GameRules rules(nullptr, blueprints);
    if (ReadState(data, size, [&](Chunky& reader) { rules.ReadWorldExtras(reader); })) {
        RamStream saved;
        WriteState(saved, [&](Chunky& writer) { rules.WriteWorldExtras(writer); });
        Zubr::GameRules again(nullptr, blueprints);
        const bool read = ReadState(saved.GetData(), static_cast<size_t>(saved.GetLength()),
                                    [&](Chunky& reader) { again.ReadWorldExtras(reader); });
        if (!read || again.GetEntitiesCreated() != rules.GetEntitiesCreated()) std::abort();
        // No tally counts as zero players, yet the reloaded rules must have one: a missing tally
        // has to come back as a tally with 0 players.
        const size_t players = rules.GetTally() ? rules.GetTally()->GetPlayers().size() : 0;
        if (!again.GetTally() || again.GetTally()->GetPlayers().size() != players) std::abort();
    }
    return 0;
}
