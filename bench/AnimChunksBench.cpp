// Reading a model's own anim ("ANIM" folder with a "DATA" chunk): key
// arrays move as whole blocks, so reading an anim costs little more than
// copying its key bytes. Reference: memcpy of the same stored bytes.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimChunks.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "bench/PairedBench.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bone count shared by the skeleton, the anim's channels and the list entry. A model with named
// bones is built first, and a made-up anim for it is written to memory; the timed pair then reads
// those bytes back through the chunk reader on one side and copies them on the other.
constexpr int32_t kBenchBones = 60;

std::unique_ptr<RenderModel> MakeBenchModel()
{
    auto model = std::make_unique<RenderModel>();
    model->SetName("bench");
    auto bones = std::make_unique<BoneList>(kBenchBones);
    for (int32_t b = 0; b < kBenchBones; ++b)
        bones->SetNameKey(b, KeyFromName(("bone" + std::to_string(b)).c_str()).value);
    bones->ComputeBindTransforms();
    model->SetSkeleton(std::move(bones));
    model->SetAnimList(std::make_unique<AnimList>(*model));
    return model;
}

// The stored "ANIM" folder of an anim with `keys` position and rotation
// keys on every bone.
std::vector<uint8_t> MakeAnimBytes(const RenderModel& model, int32_t keys)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName("bench_anim");
    anim->SetDuration(2.0f);
    anim->ResizeBoneChannels(kBenchBones);
    for (int32_t b = 0; b < kBenchBones; ++b) {
        auto positions = AnimStaticNew<PositionKeyArray>(static_cast<size_t>(keys));
        auto rotations = AnimStaticNew<RotationKeyArray>(static_cast<size_t>(keys));
        for (int32_t k = 0; k < keys; ++k) {
            // Key times rise evenly from 0 and stop short of 1: with 16 keys the last is 15/16 =
            // 0.9375.
            const float t = static_cast<float>(k) / static_cast<float>(keys);
            (*positions)[static_cast<size_t>(k)] = PositionKey{t, 1.0f, 2.0f, 3.0f};
            (*rotations)[static_cast<size_t>(k)] = RotationKey{t, 0.0f, 0.0f, 0.0f, 1.0f};
        }
        // Channels take their names from the model's own skeleton, so the stored names are those
        // of the model that later reads them.
        anim->SetBoneChannelName(b, model.GetSkeleton()->GetNameKey(b));
        anim->SetBonePositionKeys(b, std::move(positions));
        anim->SetBoneRotationKeys(b, std::move(rotations));
    }
    // The holder takes over the anim; the entry below is only pointed at it.
    Inv::Resource holder(std::move(anim));
    AnimListEntry entry(kBenchBones, 0, 0);
    entry.SetAnim(&holder);
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky chunky(adapter);
    WriteAnimFolder(chunky, model, entry);
    // Detach the holder, a local of this function, before both it and the entry are destroyed.
    entry.SetAnim(nullptr);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

void BM_ReadAnimFolder_vs_memcpy(benchmark::State& state)
{
    // The warehouse must outlive the model and every anim read, hence the inner block that ends
    // before Shutdown.
    Inv::Warehouse::Setup();
    {
        const std::unique_ptr<RenderModel> model = MakeBenchModel();
        const std::vector<uint8_t> bytes = MakeAnimBytes(*model, static_cast<int32_t>(state.range(0)));
        std::vector<uint8_t> copy(bytes.size());
        // The counter is the second lambda's time over the first's: 0.5 means a read takes twice
        // as long as the copy.
        benchpair::RunPaired(
            state, "memcpy/read", static_cast<int64_t>(bytes.size()),
            [&] {
                // A new stream and reader each time, so every read starts at the first byte.
                auto stream = RamStream::CreateView(bytes.data(), bytes.size());
                ByteStreamAdapter adapter(*stream);
                Chunky chunky(adapter);
                std::unique_ptr<AnimListEntry> entry = ReadAnimFolder(chunky, *model);
                benchmark::DoNotOptimize(entry.get());
                // Release the entry first, so that it no longer holds the anim when the flush
                // runs.
                entry.reset();
                Inv::Warehouse::Instance().Flush(); // the next read reads the keys again
            },
            [&] {
                std::memcpy(copy.data(), bytes.data(), bytes.size());
                benchmark::DoNotOptimize(copy.data());
            });
    }
    Inv::Warehouse::Shutdown();
}
// Keys per channel: 512 gives 60 * 2 * 512 = 61,440 keys in the anim.
BENCHMARK(BM_ReadAnimFolder_vs_memcpy)->Arg(16)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
