// The decorator handler over whole frames of SimVis: the blink list, the
// selection outlines, the decorators and the hotkey-group digits, as the
// recording device sees them.
#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/Font/tests/LayoutTestTypeface.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Plat/Window.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/CameraManager.h"
#include "Simulation/SelectionCL.h"
#include "Simulation/TerrainHM.h"
#include "math/Matrix43f.h"
#include "simvis/ObjectHandlers.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include "simvis/tests/EyeCamera.h"
#include "simvis/tests/WarehouseModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace decorator_handler_test {

using rendertest::ImmediateDraws;

constexpr int32_t kLineList = 1;
constexpr int32_t kLineStrip = 2;
// Lines of one full outline circle, two vertices a chord: 15 steps of the
// rim plus the closing sliver that the summed angle leaves before 2 pi.
constexpr size_t kCircleVertices = 32;
constexpr float kUnitRadius = 2.0f;
constexpr int32_t kTriangleStrip = 4;

using simvistest::EyeCamera;

class DecoratorHandlerTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        vx::DisplayMode mode;
        mode.width = 800;
        mode.height = 600;
        mode.modeFlags = vx::MODE_WINDOWED;
        ASSERT_EQ(vxSetMode(&mode), 2);
        ASSERT_TRUE(SimVis::Create(false));
        ra::CameraManager::Create();
        ra::CameraManager::Instance()->AddInput(std::make_unique<EyeCamera>(Math::Vector3f(0.0f, 1.0f, -10.0f)), 100);
        SimVis::Instance()->SetWorldBounds(-50.0f, -50.0f, 50.0f, 50.0f, 10, 10);
        selection.SetWorld(&world);
        handler.SetSelection(&selection);
        SimVis::Instance()->AddHandler(&handler);

        // The units' model: a ground footprint of radius kUnitRadius.
        const float footprint[4] = {kUnitRadius, kUnitRadius, 0.0f, 0.0f};
        model = std::make_unique<simvistest::WarehouseModel>("Art/EBPs/decoratortest", footprint);
        ASSERT_NE(model->Visual(), nullptr);
    }
    void TearDown() override
    {
        SimVis::Instance()->RemoveHandler(&handler);
        for (uint32_t id : ids) world.DestroyEntity(id);
        model.reset();
        ra::CameraManager::Destroy();
        SimVis::Destroy();
        rendertest::RenderDeviceTest::TearDown();
    }
    SimVisAnimator& Add(float x, float z, const EntityBlueprint* kind = nullptr, float y = 0.0f)
    {
        const uint32_t id = 100 + static_cast<uint32_t>(ids.size());
        auto owned = std::make_unique<Entity>(id, kind ? kind : &blueprint);
        Entity& entity = *owned;
        entity.SetPosition(x, y, z);
        entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, model->Visual()));
        EXPECT_TRUE(world.AddEntity(std::move(owned)));
        SimVis::Instance()->AddAnimator(entity, true, true, false);
        ids.push_back(id);
        return static_cast<SimVisAnimator&>(*entity.GetAnimator());
    }
    // One frame; the draws it made.
    std::vector<rendertest::ImmediateDraw> Frame()
    {
        ImmediateDraws().clear();
        SimVis::Instance()->Update(&world, nullptr, 0.125f, 8.0f);
        EXPECT_TRUE(vxBeginScene());
        SimVis::Instance()->Render(&world, nullptr);
        vxEndScene();
        return ImmediateDraws();
    }
    static size_t Count(const std::vector<rendertest::ImmediateDraw>& draws, int32_t type)
    {
        size_t n = 0;
        for (const auto& draw : draws) n += draw.type == type ? 1 : 0;
        return n;
    }

    // Ground rising along x, a quarter of a metre a metre, well above the
    // water (the world's terrain once SetSlope has run).
    void SetSlope()
    {
        slope.SetCellSize(1.0f);
        slope.SetGridSize(64, 64);
        slope.CreateGrid();
        for (uint32_t row = 0; row < slope.GetArrayHeight(); ++row) {
            for (uint32_t column = 0; column < slope.GetArrayWidth(); ++column)
                slope.SetHeightAt(column, row, 10.0f + 0.25f * static_cast<float>(column));
        }
        world.SetTerrain(&slope);
    }

    TerrainHM slope;
    World world;
    EntityBlueprint blueprint{7, "scout"};
    std::vector<uint32_t> ids;
    SelectionCL selection{nullptr, nullptr, nullptr};
    DecoratorHandler handler;
    std::unique_ptr<simvistest::WarehouseModel> model;
};

TEST_F(DecoratorHandlerTest, TheBlinkListTakesPopupsAndAgesThemOut)
{
    SimVisAnimator& unit = Add(0.0f, 10.0f);
    unit.ShowPopup(0);
    Frame();
    EXPECT_TRUE(handler.GetPopups().empty()); // a count of 0 adds nothing
    unit.ShowPopup(5);
    Frame();
    ASSERT_EQ(handler.GetPopups().size(), 1u);
    EXPECT_EQ(handler.GetPopups()[0].count, 5);
    EXPECT_EQ(handler.GetPopups()[0].entityId, 100u);
    EXPECT_EQ(unit.GetPopup(), 0); // taken and reset

    // Five counts blink for a second; a new popup starts the entry again.
    handler.AddPopup(7, 5);
    handler.AgePopups(0.9f);
    handler.AddPopup(7, 5);
    handler.AgePopups(0.5f);
    EXPECT_FALSE(handler.IsInBlinkList(100));
    EXPECT_TRUE(handler.IsInBlinkList(7));
    handler.AgePopups(0.5f);
    EXPECT_TRUE(handler.GetPopups().empty());

    // Without a selection controller the handler does nothing at all.
    handler.SetSelection(nullptr);
    unit.ShowPopup(3);
    Frame();
    EXPECT_TRUE(handler.GetPopups().empty());
    EXPECT_EQ(unit.GetPopup(), 3);
}

TEST_F(DecoratorHandlerTest, SelectedAndHoveredUnitsInViewGetOutlinesInTheirColours)
{
    Add(0.0f, 10.0f);
    Add(40.0f, -40.0f); // behind the camera: never in view
    selection.SetSelection(EntityGroup{100, 101});
    auto draws = Frame();
    ASSERT_EQ(Count(draws, kLineList), 1u);
    EXPECT_EQ(Count(draws, kLineStrip), 0u);
    const auto& outline = draws[0];
    EXPECT_EQ(outline.type, kLineList);
    ASSERT_EQ(outline.vertices.size(), kCircleVertices); // one closed circle
    EXPECT_EQ(outline.vertices[0].diffuse, 0xffc0c0c0u); // no owner: the world's colour
    EXPECT_FLOAT_EQ(outline.vertices[0].y, 0.05f);       // lifted off the ground
    EXPECT_FLOAT_EQ(outline.vertices[0].x, kUnitRadius);
    EXPECT_FLOAT_EQ(outline.vertices[0].z, 10.0f);
    EXPECT_NEAR(outline.vertices.back().x, outline.vertices[0].x, 1e-4f);
    EXPECT_NEAR(outline.vertices.back().z, outline.vertices[0].z, 1e-4f);

    // A unit being pointed out is drawn by the blink alone.
    handler.AddPopup(100, 50);
    draws = Frame();
    EXPECT_EQ(Count(draws, kLineList), 1u);

    handler.SetSelectionOutlinesOn(false);
    EXPECT_EQ(Count(Frame(), kLineList), 0u);
    handler.SetSelectionOutlinesOn(true);
    handler.SetEnabled(false);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(DecoratorHandlerTest, OverlappingUnitsOfAGroupShareOneMergedOutline)
{
    Add(0.0f, 10.0f);
    Add(3.0f, 10.0f);  // overlaps the first
    Add(-8.0f, 10.0f); // apart
    selection.SetSelection(EntityGroup{100, 101, 102});
    const auto draws = Frame();
    ASSERT_EQ(Count(draws, kLineList), 1u);
    const auto& vertices = draws[0].vertices;
    EXPECT_GT(vertices.size(), kCircleVertices * 2);
    EXPECT_LT(vertices.size(), kCircleVertices * 3); // the shared rim is cut
    // Nothing is drawn inside the other circle of the overlapping pair.
    for (const auto& vertex : vertices) {
        const float toFirst = std::hypot(vertex.x - 0.0f, vertex.z - 10.0f);
        const float toSecond = std::hypot(vertex.x - 3.0f, vertex.z - 10.0f);
        EXPECT_GE(toFirst, kUnitRadius - 1e-3f);
        EXPECT_GE(toSecond, kUnitRadius - 1e-3f);
    }
}

// Team colours as the game gives them: every owner an ally.
class AllyColours final : public DecoratorHandler::RelationColours {
public:
    bool GetRelationColour(const Player*, const Player*, int32_t variant, uint32_t& colour,
                           int32_t& relation) const override
    {
        relation = 2;
        colour = variant == 0 ? 0xff102030u : 0xff405060u;
        return true;
    }
};

TEST_F(DecoratorHandlerTest, TeamColoursGiveTheOutlineAndTheSelectionVisualVariant)
{
    AllyColours colours;
    handler.SetRelationColours(&colours);
    SimVisAnimator& unit = Add(0.0f, 10.0f);
    selection.SetSelection(EntityGroup{100});
    auto draws = Frame();
    ASSERT_EQ(Count(draws, kLineList), 1u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xff102030u);

    // A unit that shows its selection through its model's events gets the
    // variant of its relation instead of an outline.
    unit.SetSelectionVisual(1, "select");
    draws = Frame();
    EXPECT_EQ(Count(draws, kLineList), 0u);
    EXPECT_EQ(unit.GetRequestedSelectionVariant(), 1); // ally, not under the cursor
    handler.AddPopup(100, 50);                         // pointed out: as under the cursor
    Frame();
    EXPECT_EQ(unit.GetRequestedSelectionVariant(), 5);
}

TEST_F(DecoratorHandlerTest, DecoratorsAreDrawnInScreenSpaceWhileSwitchedOn)
{
    SimVisAnimator& unit = Add(0.0f, 10.0f);
    SimVisAnimator& hidden = Add(40.0f, -40.0f);
    for (SimVisAnimator* animator : {&unit, &hidden}) {
        const int32_t bar = animator->CreateDecorator(0, 0.0f, 0);
        animator->SetDecoratorStyle(bar, 1);
        animator->SetDecoratorValue(bar, 0.5f);
    }
    vxSetDepthFunc(2);
    vxSetDepthWrite(true);
    auto draws = Frame();
    ASSERT_EQ(Count(draws, kTriangleStrip), 1u); // only the unit in view
    for (const auto& draw : draws) {
        for (const auto& vertex : draw.vertices) {
            EXPECT_LE(std::abs(vertex.x), 1.0f);
            EXPECT_LE(std::abs(vertex.y), 1.0f);
        }
    }
    EXPECT_EQ(vxGetDepthFunc(), 2); // restored
    EXPECT_TRUE(vxGetDepthWrite());

    handler.SetDecoratorsOn(false);
    EXPECT_EQ(Count(Frame(), kTriangleStrip), 0u);
}

TEST_F(DecoratorHandlerTest, HotkeyDigitsRunOneToNineThenZero)
{
    Add(0.0f, 10.0f);
    Entity& unit = *world.GetEntity(100);
    EXPECT_EQ(DecoratorHandler::HotkeyGroupText(selection, unit), u"");
    selection.AddToHotkeyGroup(EntityGroup{100}, 0);
    selection.AddToHotkeyGroup(EntityGroup{100}, 9);
    EXPECT_EQ(DecoratorHandler::HotkeyGroupText(selection, unit), u"1,0");
    selection.AddToHotkeyGroup(EntityGroup{100}, 4);
    EXPECT_EQ(DecoratorHandler::HotkeyGroupText(selection, unit), u"1,5,0");
}

TEST_F(DecoratorHandlerTest, RectangleOutlinesFollowTheirEdgesOverASlope)
{
    SetSlope();
    EntityBlueprint building{8, "totem"};
    building.m_groundShape = EntityBlueprint::GroundShape_Rectangle;
    Add(0.0f, 10.0f, &building);
    selection.SetSelection(EntityGroup{100});
    const auto draws = Frame();
    EXPECT_EQ(Count(draws, kLineList), 0u); // no circle
    ASSERT_EQ(Count(draws, kLineStrip), 4u);
    // The corners in order around the rectangle; each edge a strip from
    // its corner to the next.
    const float corners[4][2] = {{2, 12}, {-2, 12}, {-2, 8}, {2, 8}};
    const size_t pointsOfEdge[4] = {
        6, // across the slope: a point every metre, then the end
        2, // along a line of equal height: the ends only
        6,
        2,
    };
    for (size_t edge = 0; edge < 4; ++edge) {
        SCOPED_TRACE(edge);
        const auto& strip = draws[edge].vertices;
        ASSERT_EQ(strip.size(), pointsOfEdge[edge]);
        EXPECT_FLOAT_EQ(strip.front().x, corners[edge][0]);
        EXPECT_FLOAT_EQ(strip.front().z, corners[edge][1]);
        EXPECT_FLOAT_EQ(strip.back().x, corners[(edge + 1) % 4][0]);
        EXPECT_FLOAT_EQ(strip.back().z, corners[(edge + 1) % 4][1]);
        for (const auto& vertex : strip) {
            EXPECT_FLOAT_EQ(vertex.y, slope.GetHeight(vertex.x, vertex.z) + 0.05f);
            EXPECT_EQ(vertex.diffuse, 0xffc0c0c0u);
        }
    }
}

TEST_F(DecoratorHandlerTest, FloatingUnitsKeepTheirOutlinesAMetreBelowThem)
{
    SetSlope();
    EntityBlueprint boat{8, "boat"};
    boat.m_floats = true;
    boat.m_floatHeight = 0.5f;
    EntityBlueprint raft{9, "raft"};
    raft.m_floats = true;
    raft.m_groundShape = EntityBlueprint::GroundShape_Rectangle;
    Add(0.0f, 10.0f, &boat, 3.0f);
    Add(-5.0f, 10.0f, &raft, 4.0f);
    Add(5.0f, 10.0f); // on the ground: follows the slope
    selection.SetSelection(EntityGroup{100, 101, 102});
    const auto draws = Frame();
    ASSERT_EQ(Count(draws, kLineStrip), 4u);
    ASSERT_EQ(Count(draws, kLineList), 1u);
    for (const auto& draw : draws) {
        for (const auto& vertex : draw.vertices) {
            if (draw.type == kLineStrip) {
                EXPECT_FLOAT_EQ(vertex.y, 3.05f);
            } else if (vertex.x < 2.5f) {
                EXPECT_FLOAT_EQ(vertex.y, 2.05f);
            } else {
                EXPECT_FLOAT_EQ(vertex.y, slope.GetHeight(vertex.x, vertex.z) + 0.05f);
            }
        }
    }
}

// The characters drawn, and where (in the text pass's 0..1 square).
class GlyphRecorder final : public FontRender {
public:
    void DrawBoxes(const std::vector<ColourBox>&) override {}
    void DrawGlyphs(FontTypeface&, const std::vector<GlyphQuad>& quads) override
    {
        for (const GlyphQuad& quad : quads) {
            text += static_cast<char16_t>(quad.glyph ? quad.glyph->character : 0);
            left = std::min(left, quad.x0);
            right = std::max(right, quad.x1);
        }
    }
    void Begin() override {}
    void End() override {}
    MathPrim::Rect2f GetViewport() const override { return {0, 1, 0, 1}; }

    std::u16string text;
    float left = 1e9f, right = -1e9f;
};

// The font database of one test on an 800 x 600 window; the window's
// size is given back afterwards.
class FontsForTest {
public:
    FontsForTest() : m_width(Plat::Window::GetWidth()), m_height(Plat::Window::GetHeight())
    {
        Plat::Window::SetWindowSize(0, 0, 800, 600);
        created = FontDB::Create();
    }
    ~FontsForTest()
    {
        FontDB::Destroy();
        Plat::Window::SetWindowSize(0, 0, m_width, m_height);
    }
    bool created = false;

private:
    int32_t m_width, m_height;
};

TEST_F(DecoratorHandlerTest, HotkeyDigitsAreDrawnUnderSelectedUnitsThatShowThem)
{
    FontsForTest fonts;
    ASSERT_TRUE(fonts.created);
    auto typeface = std::make_unique<layouttest::LayoutTypeface>();
    typeface->SetName(handler.GetSettings().GetTextStyle().font.c_str());
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(typeface), FontDB::GetTypefaceTypeInfo()), nullptr);
    auto owned = std::make_unique<GlyphRecorder>();
    GlyphRecorder& recorder = *owned;
    FontDB::Instance()->SetRenderer(std::move(owned));

    SimVisAnimator& shown = Add(0.0f, 10.0f);
    SimVisAnimator& quiet = Add(3.0f, 10.0f);
    SimVisAnimator& away = Add(40.0f, -40.0f); // not in view
    for (SimVisAnimator* animator : {&shown, &away}) animator->SetShowHotkeyGroups(true);
    quiet.SetShowHotkeyGroups(false);
    selection.SetSelection(EntityGroup{100, 101, 102});
    selection.AddToHotkeyGroup(EntityGroup{100, 101, 102}, 0);
    selection.AddToHotkeyGroup(EntityGroup{100, 101, 102}, 9);
    Frame();
    EXPECT_EQ(recorder.text, u"1,0"); // the shown unit's alone
    // Centred under the unit in the middle of the view.
    EXPECT_NEAR((recorder.left + recorder.right) / 2.0f, 0.5f, 0.01f);

    recorder.text.clear();
    handler.SetDecoratorsOn(false);
    Frame();
    EXPECT_EQ(recorder.text, u"");
}

} // namespace decorator_handler_test
