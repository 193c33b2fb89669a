// The game's AI list chunk ("GAIL") of a saved game: read, hand each saved
// state to a player that walks its chunks, save again and read that back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Player.h"
#include "Src/GameObj/GameAI.h"

namespace {

// Reads whatever its saved state holds, one level deep.
class WalkingAIPlayer final : public AIPlayer {
public:
    explicit WalkingAIPlayer(int32_t id) : m_id(id) {}
    void Init(CommandInterface*, GameScreen*) override {}
    void Shutdown() override {}
    int32_t GetPlayerID() const override { return m_id; }
    void SetAILevel(int32_t) override {}
    void Update() override {}
    void OnRemoteToolMessage(const void*, size_t, void*, size_t) override {}
    void Save(Chunky&) override {}
    void Load(Chunky& reader) override
    {
        Chunky::ChunkHeader header;
        while (reader.PeekNextChunk(header)) {
            if (header.GetType() != Chunky::Type_Data) continue;
            reader.ReadDataChunk(header.GetID(), header.GetVersion());
            if (header.GetSize() >= 4) reader.GetAdapter().ReadUInt32();
            reader.PopChunk();
        }
    }
    void SetGameCallback(GameCallback) override {}

private:
    int32_t m_id;
};

void LoadList(GameAI& ai, const uint8_t* data, size_t size)
{
    RamStream stream(data, size);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    ai.Load(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    const auto make = [](int32_t id) { return std::make_unique<WalkingAIPlayer>(id); };
    GameAI ai([] {}, make);
    try {
        LoadList(ai, data, size);
    } catch (const Chunky::Exception&) {
        return 0;
    } catch (const ByteStream::Exception&) {
        return 0;
    }
    // Claim the first states (a broken one only costs its player's state).
    for (int32_t id = 0; id < 8; ++id) {
        const Player player(id);
        ai.CreateAIPlayer(player, 1, nullptr, nullptr);
    }
    RamStream saved;
    ByteStreamAdapter adapter(saved);
    Chunky writer(adapter);
    ai.Save(writer);
    GameAI again([] {}, make);
    LoadList(again, saved.GetData(), static_cast<size_t>(saved.GetLength()));
    if (again.GetSavedStateCount() != ai.GetAIPlayerCount()) __builtin_trap();
    ai.RemoveAll();
    return 0;
}
