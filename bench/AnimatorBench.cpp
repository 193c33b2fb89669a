// Entity animators: one frame of 2,000 walking sample units, each animator
// taking its tick (UpdateTransform), catching up and running its frame
// update (fades, velocity, speed variable, blends, the model instance's
// motions, pose events and notifications), beside the model instances'
// own update alone (events on, motions advanced, pose events, notifications)
// over instances of the same model playing the same action, in the same
// run.
//
// Pairing: every iteration runs both once (benchpair::RunPaired) and
// reports
//   vs_instances   = the instances' time / the animators' time
//   animator_share = 1 - vs_instances: the part of an animator's frame that
//                    is the animator's own work rather than its model's.
// Units move every tick, so the speed variable and the transforms change
// each frame as in a game.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Util/Inventory.h"
#include "bench/PairedBench.h"
#include "simvis/SimVisAnimator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kAnimators = 2000;
constexpr float kFrame = 1.0f / 60.0f;

#if defined(GRAVETIDE_DATA_DIR)
struct AnimatorBenchRig {
    AnimatorBenchRig()
    {
        const std::string data = std::string(GRAVETIDE_DATA_DIR) + "/Zubr/Data";
        aliased = FilePath::AddAlias("data", "animator bench", 100, FilePathHD::Create(data.c_str(), 1));
        vx::DriverDesc null;
        null.name = "Null";
        opened = vxGetDevice() == nullptr && vxOpenDevice(&null);
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            ownsWarehouse = true;
        }
        visual = AnimatorBlueprint::Create("Art/EBPs/zubr_warrior");
        const RenderModel* model = visual ? visual->GetRenderModel() : nullptr;
        if (model == nullptr) return;
        const int32_t move = model->GetActionList().Find(KeyFromName("move"));
        if (move < 0) return;
        for (int i = 0; i < kAnimators; ++i) {
            auto entity = std::make_unique<Entity>(static_cast<uint32_t>(i + 1), nullptr);
            entity->SetPosition(static_cast<float>(i % 50), 0.0f, static_cast<float>(i / 50));
            auto animator = std::make_unique<SimVisAnimator>(*entity, visual.get());
            animator->StartDefaultAction();
            animator->PushAction("move");
            animator->SetEventsActive(true);
            animators.push_back(animator.get());
            entity->SetAnimator(std::move(animator));
            entities.push_back(std::move(entity));

            auto instance = std::make_unique<RenderModelInstance>();
            instance->Init(*model);
            instance->GetMotionController()->PushAction(model->GetActionList().Get(move));
            instances.push_back(std::move(instance));
        }
        ready = true;
    }
    ~AnimatorBenchRig()
    {
        instances.clear();
        entities.clear();
        visual.reset();
        if (ownsWarehouse) Inv::Warehouse::Shutdown();
        if (opened) vxDestroyDevice();
        if (aliased) FilePath::RemoveAlias("data", "animator bench");
    }

    void AnimatorFrame()
    {
        ++frame;
        const bool tick = frame % 8 == 0;
        for (size_t i = 0; i < animators.size(); ++i) {
            SimVisAnimator& animator = *animators[i];
            if (tick) {
                float x, y, z;
                entities[i]->GetPosition(x, y, z);
                entities[i]->SetPosition(x, y, z + 0.25f);
                animator.UpdateTransform();
            }
            animator.CatchUp();
            animator.FrameUpdate(kFrame, 8.0f, static_cast<float>(frame % 8) / 8.0f,
                                 static_cast<float>((frame + 7) % 8) / 8.0f, static_cast<uint32_t>(frame / 8));
            // As the visuals do after their handlers.
            animator.FlushMotionNotifications();
        }
    }
    void InstanceFrame()
    {
        for (auto& instance : instances) {
            instance->SetEventsEnabled(2);
            instance->UpdateMotions(kFrame);
            instance->UpdatePoseEvents();
            instance->FlushMotionNotifications();
        }
    }

    bool aliased = false;
    bool opened = false;
    bool ownsWarehouse = false;
    bool ready = false;
    int frame = 0;
    std::unique_ptr<AnimatorBlueprint> visual;
    std::vector<std::unique_ptr<Entity>> entities; // they own the animators
    std::vector<SimVisAnimator*> animators;
    std::vector<std::unique_ptr<RenderModelInstance>> instances;
};

void BM_AnimatorFrame(benchmark::State& state)
{
    AnimatorBenchRig rig;
    if (!rig.ready) {
        state.SkipWithError("the sample model did not load");
        return;
    }
    benchpair::RunPaired(
        state, "vs_instances", 0, [&] { rig.AnimatorFrame(); }, [&] { rig.InstanceFrame(); });
    state.counters["animator_share"] = 1.0 - state.counters["vs_instances"];
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAnimators);
}
BENCHMARK(BM_AnimatorFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace
