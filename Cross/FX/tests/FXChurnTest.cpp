// Effects started and ended every frame make no heap blocks once the game
// is warm: the objects, their dynamics, the look-up by name, the update,
// the draw and the statistics all run on memory the manager already holds.
//
// The program's global allocation functions are replaced here by counting
// ones (forwarding to malloc and free); they count only while a test arms
// them, on the arming thread.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/tests/FXSampleData.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

thread_local bool t_counting = false;
thread_local size_t t_blocks = 0;

void* CountedAlloc(size_t bytes)
{
    if (t_counting) ++t_blocks;
    return std::malloc(bytes ? bytes : 1);
}

} // namespace

// The replacements pair malloc with free; g++ 12 at -O3 follows its own
// view of the global operators into them and takes that for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t bytes)
{
    if (void* block = CountedAlloc(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t bytes)
{
    if (void* block = CountedAlloc(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return CountedAlloc(bytes);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return CountedAlloc(bytes);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Counts the heap blocks made on this thread while alive.
class HeapBlockCounter {
public:
    HeapBlockCounter()
    {
        t_blocks = 0;
        t_counting = true;
    }
    ~HeapBlockCounter() { t_counting = false; }
    HeapBlockCounter(const HeapBlockCounter&) = delete;
    HeapBlockCounter& operator=(const HeapBlockCounter&) = delete;
    size_t Blocks() const { return t_blocks; }
};

// Every sample effect of the bundled mod: sprays of rings, a ring, a beam,
// a trail and a light.
constexpr const char* kSampleEffects[] = {"zubr_dust_puff", "zubr_leaf_fall",    "zubr_ring_pulse",
                                          "zubr_lightning", "zubr_shell_streak", "zubr_muzzle_light"};

// On the null device, as the headless game draws: a recording device
// would make blocks of its own for what it records.
class FXChurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vx::DriverDesc null;
        null.name = "Null";
        ASSERT_TRUE(vxOpenDevice(&null));
        ASSERT_TRUE(fxtest::MountSampleData());
        ASSERT_TRUE(FXManager::Create(false, false));
        for (MathPrim::Planef& plane : m_view.planes) plane = {{0.0f, 1.0f, 0.0f}, 1000.0f};
        m_handles.reserve(256);
    }
    void TearDown() override
    {
        FXManager::Destroy();
        FilePath::RemoveAllAliases();
        Inv::Warehouse::Shutdown();
        vxDestroyDevice();
        vxResetState();
    }

    // A stretch of battle: a few effects of every kind started each frame
    // at moving places, some stopped and some destroyed early, every frame
    // updated, drawn and its statistics submitted; then everything runs out.
    // Returns the frames it took for the last effect to end.
    int PlayBattle(int startFrames)
    {
        FXManager& manager = *FXManager::Instance();
        m_handles.clear();
        int frame = 0;
        for (; frame < startFrames || manager.GetObjectCount() > 0; ++frame) {
            if (frame > 2000) break;
            if (frame < startFrames) {
                for (const char* name : kSampleEffects) {
                    const FXHandle effect = manager.CreateFX(name);
                    Math::Matrix43f at;
                    at.SetTranslation({float(frame % 7), 0.0f, float(frame % 5)});
                    manager.SetTransform(effect, at);
                    manager.SetVelocity(effect, {1.0f, 0.0f, 0.0f});
                    m_handles.push_back(effect);
                }
                if (frame % 3 == 0) manager.Stop(m_handles[m_handles.size() - 2]);
                if (frame % 4 == 0) manager.DestroyFX(m_handles[m_handles.size() - 3]);
                if (m_handles.size() > 200) m_handles.clear();
            }
            manager.Update(1.0f / 30.0f);
            manager.Render(m_view, m_camera, nullptr, 0.0f, 0.0f, false);
            manager.SubmitStatistics();
        }
        return frame;
    }

    Frustum m_view;
    CameraDesc m_camera;
    std::vector<FXHandle> m_handles;
};

TEST_F(FXChurnTest, AWarmBattleOfEffectsMakesNoHeapBlocks)
{
    // Types loaded, pools, lists and buffers grown to the battle's size.
    const int frames = PlayBattle(40);
    ASSERT_LT(frames, 2000) << "the sample effects end by themselves";
    PlayBattle(40);

    // The effect pools hand out malloc'd blocks, which the counter does not
    // see: their totals must stand still too.
    const char* const pools[] = {"FXObject", "FXDynamics", "FXTypes", "FXProperties"};
    std::vector<size_t> poolTotals;
    for (const char* pool : pools) {
        const MemoryPool* found = MemoryPoolFind(pool);
        poolTotals.push_back(found ? found->GetStats().totalAllocations : 0);
    }
    FXManager::Instance()->ResetStatistics();
    size_t blocks = 0;
    {
        HeapBlockCounter counter;
        PlayBattle(40);
        blocks = counter.Blocks();
    }
    EXPECT_EQ(blocks, 0u);
    for (size_t i = 0; i < poolTotals.size(); ++i) {
        const MemoryPool* found = MemoryPoolFind(pools[i]);
        EXPECT_EQ(found ? found->GetStats().totalAllocations : 0, poolTotals[i]) << pools[i];
    }
    // The battle was really drawn, particles and all.
    FXManager::Statistics stats{};
    FXManager::Instance()->GetStatistics(stats);
    EXPECT_GT(stats[FXManager::Stat_RenderedMax], 100u);
}

} // namespace
