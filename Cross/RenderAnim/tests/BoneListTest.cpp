// Skeleton bone lists: look-ups, parent links and bind transforms.
#include "Cross/RenderAnim/BoneList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 90 degrees about y: x goes to -z, z goes to x.
const Math::Quatf kQuarterTurnY(0.0f, 0.70710678f, 0.0f, 0.70710678f);

// Position and orientation are relative to the parent bone; for the root they are already in model
// space.
struct ChainBone {
    Math::Vector3f position;
    Math::Quatf orientation;
};

// root (0, 1, 0) turned a quarter about y; child 1 along x; grandchild 2
// along z, turned a quarter again.
const ChainBone kChain[3] = {
    {{0.0f, 1.0f, 0.0f}, kQuarterTurnY},
    {{1.0f, 0.0f, 0.0f}, Math::Quatf()},
    {{0.0f, 0.0f, 2.0f}, kQuarterTurnY},
};

// The chain's bind transforms worked out by hand, root first.
const Math::Matrix43f kChainBind[3] = {
    Math::Matrix43f({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}),
    Math::Matrix43f({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1, -1}),
    Math::Matrix43f({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {2, 1, -1}),
};

// Rows 0 to 2 are the turned axes and row 3 is the translation. The tolerance is needed because
// the quarter turn uses a rounded square root of one half.
void ExpectNear(const Math::Matrix43f& actual, const Math::Matrix43f& expected)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f);
        }
}

// The chain stored with chain bone i at list position order[i].
BoneList MakeChain(const int (&order)[3])
{
    // The name keys 10, 11 and 12 follow the chain and not the list, so a bone keeps its key
    // wherever order puts it.
    BoneList bones(3);
    for (int i = 0; i < 3; ++i) {
        bones.SetNameKey(order[i], static_cast<uint32_t>(10 + i));
        bones.SetPosition(order[i], kChain[i].position);
        bones.SetOrientation(order[i], kChain[i].orientation);
    }
    // A bone may be given a parent that stands later in the list, which the children-first order
    // depends on. These are EXPECTs because a gtest ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(bones.SetParent(order[1], order[0]));
    EXPECT_TRUE(bones.SetParent(order[2], order[1]));
    return bones;
}

TEST(BoneList, CreatedBonesAreNumberedDefaultsAndFoundByLowestIndex)
{
    // A list without bones is a valid one: the look-up gives -1 and the transforms succeed with
    // nothing to do. A negative count gives the same empty list.
    BoneList empty(0);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.Find(1), -1);
    EXPECT_TRUE(empty.ComputeBindTransforms());
    EXPECT_EQ(BoneList(-3).GetCount(), 0);

    BoneList bones(3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bones.GetIndex(i), i);
        EXPECT_EQ(bones.GetNameKey(i), 1u);
        EXPECT_EQ(bones.GetParent(i), -1);
    }
    bones.SetNameKey(0, 7);
    bones.SetNameKey(1, 9);
    bones.SetNameKey(2, 9);
    // Bones 1 and 2 share the key 9, and the lower index answers.
    EXPECT_EQ(bones.Find(9), 1);
    EXPECT_EQ(bones.Find(7), 0);
    EXPECT_EQ(bones.Find(8), -1);
}

TEST(BoneList, BindTransformsOfAChainWhateverTheListOrder)
{
    struct Case {
        const char* what;
        int order[3]; // list position of root, child, grandchild
    };
    const Case cases[] = {
        {"parents first", {0, 1, 2}},
        {"children first", {2, 1, 0}},
        {"root in the middle", {1, 2, 0}},
    };
    // With {2, 1, 0} the root sits last, so a single pass from the front would meet the grandchild
    // before the transforms it builds on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoneList bones = MakeChain(c.order);
        ASSERT_TRUE(bones.ComputeBindTransforms());
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "chain bone " << i);
            const int32_t b = c.order[i];
            // Worked through: the child's (1, 0, 0) is turned by the root to (0, 0, -1) and added
            // to (0, 1, 0), giving (0, 1, -1). The grandchild's (0, 0, 2) turns to (2, 0, 0),
            // giving (2, 1, -1).
            ExpectNear(bones.GetBindTransform(b), kChainBind[i]);
            Math::Matrix43f product = bones.GetBindTransform(b);
            product.Multiply(bones.GetInverseBindTransform(b));
            ExpectNear(product, Math::Matrix43f());
        }
    }
    // A root's bind transform is its local transform.
    BoneList root(1);
    root.SetPosition(0, kChain[0].position);
    root.SetOrientation(0, kChain[0].orientation);
    ASSERT_TRUE(root.ComputeBindTransforms());
    // Compared exactly, as no parent is multiplied in and so no rounding is added.
    EXPECT_EQ(root.GetBindTransform(0),
              Math::Matrix43f::FromQuatTranslation(kChain[0].orientation, kChain[0].position));
}

TEST(BoneList, WildParentsAreRefused)
{
    BoneList bones(3);
    ASSERT_TRUE(bones.SetParent(1, 0));
    struct Case {
        const char* what;
        int32_t parent;
        bool accepted;
    };
    const Case cases[] = {
        {"below -1", -2, false},   {"past the end", 3, false}, {"itself", 1, false},
        {"a later bone", 2, true}, {"none", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the parent back to 0 before each case, so a refused call can be seen to leave the
        // old link alone. For bone 1 of three the accepted values are -1, 0 and 2.
        ASSERT_TRUE(bones.SetParent(1, 0));
        EXPECT_EQ(bones.SetParent(1, c.parent), c.accepted);
        EXPECT_EQ(bones.GetParent(1), c.accepted ? c.parent : 0);
    }
}

TEST(BoneList, ALoopOfParentsIsReportedAndStillGivesDefinedTransforms)
{
    BoneList bones(3);
    for (int32_t i = 0; i < 3; ++i) bones.SetPosition(i, {static_cast<float>(i + 1), 0.0f, 0.0f});
    // Each link is accepted by itself, as SetParent does not look for loops; it is
    // ComputeBindTransforms that finds this one and returns false.
    ASSERT_TRUE(bones.SetParent(0, 1));
    ASSERT_TRUE(bones.SetParent(1, 0));
    ASSERT_TRUE(bones.SetParent(2, 1));
    EXPECT_FALSE(bones.ComputeBindTransforms());
    // Bone 1 closes the loop and stands as a root: 0 and 2 hang from it.
    EXPECT_EQ(bones.GetBindTransform(1).GetTranslation(), Math::Vector3f(2, 0, 0));
    // With bone 1 at x 2 as the root, bone 0 adds its own 1 to make 3 and bone 2 adds its 3 to
    // make 5.
    EXPECT_EQ(bones.GetBindTransform(0).GetTranslation(), Math::Vector3f(3, 0, 0));
    EXPECT_EQ(bones.GetBindTransform(2).GetTranslation(), Math::Vector3f(5, 0, 0));
}

TEST(BoneList, ACopyIsASkeletonOfItsOwn)
{
    BoneList bones = MakeChain({0, 1, 2});
    BoneList copy = bones;
    bones.SetPosition(0, {100.0f, 0.0f, 0.0f}); // the source moves on
    ASSERT_TRUE(bones.ComputeBindTransforms());
    ASSERT_TRUE(copy.ComputeBindTransforms());
    // Had the copy shared its bones with the source, the moved root would have put the grandchild
    // at (102, 0, -1) instead of (2, 1, -1).
    ExpectNear(copy.GetBindTransform(2), kChainBind[2]);
}

} // namespace
