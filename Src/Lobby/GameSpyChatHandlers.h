#pragma once
// The chat handlers of the internet lobby:
// - GameSpyChatHandler: the ignore list and the spam protection every chat
//   handler shares. As a handler of its own it answers the ignore-list
//   events; the list is one for the whole lobby, so a name ignored in one
//   view is ignored in all, and each new internet lobby starts with an
//   empty one (the next player to log on is not bound by the last one's).
// - GameSpyLobbyChatHandler: chat in the rooms (channel 0), which are chat
//   channels of the online service, private lines and group whispers.
// - GameSpyGameChatHandler: chat among the players of one game (channel 1),
//   sent as chat lobby messages to the game's peers; a private line goes
//   only to the peer of its recipient.
// - GameSpyTeamChatHandler: chat of a team-automatch team (channel 3),
//   sent as party chat of the party session.
// - GameSpyRoomHandler: the room list and the players of the current room.
//
// Spam: a sender with the configured number of messages (GameSpyLobbyDefaults
// maxChat) within the window (timeInterval seconds) is muted for timeWait
// seconds and its messages are dropped meanwhile. The local player is held
// to the same limits, with the information line 23045 in both chat views
// for each refused send. Each handler counts with its own copy of the
// limits, taken at construction and again on LIE_UpdateSpamConfig. Times
// are Plat::Time::GetSeconds. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Src/Lobby/LobbyChatHistory.h"
#include "Src/Lobby/LobbyGameSpy.h"

class GameSpyChatHandler : public LobbyGameSpy::GameSpyHandler {
public:
    // The information line shown for a refused own send.
    static constexpr uint32_t kOwnMutedText = 23045;

    explicit GameSpyChatHandler(Lobby& lobby);
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

    // The exact name is on the ignore list (case-sensitive).
    static bool IsIgnored(const std::u16string& name);
    // Whether a message of this sender that arrives now is dropped.
    bool IsSpamming(const std::u16string& sender);
    // Whether the local player may not send now; a refused send shows the
    // information line in the room and game chat.
    bool OwnSendBlocked();
    // Takes the limits of the automatch defaults file.
    void ApplySpamConfig();

    static const std::vector<std::u16string>& GetIgnoreList();
    // A new lobby's list: empty. The local player's mute stays.
    static void ClearIgnoreList();
    // The shared state goes back to its start (tests).
    static void ResetShared();

private:
    struct SenderRecord {
        float window = 0;
        std::deque<float> times;
    };
    static void PruneTimes(std::deque<float>& times, float window, float now);
    void PurgeSenders(float now);
    void ShowOwnMuted();

    int32_t m_maxChat;
    float m_window;
    float m_muteTime;
    std::deque<float> m_ownTimes;
    std::map<std::u16string, SenderRecord> m_senders;
    std::map<std::u16string, float> m_muted;
};

class GameSpyLobbyChatHandler final : public GameSpyChatHandler {
public:
    explicit GameSpyLobbyChatHandler(Lobby& lobby) : GameSpyChatHandler(lobby) {}
    void HandleInputEvent(const LobbyInputEvent& event) override;
    void OnGameSpyEvent(const GameSpyEvent& event) override;

    const LobbyChatHistory& GetHistory() const { return m_history; }
    const std::vector<std::u16string>& GetWhisperList() const { return m_whispers; }

private:
    void PostChat();
    LobbyChatHistory m_history;
    std::vector<std::u16string> m_whispers;
};

class GameSpyGameChatHandler final : public GameSpyChatHandler {
public:
    explicit GameSpyGameChatHandler(Lobby& lobby) : GameSpyChatHandler(lobby) {}
    void OnNetEvent(const Net::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;

    const LobbyChatHistory& GetHistory() const { return m_history; }

private:
    void SendLine(const char16_t* recipient, const char16_t* text);
    // A line of a member of the current match, under the member's name;
    // nothing for an unknown or ignored member.
    void AddLineFromMember(uint64_t memberId, const std::u16string& text, bool isPrivate);
    void PostChat();
    LobbyChatHistory m_history;
};

class GameSpyRoomHandler final : public LobbyGameSpy::GameSpyHandler {
public:
    // The room list is asked for again on a think event this long after
    // the last listing.
    static constexpr float kRelistSeconds = 30.0f;

    explicit GameSpyRoomHandler(Lobby& lobby) : GameSpyHandler(lobby) {}
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }
    void OnGameSpyEvent(const GameSpyEvent& event) override;

    // The room of that id among the chat service's channels; an empty
    // record (id 0) when there is none.
    static LobbyRoomRecord FindRoom(int32_t roomId);

private:
    void ListRooms();
    void ListPlayers();
    // After a room join: the members already in the room arrive as
    // GameSpy player-joined events, as later arrivals do.
    void AnnounceRoomMembers();
    // The joined room's record again, its count as its members stand now,
    // so the forms' room list counts arrivals and departures at once, not
    // at the next listing.
    void PostJoinedRoom();

    float m_lastListing = 0;
};

class GameSpyTeamChatHandler final : public GameSpyChatHandler {
public:
    explicit GameSpyTeamChatHandler(Lobby& lobby) : GameSpyChatHandler(lobby) {}
    void HandleInputEvent(const LobbyInputEvent& event) override;
    void OnGameSpyEvent(const GameSpyEvent& event) override;

    const LobbyChatHistory& GetHistory() const { return m_history; }

private:
    void PostChat();
    LobbyChatHistory m_history;
};
