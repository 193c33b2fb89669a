#pragma once
// What the lobby's handlers ask of the online client beyond its interface
// header: whether this machine hosts the match, its peer id, the local
// profile and the name of a profile by id. The online client answers
// through OnlineLobbyNetworkServices; tests register a fake of their own.
// Main thread only.
#include <cstdint>
#include <string>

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

    // The registered services, else the online client's.
    static LobbyNetworkServices& Get();
    // Not owned; null restores the online client's. The object must
    // unregister before it goes away.
    static void Register(LobbyNetworkServices* services);
};

// Over the online client's match and account interfaces (nothing while no
// online client exists). A profile is known when it is the local profile or
// a member of the current match.
class OnlineLobbyNetworkServices final : public LobbyNetworkServices {
public:
    bool IsMatchHost() override;
    uint64_t GetLocalPeerId() override;
    bool GetLocalProfileId(uint64_t& out) override;
    bool GetProfileName(uint64_t profileId, std::u16string& out) override;
};
