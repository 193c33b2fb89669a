#pragma once
// Where the render terrain finds the visibility cull grid it sizes to its
// ground. The grid belongs to the simulation visuals, a library above this
// one: they put their grid here while they exist and take it away when they
// go, so the terrain never reaches up to them. Without a registered grid the
// terrain sizes nothing. Main thread only.
class CullGrid;

namespace TerrainCullGridLink {

inline CullGrid*& Slot()
{
    static CullGrid* s_grid = nullptr;
    return s_grid;
}

// Not owned: the registering code clears it before the grid goes.
inline void Set(CullGrid* grid)
{
    Slot() = grid;
}

inline CullGrid* Get()
{
    return Slot();
}

} // namespace TerrainCullGridLink
