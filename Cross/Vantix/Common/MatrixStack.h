#pragma once
// A device matrix stack: 16 entries of row-vector 4x4 matrices; the top is
// entry `depth`. Overflow and underflow are fatal reports ("MATH -- ...").
#include <cstdint>

namespace vx {

class MatrixStack {
public:
    static constexpr int32_t kMaxDepth = 15;

    MatrixStack();

    void Load(const float* matrix);
    // Top := argument x top: with row vectors the argument applies first.
    void Mult(const float* matrix);
    void Push();
    void Pop();
    void Get(float* matrix) const;

    int32_t GetDepth() const { return m_depth; }

private:
    int32_t m_depth = 0;
    float m_entries[kMaxDepth + 1][16];
};

} // namespace vx
