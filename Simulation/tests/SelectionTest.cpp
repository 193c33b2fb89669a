// Picking, box selection and the selection controller over a small world
// seen from straight above: the camera hangs 20 units over the origin, the
// screen's right is +x and its top +z, and the ground is the plane y = 0.
#include "Simulation/EntityPicking.h"
#include "Simulation/SelectionCL.h"
#include "Simulation/tests/PickFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/World.h"
#include "Simulation/TerrainHM.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

namespace {

using picktest::SelFilter;
using picktest::SelGround;
using picktest::SelVisuals;

// Checks what a cursor position or a box on the screen picks, and how SelectionCL turns picks into
// a selection, hotkey groups and camera moves. SelWorld builds the scene: Add puts an entity into
// the world and a matching entry into the visuals' table, which picking reads. SelController adds
// a clock the test sets, three units and a controller, whose clicks go through pick, commit and
// apply in that order. SelCamera records the follow and focus calls, while the view used for
// picking is a separate CameraDesc fixed by the fixture.
class SelCamera final : public CameraInterface {
public:
    void FollowEntities(const EntityGroup& g, bool) override { following = g; }
    void FocusOn(const Math::Vector3f& p) override
    {
        focus.push_back(p);
        // Focusing on a point ends any following, so IsFollowing answers false afterwards.
        following.Clear();
    }
    // Without the check for an empty group, asking about an empty one while nothing is followed
    // would compare equal and answer true.
    bool IsFollowing(const EntityGroup& g) override { return !g.empty() && g == following; }
    void FocusNextEntity() override { ++nextFocus; }
    void FocusPreviousEntity() override {}
    void StopFollowing() override
    {
        following.Clear();
        // Counts every call, also when nothing was being followed.
        ++stops;
    }
    void SetTarget(const Math::Vector3f&) override {}
    Math::Vector3f& GetTarget(Math::Vector3f& out) override { return out; }
    void SetPosition(const Math::Vector3f&) override {}
    Math::Vector3f& GetPosition(Math::Vector3f& out) override { return out; }
    void SetDeclination(float) override {}
    float GetDeclination() override { return 0.0f; }
    void SetOrbit(float) override {}
    float GetOrbit() override { return 0.0f; }
    void SetDistance(float) override {}
    float GetDistance() override { return 0.0f; }
    void SnapView() override {}

    EntityGroup following;
    std::vector<Math::Vector3f> focus;
    int stops = 0;
    int nextFocus = 0;
};

// The world, its ground, the visuals and the camera above the origin.
class SelWorld : public ::testing::Test {
protected:
    SelWorld()
    {
        world.SetTerrain(&ground);
        Math::Matrix43f frame;
        // The view goes straight down the y axis, so y cannot serve as the up direction. Taking +z
        // instead is what puts +z at the top of the screen.
        Math::Matrix43f::LookAt(frame, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        // LookAt gives the camera's frame in the world, and the view matrix is the inverse of it.
        camera.SetViewMatrix(frame.InvertAffine());
        Plat::Input::Setup(false, 0);
    }
    ~SelWorld() override { Plat::Input::Shutdown(); }

    // An entity with a box at `centre`, half sizes `half`, its footprint
    // the box's ground rectangle.
    PickVisual& Add(uint32_t id, Math::Vector3f centre, Math::Vector3f half, uint32_t flags, float allowance = 0.0f)
    {
        auto entity = std::make_unique<Entity>(id, nullptr);
        entity->SetPosition(centre.x, centre.y, centre.z);
        // Fetched before the move empties the pointer. The world owns the entity from then on, and
        // the visual only points to it.
        Entity* raw = entity.get();
        world.AddEntity(std::move(entity));
        PickVisual v;
        v.entity = raw;
        v.pickFlags = flags;
        v.expansionAllowance = allowance;
        v.bounds.centre = centre;
        v.bounds.extents = half;
        v.worldBox = v.bounds;
        // The footprint is flat: its second coordinate is the world's z, not y.
        v.footprint.centre = Math::Vector2f(centre.x, centre.z);
        v.footprint.extents[0] = half.x;
        v.footprint.extents[1] = half.z;
        visuals.entries.push_back(v);
        // The reference holds only until the next Add, which may move the entries to new memory.
        return visuals.entries.back();
    }
    // Gives 0 for no entity, so the tests number their entities from 1 and write 0 where nothing
    // should be picked.
    static uint32_t IdOf(const Entity* e) { return e ? e->GetID() : 0; }

    World world;
    SelGround ground;
    SelVisuals visuals;
    CameraDesc camera;
    SelFilter filter;
};

constexpr uint32_t kBox = PickFlags::WholeBox;
constexpr uint32_t kFoot = PickFlags::Footprint;
constexpr uint32_t kParts = PickFlags::Parts;

TEST_F(SelWorld, PickOrderByKindThenPriorityThenDistance)
{
    // Cursor in the middle: the ray goes straight down through x = z = 0.
    struct Case {
        const char* name;
        int32_t lowPriority;  // entity 1: box top at y 2 (farther)
        int32_t highPriority; // entity 2: box top at y 6 (nearer)
        bool withBuilding;    // entity 3: picked by footprint
        bool withPartUnit;    // entity 4: a part under the cursor
        uint32_t expected;
    };
    const Case cases[] = {
        {"equal priorities: the nearer", 0, 0, false, false, 2},
        {"priority beats distance", 5, 0, false, false, 1},
        {"footprint beats any box", 5, 9, true, false, 3},
        {"part beats footprint", 0, 0, true, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entries point to the entities, so they go first, before the entities are destroyed
        // and their ids used again.
        visuals.entries.clear();
        for (uint32_t id = 1; id <= 4; ++id) world.DestroyEntity(id);
        // Seen from the eye at y 20, the top of this box is 18 away and that of the next one 14.
        // With equal priorities entity 2 wins.
        Add(1, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, kBox);
        Add(2, {0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, kBox);
        // Entities 3 and 4 get no priority and count as 0. Entity 3 still beats priorities of 5
        // and 9, which shows that the kind is compared before the priority.
        filter.priorities = {{1, c.lowPriority}, {2, c.highPriority}};
        if (c.withBuilding) Add(3, {0.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 3.0f}, kFoot);
        if (c.withPartUnit) {
            // Its top at y 1 is farther from the eye than both boxes, so distance cannot be why it
            // wins. No Add follows in this round, so the reference stays good.
            PickVisual& unit = Add(4, {0.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, kBox | kParts);
            unit.parts.push_back({false, unit.bounds}); // invalid parts never count
            unit.parts.push_back({true, unit.bounds});
        }
        EXPECT_EQ(IdOf(PickEntity(&world, camera, {0.5f, 0.5f}, &filter, false)), c.expected);
    }
}

TEST_F(SelWorld, ExpansionFindsSmallTargetsBesideTheCursor)
{
    struct Case {
        const char* name;
        float allowance;
        bool expand;
        uint32_t expected;
    };
    // The box spans x 0.3 to 2.3: 0.3 beside the ray, found at expansion 0.5.
    const Case cases[] = {
        {"without expand", 1.0f, false, 0},
        {"allowance 0.5", 0.5f, true, 7},
        {"allowance 0.25: too small", 0.25f, true, 0},
        {"allowance not a number", std::numeric_limits<float>::quiet_NaN(), true, 0},
        {"allowance infinite", std::numeric_limits<float>::infinity(), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        visuals.entries.clear();
        world.DestroyEntity(7);
        Add(7, {1.3f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, kBox, c.allowance);
        EXPECT_EQ(IdOf(PickEntity(&world, camera, {0.5f, 0.5f}, nullptr, c.expand)), c.expected);
    }
}

TEST_F(SelWorld, EyeInsideABoxAndFilterRefusals)
{
    // The box reaches from y 17 to 21 and the eye is at 20. A box picked from inside would cover
    // the whole screen, so it does not count.
    Add(1, {0.0f, 19.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, kBox); // holds the eye
    EXPECT_EQ(PickEntity(&world, camera, {0.5f, 0.5f}, nullptr, true), nullptr);
    visuals.entries.back().pickFlags |= kFoot; // the footprint still picks it
    EXPECT_EQ(IdOf(PickEntity(&world, camera, {0.5f, 0.5f}, nullptr, false)), 1u);

    visuals.entries.clear();
    Add(2, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, kBox);
    Add(3, {0.0f, 4.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, kBox);
    // Entity 3 is nearer, but a refused entity does not block the one behind it.
    filter.rejected = {3};
    EXPECT_EQ(IdOf(PickEntity(&world, camera, {0.5f, 0.5f}, &filter, false)), 2u);
    filter.rejected.clear();
    filter.pruned = {2, 3}; // the filter prunes every hit: nothing is picked
    EXPECT_EQ(PickEntity(&world, camera, {0.5f, 0.5f}, &filter, false), nullptr);
    SetPickVisualList(nullptr);
    EXPECT_EQ(PickEntity(&world, camera, {0.5f, 0.5f}, nullptr, false), nullptr);
    // The fixture's list registers itself only when it is built, so it has to be put back by hand.
    SetPickVisualList(&visuals);
}

TEST_F(SelWorld, GroundPointUnderCursor)
{
    Math::Vector3f point;
    ASSERT_TRUE(GroundPointUnderCursor(&world, camera, {0.5f, 0.5f}, point));
    EXPECT_NEAR(point.x, 0.0f, 1e-4f);
    EXPECT_NEAR(point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(point.z, 0.0f, 1e-4f);
    // The cursor runs from 0 to 1 across the screen, so this is the middle of its right edge.
    ASSERT_TRUE(GroundPointUnderCursor(&world, camera, {1.0f, 0.5f}, point));
    EXPECT_GT(point.x, 1.0f); // the right of the screen is +x
    // Without a terrain, or without a world, there is no ground to hit and the call returns false.
    world.SetTerrain(nullptr);
    EXPECT_FALSE(GroundPointUnderCursor(&world, camera, {0.5f, 0.5f}, point));
    EXPECT_FALSE(GroundPointUnderCursor(nullptr, camera, {0.5f, 0.5f}, point));
}

TEST_F(SelWorld, BoxSelectionOnASmallWorld)
{
    Add(1, {-5.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, kBox);
    Add(2, {0.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, kBox);
    Add(3, {5.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, kBox);
    // A tall building north of the middle: its roof shows near the top edge
    // of the screen, its foot lower down.
    Add(4, {0.0f, 5.0f, 4.0f}, {1.0f, 5.0f, 1.0f}, kFoot);
    struct Case {
        const char* name;
        // Left, right, top and bottom as shares of the screen, with 0 at the top. Equal sides make
        // a line or a point, which still selects what it touches.
        MathPrim::Rect2f rect;
        // When set, an entity picked by footprint is tested by its rectangle on the ground and not
        // by its box.
        bool footprints;
        EntityGroup expected;
    };
    // The roof of the building is 10 below the eye and the ground 20, so the roof appears twice as
    // far from the middle: its z of 3 to 5 looks like 6 to 10 on the ground. Hence the strip at
    // the top edge meets the roof but not the foot. The left half also takes unit 2, which
    // straddles x = 0.5.
    const Case cases[] = {
        {"whole screen", {0.0f, 1.0f, 0.0f, 1.0f}, true, {1, 2, 3, 4}},
        {"left half", {0.0f, 0.5f, 0.4f, 1.0f}, true, {1, 2}},
        {"a click's line through the right unit", {0.8f, 0.8f, 0.0f, 1.0f}, true, {3}},
        {"a click's point on the middle unit", {0.5f, 0.5f, 0.5f, 0.5f}, true, {2}},
        {"the roof without footprints", {0.4f, 0.6f, 0.0f, 0.05f}, false, {4}},
        {"the roof with footprints: not its foot", {0.4f, 0.6f, 0.0f, 0.05f}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityGroup out{99}; // cleared first
        EntitiesInRect(&world, camera, c.rect, nullptr, out, c.footprints);
        EXPECT_EQ(out, c.expected);
    }
    // One is refused on its own and the other pruned from the finished group. Both ways must keep
    // an entity out.
    filter.rejected = {2};
    filter.pruned = {3};
    EntityGroup onScreen;
    EntitiesOnScreen(&world, camera, &filter, onScreen);
    EXPECT_EQ(onScreen, (EntityGroup{1, 4}));
}

TEST_F(SelWorld, GhostsByPickAndByBox)
{
    // Registers itself as the ghosts' list for as long as this test runs.
    picktest::SelGhosts ghosts;
    auto ghost = [&](const char* blueprint, bool selectable, uint32_t flags, bool second, float x) {
        PickGhostEntry g;
        g.shown = true;
        g.flags = flags;
        g.secondFlag = second;
        g.selectable = selectable;
        g.blueprintName = blueprint;
        g.pickFlags = kBox;
        g.box.centre = Math::Vector3f(x, 0.5f, 0.0f);
        g.box.extents = Math::Vector3f(0.5f, 0.5f, 0.5f);
        ghosts.entries.push_back(g);
    };
    ghost("hut", true, 0, false, -5.0f);                                  // 0: pickable
    ghost("strategic_point_flag", false, 0, false, 0.0f);                 // 1: picked for its blueprint, not boxed
    ghost("hut", true, PickGhostEntry::kWaitsForSecondFlag, false, 5.0f); // 2: waits
    ghost("hut", false, 0, false, 5.0f);                                  // 3: not selectable
    // Results are compared by address, which works because no ghost is added after this point.
    EXPECT_EQ(PickGhost(&world, camera, {0.5f, 0.5f}, false), &ghosts.entries[1]);
    EXPECT_EQ(PickGhost(&world, camera, {0.2f, 0.5f}, false), &ghosts.entries[0]);
    // Ghosts 2 and 3 stand in the same place here, and neither can be picked: one waits for its
    // second flag and the other is not selectable.
    EXPECT_EQ(PickGhost(&world, camera, {0.8f, 0.5f}, true), nullptr);
    ghosts.entries[2].secondFlag = true;
    EXPECT_EQ(PickGhost(&world, camera, {0.8f, 0.5f}, false), &ghosts.entries[2]);

    // Starts with a null entry, so the comparison below also shows that the output is cleared
    // first.
    std::vector<const PickGhostEntry*> boxed{nullptr};
    GhostsInRect(camera, {0.0f, 1.0f, 0.0f, 1.0f}, boxed, true);
    EXPECT_EQ(boxed, (std::vector<const PickGhostEntry*>{&ghosts.entries[0], &ghosts.entries[2]}));
}

// The controller with a test clock (nanoseconds) and the cursor the test sets.
class SelController : public SelWorld {
protected:
    SelController()
    {
        // The clock is global and calls back into this object, so the destructor has to replace it
        // before the object is gone.
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        selection.SetWorld(&world);
        selection.SetPickCamera(&camera);
        Add(1, {-5.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, kBox);
        Add(2, {0.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, kBox);
        Add(3, {5.0f, 0.5f, 2.0f}, {0.5f, 0.5f, 0.5f}, kBox);
    }
    ~SelController() override { Plat::Time::SetClock({}); }
    void At(float seconds) { m_nanoseconds = static_cast<uint64_t>(seconds * 1e9); }

    uint64_t m_nanoseconds = 0;
    SelCamera cameraCL;
    // Keeps pointers to the camera and the filter, so it is declared after them: it is built later
    // and destroyed earlier.
    SelectionCL selection{nullptr, &cameraCL, &filter};
};

TEST_F(SelController, HotkeyDoublePressCentresTheCameraOnTheGroup)
{
    struct Press {
        float at;
        uint32_t group;
        size_t focusCalls; // after the press
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
    };
    // The limit for a double press lies between 0.2 and 0.3 seconds. A first press at 0.1 must not
    // be measured against a clock that began at 0. In the last case the press of group 4 does not
    // break the pair, as the presses of group 3 are still 0.1 seconds apart.
    const Case cases[] = {
        {"0.2 s apart: select and centre", {{10.0f, 3, 0}, {10.2f, 3, 1}}},
        {"0.3 s apart: select only", {{10.0f, 3, 0}, {10.3f, 3, 0}}},
        {"a first press soon after start is no double press", {{0.1f, 3, 0}}},
        {"another group between two quick presses", {{10.0f, 3, 0}, {10.05f, 4, 0}, {10.1f, 3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera and controller for each case, so no press times or focus calls carry over
        // from the one before.
        SelCamera camera2;
        SelectionCL sel(nullptr, &camera2, &filter);
        sel.SetWorld(&world);
        sel.SetPickCamera(&camera);
        sel.SetSelection(EntityGroup{1, 3});
        // Units at (-5, 0.5, 0) and (5, 0.5, 2) have their middle at (0, 0.5, 1), the point the
        // camera is expected to focus on.
        sel.AssignHotkeyGroup(3); // entities 1 and 3: centre (0, 0.5, 1)
        sel.SetSelection(EntityGroup{2});
        sel.AssignHotkeyGroup(4);
        for (const Press& p : c.presses) {
            At(p.at);
            sel.SelectHotkeyGroup(p.group);
            EXPECT_EQ(camera2.focus.size(), p.focusCalls);
        }
        // Each case ends with a press of group 3, so its two entities are selected whether or not
        // the camera moved.
        EXPECT_EQ(sel.GetSelection(), (EntityGroup{1, 3}));
        if (!camera2.focus.empty()) {
            EXPECT_FLOAT_EQ(camera2.focus.back().x, 0.0f);
            EXPECT_FLOAT_EQ(camera2.focus.back().z, 1.0f);
        }
    }
}

TEST_F(SelController, HotkeyGroupsAndIndexLimits)
{
    selection.SetSelection(EntityGroup{1, 2});
    selection.AssignHotkeyGroup(0);
    selection.SetSelection(EntityGroup{});
    selection.AssignHotkeyGroup(0); // an empty selection empties the group
    EXPECT_TRUE(selection.GetHotkeyGroup(0).empty());

    selection.AddToHotkeyGroup(EntityGroup{1, 2}, 5);
    selection.AddToHotkeyGroup(EntityGroup{3}, 10); // ignored
    // Index 10 is past the last group. Assigning, selecting and adding with it all do nothing, so
    // neither the selection nor the other groups may change.
    selection.AssignHotkeyGroup(10);
    selection.SelectHotkeyGroup(10);
    selection.AddHotkeyGroupToSelection(10);
    EXPECT_TRUE(selection.IsInHotkeyGroup(1, 5));
    EXPECT_FALSE(selection.IsInHotkeyGroup(1, 10));
    EXPECT_FALSE(selection.IsInHotkeyGroup(3, 5));

    selection.SetSelection(EntityGroup{3});
    selection.AddHotkeyGroupToSelection(5);
    EXPECT_EQ(selection.GetSelection(), (EntityGroup{3, 1, 2}));
    selection.SetSelection(EntityGroup{2});
    // Takes the selected entity 2 out of the groups. Entity 1 stays in group 5 because it is not
    // selected.
    selection.RemoveSelectionFromHotkeyGroups();
    EXPECT_EQ(selection.GetHotkeyGroup(5), (EntityGroup{1}));
    selection.ClearHotkeyGroups();
    EXPECT_TRUE(selection.GetHotkeyGroup(5).empty());
}

TEST_F(SelController, ClicksCombineWithTheSelectionAndMarkTheVisuals)
{
    struct Step {
        float x;       // cursor across the screen; the units stand at 0.2, 0.5, 0.8
        bool modifier; // SelectModifier held: not a replace
        EntityGroup expected;
    };
    const Step steps[] = {
        {0.5f, false, {2}},   // a click replaces
        {0.2f, true, {2, 1}}, // a modifier click on an unselected unit adds it
        {0.5f, true, {1}},    // on a selected one deselects it
        {0.5f, false, {2}},   // without the modifier: replaced again
    };
    // Each step starts from the selection the step before it left, so their order matters.
    for (const Step& s : steps) {
        Plat::Input::SetCursorPos(s.x, 0.5f);
        // Picking only finds the entity, committing makes it pending, and applying changes the
        // selection. The second argument of the last call is true for a replace.
        ASSERT_TRUE(selection.PickUnderCursor(true));
        selection.CommitPicks();
        selection.ApplyPendingPicks(false, !s.modifier);
        EXPECT_EQ(selection.GetSelection(), s.expected);
        for (uint32_t id = 1; id <= 3; ++id) {
            SCOPED_TRACE(id);
            // The flag has to be cleared on deselected units as well as set on selected ones, so
            // all three are checked after each step.
            EXPECT_EQ((visuals.GetVisualFlags(id) & VisualFlags::Selected) != 0, s.expected.Contains(id));
        }
    }
    EXPECT_GE(cameraCL.stops, 4); // selecting stops the camera follow
    // Nothing pending with the require flag: nothing changes.
    selection.ApplyPendingPicks(false, true);
    EXPECT_EQ(selection.GetSelection(), (EntityGroup{2}));
    // Without the requirement, applying nothing as a replace clears the selection, as a click on
    // bare ground would.
    selection.SetRequirePendingPicks(false);
    selection.ApplyPendingPicks(false, true);
    EXPECT_TRUE(selection.GetSelection().empty());
    EXPECT_EQ(visuals.GetVisualFlags(2) & VisualFlags::Selected, 0u);
}

TEST_F(SelController, DragBoxPicksAndReleasesTheCursorClip)
{
    Plat::Input::SetCursorPos(0.1f, 0.3f);
    selection.BeginBox({0.1f, 0.3f});
    EXPECT_TRUE(Plat::Input::IsCursorClipped());
    // Drags from (0.1, 0.3) to (0.6, 0.7), starting where the box began. The scripted input only
    // takes effect with the Poll that follows.
    Plat::Input::ScriptDrag(0.1f, 0.3f, 0.6f, 0.7f, Plat::InputKey::MouseLeft, 3);
    Plat::Input::Poll();
    ASSERT_TRUE(selection.BoxSelect());
    EXPECT_EQ(selection.GetBoxRect(), MathPrim::Rect2f(0.1f, 0.6f, 0.3f, 0.7f));
    // The units stand at about 0.2, 0.5 and 0.8 across the screen, so a right side at 0.6 leaves
    // out the third.
    EXPECT_EQ(selection.GetPicked(), (EntityGroup{1, 2}));
    EXPECT_FALSE(selection.UpdateHover()); // no hover while dragging
    // Ending the box empties its rectangle and frees the cursor, after which BoxSelect has nothing
    // to work on and returns false.
    selection.EndBox();
    EXPECT_FALSE(selection.IsBoxActive());
    EXPECT_FALSE(Plat::Input::IsCursorClipped());
    EXPECT_EQ(selection.GetBoxRect(), MathPrim::Rect2f::Empty());
    EXPECT_FALSE(selection.BoxSelect());
}

TEST_F(SelController, ADragBoxKeepsTheCursorInsideTheWorldView)
{
    // A letterboxed world view: the box cannot be dragged over the bands.
    selection.SetBoxClipRect(MathPrim::Rect2f(0.125f, 0.875f, 0.1f, 0.9f));
    selection.BeginBox({0.5f, 0.5f});
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    // The clip comes back as left, top, right, bottom, while Rect2f takes left, right, top,
    // bottom.
    ASSERT_TRUE(Plat::Input::GetCursorClip(x0, y0, x1, y1));
    EXPECT_EQ(x0, 0.125f);
    EXPECT_EQ(x1, 0.875f);
    EXPECT_EQ(y0, 0.1f);
    EXPECT_EQ(y1, 0.9f);
    // Put outside the view on both axes. The box runs from its start at (0.5, 0.5) only to the
    // limits, 0.125 on the left and 0.9 at the bottom, and its sides come out in ascending order.
    Plat::Input::SetCursorPos(0.0f, 1.0f);
    selection.UpdateBox();
    EXPECT_EQ(selection.GetBoxRect(), MathPrim::Rect2f(0.125f, 0.5f, 0.5f, 0.9f));
    selection.EndBox();
    EXPECT_FALSE(Plat::Input::IsCursorClipped());
}

} // namespace
