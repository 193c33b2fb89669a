// Keyframe sampling: one frame of a 60-bone anim sampled at 1,000 times
// spread over two passes (Anim::SampleBone for every bone, with the play
// state's cursors, wrapping on), beside a plain loop of quaternion slerps
// and vector lerps over the same keys in the same run.
//
// Pairing: every iteration runs both once (benchpair::RunPaired) and
// reports
//   vs_loop = plain loop's time / sampling's time
// so 1.0 is as fast as the loop and 0.5 half its speed. Before timing,
// both sides must give the same poses.
//
// Reference: the keys are evenly spaced, so the loop finds each segment by
// one multiplication instead of a search, and works on the flat key arrays
// directly. The ratio is the price of the cursor search, the wrap and the
// channel look-up; both are dominated by the 60,000 slerps.
#include "Cross/RenderAnim/Anim.h"
#include "bench/PairedBench.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kSampleBones = 60;
constexpr int kSampleKeys = 30;
constexpr int kSampleTimes = 1000;
constexpr float kSampleDuration = 2.0f;

float KeyTime(int k)
{
    return static_cast<float>(k) / static_cast<float>(kSampleKeys - 1);
}

std::unique_ptr<Anim> MakeSampleAnim()
{
    auto anim = std::make_unique<Anim>();
    anim->SetDuration(kSampleDuration);
    anim->ResizeBoneChannels(kSampleBones);
    for (int b = 0; b < kSampleBones; ++b) {
        auto positions = AnimStaticNew<PositionKeyArray>();
        auto rotations = AnimStaticNew<RotationKeyArray>();
        for (int k = 0; k < kSampleKeys; ++k) {
            const float a = 0.05f * static_cast<float>(b + 1) * static_cast<float>(k);
            positions->push_back({KeyTime(k), std::sin(a), std::cos(a), 0.1f * static_cast<float>(k)});
            // A turn about a tilted axis that grows key by key.
            const float s = std::sin(0.5f * a), c = std::cos(0.5f * a);
            rotations->push_back({KeyTime(k), 0.6f * s, 0.8f * s, 0.0f, c});
        }
        anim->SetBonePositionKeys(b, std::move(positions));
        anim->SetBoneRotationKeys(b, std::move(rotations));
        anim->SetBoneChannelActive(b, 1);
    }
    return anim;
}

struct SampledPose {
    std::vector<Math::Vector3f> positions = std::vector<Math::Vector3f>(kSampleBones);
    std::vector<Math::Quatf> rotations = std::vector<Math::Quatf>(kSampleBones);
};

float SampleSeconds(int i)
{
    return 2.0f * kSampleDuration * static_cast<float>(i) / static_cast<float>(kSampleTimes);
}

void SampleWithAnim(const Anim& anim, std::vector<int32_t>& cursors, SampledPose& pose, float& checksum)
{
    for (int i = 0; i < kSampleTimes; ++i) {
        const float seconds = SampleSeconds(i);
        for (int b = 0; b < kSampleBones; ++b)
            anim.SampleBone(b, seconds, true, pose.positions[static_cast<size_t>(b)],
                            pose.rotations[static_cast<size_t>(b)], cursors[static_cast<size_t>(b)]);
        checksum += pose.positions[0].x + pose.rotations[kSampleBones - 1].w;
    }
}

void SampleWithLoop(const Anim& anim, SampledPose& pose, float& checksum)
{
    for (int i = 0; i < kSampleTimes; ++i) {
        float t = SampleSeconds(i) / kSampleDuration;
        t -= std::floor(t);
        const float scaled = t * static_cast<float>(kSampleKeys - 1);
        int k = static_cast<int>(scaled);
        if (k > kSampleKeys - 2) k = kSampleKeys - 2;
        const float g = scaled - static_cast<float>(k);
        for (int b = 0; b < kSampleBones; ++b) {
            const PositionKey& p0 = (*anim.GetBonePositionKeys(b))[static_cast<size_t>(k)];
            const PositionKey& p1 = (*anim.GetBonePositionKeys(b))[static_cast<size_t>(k + 1)];
            pose.positions[static_cast<size_t>(b)] = {p0.x + (p1.x - p0.x) * g, p0.y + (p1.y - p0.y) * g,
                                                      p0.z + (p1.z - p0.z) * g};
            const RotationKey& r0 = (*anim.GetBoneRotationKeys(b))[static_cast<size_t>(k)];
            const RotationKey& r1 = (*anim.GetBoneRotationKeys(b))[static_cast<size_t>(k + 1)];
            Math::Quatf::Slerp(pose.rotations[static_cast<size_t>(b)], {r0.x, r0.y, r0.z, r0.w},
                               {r1.x, r1.y, r1.z, r1.w}, g);
        }
        checksum += pose.positions[0].x + pose.rotations[kSampleBones - 1].w;
    }
}

void BM_AnimSampleBones_vs_loop(benchmark::State& state)
{
    const auto anim = MakeSampleAnim();
    std::vector<int32_t> cursors(kSampleBones, 0);
    SampledPose ours, reference;
    float oursSum = 0.0f, referenceSum = 0.0f;
    SampleWithAnim(*anim, cursors, ours, oursSum);
    SampleWithLoop(*anim, reference, referenceSum);
    for (int b = 0; b < kSampleBones; ++b) {
        const size_t i = static_cast<size_t>(b);
        if (std::fabs(ours.positions[i].x - reference.positions[i].x) > 1e-3f ||
            std::fabs(ours.rotations[i].w - reference.rotations[i].w) > 1e-3f) {
            state.SkipWithError("sampling and loop disagree");
            return;
        }
    }
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            SampleWithAnim(*anim, cursors, ours, oursSum);
            benchmark::DoNotOptimize(oursSum);
        },
        [&] {
            SampleWithLoop(*anim, reference, referenceSum);
            benchmark::DoNotOptimize(referenceSum);
        });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSampleTimes * kSampleBones);
}

} // namespace

BENCHMARK(BM_AnimSampleBones_vs_loop)->UseManualTime()->Unit(benchmark::kMicrosecond);
