/*
 * Drives the world view's state machine with scripted input and compares the calls it makes on
 * fakes of the camera, the selection, the host and the world queries. A scripted Step goes through
 * the platform's queue before it reaches the state machine, so key state and event agree. Camera,
 * selection and host write into one shared log, which the tests compare in order, while the query
 * fake logs nothing and answers from fields a test sets. Pick callbacks write into a PickRecord.
 * Two further tests check the real host and the real queries without a world.
 */
#include "Src/GameObj/GUI/WorldViewSM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Plat/Input.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Sim/Entity.h"
#include "Simulation/KeyBindings.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/WorldViewControls.h"
#include "Src/GameObj/GUI/WorldViewInputStates.h"
#include "math/CameraDesc.h"

namespace {

namespace Key = Plat::InputKey;
namespace Kind = Plat::InputEventKind;

// Bools and integers arrive as doubles, and %g prints them without a fraction, so true becomes 1
// and -2.0f becomes -2. The expected strings rely on this, and on amounts such as 0.125 that print
// exactly.
std::string Call(const char* name, double a)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s(%g)", name, a);
    return text;
}
std::string Call(const char* name, double a, double b)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s(%g,%g)", name, a, b);
    return text;
}

// Both fakes write into one log, so a sequence shows its calls in order.
using Log = std::vector<std::string>;

// Turns each camera call into a line of text and keeps no state. The log is held by reference and
// must outlive the fake.
class FakeCamera final : public WorldViewCamera {
public:
    explicit FakeCamera(Log& log) : m_log(log) {}
    void SetPanKey(int32_t index, bool held) override { m_log.push_back(Call("SetPanKey", index, held)); }
    void ClearPanKeys() override { m_log.push_back("ClearPanKeys"); }
    void AddOrbit(float amount) override { m_log.push_back(Call("AddOrbit", amount)); }
    void AddDeclination(float amount) override { m_log.push_back(Call("AddDeclination", amount)); }
    void Zoom(float amount) override { m_log.push_back(Call("Zoom", amount)); }
    void MousePan(float x, float y) override { m_log.push_back(Call("MousePan", x, y)); }
    void WheelZoom(float amount) override { m_log.push_back(Call("WheelZoom", amount)); }
    void DefaultView() override { m_log.push_back("DefaultView"); }

private:
    Log& m_log;
};

// The pick-under-cursor and commit noise of every cursor move and frame is
// left out of the log unless asked for.
class FakeSelection final : public WorldViewSelection {
public:
    explicit FakeSelection(Log& log) : m_log(log) {}
    bool logHoverPicks = false;
    bool pickFinds = true;

    // This method, UpdateBox, BoxSelect, UpdateCapturedCursor and PruneSelection leave no trace in
    // the log. A matching log therefore says nothing about whether they were called.
    void ResetClickCycle() override {}
    bool PickUnderCursor(bool) override
    {
        if (logHoverPicks) m_log.push_back("PickUnderCursor");
        return pickFinds;
    }
    bool PickWithCompanions() override
    {
        Add("PickWithCompanions");
        return true;
    }
    void CommitPicks() override
    {
        if (logHoverPicks) m_log.push_back("CommitPicks");
    }
    void ApplyPendingPicks(bool variant, bool replace) override
    {
        m_log.push_back(Call("ApplyPendingPicks", variant, replace));
    }
    void BeginBox(const Math::Vector2f& point) override { m_log.push_back(Call("BeginBox", point.x, point.y)); }
    void UpdateBox() override {}
    bool BoxSelect() override { return true; }
    void EndBox() override { Add("EndBox"); }
    // The flag is kept so that IsCursorCaptured agrees with the last capture or release the state
    // machine asked for.
    void CaptureCursor() override
    {
        captured = true;
        Add("CaptureCursor");
    }
    void ReleaseCursor() override
    {
        captured = false;
        Add("ReleaseCursor");
    }
    bool IsCursorCaptured() const override { return captured; }
    void UpdateCapturedCursor() override {}
    void ClearPicked() override { Add("ClearPicked"); }
    void ClearPendingPicks() override { Add("ClearPendingPicks"); }
    void ClearPicks() override { Add("ClearPicks"); }
    void SelectHotkeyGroup(uint32_t index) override { m_log.push_back(Call("SelectHotkeyGroup", index)); }
    void AssignHotkeyGroup(uint32_t index) override { m_log.push_back(Call("AssignHotkeyGroup", index)); }
    void AddHotkeyGroupToSelection(uint32_t index) override
    {
        m_log.push_back(Call("AddHotkeyGroupToSelection", index));
    }
    void PruneSelection() override {}
    bool UpdateHover() override
    {
        Add("UpdateHover");
        return true;
    }

    bool captured = false;

private:
    void Add(const char* name) { m_log.push_back(name); }
    Log& m_log;
};

// Stands in for the surroundings of the world view. Only OrderAtCursor goes into the log; events
// offered to the game UI are kept whole in their own list, so tests can check their keys and
// positions.
class FakeHost final : public WorldViewHost {
public:
    explicit FakeHost(Log& log) : m_log(log) {}
    // The order is x0, x1, y0, y1, so the default covers the whole window.
    MathPrim::Rect2f viewport{0.0f, 1.0f, 0.0f, 1.0f};
    // The projected point runs from -1 to 1 with y pointing up, so (1, -1) is the lower right
    // corner of the viewport.
    float projectedX = 0.0f;
    float projectedY = 0.0f;
    bool mayHover = true;
    bool gameUITakes = false;
    std::vector<Plat::InputEvent> offered;

    MathPrim::Rect2f GetViewport() const override { return viewport; }
    bool Project(const Math::Vector3f&, float& nx, float& ny) const override
    {
        nx = projectedX;
        ny = projectedY;
        return true;
    }
    bool MayHover() const override { return mayHover; }
    void OrderAtCursor() override { m_log.push_back("OrderAtCursor"); }
    // The event is recorded whether or not it is then taken, so a test can tell "not offered" from
    // "offered and declined".
    bool OfferToGameUI(const Plat::InputEvent& event) override
    {
        offered.push_back(event);
        return gameUITakes;
    }

private:
    Log& m_log;
};

// Answers the pickers from public fields, which a test may change between two frames to move the
// ground or swap the entity under the cursor.
class FakeQueries final : public WorldPickQueries {
public:
    bool hasGround = true;
    Math::Vector3f ground{10.0f, 2.0f, -4.0f};
    float halfWidth = 100.0f;
    float halfLength = 50.0f;

    bool GroundPoint(const Math::Vector2f&, Math::Vector3f& point) override
    {
        // When there is no ground the caller's point is left untouched, so only the return value
        // tells that it is not valid.
        if (hasGround) point = ground;
        return hasGround;
    }
    bool TerrainHalfExtents(float& w, float& l) override
    {
        w = halfWidth;
        l = halfLength;
        return true;
    }
    Entity* underCursor = nullptr;
    Entity* underGhost = nullptr;
    Entity* alive = nullptr; // the one entity the world still has

    Entity* PickEntity(const Math::Vector2f&) override { return underCursor; }
    Entity* PickGhostEntity(const Math::Vector2f&) override { return underGhost; }
    // The lookup goes by ID and is separate from the picks. Clearing alive while underCursor still
    // points at the entity plays the death of an entity that had already been picked.
    Entity* FindEntity(uint32_t id) override { return alive != nullptr && alive->GetID() == id ? alive : nullptr; }
};

// What the rules' pick callbacks heard.
struct PickRecord {
    int cancels = 0;
    int confirms = 0;
    int updates = 0;
    // Confirm and update callbacks both write here, so the point is that of whichever ran last.
    // The same holds for entity and flag.
    Math::Vector3f point;
    bool flag = false;
    bool pointGiven = false;
    Entity* entity = nullptr;
    // With this set the cancel callback ends the pick itself, while the state machine is still
    // inside its own cancel call. It needs sm, which the fixture's Begin helpers fill in.
    bool endOnCancel = false;
    WorldViewSM* sm = nullptr;
};

void OnCancel(void* user)
{
    auto* record = static_cast<PickRecord*>(user);
    ++record->cancels;
    if (record->endOnCancel) record->sm->EndPick();
}
// Serves both kinds of pick. It leaves pointGiven alone, so that field still describes the last
// update after a confirm.
void OnConfirm(void* user, const Math::Vector3f& point, Entity* entity, bool flag)
{
    auto* record = static_cast<PickRecord*>(user);
    ++record->confirms;
    record->entity = entity;
    record->point = point;
    record->flag = flag;
}
// The bool pointer is left unwritten, so the flag a position pick later confirms with is not set
// by this callback.
void OnPositionUpdate(void* user, Math::Matrix43f& transform, bool*, const EntityBlueprint*, bool)
{
    auto* record = static_cast<PickRecord*>(user);
    ++record->updates;
    record->point = transform.GetTranslation();
}
void OnEntityUpdate(void* user, const Math::Vector3f* point, bool* flag, Entity* entity)
{
    auto* record = static_cast<PickRecord*>(user);
    ++record->updates;
    record->entity = entity;
    // An entity pick may have no point at all. The old point then stays in the record, and a test
    // has to look at pointGiven to know that.
    record->pointGiven = point != nullptr;
    if (point != nullptr) record->point = *point;
    *flag = true; // the rules mark the target; the confirm hears of it
}

// One scripted input: an event and whether the world view consumes it.
struct Step {
    int32_t kind;
    int32_t key;
    bool consumed;
    float dx = 0.0f;
    float dy = 0.0f;
    float wheel = 0.0f;
    float x = 0.5f;
    float y = 0.5f;
};

// Holds a complete state machine wired to the fakes. The platform input is global, so it is set up
// and shut down around each test.
class WorldView : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plat::Input::Setup(false, 0);
        // The frame update does nothing while the mouse is outside, so every test begins with it
        // inside.
        sm.MouseEntered();
    }
    void TearDown() override { Plat::Input::Shutdown(); }

    // Through the platform's queue, so the key state is what it would be.
    bool Feed(const Step& step)
    {
        Plat::InputEvent event;
        event.kind = step.kind;
        event.key = step.key;
        event.dx = step.dx;
        event.dy = step.dy;
        event.wheel = step.wheel;
        event.x = step.x;
        event.y = step.y;
        Plat::Input::PushEvent(event);
        Plat::Input::Poll();
        Plat::InputEvent polled;
        // This is EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a
        // function that returns void.
        EXPECT_TRUE(Plat::Input::PopEvent(polled));
        return sm.HandleInput(polled);
    }
    void Run(const std::vector<Step>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(Feed(steps[i]), steps[i].consumed) << "step " << i;
        }
    }
    void BeginPositionPick(PickRecord& record)
    {
        // The callbacks hold the record's address, so the record has to outlive the pick. sm is
        // filled in so that OnCancel can end the pick.
        record.sm = &sm;
        sm.BeginPositionPick(nullptr, {&record, OnCancel}, {&record, OnConfirm}, {&record, OnPositionUpdate});
    }
    void BeginEntityPick(PickRecord& record, int32_t kind)
    {
        record.sm = &sm;
        sm.BeginEntityPick(kind, {&record, OnCancel}, {&record, OnConfirm}, {&record, OnEntityUpdate});
    }

    // Every input state idle, no key down, nothing logged.
    void ResetBetweenCases()
    {
        sm.CancelModes(WorldViewSM::kCancelAll, true);
        Plat::Input::Shutdown();
        Plat::Input::Setup(false, 0);
        log.clear();
        host.offered.clear();
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the log must come before the fakes that refer to it, and the state machine must
    // come last because it refers to all the others.
    Log log;
    KeyBindings bindings;
    FakeCamera camera{log};
    FakeSelection selection{log};
    FakeHost host{log};
    FakeQueries queries;
    PositionPicker positionPicker{queries};
    EntityPicker entityPicker{queries};
    // The state machine and the tests share these objects, so a field changed on a fake takes
    // effect at the next call.
    WorldViewSM sm{bindings, camera, selection, host, positionPicker, entityPicker};
};

Step Press(int32_t key, bool consumed)
{
    return {Kind::Press, key, consumed};
}
Step Release(int32_t key, bool consumed)
{
    return {Kind::Release, key, consumed};
}
Step Move(float dx, float dy, bool consumed, float x = 0.5f, float y = 0.5f)
{
    return {Kind::PointerMove, 0, consumed, dx, dy, 0.0f, x, y};
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    Log calls;
    int32_t state; // the state machine's afterwards
};

TEST_F(WorldView, CameraSequencesMakeTheirCameraCalls)
{
    // The pan index is 0 for Up, 1 for Down and 2 for Left, and the screen edges use the same
    // order four higher, so the upper edge is 4 and the left edge 6. Releasing Down without a
    // press still makes its call. The wheel's sign is turned round: 2 becomes WheelZoom(-2).
    const Sequence cases[] = {
        {"arrow keys",
         {Press(Key::Left, true), Release(Key::Left, true), Press(Key::Up, true), Release(Key::Down, true)},
         {"SetPanKey(2,1)", "SetPanKey(2,0)", "SetPanKey(0,1)", "SetPanKey(1,0)"},
         WorldViewSM::kIdle},
        {"mouse camera orbits, zooms while a zoom button is held",
         {Press(Key::Alt, true), Move(0.25f, -0.5f, true), Press(Key::MouseRight, true), Move(0.0f, 0.125f, true),
          Release(Key::MouseRight, true)},
         {"AddOrbit(0.25)", "AddDeclination(-0.5)", "Zoom(0.125)"},
         WorldViewSM::kCamera},
        {"pan drag",
         {Press(Key::MouseMiddle, true), Move(0.25f, 0.5f, true), Release(Key::MouseMiddle, true)},
         {"ClearPanKeys", "MousePan(0.25,0.5)"},
         WorldViewSM::kIdle},
        {"screen edges",
         {Press(Key::ScreenEdgeLeft, true), Press(Key::ScreenEdgeUp, true), Release(Key::ScreenEdgeLeft, true),
          Release(Key::ScreenEdgeUp, true)},
         {"SetPanKey(6,1)", "SetPanKey(4,1)", "SetPanKey(6,0)", "SetPanKey(4,0)"},
         WorldViewSM::kIdle},
        {"wheel and default view",
         {{Kind::Wheel, 0, true, 0.0f, 0.0f, 2.0f}, Press(Key::Backspace, true)},
         {"WheelZoom(-2)", "DefaultView"},
         WorldViewSM::kIdle},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.steps);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(sm.GetState(), c.state);
        // The mouse camera case ends with Alt still held, which is why its state is kCamera.
        // Without a reset the next case would start inside that camera.
        ResetBetweenCases();
    }
}

// The middle button goes down while Alt already drives the camera, and Alt goes up first. The
// camera must pass from one mode to the other without letting go of the cursor in between.
TEST_F(WorldView, APanPressedDuringTheMouseCameraOutlivesItAndThenFreesTheCursor)
{
    Run({Press(Key::Alt, true)});
    EXPECT_TRUE(Plat::Input::IsCursorFrozen());
    EXPECT_FALSE(Plat::Input::IsCursorVisible());
    EXPECT_TRUE(sm.WantsMouse());
    // Neither the press nor the Alt release counts as consumed, yet the press is remembered: the
    // move after them pans.
    Run({Press(Key::MouseMiddle, false), Release(Key::Alt, false), Move(0.5f, 0.25f, true)});
    EXPECT_EQ(sm.GetCameraState().GetMode(), CameraInputState::kPanDrag);
    // There is no ClearPanKeys here, unlike in a pan drag that starts from idle, and the move
    // neither orbits nor declines the camera.
    EXPECT_EQ(log, (Log{"MousePan(0.5,0.25)"}));
    EXPECT_FALSE(Plat::Input::IsCursorVisible());

    Run({Release(Key::MouseMiddle, true)});
    EXPECT_EQ(sm.GetState(), WorldViewSM::kIdle);
    EXPECT_FALSE(sm.WantsMouse());
    // All three cursor settings are checked, because a cursor left hidden, frozen or locked would
    // stay so after the drag.
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    EXPECT_FALSE(Plat::Input::IsCursorFrozen());
    EXPECT_FALSE(Plat::Input::IsCursorLocked());
}

TEST_F(WorldView, ScreenPanKeysLeftWithoutAReleaseStopAtTheNextFrame)
{
    Run({Press(Key::ScreenEdgeRight, true)});
    // The release never reaches the world view.
    Plat::InputEvent release;
    release.kind = Kind::Release;
    release.key = Key::ScreenEdgeRight;
    // Pushing and polling brings the platform's key state up to date, but HandleInput is not
    // called. The state machine can then learn of the release only by asking for the key state in
    // Update.
    Plat::Input::PushEvent(release);
    Plat::Input::Poll();
    log.clear();
    sm.Update();
    EXPECT_EQ(sm.GetCameraState().GetScreenPanBits(), 0);
    // All four edge directions are switched off, not just the one that was held.
    EXPECT_EQ(log, (Log{"SetPanKey(6,0)", "SetPanKey(7,0)", "SetPanKey(4,0)", "SetPanKey(5,0)"}));
}

TEST_F(WorldView, SelectionSequencesMakeTheirSelectionCalls)
{
    // The start of the drag carries its own position, and that position is what BeginBox must
    // receive.
    Step dragStart{Kind::DragStart, Key::MouseLeft, true, 0.0f, 0.0f, 0.0f, 0.25f, 0.75f};
    // The arguments of ApplyPendingPicks tell the cases apart: (0,1) for a plain click, (0,0) with
    // Shift so that the old selection is not replaced, and (1,1) for a box or a double click.
    // Escape acts on its release and applies nothing. A drag first closes the pending click, with
    // ReleaseCursor and ClearPendingPicks, before it opens the box. A digit selects the group one
    // below it, and 0 the tenth, so key 2 is group 1 and key 0 is group 9.
    const Sequence cases[] = {
        {"a click: the press goes on, the release selects",
         {Press(Key::MouseLeft, false), Release(Key::MouseLeft, true)},
         {"CaptureCursor", "ApplyPendingPicks(0,1)", "ReleaseCursor", "ClearPendingPicks"},
         WorldViewSM::kIdle},
        {"a click with the modifier adds",
         {Press(Key::Shift, false), Press(Key::MouseLeft, false), Release(Key::MouseLeft, true),
          Release(Key::Shift, false)},
         {"CaptureCursor", "ApplyPendingPicks(0,0)", "ReleaseCursor", "ClearPendingPicks"},
         WorldViewSM::kIdle},
        {"escape drops a pending click",
         {Press(Key::MouseLeft, false), Release(Key::Escape, true)},
         {"CaptureCursor", "ReleaseCursor", "ClearPendingPicks"},
         WorldViewSM::kIdle},
        {"a band box",
         {Press(Key::MouseLeft, false), dragStart, Move(0.0f, 0.0f, false, 0.5f, 0.25f), Release(Key::MouseLeft, true)},
         {"CaptureCursor", "ReleaseCursor", "ClearPendingPicks", "BeginBox(0.25,0.75)", "ClearPanKeys",
          "ApplyPendingPicks(1,1)", "EndBox", "ClearPendingPicks"},
         WorldViewSM::kIdle},
        {"a double click and its trailing release",
         {Press(Key::MouseLeft, false),
          Release(Key::MouseLeft, true),
          {Kind::DoubleClick, Key::MouseLeft, true},
          Release(Key::MouseLeft, true)},
         {"CaptureCursor", "ApplyPendingPicks(0,1)", "ReleaseCursor", "ClearPendingPicks", "CaptureCursor",
          "PickWithCompanions", "ApplyPendingPicks(1,1)", "ReleaseCursor", "ClearPendingPicks"},
         WorldViewSM::kIdle},
        {"hotkey groups: recall, assign, add",
         {Press(Key::Digit0 + 1, true), Release(Key::Digit0 + 1, false), Press(Key::Control, false),
          Press(Key::Digit0 + 2, true), Release(Key::Control, false), Press(Key::Shift, false),
          Press(Key::Digit0, true)},
         {"SelectHotkeyGroup(0)", "AssignHotkeyGroup(1)", "AddHotkeyGroupToSelection(9)"},
         WorldViewSM::kIdle},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.steps);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(sm.GetState(), c.state);
        // The selection state is checked apart from the state machine, since a pending click does
        // not show in the state machine's own state.
        EXPECT_EQ(sm.GetSelectionState().GetMode(), SelectionInputState::kIdle);
        ResetBetweenCases();
    }
}

TEST_F(WorldView, ABandBoxHoldsTheMouseUntilItEndsOrIsCancelled)
{
    // A mouse camera that has come and gone must not keep the box from starting.
    Run({Press(Key::Alt, true),
         Release(Key::Alt, true),
         Press(Key::MouseLeft, false),
         {Kind::DragStart, Key::MouseLeft, true}});
    EXPECT_EQ(sm.GetState(), WorldViewSM::kSelectionDrag);
    EXPECT_TRUE(sm.WantsMouse());
    // Keys for the camera do not reach it during a box.
    Run({Press(Key::Left, false)});
    // The test locks the cursor itself, so that the check at the end shows cancelling to be what
    // unlocks it.
    Plat::Input::LockCursor();
    log.clear();
    sm.CancelModes(WorldViewSM::kCancelSelection, false);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kIdle);
    // No ApplyPendingPicks appears here, so a cancelled box does not change what was selected.
    EXPECT_EQ(log, (Log{"EndBox", "ClearPicked", "ClearPendingPicks"}));
    EXPECT_FALSE(Plat::Input::IsCursorLocked());
}

// An event is tried in turn: first the input states, then the context order for a right press, and
// last the game UI. Only the last step reaches host.offered.
TEST_F(WorldView, WhatNoStateUsesIsAContextOrderOrTheRulesToUse)
{
    Run({Press(Key::MouseRight, true)});
    EXPECT_EQ(log, (Log{"OrderAtCursor"}));
    EXPECT_TRUE(host.offered.empty());

    // The right button's release is not an order, so it is offered like any other unused event.
    // Nothing takes either one, and both come back unconsumed.
    Run({Press(Key::LetterA, false), Release(Key::MouseRight, false)});
    ASSERT_EQ(host.offered.size(), 2u);
    EXPECT_EQ(host.offered[0].key, Key::LetterA);
    host.gameUITakes = true;
    Run({Press(Key::LetterA + 1, true)});
    // The log still holds just the one order, because a key taken by the game UI makes no camera
    // or selection call.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(WorldView, EventsFromOutsideTheWindowArriveOnItsEdge)
{
    Plat::InputEvent event;
    event.kind = Kind::Press;
    event.key = Key::LetterA;
    event.x = -3.0f;
    event.y = 7.0f;
    // The event is handed over directly, without the queue, so the clamping seen here is the state
    // machine's own: -3 becomes 0 and 7 becomes 1.
    EXPECT_FALSE(sm.HandleInput(event));
    ASSERT_EQ(host.offered.size(), 1u);
    EXPECT_EQ(host.offered[0].x, 0.0f);
    EXPECT_EQ(host.offered[0].y, 1.0f);
}

TEST_F(WorldView, DisabledInputPassesOnlyEscapeAndF10AndHidesTheCursorOnce)
{
    Run({Press(Key::MouseLeft, false), {Kind::DragStart, Key::MouseLeft, true}});
    log.clear();
    sm.SetInputMode(WorldViewSM::kInputDisabled);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kIdle);
    // Disabling input in the middle of a box also cancels it, and the pan keys are released first
    // so that the camera does not go on moving.
    EXPECT_EQ(log, (Log{"ClearPanKeys", "EndBox", "ClearPicked", "ClearPendingPicks"}));
    EXPECT_FALSE(Plat::Input::IsCursorVisible());

    log.clear();
    host.offered.clear();
    // The game UI would now take whatever it is offered. The three events expected as unconsumed
    // therefore show that they were held back before the offer.
    host.gameUITakes = true;
    Run({Press(Key::MouseRight, false), Move(0.5f, 0.5f, false), Press(Key::Left, false), Press(Key::Escape, true),
         Press(Key::F10, true)});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(host.offered.size(), 2u);

    // Two disabled modes in a row must hide the cursor only once, or the single return to enabled
    // would not bring it back.
    sm.SetInputMode(WorldViewSM::kInputDisabledKeepSelection);
    sm.SetInputMode(WorldViewSM::kInputEnabled);
    EXPECT_TRUE(Plat::Input::IsCursorVisible());
    Run({Press(Key::Right, true)});
    // A mode of no meaning changes nothing.
    sm.SetInputMode(7);
    EXPECT_EQ(sm.GetInputMode(), WorldViewSM::kInputEnabled);
    Run({Release(Key::Right, true)});
}

// Hides are counted, so an extra hide without a matching show would leave the cursor invisible for
// good. The count has to be 1 in either disabled mode and 0 once input is enabled.
TEST_F(WorldView, DisabledModesHideTheManagedCursorOnceWhateverModesComeBetween)
{
    // A software cursor manager counts hides and shows.
    TempFolder folder{"worldviewcursor"};
    folder.MakeFolder("art/cursor");
    // An 18-byte header (uncompressed true colour, 32 x 32, 32 bits), then
    // white pixels.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 32, 0, 32, 0};
    // The file comes to 18 + 32 * 32 * 4 = 4114 bytes. All are first set to 0xFF, and the header
    // is then copied over the front.
    std::vector<uint8_t> tga(sizeof header + 32 * 32 * 4, 0xFF);
    std::copy(std::begin(header), std::end(header), tga.begin());
    folder.WriteBytes("art/cursor/default.tga", tga);
    // The alias must be in place before the manager is created, so that its cursor picture can be
    // found under "data".
    ASSERT_TRUE(FilePath::AddAlias("data", "worldview", 100, FilePathHD::Create(folder.Path().string().c_str(), 1)));
    ASSERT_TRUE(CursorManager::Create(CursorManager::kSoftware));
    CursorManager& cursors = *CursorManager::Instance();

    sm.SetInputMode(WorldViewSM::kInputDisabled);
    EXPECT_EQ(cursors.GetHideCount(), 1);
    sm.SetInputMode(WorldViewSM::kInputDisabledKeepSelection);
    sm.SetInputMode(WorldViewSM::kInputDisabled);
    EXPECT_EQ(cursors.GetHideCount(), 1);
    sm.SetInputMode(WorldViewSM::kInputEnabled);
    EXPECT_EQ(cursors.GetHideCount(), 0);

    // The camera input hides and shows through the manager too.
    Run({Press(Key::Alt, true)});
    EXPECT_EQ(cursors.GetHideCount(), 1);
    Run({Release(Key::Alt, true)});
    EXPECT_EQ(cursors.GetHideCount(), 0);

    // Both the manager and the alias are global, so they are removed here to keep them out of the
    // tests that follow.
    CursorManager::Destroy();
    FilePath::RemoveAlias("data", "worldview");
}

TEST_F(WorldView, APositionPickFollowsTheGroundHeldToTheTerrain)
{
    // Every coordinate lies outside its limit. With half extents of 100 and 50, x is held from 500
    // to 100 and z from -70 to -50, and the height is held from 2000 to 1000.
    queries.ground = Math::Vector3f(500.0f, 2000.0f, -70.0f);
    PickRecord record;
    BeginPositionPick(record);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kPositionPick);
    EXPECT_EQ(sm.GetPickKind(), WorldViewSM::kPositionPickKind);
    // Starting the pick already makes one update, so the rules have a position before the first
    // frame or mouse move.
    EXPECT_EQ(record.updates, 1);
    EXPECT_EQ(record.point.x, 100.0f);
    EXPECT_EQ(record.point.y, 1000.0f);
    EXPECT_EQ(record.point.z, -50.0f);

    Run({Move(0.0f, 0.0f, true), Press(Key::MouseLeft, true)});
    EXPECT_EQ(record.confirms, 1);
    EXPECT_TRUE(record.flag);
    EXPECT_EQ(record.point.x, 100.0f);

    // No ground under the cursor: no update, and the confirm says invalid.
    queries.hasGround = false;
    sm.Update();
    // The count still stands at the update from the start. The move and the click made none, and
    // neither did the frame without ground.
    EXPECT_EQ(record.updates, 1);
    // The click is consumed and confirmed even without ground, and the flag is how the rules learn
    // that the point is no good. Confirming does not end the pick.
    Run({Press(Key::MouseLeft, true)});
    EXPECT_FALSE(record.flag);

    // The rules end the pick from their cancel.
    record.endOnCancel = true;
    // OnCancel calls EndPick from within the cancel, so the state machine must cope with the pick
    // being gone when the callback returns.
    Run({Press(Key::MouseRight, true)});
    EXPECT_EQ(record.cancels, 1);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kIdle);
    EXPECT_EQ(sm.GetPickKind(), 0);
    EXPECT_FALSE(positionPicker.IsActive());
    // The pick made no selection or order calls. One hover update is allowed, since Update may
    // make it.
    EXPECT_TRUE(log.empty() || log == (Log{"UpdateHover"}));
}

// The picker is active only while the mouse is inside and input is enabled. The pick itself lives
// on through both, so it can resume without being started again.
TEST_F(WorldView, APositionPickRestsWhileHiddenOrTheMouseIsAway)
{
    PickRecord record;
    BeginPositionPick(record);
    sm.MouseLeft();
    EXPECT_FALSE(positionPicker.IsActive());
    sm.MouseEntered();
    EXPECT_TRUE(positionPicker.IsActive());
    sm.SetInputMode(WorldViewSM::kInputDisabledKeepSelection);
    EXPECT_FALSE(positionPicker.IsActive());
    sm.MouseLeft();
    // The mouse coming back is not enough while input is disabled, and the picker stays at rest.
    sm.MouseEntered();
    EXPECT_FALSE(positionPicker.IsActive());
    sm.SetInputMode(WorldViewSM::kInputEnabled);
    EXPECT_TRUE(positionPicker.IsActive());

    // Without the rules' cancel, cancelling ends the pick here.
    sm.BeginPositionPick(nullptr, {}, {&record, OnConfirm}, {&record, OnPositionUpdate});
    sm.CancelModes(WorldViewSM::kCancelPositionPick, false);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kIdle);
    EXPECT_EQ(sm.GetPickKind(), 0);
    EXPECT_FALSE(sm.GetPositionPickState().IsActive());
}

TEST_F(WorldView, AfterACameraDragDuringAPickTheCursorStandsOverThePickPoint)
{
    // A letterboxed viewport: the point projects to its lower right corner.
    host.viewport = MathPrim::Rect2f(0.125f, 0.875f, 0.1f, 0.9f);
    // The corner maps to x = 0.125 + (1 + 1) / 2 * 0.75 = 0.875 and y = 0.1 + (1 + 1) / 2 * 0.8 =
    // 0.9, since y points up in the projection and down on the screen.
    host.projectedX = 1.0f;
    host.projectedY = -1.0f;
    PickRecord record;
    BeginPositionPick(record);
    Run({Press(Key::Alt, true)});
    EXPECT_EQ(sm.GetState(), WorldViewSM::kPositionPickCamera);
    // The cursor is moved only when the camera drag ends and the state goes back to the plain
    // pick.
    Run({Move(0.25f, 0.0f, true), Release(Key::Alt, true)});
    EXPECT_EQ(sm.GetState(), WorldViewSM::kPositionPick);
    const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
    EXPECT_FLOAT_EQ(cursor.x, 0.875f);
    EXPECT_FLOAT_EQ(cursor.y, 0.9f);
    EXPECT_TRUE(Plat::Input::IsCursorVisible());

    // A wheel zoom is no drag: the cursor stays where the player put it.
    Plat::Input::SetCursorPos(0.3f, 0.3f);
    Run({{Kind::Wheel, 0, true, 0.0f, 0.0f, 1.0f}});
    EXPECT_FLOAT_EQ(Plat::Input::GetCursorPos().x, 0.3f);
}

TEST(WorldViewHostImp, ProjectsThroughItsCameraIntoTheLetterboxedViewport)
{
    CameraDesc camera;
    camera.SetViewport(MathPrim::Rect2f(0.125f, 0.875f, 0.1f, 0.9f));
    WorldViewHostImp host(nullptr);
    host.SetCamera(&camera);
    const MathPrim::Rect2f viewport = host.GetViewport();
    EXPECT_EQ(viewport.x0, 0.125f);
    EXPECT_EQ(viewport.y1, 0.9f);
    // A point on the right edge of the view, level with the eye.
    float nx = 0.0f;
    float ny = 1.0f;
    // At depth 10 the view reaches tanHalfFov * 10 to the side, so this x projects to 1.
    ASSERT_TRUE(host.Project(Math::Vector3f(camera.tanHalfFov * 10.0f, 0.0f, 10.0f), nx, ny));
    EXPECT_FLOAT_EQ(nx, 1.0f);
    EXPECT_FLOAT_EQ(ny, 0.0f);

    Plat::InputEvent event;
    EXPECT_FALSE(host.OfferToGameUI(event)); // no handler: nothing taken
    int offered = 0;
    // The handler takes each event and counts it, so the result and the count together show that
    // it was called once.
    host.SetGameUIInputHandler([&offered](const Plat::InputEvent&) { return ++offered > 0; });
    EXPECT_TRUE(host.OfferToGameUI(event));
    EXPECT_EQ(offered, 1);
    host.OrderAtCursor(); // without a context order: nothing
}

// Follows one pick through its whole life. Confirms and cancels do not end it, because the rules
// decide that and this record does not; only CancelModes does.
TEST_F(WorldView, AnEntityPickConfirmsCancelsAndTakesMinimapTargets)
{
    Run({Press(Key::MouseLeft, false), {Kind::DragStart, Key::MouseLeft, true}});
    PickRecord record;
    BeginEntityPick(record, EntityPickState::kFollowCursorKind);
    // Starting the pick closed the box.
    EXPECT_EQ(sm.GetSelectionState().GetMode(), SelectionInputState::kIdle);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kEntityPick);
    EXPECT_EQ(sm.GetPickKind(), EntityPickState::kFollowCursorKind);
    EXPECT_TRUE(sm.GetEntityPickState().FollowsCursor());
    EXPECT_EQ(record.updates, 1);
    EXPECT_TRUE(record.pointGiven);

    // Hover picks are logged from here on, to show that the move and the click together look under
    // the cursor only once.
    selection.logHoverPicks = true;
    log.clear();
    Run({Move(0.0f, 0.0f, true), Press(Key::MouseLeft, true)});
    EXPECT_EQ(log, (Log{"PickUnderCursor", "CommitPicks"}));
    EXPECT_EQ(record.confirms, 1);
    EXPECT_EQ(record.point.x, 10.0f);
    // The flag was set by the update callback, so the confirm is shown to pass on what the rules
    // decided about the target.
    EXPECT_TRUE(record.flag);

    // A minimap target makes an update and then a confirm at once, both with the given point
    // rather than the ground under the cursor.
    sm.TargetAt(Math::Vector3f(7.0f, 0.0f, 3.0f));
    EXPECT_EQ(record.updates, 2);
    EXPECT_EQ(record.confirms, 2);
    EXPECT_EQ(record.point.x, 7.0f);
    sm.CancelTargeting();
    Run({Press(Key::MouseRight, true)});
    // CancelTargeting and the right button each reach the cancel callback once.
    EXPECT_EQ(record.cancels, 2);

    sm.CancelModes(WorldViewSM::kCancelAll, true);
    EXPECT_EQ(sm.GetState(), WorldViewSM::kIdle);
    EXPECT_EQ(sm.GetPickKind(), 0);
    EXPECT_FALSE(entityPicker.IsActive());
    // Without a pick running a minimap target goes nowhere, and the confirm count stays as it was.
    sm.TargetAt(Math::Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(record.confirms, 2);
}

TEST_F(WorldView, AnEntityPickTakesTheEntityThenTheGhostsThenTheGroundAndForgetsTheDead)
{
    Entity unit(7, nullptr);
    unit.SetPosition(1.0f, 2.0f, 3.0f);
    Entity ghosted(8, nullptr);
    ghosted.SetPosition(-5.0f, 0.0f, 5.0f);
    queries.underCursor = &unit;
    queries.underGhost = &ghosted;
    // Only the unit can be found by ID. The ghosted entity is not needed there, because it is
    // checked through the update callback alone.
    queries.alive = &unit;
    PickRecord record;
    BeginEntityPick(record, 1);
    EXPECT_FALSE(sm.GetEntityPickState().FollowsCursor());
    EXPECT_EQ(record.entity, &unit);
    // The point is the entity's own position, z = 3, and not the ground's -4.
    EXPECT_EQ(record.point.z, 3.0f);
    Run({Press(Key::MouseLeft, true)});
    EXPECT_EQ(record.entity, &unit);

    // The unit dies between the frame and the click: the confirm hears of
    // no entity rather than of a freed one.
    queries.alive = nullptr;
    Run({Press(Key::MouseLeft, true)});
    EXPECT_EQ(record.confirms, 2);
    EXPECT_EQ(record.entity, nullptr);
    // The entity is looked up by ID again at the click, but the point is still the one from the
    // last update.
    EXPECT_EQ(record.point.x, 1.0f);

    queries.underCursor = nullptr;
    sm.Update();
    // FindEntity still answers null here, so the update must pass on the entity it has just picked
    // without looking it up.
    EXPECT_EQ(record.entity, &ghosted);
    EXPECT_EQ(record.point.x, -5.0f);

    queries.underGhost = nullptr;
    queries.hasGround = false;
    sm.Update();
    EXPECT_EQ(record.entity, nullptr);
    // With neither entity nor ground the update still runs, but its point is null.
    EXPECT_FALSE(record.pointGiven);
}

// A camera alone is not enough: each query must say no, with false or null, instead of reaching
// into a world that is not there.
TEST(WorldPickQueriesImp, WithoutAWorldNothingIsPicked)
{
    WorldPickQueriesImp queries;
    CameraDesc camera;
    queries.SetCamera(&camera);
    Math::Vector3f point;
    float w = 0.0f;
    float l = 0.0f;
    EXPECT_FALSE(queries.GroundPoint(Math::Vector2f(0.5f, 0.5f), point));
    EXPECT_FALSE(queries.TerrainHalfExtents(w, l));
    EXPECT_EQ(queries.PickEntity(Math::Vector2f(0.5f, 0.5f)), nullptr);
    EXPECT_EQ(queries.PickGhostEntity(Math::Vector2f(0.5f, 0.5f)), nullptr);
    EXPECT_EQ(queries.FindEntity(1), nullptr);

    PositionPicker picker(queries);
    PickRecord record;
    picker.SetUpdateCallback({&record, OnPositionUpdate});
    // Switching the picker on looks for the ground at once. As there is none, it stays invalid and
    // the update callback is not called.
    picker.SetActive(true);
    EXPECT_FALSE(picker.IsValid());
    EXPECT_EQ(record.updates, 0);
}

// One update comes from starting the pick and one from the frame after the camera ends. The frame
// during the camera adds none, as the frozen cursor points at nothing new.
TEST_F(WorldView, AFollowingEntityPickRestsDuringAMouseCamera)
{
    PickRecord record;
    BeginEntityPick(record, EntityPickState::kFollowCursorKind);
    Run({Press(Key::Alt, true)});
    EXPECT_EQ(sm.GetState(), WorldViewSM::kEntityPickCamera);
    sm.Update();
    EXPECT_EQ(record.updates, 1);
    Run({Release(Key::Alt, true)});
    EXPECT_EQ(sm.GetState(), WorldViewSM::kEntityPick);
    sm.Update();
    EXPECT_EQ(record.updates, 2);
}

TEST_F(WorldView, TheFrameUpdateRunsOnlyWithTheMouseInsideAndHoversWhenAllowed)
{
    sm.Update();
    EXPECT_EQ(log, (Log{"UpdateHover"}));
    host.mayHover = false;
    log.clear();
    sm.Update();
    EXPECT_TRUE(log.empty());

    host.mayHover = true;
    sm.MouseLeft();
    // Leaving clears the picks straight away, because no further frame update will run to drop a
    // hover that is still shown.
    EXPECT_EQ(log, (Log{"ClearPicks"}));
    log.clear();
    sm.Update();
    EXPECT_TRUE(log.empty());
}

} // namespace
