#pragma once
// The seam between the simulation controller and the way sync commands
// travel: the local network (LocalNetwork.h) for games without peers, the
// peer-to-peer network, and the playback network for replays. The
// controller owns the network it is given and talks to nothing else.
//
// Frame numbers: the checksum published under frame N is the checksum of
// the world state that frame N starts from; the simulation library keeps
// the checksum block of that state under the same number.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "Engine/Sim/CRCBlockManager.h"

class GameMsgSyncCommand;

class INetwork {
public:
    // A peer whose destruction falls on a frame.
    struct PeerToDestroy {
        uint64_t peer = 0;
        int32_t frame = 0;
        friend bool operator==(const PeerToDestroy&, const PeerToDestroy&) = default;
    };

    virtual ~INetwork() = default;

    // Fills `out` with the complete sync command of `frame` (every
    // participant's entries) and returns true, or returns false (leaving
    // `out` alone) while it is not available. `out` may still hold an
    // earlier frame's command, whose storage the network may keep or reuse.
    // rate: the controller's nominal frames per second.
    virtual bool GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate) = 0;
    // Publishes the checksum of the state frame `frame` starts from, and
    // releases checksum blocks no longer needed.
    virtual void SendFrameChecksum(int32_t checksum, int32_t frame) = 0;
    // Frees kept checksum blocks no longer needed; once per frame, after
    // SendFrameChecksum.
    virtual void ReleaseChecksums() = 0;
    // Takes the local participant's sync command (a caller done with it
    // moves it in, and nothing is copied); true when accepted.
    virtual bool SendSyncCommand(GameMsgSyncCommand message) = 0;
    virtual int32_t GetPeerCount() = 0;
    virtual bool HasQueuedFrames() = 0;
    // Complete frames ready (drives the controller's peer pacing).
    virtual int32_t GetQueuedFrameCount(int32_t frame) = 0;
    virtual int32_t GetQueuedFrameCount2() = 0;
    // The checksum of the current world state with its block kept; never
    // 0 (0 means "no checksum"), a 0 is returned as -1.
    virtual int32_t ComputeFrameChecksum() = 0;
    // Appends the peers whose destruction falls on this frame; true when
    // there are any. The base has none.
    virtual bool CollectPeersToDestroy(std::vector<PeerToDestroy>& list, int32_t frame, float rate)
    {
        (void)list, (void)frame, (void)rate;
        return false;
    }
    // Forgets the peers handed out by CollectPeersToDestroy.
    virtual void PrunePeersToDestroy(int32_t frame, float rate) { (void)frame, (void)rate; }

protected:
    // For networks that check frames: the world's checksum through the
    // simulation library, 0 returned as -1; -1 too when the checksum
    // manager is not initialised.
    static int32_t CreateWorldFrameChecksum()
    {
        CRCBlockManager* manager = CRCBlockManager::Instance();
        const int32_t crc = manager ? static_cast<int32_t>(manager->CreateCRCBlock()) : 0;
        return crc == 0 ? -1 : crc;
    }
};
