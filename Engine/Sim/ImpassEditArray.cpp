/*
 * Keeps width, height and cell count in step, so checking column and row against the sizes also
 * bounds the index.
 */
#include "Engine/Sim/ImpassEditArray.h"

#include "Engine/Debug/Debug.h"

bool ImpassEditArray::SetSize(uint32_t width, uint32_t height)
{
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const uint64_t cells = static_cast<uint64_t>(width) * height;
    if (cells > kMaxCells) {
        dbTracef("SIM -- Impassability array of %u x %u cells refused", width, height);
        m_width = m_height = 0;
        m_cells.clear();
        return false;
    }
    // A 0 x 5 request is stored as 0 x 0.
    if (cells == 0) width = height = 0;
    m_width = width;
    m_height = height;
    m_cells.assign(static_cast<size_t>(cells), 0);
    return true;
}

void ImpassEditArray::SetValue(uint32_t column, uint32_t row, uint8_t value)
{
    if (column >= m_width || row >= m_height) return;
    m_cells[static_cast<size_t>(row) * m_width + column] = value;
}

uint8_t ImpassEditArray::GetValue(uint32_t column, uint32_t row) const
{
    if (column >= m_width || row >= m_height) return 0;
    return m_cells[static_cast<size_t>(row) * m_width + column];
}
