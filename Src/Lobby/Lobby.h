#pragma once
// The lobby: the pre-game hub through which the multiplayer forms and the
// scripted front end talk to the network. It owns an ordered list of
// handlers (one concern each) and reports to a list of listeners it does
// not own.
//
// Handler filter: while the lobby is exclusive only handlers that are
// exclusive hear anything; otherwise every active handler does. The game
// stop and a request to leave the game (LIE_StopGame, LIE_QuitGame,
// LIE_QuitGamePeer) end the exclusive mode before they are handed on.
//
// One lobby exists at a time; the application creates it (Lobby::Create),
// ticks it once a frame (LobbyInputEvent_Think) and deletes it, never from
// inside one of the lobby's own calls. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Src/Lobby/LobbyEvents.h"

class GameSpyEvent;
class LanAnnouncementSocket;
class LobbyNERDBasedGameSetupHandler;
struct LanAnnouncementSettings;
namespace Corvex {
class Event;
}
namespace Net {
class Event;
}

class Lobby {
public:
    // Kinds of Create and GetType.
    enum Kind : int32_t { kLAN = 0, kGameSpy = 1, kDirectConnection = 2 };

    class LobbyListener {
    public:
        // Does not remove the listener from any lobby: a listener removes
        // itself before it goes away.
        virtual ~LobbyListener() = default;
        virtual void OnLobbyEvent(const LobbyOutputEvent& event) = 0;
    };

    class LobbyHandler {
    public:
        explicit LobbyHandler(Lobby& lobby) : m_lobby(&lobby) {}
        virtual ~LobbyHandler() = default;
        virtual void OnNetEvent(const Net::Event&) {}
        virtual void OnOnlineEvent(const Corvex::Event&) {}
        virtual void HandleInputEvent(const LobbyInputEvent& event) = 0;
        virtual bool IsExclusive() = 0;
        virtual bool IsActive() = 0;

        void PostInputEvent(const LobbyInputEvent& event) { m_lobby->HandleInputEvent(event); }
        void PostOutputEvent(const LobbyOutputEvent& event) { m_lobby->PostOutputEvent(event); }
        void SendLobbyData(uint64_t peerId, const std::vector<uint8_t>& bytes)
        {
            m_lobby->SendLobbyData(peerId, bytes);
        }
        void SetLobbyExclusive(bool exclusive) { m_lobby->m_exclusive = exclusive; }
        Lobby& GetLobby() const { return *m_lobby; }

    private:
        Lobby* m_lobby; // the owning lobby
    };

    // A new lobby of that kind, or null for an unknown kind.
    static std::unique_ptr<Lobby> Create(int32_t kind);

    virtual ~Lobby();
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    virtual int32_t GetType() const = 0;
    // Sends bytes to a peer of the current match session (0: every other
    // peer) as a lobby data message; nothing without a match or online
    // client. The LAN and direct-connection lobbies send this way; the
    // GameSpy lobby's own sending may replace it.
    virtual void SendLobbyData(uint64_t peerId, const std::vector<uint8_t>& bytes);
    // Events of the GameSpy lobby library (nothing here; the GameSpy lobby
    // hands them to its GameSpy handlers).
    virtual void OnGameSpyEvent(const GameSpyEvent& event);
    virtual void OnOnlineEvent(const Corvex::Event& event);
    // Delivers the record to the listeners present when it was posted and
    // still present when their turn comes.
    virtual void PostOutputEvent(const LobbyOutputEvent& event);
    virtual void HandleInputEvent(const LobbyInputEvent& event);

    // Offers a session event to the handlers; the caller keeps the event.
    void OnNetEvent(const Net::Event& event);

    // The application's network game start (it only traces it) and the
    // close of its online session.
    void StartNetworkGame();
    void CloseNetSession();

    void AddListener(LobbyListener* listener);
    void RemoveListener(LobbyListener* listener);
    // Appends without a check and takes ownership; the lobby kinds add their
    // handler sets when they are built.
    void AddHandler(std::unique_ptr<LobbyHandler> handler);

    bool IsExclusive() const { return m_exclusive; }
    size_t GetListenerCount() const { return m_listeners.size(); }
    size_t GetHandlerCount() const { return m_handlers.size(); }

protected:
    Lobby() = default;

private:
    // Handlers that pass the filter, in list order (bounds of the walk
    // taken at its start).
    template <class Fn>
    void ForEachHandler(Fn&& fn);

    bool m_exclusive = false;
    std::vector<LobbyListener*> m_listeners;
    std::vector<std::unique_ptr<LobbyHandler>> m_handlers;
};

// The LAN lobby and the direct-connection lobby: answer a patch query at
// once with "no patch", and report the lobby system connected on the first
// tick. The LAN lobby's handlers, in order: the list of games announced on
// the local network, the basic game chat, the peer game set-up, then the
// badge and banner transfer; the direct-connection lobby has the same
// without the list (the player names the host). Either, destroyed while
// the match service runs a match, closes the application's network session
// first.
//
// The LAN lobby also carries the announcements (lobby/LanAnnouncement.h):
// each tick it reads what arrived on its announcement port and hands every
// datagram to its handlers as a session event of kind 5, and while this
// machine hosts an open game it broadcasts the game about once a second.
class LobbyLAN final : public Lobby {
public:
    class LANInLobbyHandler; // lobby/LobbyLAN.h

    // Announcements on the port and broadcast address of the user's
    // Local.ini, else the defaults.
    LobbyLAN();
    explicit LobbyLAN(const LanAnnouncementSettings& settings);
    ~LobbyLAN() override;
    int32_t GetType() const override { return kLAN; }
    void HandleInputEvent(const LobbyInputEvent& event) override;

    // The network session the in-lobby handler asks about: the match the
    // match service runs, or this lobby's listening for announcements.
    bool IsNetSessionRunning() const;
    // Asks the application to start its network game and starts listening.
    void StartNetSession();
    // Closes the application's network session and stops listening.
    void CloseLanSession();
    // Listens again after a close, once a form started the session.
    void RestartListening();
    // The announcement port listened on; 0 while not listening.
    uint16_t GetListeningPort() const;
    LobbyNERDBasedGameSetupHandler& GetSetupHandler() const { return *m_setup; }

private:
    void ReceiveAnnouncements();
    void Announce();

    bool m_firstThink = true;
    bool m_sessionStarted = false; // a form asked for the session at least once
    std::unique_ptr<LanAnnouncementSocket> m_socket;
    LobbyNERDBasedGameSetupHandler* m_setup = nullptr; // owned by the handler list
    // The game this machine hosts as it announces it: a fresh id per
    // LIE_HostGame, and the name it was hosted under.
    uint64_t m_hostedGameId = 0;
    std::u16string m_hostedGameName;
    bool m_announced = false; // since the game became open
    float m_lastAnnouncement = 0.0f;
    // The last read of the socket while a game ran (none yet: false).
    bool m_readInGame = false;
    float m_lastInGameRead = 0.0f;
};

class LobbyDirectConnection final : public Lobby {
public:
    LobbyDirectConnection();
    ~LobbyDirectConnection() override;
    int32_t GetType() const override { return kDirectConnection; }
    void HandleInputEvent(const LobbyInputEvent& event) override;

private:
    bool m_firstThink = true;
};

// The internet lobby, LobbyGameSpy, is in lobby/LobbyGameSpy.h.
