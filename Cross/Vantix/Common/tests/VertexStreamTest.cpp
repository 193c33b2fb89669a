// Vertex formats, the memory vertex set and the attribute copies between
// packed arrays and interleaved streams.
#include "Cross/Vantix/Common/MemoryVertexSet.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Sets one bit per listed component, so {0, 1, 5} gives 1 + 2 + 32 = 0x23. The order of the list
// does not matter, and a repeated index changes nothing.
uint32_t Format(std::initializer_list<int> components)
{
    uint32_t f = 0;
    for (int c : components) f |= 1u << c;
    return f;
}

// A vertex set that reports a wider stride than its data uses, and counts
// its locks.
class WideStrideSet : public vx::MemoryVertexSet {
public:
    int locks = 0;
    // Deliberately not a multiple of four, so a copy that trusts it unrounded lands on different
    // bytes from one that steps whole words.
    int32_t reportedStride = 30;
    void* Lock(int32_t component, int32_t* vertexSize, int32_t first, int32_t count) override
    {
        // Counted before the base class decides, so refused locks count too. A total of 0
        // therefore means that Lock was not even tried.
        ++locks;
        void* p = MemoryVertexSet::Lock(component, vertexSize, first, count);
        // A refused lock keeps the size the base class wrote; only a successful one reports the
        // false stride.
        if (p && vertexSize) *vertexSize = reportedStride;
        return p;
    }
};

} // namespace

TEST(VertexFormat, SizesAndOffsets)
{
    struct Case {
        const char* what;
        uint32_t format;
        int32_t size;
        int component;
        int32_t offset;
    };
    // Component 1 brings four bytes of padding with it: in {0, 1, 5} the position ends at 12 but
    // component 1 starts at 16, fills 16 bytes, and component 5 follows at 32, making 40. Without
    // component 1 the parts are packed tight. With all nine bits set the size is 84, and the last
    // 8-byte component starts at 76.
    const Case cases[] = {
        {"model vertex: component 1", Format({0, 1, 5}), 40, 1, 16},
        {"model vertex: component 5", Format({0, 1, 5}), 40, 5, 32},
        {"position only", Format({0}), 12, 0, 0},
        {"normal after position", Format({0, 2}), 24, 2, 12},
        {"no component 1, no gap", Format({0, 3, 4}), 20, 4, 16},
        {"every component", 0x1FF, 12 + 16 + 4 + 12 + 4 + 4 + 8 * 4, 8, 12 + 16 + 4 + 12 + 4 + 4 + 8 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vx::VertexSize(c.format), c.size);
        EXPECT_EQ(vx::VertexComponentOffset(c.format, c.component), c.offset);
    }
    // The larger side decides the count: 256, 128, 64, 32, 16, 8, 4, 2, 1 is nine levels, although
    // the side of 64 reaches 1 after seven.
    EXPECT_EQ(vx::TextureLevelCount(256, 64, true), 9);
    EXPECT_EQ(vx::TextureLevelCount(256, 64, false), 1);
    EXPECT_EQ(vx::TextureLevelCount(1, 1, true), 1);
}

TEST(MemoryVertexSet, CreateLockAndRanges)
{
    vx::MemoryVertexSet set;
    EXPECT_EQ(set.GetUsage(), 3);
    EXPECT_EQ(set.GetCount(), 0);
    // Preset to 9 so that the zeros below can only come from GetRange writing both outputs.
    uint16_t first = 9, count = 9;
    set.GetRange(0, &first, &count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 0);

    const uint32_t format = Format({0, 1, 5});
    // One more than a uint16_t can hold, the type in which ranges report first and count.
    EXPECT_FALSE(set.Create(&format, 65536, 0));
    ASSERT_TRUE(set.Create(&format, 10, 1));
    set.GetRange(0, &first, &count);
    EXPECT_EQ(count, 10);

    int32_t stride = -1;
    // A count of 0xFFFF starting at 0 asks for the whole set, not for 65535 vertices.
    auto* base = static_cast<uint8_t*>(set.Lock(0, &stride, 0, 0xFFFF));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(stride, 40);
    auto* uv = static_cast<uint8_t*>(set.Lock(5, &stride, 2, 3));
    // The pointer is already moved to the component inside the first requested vertex: 2 * 40 + 32
    // = 112 bytes past the base.
    EXPECT_EQ(uv, base + 2 * 40 + 32);
    EXPECT_TRUE(set.IsLocked(5));
    set.Unlock(5);
    EXPECT_FALSE(set.IsLocked(5));

    // Absent component, or a range past the end: null and size 0.
    EXPECT_EQ(set.Lock(2, &stride, 0, 1), nullptr);
    EXPECT_EQ(stride, 0);
    // Vertices 8 to 10 are asked for, but the last one is 9.
    EXPECT_EQ(set.Lock(0, &stride, 8, 3), nullptr);
    // An index beyond the last component, 8, throws, whereas a valid component that the format
    // lacks gives null.
    EXPECT_THROW(set.Lock(9, &stride, 0, 1), std::out_of_range);
    EXPECT_THROW(set.HasComponent(9), std::out_of_range);

    // Create already made range 0 over all ten vertices, so the first added range gets index 1.
    EXPECT_EQ(set.AddRange(4, 6), 1);
    set.ClearRange(1);
    set.GetRange(1, &first, &count);
    EXPECT_EQ(count, 0);

    vx::MemoryVertexSet copy;
    // Writes to the last vertex, so the check on the copy fails if the vertex data is not carried
    // over to the end.
    static_cast<float*>(set.Lock(0, &stride, 9, 1))[2] = 7.5f;
    ASSERT_TRUE(copy.CreateCopy(&set, 0));
    EXPECT_EQ(static_cast<float*>(copy.Lock(0, &stride, 9, 1))[2], 7.5f);
    ASSERT_TRUE(copy.Resize(4));
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(*copy.GetFormat(), format);
}

TEST(VertexStreamCopy, CopiesOneAttributeBothWays)
{
    vx::MemoryVertexSet set;
    const uint32_t format = Format({0, 2, 5});
    ASSERT_TRUE(set.Create(&format, 6, 0));
    std::vector<float> normals(6 * 3);
    // Values run from 1 to 18, so no normal matches the zeros of an unwritten vertex and a shifted
    // copy shows up.
    std::iota(normals.begin(), normals.end(), 1.0f);
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(&set, 2, normals.data(), 0, 0xFFFF));

    // Every vertex got its normal; positions are untouched.
    int32_t stride = 0;
    const auto* v = static_cast<const uint8_t*>(set.Lock(0, &stride, 0, 0xFFFF));
    for (int i = 0; i < 6; ++i) {
        // The normal follows the 12-byte position directly, in a vertex of 12 + 12 + 8 = 32 bytes.
        const auto* n = reinterpret_cast<const float*>(v + i * stride + 12);
        EXPECT_EQ(n[0], normals[i * 3]);
        EXPECT_EQ(reinterpret_cast<const float*>(v + i * stride)[0], 0.0f);
    }
    set.Unlock(0);

    std::vector<float> part(2 * 3);
    ASSERT_TRUE(vx::VertexSet::GetAttributeData(&set, 2, part.data(), 3, 2));
    // Vertices 3 and 4 were read, so the packed result starts at float 3 * 3 = 9 and ends at 4 * 3
    // + 2 = 14.
    EXPECT_EQ(part[0], normals[9]);
    EXPECT_EQ(part[5], normals[14]);
}

TEST(VertexStreamCopy, RefusalsDoNotLock)
{
    struct Case {
        const char* what;
        int attribute;
        uint16_t first;
        uint16_t count;
        int vertices;
    };
    // 0xFFFF is accepted only from vertex 0: starting at 5 of 8 is refused, not cut to the three
    // that remain. A plain count must fit entirely, and 3 + 2 exceeds 4.
    const Case cases[] = {
        {"count 0", 0, 0, 0, 4},
        {"all on an empty set", 0, 0, 0xFFFF, 0},
        {"all from a later first", 0, 5, 0xFFFF, 8},
        {"past the end", 0, 3, 2, 4},
        {"absent attribute", 3, 0, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WideStrideSet set;
        const uint32_t format = Format({0});
        ASSERT_TRUE(set.Create(&format, c.vertices, 0));
        std::vector<float> data(64);
        EXPECT_FALSE(vx::VertexSet::SetAttributeData(&set, c.attribute, data.data(), c.first, c.count));
        EXPECT_FALSE(vx::VertexSet::GetAttributeData(&set, c.attribute, data.data(), c.first, c.count));
        // Both directions must check their arguments before locking, so a refusal leaves no lock
        // to release.
        EXPECT_EQ(set.locks, 0);
    }
    WideStrideSet set;
    std::vector<float> data(4);
    EXPECT_THROW(vx::VertexSet::SetAttributeData(&set, 9, data.data(), 0, 1), std::out_of_range);
}

TEST(VertexStreamCopy, StrideIsRoundedDownToWholeWords)
{
    // The set's vertices are 12 bytes (position only) but it reports 30:
    // the copy steps 28 bytes, which the set's 10 x 12 bytes hold for 4
    // elements.
    WideStrideSet set;
    const uint32_t format = Format({0});
    ASSERT_TRUE(set.Create(&format, 10, 0));
    const float in[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A fifth element would start at byte 112 and end at 124, past the 120 bytes the set owns, so
    // four is the most this test may copy.
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(&set, 0, in, 0, 4));
    EXPECT_EQ(set.locks, 1);
    set.reportedStride = 12;
    int32_t stride = 0;
    const auto* raw = static_cast<const float*>(set.Lock(0, &stride, 0, 0xFFFF));
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[7], 4.0f);  // element 1 at byte 28
    EXPECT_EQ(raw[14], 7.0f); // element 2 at byte 56
}
