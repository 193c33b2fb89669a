#pragma once
// The simulation's view of the ground: heights, water and the extent of the
// playable area. The program implements it (its height-map terrain); the
// world and everything that places objects on the map asks through it.
//
// World axes: x and z span the ground, y is up; the playable area is
// centred on the origin, x in [-width/2, width/2], z in [-depth/2, depth/2]
// (with the border flag the height grid reaches twice as far).
//
// The order of the queries is part of the interface: new queries are added
// after the existing ones.
class SimTerrain {
public:
    virtual ~SimTerrain() = default;

    // True when the height grid carries a border of half the playable extent
    // on every side.
    virtual bool HasBorder() const = 0;
    // Ground height at (x, z); defined everywhere (it extrapolates outside
    // the grid).
    virtual float GetHeight(float x, float z) const = 0;
    // The larger of the ground height and the water height.
    virtual float GetSurfaceHeight(float x, float z) const = 0;
    virtual float GetWaterHeight() const = 0;
    // Extents of the playable area along x and z, in world units.
    virtual float GetWidth() const = 0;
    virtual float GetDepth() const = 0;
    virtual float GetCellSize() const = 0;
};
