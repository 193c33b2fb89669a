#pragma once
// The LAN lobby's list of games announced on the local network.
//
// Every announcement (session event kind 5) adds its game, or refreshes the
// entry with the same id; each tick drops the games not heard for more than
// kExpirySeconds, and, while no network session runs, restarts the session
// with an empty list. Every game that leaves the list, at destruction too,
// is reported with LOE_RoomGameRemoved.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyGameDescription.h"

class LanAnnouncementEvent;

class LobbyLAN::LANInLobbyHandler final : public Lobby::LobbyHandler {
public:
    // A game not announced for longer than this is gone.
    static constexpr float kExpirySeconds = 5.0f;

    explicit LANInLobbyHandler(LobbyLAN& lobby);
    ~LANInLobbyHandler() override;

    void OnNetEvent(const Net::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

    // The listed games, in the order they were first announced.
    std::vector<LobbyGameDescription> GetGames() const;

private:
    struct Entry {
        float time = 0.0f; // the platform clock when last announced
        std::shared_ptr<LobbyLANGameDescription> body;
        LobbyGameDescription game; // the handle the added-game report points at
    };

    void OnAnnouncement(const LanAnnouncementEvent& event);
    void Expire();
    void RemoveEntry(size_t index);
    void RemoveAll();

    LobbyLAN& m_lan;
    std::vector<Entry> m_games;
};

// A random id for a hosted game, never 0.
uint64_t NewLanGameId();

// The announcement a host makes of its game: the set-up handler's summary,
// the game's name, id and join port, and the places of the game
// description; texts and lists cut to what an announcement carries.
struct LanAnnouncement;
class GameInfo;
LanAnnouncement MakeLanAnnouncement(uint64_t gameId, uint16_t joinPort, const std::u16string& gameName,
                                    const LobbyLANGameSummary& summary, const GameInfo* info);
