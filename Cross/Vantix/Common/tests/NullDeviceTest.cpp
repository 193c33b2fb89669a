// The null device: matrix stacks, textures and their copies, prim sets and
// the shader node accessors it shares with every device.
#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/NullDevice.h"

#include "Engine/Debug/Debug.h"
#include "math/StringHash.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

// Device objects are given up through Release, not delete, so the smart pointers need this
// deleter.
struct Releaser {
    void operator()(vx::Core* c) const { c->Release(); }
};
// Declare an Owned after the device that made it: locals are destroyed in reverse order, so the
// object is released while its device still exists.
template <class T>
using Owned = std::unique_ptr<T, Releaser>;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(MatrixStack, FifteenPushesFitTheSixteenthIsFatal)
{
    vx::NullDevice device;
    // Depth starts at 0 with one matrix already in place, so 15 pushes make 16 matrices and fill
    // the stack.
    for (int i = 0; i < 15; ++i) device.PushMatrix(1);
    EXPECT_EQ(device.GetStack(1)->GetDepth(), 15);
    try {
        device.PushMatrix(1);
        ADD_FAILURE() << "no fatal report";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "MATH -- Matrix stack overflow.");
    }
    // The overflow is reported before the depth moves, so the stack is still usable at 15 after
    // the exception.
    EXPECT_EQ(device.GetStack(1)->GetDepth(), 15);
    // Other stacks are independent.
    EXPECT_EQ(device.GetStack(0)->GetDepth(), 0);
}

TEST(MatrixStack, PopAtDepthZeroIsFatalAndStaysAtZero)
{
    vx::NullDevice device;
    try {
        device.PopMatrix(0);
        ADD_FAILURE() << "no fatal report";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "MATH -- Matrix stack underflow.");
    }
    // A depth of -1 would make later reads and pushes work in front of the stack, so the failed
    // pop must leave it at 0.
    EXPECT_EQ(device.GetStack(0)->GetDepth(), 0);
}

TEST(MatrixStack, PushCopiesMultAppliesTheArgumentFirst)
{
    vx::NullDevice device;
    // Top: translate by (5, 0, 0). Argument: scale x by 2. Row vectors: a
    // point is scaled first, then translated.
    float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    float scale[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.LoadMatrix(1, translate);
    device.PushMatrix(1);
    // The new top is scale times the old top. The origin scales to 0 and then moves to 5; the
    // opposite order would scale the offset as well and give 10.
    device.MultMatrix(1, scale);
    float top[16];
    device.GetMatrix(1, top);
    EXPECT_EQ(top[0], 2.0f);
    EXPECT_EQ(top[12], 5.0f); // not 10: the translation is applied after
    device.PopMatrix(1);
    // The push made a copy, so the multiplication changed just the upper matrix and the pop brings
    // back the plain translation.
    device.GetMatrix(1, top);
    EXPECT_EQ(top[0], 1.0f);
    EXPECT_EQ(top[12], 5.0f);
}

TEST(NullTexture, LevelCountsAndSizes)
{
    struct Case {
        int32_t format, width, height;
        bool mipmaps;
        int32_t levels;
        // A 64 x 64 DXT1 level has 16 x 16 blocks of 8 bytes, 2048 in all. Its 1 x 1 level still
        // takes one whole block, 8 bytes.
        size_t level0Bytes, lastLevelBytes;
    };
    const Case cases[] = {
        {vx::TF_DXT1, 64, 64, true, 7, 2048, 8},
        {vx::TF_DXT5, 64, 64, true, 7, 4096, 16},
        {vx::TF_RGBA, 256, 64, true, 9, 256 * 64 * 4, 4},
        {vx::TF_RGB, 256, 64, false, 1, 256 * 64 * 4, 256 * 64 * 4},
    };
    vx::NullDevice device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 1000 + c.format);
        Owned<vx::NullTexture> tex(static_cast<vx::NullTexture*>(device.CreateTexture()));
        ASSERT_TRUE(tex->Create(c.format, c.width, c.height, c.mipmaps, 0, false));
        // The chain runs until both sides are 1, so the longer side decides: 256 halves eight
        // times, which makes 9 levels, while the shorter side stops at 1. TF_RGB is stored with 4
        // bytes a pixel, like TF_RGBA.
        EXPECT_EQ(tex->GetLevelCount(), c.levels);
        EXPECT_EQ(tex->GetLevelBytes(0), c.level0Bytes);
        EXPECT_EQ(tex->GetLevelBytes(c.levels - 1), c.lastLevelBytes);
    }
}

TEST(NullTexture, RefusesLuminanceAndPaletteAndKeepsNoImageState)
{
    vx::NullDevice device;
    Owned<vx::Texture> tex(device.CreateTexture());
    // A texture exists before it has an image: until Create succeeds its format is TF_NONE and
    // GetPixelFormat refuses, as it does after the failed Create calls below.
    EXPECT_EQ(tex->GetFormat(), vx::TF_NONE);
    EXPECT_EQ(tex->GetDynamic(), 3);
    EXPECT_FALSE(tex->Create(vx::TF_LUMINANCE, 8, 8, false, 0, false));
    EXPECT_FALSE(tex->Create(vx::TF_PALETTE, 8, 8, false, 0, false));
    EXPECT_FALSE(tex->SetPalette(256, nullptr));
    vx::PixelFormat pf;
    EXPECT_FALSE(tex->GetPixelFormat(&pf));

    ASSERT_TRUE(tex->Create(vx::TF_RGBA, 8, 8, false, 1, true));
    ASSERT_TRUE(tex->GetPixelFormat(&pf));
    EXPECT_EQ(pf.bitsPerPixel, 32);
    EXPECT_EQ(pf.alphaMask, 0xFF000000u);
    EXPECT_EQ(pf.redShift, 16);
    EXPECT_TRUE(tex->IsRenderable());
    // Destroy drops the image, not the object: the texture can still be queried, reports no format
    // and no width, and refuses to be locked.
    tex->Destroy();
    EXPECT_EQ(tex->GetFormat(), vx::TF_NONE);
    EXPECT_EQ(tex->GetWidth(), 0);
    void* data = nullptr;
    int32_t pitch = 0;
    EXPECT_FALSE(tex->Lock(&data, &pitch, 1, 0, 0, 0, -1, -1, 0));
}

TEST(NullTexture, CopyRectangleInAndLevelOut)
{
    vx::NullDevice device;
    Owned<vx::Texture> tex(device.CreateTexture());
    ASSERT_TRUE(tex->Create(vx::TF_RGBA, 8, 4, true, 0, false));
    // A 2 x 2 rectangle at (3, 1) of level 0.
    const uint32_t block[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    // The source is packed tightly at the rectangle's own width, two pixels a row, not at the
    // level's width of 8.
    ASSERT_TRUE(tex->CopyFromMemory(block, 0, 3, 1, 2, 2));
    std::vector<uint32_t> level(8 * 4);
    ASSERT_TRUE(tex->CopyToMemory(level.data(), 8, 4, 0));
    EXPECT_EQ(level[1 * 8 + 3], 0x11111111u);
    EXPECT_EQ(level[1 * 8 + 4], 0x22222222u);
    EXPECT_EQ(level[2 * 8 + 3], 0x33333333u);
    EXPECT_EQ(level[2 * 8 + 4], 0x44444444u);
    // The level has 32 pixels and 4 were written. The other 28 being 0 shows both that Create
    // clears the image and that the copy did not spill over.
    EXPECT_EQ(std::count(level.begin(), level.end(), 0u), 28);

    // Level 1 is 4 x 2; -1 sizes mean the whole level.
    std::vector<uint32_t> whole(8);
    // Values from 1 up leave no pixel equal to the cleared 0, so a pixel that was not copied would
    // show.
    std::iota(whole.begin(), whole.end(), 1u);
    ASSERT_TRUE(tex->CopyFromMemory(whole.data(), 1, 0, 0, -1, -1));
    std::vector<uint32_t> back(8);
    ASSERT_TRUE(tex->CopyToMemory(back.data(), 4, 2, 1));
    EXPECT_EQ(back, whole);

    // Rectangles outside the level are refused rather than written past it.
    EXPECT_FALSE(tex->CopyFromMemory(block, 0, 7, 0, 2, 2));
    EXPECT_FALSE(tex->CopyFromMemory(block, 0, 0, 3, 2, 2));
    EXPECT_FALSE(tex->CopyFromMemory(block, 4, 0, 0, -1, -1));
    // The size given must match the level: level 1 is 4 x 2, not 8 x 4.
    EXPECT_FALSE(tex->CopyToMemory(level.data(), 8, 4, 1));

    // The copy takes the pixels.
    Owned<vx::Texture> copy(device.CreateTexture());
    ASSERT_TRUE(copy->CreateCopy(tex.get(), 1));
    EXPECT_EQ(copy->GetLevelCount(), tex->GetLevelCount());
    std::vector<uint32_t> copied(8 * 4);
    ASSERT_TRUE(copy->CopyToMemory(copied.data(), 8, 4, 0));
    EXPECT_EQ(copied, level);
}

TEST(NullTexture, BlockCopiesMoveWholeBlocks)
{
    vx::NullDevice device;
    Owned<vx::Texture> tex(device.CreateTexture());
    ASSERT_TRUE(tex->Create(vx::TF_DXT1, 16, 8, false, 0, false));
    // One 8-byte block into block column 2 of block row 1.
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Position and size are in pixels even for block formats: (8, 4) divided by the block side of
    // 4 is column 2, row 1.
    ASSERT_TRUE(tex->CopyFromMemory(block, 0, 8, 4, 4, 4));
    std::vector<uint8_t> level(4 * 2 * 8);
    ASSERT_TRUE(tex->CopyToMemory(level.data(), 16, 8, 0));
    // (4 + 2) * 8 = 48, the byte where that block starts in the 64-byte level.
    const size_t at = (1 * 4 + 2) * 8; // row 1 of 4 blocks, column 2
    EXPECT_TRUE(std::equal(block, block + 8, level.begin() + at));
    EXPECT_EQ(std::count(level.begin(), level.end(), 0), 64 - 8);

    // Off the block grid, or a size that is not whole blocks, is refused.
    EXPECT_FALSE(tex->CopyFromMemory(block, 0, 2, 0, 4, 4));
    EXPECT_FALSE(tex->CopyFromMemory(block, 0, 0, 0, 6, 4));
}

TEST(NullPrimSet, IndicesAndRanges)
{
    vx::NullDevice device;
    Owned<vx::PrimSet> prims(device.CreatePrimSet());
    Owned<vx::VertexSet> verts(device.CreateVertexSet());
    ASSERT_TRUE(prims->Create(verts.get(), nullptr, 5));
    EXPECT_EQ(prims->GetFlags(), 5);
    prims->SetIndexCount(6);
    int32_t first = -1, count = -1;
    // Setting the count also resets the range to cover all the indices, from 0.
    prims->GetIndexRange(&first, &count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 6);
    const uint16_t in[3] = {7, 8, 9};
    // The first argument is the starting position and the second the count, so this fills
    // positions 2 to 4 and leaves the rest at 0.
    prims->SetIndices(2, 3, in);
    uint16_t out[6] = {};
    prims->GetIndices(0, 6, out);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(out[4], 9);
    // A range past the end copies nothing.
    prims->SetIndices(5, 3, in);
    prims->GetIndices(0, 6, out);
    EXPECT_EQ(out[5], 0);

    Owned<vx::PrimSet> copy(device.CreatePrimSet());
    prims->SetVertexRange(2);
    ASSERT_TRUE(copy->CreateCopy(prims.get(), 0));
    // The copy refers to the same vertex set as its source; the vertices are not duplicated.
    EXPECT_EQ(copy->GetVertexSet(), verts.get());
    EXPECT_EQ(copy->GetVertexRange(), 2);
}

TEST(NullShader, TextureMatrixClasses)
{
    struct Case {
        const char* what;
        int index; // element changed from the identity (-1 none)
        float value;
        // The class expected in the low bits of the node's flags: 0 for the identity, 1 and 2 for
        // the two single translations, 3 for the other matrices tried here.
        int cls;
    };
    const Case cases[] = {
        {"identity", -1, 0.0f, 0},       {"translate x", 12, 0.5f, 1}, {"translate y", 13, 0.5f, 2},
        {"scale z column", 10, 2.0f, 3}, {"last column", 15, 2.0f, 3}, {"projective", 3, 1.0f, 3},
    };
    vx::NullDevice device;
    Owned<vx::Shader> shader(device.CreateShader());
    vx::ShaderNode* node = shader->CreateNode(vx::NODE_TEXTURE);
    EXPECT_EQ(node->texMatrixFlags, 0x80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float m[16];
        std::copy(kIdentity, kIdentity + 16, m);
        if (c.index >= 0) m[c.index] = c.value;
        // The same node goes through all the cases, so the class must be replaced and not added
        // to: class 2 after class 1 would otherwise read as 3.
        EXPECT_EQ(shader->SetTextureMatrix(node, m), 0x80 | c.cls);
        float back[16];
        shader->GetTextureMatrix(node, back);
        // The fourth column is not kept.
        for (int i = 0; i < 16; ++i) {
            if (i % 4 != 3) {
                EXPECT_EQ(back[i], m[i]) << i;
            }
        }
        // The fourth column reads back as that of the identity, even for the case that set element
        // 15 to 2. Such a matrix is still given class 3, because the class is taken from the
        // matrix passed in.
        EXPECT_EQ(back[15], 1.0f);
    }
    shader->FreeNode(node);
}

TEST(NullShader, SettingsChildrenAndGraph)
{
    vx::NullDevice device;
    Owned<vx::Shader> shader(device.CreateShader());
    int32_t src = 0, dst = 0;
    shader->GetBlendFactors(&src, &dst);
    EXPECT_EQ(src, 1);
    EXPECT_EQ(dst, 0);
    EXPECT_EQ(shader->GetAlphaCompare(), 7);
    EXPECT_EQ(shader->GetRenderState(), 1);

    vx::ShaderNode* op = shader->CreateNode(vx::NODE_OPERATION);
    vx::ShaderNode* a = shader->CreateNode(vx::NODE_COLOUR);
    vx::ShaderNode* b = shader->CreateNode(vx::NODE_COLOUR);
    shader->SetChild(op, 0, a);
    EXPECT_EQ(a->parent, op);
    shader->SetChild(op, 0, a); // already there: nothing changes
    EXPECT_EQ(shader->GetChild(op, 0), a);
    // Putting b into an occupied slot detaches a but does not free it, so the caller still owns a.
    shader->SetChild(op, 0, b);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->parent, op);
    // The filter is stored as given, with no check of the value or of the node's kind: this is an
    // operation node.
    shader->SetFilter(op, -3);
    EXPECT_EQ(shader->GetFilter(op), -3);

    shader->SetRoot(op);
    const size_t freeBefore = vx::NodeBox::FreeCount();
    shader->FreeGraph();
    EXPECT_EQ(shader->GetRoot(), nullptr);
    // The graph holds op and b, so two slots come back. The detached a is not part of it and is
    // freed by hand below.
    EXPECT_EQ(vx::NodeBox::FreeCount(), freeBefore + 2);
    shader->FreeNode(a);

    EXPECT_THROW(shader->CreateNode(4), db::FatalError);
}

TEST(DeviceObject, NamesAreCopiedAndHashed)
{
    vx::NullDevice device;
    Owned<vx::Texture> tex(device.CreateTexture());
    EXPECT_EQ(tex->GetName(), nullptr);
    EXPECT_EQ(tex->GetNameHash(), 0);
    std::string name = "Terrain/Grass";
    tex->SetName(name.c_str());
    name[0] = 'X'; // the object keeps its own copy
    EXPECT_STREQ(tex->GetName(), "Terrain/Grass");
    // The hash is kept as a signed number, so it is cast before the comparison with HashString.
    EXPECT_EQ(static_cast<uint32_t>(tex->GetNameHash()), HashString("Terrain/Grass"));
    EXPECT_NE(HashString("terrain/grass"), HashString("Terrain/Grass")); // the case written counts
    tex->SetName("");
    // Setting an empty name clears the stored copy, so GetName returns null again, while the hash
    // is still the one computed from the string given.
    EXPECT_EQ(tex->GetName(), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(tex->GetNameHash()), HashString(""));
}
