// The blueprint stream: the "MXBP" folder with every child kind, the
// footprint record by version, strict reading in file order and the file
// entries.
#include "Cross/RenderAnim/BlueprintFile.h"

#include "Cross/RenderAnim/ActionChunks.h"
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimChunks.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/MotionChunks.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The test works out the chunk ids itself from their four letters, so a changed id in the
// blueprint code shows up as a failure here.
constexpr uint32_t kBlueprintTestFolder = Chunky::MakeID("MXBP");
constexpr uint32_t kBlueprintTestFootprint = Chunky::MakeID("SEUI");

// The warehouse holds a model "art/source" with the bones head, hip and the anim "wave". The model
// under test has the same bones the other way round and an anim of its own. Lending "wave" to it
// therefore crosses two skeletons whose bone indices differ.
class BlueprintFile : public chunktest::ModelChunkTest {
protected:
    void SetUp() override
    {
        chunktest::ModelChunkTest::SetUp();
        auto source = MakeModel("art/source", {"head", "hip"});
        AddAnim(*source, chunktest::MakeKeyedAnim("wave", {"head", "hip"}, 2));
        // The anim has to be added before this line: the move leaves source empty, and from here
        // on the tests reach that model by its name in the warehouse.
        Inv::Warehouse::Instance().AddResource(std::move(source), RenderModelTypeInfo::Instance());
        AddAnim(*m_model, chunktest::MakeKeyedAnim("own", {"hip", "head"}, 2));
    }
    // A model like the one read from the model stream: the same skeleton
    // and its own anim.
    std::unique_ptr<RenderModel> FreshModel()
    {
        // The name matters, since the warnings of the strict read quote 'soldier'. No flag,
        // footprint, box or motion is set here, so what a test finds of those after a read came
        // from the stream or from the model's defaults.
        auto model = MakeModel("soldier", {"hip", "head"});
        Inv::Resource* own = nullptr;
        // This relies on SetUp having made "own". The look-up hands out a reference, which is
        // given back below once the entry has taken the anim.
        EXPECT_TRUE(FindNamedAnim(own, "own"));
        auto entry = std::make_unique<AnimListEntry>(2, 1, 0);
        entry->SetAnim(own);
        own->Release();
        model->GetAnimList()->Add(std::move(entry), false);
        return model;
    }
    // The result starts as false, so a callback that is not run counts as a failed read.
    static bool Read(const chunktest::Bytes& bytes, RenderModel& model)
    {
        bool ok = false;
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { ok = ReadModelBlueprintChunks(chunky, model); });
        return ok;
    }
    // Lists the children of the blueprint folder in file order. The loop neither opens nor pops a
    // child, because peeking moves on to the next header by itself; the final pop leaves the
    // folder.
    static std::vector<std::string> ChildIds(const chunktest::Bytes& bytes)
    {
        std::vector<std::string> ids;
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) {
            chunky.ReadFolderChunk(kBlueprintTestFolder, 4);
            Chunky::ChunkHeader child;
            while (chunky.PeekNextChunk(child)) ids.push_back(Chunky::IDToString(child.GetID()));
            chunky.PopChunk();
        });
        return ids;
    }
};

TEST_F(BlueprintFile, WritesFixedBytesForTheFootprint)
{
    float footprint[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    m_model->SetFootprint(footprint);
    m_model->SetFlag(7);
    const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) { WriteFootprint(w, *m_model); });
    chunktest::LeBytes expected;
    // The size of 80 is 4 bytes for the flag, 16 for the four footprint floats and 60 for the
    // fifteen floats of the box: centre, half extents and three axes.
    expected.U32(0x44415441).U32(kBlueprintTestFootprint).U32(3).U32(4 + 16 + 60).U32(0);
    expected.U32(7).F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
    for (int i = 0; i < 6; ++i) expected.F32(0.0f); // centre, half extents
    // The box was never set, so its axes are the identity, written axis by axis: 1 0 0, 0 1 0, 0 0
    // 1.
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 3; ++i) expected.F32(a == i ? 1.0f : 0.0f);
    EXPECT_EQ(bytes, expected.bytes);
}

// Fills the model with one linked set of parts, writes it and reads it into another model. The
// child order is part of the format: motions name anims, events and modifiers, and actions name
// motions and conditions, so what is named has to stand earlier in the file.
TEST_F(BlueprintFile, EveryChildReadsBackInOrder)
{
    auto lent = std::make_unique<AnimListEntry>(2, 1, 0);
    {
        Inv::Resource* source =
            Inv::Warehouse::Instance().FindNamedResource("art/source", RenderModelTypeInfo::Instance());
        lent->SetAnim(source->GetDataAs<RenderModel>()->GetAnimList()->GetEntry(0).GetAnimHolder());
        // The source name marks the anim as borrowed. An entry without one, such as "own", gets no
        // ANIM child.
        lent->SetSourceName("art/source");
        lent->SetBounds({0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f});
    }
    // Becomes entry 1, since SetUp already placed "own" at 0.
    m_model->GetAnimList()->Add(std::move(lent), false);
    m_model->GetEvents().AddEvent("step");
    ra::Clause* fast = m_model->GetClauseList().FindOrCreate(chunktest::Key("fast"), ra::VariableType_Float);
    ra::Condition& moving = m_model->GetConditionList().FindOrAdd(chunktest::Key("moving"));
    moving.Add(fast);
    Modifier& pace = m_model->GetModifierList().FindOrAdd(chunktest::Key("pace"));
    pace.SetMode(ModifierMode_Scaled);
    Motion& waving = m_model->GetMotionTree().GetOrCreate(chunktest::Key("waving"));
    // The borrowed anim goes in first although it is second in the anim list. The check of
    // GetAnim(0) after reading thus shows that a motion keeps its own order and not that of the
    // list.
    waving.AddAnim(&m_model->GetAnimList()->GetEntry(1));
    waving.AddAnim(&m_model->GetAnimList()->GetEntry(0));
    waving.AddEvent(m_model->GetEvents().GetItem(0), 0.5f);
    waving.SetModifier(&pace);
    ActionSlot& greet = m_model->GetActionList().AddNew();
    greet.SetName(chunktest::Key("greet"));
    greet.AddMotion(&waving, ActionCondition_If, &moving);
    float footprint[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    m_model->SetFootprint(footprint);
    MathPrim::OBBf box;
    box.centre = {5.0f, 6.0f, 7.0f};
    m_model->SetBox(box);
    m_model->SetFlag(9);
    const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) { WriteModelBlueprintChunks(w, *m_model); });
    EXPECT_EQ(ChildIds(bytes),
              (std::vector<std::string>{"ANIM", "EVCT", "CLST", "CONL", "MODL", "MTRE", "ACTS", "SEUI"}));

    const std::unique_ptr<RenderModel> model = FreshModel();
    ASSERT_TRUE(Read(bytes, *model));
    // One of the two is the "own" that FreshModel supplied; the stream added just the borrowed one
    // behind it.
    ASSERT_EQ(model->GetAnimList()->GetCount(), 2);
    const AnimListEntry& borrowed = model->GetAnimList()->GetEntry(1);
    EXPECT_STREQ(borrowed.GetSourceName(), "art/source");
    EXPECT_STREQ(borrowed.GetAnim()->GetName(), "wave");
    EXPECT_FLOAT_EQ(borrowed.GetBoundsMax().y, 2.0f);
    ASSERT_EQ(model->GetEvents().GetCount(), 1);
    ASSERT_EQ(model->GetMotionTree().GetCount(), 1);
    const Motion& m = *model->GetMotionTree().Get(0);
    ASSERT_EQ(m.GetAnimCount(), 2);
    // From here on pointers are compared, not names: a reference must lead to the object inside
    // the model just read, not to a copy or to the written model's object.
    EXPECT_EQ(m.GetAnim(0), &borrowed);
    EXPECT_EQ(m.GetEvent(0), model->GetEvents().GetItem(0));
    EXPECT_EQ(m.GetModifier(), model->GetModifierList().Get(0));
    ASSERT_EQ(model->GetActionList().GetCount(), 1);
    EXPECT_EQ(model->GetActionList().Get(0)->GetMotion(0), &m);
    EXPECT_EQ(model->GetActionList().Get(0)->GetMotionCondition(0), model->GetConditionList().Get(0));
    EXPECT_EQ(model->GetConditionList().Get(0)->Get(0), model->GetClauseList().Get(0));
    EXPECT_EQ(model->GetFlag(), 9u);
    EXPECT_FLOAT_EQ(model->GetFootprint()[3], 4.0f);
    EXPECT_FLOAT_EQ(model->GetBox().centre.z, 7.0f);
}

TEST_F(BlueprintFile, OnlyOwnAnimsGiveNoAnimChildrenAndFootprintVersionsKeepWhatTheyLack)
{
    const chunktest::Bytes plain = chunktest::Written([&](Chunky& w) { WriteModelBlueprintChunks(w, *m_model); });
    // The motion tree and the footprint are written even when there is nothing in them, whereas
    // the empty event, clause, condition, modifier and action lists leave no chunk.
    EXPECT_EQ(ChildIds(plain), (std::vector<std::string>{"MTRE", "SEUI"}));

    struct Case {
        const char* name;
        int32_t version; // 0: no SEUI at all
        uint32_t flag;
        float halfX;
        float centreZ; // of the box
    };
    // Before the read the footprint starts with 0.5 and the box centre has z 8; the stream carries
    // flag 3, footprint 6 and, from version 3, centre z 9. Version 2 thus changes flag and
    // footprint but leaves z at 8. Without the chunk nothing changes, and the flag stays at the
    // model's default of 1.
    const Case kCases[] = {
        {"no footprint", 0, 1, 0.5f, 8.0f},
        {"version 2 keeps the box", 2, 3, 6.0f, 8.0f},
        {"version 3 replaces the box", 3, 3, 6.0f, 9.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<RenderModel> model = FreshModel();
        float meshFootprint[4] = {0.5f, 0.5f, 0.0f, 0.0f};
        model->SetFootprint(meshFootprint);
        MathPrim::OBBf meshBox;
        meshBox.centre = {0.0f, 0.0f, 8.0f};
        model->SetBox(meshBox);
        const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(kBlueprintTestFolder, 4);
            if (c.version > 0) {
                w.WriteDataChunk(kBlueprintTestFootprint, static_cast<uint32_t>(c.version));
                w.GetAdapter().Write(int32_t{3});
                for (float f : {6.0f, 6.0f, 1.0f, 1.0f}) w.GetAdapter().Write(f);
                // Fifteen floats make up the box. The centre comes first, so index 2 is its z.
                if (c.version >= 3)
                    for (int i = 0; i < 15; ++i) w.GetAdapter().Write(i == 2 ? 9.0f : 0.0f);
                w.PopChunk();
            }
            w.PopChunk();
        });
        ASSERT_TRUE(Read(bytes, *model));
        EXPECT_EQ(model->GetFlag(), c.flag);
        EXPECT_FLOAT_EQ(model->GetFootprint()[0], c.halfX);
        EXPECT_FLOAT_EQ(model->GetBox().centre.z, c.centreZ);
    }
}

// Each case writes the children of a blueprint folder by hand. A null warning marks the case that
// has to read without failure, which also proves that the hand-made chunks are well formed and
// that the others fail for their references alone.
TEST_F(BlueprintFile, BrokenReferencesFailTheStrictRead)
{
    struct Case {
        const char* name;
        std::function<void(Chunky&)> children;
        const char* warning;
    };
    // Returns a writer for a motion tree with one motion "m" that uses the given anim. The writer
    // keeps the pointer and not the text, so it needs a string that outlives it, such as the
    // literals below.
    auto motionNaming = [](const char* anim) {
        return [anim](Chunky& w) {
            w.WriteFolderChunk(Chunky::MakeID("MTRE"), 3);
            w.WriteDataChunk(Chunky::MakeID("MTON"), 4, "m");
            ByteStreamAdapter& out = w.GetAdapter();
            out.Write(int32_t{1});
            out.WriteString(anim);
            out.Write(int32_t{0});
            out.Write(uint8_t{1});
            out.Write(int32_t{0});
            out.Write(int32_t{1});
            for (int i = 0; i < 9; ++i) out.Write(0.0f);
            for (int i = 0; i < 3; ++i) out.Write(uint8_t{0});
            w.PopChunk();
            w.PopChunk();
        };
    };
    // Writes one action "a" that refers to motion "m". It does not write the motion, so the caller
    // decides whether "m" comes before, after or not at all.
    auto actionSet = [](Chunky& w) {
        w.WriteDataChunk(Chunky::MakeID("ACTS"), 1);
        ByteStreamAdapter& out = w.GetAdapter();
        out.Write(int32_t{1});
        out.WriteString("a");
        out.Write(int32_t{1});
        out.WriteString("m");
        out.Write(int32_t{3});
        out.Write(int32_t{0});
        w.PopChunk();
    };
    const Case kCases[] = {
        {"motion naming a missing anim", motionNaming("fly"),
         "'soldier': Animation 'fly' referenced in motion 'm' is missing!"},
        {"actions before their motions",
         [&](Chunky& w) {
             // The names are looked up while reading, so "m" is unknown at this point although it
             // follows in the same folder. The next case has the same two chunks swapped and
             // passes.
             actionSet(w);
             motionNaming("own")(w);
         },
         "'soldier': Motion 'm' referenced in action 'a' is missing!"},
        {"motions, then actions",
         [&](Chunky& w) {
             motionNaming("own")(w);
             actionSet(w);
         },
         nullptr},
        {"cross-reference to nothing",
         [](Chunky& w) {
             w.WriteFolderChunk(Chunky::MakeID("ANIM"), 3, "x");
             w.WriteDataChunk(Chunky::MakeID("XREF"), 1);
             // The model exists in the warehouse but has just the anim "wave", so the warning has
             // to name the anim as the missing part.
             w.GetAdapter().WriteString("art/source");
             w.GetAdapter().WriteString("jump");
             w.PopChunk();
             w.PopChunk();
         },
         "'soldier': XRef'ed Anim 'jump' in model 'art/source' is missing!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const chunktest::Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(kBlueprintTestFolder, 4);
            c.children(w);
            w.PopChunk();
        });
        // A new model for each case keeps a motion "m" read by one case from satisfying the action
        // of the next.
        const std::unique_ptr<RenderModel> model = FreshModel();
        db::CaptureSink log;
        EXPECT_EQ(Read(bytes, *model), c.warning == nullptr);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
    }
}

TEST_F(BlueprintFile, FilesWithBurnInfoReadBackAndBrokenOnesAreReported)
{
    TempFolder folder{"blueprintfile"};
    const std::string path = (folder.Path() / "soldier.ghe").string();
    m_model->SetFlag(5);
    ASSERT_TRUE(WriteModelBlueprint(path.c_str(), *m_model, true));
    const std::unique_ptr<RenderModel> model = FreshModel();
    ASSERT_TRUE(ReadModelBlueprint(path.c_str(), *model));
    // A fresh model has flag 1, so the 5 must have come from the file.
    EXPECT_EQ(model->GetFlag(), 5u);

    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the read below opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "broken";
    db::CaptureSink log;
    EXPECT_FALSE(ReadModelBlueprint(path.c_str(), *model));
    // Only the start of the line is fixed: the path exactly as it was passed in. The reason that
    // follows is left open.
    EXPECT_TRUE(HasLineStarting(log, "RENDER ANIM -- '" + path + "': "));
}

} // namespace
