#pragma once
// The lobby's side of the online match glue: the online client's match,
// account and advertisement interfaces for the lobby, its handlers and the
// front end (the match is reached only through Corvex::MatchInterface),
// and the game's answer to "is an online game session active". Main thread
// only.
//
// The shell's start-up step "Corvex Network" registers a
// NetworkSessionStateImp with the game description
// (NetworkSessionState::Register) once the online client exists and
// withdraws it before the client goes, so the game object asks the online
// client without linking it.
#include <cstdint>
#include <string>
#include <vector>

#include "Src/GameSetup/GameInfoOnline.h"

namespace Corvex {
class AccountInterface;
class AdvertisementInterface;
class InvitationInterface;
class ChatInterface;
class MatchInterface;
class RelationshipInterface;
struct MatchAdvertisementInfo;
} // namespace Corvex

// The online client's match, account and advertisement interfaces, for the
// lobby, its handlers and the front end. They are asked of the client's
// manager on every use rather than kept from the first one: the manager can
// be destroyed and made again during the program's life, and a kept
// interface would then dangle. Null while no manager exists.
//
// Without a signed-in account profile the local profile is the identity the
// match service shows the other members (MatchInterface::GetLocalIdentity),
// so a LAN or direct-connection game needs no login.
class OnlineMatchContext {
public:
    static OnlineMatchContext& Get();

    Corvex::MatchInterface* GetMatchInterface();
    Corvex::AccountInterface* GetAccountInterface();
    Corvex::AdvertisementInterface* GetAdvertisementInterface();
    // The chat interface: the one registered with RegisterChat, else the
    // online client's; null without either.
    Corvex::ChatInterface* GetChatInterface();
    // A chat interface that stands in for the online client's (tests); not
    // owned, withdrawn (null) before it goes.
    void RegisterChat(Corvex::ChatInterface* chat) { m_registeredChat = chat; }
    // The relationship interface (friends): the registered one, else the
    // online client's; null without either. RegisterRelationships as
    // RegisterChat.
    Corvex::RelationshipInterface* GetRelationshipInterface();
    void RegisterRelationships(Corvex::RelationshipInterface* relationships)
    {
        m_registeredRelationships = relationships;
    }
    // The invitation interface: the registered one, else the online
    // client's; null without either. RegisterInvitations as RegisterChat.
    Corvex::InvitationInterface* GetInvitationInterface();
    void RegisterInvitations(Corvex::InvitationInterface* invitations) { m_registeredInvitations = invitations; }
    // The match interface, or without one a stand-in that has no match
    // (every query answers "none", every request does nothing), so callers
    // need not test for the online client first.
    Corvex::MatchInterface& Match();
    // The party service's own match: the automatch's and the team's party
    // sessions, beside which the game's match layer hosts and joins games of
    // its own. Once that match has started with no game of the layer's, it
    // is the game's match too (Match()). The registered stand-in
    // (RegisterPartyMatch, else Register) first; the no-match stand-in
    // without the online client.
    Corvex::MatchInterface& PartyMatch();
    void RegisterPartyMatch(Corvex::MatchInterface* match) { m_registeredPartyMatch = match; }

    // Interfaces that stand in for the online client's (tests). Not owned;
    // they must be withdrawn (Register(nullptr)) before they go. While a
    // match interface is registered, the account and advertisement
    // interfaces are the ones given with it (null: none).
    void Register(Corvex::MatchInterface* match, Corvex::AccountInterface* account = nullptr,
                  Corvex::AdvertisementInterface* advertisements = nullptr);

    // The current match's host peer id (all bits set without one) and
    // whether a match is current: what both the game's and the lobby's
    // views of the match answer.
    uint64_t GetHostPeerId();
    bool IsInMatch();

    // The local profile's id: the signed-in account profile's, else the
    // match identity's; false when there is neither.
    bool GetLocalProfileId(uint64_t& out);
    // The display name of a profile the online client knows (the local
    // profile or a member of the current match); false, and `out`
    // unchanged, for an unknown one.
    bool GetProfileName(uint64_t profileId, std::u16string& out);

    // The advertisements that the online client has cached for the
    // signed-in local profile's matches go into `out` (replacing what it
    // held). Without the online client or a signed-in local profile `out` is
    // left as it was.
    void RequestLocalProfileAdvertisements(std::vector<Corvex::MatchAdvertisementInfo>& out);
    // Where the game of that name among those advertisements is reached
    // ("host:port"); empty when none is found or it advertises no address.
    std::string FindLocalProfileMatchAddress(const std::u16string& gameName);

private:
    Corvex::MatchInterface* m_registeredMatch = nullptr;
    Corvex::MatchInterface* m_registeredPartyMatch = nullptr;
    Corvex::AccountInterface* m_registeredAccount = nullptr;
    Corvex::AdvertisementInterface* m_registeredAdvertisements = nullptr;
    Corvex::ChatInterface* m_registeredChat = nullptr;
    Corvex::RelationshipInterface* m_registeredRelationships = nullptr;
    Corvex::InvitationInterface* m_registeredInvitations = nullptr;
};

// The current match's session as the online client's match interface
// reports it; without a manager there is no session (false, no peer, and
// nothing is sent). Game data goes on the game-data channel (11).
class NetworkSessionStateImp final : public NetworkSessionState {
public:
    bool IsSessionActive() override;
    uint64_t GetLocalPeerId() override;
    uint64_t GetHostPeerId() override;
    bool IsInMatch() override;
    bool IsHostingOrJoining() override;
    void SendGameData(uint64_t peer, const uint8_t* bytes, size_t size) override;
    bool IsHost() override;
    void LeaveMatch(int32_t code, const char* reason) override;
    void RemovePeer(uint64_t peer, int32_t code, const char* reason) override;
    bool GetProfileName(uint64_t profileId, std::u16string& name) override;
    bool IsLocalAccount(uint64_t profileId) override;
    // A finished game's results go to the online service as the match's
    // statistics report, when the current match may report them.
    void ReportResults(const std::vector<MatchResult>& results) override;
};
