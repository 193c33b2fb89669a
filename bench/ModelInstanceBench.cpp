// Model instances updated once a frame: N instances of one 20-bone model,
// each playing a looping one-second walk through its action stack, run the
// embedding code's frame sequence (SetEventsEnabled, UpdateMotions,
// UpdatePoseEvents, FlushMotionNotifications) for a frame of 1/30 s, beside
// a plain loop that, per instance, advances a time and builds the same
// bones (slerp and lerp between the same two stored keys, matrix build,
// parent product) over flat arrays of the same size, in the same run. The instances start
// at different times of the walk, so their key segments differ.
//
// Counters (every iteration is one frame of all N):
//   ns_per_instance       our frame time / N
//   loop_ns_per_instance  the plain loop's time / N
//   vs_loop               plain loop's time / our time (1.0: as fast)
// The goal is a per-instance cost that stays flat from 100 to 10,000
// instances: compare ns_per_instance across the three sizes (and with the
// loop's, which shows what the cache alone costs at each size).
//
// Reference: the loop reads the anim's keys from a flat array made before
// timing and knows the motion, the key segment and the weight; the
// ratio is the price of the controller's evaluation check, the play state's
// state machine, the notification pass, the blend rule and the event list.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Engine/Util/Inventory.h"
#include "bench/BoneAnimBench.h"
#include "bench/PairedBench.h"
#include "math/Matrix43f.h"
#include "math/Quatf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kInstBenchBones = 20;
constexpr float kInstBenchFrame = 1.0f / 30.0f;

Math::Quatf InstBenchTurn(int bone, int key)
{
    const float a = 0.03f * static_cast<float>(bone + 1 + 11 * key);
    return {0.6f * std::sin(0.5f * a), 0.8f * std::sin(0.5f * a), 0.0f, std::cos(0.5f * a)};
}

Math::Vector3f InstBenchShift(int bone, int key)
{
    return {0.02f * static_cast<float>(key), 0.1f, 0.001f * static_cast<float>(bone)};
}

// One model with a walk on its action "walking", shared by every instance.
struct InstBenchModel {
    std::vector<benchanim::TwoKeyBone> keys =
        benchanim::MakeTwoKeyBones(kInstBenchBones, InstBenchTurn, InstBenchShift);
    std::unique_ptr<Inv::Resource> anim;
    std::unique_ptr<AnimListEntry> entry;
    Motion walk;
    ActionSlot walking;
    RenderModel model;

    InstBenchModel()
    {
        auto bones = std::make_unique<BoneList>(kInstBenchBones);
        for (int b = 1; b < kInstBenchBones; ++b) {
            bones->SetPosition(b, {0.0f, 0.1f, 0.0f});
            bones->SetParent(b, b - 1);
        }
        bones->ComputeBindTransforms();
        model.SetName("instance bench model");
        model.SetSkeleton(std::move(bones));

        anim = std::make_unique<Inv::Resource>(benchanim::MakeTwoKeyBoneAnim("instance bench walk", keys));
        entry = std::make_unique<AnimListEntry>(kInstBenchBones, 0, 0);
        entry->SetAnim(anim.get());
        for (int b = 0; b < kInstBenchBones; ++b) entry->SetBoneMap(b, b);
        walk.SetName(KeyFromName("instance bench walk"));
        walk.AddAnim(entry.get());
        walk.SetLoopingMode(MotionLooping_Loop);
        walking.SetName(KeyFromName("walking"));
        walking.AddMotion(&walk, ActionCondition_Always, nullptr);
    }
    ~InstBenchModel() { entry->SetAnim(nullptr); }
};

void InstBenchFrame(RenderModelInstance& instance)
{
    instance.SetEventsEnabled(2);
    instance.UpdateMotions(kInstBenchFrame);
    instance.UpdatePoseEvents();
    instance.FlushMotionNotifications();
}

// The plain side: one time and one bone array per instance, the keys shared.
struct InstBenchPlain {
    const std::vector<benchanim::TwoKeyBone>* keys = nullptr;
    std::vector<float> times;
    std::vector<Math::Matrix43f> bones; // kInstBenchBones per instance

    void Frame()
    {
        for (size_t i = 0; i < times.size(); ++i) {
            float& time = times[i];
            time = std::fmod(time + kInstBenchFrame, 1.0f);
            Math::Matrix43f* out = &bones[i * kInstBenchBones];
            const benchanim::TwoKeyBone* bone = keys->data();
            for (int b = 0; b < kInstBenchBones; ++b) {
                Math::Quatf rotation;
                Math::Vector3f translation;
                benchanim::SampleTwoKeyBone(bone[b], time, rotation, translation);
                out[b] = Math::Matrix43f::FromQuatTranslation(rotation, translation);
                if (b > 0) out[b].Multiply(out[b - 1]);
            }
        }
    }
};

void BM_ModelInstanceFrame_vs_loop(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    InstBenchModel shared;
    std::vector<std::unique_ptr<RenderModelInstance>> instances;
    instances.reserve(count);
    InstBenchPlain plain;
    plain.keys = &shared.keys;
    plain.times.resize(count);
    plain.bones.resize(count * kInstBenchBones);
    for (size_t i = 0; i < count; ++i) {
        instances.push_back(std::make_unique<RenderModelInstance>());
        RenderModelInstance& instance = *instances.back();
        instance.Init(shared.model);
        instance.GetMotionController()->PushAction(&shared.walking);
        // Spread over the walk: 1 to 30 frames in (the first frame starts
        // the walk and moves it one frame on).
        const int frames = 1 + static_cast<int>(i % 30);
        for (int f = 0; f < frames; ++f) InstBenchFrame(instance);
        plain.times[i] = std::fmod(kInstBenchFrame * static_cast<float>(frames), 1.0f);
    }
    // One frame of both: the same last bone of the first instance.
    for (const auto& instance : instances) InstBenchFrame(*instance);
    plain.Frame();
    const Math::Matrix43f& a = instances.front()->GetPose()->GetBoneTransform(kInstBenchBones - 1);
    const Math::Matrix43f& b = plain.bones[kInstBenchBones - 1];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (instances.front()->GetPlayList()->GetCount() != 1 || std::fabs(a.m[r][c] - b.m[r][c]) > 1e-3f) {
                state.SkipWithError("the instances and the loop disagree");
                return;
            }
    double oursTotal = 0.0;
    double loopTotal = 0.0;
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& instance : instances) InstBenchFrame(*instance);
            oursTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(instances.back()->GetPose()->GetBoneTransform(kInstBenchBones - 1).m[3][0]);
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            plain.Frame();
            loopTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(plain.bones.back().m[3][0]);
        });
    const double perInstance = 1e9 / (static_cast<double>(state.iterations()) * static_cast<double>(count));
    state.counters["ns_per_instance"] = oursTotal * perInstance;
    state.counters["loop_ns_per_instance"] = loopTotal * perInstance;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
    for (const auto& instance : instances) instance->Clear();
}

} // namespace

BENCHMARK(BM_ModelInstanceFrame_vs_loop)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
