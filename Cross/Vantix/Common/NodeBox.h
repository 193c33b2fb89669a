#pragma once
// The renderer's store of shader nodes and the tree operations everything
// else builds on. Nodes live in fixed-size slots handed out from a free
// stack that is refilled 1000 slots at a time from the memory library's
// default pool; freed slots go back on the stack and blocks are returned
// only at program exit, so making and freeing nodes is constant-time.
//
// A node is owned by whoever holds its root: a shader (until FreeGraph), the
// shader compiler's cache and rules, or a caller with loose nodes.
// Main thread only.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CrcAccumulator;

namespace vx {

class NodeBox {
public:
    static constexpr size_t kBlockSize = 1000;

    // A node of the kind with its defaults (index kNodeIndexUnset, no
    // parent). A kind outside 0 to 3 is a fatal report.
    static ShaderNode* CreateNode(int32_t kind);
    // Unlinks the node from its children (which stay alive, parentless) and
    // its parent, and returns the slot.
    static void FreeNode(ShaderNode* node);
    // Left subtree, right subtree, then the node. Null does nothing.
    static void FreeTree(ShaderNode* node);
    // Every field copied; the copy has no parent and no children.
    static ShaderNode* CopyNode(const ShaderNode* node);
    static ShaderNode* CopyTree(const ShaderNode* node);
    // Links child under parent at index 0 (left) or 1 (right), first taking
    // the child from any other parent and the parent's old child off. A
    // null parent only detaches the child and returns null.
    static ShaderNode* Attach(ShaderNode* parent, ShaderNode* child, int32_t index);
    // Pre-order numbers into the index fields: root 0.
    static void Number(ShaderNode* root);
    // Walks a numbered tree toward the node with that index.
    static ShaderNode* FindByIndex(ShaderNode* root, int32_t index);
    // Appends the textual form: "(add colour:constant,white texture:...)".
    static void Describe(const ShaderNode* node, std::string& text);
    // Resets the accumulator and feeds the tree; returns the CRC.
    static uint32_t Checksum(const ShaderNode* node, CrcAccumulator& crc);

    // Storage figures, for reports and tests.
    static size_t BlockCount();
    static size_t FreeCount();
};

// Names of the textual form; "none" outside the named ranges.
const char* OperationName(int32_t operation);
const char* ColourSourceName(int32_t source);
const char* TexCoordSourceName(int32_t source);
const char* AddressModeName(int32_t mode);
const char* FilterName(int32_t filter);
const char* TextureFormatName(int32_t format);

} // namespace vx
