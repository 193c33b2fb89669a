// Motion events: a looping 10 s motion with n events spread evenly over it,
// stepped at 60 frames a second for one pass (600 steps), each step firing
// the events it passed (Motion::FireStepEvents: a halving search, then a
// walk over the events in the window), beside a scan of every event per
// step that fires the same ones, in the same run.
//
// Pairing: every iteration runs both once (benchpair::RunPaired) and
// reports
//   vs_scan = scan's time / the motion's time
// so above 1 the search pays. Before timing, both sides must fire the same
// number of events. Both build one trigger per fired event (the sink's
// work), so the ratio is the price of finding the events.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/Motion.h"
#include "Engine/Util/Inventory.h"
#include "bench/PairedBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kEventMotionSeconds = 10.0f;
constexpr int kEventSteps = 600;
constexpr float kEventStep = kEventMotionSeconds / static_cast<float>(kEventSteps);

class CountingEventSink final : public ra::EventSink {
public:
    void OnEvent(EventTrigger&, const char*) override {}
    void OnEventAt(EventTrigger&, CallbackList*, bool) override { ++fired; }
    void Reset() override {}
    int64_t fired = 0;
};

// The motion, its anim and its events; the motion goes first (it releases
// the events), then the entry (it releases the anim).
struct EventMotionRig {
    explicit EventMotionRig(int events)
    {
        auto anim = std::make_unique<Anim>();
        anim->SetName("bench_walk");
        anim->SetDuration(kEventMotionSeconds);
        anim->SetFrameCount(300);
        animHolder = std::make_unique<Inv::Resource>(std::move(anim));
        entry = std::make_unique<AnimListEntry>(0, 0, 0);
        entry->SetAnim(animHolder.get());
        motion = std::make_unique<Motion>();
        motion->AddAnim(entry.get());
        for (int i = 0; i < events; ++i) {
            auto data = std::make_unique<ra::EventData>();
            data->SetName(("bench_event" + std::to_string(i)).c_str());
            data->AddParam("fx", "sparks");
            eventHolders.push_back(std::make_unique<Inv::Resource>(std::move(data)));
            motion->AddEvent(eventHolders.back().get(), kEventMotionSeconds * static_cast<float>(i) / events);
        }
    }
    ~EventMotionRig() { motion.reset(); }

    std::vector<std::unique_ptr<Inv::Resource>> eventHolders;
    std::unique_ptr<Inv::Resource> animHolder;
    std::unique_ptr<AnimListEntry> entry;
    std::unique_ptr<Motion> motion;
};

void StepWithMotion(const Motion& motion, CountingEventSink& sink)
{
    float time = 0.0f;
    for (int i = 0; i < kEventSteps; ++i) {
        const float previous = time;
        time = motion.WrapTime(time + kEventStep);
        motion.FireStepEvents(previous, time, &sink, nullptr);
    }
}

void FireScanned(const Motion& motion, float t0, float t1, CountingEventSink& sink)
{
    for (int32_t e = 0; e < motion.GetEventCount(); ++e) {
        const float at = motion.GetEventTime(e);
        if (at < t0 || at > t1) continue;
        EventTrigger trigger;
        trigger.Init(&sink, motion.GetEvent(e));
        if (trigger.GetDetail()) sink.OnEventAt(trigger, nullptr, false);
    }
}

// The same windows as FireStepEvents, each found by looking at every event.
void StepWithScan(const Motion& motion, CountingEventSink& sink)
{
    float time = 0.0f;
    for (int i = 0; i < kEventSteps; ++i) {
        const float previous = time;
        time = motion.WrapTime(time + kEventStep);
        if (time < previous) {
            FireScanned(motion, previous, motion.GetDuration(), sink);
            FireScanned(motion, 0.0f, time, sink);
        } else if (time > previous && previous > 0.0f) {
            FireScanned(motion, previous, time, sink);
        }
    }
}

void BM_MotionStepEvents_vs_scan(benchmark::State& state)
{
    const EventMotionRig rig(static_cast<int>(state.range(0)));
    CountingEventSink ours, reference;
    StepWithMotion(*rig.motion, ours);
    StepWithScan(*rig.motion, reference);
    if (ours.fired != reference.fired || ours.fired == 0) {
        state.SkipWithError("the motion and the scan fire different events");
        return;
    }
    benchpair::RunPaired(
        state, "vs_scan", 0, [&] { StepWithMotion(*rig.motion, ours); }, [&] { StepWithScan(*rig.motion, reference); });
    benchmark::DoNotOptimize(ours.fired + reference.fired);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEventSteps);
}

} // namespace

BENCHMARK(BM_MotionStepEvents_vs_scan)->Arg(8)->Arg(64)->Arg(400)->UseManualTime()->Unit(benchmark::kMicrosecond);
