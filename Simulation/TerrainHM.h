#pragma once
// The height-map terrain: a regular grid of vertex heights centred on the
// world origin, with the water surface at a fixed height. It is what the
// simulation sees of the ground (SimTerrain); the terrain editor sizes it
// and fills its heights from a scenario.
//
// Sizes: the playable grid is grid width x grid height vertices, cell size
// world units apart. The height array is W x H = the playable grid, or
// (2 * grid width - 1) x (2 * grid height - 1) with the border flag, and
// vertex (column, row) lies at x = column * cell size - offset x, z = row *
// cell size - offset z, the offsets being half the playable extent (twice
// that with the border), so the origin is the grid's centre either way.
//
// Calling order: SetCellSize, SetGridSize, SetBorder, CreateGrid, then the
// heights. Main thread only.
#include "Engine/Sim/SimTerrain.h"

#include <cstdint>
#include <vector>

class TerrainHM : public SimTerrain {
public:
    static constexpr float kWaterHeight = 4.0f;

    TerrainHM() = default;

    bool HasBorder() const override { return m_border; }
    float GetHeight(float x, float z) const override;
    float GetSurfaceHeight(float x, float z) const override;
    float GetWaterHeight() const override { return m_waterHeight; }
    float GetWidth() const override { return m_width; }
    float GetDepth() const override { return m_depth; }
    float GetCellSize() const override { return m_cellSize; }

    // Sizes the extents and the height array from the settings below and
    // clears every height to 0; the water height becomes 4.0.
    void CreateGrid();

    // Neither setter reallocates: CreateGrid must follow.
    void SetCellSize(float cellSize);
    void SetGridSize(int32_t width, int32_t height);
    void SetBorder(bool border) { m_border = border; }

    int32_t GetGridWidth() const { return m_gridWidth; }
    int32_t GetGridHeight() const { return m_gridHeight; }
    // Size of the height array (border included).
    uint32_t GetArrayWidth() const { return m_arrayWidth; }
    uint32_t GetArrayHeight() const { return m_arrayHeight; }

    // One vertex of the height array; the caller keeps within W x H.
    float GetHeightAt(uint32_t column, uint32_t row) const { return m_heights[column + row * m_arrayWidth]; }
    void SetHeightAt(uint32_t column, uint32_t row, float height) { m_heights[column + row * m_arrayWidth] = height; }

    // Vertex of the height array holding (x, z); false (both outputs set to
    // INT32_MAX) for a point outside it.
    bool WorldToGrid(float x, float z, int32_t& column, int32_t& row) const;
    // Playable cell holding (x, z), same convention.
    bool WorldToCell(float x, float z, int32_t& column, int32_t& row) const;

    struct Point2 {
        float x;
        float z;
    };
    // Moves a point outside the rectangle [-ox, W * cell - ox) x [-oz, H *
    // cell - oz) radially toward the origin onto the rectangle inset by 0.5;
    // a point inside comes back unchanged. A point that cannot be moved
    // (not finite, or a grid too small to hold the origin) is a fatal error.
    static Point2 ClampPosToTerrain(float offsetX, float offsetZ, uint32_t arrayWidth, uint32_t arrayHeight,
                                    float cellSize, float x, float z);

private:
    float OffsetX() const { return m_border ? m_width : m_halfWidth; }
    float OffsetZ() const { return m_border ? m_depth : m_halfDepth; }

    bool m_border = false;
    std::vector<float> m_heights;
    uint32_t m_arrayWidth = 0;
    uint32_t m_arrayHeight = 0;
    float m_waterHeight = kWaterHeight;
    float m_cellSize = 1.0f;
    float m_invCellSize = 1.0f;
    int32_t m_gridWidth = 0;
    int32_t m_gridHeight = 0;
    float m_width = 0.0f;
    float m_halfWidth = 0.0f;
    float m_depth = 0.0f;
    float m_halfDepth = 0.0f;
};
