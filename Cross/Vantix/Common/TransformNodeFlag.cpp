/*
 * Answers yes-or-no questions about one shader node, and for some properties also writes the
 * property into an existing node or makes a new node that has it. Classes that override only the
 * test inherit a no-op write and a null node from the base, so they can recognise a node but not
 * produce one. Most tests hold no state and fail on a missing node. The match pair is different:
 * one object remembers a node and the other compares a later node with it, so the storing test has
 * to run first.
 */
#include "Cross/Vantix/Common/TransformNodeFlag.h"

#include "Cross/Vantix/Common/NodeBox.h"

#include <cstring>

namespace vx {
namespace {

// Exact float comparison, as the texture-matrix class is.
bool SameMatrix(const ShaderNode& a, const ShaderNode& b)
{
    // All 12 values take part; one differing element is enough to make the matrices unequal.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.texMatrix[r][c] != b.texMatrix[r][c]) return false;
    return true;
}

} // namespace

bool TransformNodeFlag::Test(const ShaderNode*) const
{
    return false;
}

void TransformNodeFlag::Apply(ShaderNode*) const {}

// Null here means that the flag cannot produce a node, so a caller has to check the result before
// using it.
ShaderNode* TransformNodeFlag::MakeNode() const
{
    return nullptr;
}

bool TransformFlag_SomeNode::Test(const ShaderNode* node) const
{
    return node && node->kind == m_kind;
}

ShaderNode* TransformFlag_SomeNode::MakeNode() const
{
    return NodeBox::CreateNode(m_kind);
}

bool TransformFlag_SomeOp::Test(const ShaderNode* node) const
{
    return node && node->kind == NODE_OPERATION && node->operation == m_operation;
}

void TransformFlag_SomeOp::Apply(ShaderNode* node) const
{
    // The kind is never changed: a node of another kind stays as it is, and nothing reports that.
    if (node && node->kind == NODE_OPERATION) node->operation = m_operation;
}

ShaderNode* TransformFlag_SomeOp::MakeNode() const
{
    ShaderNode* node = NodeBox::CreateNode(NODE_OPERATION);
    node->operation = m_operation;
    return node;
}

bool TransformFlag_SomeColour::Test(const ShaderNode* node) const
{
    return node && node->kind == NODE_COLOUR && node->colourSource == m_source;
}

void TransformFlag_SomeColour::Apply(ShaderNode* node) const
{
    if (node && node->kind == NODE_COLOUR) node->colourSource = m_source;
}

ShaderNode* TransformFlag_SomeColour::MakeNode() const
{
    ShaderNode* node = NodeBox::CreateNode(NODE_COLOUR);
    node->colourSource = m_source;
    return node;
}

bool TransformFlag_ConstantColour::Test(const ShaderNode* node) const
{
    return node && node->kind == NODE_COLOUR && node->colourSource == COLOUR_CONSTANT &&
           node->constantColour == m_colour;
}

void TransformFlag_ConstantColour::Apply(ShaderNode* node) const
{
    if (node && node->kind == NODE_COLOUR) {
        // The source is set along with the value, because Test accepts the colour only on a node
        // whose source is constant.
        node->colourSource = COLOUR_CONSTANT;
        node->constantColour = m_colour;
    }
}

ShaderNode* TransformFlag_ConstantColour::MakeNode() const
{
    ShaderNode* node = NodeBox::CreateNode(NODE_COLOUR);
    node->colourSource = COLOUR_CONSTANT;
    node->constantColour = m_colour;
    return node;
}

bool TransformFlag_TextureMatrix::Test(const ShaderNode* node) const
{
    return node && node->kind == NODE_TEXTURE && node->TexMatrixClass() != 0;
}

bool TransformFlag_TextureGen::Test(const ShaderNode* node) const
{
    return node && node->kind == NODE_TEXTURE && node->texCoordSource > TEXCOORD_UV3;
}

bool TransformFlag_Null::Test(const ShaderNode* node) const
{
    return node == nullptr;
}

bool TransformFlag_Commutative::Test(const ShaderNode* node) const
{
    return node && node->kind == NODE_OPERATION && (node->operation == OP_ADD || node->operation == OP_MULT);
}

bool TransformFlag_StoreMatch::Test(const ShaderNode* node) const
{
    // Only the pointer is kept, so the node must outlive the comparison that follows.
    m_stored = node;
    return true;
}

bool TransformFlag_CheckMatch::Test(const ShaderNode* node) const
{
    const ShaderNode* stored = m_store ? m_store->GetStored() : nullptr;
    // Two missing nodes do not match: a null on either side fails.
    if (!node || !stored || node->kind != stored->kind) return false;
    switch (node->kind) {
    case NODE_OPERATION: return node->operation == stored->operation;
    case NODE_COLOUR:
        // The constant counts only when the source uses it: two nodes with the same non-constant
        // source match even if their constantColour values differ.
        return node->colourSource == stored->colourSource &&
               (node->colourSource != COLOUR_CONSTANT || node->constantColour == stored->constantColour);
    case NODE_TEXTURE:
        return node->texture == stored->texture && node->texCoordSource == stored->texCoordSource &&
               node->addressMode == stored->addressMode && SameMatrix(*node, *stored);
    case NODE_LIGHT:
        return std::memcmp(&node->material, &stored->material, sizeof node->material) == 0 &&
               node->lightMask == stored->lightMask;
    // A node of any other kind matches nothing, not even itself.
    default: return false;
    }
}

} // namespace vx
