// Motion tree chunks and the motion list file: modifiers, current and
// obsolete motions by version, the tolerant and strict readers, the checks
// on each motion and the file entries.
#include "Cross/RenderAnim/MotionChunks.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Chunk tags. The fixed-bytes test shows how an ID lies in the file: its characters come out last
// to first, so "MTRE" is stored as 45 52 54 4D.
constexpr uint32_t kMotionTestList = Chunky::MakeID("ERML");
constexpr uint32_t kMotionTestTree = Chunky::MakeID("MTRE");
constexpr uint32_t kMotionTestMotion = Chunky::MakeID("MTON");
// The obsolete layout needs two tags, because each old motion is an MDAT data chunk inside a MOTN
// folder, while a current one is an MTON chunk directly in the tree.
constexpr uint32_t kMotionTestOldFolder = Chunky::MakeID("MOTN");
constexpr uint32_t kMotionTestOld = Chunky::MakeID("MDAT");

// A motion record as an old or new writer would have stored it.
struct HandMotion {
    // The defaults describe a motion that reads without complaint: its one anim is in the
    // fixture's model, and it has no events and no modifier. A test changes just the fields it is
    // about. The names are borrowed pointers, so the strings behind them must live until the
    // motion is written.
    const char* name = "m";
    std::vector<const char*> anims{"walk"};
    std::vector<std::pair<const char*, float>> events;
    float startDelay[2] = {2.0f, 0.5f}; // stored the wrong way round
    // Null writes a zero flag byte and no name after it.
    const char* modifier = nullptr;
    int32_t inlineAbsolute = -1; // MDAT v1/v2: -1 none, else the stored flag
};

// Writes one current motion chunk by hand, so that layouts of earlier versions can be fed to the
// reader. The field order is the format itself: nothing in the chunk labels a value, so a field
// written or skipped for the wrong version shifts everything after it.
void WriteHandMotion(Chunky& w, uint32_t version, const HandMotion& m)
{
    ByteStreamAdapter& out = w.GetAdapter();
    // The motion's name travels as the name of the chunk and is not part of the payload.
    w.WriteDataChunk(kMotionTestMotion, version, m.name);
    out.Write(static_cast<int32_t>(m.anims.size()));
    for (const char* a : m.anims) out.WriteString(a);
    out.Write(int32_t{0}); // children
    out.Write(uint8_t{0});
    out.Write(static_cast<int32_t>(m.events.size()));
    for (const auto& e : m.events) {
        out.WriteString(e.first);
        out.Write(e.second);
    }
    out.Write(int32_t{2});
    // With the defaults this stores 2.0 before 0.5, so the reader has to put the pair in order
    // itself.
    out.Write(m.startDelay[0]);
    out.Write(m.startDelay[1]);
    out.Write(0.1f);
    out.Write(0.2f);
    // Versions 1 to 3 carry this extra float just before the transition-out time. The value 9.0
    // differs from its neighbours on purpose: a reader that failed to skip it would report a
    // transition out of 9.0 instead of 0.3.
    if (version <= 3) out.Write(9.0f); // dropped
    out.Write(0.3f);
    // Version 1 ends its floats at 0.3. From version 2 on four more follow, and the second of
    // them, 0.5, is what the version test expects as the start offset's maximum.
    if (version >= 2) {
        for (float f : {0.4f, 0.5f, 0.6f, 0.7f}) out.Write(f);
    }
    // Version 3 adds the flag for ignoring exit delays and version 4 the one for ignoring
    // transitions. Both are written as 1, so a reader that skipped them would leave the motion's
    // flags false and be noticed.
    if (version >= 3) out.Write(uint8_t{1});
    if (version >= 4) out.Write(uint8_t{1});
    out.Write(static_cast<uint8_t>(m.modifier ? 1 : 0));
    if (m.modifier) out.WriteString(m.modifier);
    w.PopChunk();
}

// Writes one motion in the obsolete layout, versions 1 to 5. It differs from the current layout in
// the order of its first fields, in the padding values some versions carry, and in how versions 1
// and 2 store a modifier inside the motion itself.
void WriteHandObsoleteMotion(Chunky& w, uint32_t version, const HandMotion& m)
{
    ByteStreamAdapter& out = w.GetAdapter();
    w.WriteDataChunk(kMotionTestOld, version, m.name);
    out.Write(static_cast<int32_t>(m.anims.size()));
    for (const char* a : m.anims) {
        out.WriteString(a);
        // Only version 1 has a float after each anim name. Left unread, it would be taken for the
        // start of the next field.
        if (version == 1) out.Write(7.0f);
    }
    out.Write(uint8_t{1});
    if (version >= 2) out.Write(int32_t{0});
    out.Write(static_cast<int32_t>(m.events.size()));
    for (const auto& e : m.events) {
        out.WriteString(e.first);
        out.Write(e.second);
    }
    out.Write(int32_t{1});
    out.Write(m.startDelay[0]);
    out.Write(m.startDelay[1]);
    out.Write(0.1f);
    out.Write(0.2f);
    // Version 4 alone lacks this float and has one extra byte after the 0.3 instead, so the two
    // differences must be handled together. Version 5 goes back to the layout with the float.
    if (version != 4) out.Write(9.0f);
    out.Write(0.3f);
    if (version == 4) out.Write(uint8_t{0xEE});
    // From version 3 on the motion refers to a modifier by name, as current motions do.
    if (version >= 3) {
        out.Write(static_cast<uint8_t>(m.modifier ? 1 : 0));
        if (m.modifier) out.WriteString(m.modifier);
    }
    // Versions 1 and 2 spell the modifier out in place: a presence count, the variable, the
    // absolute flag and the scale. No modifier name is stored, so the reader has to supply one,
    // and the test expects the motion's own name.
    if (version <= 2) {
        out.Write(int32_t{m.inlineAbsolute >= 0 ? 1 : 0});
        if (m.inlineAbsolute >= 0) {
            out.WriteString("speed_var");
            out.Write(m.inlineAbsolute);
            out.Write(4.0f);
        }
    }
    w.PopChunk();
}

// The model with the anims walk and run, the events step and Clap, and the
// modifier "pace".
class MotionChunks : public chunktest::ModelChunkTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the model that everything below adds to.
        chunktest::ModelChunkTest::SetUp();
        // The order of these additions matters: tests address walk as anim 0 and run as anim 1,
        // and step as event 0 and Clap as event 1.
        m_walk = AddAnim(*m_model, chunktest::MakeKeyedAnim("walk", {"hip", "head"}, 2));
        AddAnim(*m_model, chunktest::MakeKeyedAnim("run", {"hip", "head"}, 2));
        m_model->GetEvents().AddEvent("step");
        m_model->GetEvents().AddEvent("Clap");
        // The mode, scale and default set here reappear byte for byte in the fixed-bytes test.
        Modifier& pace = m_model->GetModifierList().FindOrAdd(chunktest::Key("pace"));
        pace.SetMode(ModifierMode_Scaled);
        pace.SetVariable(chunktest::Key("speed"));
        pace.SetScale(2.0f);
        pace.SetDefault(0.5f);
    }
    // Looks the motion up afresh on each call and returns null when the tree has none of that
    // name. Tests use it after a read instead of keeping old pointers, since reading a tree
    // destroys the motions it held before.
    const Motion* Find(const char* name) const
    {
        const int32_t i = m_model->GetMotionTree().Find(chunktest::Key(name));
        return i >= 0 ? m_model->GetMotionTree().Get(i) : nullptr;
    }
    // A tree folder holding what `body` writes.
    static chunktest::Bytes Tree(const std::function<void(Chunky&)>& body)
    {
        // The folder is closed here, so the body must pop each chunk it opens, or the wrong one
        // would be closed.
        return chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(kMotionTestTree, 3);
            body(w);
            w.PopChunk();
        });
    }
    // Reads with the variant that warns about a missing anim, event or modifier and carries on
    // without it or with a placeholder.
    void ReadTolerant(const chunktest::Bytes& bytes)
    {
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ReadMotionTree(chunky, *m_model); });
    }
    // Reads with the variant that returns false when a motion refers to something the model lacks.
    // The result starts as false, so a callback that never ran counts as a failure.
    bool ReadStrict(const chunktest::Bytes& bytes)
    {
        bool ok = false;
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ok = ReadMotionTreeStrict(chunky, *m_model); });
        return ok;
    }

    int32_t m_walk = -1;
};

TEST_F(MotionChunks, WritesFixedBytesForAModifierAndAListWithoutModifiers)
{
    // The payload size of 21 leaves out the 16 header bytes and the name: 4 + 5 for the variable,
    // then 4 each for mode, scale and default.
    const chunktest::Bytes modifier =
        chunktest::Written([&](Chunky& w) { WriteModifier(w, m_model->GetModifierList(), 0); });
    const chunktest::Bytes kModifier = {
        0x41, 0x54, 0x41, 0x44, 0x46, 0x44, 0x4F, 0x4D,      // 'DATA' "MODF"
        0x02, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00,      // version 2, payload 21
        0x04, 0x00, 0x00, 0x00, 'p',  'a',  'c',  'e',       // name
        0x05, 0x00, 0x00, 0x00, 's',  'p',  'e',  'e',  'd', // variable
        0x01, 0x00, 0x00, 0x00,                              // scaled
        0x00, 0x00, 0x00, 0x40,                              // scale 2.0
        0x00, 0x00, 0x00, 0x3F,                              // default 0.5
    };
    EXPECT_EQ(modifier, kModifier);

    // With no modifiers left, the writer leaves out their folder altogether. The outer payload of
    // 20 is then exactly the header of the empty tree folder: five 32-bit values, the last being a
    // name length of zero.
    m_model->GetModifierList().Clear();
    const chunktest::Bytes list = chunktest::Written([&](Chunky& w) { WriteMotionList(w, *m_model); });
    const chunktest::Bytes kEmptyList = {
        0x44, 0x4C, 0x4F, 0x46, 0x4C, 0x4D, 0x52, 0x45, // 'FOLD' "ERML"
        0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, // version 1, payload 20
        0x00, 0x00, 0x00, 0x00,                         // no name
        0x44, 0x4C, 0x4F, 0x46, 0x45, 0x52, 0x54, 0x4D, // 'FOLD' "MTRE", no "MODL"
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // version 3, empty
        0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(list, kEmptyList);
    chunktest::ReadBytes(list, [&](Chunky& chunky) { ReadMotionList(chunky, *m_model); });
    EXPECT_EQ(m_model->GetMotionTree().GetCount(), 0);
}

TEST_F(MotionChunks, MotionListReadsBackEveryField)
{
    MotionTree& tree = m_model->GetMotionTree();
    Motion& group = tree.GetOrCreate(chunktest::Key("group"));
    // The children are added by name before motions of those names exist. They become links only
    // in ResolveChildren, which therefore has to run after walker and runner are made.
    group.AddChildByName(chunktest::Key("walker"), 2.0f);
    group.AddChildByName(chunktest::Key("runner"), 1.0f);
    group.SetRechooseOnLoop(false);
    Motion& walker = tree.GetOrCreate(chunktest::Key("walker"));
    walker.AddAnim(&m_model->GetAnimList()->GetEntry(0));
    walker.AddAnim(&m_model->GetAnimList()->GetEntry(1));
    // Clap at 0.75 goes in before step at 0.25. Current motions must come back in this order,
    // whereas obsolete ones are sorted by time when read.
    walker.AddEvent(m_model->GetEvents().GetItem(1), 0.75f); // stored order kept
    walker.AddEvent(m_model->GetEvents().GetItem(0), 0.25f);
    walker.SetLoopingMode(MotionLooping_HoldEnd);
    // Each delay, offset and transition gets its own value, so two fields swapped between writer
    // and reader cannot cancel out.
    walker.SetStartDelay(0.1f, 0.2f);
    walker.SetLoopDelay(0.3f, 0.4f);
    walker.SetStartOffset(0.5f, 0.6f);
    walker.SetExitDelay(0.7f, 0.8f);
    walker.SetTransitionOut(0.9f);
    walker.SetIgnoreExitDelays(true);
    walker.SetIgnoreTransitions(true);
    walker.SetModifier(m_model->GetModifierList().Get(0));
    Motion& runner = tree.GetOrCreate(chunktest::Key("runner"));
    runner.AddAnim(&m_model->GetAnimList()->GetEntry(1));
    tree.ResolveChildren();
    const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) { WriteMotionList(w, *m_model); });

    // Reading into the same model replaces the tree, so the references group, walker and runner
    // must not be used from here on. The tree object itself stays, and a count of 3 rather than 6
    // shows that nothing was appended.
    chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ReadMotionList(chunky, *m_model); });
    ASSERT_EQ(tree.GetCount(), 3);
    const Motion* g = Find("group");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->GetChildCount(), 2);
    EXPECT_EQ(g->GetChild(0), Find("walker")) << "children are linked after the tree is read";
    EXPECT_FLOAT_EQ(g->GetChildWeight(0), 2.0f);
    EXPECT_FALSE(g->GetRechooseOnLoop());
    const Motion* w = Find("walker");
    ASSERT_EQ(w->GetAnimCount(), 2);
    EXPECT_EQ(w->GetAnim(1), &m_model->GetAnimList()->GetEntry(1));
    ASSERT_EQ(w->GetEventCount(), 2);
    // Comparing pointers checks that the event was matched to the model's own entry, not just to
    // an equal name.
    EXPECT_EQ(w->GetEvent(0), m_model->GetEvents().GetItem(1));
    EXPECT_FLOAT_EQ(w->GetEventTime(1), 0.25f);
    EXPECT_EQ(w->GetLoopingMode(), MotionLooping_HoldEnd);
    EXPECT_FLOAT_EQ(w->GetLoopDelay().max, 0.4f);
    EXPECT_FLOAT_EQ(w->GetStartOffset().min, 0.5f);
    EXPECT_FLOAT_EQ(w->GetExitDelay().max, 0.8f);
    EXPECT_FLOAT_EQ(w->GetTransitionOut(), 0.9f);
    EXPECT_TRUE(w->GetIgnoreExitDelays());
    EXPECT_TRUE(w->GetIgnoreTransitions());
    ASSERT_TRUE(w->GetModifier());
    const Modifier& pace = *w->GetModifier();
    EXPECT_EQ(pace.GetName(), chunktest::Key("pace"));
    EXPECT_EQ(pace.GetVariable(), chunktest::Key("speed"));
    EXPECT_EQ(pace.GetMode(), ModifierMode_Scaled);
    EXPECT_FLOAT_EQ(pace.GetScale(), 2.0f);
    EXPECT_FLOAT_EQ(pace.GetDefault(), 0.5f);
}

TEST_F(MotionChunks, CurrentMotionFieldsByVersion)
{
    struct Case {
        uint32_t version;
        float startOffsetMax; // 0 when the version lacks it
        bool ignoreExitDelays;
        bool ignoreTransitions;
    };
    // Each row adds what its version introduced: the start offset in 2, ignoring exit delays in 3,
    // ignoring transitions in 4. Fields a version lacks must keep their defaults of zero and
    // false.
    const Case kCases[] = {
        {1, 0.0f, false, false}, {2, 0.5f, false, false}, {3, 0.5f, true, false}, {4, 0.5f, true, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        ReadTolerant(Tree([&](Chunky& w) { WriteHandMotion(w, c.version, HandMotion{}); }));
        const Motion* m = Find("m");
        ASSERT_TRUE(m);
        EXPECT_FLOAT_EQ(m->GetStartDelay().min, 0.5f) << "the smaller value is the minimum";
        EXPECT_FLOAT_EQ(m->GetStartDelay().max, 2.0f);
        EXPECT_FLOAT_EQ(m->GetTransitionOut(), 0.3f) << "the dropped float is read only before version 4";
        EXPECT_FLOAT_EQ(m->GetStartOffset().max, c.startOffsetMax);
        EXPECT_EQ(m->GetIgnoreExitDelays(), c.ignoreExitDelays);
        EXPECT_EQ(m->GetIgnoreTransitions(), c.ignoreTransitions);
    }
}

TEST_F(MotionChunks, ObsoleteMotionsByVersion)
{
    db::CaptureSink log;
    HandMotion events;
    events.name = "old";
    // Two events share the time 0.5 and the earliest one is stored last, so both the sort by time
    // and the tie-break by name are put to use. The expected order is step at 0.1, Clap at 0.5,
    // step at 0.5.
    events.events = {{"step", 0.5f}, {"Clap", 0.5f}, {"step", 0.1f}};
    HandMotion inlineScaled;
    inlineScaled.name = "inline";
    // Zero means the modifier is present and its absolute flag is clear. Only -1 means that there
    // is no modifier.
    inlineScaled.inlineAbsolute = 0;
    const chunktest::Bytes bytes = Tree([&](Chunky& w) {
        for (uint32_t version : {1u, 2u, 3u, 4u, 5u}) {
            w.WriteFolderChunk(kMotionTestOldFolder, 2, "any");
            HandMotion m = events;
            // The record holds only a pointer, so this string has to stay alive until the motion
            // below is written.
            std::string name = "old" + std::to_string(version);
            m.name = name.c_str();
            WriteHandObsoleteMotion(w, version, m);
            if (version == 2) WriteHandObsoleteMotion(w, version, inlineScaled);
            w.PopChunk();
        }
        WriteHandMotion(w, 4, HandMotion{}); // current motions in the same tree are read too
    });
    ReadTolerant(bytes);
    // There are five obsolete folders in the tree but one warning, so it is given per tree and not
    // per folder or motion.
    EXPECT_EQ(log.Count("'soldier': Obsolete motion tree detected, please resave in the OE!"), 1u);
    ASSERT_TRUE(Find("m"));
    for (const char* name : {"old1", "old2", "old3", "old4", "old5"}) {
        SCOPED_TRACE(name);
        const Motion* m = Find(name);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetAnimCount(), 1);
        // This float comes after all the values that differ by version, so reading 0.3 shows that
        // the 7.0 and the 9.0 were skipped where they occur and not expected where they don't.
        EXPECT_FLOAT_EQ(m->GetTransitionOut(), 0.3f);
        EXPECT_FLOAT_EQ(m->GetStartDelay().min, 0.5f);
        ASSERT_EQ(m->GetEventCount(), 3);
        // Sorted by time, then by name without regard to case.
        EXPECT_FLOAT_EQ(m->GetEventTime(0), 0.1f);
        EXPECT_EQ(m->GetEvent(1), m_model->GetEvents().GetItem(1)) << "Clap before step";
    }
    const Motion* scaled = Find("inline");
    ASSERT_TRUE(scaled && scaled->GetModifier());
    EXPECT_EQ(scaled->GetModifier()->GetName(), chunktest::Key("inline"));
    EXPECT_EQ(scaled->GetModifier()->GetMode(), ModifierMode_Scaled) << "stored flag 0 means not absolute";
    EXPECT_FLOAT_EQ(scaled->GetModifier()->GetScale(), 4.0f);
    EXPECT_EQ(scaled->GetModifier()->GetVariable(), chunktest::Key("speed_var"));
}

TEST_F(MotionChunks, StrictAndTolerantReadersOnMissingReferences)
{
    struct Case {
        const char* name;
        HandMotion motion;
        const char* warning;
        bool placeholder; // the tolerant reader makes an anim for it
    };
    HandMotion anim;
    anim.anims = {"walk", "fly"};
    HandMotion event;
    event.events = {{"boom", 0.5f}};
    HandMotion modifier;
    modifier.modifier = "nope";
    const Case kCases[] = {
        {"missing anim", anim, "'soldier': Animation 'fly' referenced in motion 'm' is missing!", true},
        {"missing event", event, "EVENTS -- 'soldier': Event 'boom' referenced in motion 'm' is missing!", false},
        {"missing modifier", modifier, "'soldier': Modifier 'nope' referenced in motion 'm' is missing!", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const chunktest::Bytes bytes = Tree([&](Chunky& w) { WriteHandMotion(w, 4, c.motion); });
        {
            // The inner scope ends this log before the next one starts, so the warning checked
            // further down must come from the tolerant read.
            db::CaptureSink log;
            EXPECT_FALSE(ReadStrict(bytes));
            EXPECT_TRUE(log.Contains(c.warning));
        }
        db::CaptureSink log;
        // Counted after the strict read, so the difference of one below belongs to the tolerant
        // read alone.
        const int32_t anims = m_model->GetAnimList()->GetCount();
        ReadTolerant(bytes);
        EXPECT_TRUE(log.Contains(c.warning));
        const Motion* m = Find("m");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetEventCount(), 0);
        EXPECT_EQ(m->GetModifier(), nullptr);
        // The motion of the first row had two anims. Getting one for the later rows, read into the
        // same model under the same name, also shows that each read starts from an empty tree.
        EXPECT_EQ(m->GetAnimCount(), c.placeholder ? 2 : 1);
        if (c.placeholder) {
            ASSERT_EQ(m_model->GetAnimList()->GetCount(), anims + 1);
            // The placeholder's source name is built from the motion that asked for it, and the
            // anim itself keeps the missing name, so the reference can still be traced.
            EXPECT_STREQ(m->GetAnim(1)->GetSourceName(), "MOTION_ERROR - m");
            EXPECT_STREQ(m->GetAnim(1)->GetAnim()->GetName(), "fly");
        }
    }
}

TEST_F(MotionChunks, MergesNamesDropsUnknownChildrenAndRefusesImpossibleCounts)
{
    HandMotion second;
    second.anims = {"run"};
    ReadTolerant(Tree([&](Chunky& w) {
        WriteHandMotion(w, 4, HandMotion{});
        WriteHandMotion(w, 4, second);
        // Written by hand because WriteHandMotion always stores zero children. The fields must
        // follow the version 4 layout exactly: no anims, two children each with a weight, and then
        // the rest as zeros or defaults.
        w.WriteDataChunk(kMotionTestMotion, 4, "parent");
        ByteStreamAdapter& out = w.GetAdapter();
        out.Write(int32_t{0});
        out.Write(int32_t{2});
        out.WriteString("m");
        out.Write(1.0f);
        out.WriteString("ghost");
        out.Write(1.0f);
        out.Write(uint8_t{1});
        out.Write(int32_t{0});
        out.Write(int32_t{1});
        // Version 4 has nine floats: two for the start delay, two more, the transition out, and
        // four after it. The three bytes that follow are the two ignore flags and the modifier
        // flag.
        for (int i = 0; i < 9; ++i) out.Write(0.0f);
        for (int i = 0; i < 3; ++i) out.Write(uint8_t{0});
        w.PopChunk();
    }));
    ASSERT_EQ(m_model->GetMotionTree().GetCount(), 2);
    EXPECT_EQ(Find("m")->GetAnimCount(), 2) << "two chunks of one name make one motion";
    ASSERT_EQ(Find("parent")->GetChildCount(), 1) << "a child no motion carries is dropped";
    EXPECT_EQ(Find("parent")->GetChild(0), Find("m"));

    // The chunk ends right after the anim count, so neither -1 nor 1048576 can be met by the data.
    // The reader has to throw rather than loop or reserve memory on the strength of the count.
    for (int32_t count : {-1, 1 << 20}) {
        SCOPED_TRACE(count);
        const chunktest::Bytes bytes = Tree([&](Chunky& w) {
            w.WriteDataChunk(kMotionTestMotion, 4, "huge");
            w.GetAdapter().Write(count);
            w.PopChunk();
        });
        EXPECT_THROW(ReadTolerant(bytes), Chunky::Exception);
    }
}

TEST_F(MotionChunks, NamesAreCutToTheirBuffers)
{
    const std::string longName(300, 'n');
    HandMotion motion;
    motion.name = longName.c_str();
    // No anim of this name exists, so the tolerant reader makes a placeholder, and that is the
    // anim whose name is checked below.
    motion.anims = {longName.c_str()};
    db::CaptureSink log;
    ReadTolerant(Tree([&](Chunky& w) { WriteHandMotion(w, 4, motion); }));
    ASSERT_EQ(m_model->GetMotionTree().GetCount(), 1);
    const Motion& read = *m_model->GetMotionTree().Get(0);
    // Of 300 characters 259 remain, which with the terminator makes 260. The rest must still be
    // consumed from the stream, or the fields after the anim name would be misread.
    EXPECT_EQ(chunktest::Text(read.GetName()), longName.substr(0, 259));
    EXPECT_STREQ(read.GetAnim(0)->GetAnim()->GetName(), longName.substr(0, 259).c_str());
}

TEST_F(MotionChunks, CheckMotionWarnings)
{
    Motion& one = m_model->GetMotionTree().GetOrCreate(chunktest::Key("one"));
    one.AddAnim(&m_model->GetAnimList()->GetEntry(0));
    Motion& three = m_model->GetMotionTree().GetOrCreate(chunktest::Key("three"));
    // The indices run 0, 1, 0, giving walk, run, walk. The check lists each entry, repeats
    // included, hence two lines for walk and one for run.
    for (int i = 0; i < 3; ++i) three.AddAnim(&m_model->GetAnimList()->GetEntry(i % 2));
    {
        db::CaptureSink log;
        CheckMotion(*m_model, one);
        EXPECT_TRUE(log.Texts().empty());
        CheckMotion(*m_model, three);
        EXPECT_TRUE(log.Contains("'soldier': Motion 'three' has more than one animation:"));
        EXPECT_EQ(log.Count("'soldier': Animation: walk"), 2u);
        EXPECT_EQ(log.Count("'soldier': Animation: run"), 1u);
    }
    // The warning about skipped events needs three things at once: an absolute modifier, at least
    // one event, and transitions that are not ignored. The steps below set up all three and then
    // take the last one away.
    Modifier& absolute = m_model->GetModifierList().FindOrAdd(chunktest::Key("absolute"));
    absolute.SetMode(ModifierMode_Absolute);
    one.SetModifier(&absolute);
    one.AddEvent(m_model->GetEvents().GetItem(0), 0.0f);
    const std::string skips = "'soldier': WARNING -- Motion 'one' has an absolute modifier, has events, and does not "
                              "ignore transitions -- it may skip events!";
    db::CaptureSink log;
    CheckMotion(*m_model, one);
    EXPECT_TRUE(log.Contains(skips)) << one.GetTotalDuration();
    log.Clear();
    one.SetIgnoreTransitions(true);
    CheckMotion(*m_model, one);
    EXPECT_FALSE(log.Contains(skips));
}

TEST_F(MotionChunks, ReplacingTheTreeRelinksActionsByName)
{
    Motion& kept = m_model->GetMotionTree().GetOrCreate(chunktest::Key("m"));
    kept.AddAnim(&m_model->GetAnimList()->GetEntry(0));
    Motion& gone = m_model->GetMotionTree().GetOrCreate(chunktest::Key("gone"));
    ActionSlot& action = m_model->GetActionList().AddNew();
    // The action holds pointers to motions of the tree that is about to be replaced, so the read
    // has to match them to the new motions by name. After it, kept and gone refer to destroyed
    // objects.
    action.AddMotion(&kept, ActionCondition_Always, nullptr);
    action.AddMotion(&gone, ActionCondition_Else, nullptr);

    const chunktest::Bytes list = chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(kMotionTestList, 1);
        w.WriteFolderChunk(kMotionTestTree, 3);
        WriteHandMotion(w, 4, HandMotion{});
        w.PopChunk();
        w.PopChunk();
    });
    chunktest::ReadBytes(list, [&](Chunky& chunky) { ReadMotionList(chunky, *m_model); });
    ASSERT_EQ(action.GetMotionCount(), 1) << "the entry of a motion the new tree lacks is dropped";
    EXPECT_EQ(action.GetMotion(0), Find("m")) << "the action plays the new motion, not the destroyed one";
}

TEST_F(MotionChunks, ImportAndExportFiles)
{
    TempFolder folder{"motionchunks"};
    const std::string path = (folder.Path() / "walk.erml").string();
    Motion& walk = m_model->GetMotionTree().GetOrCreate(chunktest::Key("walker"));
    walk.AddAnim(&m_model->GetAnimList()->GetEntry(0));
    // The exported file then has no modifier folder at all. The import must still remove "stale",
    // so a missing folder means an empty list and not an unchanged one.
    m_model->GetModifierList().Clear();
    ASSERT_TRUE(ExportMotionList(path.c_str(), *m_model));
    // Emptied so that finding "walker" afterwards proves that it came from the file.
    m_model->GetMotionTree().Clear();
    m_model->GetModifierList().FindOrAdd(chunktest::Key("stale"));
    ASSERT_TRUE(ImportMotionList(path.c_str(), *m_model));
    EXPECT_TRUE(Find("walker"));
    EXPECT_EQ(m_model->GetModifierList().GetCount(), 0) << "the import replaces the modifiers";

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a chunked file";
    db::CaptureSink log;
    EXPECT_FALSE(ImportMotionList(path.c_str(), *m_model));
    EXPECT_TRUE(log.Contains("RENDER ANIM -- '" + path + "': Unable to import motion list!"));
    // The folder "none" is never created, so the file cannot be opened. That has to give false
    // just as unreadable content does.
    const std::string missing = (folder.Path() / "none" / "x.erml").string();
    EXPECT_FALSE(ImportMotionList(missing.c_str(), *m_model));
}

} // namespace
