// The motion controller: condition chains (if / else / always), lazy
// re-evaluation when a variable flips a looping motion's condition (and
// none for a non-looping one), a push of the top action restarting it, the
// forced action, the internal action of a model without actions, and the
// state dump and screen texts of the actions and motions.
#include "Cross/RenderAnim/MotionController.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPlayState.h"
#include "Cross/RenderAnim/Clause.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/tests/DebugRenderRecorder.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a controller around one boolean variable, "armed", with helpers that make the anims,
// motions and actions it plays. The fixture owns all of these and hands out plain pointers or
// references, which last until the test ends. Tests push actions, call Update to let the
// controller act on them, and then look at the play list for the outcome.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clause holds when "armed" is true. The clause list takes ownership, so the raw
        // pointer is fetched before the move and is what the condition refers to.
        auto clause = std::make_unique<ra::ClauseBool>();
        clause->SetVariable(KeyFromName("armed"));
        clause->SetBoolValue(true);
        m_armedClause = clause.get();
        m_clauses.Add(std::move(clause));
        m_armed.Add(m_armedClause);
        // Made last, because it takes its variables from the clauses: without the clause added
        // above, "armed" would have no index.
        m_controller = std::make_unique<MotionController>(m_clauses, m_modifiers, m_list, KeyFromName("model"));
    }

    // Gives each anim a name of its own from the running count: ctl0, ctl1 and so on. The vectors
    // hold pointers, so when they grow, the entries already handed out do not move.
    const AnimListEntry* MakeAnim(float duration)
    {
        auto anim = std::make_unique<Anim>();
        anim->SetName(("ctl" + std::to_string(m_holders.size())).c_str());
        anim->SetDuration(duration);
        anim->SetFrameCount(30);
        m_holders.push_back(std::make_unique<Inv::Resource>(std::move(anim)));
        m_entries.push_back(std::make_unique<AnimListEntry>(0, 0, 0));
        m_entries.back()->SetAnim(m_holders.back().get());
        return m_entries.back().get();
    }
    // Each motion gets its own anim of one second. It loops unless told otherwise, and tests pass
    // 0 for one that plays once.
    const Motion* MakeMotion(const char* name, int32_t looping = MotionLooping_Loop)
    {
        m_motions.push_back(std::make_unique<Motion>());
        Motion& motion = *m_motions.back();
        motion.SetName(KeyFromName(name));
        motion.AddAnim(MakeAnim(1.0f));
        motion.SetLoopingMode(looping);
        return &motion;
    }
    // The reference stays valid while further actions are made, since the slot lives on the heap
    // and only its pointer moves.
    ActionSlot& MakeAction(const char* name)
    {
        m_actions.push_back(std::make_unique<ActionSlot>());
        m_actions.back()->SetName(KeyFromName(name));
        return *m_actions.back();
    }
    // The motions whose play states are not leaving, in list order.
    std::vector<std::string> Playing() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < m_list.GetCount(); ++i) {
            const AnimPlayState& state = m_list.Get(i);
            const int32_t s = state.GetState();
            // This relies on the order of the play states: everything from PlayState_ExitDelay on
            // counts as leaving. Without the filter, a motion that is being replaced would still
            // show up next to its successor.
            if (s == PlayState_ExitRequested || s >= PlayState_ExitDelay || !state.GetMotion()) continue;
            out.emplace_back(NameFromKey(state.GetMotion()->GetName()));
        }
        return out;
    }
    int32_t ArmedIndex() { return m_controller->GetVariables().Find(KeyFromName("armed"), ra::VariableType_Bool); }

    ra::ClauseList m_clauses;
    ra::ClauseBool* m_armedClause = nullptr;
    ra::Condition m_armed;
    ra::ModifierList m_modifiers;
    std::vector<std::unique_ptr<Inv::Resource>> m_holders;
    std::vector<std::unique_ptr<AnimListEntry>> m_entries;
    std::vector<std::unique_ptr<Motion>> m_motions;
    std::vector<std::unique_ptr<ActionSlot>> m_actions;
    PlayList m_list{KeyFromName("model")};
    // Being the last member, it is destroyed first, while the clauses, modifiers, list, motions
    // and actions it was given still exist.
    std::unique_ptr<MotionController> m_controller; // made from the clauses above
};

TEST_F(ControllerTest, ConditionChainsPickTheirEntries)
{
    struct Row {
        bool armed;
        bool withAlways;
        std::vector<std::string> playing;
    };
    const Row rows[] = {
        {true, false, {"draw"}},
        {false, false, {"idle"}},
        // The always entry clears the chain: the else entry plays as well.
        {true, true, {"draw", "breathe", "idle"}},
        {false, true, {"breathe", "idle"}},
    };
    // The rows share one controller and play list, so the actions are cleared each time, and
    // motions of an earlier row must no longer count as playing.
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(r);
        const Row& row = rows[r];
        m_controller->ClearActions();
        ActionSlot& action = MakeAction("stand");
        // With armed true, the if entry passes and closes the chain, so the else entry is passed
        // over. With armed false it fails and the else entry plays. An always entry between them
        // plays either way and makes the else entry independent of the if.
        action.AddMotion(MakeMotion("draw"), ActionCondition_If, &m_armed);
        if (row.withAlways) action.AddMotion(MakeMotion("breathe"), ActionCondition_Always, nullptr);
        action.AddMotion(MakeMotion("idle"), ActionCondition_Else, nullptr);
        ASSERT_GE(ArmedIndex(), 0);
        // The variable is set before the push, so the conditions see the row's value at the first
        // Update.
        m_controller->SetVariableBool(ArmedIndex(), row.armed);
        m_controller->PushAction(&action);
        m_controller->Update(0.1f);
        EXPECT_EQ(Playing(), row.playing);
    }
}

TEST_F(ControllerTest, VariableChangesReEvaluateOnlyForLoopingMotions)
{
    ActionSlot& looping = MakeAction("looping");
    looping.AddMotion(MakeMotion("draw"), ActionCondition_If, &m_armed);
    looping.AddMotion(MakeMotion("idle"), ActionCondition_Else, nullptr);
    m_controller->PushAction(&looping);
    m_controller->Update(0.1f);
    // "armed" has not been set yet, so it is false and the else entry wins.
    EXPECT_EQ(Playing(), std::vector<std::string>{"idle"});

    m_controller->SetVariableBool(ArmedIndex(), true);
    // Setting the variable does not switch motions by itself. The change is picked up by the next
    // Update.
    m_controller->Update(0.1f);
    EXPECT_EQ(Playing(), std::vector<std::string>{"draw"});
    // Setting the same value again changes nothing.
    m_controller->SetVariableBool(ArmedIndex(), true);
    m_controller->Update(0.1f);
    EXPECT_EQ(Playing(), std::vector<std::string>{"draw"});

    m_controller->ClearActions();
    // Reset first, so that the if entry of the next action fails at the start and the later change
    // to true is a real one.
    m_controller->SetVariableBool(ArmedIndex(), false);
    ActionSlot& once = MakeAction("once");
    // "strike" plays once, and its condition is the one that flips. That "rest" loops makes no
    // difference, because the looping mode that counts is that of the motion with the condition.
    once.AddMotion(MakeMotion("strike", 0), ActionCondition_If, &m_armed);
    once.AddMotion(MakeMotion("rest"), ActionCondition_Always, nullptr);
    m_controller->PushAction(&once);
    m_controller->Update(0.1f);
    EXPECT_EQ(Playing(), std::vector<std::string>{"rest"});
    m_controller->SetVariableBool(ArmedIndex(), true);
    m_controller->Update(0.1f);
    EXPECT_EQ(Playing(), std::vector<std::string>{"rest"}); // not re-evaluated
}

TEST_F(ControllerTest, StackPushesPopsAndTheForcedAction)
{
    ActionSlot& walk = MakeAction("walk");
    walk.AddMotion(MakeMotion("walk"), ActionCondition_Always, nullptr);
    ActionSlot& run = MakeAction("run");
    run.AddMotion(MakeMotion("run"), ActionCondition_Always, nullptr);
    ActionSlot& die = MakeAction("die");
    die.AddMotion(MakeMotion("die", 0), ActionCondition_Always, nullptr);

    m_controller->PushAction(&walk);
    m_controller->Update(0.5f);
    const AnimPlayState* first = &m_list.Get(m_list.FindByMotion(KeyFromName("walk"), 0));
    // Copied now, because the restart below may change or replace the play state behind the
    // pointer.
    const float time = first->GetTime();
    EXPECT_GT(time, 0.0f);
    // Pushing the top again restarts it rather than adding it.
    m_controller->PushAction(&walk);
    EXPECT_EQ(m_controller->GetStackSize(), 1u);
    // A step of zero lets the controller carry out the restart without moving time forward, so a
    // smaller time can only come from the restart.
    m_controller->Update(0.0f);
    EXPECT_LT(m_list.Get(m_list.FindByMotion(KeyFromName("walk"), 0)).GetTime(), time);

    // Unlike PushAction, AddSlot adds a second entry even though the same action is already on
    // top.
    m_controller->AddSlot(&walk);
    EXPECT_EQ(m_controller->GetStackSize(), 2u);
    // Null removes whatever is on top. Here that leaves the first entry for walk.
    m_controller->PopAction(nullptr);
    EXPECT_EQ(m_controller->GetTop(), &walk);
    m_controller->PopAction(&run); // not on the stack: nothing
    EXPECT_EQ(m_controller->GetStackSize(), 1u);

    // While forced, stack changes wait; the forced action plays.
    m_controller->SetMotion(&die);
    m_controller->PushAction(&run);
    m_controller->Update(0.1f);
    EXPECT_EQ(m_controller->GetCurrentAction(), &die);
    EXPECT_EQ(Playing(), std::vector<std::string>{"die"});
    // When it finishes it is reported once and the stack's top takes over.
    for (int i = 0; i < 30 && m_controller->GetForcedAction(); ++i) m_controller->Update(0.1f);
    EXPECT_EQ(m_controller->GetForcedAction(), nullptr);
    // The finished action can be read only between the Update that ends it and the next one, so a
    // caller has to ask after each Update.
    EXPECT_EQ(m_controller->GetFinishedForcedAction(), &die);
    m_controller->Update(0.1f);
    EXPECT_EQ(m_controller->GetFinishedForcedAction(), nullptr);
    // "run" was pushed while the action was forced. It was kept on the stack, on top of walk, and
    // plays now.
    EXPECT_EQ(Playing(), std::vector<std::string>{"run"});
}

TEST_F(ControllerTest, AModelWithoutActionsPlaysItsAnim)
{
    m_controller->PlayAnimAsAction(MakeAnim(2.0f));
    m_controller->Update(0.1f);
    // The controller wraps the anim in a motion of its own, and this is the name it gives it.
    EXPECT_EQ(Playing(), std::vector<std::string>{"Action Stack Internal Motion"});
}

// "patrol" plays "walk" with the sub-actions "look" (always; it has the
// sub-action "blink") and "aim" (only when armed): look and blink are
// active, aim is not.
class ControllerDebugTest : public ControllerTest {
protected:
    void SetUp() override
    {
        // Has to run first, because it fills the condition that "aim" uses below.
        ControllerTest::SetUp();
        ActionSlot& blink = MakeAction("blink");
        ActionSlot& look = MakeAction("look");
        // Adding by name makes the entry, and its result tells SetSubAction which entry to link to
        // the actual action.
        look.SetSubAction(look.AddSubActionByName("blink", ActionCondition_Always, nullptr), &blink);
        ActionSlot& aim = MakeAction("aim");
        ActionSlot& patrol = MakeAction("patrol");
        patrol.AddMotion(MakeMotion("walk"), ActionCondition_Always, nullptr);
        patrol.SetSubAction(patrol.AddSubActionByName("look", ActionCondition_Always, nullptr), &look);
        // "armed" is left false by the tests of this fixture, so this sub-action must be missing
        // from the dump and from the screen.
        patrol.SetSubAction(patrol.AddSubActionByName("aim", ActionCondition_If, &m_armed), &aim);
        m_patrol = &patrol;
    }
    // Keeps only warnings with the code ANST, in the order logged, so messages from other sources
    // cannot upset the exact comparison.
    static std::vector<std::string> AnstLines(const db::CaptureSink& log)
    {
        std::vector<std::string> texts;
        for (const db::CapturedLine& line : log.Lines())
            if (line.level == db::Level::Warning && line.code == DB_CODE("ANST")) texts.push_back(line.text);
        return texts;
    }

    const ActionSlot* m_patrol = nullptr;
};

TEST_F(ControllerDebugTest, DumpListsTheCurrentActionAndItsActiveSubActions)
{
    struct Case {
        const char* what;
        bool withAction;
        bool all;
        std::vector<std::string> lines;
    };
    // Without the flag for all sections, only the actions are listed. Their heading and the
    // closing blank line appear even when there is no action.
    const Case cases[] = {
        {"no action", false, false, {"~~ Playing Actions ~~", " "}},
        {"actions only", true, false, {"~~ Playing Actions ~~", "patrol", "look", "blink", " "}},
        {"all sections",
         true,
         true,
         {"~~ Variables ~~", "armed = false", " ", "~~ Playing Actions ~~", "patrol", "look", "blink", " ",
          "~~ Playing Motions ~~", "walk <Looping> <Playing, 0.10>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_controller->ClearActions();
        if (c.withAction) m_controller->PushAction(m_patrol);
        // One step of 0.1 gives the 0.10 in the last row. The row before it played "walk" as well,
        // so the value also shows that clearing and pushing again starts the motion afresh instead
        // of carrying on to 0.20.
        m_controller->Update(0.1f);
        // Created after the Update, so it holds only what Dump writes.
        db::CaptureSink log;
        m_controller->Dump(c.all);
        EXPECT_EQ(AnstLines(log), c.lines);
    }
}

TEST_F(ControllerDebugTest, ScreenTextsIndentSubActionsAndTheMotionsFollow)
{
    struct Text {
        std::string text;
        float x;
        float y;
    };
    rendertest::DebugRenderRecorder recorder;
    // The height is passed in and moved down past what was drawn, so the next block can start
    // there. With only the heading drawn it goes from 0.1 to 0.13, one line of 0.03, with no blank
    // line.
    float y = 0.1f;
    m_controller->DrawDebug(recorder, 0.5f, y, "state"); // nothing to play yet
    EXPECT_FLOAT_EQ(y, 0.13f);
    ASSERT_EQ(recorder.texts.size(), 1u);

    recorder.texts.clear();
    m_controller->PushAction(m_patrol);
    m_controller->Update(0.1f);
    y = 0.1f;
    m_controller->DrawDebug(recorder, 0.5f, y, "state");
    // Four lines and the blank one make 5 x 0.03 = 0.15, added to the start at 0.1.
    EXPECT_FLOAT_EQ(y, 0.25f); // a blank line after the actions
    // The recorder is not cleared in between, so the motions' heading and line follow the four
    // action texts, and six are expected in all. No blank line comes after the motions: 0.25 + 2 x
    // 0.03 = 0.31.
    m_list.DrawDebug(recorder, 0.5f, y, &m_controller->GetVariables(), "state");
    EXPECT_FLOAT_EQ(y, 0.31f);
    // Each level of sub-action moves right by 0.02, so "blink", a sub-action of a sub-action,
    // starts at 0.54. The gap from 0.19 to 0.25 is the blank line, which takes up height but draws
    // no text.
    const std::vector<Text> expected = {
        {"~~ Playing Actions ~~", 0.5f, 0.1f},
        {"patrol", 0.5f, 0.13f},
        {"look", 0.52f, 0.16f},
        {"blink", 0.54f, 0.19f},
        {"~~ Playing Motions ~~", 0.5f, 0.25f},
        {"walk <Looping> <Playing, 0.10>", 0.5f, 0.28f},
    };
    // Stops the test here on a mismatch, since the loop below indexes the recorded texts by the
    // expected count.
    ASSERT_EQ(recorder.texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        const DebugRender::Text2D& text = recorder.texts[i].record;
        EXPECT_EQ(std::string(text.text), expected[i].text);
        EXPECT_FLOAT_EQ(text.x, expected[i].x);
        EXPECT_FLOAT_EQ(text.y, expected[i].y);
        EXPECT_EQ(text.colour, 0xFFFFFFFFu);
        EXPECT_EQ(recorder.texts[i].display, "state");
    }

    // A text longer than the record is cut to 511 characters.
    const std::string longName(600, 'n');
    ActionSlot& wordy = MakeAction(longName.c_str());
    // Forcing the action makes it current at once, so no Update is needed before drawing. The two
    // texts are the heading and the action's name, of which 511 of 600 characters remain.
    m_controller->SetMotion(&wordy);
    recorder.texts.clear();
    m_controller->DrawDebug(recorder, 0.0f, y, "state");
    ASSERT_EQ(recorder.texts.size(), 2u);
    EXPECT_EQ(std::string(recorder.texts[1].record.text), longName.substr(0, 511));
}

} // namespace
