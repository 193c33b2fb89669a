#pragma once
// The internet lobby's games go through the online service. A game the
// set-up form hosts (LIE_HostGame) is hosted by the service first: the
// service lists it for the other players and names the relay that carries
// it. A game of the list (LIE_JoinGame) is joined through the service's
// admission, which checks the password, and the relay it names; the
// advertised address is never dialled directly. The lobby's set-up handler
// hosts or joins the match session only once the service has answered,
// with the relay handed to the session; a refusal reaches the forms as
// LOE_JoinHostResult as the set-up handler's own would.
//
// When the host starts the game the service marks the match it hosted
// started, so that it counts the players' reports of it.
//
// Left to the set-up handler as they come: the events of an automatch, and
// any while the match session already has its relay (the scripted front
// end arranges its matches with the service itself), a match is current or
// the service cannot be asked (no online client, nobody logged in).
//
// Main thread only: the service's calls are polled on the lobby's LIE_Think.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Src/Lobby/LobbyGameDescription.h"

class Lobby;
class LobbyInputEvent;

class GameSpyServiceMatch {
public:
    // The online service's side: the online client's advertisement service,
    // or a stand-in (tests).
    class Service {
    public:
        enum class State { kPending, kDone, kFailed };
        virtual ~Service() = default;
        // Whether a host or join is to go through the service now.
        virtual bool IsAvailable() = 0;
        // Start the service's host of the game, or its admission to the
        // listed match `matchId`; false when the call could not start.
        virtual bool StartHost(const std::u16string& gameName, const std::u16string& password, int32_t slots) = 0;
        virtual bool StartJoin(uint64_t matchId, const std::u16string& password) = 0;
        // The call's progress. kDone: the match session holds the relay of
        // the match; for a join `address` is where the relay reaches the
        // host. kFailed: `code` is the service's refusal (-1: no answer).
        virtual State Poll(std::string& address, int32_t& code) = 0;
        // Drops a call under way.
        virtual void Cancel() = 0;
        // The game of the match the service hosted for this machine
        // starts: the service takes the players' reports of a started
        // match only. Nothing without such a match.
        virtual void MarkStarted() = 0;
    };
    // Where a host or join goes on once the service answered: the lobby's
    // handlers.
    using Forward = std::function<void(const LobbyInputEvent&)>;

    // Without a service given, the online client's.
    GameSpyServiceMatch(Lobby& lobby, Forward forward, std::unique_ptr<Service> service = nullptr);
    ~GameSpyServiceMatch();
    GameSpyServiceMatch(const GameSpyServiceMatch&) = delete;
    GameSpyServiceMatch& operator=(const GameSpyServiceMatch&) = delete;

    // True when the event was taken: it goes on (or is refused) once the
    // service answers. LIE_QuitGame drops a call under way; LIE_StartGame
    // tells the service the hosted match started (and goes on).
    bool Take(const LobbyInputEvent& event);
    // Polls the call under way (the lobby's LIE_Think).
    void Think();
    bool IsWaiting() const { return m_step != Step::kIdle; }

    // The online client's service side.
    static std::unique_ptr<Service> MakeOnlineService();

private:
    enum class Step { kIdle, kHosting, kJoining };
    void Finish(Service::State state, const std::string& address, int32_t code);

    Lobby& m_lobby;
    Forward m_forward;
    std::unique_ptr<Service> m_service;
    Step m_step = Step::kIdle;
    // The request kept until the service answered.
    std::u16string m_hostName;
    std::u16string m_gameName;
    std::u16string m_password;
    int32_t m_slots = 0;
    LobbyGameDescription m_game;
    int32_t m_observe = 0;
};
