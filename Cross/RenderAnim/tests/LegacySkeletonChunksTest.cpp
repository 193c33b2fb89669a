// The legacy skeleton folder: old bone versions with their rest matrix,
// the bytes the writer makes, a round trip, and the files it refuses.
#include "Cross/RenderAnim/LegacySkeletonChunks.h"

#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Engine/File/ByteStream.h"
#include "math/Matrix43f.h"
#include "math/Quatf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using chunktest::Bytes;
using chunktest::LeBytes;

constexpr uint32_t kSkelTestSkel = Chunky::MakeID("SKEL");
constexpr uint32_t kSkelTestInfo = Chunky::MakeID("INFO");
constexpr uint32_t kSkelTestBone = Chunky::MakeID("BONE");

// A "SKEL" folder with the count and the bones written by `bones`.
Bytes SkeletonFolder(int32_t count, const std::function<void(Chunky&, ByteStreamAdapter&)>& bones)
{
    // The count is written as given and not compared with what `bones` writes, so a test can make
    // the two disagree. `bones` runs while the folder is still open, and the last PopChunk()
    // closes it.
    return chunktest::Written([&](Chunky& w) {
        w.WriteFolderChunk(kSkelTestSkel, 3);
        w.WriteDataChunk(kSkelTestInfo, 1);
        w.GetAdapter().Write(count);
        w.PopChunk();
        bones(w, w.GetAdapter());
        w.PopChunk();
    });
}

// An old "BONE" of `version` carrying the rest matrix, with every skipped
// field of that version set to a value a reader must not take.
void WriteOldBone(Chunky& w, ByteStreamAdapter& out, uint32_t version, const char* name, int32_t parent,
                  const Math::Matrix43f& rest)
{
    w.WriteDataChunk(kSkelTestBone, version, name);
    out.Write(parent);
    // Version 1 has four filler words here, the later ones a single word. With the fields below,
    // the data comes to 96 bytes for version 1, 84 for version 2, 80 for version 3 and 56 for
    // version 4.
    for (int i = 0; i < (version == 1 ? 4 : 1); ++i) out.Write(uint32_t{0xDEADBEEF});
    // Row by row, with the translation as the fourth row.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.Write(rest.m[r][c]);
    if (version <= 3)
        for (int i = 0; i < 6; ++i) out.Write(77.0f);
    if (version <= 2) out.Write(uint32_t{0xDEADBEEF});
    w.PopChunk();
}

// An exception from ReadSkeleton() passes through to the caller, which RefusesBrokenSkeletons
// relies on; the check for leftovers is then skipped.
std::unique_ptr<BoneList> ReadBack(const Bytes& bytes)
{
    std::unique_ptr<BoneList> bones;
    chunktest::ReadBytes(bytes, [&](Chunky& r) {
        bones = ReadSkeleton(r);
        // The folder is left whole: nothing of it remains at this level.
        Chunky::ChunkHeader next;
        EXPECT_FALSE(r.PeekNextChunk(next));
    });
    return bones;
}

// q and -q are the same turn.
void ExpectSameTurn(const Math::Quatf& got, const Math::Quatf& want)
{
    // For unit quaternions the dot product is 1 for equal values and -1 for negated ones: (0, 0,
    // h, -h) against (0, 0, -h, h), with h the root of a half, gives -0.5 - 0.5 = -1.
    const float dot = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << got.x << " " << got.y << " " << got.z << " " << got.w;
}

class LegacySkeletonChunksTest : public ::testing::Test {
protected:
    void SetUp() override { db::SetFatalThrows(true); }
};

// Seven matrices go through four versions, 28 small skeletons in total, so a skipped field of the
// wrong size shows up as a wrong matrix.
TEST_F(LegacySkeletonChunksTest, OldBonesTurnTheirRestMatrixIntoAQuaternion)
{
    // Sine and cosine of 45 degrees, the half angle of a 90 degree turn.
    const float h = std::sqrt(0.5f);
    struct Row {
        const char* what;
        Math::Matrix43f rest;
        Math::Quatf turn;
    };
    // The half turns have a matrix trace of -1, so w = sqrt(1 + trace) / 2 is 0 and cannot be
    // divided by; a conversion has to start from x, y or z instead. The x, y and z rows make each
    // of these the only non-zero part in turn, and the xy row makes two of them equal.
    const Row rows[] = {
        {"identity", Math::Matrix43f(), Math::Quatf()},
        // +90 degrees about y: x goes to -z, z to x.
        {"y 90", Math::Matrix43f({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 2, 3}), Math::Quatf(0, h, 0, h)},
        {"x 180", Math::Matrix43f({1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}), Math::Quatf(1, 0, 0, 0)},
        {"y 180", Math::Matrix43f({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}), Math::Quatf(0, 1, 0, 0)},
        {"z 180", Math::Matrix43f({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}), Math::Quatf(0, 0, 1, 0)},
        // 180 degrees about (1, 1, 0): x and y swap, z flips; w is 0.
        {"xy 180", Math::Matrix43f({0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {-4, 0, 0.5f}), Math::Quatf(h, h, 0, 0)},
        {"z -90", Math::Matrix43f({0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}), Math::Quatf(0, 0, -h, h)},
    };
    for (uint32_t version = 1; version <= 4; ++version) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + " v" + std::to_string(version));
            const Bytes bytes = SkeletonFolder(
                1, [&](Chunky& w, ByteStreamAdapter& out) { WriteOldBone(w, out, version, "root", -1, row.rest); });
            std::unique_ptr<BoneList> bones = ReadBack(bytes);
            ASSERT_EQ(bones->GetCount(), 1);
            EXPECT_EQ(bones->GetNameKey(0), chunktest::Key("root").value);
            EXPECT_EQ(bones->GetParent(0), -1);
            ExpectSameTurn(bones->GetOrientation(0), row.turn);
            // Compared exactly, since the translation needs no conversion. The turn, and the
            // matrix rebuilt from it, get a tolerance for rounding.
            EXPECT_EQ(bones->GetPosition(0), row.rest.GetTranslation());
            // A root's bind transform is its rest matrix.
            const Math::Matrix43f& bind = bones->GetBindTransform(0);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(bind.m[r][c], row.rest.m[r][c], 1e-5f);
        }
    }
}

TEST_F(LegacySkeletonChunksTest, WritesVersionFiveBonesByteForByte)
{
    BoneList bones(1);
    bones.SetNameKey(0, chunktest::Key("hip").value);
    bones.SetPosition(0, {1.0f, 2.0f, 3.0f});
    // Not of unit length (0.25 + 0.5625 = 0.8125), so a writer that normalised it would change the
    // bytes.
    bones.SetOrientation(0, Math::Quatf(0.0f, 0.5f, 0.0f, 0.75f));
    const Bytes written = chunktest::Written([&](Chunky& w) { WriteSkeleton(w, bones); });

    LeBytes want;
    // The folder's size counts its two chunks together with their headers of five words: 20 + 4
    // for INFO and 20 + 3 + 32 for BONE, where 3 is its name. A chunk's own size leaves out header
    // and name.
    want.U32(Chunky::MakeID("FOLD")).U32(kSkelTestSkel).U32(3).U32(24 + 55).U32(0);
    want.U32(Chunky::MakeID("DATA")).U32(kSkelTestInfo).U32(1).U32(4).U32(0).U32(1);
    // The 32 bytes are the parent, three position floats and four quaternion floats: 4 + 12 + 16.
    want.U32(Chunky::MakeID("DATA")).U32(kSkelTestBone).U32(5).U32(32).U32(3).U8('h').U8('i').U8('p');
    // The parent was not set above and comes out as -1, a root.
    want.U32(0xFFFFFFFFu).F32(1.0f).F32(2.0f).F32(3.0f).F32(0.0f).F32(0.5f).F32(0.0f).F32(0.75f);
    EXPECT_EQ(written, want.bytes);
}

TEST_F(LegacySkeletonChunksTest, WrittenSkeletonReadsBackTheSame)
{
    BoneList bones(3);
    const char* names[] = {"root", "spine", "head"};
    for (int32_t b = 0; b < 3; ++b) {
        bones.SetNameKey(b, chunktest::Key(names[b]).value);
        bones.SetPosition(b, {0.0f, 1.0f + static_cast<float>(b), 0.5f});
    }
    // With the middle bone turned, the head's bind transform depends on its parent's turn as well
    // as on its position.
    bones.SetOrientation(1, Math::Quatf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    bones.SetParent(1, 0);
    bones.SetParent(2, 1);
    // Bind transforms are not stored in the file, so these must be up to date before the reader's
    // own are compared with them.
    bones.ComputeBindTransforms();

    std::unique_ptr<BoneList> back = ReadBack(chunktest::Written([&](Chunky& w) { WriteSkeleton(w, bones); }));
    ASSERT_EQ(back->GetCount(), 3);
    for (int32_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(names[b]);
        // Exact equality holds from here on because version 5 stores the quaternion itself and no
        // conversion rounds it.
        EXPECT_EQ(back->GetNameKey(b), bones.GetNameKey(b));
        EXPECT_EQ(back->GetParent(b), bones.GetParent(b));
        EXPECT_EQ(back->GetPosition(b), bones.GetPosition(b));
        EXPECT_EQ(back->GetOrientation(b), bones.GetOrientation(b));
        EXPECT_EQ(back->GetBindTransform(b), bones.GetBindTransform(b));
        EXPECT_EQ(back->GetInverseBindTransform(b), bones.GetInverseBindTransform(b));
    }

    // No bones: an empty skeleton.
    std::unique_ptr<BoneList> none = ReadBack(chunktest::Written([](Chunky& w) { WriteSkeleton(w, BoneList()); }));
    // A count of 0 is valid and needs no BONE chunk.
    EXPECT_EQ(none->GetCount(), 0);
}

TEST_F(LegacySkeletonChunksTest, RefusesBrokenSkeletons)
{
    // Makes a writer for one well-formed version 5 bone at the origin without a turn (the last
    // float, w, is 1), so only its parent can be wrong. The parent is captured by value because
    // the returned writer outlives this call.
    const auto bone = [](int32_t parent) {
        return [parent](Chunky& w, ByteStreamAdapter& out) {
            w.WriteDataChunk(kSkelTestBone, 5, "b");
            out.Write(parent);
            for (int i = 0; i < 7; ++i) out.Write(i == 6 ? 1.0f : 0.0f);
            w.PopChunk();
        };
    };
    struct Row {
        const char* what;
        Bytes bytes;
        const char* reason; // part of the message; null: the stream's own
    };
    // A parent is valid when it is -1 or the index of another bone in the list. With a count of 1
    // the only index is 0, so 1 is past the end and 0 is the bone itself.
    const Row rows[] = {
        {"negative count", SkeletonFolder(-1, [](Chunky&, ByteStreamAdapter&) {}), "bad bone count -1"},
        // Refused before two billion bones are made.
        {"count past the folder", SkeletonFolder(0x7FFFFFFF, bone(-1)), "bone count past the skeleton"},
        {"fewer bones than counted",
         SkeletonFolder(2,
                        [&](Chunky& w, ByteStreamAdapter& out) {
                            // The padding makes the folder big enough for two bones of this size
                            // (53 + 84 bytes against 2 * 53), so the count is let through and the
                            // read fails on the missing second BONE.
                            bone(-1)(w, out);
                            w.WriteDataChunk(Chunky::MakeID("PAD "), 1);
                            for (int i = 0; i < 16; ++i) out.Write(uint32_t{0});
                            w.PopChunk();
                        }),
         "'BONE' not found"},
        {"parent past the list", SkeletonFolder(1, bone(1)), "bad parent 1"},
        {"parent below -1", SkeletonFolder(1, bone(-2)), "bad parent -2"},
        {"own parent", SkeletonFolder(1, bone(0)), "bad parent 0"},
        {"parents loop",
         SkeletonFolder(2,
                        [&](Chunky& w, ByteStreamAdapter& out) {
                            // Bone 0 names bone 1 and bone 1 names bone 0. Both indices are in
                            // range and neither bone names itself, so the loop shows only when the
                            // parents are followed.
                            bone(1)(w, out);
                            bone(0)(w, out);
                        }),
         "parents loop"},
        {"truncated bone",
         SkeletonFolder(1,
                        [](Chunky& w, ByteStreamAdapter& out) {
                            // Version 4 needs 56 bytes: the parent, one skipped word and twelve
                            // floats. Only 52 are written, so the last read runs out of data and
                            // the stream throws.
                            w.WriteDataChunk(kSkelTestBone, 4, "b");
                            out.Write(int32_t{-1});
                            for (int i = 0; i < 12; ++i) out.Write(1.0f);
                            w.PopChunk();
                        }),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        try {
            ReadBack(row.bytes);
            // Reached only when the broken skeleton was accepted.
            ADD_FAILURE() << "read";
        } catch (const Chunky::Exception& e) {
            // The exception's type is part of the test: a row with a reason must fail in the chunk
            // reader, a row without one in the stream.
            ASSERT_NE(row.reason, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
        } catch (const ByteStream::Exception& e) {
            EXPECT_EQ(row.reason, nullptr) << e.what();
        }
    }
}

TEST_F(LegacySkeletonChunksTest, ParentAfterItsChildStillBindsParentFirst)
{
    const Bytes bytes = SkeletonFolder(2, [](Chunky& w, ByteStreamAdapter& out) {
        w.WriteDataChunk(kSkelTestBone, 5, "child");
        out.Write(int32_t{1});
        // Three position floats, then the quaternion with w last.
        for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}) out.Write(v);
        w.PopChunk();
        w.WriteDataChunk(kSkelTestBone, 5, "root");
        out.Write(int32_t{-1});
        for (float v : {0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f}) out.Write(v);
        w.PopChunk();
    });
    std::unique_ptr<BoneList> bones = ReadBack(bytes);
    ASSERT_EQ(bones->GetCount(), 2);
    // The root's (0, 0, 2) plus the child's (0, 1, 0). Plain list order would use the root's
    // transform before it had been computed.
    EXPECT_EQ(bones->GetBindTransform(0).GetTranslation(), Math::Vector3f(0.0f, 1.0f, 2.0f));
}

} // namespace
