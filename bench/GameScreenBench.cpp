// One frame of the in-game screen over a world of 2,000 entities, as the
// running game makes it: the widget library's input, update and draw (the
// game screen's and the world view's update, the world view's render
// callback running the state machine's frame and drawing the world through
// the simulation visuals' handlers on the null device), beside the
// simulation visuals updating and drawing the same world directly.
//
// The world is the sample skirmish (two computer players) with warriors
// added in a square block where the game camera looks, so that the block
// fills the world view. Between frames, untimed, the game runs one frame of
// its own (simulation, computer players, visuals), so the entities move as
// in play. Both sides then update the visuals with the same step: the
// screen's side adds only what the screen does each frame, the game rules'
// HUD frame included (the screen runs it from its update).
//
// BM_GameScreenFrame reports the screen's frame as its time and
//   vs_simvis  the direct frame's time / the screen's (1.0: the screen
//              costs nothing beyond the visuals; the goal is 0.91 or more),
//   screen_us, simvis_us  the two sides' mean frames, microseconds,
//   drawn      the models the animator pass drew in the last frame.
// Both sides must draw the same models every frame, and the screen's must
// have drawn through the world view, or the benchmark fails.
//
// Where the screen's extra time went (perf, pinned, 2,000 entities): the
// world view's render callback costs what the direct render does; the rest
// was the minimap and the rules' HUD. The minimap rebuilt its 2,000 blips'
// 24,000 vertices each frame in about 290 us, each vertex made aside and
// copied in (its stores read back by a wider load, which stalls): written
// field by field in place, about 70 us. The HUD posts a blip an entity, and
// each asked the minimap's controls for the owner's relation colour (about
// 300 instructions a blip); the minimap now keeps a batch's colours. Nine
// interleaved runs, medians: vs_simvis 0.80 (0.78 to 0.86) before, 0.92
// (0.85 to 0.93) after. What was left beyond the visuals: the blips'
// vertices (the HUD posts them anew every frame), the HUD's own health bars
// and the widget library's update and draw. The minimap now keeps each
// blip's vertices while the blip lands on the same pixel in the same colour
// (most stand still from frame to frame; a blip at the same map point under
// the same transform is not even snapped again), and snaps without a
// library call or a branch on the rounding; the follower chain asks a
// player's colour once; the health bars' walk loads entities ahead; a
// screen keeps its widgets' update order while none is added, removed or
// renamed. Interleaved runs (five repetitions each, medians), before:
// vs_simvis 0.903, 0.906, 0.898 (0.90 to 0.92 over nine); after: 0.946,
// 0.941, 0.948 (0.941 to 0.953 over six). What is left: the HUD's blip
// posting (a call and two appends a unit, main minimap and follower), the
// health bars' walk over every unit, and the blips of a frame in which the
// count changed (a unit died: every square moves, all are written).
#if defined(GRAVETIDE_DATA_DIR)
#include "bench/NullDeviceVisuals.h"
#include "bench/QuietOutput.h"
#include "bench/SampleModData.h"

#include "Cross/RenderAnim/RenderProxyImp.h"
#include "Cross/RenderAnim/SoundProxyImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraManager.h"
#include "Simulation/SimFactories.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GameUIHolder.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisHandler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

constexpr int kScreenEntities = 2000;
constexpr float kBlockSpacing = 1.5f;
constexpr int kScreenWarmFrames = 4;

// What the application's start-up lists set up before a game: the null
// device, the entity visuals, the widget library drawing through the
// program's render proxy with the in-game interface's factory, and the
// cameras. Undone in reverse when it goes.
class ScreenApplication {
public:
    ScreenApplication()
    {
        benchvis::OpenNullDeviceAndVisuals();
        m_ready = UI::ScreenManager::i().Initialize(&m_renderProxy, &m_soundProxy, "DATA:\\Art\\UI\\", false,
                                                    AppConfig::GetLanguage(), AppConfig::GetUseTextureGlyphs());
        GameUIHolder::SetFactory(
            [](std::function<void()> onStart) { return std::make_unique<GameUI>(std::move(onStart)); });
        m_ownCameras = ra::CameraManager::Instance() == nullptr;
        if (m_ownCameras) {
            ra::CameraManager::Create();
            CameraEffects::Create();
        }
    }
    ~ScreenApplication()
    {
        GameUIHolder::SetFactory({});
        UI::ScreenManager::i().Flush();
        UI::ScreenManager::i().Shutdown();
        if (m_ownCameras) {
            CameraEffects::Destroy();
            ra::CameraManager::Destroy();
        }
    }
    ScreenApplication(const ScreenApplication&) = delete;
    ScreenApplication& operator=(const ScreenApplication&) = delete;

    bool IsReady() const { return m_ready; }
    RecordingApplication& Services() { return m_services; }

private:
    RenderProxyImp m_renderProxy;
    SoundProxyImp m_soundProxy;
    RecordingApplication m_services;
    bool m_ready = false;
    bool m_ownCameras = false;
};

// Counts the render passes the visuals run it in (it draws nothing).
class RenderPassCounter final : public SimVisHandler {
public:
    RenderPassCounter() : SimVisHandler("BenchRenderPassCounter", 1000.0f) {}
    void Render(const SimVisFrameContext&) override { ++renders; }
    uint32_t renders = 0;
};

// Warriors of the two first players, taking turns, in a square block
// centred where the camera's line of sight meets the ground plane of the
// first player's home, until the world holds `total` entities.
bool FillWorld(World& world, int total)
{
    EntityFactory* factory = SimInterfaceImp::Instance()->GetEntityFactory();
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    SimVis* visuals = SimVis::Instance();
    if (!factory || !warrior || !visuals || world.GetPlayerCount() < 2) return false;
    float groundY = 0.0f;
    for (uint32_t id : world.GetPlayerAt(0)->GetEntityIDs()) {
        if (const Entity* unit = world.GetEntity(id)) {
            float x, z;
            unit->GetPosition(x, groundY, z);
            break;
        }
    }
    const CameraDesc& camera = visuals->GetCamera();
    const Math::Vector3f& eye = camera.GetPosition();
    const Math::Vector3f& forward = camera.GetForward();
    if (forward.y >= -1e-3f) return false;
    const float along = (groundY - eye.y) / forward.y;
    const float cx = eye.x + along * forward.x, cz = eye.z + along * forward.z;
    const int missing = total - static_cast<int>(world.GetEntityCount());
    int columns = 1;
    while (columns * columns < missing) ++columns;
    for (int i = 0; i < missing; ++i) {
        const float x = cx + kBlockSpacing * (static_cast<float>(i % columns) - 0.5f * static_cast<float>(columns - 1));
        const float z = cz + kBlockSpacing * (static_cast<float>(i / columns) - 0.5f * static_cast<float>(columns - 1));
        Math::Matrix43f at;
        at.SetTranslation({x, groundY, z});
        Entity* unit = factory->CreateEntity(warrior, at);
        if (!unit) return false;
        world.GetPlayerAt(static_cast<size_t>(i % 2))->AddEntity(*unit);
    }
    return static_cast<int>(world.GetEntityCount()) == total;
}

void BM_GameScreenFrame(benchmark::State& state)
{
    const benchdata::ModSession mod;
    if (!mod.IsReady()) {
        state.SkipWithError("the sample mod did not load");
        return;
    }
    benchquiet::QuietOutput quiet;
    ScreenApplication app;
    if (!app.IsReady()) {
        state.SkipWithError("the widget library did not start");
        return;
    }
    skirmish::Run run(skirmish::MakeSkirmish(0x5EED));
    app.Services().runningGame = &run.Game();
    const auto fail = [&](const char* why) {
        state.SkipWithError(why);
        run.Game().EndGame(false);
        app.Services().runningGame = nullptr;
    };
    if (!run.Load()) return fail("the skirmish did not load");
    GameObj& game = run.Game();
    auto* ui = dynamic_cast<GameUI*>(game.GetGameUI());
    GameScreen* screen = ui ? ui->GetScreen() : nullptr;
    SimVis* visuals = SimVis::Instance();
    World* world = game.GetWorld();
    if (!screen || !visuals || !world) return fail("the game has no game screen, visuals or world");
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.Flush();
    if (!screens.IsScreenActive(GameScreen::kScreenName)) return fail("the game screen is not active");
    for (int i = 0; i < kScreenWarmFrames; ++i) game.Update(true, skirmish::kFrameTime);
    if (!FillWorld(*world, kScreenEntities)) return fail("the world could not be filled");
    for (int i = 0; i < kScreenWarmFrames; ++i) game.Update(true, skirmish::kFrameTime);

    const AnimatorHandler& models = screen->GetWorldView().GetAnimatorHandler();
    if (!screen->GetWorldView().GetStateMachine()) return fail("the world view has no state machine");
    RenderPassCounter passes;
    visuals->AddHandler(&passes);
    Player* localPlayer = game.GetLocalPlayer();
    const float rate = game.GetSimRate();
    const auto screenFrame = [&] {
        screens.DoInput();
        visuals->Update(world, localPlayer, skirmish::kFrameTime, rate);
        screens.Update(skirmish::kFrameTime);
        if (vxBeginScene()) {
            screens.Draw();
            vxEndScene();
        }
    };
    const auto directFrame = [&] {
        visuals->Update(world, localPlayer, skirmish::kFrameTime, rate);
        if (vxBeginScene()) {
            visuals->Render(world, localPlayer);
            vxEndScene();
        }
    };
    using Clock = std::chrono::steady_clock;
    double screenSeconds = 0.0, directSeconds = 0.0;
    uint32_t screenDrawn = 0, directDrawn = 0;
    bool screenFirst = true, same = true, throughWorldView = true;
    for (auto _ : state) {
        // Untimed: the game's own frame moves the world on.
        game.Update(true, skirmish::kFrameTime);
        double screenTime = 0.0;
        for (int side = 0; side < 2; ++side) {
            const bool runScreen = (side == 0) == screenFirst;
            const uint32_t rendersBefore = passes.renders;
            const Clock::time_point start = Clock::now();
            if (runScreen) {
                screenFrame();
            } else {
                directFrame();
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (runScreen) {
                screenTime = seconds;
                screenSeconds += seconds;
                screenDrawn = models.GetDrawnCount();
                throughWorldView = throughWorldView && passes.renders == rendersBefore + 1;
            } else {
                directSeconds += seconds;
                directDrawn = models.GetDrawnCount();
            }
        }
        same = same && screenDrawn == directDrawn;
        screenFirst = !screenFirst;
        state.SetIterationTime(screenTime);
    }
    visuals->RemoveHandler(&passes);
    if (screenSeconds > 0.0) state.counters["vs_simvis"] = directSeconds / screenSeconds;
    if (state.iterations() > 0) {
        state.counters["screen_us"] = 1e6 * screenSeconds / static_cast<double>(state.iterations());
        state.counters["simvis_us"] = 1e6 * directSeconds / static_cast<double>(state.iterations());
    }
    state.counters["drawn"] = screenDrawn;
    state.counters["entities"] = static_cast<double>(world->GetEntityCount());
    game.EndGame(false);
    app.Services().runningGame = nullptr;
    if (!same || screenDrawn == 0) {
        state.SkipWithError("the game screen and the visuals drew different models, or none");
    } else if (!throughWorldView) {
        state.SkipWithError("the game screen did not draw the world once a frame through its world view");
    }
}
// A fixed count of frames: the world moves on each one, so the counters
// (drawn, entities) are those of the same frame in every run.
BENCHMARK(BM_GameScreenFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace

#endif
