/*
 * Keeps a fixed array of 4x4 matrices with a depth index, and the entry at that depth is the
 * current matrix. Load, Mult and Get work on that entry alone, while Push copies it one level up,
 * so that a later Pop brings back the matrix as it was before the Push.
 */
#include "Cross/Vantix/Common/MatrixStack.h"

#include "Engine/Debug/Debug.h"

#include <cstring>

namespace vx {

MatrixStack::MatrixStack()
{
    // Callers load before they read; identity keeps a careless read sane.
    for (auto& entry : m_entries) {
        std::memset(entry, 0, sizeof entry);
        entry[0] = entry[5] = entry[10] = entry[15] = 1.0f;
    }
}

void MatrixStack::Load(const float* matrix)
{
    std::memcpy(m_entries[m_depth], matrix, sizeof m_entries[0]);
}

void MatrixStack::Mult(const float* matrix)
{
    float a[16];
    std::memcpy(a, matrix, sizeof a); // the argument may alias the top
    float* top = m_entries[m_depth];
    // Built apart from the top because each result row reads all four rows of the top. Writing in
    // place would feed row 0's new values into rows 1 to 3.
    float result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[r * 4 + c] = a[r * 4 + 0] * top[0 * 4 + c] + a[r * 4 + 1] * top[1 * 4 + c] +
                                a[r * 4 + 2] * top[2 * 4 + c] + a[r * 4 + 3] * top[3 * 4 + c];
    std::memcpy(top, result, sizeof result);
}

void MatrixStack::Push()
{
    if (m_depth >= kMaxDepth) {
        m_depth = kMaxDepth;
        dbFatalf("MATH -- Matrix stack overflow.");
    }
    ++m_depth;
    std::memcpy(m_entries[m_depth], m_entries[m_depth - 1], sizeof m_entries[0]);
}

void MatrixStack::Pop()
{
    if (m_depth <= 0) {
        m_depth = 0;
        dbFatalf("MATH -- Matrix stack underflow.");
    }
    --m_depth;
}

void MatrixStack::Get(float* matrix) const
{
    std::memcpy(matrix, m_entries[m_depth], sizeof m_entries[0]);
}

} // namespace vx
