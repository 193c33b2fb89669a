#pragma once
// Doubles shared by the handler tests: a lobby that records what its
// handlers send, an application with a game description, fixed answers of
// the online client and a listener that keeps what it hears.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/NetworkInterfaces.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/OnlineMatchContext.h"

class SendingLobby final : public Lobby {
public:
    int32_t GetType() const override { return kDirectConnection; }
    void SendLobbyData(uint64_t peerId, const std::vector<uint8_t>& bytes) override
    {
        sent.emplace_back(peerId, bytes);
    }
    // The tags of what was sent, in order, with the peer ids.
    std::vector<std::pair<uint64_t, std::string>> SentTags() const
    {
        std::vector<std::pair<uint64_t, std::string>> tags;
        for (const auto& [peer, bytes] : sent) {
            tags.emplace_back(peer, bytes.size() >= 4 ? std::string(bytes.begin(), bytes.begin() + 4) : "");
        }
        return tags;
    }
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> sent;
};

class GameInfoApplication final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &gameInfo; }
    // The router as the application's: the lobby (when set) hears each
    // event; connection results are kept.
    void DispatchNetEvent(std::unique_ptr<Net::Event> event) override
    {
        if (event->GetType() == Net::kConnectionEvent) {
            routedConnections.push_back(static_cast<const Net::ConnectionEvent&>(*event));
        }
        if (lobby != nullptr) lobby->OnNetEvent(*event);
    }
    GameInfo gameInfo;
    std::vector<Net::ConnectionEvent> routedConnections;
};

// The online client's match as the handlers see it, with fixed answers and
// a record of the requests. It stands in for the online client's
// interfaces while it lives (OnlineMatchContext::Register): the local
// profile is its match identity (an account is signed in with it only when
// `accountSignedIn`), the profiles it knows by name are the match's
// members, and the games found for the signed-in profile are `advertised`
// (name to address).
class FakeOnlineMatch final : public Corvex::MatchInterface {
public:
    static constexpr uint64_t kNoPeer = NetworkSessionState::kNoPeer;

    FakeOnlineMatch() { OnlineMatchContext::Get().Register(this, &m_account, &m_advertisements); }
    ~FakeOnlineMatch() override { OnlineMatchContext::Get().Register(nullptr); }
    // Makes this the online client's match again (after another fake took
    // its place).
    void Activate() { OnlineMatchContext::Get().Register(this, &m_account, &m_advertisements); }

    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out.Reset();
        return false;
    }
    int64_t GetSessionID() const override { return -1; }
    uint64_t GetLocalPeerId() const override { return localPeer; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return inMatch; }
    bool IsSessionActive() const override { return inMatch; }
    bool CanReportMatchResults() const override { return false; }
    bool IsHost() const override { return host; }
    bool GetMatchPlayers(std::vector<Corvex::PlayerInfo>& out) const override
    {
        out.clear();
        for (const auto& [id, name] : names) {
            Corvex::PlayerInfo member;
            member.profile.profileId = static_cast<int64_t>(id);
            member.profile.alias = Corvex::WideString(name.c_str());
            out.push_back(member);
        }
        return !out.empty();
    }
    void SetLocalIdentity(int64_t, const std::u16string& alias) override { localAlias = alias; }
    bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const override
    {
        if (!hasLocalProfile) return false;
        profileId = static_cast<int64_t>(localProfile);
        auto it = names.find(localProfile);
        alias = it != names.end() ? it->second : std::u16string();
        return true;
    }
    uint64_t GetHostPeerId() const override { return hostPeer; }
    bool IsJoinable() const override { return joinable; }
    void SetJoinable(bool on) override { joinable = on; }
    void SetVisible(bool on) override { visibility.push_back(on); }
    bool KickPeer(uint64_t peerId, uint8_t reason, const char* text) override
    {
        kicks.push_back({peerId, reason, text});
        return true;
    }
    bool JoinMatchAt(const char* address, const std::u16string& password, bool observer) override
    {
        joins.push_back({"address", address, password, observer});
        return true;
    }
    std::string GetHostedMatchAddress() const override { return hostedAt; }
    void UpdateHostSlot(int32_t slot, int32_t, int32_t, int32_t raceId) override
    {
        slotRaces.push_back({"host", slot, raceId});
    }
    void RequestClientSlot(uint64_t, int32_t slot, int32_t, int32_t raceId) override
    {
        slotRaces.push_back({"client", slot, raceId});
    }
    // A slot update of the match: by the "host" or a "client"'s request.
    struct SlotRace {
        std::string by;
        int32_t slot;
        int32_t raceId;
        friend bool operator==(const SlotRace&, const SlotRace&) = default;
    };
    std::vector<SlotRace> slotRaces;
    // The name SetLocalIdentity gave this machine last.
    std::u16string localAlias;
    // A join request, with the address it went to.
    struct Join {
        std::string how;
        std::string target;
        std::u16string password;
        bool observer;
        friend bool operator==(const Join&, const Join&) = default;
    };
    std::vector<Join> joins;
    struct Kick {
        uint64_t peer;
        uint8_t reason;
        std::string text;
        friend bool operator==(const Kick&, const Kick&) = default;
    };
    bool host = false;
    uint64_t hostPeer = kNoPeer;
    bool inMatch = false;
    bool joinable = true;
    std::vector<bool> visibility; // every SetVisible, in order
    std::vector<Kick> kicks;
    uint64_t localPeer = kNoPeer;
    bool hasLocalProfile = true;
    uint64_t localProfile = 1;
    std::map<uint64_t, std::u16string> names;
    std::string hostedAt;
    bool accountSignedIn = false;
    // The games found for the signed-in profile: name and address.
    std::map<std::u16string, std::string> advertised;

private:
    // Signed in (with the local profile) only when `accountSignedIn`.
    class Account final : public Corvex::AccountInterface {
    public:
        explicit Account(const FakeOnlineMatch& match) : m_match(match) {}
        int32_t PlatformLogin(int32_t) override { return -1; }
        int32_t Logout() override { return -1; }
        bool IsLoggingIn() const override { return false; }
        bool IsLoggedIn() const override { return m_match.accountSignedIn; }
        bool IsLoggingOut() const override { return false; }
        bool GetLocalProfile(Corvex::LocalProfileInfo& out) const override
        {
            if (!m_match.accountSignedIn) return false;
            int64_t id = -1;
            std::u16string alias;
            m_match.GetLocalIdentity(id, alias);
            out.profile.profileId = id;
            out.profile.alias = Corvex::WideString(alias.c_str());
            return true;
        }

    private:
        const FakeOnlineMatch& m_match;
    };
    // The advertisements found are `advertised`, whoever asks.
    class Advertisements final : public Corvex::AdvertisementInterface {
    public:
        explicit Advertisements(const FakeOnlineMatch& match) : m_match(match) {}
        void SetOwnVersion(const Corvex::AppVersionInfo& version) override { m_version = version; }
        const Corvex::AppVersionInfo& GetOwnVersion() const override { return m_version; }
        bool LookUpAdvertisements(int32_t, int32_t, const std::vector<Corvex::ProfileIdentifier>& identifiers,
                                  std::vector<Corvex::MatchAdvertisementInfo>& results,
                                  std::vector<Corvex::ProfileIdentifier>& found, uint32_t& count) const override
        {
            results.clear();
            found.clear();
            for (const auto& [name, address] : m_match.advertised) {
                Corvex::MatchAdvertisementInfo advertisement;
                advertisement.name = Corvex::WideString(name.c_str());
                advertisement.connectionUrl = Corvex::NarrowString(address.c_str());
                results.push_back(advertisement);
                if (!identifiers.empty()) found.push_back(identifiers.front());
            }
            count = static_cast<uint32_t>(results.size());
            return !results.empty();
        }

    private:
        const FakeOnlineMatch& m_match;
        Corvex::AppVersionInfo m_version;
    };
    Account m_account{*this};
    Advertisements m_advertisements{*this};
};

class KeepingListener final : public Lobby::LobbyListener {
public:
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        codes.push_back(event.GetCode());
        if (onEvent) onEvent(event);
    }
    std::vector<int32_t> codes;
    std::function<void(const LobbyOutputEvent&)> onEvent;
};

inline Net::GameDataEvent GameData(uint64_t sender, std::vector<uint8_t> bytes)
{
    Net::GameDataEvent event;
    event.senderPeerId = sender;
    event.senderPeerId2 = sender;
    event.bytes = std::move(bytes);
    return event;
}
