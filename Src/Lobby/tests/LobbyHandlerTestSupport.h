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

#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyNetworkServices.h"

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

class FakeLobbyNetworkServices final : public LobbyNetworkServices {
public:
    FakeLobbyNetworkServices() { Register(this); }
    ~FakeLobbyNetworkServices() override { Register(nullptr); }
    bool IsMatchHost() override { return host; }
    uint64_t GetLocalPeerId() override { return localPeer; }
    bool GetLocalProfileId(uint64_t& out) override
    {
        if (!hasLocalProfile) return false;
        out = localProfile;
        return true;
    }
    bool GetProfileName(uint64_t id, std::u16string& out) override
    {
        auto it = names.find(id);
        if (it == names.end()) return false;
        out = it->second;
        return true;
    }
    uint64_t GetHostPeerId() override { return hostPeer; }
    bool IsInMatch() override { return inMatch; }
    bool IsMatchJoinable() override { return joinable; }
    void SetMatchJoinable(bool on) override { joinable = on; }
    void SetMatchVisible(bool on) override { visibility.push_back(on); }
    void KickPeer(uint64_t peerId, uint8_t reason, const char* text) override
    {
        kicks.push_back({peerId, reason, text});
    }
    void JoinMatch(const std::u16string& gameName, const std::u16string& password, bool observer) override
    {
        joins.push_back({"name", std::string(gameName.begin(), gameName.end()), password, observer});
    }
    void JoinMatchAt(const std::string& address, const std::u16string& password, bool observer) override
    {
        joins.push_back({"address", address, password, observer});
    }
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
    // A join request: by "name" or by "address", with what it named.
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
    std::vector<bool> visibility; // every SetMatchVisible, in order
    std::vector<Kick> kicks;
    uint64_t localPeer = kNoPeer;
    bool hasLocalProfile = true;
    uint64_t localProfile = 1;
    std::map<uint64_t, std::u16string> names;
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
