// The legacy "ANIM" folder: old timing records, channel flags and offsets,
// channels the model lacks, cross-references and their refused names, the
// bytes of a timing record and a whole anim written and read back.
#include "Cross/RenderAnim/LegacyAnimChunks.h"

#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using chunktest::Bytes;
using chunktest::LeBytes;

// Nesting used below: an ANIM folder holds either a DATA folder or an XREF chunk. DATA holds the
// INFO timing record and then the BANM bone channels and CANM control channels.
constexpr uint32_t kLegacyTestAnim = Chunky::MakeID("ANIM");
constexpr uint32_t kLegacyTestData = Chunky::MakeID("DATA");
constexpr uint32_t kLegacyTestInfo = Chunky::MakeID("INFO");
constexpr uint32_t kLegacyTestBanm = Chunky::MakeID("BANM");
constexpr uint32_t kLegacyTestCanm = Chunky::MakeID("CANM");
constexpr uint32_t kLegacyTestXref = Chunky::MakeID("XREF");

// Adds the writing and reading of one ANIM folder to the base fixture, whose m_model is the model
// 'soldier' with the bones hip (0) and head (1). Those indices are the channel numbers in the
// tests below.
class LegacyAnimChunks : public chunktest::ModelChunkTest {
protected:
    // Gives a null entry when the folder brings no anim of its own, and lets Chunky::Exception
    // through for damaged data. Anims still held by a registered model outlast the flush: the
    // cross-reference test gets the very same anim back after it.
    std::unique_ptr<AnimListEntry> Read(const Bytes& bytes)
    {
        // Anims are shared by name: an earlier row's anim must not stand in.
        Inv::Warehouse::Instance().Flush(AnimTypeInfo::Instance());
        std::unique_ptr<AnimListEntry> entry;
        chunktest::ReadBytes(bytes, [&](Chunky& chunky) { entry = ReadLegacyAnim(chunky, *m_model); });
        return entry;
    }
    // Dereferences the entry without a test, so callers assert that it is there first.
    const Anim& AnimOf(const std::unique_ptr<AnimListEntry>& entry) { return *entry->GetAnim(); }

    // "ANIM" > "DATA" of that name, with "INFO" v5 and what `channels` writes.
    static Bytes DataAnim(const std::function<void(Chunky&, ByteStreamAdapter&)>& channels, const char* name = "walk")
    {
        // The first PopChunk closes INFO, the last two close DATA and ANIM. The callback runs
        // between them and must close each chunk it opens, or the folders would be closed at the
        // wrong level. The timing is 30 frames in 1 second.
        return chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(kLegacyTestAnim, 2, name);
            w.WriteFolderChunk(kLegacyTestData, 3, name);
            w.WriteDataChunk(kLegacyTestInfo, 5);
            w.GetAdapter().Write(int32_t{30});
            w.GetAdapter().Write(1.0f);
            w.PopChunk();
            channels(w, w.GetAdapter());
            w.PopChunk();
            w.PopChunk();
        });
    }
    static Bytes Xref(uint32_t version, const char* source, const char* anim)
    {
        // The payload is two strings, the source model and then the anim. The version decides how
        // the reader treats the first one.
        return chunktest::Written([&](Chunky& w) {
            w.WriteFolderChunk(kLegacyTestAnim, 2, anim);
            w.WriteDataChunk(kLegacyTestXref, version);
            w.GetAdapter().WriteString(source);
            w.GetAdapter().WriteString(anim);
            w.PopChunk();
            w.PopChunk();
        });
    }
};

TEST_F(LegacyAnimChunks, OldTimingRecordsGiveFramesAndDuration)
{
    struct Row {
        uint32_t version;
        int32_t frames;
        float seconds;
    };
    // Versions 1 to 4 store a first frame, a last frame and a rate: 0 to 29 is 29 - 0 + 1 = 30
    // frames, and 30 frames at 30 a second last 1 second. Version 5 stores the frame count and the
    // seconds directly.
    const Row rows[] = {{1, 30, 1.0f}, {2, 30, 1.0f}, {3, 30, 1.0f}, {4, 30, 1.0f}, {5, 12, 0.4f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        const Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteDataChunk(kLegacyTestInfo, row.version);
            ByteStreamAdapter& out = w.GetAdapter();
            if (row.version == 5) {
                out.Write(int32_t{12});
                out.Write(0.4f);
            } else {
                // Version 1 has one more integer in front. If it were not passed over, -7 would be
                // taken as the first frame.
                if (row.version == 1) out.Write(int32_t{-7});
                out.Write(int32_t{0});
                out.Write(int32_t{29});
                out.Write(30.0f);
                // Older records carry unused floats after the rate: 13 in versions 1 and 2, 12 in
                // version 3, none in version 4. The value 99 would stand out if it were read as
                // timing.
                const int skipped = row.version <= 2 ? 13 : row.version == 3 ? 12 : 0;
                for (int i = 0; i < skipped; ++i) out.Write(99.0f);
            }
            w.PopChunk();
        });
        Anim anim;
        chunktest::ReadBytes(bytes, [&](Chunky& r) {
            ReadLegacyAnimInfo(r, anim);
            // The record was read to its end.
            Chunky::ChunkHeader next;
            EXPECT_FALSE(r.PeekNextChunk(next));
        });
        EXPECT_EQ(anim.GetFrameCount(), row.frames);
        EXPECT_FLOAT_EQ(anim.GetDuration(), row.seconds);
    }
}

TEST_F(LegacyAnimChunks, WritesTheTimingRecordByteForByte)
{
    Anim anim;
    anim.SetFrameCount(30);
    anim.SetDuration(1.5f);
    LeBytes want;
    // Five 32-bit words of chunk header, then the payload. The 8 is the payload size: a 4-byte
    // frame count and a 4-byte duration.
    want.U32(Chunky::MakeID("DATA")).U32(kLegacyTestInfo).U32(5).U32(8).U32(0).U32(30).F32(1.5f);
    EXPECT_EQ(chunktest::Written([&](Chunky& w) { WriteLegacyAnimInfo(w, anim); }), want.bytes);
}

TEST_F(LegacyAnimChunks, BoneChannelsTakeTheirFlagAndDropBonesTheSkeletonLacks)
{
    // Builds a channel with one position key at time 0 and position 1, 2, 3. The rotation key
    // count is negative, which has to read as no keys and not as a huge unsigned count.
    const auto banm = [](uint32_t version, const char* bone, int32_t flag) {
        return [=](Chunky& w, ByteStreamAdapter& out) {
            w.WriteDataChunk(kLegacyTestBanm, version, bone);
            out.Write(int32_t{1});
            for (float v : {0.0f, 1.0f, 2.0f, 3.0f}) out.Write(v);
            out.Write(int32_t{-3}); // no rotation keys
            // The active flag is a 32-bit integer in version 1 and a single byte from version 2.
            // Reading the wrong width would run past the chunk or leave bytes behind.
            if (version == 1)
                out.Write(flag);
            else
                out.Write(static_cast<uint8_t>(flag));
            w.PopChunk();
        };
    };
    struct Row {
        const char* what;
        uint32_t version;
        int32_t flag;
        uint8_t active;
    };
    // Flag 5 comes back as 1: what is kept is whether the flag was set, not its value.
    const Row rows[] = {{"v1 flag 5", 1, 5, 1}, {"v1 flag 0", 1, 0, 0}, {"v2 flag 1", 2, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto entry = Read(DataAnim(banm(row.version, "head", row.flag)));
        ASSERT_TRUE(entry);
        const Anim& anim = AnimOf(entry);
        // There are as many channels as the skeleton has bones, although the file stores one.
        // Channel 1 is head.
        ASSERT_EQ(anim.GetBoneChannelCount(), 2);
        EXPECT_EQ(anim.GetBoneChannelActive(1), row.active);
        ASSERT_NE(anim.GetBonePositionKeys(1), nullptr);
        // The first float of a key is its time, so x is the second one written.
        EXPECT_EQ((*anim.GetBonePositionKeys(1))[0].x, 1.0f);
        EXPECT_EQ(anim.GetBoneRotationKeys(1), nullptr);
        // The bone without a chunk keeps an inactive channel.
        EXPECT_EQ(anim.GetBoneChannelActive(0), 0);
    }

    // A bone the skeleton lacks has no channel: dropped, never written at -1.
    db::CaptureSink log;
    // The anim is named 'tail' here too, hence the same name twice in the warning.
    const auto entry = Read(DataAnim(banm(2, "tail", 1), "tail"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(AnimOf(entry).GetBonePositionKeys(0), nullptr);
    EXPECT_EQ(AnimOf(entry).GetBonePositionKeys(1), nullptr);
    EXPECT_TRUE(log.Contains("Could not find bone 'tail' in model 'soldier' for animation 'tail'"));
}

TEST_F(LegacyAnimChunks, ControlChannelsOffsetOldParametersAndNeedTheirShader)
{
    // Keys are pairs of time and value, so the four floats are 0.25 at time 0 and 0.5 at time 1.
    const auto canm = [](uint32_t version, int32_t kind, const char* name) {
        return [=](Chunky& w, ByteStreamAdapter& out) {
            w.WriteDataChunk(kLegacyTestCanm, version, name);
            out.Write(kind);
            out.Write(int32_t{0}); // texture channel
            out.Write(int32_t{0}); // parameter
            out.Write(int32_t{2});
            for (float v : {0.0f, 0.25f, 1.0f, 0.5f}) out.Write(v);
            w.PopChunk();
        };
    };
    struct Row {
        const char* what;
        uint32_t version;
        float first, second;
    };
    // Version 1 values are stored one lower than they are used: 0.25 reads as 1.25 and 0.5 as 1.5.
    // From version 2 they are taken as they are.
    const Row rows[] = {{"v1 adds one", 1, 1.25f, 1.5f}, {"v2 keeps", 2, 0.25f, 0.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto entry = Read(DataAnim(canm(row.version, 1, "glow")));
        ASSERT_TRUE(entry);
        const Anim& anim = AnimOf(entry);
        ASSERT_EQ(anim.GetControlChannelCount(), 1);
        EXPECT_EQ(anim.GetControlChannelName(0), chunktest::Key("glow").value);
        ASSERT_NE(anim.GetControlKeys(0), nullptr);
        EXPECT_EQ((*anim.GetControlKeys(0))[0].value, row.first);
        EXPECT_EQ((*anim.GetControlKeys(0))[1].value, row.second);
    }

    db::CaptureSink log;
    // Kind 0 names a shader of the model. 'paint' is not one, so the channel is dropped with a
    // warning and the rest of the anim is kept. The 'glow' channel above has kind 1 and needs no
    // shader.
    const auto entry = Read(DataAnim(canm(2, 0, "paint")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(AnimOf(entry).GetControlChannelCount(), 0);
    EXPECT_TRUE(log.Contains("Could not find shader 'paint' in model 'soldier' for animation 'walk'"));
}

TEST_F(LegacyAnimChunks, CrossReferencesKeepFolderAndFileAndRefuseOtherRoots)
{
    auto source = MakeModel("art/source", {"head", "hip"});
    auto borrowed = chunktest::MakeKeyedAnim("wave", {"head", "hip"}, 2);
    // Taken before the move below. The pointer stays good because the source model keeps the anim,
    // and the model itself goes to the warehouse.
    const Anim* wave = borrowed.get();
    AddAnim(*source, std::move(borrowed));
    Inv::Warehouse::Instance().AddResource(std::move(source), RenderModelTypeInfo::Instance());

    // Version 1 stored the alias and extension; only folder and file stay.
    for (const Bytes& bytes : {Xref(1, "DATA:art/source.sgm", "wave"), Xref(3, "art/source", "wave")}) {
        const auto entry = Read(bytes);
        ASSERT_TRUE(entry);
        // The entry shares the source model's anim; a copy would have another address.
        EXPECT_EQ(entry->GetAnim(), wave);
        EXPECT_STREQ(entry->GetSourceName(), "art/source");
    }

    // A missing anim gets an empty stand-in, still marked as referenced.
    {
        db::CaptureSink log;
        const auto entry = Read(Xref(3, "art/source", "jump"));
        ASSERT_TRUE(entry);
        EXPECT_STREQ(entry->GetAnim()->GetName(), "jump");
        EXPECT_EQ(entry->GetAnim()->GetBoneChannelCount(), 2);
        EXPECT_STREQ(entry->GetSourceName(), "art/source");
        EXPECT_TRUE(log.Contains("'soldier': XRef'ed Anim 'jump' in model 'art/source' is missing!"));
    }

    // Held locally: no entry.
    AddAnim(*m_model, chunktest::MakeKeyedAnim("local", {"hip", "head"}, 1));
    {
        db::CaptureSink log;
        // An anim that the model already has wins over the reference, and the caller must cope
        // with a null entry.
        EXPECT_FALSE(Read(Xref(3, "art/source", "local")));
        EXPECT_TRUE(
            log.Contains("'soldier': XRef'ed Anim 'local' is already present locally, resave the motion tree!"));
    }

    // Only plain names under the data roots are looked up.
    for (const char* bad : {"DATA:art/source", "/etc/source", "\\art\\source", "art/../../source", "C:source"}) {
        SCOPED_TRACE(bad);
        // The version 3 name is taken as written, so the alias that version 1 allows is refused
        // here, as are rooted names, drive letters and steps upwards.
        EXPECT_THROW(Read(Xref(3, bad, "wave")), Chunky::Exception);
    }
    // Stripping the alias does not bypass the check: what is left, ../source, still climbs out of
    // the root.
    EXPECT_THROW(Read(Xref(1, "DATA:../source.sgm", "wave")), Chunky::Exception);
}

TEST_F(LegacyAnimChunks, AnimOfASkeletalModelReadsBackWhole)
{
    // Three keys a bone channel. One control channel and one camera channel are added below, so
    // the folder holds all three channel kinds.
    auto anim = chunktest::MakeKeyedAnim("walk", {"hip", "head"}, 3);
    anim->ResizeControlChannels(1);
    anim->SetControlChannelName(0, chunktest::Key("glow").value);
    auto scalars = AnimStaticNew<SmallScalarKeys>();
    scalars->Resize(1);
    (*scalars)[0] = ScalarKey{0.5f, 0.75f};
    ControlDesc desc;
    // Distinct values for kind, texture channel and parameter, so that two swapped fields would
    // show after the reading.
    desc.kind = 1;
    desc.textureChannel = 2;
    desc.parameter = 3;
    anim->SetControlChannel(0, desc, std::move(scalars));
    anim->ResizeCameraChannels(1);
    anim->SetCameraChannelName(0, chunktest::Key("eyes").value);
    auto camera = AnimStaticNew<SmallPositionKeys>();
    camera->Resize(1);
    (*camera)[0] = PositionKey{0.0f, 4.0f, 5.0f, 6.0f};
    // The camera gets position keys and no rotation keys; the absent track must come back as null,
    // not as an empty one.
    anim->SetCameraPositionKeys(0, std::move(camera));
    const int32_t index = AddAnim(*m_model, std::move(anim));
    // A reference into the list: it is used for the writing and must not be touched after
    // RemoveEntry.
    AnimListEntry& entry = m_model->GetAnimList()->GetEntry(index);
    entry.SetBounds({-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f});

    const Bytes bytes = chunktest::Written([&](Chunky& w) { WriteLegacyAnim(w, *m_model, entry); });
    // The extra reference keeps the holder alive while the entry gives up its own, and Release
    // then returns it. With the entry gone and the warehouse flushed by Read, the anim that comes
    // back has to be built from the bytes.
    Inv::Resource* keep = entry.GetAnimHolder();
    keep->AddRef();
    m_model->GetAnimList()->RemoveEntry(index);
    keep->Release();
    // A fresh list, so the model starts the reading without entries.
    m_model->SetAnimList(std::make_unique<AnimListGeneric>(*m_model));

    const auto back = Read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(dynamic_cast<AnimListGeneric*>(m_model->GetAnimList())->GetDataVersion(), 3);
    const Anim& a = AnimOf(back);
    EXPECT_STREQ(a.GetName(), "walk");
    EXPECT_EQ(a.GetFrameCount(), 30);
    EXPECT_EQ(a.GetDuration(), 1.5f);
    ASSERT_EQ(a.GetBoneChannelCount(), 2);
    for (int32_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        // Channel b must belong to bone b of the skeleton, whatever order the chunks had.
        EXPECT_EQ(a.GetBoneChannelName(b), m_model->GetSkeleton()->GetNameKey(b));
        EXPECT_EQ(a.GetBoneChannelActive(b), 1);
        ASSERT_NE(a.GetBonePositionKeys(b), nullptr);
        ASSERT_EQ(a.GetBonePositionKeys(b)->size(), 3u);
        // The keys of channel b have x = 1 + b, that is 1 for hip and 2 for head, so exchanged
        // channels would be noticed.
        EXPECT_EQ((*a.GetBonePositionKeys(b))[2].x, 1.0f + static_cast<float>(b));
        ASSERT_NE(a.GetBoneRotationKeys(b), nullptr);
        EXPECT_EQ(a.GetBoneRotationKeys(b)->size(), 3u);
    }
    ASSERT_EQ(a.GetControlChannelCount(), 1);
    EXPECT_EQ(a.GetControlDesc(0).textureChannel, 2);
    EXPECT_EQ(a.GetControlDesc(0).parameter, 3);
    EXPECT_EQ((*a.GetControlKeys(0))[0].value, 0.75f);
    ASSERT_EQ(a.GetCameraChannelCount(), 1);
    EXPECT_EQ((*a.GetCameraPositionKeys(0))[0].z, 6.0f);
    EXPECT_EQ(a.GetCameraRotationKeys(0), nullptr);
    ASSERT_TRUE(back->HasBounds());
    EXPECT_EQ(back->GetBoundsMax().y, 2.0f);
}

TEST_F(LegacyAnimChunks, RefusesWhatTheChunksCannotHold)
{
    // Only bounds: no entry.
    EXPECT_FALSE(Read(chunktest::Written([](Chunky& w) {
        w.WriteFolderChunk(kLegacyTestAnim, 2, "walk");
        w.WriteDataChunk(Chunky::MakeID("ANBV"), 1, "walk");
        for (int i = 0; i < 6; ++i) w.GetAdapter().Write(0.0f);
        w.PopChunk();
        w.PopChunk();
    })));

    // A key count past the chunk is refused before the keys are made.
    EXPECT_THROW(Read(DataAnim([](Chunky& w, ByteStreamAdapter& out) {
                     w.WriteDataChunk(kLegacyTestBanm, 2, "hip");
                     // Announces 30000 keys, but just one float follows. Making room first would
                     // let a few bytes demand a large allocation.
                     out.Write(int32_t{30000});
                     out.Write(0.0f);
                     w.PopChunk();
                 })),
                 Chunky::Exception);
    // A frame rate that is no rate.
    EXPECT_THROW(Read(chunktest::Written([](Chunky& w) {
                     w.WriteFolderChunk(kLegacyTestAnim, 2, "walk");
                     w.WriteFolderChunk(kLegacyTestData, 3, "walk");
                     w.WriteDataChunk(kLegacyTestInfo, 4);
                     w.GetAdapter().Write(int32_t{0});
                     w.GetAdapter().Write(int32_t{29});
                     // A version 4 duration is the frame count divided by this rate, and 30 / 0
                     // has no usable result.
                     w.GetAdapter().Write(0.0f);
                     w.PopChunk();
                     w.PopChunk();
                     w.PopChunk();
                 })),
                 Chunky::Exception);
}

} // namespace
