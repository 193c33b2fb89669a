#pragma once
// A rectangle of impassability bytes handed between the terrain editor and
// the game rules: width x height cells, row-major, value (column, row).
// Constructed empty; SetSize gives it its cells (all 0).
#include <cstdint>
#include <vector>

class ImpassEditArray {
public:
    // Larger grids are refused: no map comes near it, and a size taken
    // from a file must not decide how much is allocated.
    static constexpr uint32_t kMaxCells = 16u * 1024u * 1024u;

    ImpassEditArray() = default;

    // Resizes to width x height cells, all 0. False (the array becomes
    // empty, logged) when the area exceeds kMaxCells.
    bool SetSize(uint32_t width, uint32_t height);
    // Cells outside the array are ignored.
    void SetValue(uint32_t column, uint32_t row, uint8_t value);
    // 0 outside the array.
    uint8_t GetValue(uint32_t column, uint32_t row) const;

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    bool IsEmpty() const { return m_cells.empty(); }
    // width x height bytes, row-major.
    const std::vector<uint8_t>& GetCells() const { return m_cells; }

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint8_t> m_cells;
};
