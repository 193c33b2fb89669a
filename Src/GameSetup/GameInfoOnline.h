#pragma once
// Glue between the game description, the game object and the online
// client: whether an online game session is active, and the rewriting of
// the description's player seats from an online match's slot list. Main
// thread only.
//
// The online client sits above the game description, so this side only
// declares what it needs to know (NetworkSessionState); the layer that owns
// the online client implements it and registers it while the client may
// exist (the lobby's NetworkSessionStateImp, registered by the shell's
// "Corvex Network" start-up step). The client's own match and account
// interfaces are reached through the lobby's OnlineMatchContext.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GameInfo;

// Whether the online client has an active game session. One registered
// instance (not owned); none while the online client does not exist.
class NetworkSessionState {
public:
    virtual ~NetworkSessionState() = default;

    virtual bool IsSessionActive() = 0;
    // The local and the host peer's 64-bit ids in the current match
    // session; all bits set without one.
    virtual uint64_t GetLocalPeerId() { return kNoPeer; }
    virtual uint64_t GetHostPeerId() { return kNoPeer; }
    // The local peer is in a match, or hosting or joining one.
    virtual bool IsInMatch() { return false; }
    virtual bool IsHostingOrJoining() { return false; }
    // Sends a game data message to one peer of the current session, or to
    // every peer for peer 0; nothing without a session.
    virtual void SendGameData(uint64_t peer, const uint8_t* bytes, size_t size)
    {
        (void)peer;
        (void)bytes;
        (void)size;
    }

    // The local peer hosts the current match.
    virtual bool IsHost() { return false; }
    // Leaves the current match with a reason code and text (for the log and
    // the peers); nothing outside a match.
    virtual void LeaveMatch(int32_t code, const char* reason)
    {
        (void)code;
        (void)reason;
    }
    // The host removes a peer from the match; nothing for others.
    virtual void RemovePeer(uint64_t peer, int32_t code, const char* reason)
    {
        (void)peer;
        (void)code;
        (void)reason;
    }
    // One player's result of a finished match, as the match service
    // records it.
    struct MatchResult {
        uint64_t profileId = 0;
        int32_t result = 3; // 0 lost, 1 won, 3 abstained
        int32_t value1 = 0; // passed on as the world reported them
        int32_t value2 = 0;
        int32_t team = -1;
        int32_t simPlayerId = 0;
    };
    virtual void ReportResults(const std::vector<MatchResult>& results) { (void)results; }
    // The online account's view of a profile: its name (false when the
    // account service does not know it) and whether it is the local user.
    virtual bool GetProfileName(uint64_t profileId, std::u16string& name)
    {
        (void)profileId;
        (void)name;
        return false;
    }
    virtual bool IsLocalAccount(uint64_t profileId)
    {
        (void)profileId;
        return false;
    }

    static constexpr uint64_t kNoPeer = ~uint64_t{0};

    // The state asked by IsNetworkSessionActive (not owned; it must stay
    // alive until it is unregistered). Registering replaces the previous one.
    static void Register(NetworkSessionState* state);
    // Withdraws state if it is the one registered.
    static void Unregister(NetworkSessionState* state);
};

// Whether the current online match's game session is active; false while no
// session state is registered (no online client) or without a current
// match.
bool IsNetworkSessionActive();
// The registered state, or null.
NetworkSessionState* GetNetworkSessionState();

struct OnlineMatchSlot {
    static constexpr uint64_t kNoProfile = ~uint64_t{0};

    uint64_t profileId = kNoProfile; // all bits set: nobody holds the slot
    std::u16string name;             // the profile's name
    uint32_t peerIds[2] = {0, 0};    // low and high half of the peer id
    int32_t team = -1;               // -1: none chosen
    int32_t raceIndex = 0;           // position in the game-rules library's race list
    bool ready = false;
};

// Rewrites the player seats of `info` from the slots, side by side, until
// either list ends: an empty slot makes a Missing seat, a held one a Human
// (the local profile) or Remote seat. A match slot never makes a computer.
// A race index the game-rules library does not have leaves the race empty.
void FillGameInfoFromMatchSlots(GameInfo& info, const std::vector<OnlineMatchSlot>& slots, uint64_t localProfileId);
