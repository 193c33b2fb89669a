// World commands encoded and decoded, and sync command messages framed and
// read back: the work every machine does for every command of every frame.
//
// Every benchmark here is a pair: the project's path and memcpy of the same
// bytes (the encoding, or the framed message). The encodes and decodes time
// the two in turns over the state loop (RunAgainstMemcpy); the submission
// and the framing time the copies right after the path for the same number
// of iterations. The counter "vs_memcpy" is the ratio of the two times per
// iteration (1 would be as fast as copying the bytes); "memcpy_ns" is the
// reference's time per iteration. Run with repetitions to see how steady
// the ratio is.
//
// Where the codec stands now (release build with g++, pinned to one core,
// interleaved runs of the start and the current code under the same
// benchmark, medians with ranges; instructions from callgrind):
// - Vector encode, 1, 12 and 200 entities: 136, 138 and 379 instructions
//   before, 119, 122 and 432 now (the usual command is written into the
//   vector's bytes, each target checked against their end, with no walk of
//   the counts ahead; the 200-entity target now sends the encoding back to
//   the start after its first targets). 4.4x [4.35-7.15], 3.86x and 3.27x
//   before, 5.41x [3.77-7.54], 3.28x and 3.59x now: the 1-entity encode
//   is about 6 ns over a 3 to 6 ns copy, within the load's spread of the
//   5x goal. The game's overload also reads the clock, left out here.
// - In-place decode, 1, 12 and 200 entities: 306, 404 and 2000
//   instructions before, 286, 380 and 1980 now (the short-run test's
//   helpers always inline: g++ built their closures on the stack in every
//   decode); 13.7x, 10.7x and 16.4x before, 13.1x, 10.1x and 15.9x now,
//   within 20x.
// - Orders to entity receivers as the rules give them (BM_EncodeOrderVector
//   and BM_DecodeOrder, 1, 12 and 64 receivers): the usual encode now takes
//   up to 64 receivers (was 31), 738 -> 597 instructions and 9.45x ->
//   7.42x at 64, 5.56x -> 3.39x at 1; more receivers than a command holds
//   inline are decoded against a snapshot of the indexes in registers,
//   2165 -> 1860 instructions at 64, but about 31x a copy of the 343 bytes
//   before and after: some 7 ns a receiver, the goal not met there.
// - Receivers beyond a command's inline room, after that (3 interleaved
//   rounds of 5 repetitions, core 12, loaded; medians [ranges]): decoded
//   out of line with the indexes in registers, one 8-byte load and one
//   8-byte store a receiver, an order to units that all exist in one pass
//   without a jump a receiver, into the kept command's receivers without
//   clearing them first (the clearing was a store a receiver too):
//   BM_DecodeOrder/64 27.1x [22.5-28.3] -> 18.2x [17.0-20.1], 1860 -> 1698
//   instructions (the stores, not the instructions, were the cost); /12
//   13.7x -> 9.0x. The one-item vector encode, whose code did not change,
//   read 6.6x [6.0-7.0] -> 5.0x [4.3-5.2] in the same runs: placement and
//   load, not the encoder; it stays near the 5x goal, not under 4x.
// - Receivers written two at a time (one 16-byte load, three masks and
//   two byte shifts, one 16-byte store; before, a byte and a 4-byte move
//   each), and the vector encode of the usual command with at most one
//   receiver apart from orders to more, which go to their own function as
//   a jump (with the receivers' loop inline the usual path saved six
//   registers; now three). g++ release build with the tests, 3
//   interleaved rounds of 5 repetitions, core 14, loaded; medians
//   [ranges]: BM_EncodeWorldCommandVector/1 5.50x [3.90-5.72] -> 3.58x
//   [3.41-4.01], /12 3.34x -> 2.25x, /200 3.56x -> 3.66x;
//   BM_EncodeOrderVector/64 7.36x [7.03-7.73] -> 5.92x [5.40-6.47], 597 ->
//   528 instructions (6.5 a receiver), /1 3.60x -> 2.83x, /12 3.88x ->
//   4.17x; the one-item vector encode 119 -> 116 instructions. Decodes
//   unchanged in code, all within 20x (BM_DecodeOrder/64 19.1x -> 19.6x,
//   the closest).
// - The notes below are from an earlier machine and the separate timing.
//
// Where the codec stands against memcpy, and why (release build, medians
// of 9; instruction counts from callgrind, which the machine's load does
// not change; the machine has no hardware counters):
// - Encode, 1, 12 and 200 entities (40, 84 and 837 bytes): ~4.1, ~4.4 and
//   ~12.5 ns against ~0.87, ~1.16 and ~6.4 ns, about 4.7x, 3.8x and 1.9x
//   (before the usual path below: 9.5x, 7.4x and 2.3x, and 173, 178 and
//   285 instructions). The usual command (up to 31 receivers and 15
//   targets, id runs within a group's inline room of 12, coordinates whose
//   tenths fit 32 bits, players of the plain class) goes by a path that
//   calls nothing, so no register is saved or restored, and checks no
//   write, as its limits keep every write inside the buffer: 86
//   instructions for the 1-entity command and 92 for 12. Of these ~13
//   check the limits and the player's class, ~6 write the fixed part
//   (type, parameter, flags and reserved bytes lie in the command as they
//   lie in the bytes and go as one 16-byte block), ~9 the receiver, ~15
//   the counts and the walk over the targets, ~22 the position (three
//   tenths converted together and clamped by the saturating pack to 16
//   bits; the one value NaN and tenths beyond 32 bits convert to sends the
//   target to the general path) and ~19 the entity target (one 16-byte
//   move for up to 4 ids, three for up to 12: 6 more). A taken jump costs
//   about as much as a few moves here, so the usual case is laid out as
//   the straight line, and the function starts on a cache line: with the
//   same 86 instructions, a build in which it fell otherwise measured
//   5.0-5.25x for 1 entity, aligned 4.6-4.7x. The 200-entity target is
//   left to the general path from that target on (its ids in one library
//   copy): 257 instructions.
// - Decode, 1, 12 and 200 entities: ~12.5, ~19.5 and ~94 ns against
//   ~0.88, ~1.16 and ~6.4 ns, about 14x, 17x and 15x, linear in the ids.
//   A target whose ids all name existing objects in increasing order (the
//   usual selection) is told by one vector pass over the ids (range in
//   the world's table of consecutive ids, and order) and one presence byte
//   an id, then copied into its group as it stands: about 0.45 ns an id.
//   A run of up to 16 ids is tested inline in the decoder, four ids a step
//   (fewer than four one by one) in a straight line, one test per group
//   of four, the presence bytes too (the lanes past the run repeat the
//   first id), and copied in 16-byte moves: 331, 398 and 2418
//   instructions for 1, 12 and 200 entities (before: 332, 443 and 2420,
//   the presence pass a loop of two ids a step, the world's look-ups
//   calls that saved and restored registers). Other targets take the
//   look-up that closes up the known ids and the group's repeat checks.
// - The overloads the game calls, beside these: encoding into a kept
//   std::vector that has room for the usual command goes without any
//   call: a walk of the counts gives the size, the vector is trimmed to
//   it and the usual path writes exactly that much, without its room and
//   count checks; a vector to grow, a refusal or a command off the usual
//   path is encoded again from the start out of line. 159, 162 and 392
//   instructions for 1, 12 and 200 entities (before: 190, 195 and 354,
//   the limits' walk, two resizes and six registers saved on every call;
//   the 200-entity command now walks to its long target first). Decoding
//   into a new command adds the command's heap block, its construction
//   and its destruction to the reused decode: 399, 476 and 2637
//   instructions with the block's allocation (before: 424, 549 and 2659;
//   the command is now made with its fields once the fixed part is read,
//   its id target made empty inline and then filled, where the target
//   made from the ids went out of line as a call), and about 157 more to
//   destroy and free it; malloc and free are now a fifth of the whole. A
//   caller that decodes many commands does better with one command
//   reused (the game's controller does).
// - Where the interleaved runs below stand (release build, 15 rounds of
//   the old and the new binary in turn, pinned to one core, medians of
//   "vs_memcpy", range in brackets): vector encode 3.5x, 4.1x (2.7-4.4)
//   and 2.3x for 1, 12 and 200 entities (before 4.4x, 5.6x (4.4-6.1) and
//   2.1x); allocating decode 15.3x, 21.3x (14-25) and 16.5x (before
//   16.4x, 28x (19-31) and 16.4x); in-place decode 8.4x, 12.9x and 13x.
//   After the straight-line short runs and the fresh command made with
//   its fields (16 rounds, 12 entities): allocating decode 20.0x
//   (16.4-22.4) against 23.0x (17.6-25.6) before, in-place 12.8x
//   (10.7-14.0) against 14.0x (10.3-15.5); 9 rounds of 1, 12 and 200
//   entities under a heavier load: allocating 16.3x, 22.2x and 17.6x
//   against 16.6x, 22.8x and 16.4x, the 1- and 200-entity figures, whose
//   instructions did not change, within the load's spread.
//   On this shared machine the times of one binary split between runs
//   (an allocating decode of 12 entities at ~44 or ~68 ns) with the same
//   heap and stack placement (the command's block, the bytes and the
//   stack were read back from runs: fast and slow runs had the same
//   ones) while the reference's time stayed (~3.0-3.4 ns): the split
//   follows the machine's load (its processors lose some 15% of their
//   time to the host), not the benchmark's setup, so only medians of
//   interleaved runs compare.
// - Submitting a command while 1, 4 and 8 are queued (each queued one
//   decoded into a command the controller keeps, the one it replaces
//   cancelled, its buffer reused for the new encoding): ~96, ~179 and
//   ~288 ns, about 21x, 16x and 14x the copies of the same encodings one
//   by one (when each queued command was decoded into a new command and
//   the replaced buffer freed: ~142, ~310 and ~493 ns, 34x, 27x and 24x).
//   What is left is mostly the decodes, the encoder's clock reading and
//   the freeing of the command handed over.
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/EncodedWorldCommand.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/SimulationController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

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

// A move order of `items` entities to a point, as a player gives it: one
// squad receiver, a position target and an entity target.
WorldCommand MoveCommand(const World& world, int items)
{
    EntityGroup group;
    for (int i = 1; i <= items; ++i) group.Insert(static_cast<uint32_t>(i));
    return WorldCommand(WorldCommandType::Move, 0, 0, world.GetPlayerFromID(1), {{WorldCommandReceiver::Kind_Squad, 7}},
                        {WorldCommandTarget(WorldPosition(12.5f, 0.0f, -40.25f)), WorldCommandTarget(group)});
}

// An order as the rules give one: `items` entities told to move to a
// point (the computer players' waves and rallies of up to 64 units, the
// player's order to a selection): entity receivers and a position target.
WorldCommand OrderCommand(const World& world, int items)
{
    std::vector<WorldCommandReceiver> receivers;
    for (int i = 1; i <= items; ++i)
        receivers.push_back({WorldCommandReceiver::Kind_Entity, static_cast<uint32_t>(2 * i + 1)});
    return WorldCommand(WorldCommandType::Move, 0, 0, world.GetPlayerFromID(1), std::move(receivers),
                        {WorldCommandTarget(WorldPosition(-120.0f, 0.0f, 64.0f))});
}

using CodecClock = std::chrono::steady_clock;

double CodecSecondsSince(CodecClock::time_point start)
{
    return std::chrono::duration<double>(CodecClock::now() - start).count();
}

// `iterations` times `copies` copies of `size` bytes from `from` to `to`,
// timed; seconds. Out of line: the same loop wherever it is timed.
[[gnu::noinline]] double TimeCopies(benchmark::IterationCount iterations, const uint8_t* from, uint8_t* to, size_t size,
                                    int copies)
{
    // Hidden from the compiler, which would otherwise expand a copy of
    // known alignment and bounded size inline (as a string move that starts
    // much slower than the library's memcpy). In registers: the library's
    // DoNotOptimize, whose operand may be a register or memory, had g++
    // read a pointer from a stack slot it never wrote once this was inline.
    asm volatile("" : "+r"(from), "+r"(to), "+r"(size));
    const auto start = CodecClock::now();
    for (benchmark::IterationCount i = 0; i < iterations; ++i) {
        for (int k = 0; k < copies; ++k) {
            std::memcpy(to, from, size);
            benchmark::DoNotOptimize(to);
            benchmark::ClobberMemory();
        }
    }
    return CodecSecondsSince(start);
}

// Where the reference copies. A small copy's speed depends on where its
// two buffers lie: when their addresses (or that of a store the loop makes
// elsewhere) agree in their low 12 bits, its loads wait on unrelated
// stores and it runs at half speed or less, so a reference between two
// heap blocks changed from one process to the next. The copy goes between
// the pair of places, among eight in one aligned block, where a short
// trial ran fastest: memcpy without an address accident.
struct CopyPlace {
    const uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    size_t size = 0;
};

CopyPlace PickCopyPlace(const std::vector<uint8_t>& source, int copies = 1)
{
    // Place p: the source at 4 KiB * p + 320 * p, the target 1 KiB + 192 * p
    // further; no two places share the low 12 bits of either address.
    constexpr size_t kRoom = 1024;
    constexpr int kPlaces = 8;
    alignas(4096) static uint8_t block[4096 * (kPlaces + 1)];
    const size_t size = std::min(source.size(), kRoom);
    auto from = [](int place) { return block + (4096 + 320) * static_cast<size_t>(place); };
    auto to = [&from](int place) { return from(place) + kRoom + 192 * static_cast<size_t>(place); };
    int best = 0;
    double bestSeconds = 0.0;
    for (int place = 0; place < kPlaces; ++place) {
        std::memcpy(from(place), source.data(), size);
        double seconds = TimeCopies(2000, from(place), to(place), size, copies);
        for (int trial = 0; trial < 2; ++trial)
            seconds = std::min(seconds, TimeCopies(2000, from(place), to(place), size, copies));
        if (place == 0 || seconds < bestSeconds) {
            best = place;
            bestSeconds = seconds;
        }
    }
    return {from(best), to(best), size};
}

// The reference: `iterations` times `copies` copies of `source`, timed;
// seconds.
double TimeMemcpy(benchmark::IterationCount iterations, const std::vector<uint8_t>& source, int copies = 1)
{
    const CopyPlace place = PickCopyPlace(source, copies);
    return TimeCopies(iterations, place.from, place.to, place.size, copies);
}

void ReportAgainstMemcpy(benchmark::State& state, double pathSeconds, double memcpySeconds, size_t bytes)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["vs_memcpy"] = memcpySeconds > 0 ? pathSeconds / memcpySeconds : 0.0;
    state.counters["memcpy_ns"] = memcpySeconds * 1e9 / iterations;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// The path and the reference timed in turns over the state loop: a stretch
// of the path's iterations, then as many copies of `bytes`, and so on. On
// the shared machine the reference's time drifted by up to twice from one
// run to the next, and the path's with it but not in step, so a ratio of
// two separate timings moved as much; timed in turns, both meet the same
// load. The library's own time leaves the copies out.
template <typename Path>
void RunAgainstMemcpy(benchmark::State& state, const std::vector<uint8_t>& bytes, Path&& path)
{
    const CopyPlace place = PickCopyPlace(bytes);
    constexpr benchmark::IterationCount kStretch = 1024;
    double pathSeconds = 0.0;
    double memcpySeconds = 0.0;
    benchmark::IterationCount inStretch = 0;
    auto start = CodecClock::now();
    for (auto _ : state) {
        path();
        if (++inStretch == kStretch) [[unlikely]] {
            pathSeconds += CodecSecondsSince(start);
            state.PauseTiming();
            memcpySeconds += TimeCopies(kStretch, place.from, place.to, place.size, 1);
            state.ResumeTiming();
            inStretch = 0;
            start = CodecClock::now();
        }
    }
    pathSeconds += CodecSecondsSince(start);
    memcpySeconds += TimeCopies(inStretch, place.from, place.to, place.size, 1);
    ReportAgainstMemcpy(state, pathSeconds, memcpySeconds, bytes.size());
}

// The command of the benchmarks below: with `order`, an order to `items`
// entity receivers (OrderCommand), else a move order of a squad with
// `items` entities in its target (MoveCommand).
WorldCommand CodecCommand(const World& world, bool order, int items)
{
    return order ? OrderCommand(world, items) : MoveCommand(world, items);
}

// Encoded into a buffer the caller keeps from command to command, as the
// reference copies into one.
void EncodeFixed(benchmark::State& state, bool order)
{
    CodecWorld w;
    const WorldCommand command = CodecCommand(w.world, order, static_cast<int>(state.range(0)));
    EncodedWorldCommandBuffer buffer;
    const size_t size = EncodeWorldCommand(buffer, command, 1234);
    const std::vector<uint8_t> encoded(buffer.data(), buffer.data() + size);
    RunAgainstMemcpy(state, encoded, [&] {
        benchmark::DoNotOptimize(EncodeWorldCommand(buffer, command, 1234));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    });
}

// The same into a std::vector the caller keeps, the overload the game's
// command submission calls (into the buffer of a queued command it
// replaces, or one sent before). The game's overload also stamps the
// command with the platform's clock, which a fixed time stands for here:
// the clock is not the codec's.
void EncodeVector(benchmark::State& state, bool order)
{
    CodecWorld w;
    const WorldCommand command = CodecCommand(w.world, order, static_cast<int>(state.range(0)));
    std::vector<uint8_t> buffer;
    EncodeWorldCommand(buffer, command, 1234);
    const std::vector<uint8_t> encoded = buffer;
    RunAgainstMemcpy(state, encoded, [&] {
        benchmark::DoNotOptimize(EncodeWorldCommand(buffer, command, 1234));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    });
}

// Decoded into one command reused from decode to decode, as the simulation
// controller decodes each frame's commands before the world executes them.
void DecodeInPlace(benchmark::State& state, bool order)
{
    CodecWorld w;
    std::vector<uint8_t> bytes;
    EncodeWorldCommand(bytes, CodecCommand(w.world, order, static_cast<int>(state.range(0))), 1234);
    WorldCommand command(0, 0, 0, nullptr);
    RunAgainstMemcpy(state, bytes, [&] {
        benchmark::DoNotOptimize(DecodeWorldCommand(bytes.data(), bytes.size(), w.world, command));
        benchmark::DoNotOptimize(&command);
        benchmark::ClobberMemory();
    });
}

// Arg: entities in the target.
void BM_EncodeWorldCommand(benchmark::State& state)
{
    EncodeFixed(state, false);
}
BENCHMARK(BM_EncodeWorldCommand)->Arg(1)->Arg(12)->Arg(200);

void BM_EncodeWorldCommandVector(benchmark::State& state)
{
    EncodeVector(state, false);
}
BENCHMARK(BM_EncodeWorldCommandVector)->Arg(1)->Arg(12)->Arg(200);

void BM_DecodeWorldCommand(benchmark::State& state)
{
    DecodeInPlace(state, false);
}
BENCHMARK(BM_DecodeWorldCommand)->Arg(1)->Arg(12)->Arg(200);

// Arg: entity receivers, up to the computer players' largest wave.
void BM_EncodeOrderVector(benchmark::State& state)
{
    EncodeVector(state, true);
}
BENCHMARK(BM_EncodeOrderVector)->Arg(1)->Arg(12)->Arg(64);

void BM_DecodeOrder(benchmark::State& state)
{
    DecodeInPlace(state, true);
}
BENCHMARK(BM_DecodeOrder)->Arg(1)->Arg(12)->Arg(64);

// The same into a new command each time, the overload for callers that
// keep the command (tests and tools; the game decodes into commands it
// reuses, also where it looks back at the commands it has queued).
void BM_DecodeWorldCommandAllocating(benchmark::State& state)
{
    CodecWorld w;
    std::vector<uint8_t> bytes;
    EncodeWorldCommand(bytes, MoveCommand(w.world, static_cast<int>(state.range(0))), 1234);
    RunAgainstMemcpy(state, bytes, [&] {
        std::unique_ptr<WorldCommand> command = DecodeWorldCommand(bytes, w.world);
        benchmark::DoNotOptimize(command.get());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_DecodeWorldCommandAllocating)->Arg(1)->Arg(12)->Arg(200);

// Arg: pending commands. A command submitted while that many are queued,
// as a player gives order after order within one send period: the
// controller decodes each queued command to ask the world whether the new
// one makes it pointless, cancels and drops the one order to the same
// squad, and queues the new one encoded. The queued orders go to squads
// 1..n with entity targets of 12, 1, 40, 4, ... ids (commands of differing
// sizes); each call replaces the oldest, so the queue keeps its content.
// The commands handed over are made outside the timed stretches. The
// reference copies the bytes the call reads and writes, the queued
// encodings and the new one, one by one as the call takes them
// ("vs_memcpy"), and as one run ("vs_memcpy_whole": one copy's fixed cost
// for all of them).
void BM_SubmitCommandWithPending(benchmark::State& state)
{
    CodecWorld w;
    const int pending = static_cast<int>(state.range(0));
    constexpr int kIds[] = {12, 1, 40, 4};
    std::vector<WorldCommand> orders;
    for (int k = 0; k < pending; ++k) {
        EntityGroup group;
        for (int i = 1; i <= kIds[k % 4]; ++i) group.Insert(static_cast<uint32_t>(i + k));
        orders.emplace_back(
            WorldCommandType::Move, 0, 0, w.world.GetPlayerFromID(1),
            std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Squad, static_cast<uint32_t>(k + 1)}},
            std::vector<WorldCommandTarget>{WorldCommandTarget(WorldPosition(12.5f, 0.0f, -40.25f)),
                                            WorldCommandTarget(group)});
    }
    SimulationController controller(std::make_unique<DummyNetwork>());
    controller.SetWorld(&w.world);
    for (const WorldCommand& order : orders) controller.SubmitCommand(std::make_unique<WorldCommand>(order));

    constexpr size_t kBatch = 1024;
    std::vector<std::unique_ptr<WorldCommand>> batch(kBatch);
    size_t next = kBatch;
    int order = 0;
    double submitSeconds = 0.0;
    auto start = CodecClock::now();
    for (auto _ : state) {
        if (next == kBatch) {
            submitSeconds += CodecSecondsSince(start);
            for (size_t i = 0; i < kBatch; ++i) {
                batch[i] = std::make_unique<WorldCommand>(orders[static_cast<size_t>(order)]);
                order = (order + 1) % pending;
            }
            next = 0;
            start = CodecClock::now();
        }
        controller.SubmitCommand(std::move(batch[next++]));
        benchmark::ClobberMemory();
    }
    submitSeconds += CodecSecondsSince(start);
    if (controller.GetPendingCount() != static_cast<size_t>(pending)) state.SkipWithError("queue changed size");

    std::vector<uint8_t> touched;
    double memcpySeconds = 0.0;
    for (int k = 0; k <= pending; ++k) {
        std::vector<uint8_t> one;
        EncodeWorldCommand(one, orders[static_cast<size_t>(k % pending)], 1234);
        memcpySeconds += TimeMemcpy(state.iterations(), one);
        touched.insert(touched.end(), one.begin(), one.end());
    }
    const double wholeSeconds = TimeMemcpy(state.iterations(), touched);
    ReportAgainstMemcpy(state, submitSeconds, memcpySeconds, touched.size());
    state.counters["vs_memcpy_whole"] = wholeSeconds > 0 ? submitSeconds / wholeSeconds : 0.0;
}
BENCHMARK(BM_SubmitCommandWithPending)->Arg(1)->Arg(4)->Arg(8);

// The message that carries a frame's commands, framed into bytes and read
// back as a message: its 600-byte entry of encoded commands travels as
// opaque bytes, no command is decoded. The reference copies the framed
// bytes twice (out and back in).
void BM_SyncCommandMessageFraming(benchmark::State& state)
{
    CodecWorld w;
    std::vector<uint8_t> one;
    EncodeWorldCommand(one, MoveCommand(w.world, 4), 1234);
    GameMsgSyncCommand message(10, 0, 77);
    auto& entry = message.AddEntry(0);
    while (entry.bytes.size() + one.size() <= 600) entry.bytes.insert(entry.bytes.end(), one.begin(), one.end());
    std::vector<uint8_t> buffer;
    const auto start = CodecClock::now();
    for (auto _ : state) {
        buffer.resize(1024);
        GameNetMessage::StreamMessageOut(message, buffer);
        benchmark::DoNotOptimize(GameNetMessage::StreamMessageIn(buffer));
    }
    const double framingSeconds = CodecSecondsSince(start);
    const double memcpySeconds = TimeMemcpy(state.iterations(), buffer, 2);
    ReportAgainstMemcpy(state, framingSeconds, memcpySeconds, buffer.size());
}
BENCHMARK(BM_SyncCommandMessageFraming);

} // namespace
