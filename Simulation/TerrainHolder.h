#pragma once
// The single owner of the running game's terrain: the terrain editor and the
// terrain it builds, the render terrain (Terrain.h) when a device is open at
// creation, else the bare height map; the simulation sees the same queries
// either way. The game's world set-up creates the holder
// before a scenario is read and destroys it at the end of the game; the
// world manager has it write and read the terrain part of scenario files.
//
// The terrain part of a scenario is the folder WSTC (v2001, no name)
// holding the editor's TERR folder (TerrainEditor.h) and, after it, what
// the game rules store of the impassability (WorldRules::WriteImpassability
// with the editor's impassability grid, ReadImpassability).
//
// Reading a scenario's terrain hands the built terrain to the game's world
// (the world the current entity factory is attached to) with
// World::SetTerrain, before the rules read their impassability, so they
// see the new terrain. The built terrain stays with the holder when the
// game frees the editor after loading; it lives until the holder is
// destroyed, which first takes it back from the game's world. A world that
// outlives the holder without being the game's world any more is left
// alone: it must not be simulated again. Main thread only.
#include <memory>

class Chunky;
class Terrain;
class TerrainEditorImp;
class TerrainHM;

class TerrainHolder {
public:
    static constexpr unsigned kFolderVersion = 2001;

    // Makes the holder (replacing any) with a new editor and terrain.
    static void Create();
    // Deletes the holder, its editor and its terrain; nothing without one.
    static void Destroy();
    static TerrainHolder* Instance();
    static bool Exists() { return Instance() != nullptr; }

    ~TerrainHolder();
    TerrainHolder(const TerrainHolder&) = delete;
    TerrainHolder& operator=(const TerrainHolder&) = delete;

    // The editor, or null once the game has freed it.
    TerrainEditorImp* GetEditor() const { return m_editor.get(); }
    // Frees the editor once the scenario is in the world (the terrain stays).
    void DestroyEditor();
    // The terrain the world uses, or null before the editor built one (a
    // scenario's terrain read, or a new map made).
    TerrainHM* GetTerrain() const;
    // The render terrain from the holder's creation on (its switches are
    // set before a scenario is read), or null when the holder keeps the
    // bare height map (no device at creation).
    Terrain* GetRenderTerrain() const;

    // Writes WSTC at the chunky's current level for the scenario path
    // (without extension). Chunky::Exception on failure; a runtime error,
    // before anything is written, when the editor or its construction data
    // is gone.
    void Save(Chunky& chunky, const char* scenarioPath);
    // Enters WSTC at the current level (passing over chunks before it),
    // reads the editor's chunks, builds the terrain, hands it to the game's
    // world, has the rules read their impassability and leaves WSTC.
    void Load(Chunky& chunky, const char* scenarioPath);

private:
    TerrainHolder();

    std::unique_ptr<TerrainHM> m_terrain;
    // m_terrain as the render terrain, or null: found once (the held
    // terrain stays the same object for the holder's life), as every decal
    // event of every animator asks for it.
    Terrain* m_renderTerrain = nullptr;
    std::unique_ptr<TerrainEditorImp> m_editor;
};
