#pragma once
// Picking fixtures shared by the tests of the selection and of the context
// order: a flat ground at y = 0, the visuals' and ghosts' lists as tables,
// and an entity filter the test sets up. The lists register themselves
// while they live.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityFilter.h"
#include "Engine/Sim/SimTerrain.h"
#include "Simulation/EntityPicking.h"
#include "Simulation/SelectionCL.h"
#include "Simulation/TerrainHM.h"

namespace picktest {

// The plane y = 0; rays that point down meet it.
class SelGround final : public SimTerrain {
public:
    bool HasBorder() const override { return false; }
    float GetHeight(float, float) const override { return 0.0f; }
    float GetSurfaceHeight(float, float) const override { return 0.0f; }
    Math::Vector3f& GetNormal(Math::Vector3f& out, float, float) const override
    {
        out = Math::Vector3f(0.0f, 1.0f, 0.0f);
        return out;
    }
    int32_t GetSurfaceKind(float, float) const override { return Surface_Ground; }
    float GetWaterHeight() const override { return -10.0f; }
    float GetWidth() const override { return 100.0f; }
    float GetDepth() const override { return 100.0f; }
    float GetCellSize() const override { return 1.0f; }
    TerrainRayResult& RayCast(TerrainRayResult& out, const Math::Vector3f& origin, const Math::Vector3f& direction,
                              bool, bool, float) const override
    {
        out = TerrainRayResult{};
        if (direction.y < 0.0f && origin.y >= 0.0f) {
            const float t = origin.y / -direction.y;
            out.kind = Surface_Ground;
            out.point = origin + direction * t;
        }
        return out;
    }
    uint8_t GetTerrainType(float, float, int32_t) const override { return 0; }
    const char* GetTerrainTypeName(uint8_t, int32_t) const override { return ""; }
    bool FindTerrainType(const char*, uint8_t&, uint32_t) const override { return false; }
    void BuildGroundPath(std::vector<Math::Vector3f>&, float, float, float, float, float) const override {}
};

// The visuals' list as a table the test fills, with each visual's flags.
class SelVisuals final : public PickVisualList {
public:
    SelVisuals() { SetPickVisualList(this); }
    ~SelVisuals() override { SetPickVisualList(nullptr); }
    size_t GetPickVisualCount() const override { return entries.size(); }
    const PickVisual& GetPickVisual(size_t index) const override { return entries[index]; }
    uint32_t GetVisualFlags(uint32_t id) const override
    {
        auto it = flags.find(id);
        return it == flags.end() ? 0 : it->second;
    }
    void ChangeVisualFlags(uint32_t id, uint32_t set, uint32_t clear) override
    {
        flags[id] = (flags[id] | set) & ~clear;
    }
    std::vector<PickVisual> entries;
    std::map<uint32_t, uint32_t> flags;
};

// The tool filter with priorities, refusals and pruning the test sets, and
// a log of the query modes opened.
class SelFilter final : public ToolEntityFilter {
public:
    void BeginQuery(int32_t mode) override { modes.push_back(mode); }
    void EndQuery() override { ++ends; }
    bool IsPickable(const Entity& e) override { return rejected.count(e.GetID()) == 0; }
    int32_t GetPickPriority(const Entity& e) override
    {
        auto it = priorities.find(e.GetID());
        return it == priorities.end() ? 0 : it->second;
    }
    void PruneGroup(EntityGroup& g) override
    {
        for (uint32_t id : pruned) g.Remove(id);
    }

    std::map<uint32_t, int32_t> priorities;
    std::set<uint32_t> rejected;
    std::set<uint32_t> pruned;
    std::vector<int32_t> modes;
    int ends = 0;
};

class SelGhosts final : public PickGhostList {
public:
    SelGhosts() { SetPickGhostList(this); }
    ~SelGhosts() override { SetPickGhostList(nullptr); }
    size_t GetPickGhostCount() const override { return entries.size(); }
    const PickGhostEntry& GetPickGhost(size_t index) const override { return entries[index]; }
    std::vector<PickGhostEntry> entries;
};

} // namespace picktest
