#pragma once
// The world's checksum blocks of recent frames. Once a frame the network
// has the world captured (CreateCRCBlock) and publishes the checksum; the
// blocks are kept until the network releases them, so that a
// synchronisation error can dump the frames around it as text.
//
// A named singleton, alive from Initialize (game start) to Shutdown (game
// end). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sim/CRCBlock.h"

class World;

class CRCBlockManager {
public:
    // When a game starts and ends. Initialize on an existing manager keeps
    // it (and its world); Shutdown drops every block.
    static void Initialize();
    static void Shutdown();
    // Null outside Initialize .. Shutdown. Inline: the networks ask several
    // times a frame.
    static CRCBlockManager* Instance() { return s_instance; }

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
    size_t GetBlockCount() const { return m_kept.size(); }
    const CRCBlock* GetBlock(int32_t frame) const;

    // Write a kept block as text to name + ".txt"; the file is written
    // even when no block of that frame is kept (it says so), so a crash
    // report always finds it. False when the file cannot be written.
    bool DumpCRCBlock(int32_t frame, const std::string& name) const;
    // The block created last, even if it has been released since.
    bool DumpLastCRCBlock(const std::string& name) const;

private:
    struct Kept {
        int32_t frame;
        std::unique_ptr<CRCBlock> block;
    };

    // Takes a block to fill: a released one when there is one.
    std::unique_ptr<CRCBlock> TakeBlock();
    // A released block: kept as the last one while it is, else for reuse.
    void Release(std::unique_ptr<CRCBlock> block);

    static CRCBlockManager* s_instance; // owned; see Initialize, Shutdown

    const World* m_world = nullptr; // not owned
    // A network keeps a block or two: a short list, searched by frame.
    std::vector<Kept> m_kept;
    // Blocks are reused frame after frame with their buffers, so capturing
    // the world allocates nothing once they have their size.
    std::vector<std::unique_ptr<CRCBlock>> m_spare;
    // The block created last; owned by m_kept, or by m_lastReleased once
    // it has been released there.
    const CRCBlock* m_last = nullptr;
    std::unique_ptr<CRCBlock> m_lastReleased;
};
