#pragma once
// The world's checksum blocks of recent frames. Once a frame the network
// has the world captured (CreateCRCBlock) and publishes the checksum; the
// blocks are kept until the network releases them, so that a
// synchronisation error can dump the frames around it as text.
//
// A named singleton, alive from Initialize (game start) to Shutdown (game
// end). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Engine/Sim/CRCBlock.h"

class World;

class CRCBlockManager {
public:
    // When a game starts and ends. Initialize on an existing manager keeps
    // it (and its world); Shutdown drops every block.
    static void Initialize();
    static void Shutdown();
    // Null outside Initialize .. Shutdown.
    static CRCBlockManager* Instance();

    // The world that CreateCRCBlock captures; not owned. World::SimulatePre
    // makes a world the current one and SimulatePost unsets it: the game
    // calls SimulatePost (or SetWorld(nullptr)) before it destroys the world.
    void SetWorld(const World* world) { m_world = world; }
    const World* GetWorld() const { return m_world; }

    // Captures the current world and returns its checksum. The block is
    // kept under the number of the frame that starts from this state (the
    // world's frames simulated + 1), replacing an older block of that
    // frame. Without a world: a trace line and 0 (no checksum).
    uint32_t CreateCRCBlock();
    // Frees the kept block of that frame (nothing when there is none).
    void ReleaseCRCBlock(int32_t frame);
    void ReleaseAllCRCBlock();
    size_t GetBlockCount() const { return m_blocks.size(); }
    const CRCBlock* GetBlock(int32_t frame) const;

    // Write a kept block as text to name + ".txt"; the file is written
    // even when no block of that frame is kept (it says so), so a crash
    // report always finds it. False when the file cannot be written.
    bool DumpCRCBlock(int32_t frame, const std::string& name) const;
    // The block created last, even if it has been released since.
    bool DumpLastCRCBlock(const std::string& name) const;

private:
    const World* m_world = nullptr; // not owned
    std::map<int32_t, std::unique_ptr<CRCBlock>> m_blocks;
    std::unique_ptr<CRCBlock> m_last;
    int32_t m_lastFrame = 0;
};
