#pragma once
// Where the render terrain finds the visibility cull grid it sizes to its
// ground. The grid belongs to the simulation visuals, a library above this
// one: they put their grid here while they exist and take it away when they
// go, so the terrain never reaches up to them. Without a registered grid the
// terrain sizes nothing; with one it sizes it through the owner's size
// function when the owner gave one. Main thread only.
#include <cstdint>

class CullGrid;

namespace TerrainCullGridLink {

// The owner's way to size its grid (x and z bounds, cells along each): it
// may make room for what it files in the grid as well.
using SizeFunction = void (*)(float minX, float minZ, float maxX, float maxZ, int32_t cellsX, int32_t cellsZ);

struct Registration {
    CullGrid* grid = nullptr;
    SizeFunction size = nullptr;
};

inline Registration& Slot()
{
    static Registration s_registration;
    return s_registration;
}

// Not owned: the registering code clears it before the grid goes. Without
// a size function the terrain sizes the grid itself.
inline void Set(CullGrid* grid, SizeFunction size = nullptr)
{
    Slot() = Registration{grid, grid ? size : nullptr};
}

inline CullGrid* Get()
{
    return Slot().grid;
}

inline SizeFunction GetSizeFunction()
{
    return Slot().size;
}

} // namespace TerrainCullGridLink
