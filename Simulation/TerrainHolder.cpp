#include "Simulation/TerrainHolder.h"

#include "Engine/File/Chunky.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHM.h"

#include <stdexcept>

namespace {

std::unique_ptr<TerrainHolder>& HolderSlot()
{
    static std::unique_ptr<TerrainHolder> holder;
    return holder;
}

} // namespace

TerrainHolder::TerrainHolder()
    : m_terrain(std::make_unique<TerrainHM>()), m_editor(std::make_unique<TerrainEditorImp>(*m_terrain))
{
}

TerrainHolder::~TerrainHolder() = default;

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

void TerrainHolder::DestroyEditor()
{
    m_editor.reset();
}

void TerrainHolder::Save(Chunky& chunky, const char* scenarioPath)
{
    if (!m_editor) throw std::runtime_error("The terrain editor is gone");
    m_editor->SetScenarioPath(scenarioPath);
    chunky.WriteFolderChunk(Chunky::MakeID("WSTC"), kFolderVersion);
    m_editor->Save(chunky);
    // The game rules' impassability chunk follows here once the rules
    // interface takes the impassability grid.
    chunky.PopChunk();
}

void TerrainHolder::Load(Chunky& chunky, const char* scenarioPath)
{
    if (!m_editor) throw std::runtime_error("The terrain editor is gone");
    chunky.ReadFolderChunk(Chunky::MakeID("WSTC"), kFolderVersion);
    m_editor->SetScenarioPath(scenarioPath);
    m_editor->Load(chunky);
    m_editor->BuildTerrain();
    chunky.PopChunk();
}
