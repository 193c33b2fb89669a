// World commands encoded and decoded per second, and whole sync commands
// framed and read back: the work every machine does for every command of
// every frame.
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/EncodedWorldCommand.h"
#include "Src/GameObj/GameMsgSyncCommand.h"

#include <benchmark/benchmark.h>

namespace {

struct CodecWorld {
    World world;
    CodecWorld()
    {
        world.AddPlayer(std::make_unique<Player>(1));
        for (uint32_t id = 1; id <= 300; ++id) {
            world.AddEntity(std::make_unique<Entity>(id, nullptr));
            world.AddSquad(std::make_unique<Squad>(id, nullptr));
        }
    }
};

// A move order of `items` entities to a point, as a player gives it.
WorldCommand MoveCommand(const World& world, int items)
{
    EntityGroup group;
    for (int i = 1; i <= items; ++i) group.Insert(static_cast<uint32_t>(i));
    return WorldCommand(WorldCommandType::Move, 0, 0, world.GetPlayerFromID(1), {{WorldCommandReceiver::Kind_Squad, 7}},
                        {WorldCommandTarget(WorldPosition(12.5f, 0.0f, -40.25f)), WorldCommandTarget(group)});
}

void BM_EncodeWorldCommand(benchmark::State& state)
{
    CodecWorld w;
    const WorldCommand command = MoveCommand(w.world, static_cast<int>(state.range(0)));
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeWorldCommand(buffer, command, 1234));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_EncodeWorldCommand)->Arg(1)->Arg(12)->Arg(200);

void BM_DecodeWorldCommand(benchmark::State& state)
{
    CodecWorld w;
    std::vector<uint8_t> bytes;
    EncodeWorldCommand(bytes, MoveCommand(w.world, static_cast<int>(state.range(0))), 1234);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeWorldCommand(bytes, w.world));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeWorldCommand)->Arg(1)->Arg(12)->Arg(200);

// A full 600-byte entry of small commands, framed and read back.
void BM_SyncCommandRoundTrip(benchmark::State& state)
{
    CodecWorld w;
    std::vector<uint8_t> one;
    EncodeWorldCommand(one, MoveCommand(w.world, 4), 1234);
    GameMsgSyncCommand message(10, 0, 77);
    auto& entry = message.AddEntry(0);
    int commands = 0;
    while (entry.bytes.size() + one.size() <= 600) {
        entry.bytes.insert(entry.bytes.end(), one.begin(), one.end());
        ++commands;
    }
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        buffer.resize(1024);
        GameNetMessage::StreamMessageOut(message, buffer);
        benchmark::DoNotOptimize(GameNetMessage::StreamMessageIn(buffer));
    }
    state.SetItemsProcessed(state.iterations() * commands);
}
BENCHMARK(BM_SyncCommandRoundTrip);

} // namespace
