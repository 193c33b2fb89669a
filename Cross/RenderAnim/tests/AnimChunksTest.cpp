// Animation chunks: the "ANIM" folder with its DATA, XREF and ANBV children,
// sharing by name, cross-references and the refusals of broken counts.
#include "Cross/RenderAnim/AnimChunks.h"

#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAnimTestFolder = Chunky::MakeID("ANIM");
constexpr uint32_t kAnimTestData = Chunky::MakeID("DATA");
constexpr uint32_t kAnimTestBounds = Chunky::MakeID("ANBV");

class AnimChunks : public chunktest::ModelChunkTest {
protected:
    // Reads an "ANIM" folder into the model, with an empty warehouse when
    // asked, so that the keys are really read.
    std::unique_ptr<AnimListEntry> Read(const chunktest::Bytes& bytes, const RenderModel& model)
    {
        // Stays null when ReadAnimFolder refuses the folder without throwing, so the tests check
        // the returned pointer before using it.
        std::unique_ptr<AnimListEntry> entry;
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { entry = ReadAnimFolder(chunky, model); });
        return entry;
    }
    void FreshWarehouse()
    {
        // The model goes before the warehouse because its anim list refers to resources kept
        // there. The new model has the same name and bones, but references taken from the old one
        // are no longer valid after this call.
        m_model.reset();
        Inv::Warehouse::Shutdown();
        Inv::Warehouse::Setup();
        m_model = MakeModel("soldier", {"hip", "head"});
    }
};

TEST_F(AnimChunks, WritesFixedBytesForASmallAnim)
{
    auto anim = chunktest::MakeKeyedAnim("walk", {"hip"}, 1);
    // Without rotation keys the channel has one position key and a rotation count of 0, so the
    // expected bytes cover both a filled and an empty key list.
    anim->SetBoneRotationKeys(0, nullptr);
    auto model = MakeModel("one", {"hip"});
    AddAnim(*model, std::move(anim));
    const chunktest::Bytes bytes =
        chunktest::Written([&](Chunky& chunky) { WriteAnimFolder(chunky, *model, model->GetAnimList()->GetEntry(0)); });

    chunktest::LeBytes data;
    // In order: 30 frames, a duration of 1.5, one bone channel named "hip", one position key (time
    // 0 at 1, 2, 3), no rotation keys and the channel's closing byte.
    data.U32(30).F32(1.5f).U32(1).Text("hip").U32(1).F32(0.0f).F32(1.0f).F32(2.0f).F32(3.0f).U32(0).U8(1);
    data.U32(0).U32(0); // no control channels, no camera channels
    chunktest::LeBytes expected;
    // The folder's size covers its whole child chunk: 20 bytes for four header words and the name
    // length, 4 for the name "walk", then the data. With 52 bytes of data that makes 76.
    expected.U32(0x464F4C44).U32(kAnimTestFolder).U32(3).U32(20 + 4 + static_cast<uint32_t>(data.bytes.size()));
    expected.Text("walk");
    expected.U32(0x44415441).U32(kAnimTestData).U32(2).U32(static_cast<uint32_t>(data.bytes.size())).Text("walk");
    expected.bytes.insert(expected.bytes.end(), data.bytes.begin(), data.bytes.end());
    EXPECT_EQ(bytes, expected.bytes);
}

TEST_F(AnimChunks, OwnAnimReadsBackWithEveryChannelKindAndBounds)
{
    auto anim = chunktest::MakeKeyedAnim("run", {"hip", "head"}, 3);
    // A null list is written as a count of 0 and has to come back as null.
    anim->SetBonePositionKeys(1, nullptr); // a channel without position keys
    anim->ResizeControlChannels(1);
    anim->SetControlChannelName(0, chunktest::Key("skin").value);
    auto scalars = AnimStaticNew<SmallScalarKeys>();
    scalars->PushBack(ScalarKey{0.0f, 0.25f});
    scalars->PushBack(ScalarKey{1.0f, 0.75f});
    // The last number in the descriptor is the parameter, which is read back as 3 below.
    anim->SetControlChannel(0, ControlDesc{0, 0, 2, 3}, std::move(scalars));
    anim->ResizeCameraChannels(1);
    anim->SetCameraChannelName(0, chunktest::Key("eyes").value);
    auto cameraKeys = AnimStaticNew<SmallPositionKeys>();
    cameraKeys->PushBack(PositionKey{0.5f, 4.0f, 5.0f, 6.0f});
    // The camera gets position keys only, so its rotation list must read back as null while the
    // position survives.
    anim->SetCameraPositionKeys(0, std::move(cameraKeys));
    AddAnim(*m_model, std::move(anim));
    // Bounds belong to the list entry and not to the anim, so they are set after AddAnim and
    // travel in a chunk of their own.
    m_model->GetAnimList()->GetEntry(0).SetBounds({-1.0f, 0.0f, -2.0f}, {1.0f, 3.0f, 2.0f});
    const chunktest::Bytes bytes = chunktest::Written(
        [&](Chunky& chunky) { WriteAnimFolder(chunky, *m_model, m_model->GetAnimList()->GetEntry(0)); });

    // The writing model registered "run" in the warehouse. If it were still there, the read would
    // return that anim by name and the checks below would say nothing about the stored keys.
    FreshWarehouse();
    const std::unique_ptr<AnimListEntry> entry = Read(bytes, *m_model);
    ASSERT_TRUE(entry);
    const Anim* read = entry->GetAnim();
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->GetName(), "run");
    EXPECT_EQ(read->GetFrameCount(), 30);
    EXPECT_FLOAT_EQ(read->GetDuration(), 1.5f);
    ASSERT_EQ(read->GetBoneChannelCount(), 2);
    EXPECT_EQ(read->GetBoneChannelName(1), chunktest::Key("head").value);
    ASSERT_TRUE(read->GetBonePositionKeys(0));
    EXPECT_EQ(read->GetBonePositionKeys(0)->size(), 3u);
    // The three keys are spread over normalised time, so the last one lies at 1.0 although the
    // duration is 1.5.
    EXPECT_FLOAT_EQ((*read->GetBonePositionKeys(0))[2].time, 1.0f);
    EXPECT_EQ(read->GetBonePositionKeys(1), nullptr) << "a count of 0 gives no list, not an empty one";
    EXPECT_EQ(read->GetBoneRotationKeys(1)->size(), 3u);
    ASSERT_EQ(read->GetControlChannelCount(), 1);
    EXPECT_EQ(read->GetControlDesc(0).parameter, 3);
    EXPECT_FLOAT_EQ((*read->GetControlKeys(0))[1].value, 0.75f);
    ASSERT_EQ(read->GetCameraChannelCount(), 1);
    EXPECT_FLOAT_EQ((*read->GetCameraPositionKeys(0))[0].z, 6.0f);
    EXPECT_EQ(read->GetCameraRotationKeys(0), nullptr);
    EXPECT_EQ(entry->GetControlCount(), 1);
    ASSERT_TRUE(entry->HasBounds());
    EXPECT_FLOAT_EQ(entry->GetBoundsMax().y, 3.0f);
    // A null source name marks an anim that belongs to the model itself; only a cross-reference
    // gives one.
    EXPECT_EQ(entry->GetSourceName(), nullptr);
}

TEST_F(AnimChunks, VersionOneDataHasNoCamerasAndBoundsBeforeDataAreSkipped)
{
    chunktest::ChunkMaker maker;
    Chunky& w = maker.Writer();
    ByteStreamAdapter& out = maker.Out();
    w.WriteFolderChunk(kAnimTestFolder, 3, "old");
    // The bounds come before the data, when the folder has not yet given an anim to attach them
    // to. The reader passes over them, and the entry ends up without bounds.
    w.WriteDataChunk(kAnimTestBounds, 1, "old");
    for (int i = 0; i < 6; ++i) out.Write(1.0f);
    w.PopChunk();
    w.WriteDataChunk(kAnimTestData, 1, "old");
    // The data holds 10 frames, a duration of 2, then two zero counts. Version 1 ends here, so a
    // reader that asked for a camera count as well would run off the end of the chunk.
    out.Write(int32_t{10});
    out.Write(2.0f);
    out.Write(int32_t{0}); // no bone channels
    out.Write(int32_t{0}); // no control channels, and nothing after them
    w.PopChunk();
    w.PopChunk();

    const std::unique_ptr<AnimListEntry> entry = Read(maker.GetBytes(), *m_model);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetAnim()->GetCameraChannelCount(), 0);
    EXPECT_EQ(entry->GetAnim()->GetBoneChannelCount(), 2) << "sized by the skeleton";
    EXPECT_FALSE(entry->HasBounds());
}

TEST_F(AnimChunks, AnimsAreSharedByName)
{
    auto first = chunktest::MakeKeyedAnim("idle", {"hip", "head"}, 2);
    // The address is taken before ownership moves on, so that the anim read later can be compared
    // with this very object.
    const Anim* held = first.get();
    AddAnim(*m_model, std::move(first));
    auto other = MakeModel("other", {"hip", "head"});
    auto second = chunktest::MakeKeyedAnim("idle", {"hip", "head"}, 5);
    // The frame count tells the two anims apart: 30 below means the registered one was returned,
    // and 99 would mean the stored one replaced it.
    second->SetFrameCount(99);
    const chunktest::Bytes bytes = chunktest::Written([&](Chunky& chunky) {
        AnimListEntry entry(2, 1, 0);
        // The second "idle" sits in a local resource and not in the warehouse, where the first
        // already holds the name. It exists only to be written out.
        Inv::Resource holder(std::move(second));
        entry.SetAnim(&holder);
        WriteAnimFolder(chunky, *other, entry);
        // The holder is declared after the entry and so is destroyed first. The entry must let go
        // of it here, or it would be left pointing at a dead resource.
        entry.SetAnim(nullptr);
    });
    const std::unique_ptr<AnimListEntry> entry = Read(bytes, *other);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetAnim(), held) << "the first anim registered under the name stands";
    EXPECT_EQ(entry->GetAnim()->GetFrameCount(), 30);
}

TEST_F(AnimChunks, CrossReferencesFindTheSourceModelsAnimOrFail)
{
    // The source lists the same two bones in the opposite order, so its channel order does not
    // match the borrowing model's bones.
    auto source = MakeModel("art/source", {"head", "hip"});
    auto borrowed = chunktest::MakeKeyedAnim("wave", {"head", "hip"}, 2);
    const Anim* wave = borrowed.get();
    // The anim is added while the source is still owned here; the next line hands the model to the
    // warehouse, where the reader finds it by name.
    AddAnim(*source, std::move(borrowed));
    Inv::Warehouse::Instance().AddResource(std::move(source), RenderModelTypeInfo::Instance());
    AddAnim(*m_model, chunktest::MakeKeyedAnim("local", {"hip", "head"}, 1));

    // Builds a folder whose only child names a model and then an anim. It contains no keys, so the
    // anim has to come from the named model.
    auto xref = [](const char* model, const char* anim) {
        return chunktest::Written([&](Chunky& chunky) {
            chunky.WriteFolderChunk(kAnimTestFolder, 3, anim);
            chunky.WriteDataChunk(Chunky::MakeID("XREF"), 1);
            chunky.GetAdapter().WriteString(model);
            chunky.GetAdapter().WriteString(anim);
            chunky.PopChunk();
            chunky.PopChunk();
        });
    };

    const std::unique_ptr<AnimListEntry> entry = Read(xref("art/source", "wave"), *m_model);
    ASSERT_TRUE(entry);
    // The entry shares the source model's anim object, and no copy is made.
    EXPECT_EQ(entry->GetAnim(), wave);
    EXPECT_STREQ(entry->GetSourceName(), "art/source");
    EXPECT_EQ(entry->GetBoneCount(), 2);

    struct Case {
        const char* name;
        const char* model;
        const char* anim;
        const char* warning;
    };
    // "local" is absent from art/source as well, so the first warning also shows that the model's
    // own list is checked before the source is searched.
    const Case kCases[] = {
        {"held locally", "art/source", "local",
         "'soldier': XRef'ed Anim 'local' is already present locally, resave the motion tree!"},
        {"missing in the source", "art/source", "jump",
         "'soldier': XRef'ed Anim 'jump' in model 'art/source' is missing!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case keeps one case's warning from satisfying the next.
        db::CaptureSink log;
        EXPECT_FALSE(Read(xref(c.model, c.anim), *m_model));
        EXPECT_TRUE(log.Contains(c.warning));
    }
}

TEST_F(AnimChunks, RefusesCountsTheChunkOrTheSkeletonCannotHold)
{
    struct Case {
        const char* name;
        int32_t bones;        // stored bone channel count
        int32_t positionKeys; // stored key count of channel 0
        bool throws;          // else: no entry
    };
    // The first case is well formed, since three channels really follow, and fails only against
    // the two-bone skeleton: it is reported and gives no entry. The others have counts that are
    // negative or larger than the remaining bytes could hold, and these throw.
    const Case kCases[] = {
        {"more bone channels than bones", 3, 0, false},
        {"negative bone channel count", -1, 0, true},
        {"bone channels past the chunk", 1000000, 0, true},
        {"keys past the chunk", 1, 1000000, true},
        {"negative key count", 1, -5, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        chunktest::ChunkMaker maker;
        Chunky& w = maker.Writer();
        ByteStreamAdapter& out = maker.Out();
        w.WriteFolderChunk(kAnimTestFolder, 3, "bad");
        w.WriteDataChunk(kAnimTestData, 2, "bad");
        out.Write(int32_t{1});
        out.Write(1.0f);
        out.Write(c.bones);
        // Three channels are written whatever count was stored above, so only the first case has a
        // count that agrees with its data. The key count under test goes into channel 0.
        for (int32_t i = 0; i < 3; ++i) {
            out.WriteString("hip");
            out.Write(i == 0 ? c.positionKeys : 0);
            out.Write(int32_t{0});
            out.Write(uint8_t{1});
        }
        out.Write(int32_t{0});
        out.Write(int32_t{0});
        w.PopChunk();
        w.PopChunk();
        db::CaptureSink log;
        if (c.throws) {
            EXPECT_THROW(Read(maker.GetBytes(), *m_model), Chunky::Exception);
        } else {
            EXPECT_FALSE(Read(maker.GetBytes(), *m_model));
            EXPECT_TRUE(log.Contains("'soldier': Anim 'bad' has 3 bone channels for 2 bones!"));
        }
        Inv::Resource* none = nullptr;
        // A refused anim must not stay registered. Anims are shared by name, so a later read of
        // "bad" would otherwise pick up the half-read one.
        EXPECT_FALSE(FindNamedAnim(none, "bad")) << "nothing registered";
    }
}

TEST_F(AnimChunks, OnlyCrossReferencedEntriesGoToTheBlueprint)
{
    AddAnim(*m_model, chunktest::MakeKeyedAnim("own", {"hip", "head"}, 1));
    // The third argument names the source model, and that is what sets this entry apart from "own"
    // when the blueprint is written.
    AddAnim(*m_model, chunktest::MakeKeyedAnim("lent", {"hip", "head"}, 1), "art/source");
    m_model->GetAnimList()->GetEntry(1).SetBounds({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    const chunktest::Bytes bytes =
        chunktest::Written([&](Chunky& chunky) { WriteCrossReferencedAnims(chunky, *m_model); });
    std::vector<std::string> seen;
    chunktest::ReadBytes(bytes, [&](Chunky& chunky) {
        Chunky::ChunkHeader header;
        while (chunky.PeekNextChunk(header)) {
            chunky.ReadFolderChunk(kAnimTestFolder, 3);
            Chunky::ChunkHeader child;
            // The children are not opened. Each peek moves on to the next chunk, which is what
            // ends this loop, and the folder's own name is added to show which anim the child
            // belongs to.
            while (chunky.PeekNextChunk(child))
                seen.push_back(Chunky::IDToString(child.GetID()) + ":" + header.GetName());
            chunky.PopChunk();
        }
    });
    // No DATA child appears: the keys stay with the source model, while the bounds are stored for
    // the borrowing one.
    EXPECT_EQ(seen, (std::vector<std::string>{"XREF:lent", "ANBV:lent"}));
}

} // namespace
