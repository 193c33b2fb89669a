// The node boxes: the slot store and the tree operations, the textual form
// and the checksum.
#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/NullDevice.h"

#include "Engine/Debug/Debug.h"
#include "math/Crc32.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vx::NodeBox;
using vx::ShaderNode;

namespace {

// Builds an operation with up to two children. A null argument leaves that slot empty, which lets
// the tests make half-filled operations. The children become part of the tree, so FreeTree on the
// root releases them too.
ShaderNode* OpNode(int32_t operation, ShaderNode* left, ShaderNode* right)
{
    ShaderNode* node = NodeBox::CreateNode(vx::NODE_OPERATION);
    node->operation = operation;
    if (left) NodeBox::Attach(node, left, 0);
    if (right) NodeBox::Attach(node, right, 1);
    return node;
}

ShaderNode* ColourNode(uint32_t argb)
{
    ShaderNode* node = NodeBox::CreateNode(vx::NODE_COLOUR);
    node->constantColour = argb;
    return node;
}

// Describe writes into a string passed by reference and accepts null, so this wrapper can be used
// on detached or missing nodes as well.
std::string NodeText(const ShaderNode* node)
{
    std::string text;
    NodeBox::Describe(node, text);
    return text;
}

} // namespace

TEST(NodeBox, StoreGrowsByOneBlockAndReusesSlots)
{
    // Drain whatever is free now, then one more node needs exactly one block.
    const size_t blocks = NodeBox::BlockCount();
    // The slot store is shared by the whole process, so earlier tests may have left blocks and
    // free slots behind. The counts are therefore compared with these starting values, not with
    // fixed numbers.
    const size_t free = NodeBox::FreeCount();
    std::vector<ShaderNode*> nodes;
    // Taking exactly the free slots must not add a block; the next CreateNode finds none left and
    // has to.
    for (size_t i = 0; i < free; ++i) nodes.push_back(NodeBox::CreateNode(vx::NODE_LIGHT));
    EXPECT_EQ(NodeBox::BlockCount(), blocks);
    nodes.push_back(NodeBox::CreateNode(vx::NODE_LIGHT));
    EXPECT_EQ(NodeBox::BlockCount(), blocks + 1);
    // The new block brings kBlockSize free slots and the node just created has taken one of them.
    EXPECT_EQ(NodeBox::FreeCount(), NodeBox::kBlockSize - 1);

    ShaderNode* last = nodes.back();
    nodes.pop_back();
    NodeBox::FreeNode(last);
    // The slot freed last is handed out first, even for a node of another kind. Code that keeps a
    // pointer to a freed node may therefore find a different live node behind it.
    EXPECT_EQ(NodeBox::CreateNode(vx::NODE_COLOUR), last);
    NodeBox::FreeNode(last);
    for (ShaderNode* n : nodes) NodeBox::FreeNode(n);
    // Blocks stay with the store when their nodes are freed: the slots free at the start are back,
    // plus the whole added block.
    EXPECT_EQ(NodeBox::FreeCount(), free + NodeBox::kBlockSize);
}

TEST(NodeBox, DefaultsByKind)
{
    ShaderNode* op = NodeBox::CreateNode(vx::NODE_OPERATION);
    ShaderNode* colour = NodeBox::CreateNode(vx::NODE_COLOUR);
    ShaderNode* texture = NodeBox::CreateNode(vx::NODE_TEXTURE);
    ShaderNode* light = NodeBox::CreateNode(vx::NODE_LIGHT);
    // A new node carries this marker as its index until Number gives it a position in a tree.
    EXPECT_EQ(op->index, 0xBADD);
    EXPECT_EQ(op->operation, vx::OP_NONE);
    // As ARGB this is opaque magenta.
    EXPECT_EQ(colour->constantColour, 0xFFFF00FFu);
    EXPECT_EQ(texture->addressMode, vx::ADDRESS_TILE);
    EXPECT_EQ(texture->filter, vx::FILTER_LINEARMIPMAPPOINT);
    // The low bits hold the class of the texture matrix, here 0 for the identity; SetTextureMatrix
    // keeps the 0x80 bit when it changes them.
    EXPECT_EQ(texture->texMatrixFlags, 0x80);
    EXPECT_EQ(texture->texMatrix[2][2], 1.0f);
    EXPECT_EQ(light->lightMask, 0xFFu);
    EXPECT_EQ(light->material.colour[0][0], 1.0f);
    EXPECT_EQ(light->material.colour[1][0], 0.0f);
    EXPECT_EQ(light->material.colour[1][3], 1.0f);
    for (ShaderNode* n : {op, colour, texture, light}) NodeBox::FreeNode(n);

    const size_t free = NodeBox::FreeCount();
    try {
        // An unknown kind is reported as a fatal error, which arrives here as an exception. The
        // free count must be the same afterwards, so a refused kind costs no slot.
        NodeBox::CreateNode(7);
        ADD_FAILURE() << "no fatal report";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "Invalid Shader node type.");
    }
    EXPECT_EQ(NodeBox::FreeCount(), free);
}

TEST(NodeBox, AttachMovesAChildAndFreeNodeLeavesChildren)
{
    ShaderNode* a = ColourNode(1);
    ShaderNode* first = OpNode(vx::OP_ADD, a, nullptr);
    ShaderNode* second = OpNode(vx::OP_MULT, nullptr, nullptr);
    // Attach first unlinks the child from its old parent, so a node never hangs in two trees. It
    // returns the new parent, which is null when the call just detaches.
    EXPECT_EQ(NodeBox::Attach(second, a, 1), second);
    EXPECT_EQ(first->left, nullptr);
    EXPECT_EQ(second->right, a);
    EXPECT_EQ(a->parent, second);
    // A null parent detaches.
    EXPECT_EQ(NodeBox::Attach(nullptr, a, 0), nullptr);
    EXPECT_EQ(second->right, nullptr);
    EXPECT_EQ(a->parent, nullptr);

    ShaderNode* b = ColourNode(2);
    ShaderNode* c = ColourNode(3);
    ShaderNode* inner = OpNode(vx::OP_ADD, b, c);
    NodeBox::Attach(first, inner, 0);
    // Freeing an inner node clears the links on both sides: the parent's slot becomes null, and
    // the children lose their parent but stay allocated. The caller must still free them, or use
    // FreeTree for the whole subtree.
    NodeBox::FreeNode(inner);
    EXPECT_EQ(first->left, nullptr);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(b->constantColour, 2u); // still alive
    // Each of the five nodes is freed singly here, which works because FreeNode does not follow
    // child links; FreeTree on first or second would do the same for these now childless nodes.
    for (ShaderNode* n : {a, b, c, first, second}) NodeBox::FreeNode(n);
}

TEST(NodeBox, CopyTreeKeepsShapeAndLeavesSourceAlone)
{
    ShaderNode* source = OpNode(vx::OP_ADD, ColourNode(0xFFFFFFFF), NodeBox::CreateNode(vx::NODE_TEXTURE));
    // Numbering the source first gives its children indices 1 and 2, so the checks below can show
    // that CopyTree carries indices over instead of resetting them to the marker.
    NodeBox::Number(source);
    ShaderNode* copy = NodeBox::CopyTree(source);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->operation, vx::OP_ADD);
    ASSERT_NE(copy->left, nullptr);
    EXPECT_NE(copy->left, source->left);
    // The copied children must point to the copied parent. A plain copy of the fields would leave
    // them pointing into the source tree.
    EXPECT_EQ(copy->left->parent, copy);
    EXPECT_EQ(copy->right->parent, copy);
    EXPECT_EQ(copy->left->index, 1);
    EXPECT_EQ(copy->right->index, 2);
    EXPECT_EQ(copy->right->kind, vx::NODE_TEXTURE);
    EXPECT_EQ(source->left->parent, source);
    EXPECT_EQ(NodeText(copy), NodeText(source));
    // The two trees share no nodes, so each is freed on its own.
    NodeBox::FreeTree(copy);
    NodeBox::FreeTree(source);
}

TEST(NodeBox, NumberAndFindByIndex)
{
    // (mult (add c1 c2) c3): pre-order 0 mult, 1 add, 2 c1, 3 c2, 4 c3.
    ShaderNode* tree = OpNode(vx::OP_MULT, OpNode(vx::OP_ADD, ColourNode(1), ColourNode(2)), ColourNode(3));
    NodeBox::Number(tree);
    for (int i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        ShaderNode* found = NodeBox::FindByIndex(tree, i);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->index, i);
    }
    // Index 3 is the second child of the add, c2, whose colour is 2. This ties the numbering to
    // the pre-order walk, which finding matching indices alone would not do.
    EXPECT_EQ(NodeBox::FindByIndex(tree, 3)->constantColour, 2u);
    NodeBox::FreeTree(tree);

    ShaderNode* none = OpNode(vx::OP_NONE, ColourNode(1), nullptr);
    NodeBox::Number(none);
    // An operation of kind OP_NONE hides its children from the index lookup, although the child is
    // still attached and FreeTree still has to release it.
    EXPECT_EQ(NodeBox::FindByIndex(none, 1), nullptr);
    NodeBox::FreeTree(none);
}

TEST(NodeBox, DescribeWritesTheTextualForm)
{
    vx::NullDevice device;
    std::unique_ptr<vx::Texture, void (*)(vx::Texture*)> dxt(device.CreateTexture(),
                                                             [](vx::Texture* t) { t->Release(); });
    ASSERT_TRUE(dxt->Create(vx::TF_DXT5, 4, 4, false, 0, false));

    ShaderNode* texture = NodeBox::CreateNode(vx::NODE_TEXTURE);
    ShaderNode* add = OpNode(vx::OP_ADD, ColourNode(0xFFFFFFFF), texture);
    // An operation is written as its name and both children in brackets. A texture node without a
    // texture prints null, followed by its coordinate source, address mode and filter.
    EXPECT_EQ(NodeText(add), "(add colour:constant,white texture:null,uv0,tile,linearmipmappoint)");

    texture->texture = dxt.get();
    texture->texCoordSource = vx::TEXCOORD_REFLECTEDNORMAL;
    texture->addressMode = vx::ADDRESS_MIRROR;
    texture->filter = vx::FILTER_ANISOTROPIC;
    // The texmatrix suffix appears for 0x81 but not for the default 0x80, so it follows the matrix
    // class in the low bits.
    texture->texMatrixFlags = 0x81;
    add->left->constantColour = 0xFF000000;
    add->operation = vx::OP_INVERT;
    // Detaching keeps the texture node alive but outside the tree. It is described and freed
    // separately below, and the empty right slot prints as null.
    NodeBox::Attach(nullptr, texture, 0);
    EXPECT_EQ(NodeText(add), "(invert colour:constant,black null)");
    EXPECT_EQ(NodeText(texture), "texture:dxt5,reflectednormal,mirror,anisotropic,texmatrix");

    ShaderNode* diffuse = ColourNode(0xFFFFFFFF);
    diffuse->colourSource = vx::COLOUR_DIFFUSE;
    ShaderNode* light = NodeBox::CreateNode(vx::NODE_LIGHT);
    EXPECT_EQ(NodeText(diffuse), "colour:diffuse");
    EXPECT_EQ(NodeText(light), "light:");
    EXPECT_EQ(NodeText(nullptr), "null");
    for (ShaderNode* n : {diffuse, light, texture}) NodeBox::FreeNode(n);
    NodeBox::FreeTree(add);
}

TEST(NodeBox, ChecksumFeedsOnlyWhatTheOperationUses)
{
    CrcAccumulator crc;
    // A lone white constant colour: kind 1, source 0, white 2.
    ShaderNode* white = ColourNode(0xFFFFFFFF);
    const uint8_t bytes[12] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    // The twelve bytes are three 32-bit values, low byte first. The expected sum is computed
    // directly from them, so a change in the order or width of what Checksum feeds shows up here.
    EXPECT_EQ(NodeBox::Checksum(white, crc), Crc32Update(12, 0, bytes));
    EXPECT_EQ(crc.GetByteCount(), 12u);

    // selecta ignores its right child; add does not.
    ShaderNode* select = OpNode(vx::OP_SELECTA, ColourNode(1), ColourNode(2));
    const uint32_t before = NodeBox::Checksum(select, crc);
    // Only the right child changes, so an equal sum shows that selecta never feeds it. The same
    // child does alter the sum once the operation is add.
    select->right->colourSource = vx::COLOUR_SPECULAR;
    EXPECT_EQ(NodeBox::Checksum(select, crc), before);
    select->operation = vx::OP_ADD;
    const uint32_t add = NodeBox::Checksum(select, crc);
    select->right->colourSource = vx::COLOUR_CONSTANT;
    EXPECT_NE(NodeBox::Checksum(select, crc), add);

    // Colours other than black and white all feed 0.
    select->left->constantColour = 0x12345678;
    // The exact constant is left out of the sum, so trees that differ just in such a colour share
    // a checksum. Code that needs the colour itself cannot rely on the checksum to tell them
    // apart.
    const uint32_t a = NodeBox::Checksum(select, crc);
    select->left->constantColour = 0x87654321;
    EXPECT_EQ(NodeBox::Checksum(select, crc), a);

    EXPECT_EQ(NodeBox::Checksum(nullptr, crc), 0u);
    // The accumulator was used by the calls above, yet it reads 0 bytes here: Checksum starts it
    // afresh on each call, even for a null tree.
    EXPECT_EQ(crc.GetByteCount(), 0u);
    NodeBox::FreeNode(white);
    NodeBox::FreeTree(select);
}
