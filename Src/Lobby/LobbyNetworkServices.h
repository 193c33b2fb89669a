#pragma once
// What the lobby's handlers ask of the online client beyond its interface
// header: whether this machine hosts the match, its peer id, the local
// profile and the name of a profile by id. The online client answers
// through OnlineLobbyNetworkServices; tests register a fake of their own.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class LobbyNetworkServices {
public:
    static constexpr uint64_t kNoPeer = ~uint64_t{0};

    virtual ~LobbyNetworkServices() = default;

    // The match interface's is-host query: true while this machine hosts
    // the match (or a host request still runs); false without a match.
    virtual bool IsMatchHost() = 0;
    // This machine's peer id in the current match session; kNoPeer without.
    virtual uint64_t GetLocalPeerId() = 0;
    // The signed-in local profile's id; false when there is none.
    virtual bool GetLocalProfileId(uint64_t& out) = 0;
    // The display name of a profile the online client knows; false (and
    // `out` unchanged) for an unknown one.
    virtual bool GetProfileName(uint64_t profileId, std::u16string& out) = 0;

    // ---- the game set-up's use of the match (defaults: no match, nothing
    // done), so a lobby kind without a match service still runs.

    // The host's peer id in the current match session; kNoPeer without.
    virtual uint64_t GetHostPeerId() { return kNoPeer; }
    virtual bool IsInMatch() { return false; }
    virtual bool IsMatchJoinable() { return true; }
    virtual void SetMatchJoinable(bool joinable) { (void)joinable; }
    virtual void SetMatchVisible(bool visible) { (void)visible; }
    virtual void SetMatchState(int32_t state) { (void)state; }
    // The host removes a peer with a kick reason and its text.
    virtual void KickPeer(uint64_t peerId, uint8_t reason, const char* text)
    {
        (void)peerId;
        (void)reason;
        (void)text;
    }
    // The match's own slot table: the host sets a slot (state, team and
    // race ids, -1 for "unchanged"); a client asks the host for its slot.
    virtual void UpdateHostSlot(int32_t slot, int32_t state, int32_t team, int32_t raceId)
    {
        (void)slot;
        (void)state;
        (void)team;
        (void)raceId;
    }
    virtual void RequestClientSlot(uint64_t userId, int32_t slot, int32_t team, int32_t raceId)
    {
        (void)userId;
        (void)slot;
        (void)team;
        (void)raceId;
    }
    // The match's ready flag of a member; false when it could not be set.
    virtual bool SetReadyFlag(uint64_t userId, bool ready)
    {
        (void)userId;
        (void)ready;
        return false;
    }
    // The team the match gave a peer; false when it has none.
    virtual bool GetPeerTeam(uint64_t peerId, uint32_t& team)
    {
        (void)peerId;
        (void)team;
        return false;
    }

    // A host request: the local profile's reservation, one slot state per
    // game slot (0 open, 1 closed), the game and scenario names.
    struct HostRequest {
        uint64_t profileId = 0;
        std::vector<int32_t> slotStates;
        std::u16string gameName;
        std::u16string scenarioName;
        std::u16string password; // empty: an open game
    };
    virtual void HostMatch(const HostRequest& request) { (void)request; }
    // Joins the game of that name found for the local profile.
    virtual void JoinMatch(const std::u16string& gameName, const std::u16string& password, bool observer)
    {
        (void)gameName;
        (void)password;
        (void)observer;
    }

    // Joins the game hosted at `address` ("host:port"), for games found on
    // the local network or named by address.
    virtual void JoinMatchAt(const std::string& address, const std::u16string& password, bool observer)
    {
        (void)address;
        (void)password;
        (void)observer;
    }
    // Where joiners reach the match this machine hosts ("host:port" as seen
    // by this machine); empty when it hosts none.
    virtual std::string GetHostedMatchAddress() { return {}; }

    // The registered services, else the online client's.
    static LobbyNetworkServices& Get();
    // Not owned; null restores the online client's. The object must
    // unregister before it goes away.
    static void Register(LobbyNetworkServices* services);
};

// Over the online client's match and account interfaces (nothing while no
// online client exists). A profile is known when it is the local profile or
// a member of the current match.
//
// Without a signed-in account profile the local profile is the identity the
// match service shows the other members (MatchInterface::GetLocalIdentity),
// so a LAN or direct-connection game needs no login. Hosting and joining
// show the members the application's version (AppConfig::GetVersionString,
// MatchInterface::SetLocalGameVersion), which the host checks.
class OnlineLobbyNetworkServices final : public LobbyNetworkServices {
public:
    bool IsMatchHost() override;
    uint64_t GetLocalPeerId() override;
    bool GetLocalProfileId(uint64_t& out) override;
    bool GetProfileName(uint64_t profileId, std::u16string& out) override;
    uint64_t GetHostPeerId() override;
    bool IsInMatch() override;
    bool IsMatchJoinable() override;
    void SetMatchJoinable(bool joinable) override;
    void SetMatchVisible(bool visible) override;
    void SetMatchState(int32_t state) override;
    void KickPeer(uint64_t peerId, uint8_t reason, const char* text) override;
    void UpdateHostSlot(int32_t slot, int32_t state, int32_t team, int32_t raceId) override;
    void RequestClientSlot(uint64_t userId, int32_t slot, int32_t team, int32_t raceId) override;
    bool SetReadyFlag(uint64_t userId, bool ready) override;
    bool GetPeerTeam(uint64_t peerId, uint32_t& team) override;
    void HostMatch(const HostRequest& request) override;
    // Joins the game of that name among the advertisements found for the
    // local profile, at the address it advertises; nothing when none is.
    void JoinMatch(const std::u16string& gameName, const std::u16string& password, bool observer) override;
    void JoinMatchAt(const std::string& address, const std::u16string& password, bool observer) override;
    std::string GetHostedMatchAddress() override;
};
