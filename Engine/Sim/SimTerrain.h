#pragma once
// The simulation's view of the ground: heights, normals, water, the extent
// of the playable area, rays and terrain types. The program implements it
// (its height-map terrain); the world and everything that places objects
// on the map asks through it.
//
// World axes: x and z span the ground, y is up; the playable area is
// centred on the origin, x in [-width/2, width/2], z in [-depth/2, depth/2]
// (with the border flag the height grid reaches twice as far). Lengths are
// world units.
//
// The order of the queries is part of the interface: the library calls
// them by their place, so they stay in this order.
//
// The vector and the ray record are the program's shared math types; this
// library names them only, so only callers that have the math library use
// the queries that take them.
#include <cstdint>
#include <vector>

namespace Math {
struct Vector3f;
}
struct TerrainRayResult;

class SimTerrain {
public:
    // Kinds of surface and of ray results.
    enum Surface : int32_t { Surface_None = 0, Surface_Ground = 1, Surface_Water = 2 };

    virtual ~SimTerrain() = default;

    // True when the height grid carries a border of half the playable extent
    // on every side.
    virtual bool HasBorder() const = 0;
    // Ground height at (x, z); defined everywhere (it extrapolates outside
    // the grid).
    virtual float GetHeight(float x, float z) const = 0;
    // The larger of the ground height and the water height.
    virtual float GetSurfaceHeight(float x, float z) const = 0;
    // Unit ground normal at (x, z), written to `out` and returned.
    virtual Math::Vector3f& GetNormal(Math::Vector3f& out, float x, float z) const = 0;
    // Surface_Water where the ground at (x, z) lies below the water,
    // Surface_Ground elsewhere (outside the grid too).
    virtual int32_t GetSurfaceKind(float x, float z) const = 0;
    virtual float GetWaterHeight() const = 0;
    // Extents of the playable area along x and z, in world units.
    virtual float GetWidth() const = 0;
    virtual float GetDepth() const = 0;
    virtual float GetCellSize() const = 0;
    // First ground (or, with `includeWater`, water) surface the ray meets;
    // the border only with `includeBorder`. A maximum distance of 0 or less
    // means the whole grid. Writes `out` and returns it.
    virtual TerrainRayResult& RayCast(TerrainRayResult& out, const Math::Vector3f& origin,
                                      const Math::Vector3f& direction, bool includeWater, bool includeBorder,
                                      float maxDistance) const = 0;
    // Code of the terrain-type layer with id `layerId` at (x, z); 0 outside
    // the playable cells or without such a layer.
    virtual uint8_t GetTerrainType(float x, float z, int32_t layerId) const = 0;
    // Name of a code in the layer with id `layerId`: "" when no layer has
    // the id, null when the code has no name.
    virtual const char* GetTerrainTypeName(uint8_t code, int32_t layerId) const = 0;
    // First code (lowest first) named exactly `name` in the layer at
    // `layerIndex`.
    virtual bool FindTerrainType(const char* name, uint8_t& code, uint32_t layerIndex) const = 0;
    // Appends to `out` the surface points of the straight path from (fromX,
    // fromZ) to (toX, toZ) sampled every `step`, keeping only where the
    // height changes (and both ends).
    virtual void BuildGroundPath(std::vector<Math::Vector3f>& out, float fromX, float fromZ, float toX, float toZ,
                                 float step) const = 0;
};
