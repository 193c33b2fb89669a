#pragma once
// Node tests of the shader compiler's rule language. Each flag tests a
// shader node (Test), can write its property into a node of the right kind
// (Apply) and can make a node that has it (MakeNode). The keyword flags are
// program-wide constants; the match pair (StoreMatch / CheckMatch) is made
// by the rule parser for a letter used twice in a pattern.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>

namespace vx {

class TransformNodeFlag {
public:
    virtual ~TransformNodeFlag() = default;
    // The node may be missing (null).
    virtual bool Test(const ShaderNode* node) const;
    virtual void Apply(ShaderNode* node) const;
    // A new node from the node boxes, or null.
    virtual ShaderNode* MakeNode() const;
};

class TransformFlag_SomeNode : public TransformNodeFlag {
public:
    explicit TransformFlag_SomeNode(int32_t kind) : m_kind(kind) {}
    bool Test(const ShaderNode* node) const override;
    ShaderNode* MakeNode() const override;

private:
    int32_t m_kind;
};

class TransformFlag_SomeOp : public TransformNodeFlag {
public:
    explicit TransformFlag_SomeOp(int32_t operation) : m_operation(operation) {}
    bool Test(const ShaderNode* node) const override;
    void Apply(ShaderNode* node) const override;
    ShaderNode* MakeNode() const override;

private:
    int32_t m_operation;
};

class TransformFlag_SomeColour : public TransformNodeFlag {
public:
    explicit TransformFlag_SomeColour(int32_t source) : m_source(source) {}
    bool Test(const ShaderNode* node) const override;
    void Apply(ShaderNode* node) const override;
    ShaderNode* MakeNode() const override;

private:
    int32_t m_source;
};

class TransformFlag_ConstantColour : public TransformNodeFlag {
public:
    explicit TransformFlag_ConstantColour(uint32_t colour) : m_colour(colour) {}
    bool Test(const ShaderNode* node) const override;
    void Apply(ShaderNode* node) const override;
    ShaderNode* MakeNode() const override;

private:
    uint32_t m_colour;
};

// A texture node with a non-identity texture matrix.
class TransformFlag_TextureMatrix : public TransformNodeFlag {
public:
    bool Test(const ShaderNode* node) const override;
};

// A texture node with generated coordinates (source above 3).
class TransformFlag_TextureGen : public TransformNodeFlag {
public:
    bool Test(const ShaderNode* node) const override;
};

// True when there is no node.
class TransformFlag_Null : public TransformNodeFlag {
public:
    bool Test(const ShaderNode* node) const override;
};

// An operation node whose operation is commutative (add, mult).
class TransformFlag_Commutative : public TransformNodeFlag {
public:
    bool Test(const ShaderNode* node) const override;
};

// Stores the node it is tested with (also a missing one) and passes.
class TransformFlag_StoreMatch : public TransformNodeFlag {
public:
    bool Test(const ShaderNode* node) const override;
    const ShaderNode* GetStored() const { return m_stored; }
    void Forget() const { m_stored = nullptr; }

private:
    mutable const ShaderNode* m_stored = nullptr; // matching state, overwritten by every match
};

// Passes when the node equals the one its StoreMatch stored (kind and the
// kind's settings; an operation's children are not compared).
class TransformFlag_CheckMatch : public TransformNodeFlag {
public:
    explicit TransformFlag_CheckMatch(const TransformFlag_StoreMatch* store) : m_store(store) {}
    bool Test(const ShaderNode* node) const override;

private:
    const TransformFlag_StoreMatch* m_store; // owned by another pattern term of the same rule
};

} // namespace vx
