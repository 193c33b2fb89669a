#pragma once
// The fog-of-war ghosts: what a player last saw of an enemy structure or
// unit under the fog, drawn as it was. One manager exists while a game
// runs: the game's rendering start-up step makes it (Create) and its unload
// deletes it (Destroy); everything else reaches it through Instance, which
// is null outside that span.
//
// This first version keeps the manager's lists; ghosts are snapshots of
// entity models, which the visuals do not draw yet, so the lists stay
// empty. Main thread only.
#include <cstddef>
#include <vector>

class Frustum;

class GhostManager {
public:
    class Ghost;

    // Makes the global manager. False (trace line) when one exists already;
    // that one is kept.
    static bool Create();
    // Deletes the global manager; nothing when there is none.
    static void Destroy();
    static GhostManager* Instance();

    ~GhostManager();
    GhostManager(const GhostManager&) = delete;
    GhostManager& operator=(const GhostManager&) = delete;

    // Once a frame (the ghost pass): finds the ghosts in the view volume.
    void Update(const Frustum& frustum);
    // Draws the ghosts the last update found.
    void Render();

    // Every ghost that exists, and those to draw this frame.
    size_t GetGhostCount() const { return m_ghosts.size(); }
    size_t GetVisibleCount() const { return m_visible.size(); }

private:
    GhostManager();

    std::vector<Ghost*> m_ghosts;   // owned
    std::vector<Ghost*> m_visible;  // rebuilt every update
    std::vector<Ghost*> m_toDelete; // destroyed since the last update
};
