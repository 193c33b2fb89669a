// Action tree chunks and the action tree file: clauses by type and
// version, conditions, the tolerant "ACTR" and strict "ACTS" readers, and
// the file entries.
#include "Cross/RenderAnim/ActionChunks.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// How these nest in TreeWith: the ERTR folder holds the folders CLST, CONL and ACTR, which hold
// the data chunks CLAS, COND and ACTN. ACTS is a data chunk of its own, written outside ERTR by
// the strict tests.
constexpr uint32_t kActionTestTree = Chunky::MakeID("ERTR");
constexpr uint32_t kActionTestClauses = Chunky::MakeID("CLST");
constexpr uint32_t kActionTestClause = Chunky::MakeID("CLAS");
constexpr uint32_t kActionTestConditions = Chunky::MakeID("CONL");
constexpr uint32_t kActionTestCondition = Chunky::MakeID("COND");
constexpr uint32_t kActionTestFolder = Chunky::MakeID("ACTR");
constexpr uint32_t kActionTestAction = Chunky::MakeID("ACTN");
constexpr uint32_t kActionTestSet = Chunky::MakeID("ACTS");

// One entry of an action record: a motion or sub-action name, a type and
// (types 0 and 1) a condition name.
struct HandEntry {
    const char* name;
    int32_t type;
    // May be null for types other than 0 and 1, because WriteHandEntries does not touch it then.
    const char* condition;
};

// Writes the body of one action by hand: the motion list, then the sub-action list, each a 32-bit
// count followed by its entries. An empty list still writes its count of 0. Going around the
// model's own writer lets a test name motions and conditions that do not exist.
void WriteHandEntries(ByteStreamAdapter& out, const std::vector<HandEntry>& motions,
                      const std::vector<HandEntry>& subActions)
{
    for (const std::vector<HandEntry>* list : {&motions, &subActions}) {
        out.Write(static_cast<int32_t>(list->size()));
        for (const HandEntry& e : *list) {
            out.WriteString(e.name);
            out.Write(e.type);
            // The string is present only for these types; an extra one would shift everything read
            // after it.
            if (e.type == 0 || e.type == 1) out.WriteString(e.condition);
        }
    }
}

// The model with the motions walk and run.
class ActionChunks : public chunktest::ModelChunkTest {
protected:
    void SetUp() override
    {
        // Must run first, as the next lines already use m_model.
        chunktest::ModelChunkTest::SetUp();
        m_walk = &m_model->GetMotionTree().GetOrCreate(chunktest::Key("walk"));
        m_run = &m_model->GetMotionTree().GetOrCreate(chunktest::Key("run"));
    }
    // The clause is held in the model's clause list under its name and type; the pointer returned
    // is for setting its comparison, value and default.
    ra::Clause* AddClause(const char* name, int32_t type, const char* variable)
    {
        ra::Clause* clause = m_model->GetClauseList().FindOrCreate(chunktest::Key(name), type);
        clause->SetVariable(chunktest::Key(variable));
        return clause;
    }
    void ReadTree(const chunktest::Bytes& bytes)
    {
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ReadActionTree(chunky, *m_model); });
    }
    // Null when the list has no action of that name, for which Find gives a negative index.
    const ActionSlot* FindAction(const char* name) const
    {
        const int32_t i = m_model->GetActionList().Find(chunktest::Key(name));
        return i >= 0 ? m_model->GetActionList().Get(i) : nullptr;
    }
    // An action tree file with the clause "fast" (float), the condition
    // "moving" and what `actions` writes into its ACTR folder.
    static chunktest::Bytes TreeWith(const std::function<void(Chunky&)>& actions)
    {
        // Each PopChunk ends the innermost open chunk, so every data chunk is closed before its
        // folder. The folders follow the order of reference: conditions name clauses, and actions
        // name conditions.
        return chunktest::Written([&](Chunky& w) {
            ByteStreamAdapter& out = w.GetAdapter();
            w.WriteFolderChunk(kActionTestTree, 1);
            w.WriteFolderChunk(kActionTestClauses, 1);
            w.WriteDataChunk(kActionTestClause, 2, "fast");
            // The payload of a version 2 clause in reading order: type, variable name, comparison,
            // value, default. Type 0 makes the value and default floats.
            out.Write(int32_t{0});
            out.WriteString("speed");
            out.Write(int32_t{4});
            out.Write(1.0f);
            out.Write(0.0f);
            w.PopChunk();
            w.PopChunk();
            w.WriteFolderChunk(kActionTestConditions, 1);
            w.WriteDataChunk(kActionTestCondition, 1, "moving");
            // The number of clause names that follow. Only "fast" exists, so the condition is left
            // with one clause after reading.
            out.Write(int32_t{2});
            out.WriteString("fast");
            out.WriteString("slow"); // no such clause
            w.PopChunk();
            w.PopChunk();
            w.WriteFolderChunk(kActionTestFolder, 1);
            actions(w);
            w.PopChunk();
            w.PopChunk();
        });
    }

    // Kept from SetUp so that tests can check by address that an action links to the model's own
    // motion and not to another of that name.
    Motion* m_walk = nullptr;
    Motion* m_run = nullptr;
};

// Compares exact bytes, which a write and read back cannot replace: a layout change made in both
// the writer and the reader would still read back, yet older files would no longer load.
TEST_F(ActionChunks, WritesFixedBytesForAClauseAndAnEmptyTree)
{
    ra::Clause* clause = AddClause("up", ra::VariableType_Bool, "ok");
    clause->SetComparison(ra::Comparison_NotEqual);
    clause->SetBoolValue(true);
    // The payload of 16 bytes is 4 for the type, 4 + 2 for the variable, 4 for the comparison and
    // 1 + 1 for the two bools. The chunk name "up" is not counted in it.
    const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) { WriteClause(w, m_model->GetClauseList(), 0); });
    const chunktest::Bytes kClause = {
        0x41, 0x54, 0x41, 0x44, 0x53, 0x41, 0x4C, 0x43, // 'DATA' "CLAS"
        0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, // version 2, payload 16
        0x02, 0x00, 0x00, 0x00, 'u',  'p',              // name
        0x01, 0x00, 0x00, 0x00,                         // bool
        0x02, 0x00, 0x00, 0x00, 'o',  'k',              // variable
        0x01, 0x00, 0x00, 0x00,                         // !=
        0x01, 0x00,                                     // value true, default false
    };
    EXPECT_EQ(bytes, kClause);

    // Without this the clause above would be written into the tree. With all lists empty no CLST,
    // CONL or ACTR folder is written, so just the header remains: 8 + 8 + 4 = 20 bytes.
    m_model->GetClauseList().Clear();
    const chunktest::Bytes empty = chunktest::Written([&](Chunky& w) { WriteActionTree(w, *m_model); });
    const chunktest::Bytes kEmptyTree = {
        0x44, 0x4C, 0x4F, 0x46, 0x52, 0x54, 0x52, 0x45, // 'FOLD' "ERTR"
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // version 1, nothing inside
        0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(empty, kEmptyTree);
    ReadTree(empty); // the lists left out read back as empty
    EXPECT_EQ(m_model->GetActionList().GetCount(), 0);
}

// Covers one clause of each value type, a condition of two clauses, and motion and sub-action
// entries with and without a condition. The tree is read back into the same model, so clauses,
// conditions and actions are looked up afresh afterwards; only the motions are compared with
// pointers taken before the read.
TEST_F(ActionChunks, ActionTreeReadsBackEveryKindOfEntry)
{
    ra::Clause* f = AddClause("fast", ra::VariableType_Float, "speed");
    f->SetComparison(ra::Comparison_Greater);
    f->SetFloatValue(2.5f);
    f->SetFloatDefault(1.0f);
    AddClause("up", ra::VariableType_Bool, "ok")->SetBoolDefault(true);
    ra::Clause* s = AddClause("armed", ra::VariableType_String, "weapon");
    s->SetStringValue(chunktest::Key("rifle"));
    s->SetStringDefault(chunktest::Key("none"));
    ra::Condition& moving = m_model->GetConditionList().FindOrAdd(chunktest::Key("moving"));
    moving.Add(f);
    moving.Add(s);
    ActionSlot& move = m_model->GetActionList().AddNew();
    move.SetName(chunktest::Key("move"));
    move.AddMotion(m_run, ActionCondition_If, &moving);
    move.AddMotion(m_walk, ActionCondition_Else, nullptr);
    // No action "look" exists yet, so the entry can only hold the name until the sub-actions are
    // resolved.
    move.AddSubActionByName("look", ActionCondition_ElseIf, &moving);
    ActionSlot& look = m_model->GetActionList().AddNew();
    look.SetName(chunktest::Key("look"));
    look.AddMotion(m_walk, ActionCondition_Always, nullptr);
    // Has to wait until both actions are in the list, since "move" names an action added after it.
    m_model->GetActionList().ResolveSubActions();
    const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) { WriteActionTree(w, *m_model); });

    ReadTree(bytes);
    const ra::ClauseList& clauses = m_model->GetClauseList();
    // The model still held these three clauses when the read began, so 3 rather than 6 shows that
    // reading does not double them. They keep the order of writing: 0 is "fast", 1 is "up", 2 is
    // "armed".
    ASSERT_EQ(clauses.Count(), 3);
    EXPECT_EQ(clauses.Get(0)->GetComparison(), ra::Comparison_Greater);
    EXPECT_FLOAT_EQ(clauses.Get(0)->GetFloatValue(), 2.5f);
    EXPECT_FLOAT_EQ(clauses.Get(0)->GetFloatDefault(), 1.0f);
    EXPECT_TRUE(clauses.Get(1)->GetBoolDefault());
    EXPECT_EQ(clauses.Get(2)->GetStringValue(), chunktest::Key("rifle"));
    EXPECT_EQ(clauses.Get(2)->GetStringDefault(), chunktest::Key("none"));
    EXPECT_EQ(clauses.Get(2)->GetVariable(), chunktest::Key("weapon"));
    ASSERT_EQ(m_model->GetConditionList().GetCount(), 1);
    const ra::Condition& c = *m_model->GetConditionList().Get(0);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Get(1), clauses.Get(2)) << "conditions borrow the model's clauses";
    const ActionSlot* m = FindAction("move");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->GetMotionCount(), 2);
    EXPECT_EQ(m->GetMotion(0), m_run);
    EXPECT_EQ(m->GetMotionCondition(0), &c);
    EXPECT_EQ(m->GetMotionConditionType(1), ActionCondition_Else);
    EXPECT_EQ(m->GetMotionCondition(1), nullptr);
    ASSERT_EQ(m->GetSubActionCount(), 1);
    EXPECT_EQ(m->GetSubAction(0), FindAction("look")) << "sub-actions are linked after all actions are read";
    EXPECT_EQ(m->GetSubActionConditionType(0), ActionCondition_ElseIf);
}

// One action carries several bad references at once, and the reader must go on after each. Of the
// four motion entries "fly" is dropped, which leaves walk, run and walk at indices 0, 1 and 2;
// "run" stays although its condition is missing.
TEST_F(ActionChunks, TolerantReadersRepairOrSkip)
{
    // Made before the read so that it catches the warnings given during it.
    db::CaptureSink log;
    ReadTree(TreeWith([](Chunky& w) {
        w.WriteDataChunk(kActionTestAction, 1, "act");
        WriteHandEntries(w.GetAdapter(),
                         {{"walk", 0, "moving"}, {"fly", 0, "moving"}, {"run", 0, "gone"}, {"walk", 2, nullptr}},
                         {{"act", 1, "gone"}});
        w.PopChunk();
    }));
    EXPECT_TRUE(log.Contains("'soldier': Clause 'slow' in condition 'moving' is missing, ignoring it!"));
    EXPECT_TRUE(log.Contains("'soldier': Motion 'fly' referenced in action 'act' is missing!"));
    // Twice, because both the motion "run" and the sub-action "act" name the condition "gone".
    EXPECT_EQ(log.Count("'soldier': Condition 'gone' referenced in action 'act' is missing!"), 2u);
    ASSERT_EQ(m_model->GetConditionList().GetCount(), 1);
    // One of the two names written: "slow" matched no clause.
    EXPECT_EQ(m_model->GetConditionList().Get(0)->Count(), 1);
    const ActionSlot* act = FindAction("act");
    ASSERT_TRUE(act);
    ASSERT_EQ(act->GetMotionCount(), 3) << "the missing motion's entry is left out";
    EXPECT_EQ(act->GetMotion(1), m_run);
    EXPECT_EQ(act->GetMotionConditionType(1), ActionCondition_Always) << "a missing condition becomes always";
    EXPECT_EQ(act->GetMotionCondition(1), nullptr);
    EXPECT_EQ(act->GetMotionConditionType(2), ActionCondition_Else);
    EXPECT_EQ(act->GetSubActionCount(), 0) << "an action naming itself is refused when linked";
}

// A missing name makes ReadActionSet return false with a warning instead of repairing the entry.
// The fault sits in the second action, so the test can also see that the first was already filled
// when reading stopped.
TEST_F(ActionChunks, StrictActionSetFailsAtTheFirstMissingReference)
{
    // An ACTS chunk carries no conditions of its own, so "moving" must already be in the model for
    // the last case to succeed.
    m_model->GetConditionList().FindOrAdd(chunktest::Key("moving"));
    struct Case {
        const char* name;
        HandEntry second; // the second action's motion entry
        // Null marks the case that must succeed.
        const char* warning;
    };
    const Case kCases[] = {
        {"missing motion", {"fly", 3, nullptr}, "'soldier': Motion 'fly' referenced in action 'b' is missing!"},
        {"missing condition", {"run", 1, "gone"}, "'soldier': Condition 'gone' referenced in action 'b' is missing!"},
        {"all there", {"run", 0, "moving"}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteDataChunk(kActionTestSet, 1);
            // The number of actions; each follows as its name and its two entry lists.
            w.GetAdapter().Write(int32_t{2});
            w.GetAdapter().WriteString("a");
            WriteHandEntries(w.GetAdapter(), {{"walk", 3, nullptr}}, {});
            w.GetAdapter().WriteString("b");
            // The sub-action "a" comes after the motion entry, and its link is checked only when
            // the whole set was read.
            WriteHandEntries(w.GetAdapter(), {c.second}, {{"a", 2, nullptr}});
            w.PopChunk();
        });
        db::CaptureSink log;
        bool ok = false;
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ok = ReadActionSet(chunky, *m_model); });
        EXPECT_EQ(ok, c.warning == nullptr);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
        // The cases share one model, so 2 each time shows that a read does not pile its actions
        // onto those of the case before. It holds for the failing cases too: action "b" is in the
        // list even when its entry could not be read.
        ASSERT_EQ(m_model->GetActionList().GetCount(), 2);
        EXPECT_EQ(m_model->GetActionList().Get(0)->GetMotion(0), m_walk) << "the first action was filled";
        if (ok) {
            EXPECT_EQ(FindAction("b")->GetSubAction(0), FindAction("a"));
        }
    }
}

// A chunk is skipped when its type is unknown or differs from that of the clause already held
// under its name. In the other cases the clause is created, and the chunk version decides whether
// a default is read.
TEST_F(ActionChunks, ClauseChunksThatDoNotFitTheirClauseAreSkipped)
{
    // A bool clause with a value and variable that none of the chunks below carry, so any
    // overwriting would show.
    AddClause("held", ra::VariableType_Bool, "ok")->SetBoolValue(true);
    struct Case {
        const char* name;
        const char* clause;
        int32_t type;
        uint32_t version;
        // Whether the chunk is accepted; readsDefault matters only when it is.
        bool fills;
        bool readsDefault;
    };
    // "fresh" and "fresh2" are different names so that the version 2 case does not find the clause
    // the version 1 case created.
    const Case kCases[] = {
        {"unknown type", "odd", 7, 2, false, false},
        {"another type than the held clause", "held", 0, 2, false, false},
        {"version 1 keeps the default", "fresh", 0, 1, true, false},
        {"version 2 sets the default", "fresh2", 0, 2, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(kActionTestClauses, 1);
            w.WriteDataChunk(kActionTestClause, c.version, c.clause);
            w.GetAdapter().Write(c.type);
            w.GetAdapter().WriteString("v");
            w.GetAdapter().Write(int32_t{0});
            w.GetAdapter().Write(3.0f);
            // A version 1 payload ends after the value. The default 4 differs from the value 3, so
            // a reader that mixed up the two fields would fail the checks below.
            if (c.version >= 2) w.GetAdapter().Write(4.0f);
            w.PopChunk();
            w.PopChunk();
        });
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ReadClauseList(chunky, m_model->GetClauseList()); });
        const int32_t i = m_model->GetClauseList().FindIndex(chunktest::Key(c.clause));
        if (!c.fills) {
            // True for "held" alone; "odd" must not be in the list at all, which the check after
            // the loop confirms.
            if (i >= 0) {
                EXPECT_TRUE(m_model->GetClauseList().Get(i)->GetBoolValue()) << "the held clause is untouched";
                EXPECT_EQ(m_model->GetClauseList().Get(i)->GetVariable(), chunktest::Key("ok"));
            }
            continue;
        }
        ASSERT_GE(i, 0);
        const ra::Clause& clause = *m_model->GetClauseList().Get(i);
        EXPECT_FLOAT_EQ(clause.GetFloatValue(), 3.0f);
        // Version 1 leaves the default at 0, the state of a newly created clause.
        EXPECT_FLOAT_EQ(clause.GetFloatDefault(), c.readsDefault ? 4.0f : 0.0f);
    }
    EXPECT_EQ(m_model->GetClauseList().FindIndex(chunktest::Key("odd")), -1);
}

// A count the chunk cannot hold is treated as a damaged file: both readers throw, unlike a missing
// name, which gives a warning.
TEST_F(ActionChunks, RefusesCountsTheChunkCannotHold)
{
    // One negative count and one of 1048576. The chunk ends right after the count, so not even a
    // single entry could follow.
    for (int32_t count : {-1, 1 << 20}) {
        SCOPED_TRACE(count);
        const chunktest::Bytes set = chunktest::Written([&](Chunky& w) {
            w.WriteDataChunk(kActionTestSet, 1);
            w.GetAdapter().Write(count);
            w.PopChunk();
        });
        bool ok = true;
        EXPECT_THROW(chunktest::ReadBytes(set, [&](Chunky& chunky) { ok = ReadActionSet(chunky, *m_model); }),
                     Chunky::Exception);
        EXPECT_THROW(ReadTree(TreeWith([&](Chunky& w) {
                         w.WriteDataChunk(kActionTestAction, 1, "act");
                         // The first number in an action chunk is its motion count, so this
                         // reaches the tolerant reader's entry list rather than its list of
                         // actions.
                         w.GetAdapter().Write(count);
                         w.PopChunk();
                     })),
                     Chunky::Exception);
    }
}

TEST_F(ActionChunks, ImportAndExportFiles)
{
    TempFolder folder{"actionchunks"};
    const std::string path = (folder.Path() / "soldier.ertr").string();
    ActionSlot& idle = m_model->GetActionList().AddNew();
    idle.SetName(chunktest::Key("idle"));
    idle.AddMotion(m_walk, ActionCondition_Always, nullptr);
    ASSERT_TRUE(ExportActionTree(path.c_str(), *m_model));
    // Empties the list so that the "idle" found below can come only from the file.
    m_model->GetActionList().Clear();
    ASSERT_TRUE(ImportActionTree(path.c_str(), *m_model));
    ASSERT_TRUE(FindAction("idle"));
    EXPECT_EQ(FindAction("idle")->GetMotion(0), m_walk);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import opens it. Truncating removes the valid tree written above.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "broken";
    db::CaptureSink log;
    // Content that is no chunk file ends in false and a warning that names the path; no exception
    // reaches the caller, unlike with ReadActionTree called directly.
    EXPECT_FALSE(ImportActionTree(path.c_str(), *m_model));
    EXPECT_TRUE(log.Contains("RENDER ANIM -- '" + path + "': Unable to import action tree!"));
}

} // namespace
