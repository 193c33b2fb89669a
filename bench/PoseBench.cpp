// Pose evaluation: a chain of N bones (60 and 240) blended from 3 motions
// (the oldest fading out at weight 0.5, crossfading into the second, the
// third taking the quarter that is left), each bone's channels sampled
// between two keys, beside a plain loop of the same key samplings, slerps,
// matrix builds and parent products over flat arrays in the same run.
//
// Pairing: every iteration runs both once (benchpair::RunPaired) and
// reports
//   vs_loop = plain loop's time / evaluation's time
// so 1.0 is as fast as the loop; the goal is 0.67 (within 1.5x). Before
// timing, both sides must give the same last bone.
//
// Reference: the loop reads the same stored keys as the anims (made once,
// before timing) and knows the weights and the key segment in advance; the
// ratio is the price of the play states, the anim-list maps, the cursor
// search and the weight rule.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPlayState.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/PoseEvaluator.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Util/Inventory.h"
#include "bench/BoneAnimBench.h"
#include "bench/PairedBench.h"
#include "math/Matrix43f.h"
#include "math/Quatf.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPoseMotions = 3;
constexpr float kPoseTime = 0.3f; // seconds into one-second anims

Math::Quatf PoseBenchTurn(int motion, int bone, int key)
{
    const float a = 0.02f * static_cast<float>((motion + 1) * (bone + 1) + 7 * key);
    const float s = std::sin(0.5f * a), c = std::cos(0.5f * a);
    const float axes[3][3] = {{0.6f, 0.8f, 0.0f}, {0.0f, 0.6f, 0.8f}, {0.8f, 0.0f, 0.6f}};
    const float* axis = axes[motion];
    return {axis[0] * s, axis[1] * s, axis[2] * s, c};
}

Math::Vector3f PoseBenchShift(int motion, int bone, int key)
{
    return {0.01f * static_cast<float>(motion + key), 0.1f, 0.002f * static_cast<float>(bone)};
}

Math::Quatf PoseBenchMul(const Math::Quatf& a, const Math::Quatf& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

struct PoseBenchScene {
    int bones;
    std::vector<benchanim::TwoKeyBone> keys[kPoseMotions];
    std::vector<std::unique_ptr<Inv::Resource>> holders;
    std::vector<std::unique_ptr<AnimListEntry>> entries;
    std::vector<std::unique_ptr<Motion>> motions;
    RenderModel model;
    PlayList list{KeyFromName("bench")};

    explicit PoseBenchScene(int boneCount) : bones(boneCount)
    {
        auto skeleton = std::make_unique<BoneList>(bones);
        for (int b = 1; b < bones; ++b) {
            skeleton->SetPosition(b, {0.0f, 0.1f, 0.0f});
            skeleton->SetParent(b, b - 1);
        }
        skeleton->ComputeBindTransforms();
        model.SetSkeleton(std::move(skeleton));
        for (int m = 0; m < kPoseMotions; ++m) {
            keys[m] = benchanim::MakeTwoKeyBones(
                bones, [m](int bone, int key) { return PoseBenchTurn(m, bone, key); },
                [m](int bone, int key) { return PoseBenchShift(m, bone, key); });
            auto anim = benchanim::MakeTwoKeyBoneAnim(("posebench" + std::to_string(m)).c_str(), keys[m]);
            holders.push_back(std::make_unique<Inv::Resource>(std::move(anim)));
            auto entry = std::make_unique<AnimListEntry>(bones, 0, 0);
            entry->SetAnim(holders.back().get());
            for (int b = 0; b < bones; ++b) entry->SetBoneMap(b, b);
            entries.push_back(std::move(entry));
            motions.push_back(std::make_unique<Motion>());
            motions.back()->AddAnim(entries.back().get());
            motions.back()->SetTransitionOut(1.0f);
            const int32_t index = list.StartMotion(motions.back().get(), nullptr);
            list.Get(index).SetState(PlayState_Restart);
        }
        list.Get(0).SetState(PlayState_TransitionOut);
        list.Update(0.5f, nullptr); // the fade half done, every time at 0.5
        for (int m = 0; m < kPoseMotions; ++m) list.Get(m).SetTime(kPoseTime);
    }
};

void PoseBenchLoop(const PoseBenchScene& scene, std::vector<Math::Matrix43f>& out)
{
    const Math::Vector3f bind{0.0f, 0.1f, 0.0f};
    for (int b = 0; b < scene.bones; ++b) {
        const Math::Vector3f bt = b == 0 ? Math::Vector3f{} : bind;
        Math::Quatf r[kPoseMotions];
        Math::Vector3f t[kPoseMotions];
        for (int m = 0; m < kPoseMotions; ++m)
            benchanim::SampleTwoKeyBone(scene.keys[m][static_cast<size_t>(b)], kPoseTime, r[m], t[m]);
        // The fading one (weight 0.5) into the second by 0.5, the third by 0.25.
        Math::Quatf rotation;
        Math::Quatf::Slerp(rotation, r[0], r[1], 0.5f);
        Math::Vector3f translation = t[0] + (t[1] - t[0]) * 0.5f;
        Math::Quatf third;
        Math::Quatf::Slerp(third, Math::Quatf::Identity(), r[2], 0.25f);
        rotation = PoseBenchMul(rotation, third);
        translation = translation + (t[2] - bt) * 0.25f;
        Math::Matrix43f& slot = out[static_cast<size_t>(b)];
        slot = Math::Matrix43f::FromQuatTranslation(rotation, translation);
        if (b > 0) slot.Multiply(out[static_cast<size_t>(b - 1)]);
    }
}

void BM_PoseEvaluate3Motions_vs_loop(benchmark::State& state)
{
    const int bones = static_cast<int>(state.range(0));
    PoseBenchScene scene(bones);
    PoseEvaluator evaluator(&scene.model, &scene.list);
    AnimPose pose(scene.model);
    std::vector<Math::Matrix43f> reference(static_cast<size_t>(bones));
    evaluator.Evaluate(pose);
    PoseBenchLoop(scene, reference);
    const Math::Matrix43f& a = pose.GetBoneTransform(bones - 1);
    const Math::Matrix43f& b = reference[static_cast<size_t>(bones - 1)];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-3f) {
                state.SkipWithError("evaluation and loop disagree");
                return;
            }
    benchpair::RunPaired(
        state, "vs_loop", 0,
        [&] {
            evaluator.Evaluate(pose);
            benchmark::DoNotOptimize(pose.GetBoneTransform(bones - 1).m[3][0]);
        },
        [&] {
            PoseBenchLoop(scene, reference);
            benchmark::DoNotOptimize(reference.back().m[3][0]);
        });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bones);
}

} // namespace

BENCHMARK(BM_PoseEvaluate3Motions_vs_loop)->Arg(60)->Arg(240)->UseManualTime()->Unit(benchmark::kMicrosecond);
