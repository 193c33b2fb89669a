// The minimap: the coordinate spaces and their round trips, the binding's
// squared rectangle, the rules' operations with the follower chain, ghost
// blips, pings, the wheel's zoom steps, input sequences against the calls
// they make, and the Lua library.
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/KeyBindings.h"
#include "Simulation/TerrainHM.h"
#include "Src/GameObj/GUI/MiniMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names used by Make to place the custom widget and then to bind the minimap to it. Both steps
// must use the same pair, or the map would be bound to a widget that was never given a rectangle.
constexpr const char* kScreen = "MiniMapTest";
constexpr const char* kWidget = "cstMiniMap";

// The controls a minimap drives, as a record of calls, over a flat terrain
// of the given size (grid of 4-metre cells, the ground below the water).
class RecordingControls final : public MiniMapControls {
public:
    // A grid size counts points, not cells: 65 points make 64 cells of 4 metres, so 256 metres.
    // The terrain is centred on the origin, so its edges lie at -128 and 128.
    RecordingControls(int32_t gridW, int32_t gridL)
    {
        terrain.SetCellSize(4.0f);
        terrain.SetGridSize(gridW, gridL);
        terrain.CreateGrid();
    }

    const SimTerrain* GetTerrain() const override { return &terrain; }
    bool IsRevealAll() const override { return revealAll; }
    // The flag changes as well as the record, because IsRevealAll must report the new state to
    // code that reads it back. Tests that want to change the state without leaving a record write
    // revealAll directly.
    void SetRevealAll(bool reveal) override
    {
        revealAll = reveal;
        Note(reveal ? "reveal on" : "reveal off");
    }
    vx::Texture* GetFogOfWarTexture() const override { return nullptr; }
    bool IsDoubleGrid() const override { return false; }
    const ScenarioInfo* GetScenario() const override { return nullptr; }
    const Player* GetLocalPlayer() const override { return local; }
    // The colour carries the player's ID in its low bits, so an expected blip colour can be worked
    // out: player 7 without a tint gives 0xFF000007. No player gives plain 0xFF000000, which
    // ignores the tint.
    uint32_t GetPlayerColour(const Player* player) const override
    {
        return player == nullptr ? 0xFF000000u : 0xFF000000u | tint | static_cast<uint32_t>(player->GetID());
    }
    // Returns the relation number it was asked for inside the colour, so a test can read off which
    // relation the minimap mapped a kind to.
    uint32_t GetRelationColour(int32_t relation) const override
    {
        return 0xAA000000u | static_cast<uint32_t>(relation);
    }
    const Entity* FindEntity(uint32_t) const override { return nullptr; }
    std::vector<Ghost> GetGhosts() const override { return ghosts; }
    void CancelCameraInput() override { Note("cancel camera input"); }
    void TargetAt(const Math::Vector3f& p) override { Note("target at " + Point(p)); }
    void CancelTargeting() override { Note("cancel targeting"); }
    Math::Vector3f GetCameraTarget() const override { return target; }
    // Stores the target before noting it, so a later GetCameraTarget returns the moved position. A
    // slide during a drag builds on the position that the earlier jump left here.
    void SetCameraTarget(const Math::Vector3f& p) override
    {
        target = p;
        Note("camera to " + Point(p));
    }
    void SnapCamera() override { Note("snap"); }
    void StopFollowing() override { Note("stop following"); }
    const CameraDesc* GetCamera() const override { return nullptr; }
    void OrderAtPoint(const Math::Vector3f& p) override { Note("order at " + Point(p)); }
    void HideCursor() override { Note("hide cursor"); }
    void ShowCursor() override { Note("show cursor"); }
    const KeyBindings& GetKeyBindings() const override { return bindings; }

    // One decimal is enough to compare positions as text and hides small rounding errors from the
    // screen to world conversion. Expected strings in the tests must use this exact format.
    static std::string Point(const Math::Vector3f& p)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
        return text;
    }
    void Note(const std::string& call) { calls.push_back(call); }
    // Returns the calls recorded since the last Take and leaves the record empty, so each check
    // covers only the events after the previous one. Tests also call it and drop the result to
    // discard setup calls.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    TerrainHM terrain;
    KeyBindings bindings;
    bool revealAll = false;
    // Added to every player's colour: a team colour or alliance that changed.
    uint32_t tint = 0;
    const Player* local = nullptr;
    std::vector<Ghost> ghosts;
    Math::Vector3f target{0.0f, 0.0f, 0.0f};
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Builds the event without a pointer position: x and y keep the defaults of the struct. A test
// that depends on where the event lands has to set them itself.
Plat::InputEvent Event(int32_t kind, int32_t key = 0, float dx = 0.0f, float dy = 0.0f)
{
    Plat::InputEvent event;
    event.kind = kind;
    event.key = key;
    event.dx = dx;
    event.dy = dy;
    return event;
}
Plat::InputEvent Press(int32_t key)
{
    return Event(Plat::InputEventKind::Press, key);
}
Plat::InputEvent Release(int32_t key)
{
    return Event(Plat::InputEventKind::Release, key);
}
Plat::InputEvent Motion(float dx, float dy)
{
    return Event(Plat::InputEventKind::PointerMove, Plat::InputKey::PointerMove, dx, dy);
}
Plat::InputEvent Wheel(float delta)
{
    // The amount goes into its own field and not into dx or dy, so it is set after the shared
    // helper has filled in the rest.
    Plat::InputEvent event = Event(Plat::InputEventKind::Wheel);
    event.wheel = delta;
    return event;
}

// The tests use these names for the buttons that the minimap treats as select, order and pan. A
// changed button assignment needs changing only here.
constexpr int32_t kSelect = Plat::InputKey::MouseLeft;
constexpr int32_t kDoAction = Plat::InputKey::MouseRight;
constexpr int32_t kPan = Plat::InputKey::MouseMiddle;

// The widget's rectangle in screen units: the right-hand corner above a
// HUD band.
constexpr UI::Rect2f kRect{0.8f, 1.0f, 0.6f, 0.9f};

class MiniMapTest : public ::testing::Test {
protected:
    // The window size fixes the aspect at 768 / 1024 = 0.75, and the expected rectangles are
    // worked out from it. The cursor is shared between tests, so each one starts from the same
    // position.
    void SetUp() override
    {
        Plat::Window::SetWindowSize(0, 0, 1024, 768);
        Plat::Input::SetCursorPos(0.5f, 0.5f);
    }
    // Some tests call this by hand at the end of each loop round, and the framework calls it again
    // afterwards, so it must work when both maps are already gone. The follower goes first because
    // it was built onto the main map, and both go before the screen they use.
    void TearDown() override
    {
        follower.reset();
        minimap.reset();
        UI::ScreenManager::i().DeactivateAllScreens();
        UI::ScreenManager::i().UnloadAllScreens();
        Plat::Input::SetCursorPos(0.5f, 0.5f);
    }

    // A main minimap and its follower over a terrain of that grid, bound to
    // a widget of kRect.
    MiniMap& Make(int32_t gridW = 65, int32_t gridL = 65, UI::Rect2f rect = kRect)
    {
        controls = std::make_unique<RecordingControls>(gridW, gridL);
        UI::ScreenManager& screens = UI::ScreenManager::i();
        UI::Screen* screen = screens.LoadScreen(kScreen);
        UI::CustomWidget placed;
        placed.Bind(screen, kWidget);
        placed.SetRect(rect);
        screens.ActivateScreen(kScreen, 0);
        screens.Flush();
        minimap = std::make_unique<MiniMap>(*controls);
        // This is not a copy: building a minimap from another one attaches it as the follower, and
        // operations on the main map then reach it too.
        follower = std::make_unique<MiniMap>(*minimap);
        minimap->Bind(kScreen, kWidget);
        // Works out the transform at once, since ScreenOf and CursorOver read it and a test may
        // place the cursor before anything has been rendered.
        minimap->GetImp().UpdateTransform();
        return *minimap;
    }
    MiniMapWidget& W() { return minimap->GetWidget(); }
    // The screen point of a world point through the current transform.
    void ScreenOf(float x, float z, float& sx, float& sy)
    {
        const Math::Vector3f local = MiniMapTransformPoint(W().transform, x * W().mapScaleX, z * W().mapScaleY);
        sx = local.x + W().centreX;
        sy = local.y + W().centreY;
    }
    // Puts the cursor over a world point.
    void CursorOver(float x, float z)
    {
        float sx = 0.0f;
        float sy = 0.0f;
        ScreenOf(x, z, sx, sy);
        Plat::Input::SetCursorPos(sx, sy);
    }

    // Declared before the maps so that it is destroyed after them: they keep using the controls
    // for as long as they live.
    std::unique_ptr<RecordingControls> controls;
    std::unique_ptr<MiniMap> minimap;
    std::unique_ptr<MiniMap> follower;
};

void ExpectRect(const MathPrim::Rect2f& got, const MathPrim::Rect2f& want)
{
    EXPECT_NEAR(got.x0, want.x0, 1e-5f);
    EXPECT_NEAR(got.x1, want.x1, 1e-5f);
    EXPECT_NEAR(got.y0, want.y0, 1e-5f);
    EXPECT_NEAR(got.y1, want.y1, 1e-5f);
}

// ---- spaces

TEST_F(MiniMapTest, BindingSquaresTheRectangleAroundACentreBelowItsTop)
{
    struct Case {
        const char* what;
        UI::Rect2f rect;
        float centreX, centreY;
        MathPrim::Rect2f mapRect;
    };
    // 1024 x 768: aspect 0.75, a height h counts as h / 0.75.
    const float tallY = 0.6f + 0.1f * 4.0f / 3.25f;
    // Uses half of the full width 0.4, before it shrinks to 0.2, which gives 0.246. The vertical
    // centre thus depends on the width as bound, while the map's rectangle has the shrunk one.
    const float wideY = 0.2f * 4.0f / 3.25f;
    // In the wide case the height 0.15 counts as 0.15 / 0.75 = 0.2, so the width 0.4 shrinks to
    // 0.2. In the last case 0.225 / 0.75 = 0.3 equals the width and nothing shrinks. The map
    // rectangles are relative to the centre, not to the screen.
    const Case cases[] = {
        {"tall: the height shrinks to the width", kRect, 0.9f, tallY, {-0.1f, 0.1f, -0.1f, 0.1f}},
        {"wide: the width shrinks to the height",
         {0.0f, 0.4f, 0.0f, 0.15f},
         0.2f,
         wideY,
         {-0.1f, 0.1f, -wideY, 0.15f - wideY}},
        {"already square",
         {0.0f, 0.3f, 0.0f, 0.225f},
         0.15f,
         0.15f * 4.0f / 3.25f,
         {-0.15f, 0.15f, -0.15f * 4.0f / 3.25f, 0.225f - 0.15f * 4.0f / 3.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(65, 65, c.rect);
        EXPECT_NEAR(W().centreX, c.centreX, 1e-5f);
        EXPECT_NEAR(W().centreY, c.centreY, 1e-5f);
        ExpectRect(W().mapRect, c.mapRect);
        // The clip rectangle is the map's rectangle widened by 0.03 on each side, also relative to
        // the centre.
        ExpectRect(W().clipRect,
                   {c.mapRect.x0 - 0.03f, c.mapRect.x1 + 0.03f, c.mapRect.y0 - 0.03f, c.mapRect.y1 + 0.03f});
        // The cursor rectangle keeps the widget's full extent in screen coordinates, without the
        // squaring, because it limits where the pointer may go during a drag.
        ExpectRect(W().cursorRect, {c.rect.left, c.rect.right, c.rect.top, c.rect.bottom});
        ASSERT_EQ(W().quad.size(), 4u);
        EXPECT_TRUE(W().blipsDirty);
        // Each round needs its own maps and screen, and Make expects the old ones to be gone.
        TearDown();
    }
}

TEST_F(MiniMapTest, ScalesKeepTheTerrainsProportionsOnSquareAndNonSquareMaps)
{
    struct Case {
        const char* what;
        int32_t gridW, gridL; // 4-metre cells
        float aspectX, aspectY;
    };
    // The aspect holds the stretch of the shorter side: 512 by 256 metres gives 2 for y, and 1 for
    // the side that already fills the map.
    const Case cases[] = {
        {"square 256 x 256", 65, 65, 1.0f, 1.0f},
        {"twice as wide as long, 512 x 256", 129, 65, 1.0f, 2.0f},
        {"twice as long as wide, 256 x 512", 65, 129, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.gridW, c.gridL);
        const float Wm = controls->terrain.GetWidth();
        const float Lm = controls->terrain.GetDepth();
        EXPECT_FLOAT_EQ(W().aspect.x, c.aspectX);
        EXPECT_FLOAT_EQ(W().aspect.y, c.aspectY);
        // The longer extent spans the map's 0.2 and the shorter half of it
        // on a terrain twice as long one way; north (+z) is up.
        const float longer = std::max(Wm, Lm);
        // For 512 by 256 metres, mapScaleX is 0.2 / 512 and the depth covers 256 * 0.2 / 512 =
        // 0.1. Both scales have the same size, so shapes are not distorted, and the vertical one
        // is negative because screen y grows downwards.
        EXPECT_NEAR(Wm * W().mapScaleX, 0.2f * Wm / longer, 1e-6f);
        EXPECT_NEAR(Lm * W().mapScaleY, -0.2f * Lm / longer, 1e-6f);
        // The world scales must stay the exact inverses of the map scales, sign included, or a
        // click would land elsewhere than the blip drawn at that point.
        EXPECT_NEAR(W().mapScaleX * W().worldScaleX, 1.0f, 1e-6f);
        EXPECT_NEAR(W().mapScaleY * W().worldScaleY, 1.0f, 1e-6f);
        TearDown();
    }
}

TEST_F(MiniMapTest, WorldToScreenAndBackRoundTripsUnderEveryTransform)
{
    struct Case {
        const char* what;
        int32_t gridW, gridL;
        float zoom, panU, panV;
        bool locked;
    };
    // The cases change one influence after another: zoom with pan, a terrain that is not square,
    // and an origin taken from the camera target instead of the pan offset.
    const Case cases[] = {
        {"square, at start", 65, 65, 0.65f, 0.0f, 0.0f, false},
        {"square, zoomed and panned", 65, 65, 2.4134045f, 0.03f, -0.05f, false},
        {"wide, at start", 129, 65, 0.65f, 0.0f, 0.0f, false},
        {"long, zoomed out, locked to the camera", 65, 129, 0.5f, 0.0f, 0.0f, true},
    };
    // All points lie within 128 metres of the origin, so they are on the ground in every case. A
    // point outside would be held to the terrain's edge and could not come back unchanged.
    const float points[][2] = {{0.0f, 0.0f}, {100.0f, -60.0f}, {-127.0f, 127.0f}, {31.5f, 90.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.gridW, c.gridL);
        W().zoom = c.zoom;
        W().panU = c.panU;
        W().panV = c.panV;
        if (c.locked) {
            W().mode = MiniMapWidget::MMAP_LockedToCamera;
            controls->target = {40.0f, 0.0f, -20.0f};
        }
        // The fields above were written directly, so the transform has to be worked out again
        // before either direction is used.
        minimap->GetImp().UpdateTransform();
        for (const auto& p : points) {
            float sx = 0.0f;
            float sy = 0.0f;
            ScreenOf(p[0], p[1], sx, sy);
            const Math::Vector3f world = minimap->GetImp().ScreenToWorld(sx, sy);
            EXPECT_NEAR(world.x, p[0], 1e-3f) << p[0] << ", " << p[1];
            EXPECT_NEAR(world.z, p[1], 1e-3f) << p[0] << ", " << p[1];
            EXPECT_FLOAT_EQ(world.y, TerrainHM::kWaterHeight) << "the ground, never below the water";
        }
        // The map's centre shows its origin.
        const Math::Vector3f centre = minimap->GetImp().ScreenToMap(W().centreX, W().centreY);
        float u = 0.0f;
        float v = 0.0f;
        minimap->GetImp().GetOrigin(u, v);
        EXPECT_NEAR(centre.x, u, 1e-6f);
        EXPECT_NEAR(centre.y, v, 1e-6f);
        TearDown();
    }
}

TEST_F(MiniMapTest, MapToWorldKeepsPointsOnTheTerrain)
{
    // On a terrain twice as wide as long, the map's square reaches twice as
    // far north and south as the ground does.
    Make(129, 65);
    const float u = W().mapScaleX;
    const float v = W().mapScaleY;
    struct Case {
        const char* what;
        float u, v;
        float x, z;
    };
    // Multiplying by the map scales turns metres into map units, so 250 metres north becomes a
    // point past the edge at 128 and must come back as 128. Each axis is held on its own: the
    // point beyond the north edge keeps its x of 0.
    const Case cases[] = {
        {"inside", 100.0f * u, -50.0f * v, 100.0f, -50.0f},
        {"beyond the north edge", 0.0f, 250.0f * v, 0.0f, 128.0f},
        {"beyond the south-west corner", -600.0f * u, -250.0f * v, -256.0f, -128.0f},
        {"far off the map", 1e6f, -1e6f, 256.0f, 128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Math::Vector3f world = minimap->GetImp().MapToWorld(c.u, c.v);
        EXPECT_NEAR(world.x, c.x, 1e-3f);
        EXPECT_NEAR(world.z, c.z, 1e-3f);
    }
}

TEST_F(MiniMapTest, BlipSquaresFollowTheMapWhenItIsLockedToAMovingCamera)
{
    Make();
    const uint32_t colour = 0xFFFFFFFFu;
    minimap->AddColourBlip(0.0f, 0.0f, &colour);
    struct Case {
        const char* what;
        int32_t mode;
        bool moves; // the blip's squares move on the screen
    };
    // The fixed case has to show no movement for the locked case to mean anything: both use the
    // same blip and the same camera move of 64 metres.
    const Case cases[] = {
        {"fixed: a camera move changes nothing", MiniMapWidget::MMAP_FixedPosition, false},
        {"locked: the map moves under the blip", MiniMapWidget::MMAP_LockedToCamera, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W().mode = c.mode;
        controls->target = {0.0f, 0.0f, 0.0f};
        minimap->GetImp().OnRender();
        // Rendering rebuilds the vertices and clears the flag. In the locked mode the second
        // render must rebuild them although no blip was added, since their positions depend on the
        // camera.
        EXPECT_FALSE(W().blipsDirty);
        ASSERT_EQ(W().blipVertices.size(), 12u);
        const float before = W().blipVertices[0].x;
        controls->target = {64.0f, 0.0f, 0.0f};
        minimap->GetImp().OnRender();
        EXPECT_EQ(W().blipVertices[0].x != before, c.moves) << before << " " << W().blipVertices[0].x;
    }
}

// ---- the rules' operations

TEST_F(MiniMapTest, BlipsCirclesAndClearingGoDownTheChainPingsStay)
{
    Make();
    Player own(7);
    const uint32_t red = 0xFFFF0000u;
    // The blips use different signs and sizes on the two axes, so swapped axes or a lost sign
    // would show. Colours are passed by pointer, and a null one means no blip, while a null player
    // still gives a blip.
    minimap->AddPlayerBlip(128.0f, -64.0f, &own);
    minimap->AddPlayerBlip(0.0f, 0.0f, nullptr);
    minimap->AddColourBlip(-32.0f, 32.0f, &red);
    minimap->AddColourBlip(1.0f, 1.0f, nullptr);
    minimap->AddCircle(10.0f, 20.0f, 0.01f, &red);
    for (MiniMap* map : {minimap.get(), follower.get()}) {
        SCOPED_TRACE(map == minimap.get() ? "main" : "follower");
        const MiniMapWidget& w = map->GetWidget();
        ASSERT_EQ(w.blips.size(), 3u) << "a blip without a colour is not posted";
        EXPECT_FLOAT_EQ(w.blips[0].u, 128.0f * w.mapScaleX);
        EXPECT_FLOAT_EQ(w.blips[0].v, -64.0f * w.mapScaleY);
        EXPECT_EQ(w.blips[0].colour, 0xFF000007u);
        EXPECT_EQ(w.blips[1].colour, 0xFF000000u);
        EXPECT_EQ(w.blips[2].colour, red);
        ASSERT_EQ(w.circles.size(), 1u);
        EXPECT_FLOAT_EQ(w.circles[0].radius, 0.01f) << "screen units, unscaled";
        EXPECT_TRUE(w.blipsDirty);
    }

    // The ID is valid even though the picture cannot be loaded, so a caller can still remove the
    // ping later. Pings go to this map's own list and not to the follower's.
    EXPECT_NE(minimap->AddPositionPing(5.0f, 6.0f, 3.0f, "no/such.tga"), 0);
    EXPECT_EQ(minimap->GetPings()->GetCount(), 1u) << "a ping whose picture fails stays";
    EXPECT_EQ(follower->GetPings()->GetCount(), 0u);

    // Cleared by hand so that the check below proves that clearing sets the flag again on the
    // follower. Without this the flag would still be set from adding the blips.
    follower->GetWidget().blipsDirty = false;
    minimap->ClearBlips();
    for (MiniMap* map : {minimap.get(), follower.get()}) {
        EXPECT_TRUE(map->GetWidget().blips.empty());
        EXPECT_TRUE(map->GetWidget().circles.empty());
        EXPECT_TRUE(map->GetWidget().blipsDirty);
    }
    EXPECT_EQ(minimap->GetPings()->GetCount(), 1u) << "clearing blips keeps pings";
}

TEST_F(MiniMapTest, PlayerBlipsTakeEachPlayersCurrentColour)
{
    // More players than the colours a batch keeps, posted in turns as the
    // rules post a world's entities; between batches the colours change,
    // and a new batch starts at a clearing or at the next frame.
    Make();
    std::vector<std::unique_ptr<Player>> players;
    for (uint32_t id = 1; id <= 11; ++id) players.push_back(std::make_unique<Player>(id));
    // Three rounds of eleven players and one blip without an owner make 34 blips.
    const size_t batch = 3 * players.size() + 1;
    struct Step {
        const char* what;
        uint32_t tint;
        bool clear, nextFrame;
    };
    // The second step keeps the old blips and relies on Update alone to drop remembered colours,
    // and the third relies on ClearBlips alone. Each way of starting a batch is thus tested
    // without the other.
    const Step steps[] = {
        {"first batch", 0, true, false},
        {"colours changed, the next frame, blips kept", 0x00100000u, false, true},
        {"colours changed, blips cleared", 0x00200000u, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        controls->tint = step.tint;
        if (step.clear) minimap->ClearBlips();
        if (step.nextFrame) minimap->Update(0.1f);
        for (int round = 0; round < 3; ++round)
            for (const auto& player : players) minimap->AddPlayerBlip(1.0f, 2.0f, player.get());
        minimap->AddPlayerBlip(1.0f, 2.0f, nullptr);
        for (MiniMap* map : {minimap.get(), follower.get()}) {
            SCOPED_TRACE(map == minimap.get() ? "main" : "follower");
            const std::vector<MiniMapBlip>& blips = map->GetWidget().blips;
            ASSERT_GE(blips.size(), batch);
            // Only the newest batch is checked. After the second step there are 68 blips, so
            // checking starts at 34; the earlier ones keep the colours they were posted with.
            const size_t first = blips.size() - batch;
            for (size_t i = 0; i + 1 < batch; ++i)
                EXPECT_EQ(blips[first + i].colour, 0xFF000000u | step.tint | players[i % players.size()]->GetID()) << i;
            EXPECT_EQ(blips.back().colour, 0xFF000000u) << "no owner";
        }
    }
}

TEST_F(MiniMapTest, PingsAreAddedRemovedAndOnlyTheLocalPlayersEntitiesGetLocalPings)
{
    Make();
    Player local(1);
    Player other(2);
    controls->local = &local;
    Entity mine(10, nullptr);
    mine.SetOwner(&local);
    mine.SetPosition(3.0f, 0.0f, 4.0f);
    Entity theirs(11, nullptr);
    theirs.SetOwner(&other);

    PingList& pings = *minimap->GetPings();
    // A refused ping returns 0 and uses up no ID, which is why the next accepted one still gets
    // the first ID.
    EXPECT_EQ(minimap->AddLocalEntityPing(&theirs, 2.0f, "p.tga"), 0);
    EXPECT_EQ(pings.GetCount(), 0u);
    const int32_t first = minimap->AddLocalEntityPing(&mine, 2.0f, "p.tga");
    EXPECT_EQ(first, PingList::kFirstId);
    const int32_t second = minimap->AddEntityPing(&theirs, -1.0f, "p.tga");
    const int32_t third = minimap->AddPositionPing(-8.0f, 9.0f, 1.0f, "p.tga");
    // IDs count up by one for each accepted ping, whichever method added it, so one RemovePing
    // serves all kinds.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    ASSERT_EQ(pings.GetCount(), 3u);
    EXPECT_EQ(pings.FindPing(first)->GetEntityID(), 10u);
    EXPECT_FLOAT_EQ(pings.FindPing(third)->GetPosition().x, -8.0f);
    EXPECT_FLOAT_EQ(pings.FindPing(third)->GetPosition().z, 9.0f);
    EXPECT_EQ(minimap->AddEntityPing(nullptr, 1.0f, "p.tga"), 0);

    minimap->RemovePing(second);
    EXPECT_EQ(pings.FindPing(second), nullptr);
    EXPECT_EQ(pings.GetCount(), 2u);
    // The game object's pings (MinimapPingTarget) are the same list.
    MinimapPingTarget& target = *minimap;
    // The fourth accepted ping gets first + 3: neither the null entity nor the removed second ping
    // changes the count, and a freed ID is not handed out again.
    EXPECT_EQ(target.AddPing(1.0f, 2.0f, -1.0f, "p.tga"), first + 3);
    minimap->ClearPings();
    EXPECT_EQ(pings.GetCount(), 0u);
}

TEST_F(MiniMapTest, PingsAgeDownTheChainEvenWhileTheMapIsDisabled)
{
    Make();
    W().enabled = false;
    minimap->AddPositionPing(0.0f, 0.0f, 1.0f, "p.tga");
    // The follower needs a ping of its own, because adding one to the main map does not pass it
    // down. Update, in contrast, ages the lists of both maps.
    follower->GetPings()->AddPing(0.0f, 0.0f, 1.0f, "p.tga");
    minimap->GetImp().OnRender(); // draws nothing
    minimap->Update(0.6f);
    EXPECT_FLOAT_EQ(minimap->GetPings()->GetPing(0).GetElapsed(), 0.6f);
    EXPECT_FLOAT_EQ(follower->GetPings()->GetPing(0).GetElapsed(), 0.6f);
    // The total is now 1.2 seconds, past the duration of 1, so both lists drop their ping. Ageing
    // belongs to Update and not to drawing, otherwise pings would pile up while the map is off.
    minimap->Update(0.6f);
    EXPECT_EQ(minimap->GetPings()->GetCount(), 0u) << "ended after its second";
    EXPECT_EQ(follower->GetPings()->GetCount(), 0u);
    EXPECT_EQ(minimap->GetImp().GetFramesDrawn(), 0u);
    EXPECT_EQ(minimap->GetUpdates(), 2u);
    W().enabled = true;
    minimap->AddColourBlip(1.0f, 2.0f, &kMiniMapWaterColour);
    minimap->GetImp().OnRender();
    EXPECT_EQ(minimap->GetImp().GetFramesDrawn(), 1u);
    EXPECT_EQ(minimap->GetImp().GetLastFrameBlips(), 1u);
}

TEST_F(MiniMapTest, GhostBlipsFollowTheGhostsStateBits)
{
    Make();
    Player owner(5);
    // shown, state, hiddenOnce, x, z, colour, owner
    controls->ghosts = {
        {false, 0, false, 1.0f, 1.0f, 0, &owner},           // not shown: none
        {true, 8, false, 2.0f, 2.0f, 0, &owner},            // waits for its first hide: none
        {true, 8, true, 3.0f, 3.0f, 0, &owner},             // hidden once: by its owner
        {true, 64, false, 4.0f, 4.0f, 0xFF123456u, &owner}, // its own colour
        {true, 72, true, 5.0f, 5.0f, 0xFF654321u, nullptr}, // own colour after its hide
        {true, 0, false, 6.0f, 6.0f, 0xFF111111u, nullptr}, // no owner: grey
    };
    minimap->AddGhostBlips();
    struct Want {
        float x;
        uint32_t colour;
    };
    const Want want[] = {{3.0f, 0xFF000005u}, {4.0f, 0xFF123456u}, {5.0f, 0xFF654321u}, {6.0f, 0xFFC8C8C8u}};
    for (MiniMap* map : {minimap.get(), follower.get()}) {
        const MiniMapWidget& w = map->GetWidget();
        ASSERT_EQ(w.blips.size(), std::size(want));
        for (size_t i = 0; i < std::size(want); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(w.blips[i].u, want[i].x * w.mapScaleX);
            EXPECT_EQ(w.blips[i].colour, want[i].colour);
        }
    }
}

TEST_F(MiniMapTest, FogOfWarAndRelationColours)
{
    Make();
    for (bool start : {false, true}) {
        SCOPED_TRACE(start);
        controls->revealAll = start;
        // Drops the calls left from the round before, so the comparison sees only the refresh.
        controls->Take();
        minimap->RefreshFogOfWar();
        EXPECT_EQ(minimap->IsRevealAll(), start);
        // A refresh switches the reveal state to its opposite and back again, so it must end in
        // the state it started from, whichever that was.
        EXPECT_EQ(controls->Take(), (Calls{start ? "reveal off" : "reveal on", start ? "reveal on" : "reveal off"}));
    }
    minimap->SetRevealAll(true);
    EXPECT_TRUE(controls->revealAll);

    // Kinds 0 own, 1 ally, 2 enemy, anything else the world; the controls
    // answer 0xAA000000 | the team-colour relation (0 world, 1 own, 2 ally,
    // 3 enemy).
    const int32_t kinds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}, {99, 0}};
    for (const auto& k : kinds) EXPECT_EQ(minimap->GetRelationColour(k[0]), 0xAA000000u | uint32_t(k[1])) << k[0];
}

// ---- input

TEST_F(MiniMapTest, TheWheelZoomsInStepsBetweenFloorAndCeilingOnlyWhenZoomIsOn)
{
    Make();
    EXPECT_FALSE(minimap->HandleInput(Wheel(-1.0f))) << "zoom is off at start";
    EXPECT_FLOAT_EQ(W().zoom, 0.65f);
    W().zoomEnabled = true;

    struct Case {
        float delta;
        std::vector<float> zooms;
    };
    // Each step in multiplies the zoom by 1.3: 0.65 becomes 0.845, then 1.0985, and after
    // 2.4134045 the next step would pass 2.5 and is held there. One step out from 0.65 already
    // reaches the floor of 0.5. An event at a limit is still consumed.
    const Case cases[] = {
        {-1.0f, {0.5f, 0.5f}},
        {1.0f, {0.845f, 1.0985f, 1.42805f, 1.856465f, 2.4134045f, 2.5f, 2.5f}},
        {0.0f, {0.845f}}, // a delta of 0 zooms in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        W().zoom = 0.65f;
        for (float want : c.zooms) {
            EXPECT_TRUE(minimap->HandleInput(Wheel(c.delta)));
            EXPECT_NEAR(W().zoom, want, 1e-5f);
        }
    }
    EXPECT_TRUE(controls->calls.empty());
}

TEST_F(MiniMapTest, SelectPressJumpsTheCameraAndADragSlidesItWithTheCursorKeptInside)
{
    Make();
    CursorOver(64.0f, -32.0f);
    EXPECT_TRUE(minimap->HandleInput(Press(kSelect)));
    // The order matters: camera input in progress ends before the target changes, and the snap
    // comes last so that the camera goes straight to the new target. The height 4.0 is the
    // water's, as the ground lies below it.
    EXPECT_EQ(controls->Take(), (Calls{"cancel camera input", "hide cursor", "camera to (64.0, 4.0, -32.0)", "snap"}));
    EXPECT_EQ(W().dragState, MiniMapWidget::kCameraDrag);
    EXPECT_TRUE(W().HasMouseLock());

    // Motion slides the target by the motion as a map step (no jump).
    Plat::Input::SetCursorPos(2.0f, -1.0f); // off the widget: pulled back to its corner
    const Math::Vector3f step = minimap->GetImp().ScreenToMap(W().centreX + 0.01f, W().centreY);
    // Subtracting the map point at the centre leaves only the motion as a map step, without the
    // origin of the map.
    const Math::Vector3f origin = minimap->GetImp().ScreenToMap(W().centreX, W().centreY);
    EXPECT_TRUE(minimap->HandleInput(Motion(0.01f, 0.0f)));
    const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
    EXPECT_FLOAT_EQ(cursor.x, kRect.right);
    EXPECT_FLOAT_EQ(cursor.y, kRect.top);
    const Calls slide = controls->Take();
    ASSERT_EQ(slide.size(), 2u);
    EXPECT_EQ(slide[1], "stop following");
    const Math::Vector3f moved = minimap->GetImp().MapToWorld(step.x - origin.x, step.y - origin.y);
    // The slide adds the converted step to the stored target. The expected height is 8.0, the 4.0
    // set by the jump plus the 4.0 height of the converted point.
    EXPECT_EQ(slide[0], "camera to " + RecordingControls::Point({64.0f + moved.x, 8.0f, -32.0f + moved.z}));

    // With panning on, a drag keeps jumping to the cursor.
    W().panEnabled = true;
    CursorOver(-10.0f, 10.0f);
    EXPECT_TRUE(minimap->HandleInput(Motion(0.0f, 0.001f)));
    EXPECT_EQ(controls->Take(), (Calls{"camera to (-10.0, 4.0, 10.0)", "snap"}));

    // A drag handles only its own motion and the release of its own button, so this press is left
    // for others and the drag goes on.
    EXPECT_FALSE(minimap->HandleInput(Press(kDoAction))) << "other events during a drag";
    EXPECT_TRUE(minimap->HandleInput(Release(kSelect)));
    EXPECT_EQ(controls->Take(), (Calls{"show cursor"}));
    EXPECT_EQ(W().dragState, MiniMapWidget::kIdle);
    EXPECT_FALSE(W().HasMouseLock());
}

TEST_F(MiniMapTest, PanDragsNeedPanningAndKeepTheOffsetOnTheMap)
{
    Make();
    // Without panning the press is declined before anything is cancelled or hidden, so the
    // controls must not have been called.
    EXPECT_FALSE(minimap->HandleInput(Press(kPan))) << "the world view gets it";
    EXPECT_TRUE(controls->calls.empty());

    W().panEnabled = true;
    EXPECT_TRUE(minimap->HandleInput(Press(kPan)));
    EXPECT_EQ(controls->Take(), (Calls{"cancel camera input", "hide cursor"}));
    EXPECT_EQ(W().dragState, MiniMapWidget::kPanDrag);

    // A small motion moves the map with the cursor (the offset moves
    // against it, the zoom undone); a large one stops at the map's edge.
    Plat::Input::SetCursorPos(0.9f, 0.7f);
    EXPECT_TRUE(minimap->HandleInput(Motion(0.001f, 0.0f)));
    EXPECT_LT(W().panU, 0.0f);
    EXPECT_NEAR(std::fabs(W().panV), std::fabs(W().panU), 1e-6f) << "turned by the diamond's 45 degrees";
    const float zoom = W().zoom;
    // These are read after the motion was handled, but the difference between two map points does
    // not depend on the pan offset, so it still equals the step that was applied.
    const Math::Vector3f moved = minimap->GetImp().ScreenToMap(W().centreX + 0.001f, W().centreY);
    const Math::Vector3f origin = minimap->GetImp().ScreenToMap(W().centreX, W().centreY);
    EXPECT_NEAR(W().panU, -(moved.x - origin.x) / zoom, 1e-6f) << "the zoom undone once more";
    EXPECT_NEAR(W().panV, -(moved.y - origin.y) / zoom, 1e-6f);
    // A hundred large motions far exceed the map, so the offset ends at the limit of 0.1, half of
    // the width 0.2. Each motion is consumed even when the offset can no longer change.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(minimap->HandleInput(Motion(0.05f, 0.03f)));
    EXPECT_FLOAT_EQ(W().panU, -0.1f) << "half the map's width";
    EXPECT_GE(W().panV, -0.1f - 1e-6f);
    EXPECT_LE(W().panV, 0.1f + 1e-6f);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(minimap->HandleInput(Motion(-0.05f, -0.03f)));
    EXPECT_FLOAT_EQ(W().panU, 0.1f);

    W().panEnabled = false;
    // Switching panning off stops the movement but leaves the drag running. Only the release of
    // the pan button ends it and shows the cursor again, so the release must not depend on the
    // switch.
    EXPECT_FALSE(minimap->HandleInput(Motion(0.01f, 0.0f))) << "panning switched off mid-drag";
    EXPECT_FALSE(minimap->HandleInput(Release(kSelect)));
    EXPECT_TRUE(minimap->HandleInput(Release(kPan)));
    EXPECT_EQ(controls->Take(), (Calls{"show cursor"}));
    EXPECT_EQ(W().dragState, MiniMapWidget::kIdle);
}

TEST_F(MiniMapTest, DoActionReleaseOrdersTheSelectionToTheGroundPoint)
{
    Make(129, 65);
    struct Case {
        const char* what;
        float x, z;
        const char* order;
    };
    // The terrain is 512 by 256 metres, so z = 250 is inside the map's square but past the
    // ground's edge at 128. The order goes to the edge instead of being dropped.
    const Case cases[] = {
        {"on the ground", 200.0f, -100.0f, "order at (200.0, 4.0, -100.0)"},
        // The map's square reaches beyond the terrain's north edge.
        {"beyond the terrain, held to its edge", 0.0f, 250.0f, "order at (0.0, 4.0, 128.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorOver(c.x, c.z);
        // The press is declined and gives no order; the order is given on the release alone,
        // without any drag having to start.
        EXPECT_FALSE(minimap->HandleInput(Press(kDoAction)));
        EXPECT_TRUE(minimap->HandleInput(Release(kDoAction)));
        EXPECT_EQ(controls->Take(), (Calls{c.order}));
    }
    EXPECT_FALSE(minimap->HandleInput(Release(kSelect))) << "a release of Select without a drag";
    EXPECT_FALSE(minimap->HandleInput(Motion(0.1f, 0.1f)));
}

TEST_F(MiniMapTest, TargetingModeHandsReleasesToThePick)
{
    Make();
    CursorOver(20.0f, 30.0f);
    EXPECT_TRUE(minimap->HandleInput(Press(kSelect)));
    // Discards the calls of the press, so that the next check shows only what entering targeting
    // mode does.
    controls->Take();
    minimap->SetTargetingMode(true);
    EXPECT_EQ(controls->Take(), (Calls{"show cursor"})) << "the drag ends first";
    EXPECT_EQ(W().dragState, MiniMapWidget::kIdle);

    // In targeting mode presses are declined and only releases count: Select picks the point under
    // the cursor and DoAction cancels. Neither of them starts a drag or gives an order.
    EXPECT_FALSE(minimap->HandleInput(Press(kSelect)));
    EXPECT_FALSE(minimap->HandleInput(Press(kDoAction)));
    EXPECT_FALSE(minimap->HandleInput(Release(kPan)));
    EXPECT_TRUE(minimap->HandleInput(Release(kSelect)));
    EXPECT_TRUE(minimap->HandleInput(Release(kDoAction)));
    EXPECT_EQ(controls->Take(), (Calls{"target at (20.0, 4.0, 30.0)", "cancel targeting"}));

    minimap->SetTargetingMode(false);
    EXPECT_TRUE(controls->calls.empty()) << "no drag to end";
}

TEST_F(MiniMapTest, TheFollowerTakesNoInputAndCancelDragEndsTheChainsDrags)
{
    Make();
    // Both switches are turned on so that the refusals can only come from its being a follower and
    // not from zoom or panning being off.
    follower->GetWidget().zoomEnabled = true;
    follower->GetWidget().panEnabled = true;
    for (const Plat::InputEvent& event : {Press(kSelect), Press(kPan), Release(kDoAction), Wheel(1.0f)}) {
        EXPECT_FALSE(follower->HandleInput(event));
    }
    EXPECT_TRUE(controls->calls.empty());

    EXPECT_TRUE(minimap->HandleInput(Press(kSelect)));
    controls->Take();
    minimap->CancelDrag();
    EXPECT_EQ(controls->Take(), (Calls{"show cursor"}));
    // A second cancel finds no drag and must not show the cursor again, so that hiding and showing
    // stay paired.
    minimap->CancelDrag();
    EXPECT_TRUE(controls->calls.empty()) << "shown once";
}

// The widget library hands the map only what is meant for it, but the game
// screen hands it the wheel itself: an event that another widget holds
// (the world view's drag has the mouse) or that lands on a widget over the
// map (a HUD button) is declined whatever the map's switches, so it goes on
// to that widget.
TEST_F(MiniMapTest, AnEventMeantForAnotherWidgetIsNotTheMaps)
{
    Make();
    W().zoomEnabled = true;
    W().panEnabled = true;
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreen);
    UI::CustomWidget view(screen, "cstView");
    // The view lies apart from the map, so it can affect the map only by holding the mouse. The
    // button covers the map's lowest strip, from 0.85 to 0.9.
    view.SetRect({0.0f, 0.5f, 0.0f, 0.5f});
    UI::Button hud(screen, "btnHud");
    hud.SetRect({0.8f, 1.0f, 0.85f, 0.9f});
    // These cases depend on the position in the event itself, which the plain event helpers do not
    // set.
    const auto at = [](Plat::InputEvent event, float x, float y) {
        event.x = x;
        event.y = y;
        return event;
    };
    struct Case {
        const char* what;
        Plat::InputEvent event;
        bool viewHoldsMouse;
        bool consumed;
    };
    // The point 0.9, 0.7 is on the bare map and 0.9, 0.87 is under the button. The events are ones
    // that the map accepts elsewhere, so each refusal comes from the other widget alone.
    const Case cases[] = {
        {"wheel over the map", at(Wheel(1.0f), 0.9f, 0.7f), false, true},
        {"wheel over a HUD button on the map", at(Wheel(1.0f), 0.9f, 0.87f), false, false},
        {"Select over a HUD button on the map", at(Press(kSelect), 0.9f, 0.87f), false, false},
        {"Pan over a HUD button on the map", at(Press(kPan), 0.9f, 0.87f), false, false},
        {"wheel over the map while the view holds the mouse", at(Wheel(1.0f), 0.9f, 0.7f), true, false},
        {"Select over the map while the view holds the mouse", at(Press(kSelect), 0.9f, 0.7f), true, false},
        {"DoAction release while the view holds the mouse", at(Release(kDoAction), 0.9f, 0.7f), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts away from both limits, so that a wheel step is sure to change the zoom and any
        // change proves that the event was used.
        W().zoom = 1.0f;
        if (c.viewHoldsMouse) {
            // The last three cases run in a row with the lock held, so asking for it again while
            // holding it has to succeed as well.
            ASSERT_TRUE(view.RequestMouseLock());
        } else {
            view.ReleaseMouseLock();
        }
        EXPECT_EQ(minimap->HandleInput(c.event), c.consumed);
        EXPECT_EQ(W().zoom != 1.0f, c.consumed && c.event.kind == Plat::InputEventKind::Wheel);
        EXPECT_EQ(W().dragState, MiniMapWidget::kIdle);
        EXPECT_TRUE(controls->Take().empty());
    }
    view.ReleaseMouseLock();

    // The map's own drag holds the mouse: its motion is the map's wherever
    // the pointer goes.
    ASSERT_TRUE(minimap->HandleInput(at(Press(kSelect), 0.9f, 0.7f)));
    controls->Take();
    // The pointer is now over the button, where a fresh press was refused above. Holding the mouse
    // lock takes precedence over what lies under the pointer, or a drag could get stuck there.
    EXPECT_TRUE(minimap->HandleInput(at(Motion(0.01f, 0.0f), 0.9f, 0.87f)));
    EXPECT_TRUE(minimap->HandleInput(at(Release(kSelect), 0.9f, 0.87f)));
    EXPECT_EQ(W().dragState, MiniMapWidget::kIdle);
}

// ---- Lua

TEST_F(MiniMapTest, TheLuaLibrarySetsTheMapsSwitches)
{
    Make();
    // The follower exists too and was built later, yet the main map is the one registered as the
    // instance and as the Lua library.
    EXPECT_EQ(MiniMap::Instance(), minimap.get());
    EXPECT_EQ(LuaLibMan::FindLibrary(MiniMap::kLibraryName), minimap.get());
    LuaConfig lua("minimap test");
    ASSERT_TRUE(lua.RegisterLibrary(MiniMap::kLibraryName));
    // One stored binding for each of the five functions used below: mode, rotate, zoom, pan and
    // enable.
    EXPECT_EQ(minimap->GetStoredBindingCount(lua), 5u);
    EXPECT_EQ(lua.GetNumber("MiniMapImp::MMAP_FixedPosition"), 0.0);
    EXPECT_EQ(lua.GetNumber("MiniMapImp::MMAP_LockedToCamera"), 1.0);

    struct Case {
        const char* script;
        int32_t mode;
        bool rotate, zoom, pan, enabled;
    };
    // The scripts run one after another on the same map, so each row states the switches left over
    // from earlier rows too. The third row, for example, still has rotate and zoom on. The numbers
    // 0 and 1 are accepted as false and true, although plain Lua treats 0 as true.
    const Case cases[] = {
        {"mm_setmode(1)", 1, false, false, false, true},
        {"mm_setmode(2) mm_setmode(-1)", 1, false, false, false, true}, // other values are ignored
        {"mm_setrotate(true) mm_setzoom(true)", 1, true, true, false, true},
        {"mm_setpan(true) mm_setenable(false) mm_setmode(0)", 0, true, true, true, false},
        {"mm_setrotate(false) mm_setzoom(0) mm_setpan(false) mm_setenable(1)", 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(lua.RunString(c.script, false)) << lua.GetLastError();
        EXPECT_EQ(W().mode, c.mode);
        EXPECT_EQ(W().rotateEnabled, c.rotate);
        EXPECT_EQ(W().zoomEnabled, c.zoom);
        EXPECT_EQ(W().panEnabled, c.pan);
        EXPECT_EQ(W().enabled, c.enabled);
    }
    // A value of the wrong type fails the script with an error that names the expected type,
    // whereas a whole number outside the known modes is ignored without an error. A fraction such
    // as 0.5 counts as a wrong type.
    EXPECT_FALSE(lua.RunString("mm_setmode('one')", false));
    EXPECT_NE(lua.GetLastError().find("long"), std::string::npos) << lua.GetLastError();
    EXPECT_FALSE(lua.RunString("mm_setmode(0.5)", false));
    EXPECT_FALSE(lua.RunString("mm_setpan('yes')", false));
    EXPECT_NE(lua.GetLastError().find("bool"), std::string::npos) << lua.GetLastError();

    ASSERT_TRUE(lua.DeRegisterLibrary(MiniMap::kLibraryName));
    // Deregistering must release each stored binding of this Lua state and remove the functions,
    // so a later call fails instead of reaching the map.
    EXPECT_EQ(minimap->GetStoredBindingCount(lua), 0u);
    EXPECT_FALSE(lua.RunString("mm_setmode(1)", false));

    // Destroying the main map must clear both ways of finding it, or later lookups would return a
    // pointer to a destroyed object. The follower goes first, as in TearDown.
    follower.reset();
    minimap.reset();
    EXPECT_EQ(MiniMap::Instance(), nullptr);
    EXPECT_EQ(LuaLibMan::FindLibrary(MiniMap::kLibraryName), nullptr);
}

} // namespace
