/*
 * Hands out shader node slots from a free stack and builds, copies, numbers, prints and checksums
 * the binary trees made of them. NodeBoxStorage owns the memory; CreateNode and CopyNode construct
 * a node in a slot, and FreeNode gives the slot back. Attach and Unlink keep the parent and child
 * links in step, which the other tree operations rely on. Number has to run before FindByIndex,
 * because the search steers by the stored indices.
 */
#include "Cross/Vantix/Common/NodeBox.h"

#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "math/Crc32.h"

#include <new>
#include <vector>

namespace vx {
namespace {

// The slots. One block is taken when the storage is first used; blocks go
// back to the pool only when the program ends.
class NodeBoxStorage {
public:
    static NodeBoxStorage& Instance()
    {
        static NodeBoxStorage s_storage;
        return s_storage;
    }

    // The stack is last in, first out, so the slot freed most recently is reused first. The slot
    // still holds its former contents, and callers construct a new node over them.
    ShaderNode* Take()
    {
        if (m_free.empty()) Grow();
        ShaderNode* slot = m_free.back();
        m_free.pop_back();
        return slot;
    }

    void Give(ShaderNode* slot) { m_free.push_back(slot); }

    size_t BlockCount() const { return m_blocks.size(); }
    size_t FreeCount() const { return m_free.size(); }

private:
    // Grows at once, so even a first call that only asks for figures finds one block and 1000 free
    // slots.
    NodeBoxStorage() : m_pool(MemPoolDefault()) { Grow(); }

    ~NodeBoxStorage()
    {
        for (void* block : m_blocks) MemPoolFree(m_pool, block);
    }

    void Grow()
    {
        auto* block = static_cast<ShaderNode*>(MemPoolAlloc(m_pool, NodeBox::kBlockSize * sizeof(ShaderNode)));
        m_blocks.push_back(block);
        m_free.reserve(m_free.size() + NodeBox::kBlockSize);
        // Pushed from the end so that the block's first slot is handed out
        // first.
        for (size_t i = NodeBox::kBlockSize; i-- > 0;) m_free.push_back(new (block + i) ShaderNode());
    }

    MemoryPool* m_pool;
    std::vector<void*> m_blocks;
    std::vector<ShaderNode*> m_free;
};

// A parent link is cleared only where it really points at this node, so a sibling on the other
// side stays attached.
void Unlink(ShaderNode* node)
{
    if (ShaderNode* parent = node->parent) {
        if (parent->left == node) parent->left = nullptr;
        if (parent->right == node) parent->right = nullptr;
        node->parent = nullptr;
    }
}

// The bytes go in from the lowest up, whatever the machine's own byte order: 0x00000102 is fed as
// 02 01 00 00.
void FeedU32(CrcAccumulator& crc, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    crc.Add(bytes, 4);
}

// Operands that an operation does not use are left out: selecta, invert and alphareplicate feed
// the left subtree only, selectb the right only. Two trees that differ just in such an operand
// therefore get the same checksum.
void FeedTree(const ShaderNode* node, CrcAccumulator& crc)
{
    if (!node) return;
    FeedU32(crc, static_cast<uint32_t>(node->kind));
    switch (node->kind) {
    case NODE_OPERATION:
        FeedU32(crc, static_cast<uint32_t>(node->operation));
        if (node->operation != OP_SELECTB) FeedTree(node->left, crc);
        if (node->operation != OP_SELECTA && node->operation != OP_INVERT && node->operation != OP_ALPHAREPLICATE)
            FeedTree(node->right, crc);
        break;
    case NODE_COLOUR:
        FeedU32(crc, static_cast<uint32_t>(node->colourSource));
        // Constants fall into three classes: 0xFF000000 feeds 1, 0xFFFFFFFF feeds 2 and everything
        // else feeds 0. 0xFF102030 and 0xFF405060 thus give the same checksum.
        if (node->colourSource == COLOUR_CONSTANT)
            FeedU32(crc, node->constantColour == 0xFF000000u ? 1u : node->constantColour == 0xFFFFFFFFu ? 2u : 0u);
        break;
    case NODE_TEXTURE:
        if (node->texture) {
            // The texture's address tells textures apart. Pointers are 64-bit
            // here: both halves go in, so two textures never share a value.
            const uint64_t address = reinterpret_cast<uintptr_t>(node->texture);
            FeedU32(crc, static_cast<uint32_t>(address));
            if (address >> 32) FeedU32(crc, static_cast<uint32_t>(address >> 32));
        }
        FeedU32(crc, static_cast<uint32_t>(static_cast<int32_t>(node->texCoordSource)));
        FeedU32(crc, static_cast<uint32_t>(static_cast<int32_t>(node->filter)));
        FeedU32(crc, static_cast<uint32_t>(static_cast<int32_t>(node->addressMode)));
        // Only the class of the texture matrix counts, not its entries, so two different matrices
        // of one class are not told apart.
        FeedU32(crc, static_cast<uint32_t>(node->TexMatrixClass()));
        break;
    case NODE_LIGHT: FeedU32(crc, node->lightMask); break;
    default: break;
    }
}

// The counter is shared by reference through the whole walk. For (add (mult A B) C) it gives add
// 0, mult 1, A 2, B 3 and C 4, so a subtree's root has the lowest index in that subtree.
void NumberFrom(ShaderNode* node, uint16_t& next)
{
    if (!node) return;
    node->index = next++;
    if (node->kind == NODE_OPERATION) {
        NumberFrom(node->left, next);
        NumberFrom(node->right, next);
    }
}

// The bound comes from the table itself, and a value is used directly as the position. The order
// of each name table must therefore match the numeric values of its constants.
template <size_t N>
const char* NameOf(const char* const (&names)[N], int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : "none";
}

} // namespace

const char* OperationName(int32_t operation)
{
    static const char* const kNames[] = {"selecta", "selectb",      "add",  "mult",   "invert",    "alphareplicate",
                                         "blend",   "alphacombine", "dot3", "lookup", "lookupdudv"};
    return NameOf(kNames, operation);
}

const char* ColourSourceName(int32_t source)
{
    static const char* const kNames[] = {"constant", "diffuse", "specular"};
    return NameOf(kNames, source);
}

const char* TexCoordSourceName(int32_t source)
{
    static const char* const kNames[] = {"uv0", "uv1", "uv2", "uv3", "vertex", "normal", "reflectednormal"};
    return NameOf(kNames, source);
}

const char* AddressModeName(int32_t mode)
{
    static const char* const kNames[] = {"clamp", "tile", "mirror"};
    return NameOf(kNames, mode);
}

const char* FilterName(int32_t filter)
{
    static const char* const kNames[] = {
        "point",      "linear", "pointmipmappoint", "pointmipmaplinear", "linearmipmappoint", "linearmipmaplinear",
        "anisotropic"};
    return NameOf(kNames, filter);
}

const char* TextureFormatName(int32_t format)
{
    static const char* const kNames[] = {"rgb", "rgba", "rgbamask", "luminance", "palette", "dxt1", "dxt3", "dxt5"};
    return NameOf(kNames, format);
}

ShaderNode* NodeBox::CreateNode(int32_t kind)
{
    // Constructing afresh puts every field back to its initial state, so nothing from the slot's
    // previous node shows through.
    ShaderNode* node = new (NodeBoxStorage::Instance().Take()) ShaderNode();
    node->kind = static_cast<int16_t>(kind);
    node->index = kNodeIndexUnset;
    switch (kind) {
    case NODE_OPERATION: node->operation = OP_NONE; break;
    case NODE_COLOUR:
        node->colourSource = COLOUR_CONSTANT;
        node->constantColour = kConstantColourDefault;
        break;
    case NODE_TEXTURE:
        node->texCoordSource = TEXCOORD_UV0;
        node->addressMode = ADDRESS_TILE;
        node->filter = FILTER_LINEARMIPMAPPOINT;
        node->texMatrixFlags = 0x80;
        node->texMatrix[0][0] = node->texMatrix[1][1] = node->texMatrix[2][2] = 1.0f;
        break;
    case NODE_LIGHT:
        node->material = Material{};
        // The first colour ends as 1 in all four components; in the other three only the fourth
        // component is set to 1.
        for (int i = 0; i < 4; ++i) node->material.colour[i][3] = 1.0f;
        for (int c = 0; c < 3; ++c) node->material.colour[0][c] = 1.0f;
        node->lightMask = 0xFF;
        break;
    default:
        // The slot is handed back before the report so that it is not lost
        // when the report returns control (tests).
        NodeBoxStorage::Instance().Give(node);
        dbFatalf("Invalid Shader node type.");
    }
    return node;
}

// The node must be loose from everything that still refers to it, and must be freed once only,
// since its slot may be handed out again by the next CreateNode or CopyNode.
void NodeBox::FreeNode(ShaderNode* node)
{
    if (!node) return;
    if (node->kind == NODE_OPERATION) {
        for (int i = 0; i < 2; ++i) {
            if (ShaderNode* child = node->ChildRef(i)) {
                // A child whose parent field already names another node keeps that parent.
                if (child->parent == node) child->parent = nullptr;
                node->ChildRef(i) = nullptr;
            }
        }
    }
    // Without this the parent would keep a pointer to a slot that may soon hold an unrelated node.
    Unlink(node);
    NodeBoxStorage::Instance().Give(node);
}

void NodeBox::FreeTree(ShaderNode* node)
{
    if (!node) return;
    // The children go first because their links are read from this node. Each child's FreeNode
    // also clears the link here, so the final FreeNode finds no children left.
    if (node->kind == NODE_OPERATION) {
        FreeTree(node->left);
        FreeTree(node->right);
    }
    FreeNode(node);
}

ShaderNode* NodeBox::CopyNode(const ShaderNode* node)
{
    ShaderNode* copy = new (NodeBoxStorage::Instance().Take()) ShaderNode(*node);
    // The links must not be shared with the original: freeing the copy would otherwise detach the
    // original's children.
    copy->parent = nullptr;
    copy->left = nullptr;
    copy->right = nullptr;
    return copy;
}

// Indices are copied along with the other fields, so a copy of a numbered tree can be searched
// without numbering it again.
ShaderNode* NodeBox::CopyTree(const ShaderNode* node)
{
    if (!node) return nullptr;
    ShaderNode* copy = CopyNode(node);
    if (node->kind == NODE_OPERATION) {
        if (ShaderNode* left = CopyTree(node->left)) Attach(copy, left, 0);
        if (ShaderNode* right = CopyTree(node->right)) Attach(copy, right, 1);
    }
    return copy;
}

ShaderNode* NodeBox::Attach(ShaderNode* parent, ShaderNode* child, int32_t index)
{
    // Done before the link is read, so attaching a child to the place it already holds finds that
    // place empty and simply links it again.
    if (child) Unlink(child);
    if (!parent) return nullptr;
    // Any index other than 0 means the right side.
    ShaderNode*& link = parent->ChildRef(index == 0 ? 0 : 1);
    // The child that is pushed out is not freed. It becomes a loose tree, and the caller must keep
    // a pointer to it if it is still to be used or freed.
    if (link) {
        link->parent = nullptr;
        link = nullptr;
    }
    if (child) {
        link = child;
        child->parent = parent;
    }
    return parent;
}

void NodeBox::Number(ShaderNode* root)
{
    uint16_t next = 0;
    NumberFrom(root, next);
}

// Everything in the left subtree has a lower index than the right child, so comparing with the
// right child picks the side. In (add (mult A B) C), numbered 0 to 4 in pre-order, a search for 3
// sees C at 4 and goes left to mult, then sees B at 3 and goes right. A leaf ends the walk without
// a comparison, so the index must exist in the tree: a search for 9 would return C.
ShaderNode* NodeBox::FindByIndex(ShaderNode* root, int32_t index)
{
    ShaderNode* node = root;
    while (node && node->kind == NODE_OPERATION && node->index != index) {
        if (node->operation == OP_NONE) return nullptr;
        ShaderNode* next = node->right && node->right->index <= index ? node->right : node->left;
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

// Both operands are printed even where the operation uses one, so an invert with no right child
// reads "(invert colour:diffuse null)". A constant that is neither white nor black prints as plain
// "colour:constant".
void NodeBox::Describe(const ShaderNode* node, std::string& text)
{
    if (!node) {
        text += "null";
        return;
    }
    switch (node->kind) {
    case NODE_OPERATION:
        text += "(";
        text += OperationName(node->operation);
        text += " ";
        Describe(node->left, text);
        text += " ";
        Describe(node->right, text);
        text += ")";
        break;
    case NODE_COLOUR:
        text += "colour:";
        text += ColourSourceName(node->colourSource);
        if (node->colourSource == COLOUR_CONSTANT) {
            if (node->constantColour == 0xFFFFFFFFu) text += ",white";
            if (node->constantColour == 0xFF000000u) text += ",black";
        }
        break;
    case NODE_TEXTURE:
        text += "texture:";
        text += node->texture ? TextureFormatName(node->texture->GetFormat()) : "null";
        text += ",";
        text += TexCoordSourceName(node->texCoordSource);
        text += ",";
        text += AddressModeName(node->addressMode);
        text += ",";
        text += FilterName(node->filter);
        if (node->TexMatrixClass() != 0) text += ",texmatrix";
        break;
    case NODE_LIGHT: text += "light:"; break;
    default: break;
    }
}

uint32_t NodeBox::Checksum(const ShaderNode* node, CrcAccumulator& crc)
{
    crc = CrcAccumulator{};
    FeedTree(node, crc);
    return crc.GetCrc();
}

size_t NodeBox::BlockCount()
{
    return NodeBoxStorage::Instance().BlockCount();
}

size_t NodeBox::FreeCount()
{
    return NodeBoxStorage::Instance().FreeCount();
}

} // namespace vx
