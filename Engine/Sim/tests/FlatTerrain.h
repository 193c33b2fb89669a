#pragma once
// A flat ground of fixed height and extents, for tests whose world needs a
// terrain but no height map: every height is the same, normals and rays are
// left as the caller gave them, there is no water and no terrain type.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "Engine/Sim/SimTerrain.h"

// What the test grounds share: normals and rays are left as the caller gave
// them, every point is plain ground, and there is no terrain type or path.
class TestGround : public SimTerrain {
public:
    Math::Vector3f& GetNormal(Math::Vector3f& out, float, float) const override { return out; }
    int32_t GetSurfaceKind(float, float) const override { return Surface_Ground; }
    TerrainRayResult& RayCast(TerrainRayResult& out, const Math::Vector3f&, const Math::Vector3f&, bool, bool,
                              float) const override
    {
        return out;
    }
    uint8_t GetTerrainType(float, float, int32_t) const override { return 0; }
    const char* GetTerrainTypeName(uint8_t, int32_t) const override { return ""; }
    bool FindTerrainType(const char*, uint8_t&, uint32_t) const override { return false; }
    void BuildGroundPath(std::vector<Math::Vector3f>&, float, float, float, float, float) const override {}
};

class FlatTerrain final : public TestGround {
public:
    explicit FlatTerrain(float height = 0.0f, float width = 100.0f, float depth = 100.0f, bool border = false,
                         float cellSize = 4.0f)
        : m_height(height), m_width(width), m_depth(depth), m_cellSize(cellSize), m_border(border)
    {}
    bool HasBorder() const override { return m_border; }
    float GetHeight(float, float) const override { return m_height; }
    float GetSurfaceHeight(float, float) const override { return m_height; }
    float GetWaterHeight() const override { return 0.0f; }
    float GetWidth() const override { return m_width; }
    float GetDepth() const override { return m_depth; }
    float GetCellSize() const override { return m_cellSize; }

private:
    float m_height;
    float m_width;
    float m_depth;
    float m_cellSize;
    bool m_border;
};

// A ground of the given extents whose raw height comes from a function,
// with water at a fixed height (the surface never lies below it).
class HeightTerrain final : public TestGround {
public:
    HeightTerrain(float width, float depth, float water, std::function<float(float, float)> height)
        : m_width(width), m_depth(depth), m_water(water), m_height(std::move(height))
    {}
    bool HasBorder() const override { return false; }
    float GetHeight(float x, float z) const override { return m_height(x, z); }
    float GetSurfaceHeight(float x, float z) const override { return std::max(m_height(x, z), m_water); }
    float GetWaterHeight() const override { return m_water; }
    float GetWidth() const override { return m_width; }
    float GetDepth() const override { return m_depth; }
    float GetCellSize() const override { return 1.0f; }

private:
    float m_width, m_depth, m_water;
    std::function<float(float, float)> m_height;
};
