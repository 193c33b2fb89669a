#pragma once
// The internet lobby (kind 1): rooms are chat channels of the online
// service, games its match advertisements, and the GameSpy lobby library
// serves the patch check and session descriptions. Every GameSpy event,
// from the online-service listeners, the automatch handler or the library,
// enters through OnGameSpyEvent and goes to the GameSpy handlers in their
// order, with no exclusive or active filter; input, online and session
// events go to all handlers through the base lobby's filter.
//
// Handlers, in order (GameSpy handlers marked *): the in-lobby handler*
// (rooms, game list, friends), the room handler* and the chat handlers*
// (ignore list, game,
// room and team chat: GameSpyChatHandlers.h), the peer game set-up, the game set-up
// handler*, the badge and banner transfer, the statistics handler* and the
// automatch handler* (GameSpyAutoMatchHandler.h).
// While it lives the lobby backs the library's session table with the
// online service's game list (GSPeer::RegisterServices).
//
// The application owns the online client's message channels (lobby data 20,
// game data 11) and the listener that hands lobby data to the lobby, so the
// lobby neither creates nor destroys them. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/GameSpy/GSPeer.h"
#include "Src/Lobby/Lobby.h"

class GameSpyEvent;
class GameSpyID;
class GameSpyServiceMatch;
class GSPeerServicesImp;

class LobbyGameSpy final : public Lobby {
public:
    class GamespyMessageHandler; // Src/Lobby/GamespyMessageHandler.h

    // A handler that also hears GameSpy events.
    class GameSpyHandler : public Lobby::LobbyHandler {
    public:
        using Lobby::LobbyHandler::LobbyHandler;
        virtual void OnGameSpyEvent(const GameSpyEvent& event) { (void)event; }
    };

    LobbyGameSpy();
    ~LobbyGameSpy() override;
    int32_t GetType() const override { return kGameSpy; }
    void OnGameSpyEvent(const GameSpyEvent& event) override;
    // LIE_ValidateNickName with a name is answered valid; LIE_CheckForPatch
    // starts the patch check (answered "no patch" at once when none
    // starts); a host or join of an internet game waits for the online
    // service (GameSpyServiceMatch.h); then every event goes through the
    // base.
    void HandleInputEvent(const LobbyInputEvent& event) override;

    const GameSpyID& GetIdentity() const { return *m_identity; }
    GamespyMessageHandler& GetMessageHandler() const { return *m_messageHandler; }
    size_t GetGameSpyHandlerCount() const { return m_gameSpyHandlers.size(); }
    // Adds a handler to both lists (after those built in).
    void AddGameSpyHandler(std::unique_ptr<GameSpyHandler> handler);

private:
    std::unique_ptr<GameSpyID> m_identity;
    std::vector<GameSpyHandler*> m_gameSpyHandlers; // owned by the base's list
    std::unique_ptr<GamespyMessageHandler> m_messageHandler;
    std::unique_ptr<GSPeerServicesImp> m_services;
    // Hosts and joins internet games through the online service first.
    std::unique_ptr<GameSpyServiceMatch> m_serviceMatch;
};

// The library's session table over the online service: a session is a
// game of the local profile's advertisement search results, found by its
// match id (or the id's low 32 bits, as a session index).
// Team invitations are party invitations of the invitation service into
// the team's party session. Only a friend (named as the friend list shows
// it, any letter case) is invited; without a party, or for anyone else,
// nothing is sent. The answer goes to the invitation last received
// (GSPeerSim::GetTeamInvitation), which it uses up.
class GSPeerServicesImp final : public GSPeer::Services {
public:
    bool SessionGetDesc(uint64_t sessionId, GSLobbySessionDesc& out) override;
    void TeamInviteOrCancel(const std::u16string& player, const std::u16string& team, bool invite) override;
    void TeamReplyInvite(bool accept) override;
};

class LuaConfig;

// What the internet lobby's handlers read of the automatch defaults file:
// the chat spam limits (table "chat_options": "maxChat", "timeInterval",
// "timeWait") and the file's Lua configuration for the automatch handler.
// Get() reads the file again each time. The file is data: it is loaded
// in the sandboxed data loader (LuaConfigSave), never run as a script.
// The copy the game ships ("data:AutomatchDefaults.lua") is read when it
// exists; only without it is the one in the patch folder read, so a
// downloaded file never stands in for a shipped one. Values outside their
// bounds keep the defaults.
class GameSpyLobbyDefaults {
public:
    static constexpr int32_t kDefaultMaxChat = 10;
    static constexpr float kDefaultTimeInterval = 30.0f;
    static constexpr float kDefaultTimeWait = 60.0f;
    static constexpr int32_t kMaxChatBound = 1000;
    static constexpr float kMaxSeconds = 3600.0f;
    static constexpr const char* kShippedPath = "data:AutomatchDefaults.lua";
    static constexpr const char* kPatchPath = "patch:AutomatchDefaults.lua";

    static GameSpyLobbyDefaults& Get();
    ~GameSpyLobbyDefaults();

    int32_t maxChat = kDefaultMaxChat;
    float timeInterval = kDefaultTimeInterval;
    float timeWait = kDefaultTimeWait;
    LuaConfig& GetAutomatchDefaults() { return *m_config; }
    // The path last read, empty when neither file was there.
    const std::string& GetLoadedPath() const { return m_loadedPath; }

private:
    GameSpyLobbyDefaults();
    void Reload();
    std::unique_ptr<LuaConfig> m_config;
    std::string m_loadedPath;
};
