#include "Simulation/TerrainHolder.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/ImpassEditArray.h"
#include "Engine/Sim/World.h"
#include "Simulation/SimFactories.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/WorldRules.h"

#include <stdexcept>

namespace {

std::unique_ptr<TerrainHolder>& HolderSlot()
{
    static std::unique_ptr<TerrainHolder> holder;
    return holder;
}

// The running game's world: the one the entity factory creates into.
World* EntityFactoryWorld()
{
    EntityFactoryImp* entities = GetEntityFactory();
    return entities ? entities->GetWorld() : nullptr;
}

// With a device the game draws its ground: the terrain is the render
// terrain. Without one (tools, the simulation alone) the height map does.
std::unique_ptr<TerrainHM> MakeHeldTerrain()
{
    if (vxGetDevice()) return std::make_unique<Terrain>();
    return std::make_unique<TerrainHM>();
}

} // namespace

TerrainHolder::TerrainHolder()
    : m_terrain(MakeHeldTerrain()), m_renderTerrain(dynamic_cast<Terrain*>(m_terrain.get())),
      m_editor(std::make_unique<TerrainEditorImp>(*m_terrain))
{}

TerrainHolder::~TerrainHolder()
{
    // The world must not keep querying a terrain that is going.
    World* world = EntityFactoryWorld();
    if (world && world->GetTerrain() == m_terrain.get()) world->SetTerrain(nullptr);
}

void TerrainHolder::Create()
{
    HolderSlot().reset(new TerrainHolder());
}

void TerrainHolder::Destroy()
{
    HolderSlot().reset();
}

TerrainHolder* TerrainHolder::Instance()
{
    return HolderSlot().get();
}

TerrainHM* TerrainHolder::GetTerrain() const
{
    return m_terrain->GetArrayWidth() > 0 ? m_terrain.get() : nullptr;
}

Terrain* TerrainHolder::GetRenderTerrain() const
{
    return m_renderTerrain;
}

void TerrainHolder::DestroyEditor()
{
    m_editor.reset();
}

void TerrainHolder::Save(Chunky& chunky, const char* scenarioPath)
{
    // Checked before WSTC is opened: nothing half-written.
    if (!m_editor || !m_editor->HasConstructionData()) throw std::runtime_error("The terrain editor is gone");
    m_editor->SetScenarioPath(scenarioPath);
    chunky.WriteFolderChunk(Chunky::MakeID("WSTC"), kFolderVersion);
    m_editor->Save(chunky);
    // The rules store the impassability in a chunk of their own choosing;
    // without a grid they get an empty array.
    ImpassEditArray impassability;
    const TerrainEditorImp::Grid grid = m_editor->GetGrid(TerrainEditorImp::Grid_Impassability);
    if (grid.data && impassability.SetSize(grid.width, grid.height)) {
        for (uint32_t row = 0; row < grid.height; ++row) {
            for (uint32_t column = 0; column < grid.width; ++column) {
                impassability.SetValue(column, row, grid.data[static_cast<size_t>(row) * grid.width + column]);
            }
        }
    }
    GetWorldRules().WriteImpassability(chunky, impassability);
    chunky.PopChunk();
}

void TerrainHolder::Load(Chunky& chunky, const char* scenarioPath)
{
    if (!m_editor) throw std::runtime_error("The terrain editor is gone");
    chunky.ReadFolderChunk(Chunky::MakeID("WSTC"), kFolderVersion);
    m_editor->SetScenarioPath(scenarioPath);
    m_editor->Load(chunky);
    // The render terrain cuts its patches by the scenario's patch size,
    // which must be known before the editor sizes the grid.
    if (auto* render = dynamic_cast<Terrain*>(m_terrain.get())) {
        m_editor->ApplySettings();
        render->SetPatchSize(static_cast<uint32_t>(m_editor->GetPatchSize()));
    }
    TerrainHM* built = m_editor->BuildTerrain();
    if (World* world = EntityFactoryWorld()) world->SetTerrain(built);
    GetWorldRules().ReadImpassability(chunky);
    chunky.PopChunk();
}
