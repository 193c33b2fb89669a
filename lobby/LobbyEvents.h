#pragma once
// The vocabulary between the forms and the lobby: input events (form or
// handler to lobby) and output events (handlers to the listeners).
#include <cstdint>
#include <string>

#include "lobby/LobbyGameDescription.h"

// The input event codes in use.
enum LobbyInputEventCode : int32_t {
    LIE_Initialise = 0,
    LIE_CheckForPatch = 2,
    LIE_ListGames = 5,
    LIE_JoinGame = 8,
    LIE_HostGame = 9,
    LIE_StartGame = 12,
    LIE_PlayerUpdate = 15,
    LIE_StopGame = 44,
    LIE_Think = 67,
};

class LobbyInputEvent {
public:
    explicit LobbyInputEvent(int32_t code) : m_code(code) {}
    virtual ~LobbyInputEvent() = default;
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_code;
};

// Once a frame from the application.
class LobbyInputEvent_Think final : public LobbyInputEvent {
public:
    LobbyInputEvent_Think() : LobbyInputEvent(LIE_Think) {}
};

// After a game ended.
class LobbyInputEvent_StopGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_StopGame() : LobbyInputEvent(LIE_StopGame) {}
};

// Texts of the input events point into the sender's storage and are valid
// only during the call.

// Signs on to the lobby system (createAccount: 1 from the account-creation
// form, 0 otherwise).
class LobbyInputEvent_Initialise final : public LobbyInputEvent {
public:
    LobbyInputEvent_Initialise(const char16_t* nick, const char16_t* mail, const char16_t* pass, int32_t create)
        : LobbyInputEvent(LIE_Initialise), nickName(nick), email(mail), password(pass), createAccount(create)
    {}
    const char16_t* nickName;
    const char16_t* email;
    const char16_t* password;
    int32_t createAccount;
};

// Asks for the list of games that can be joined.
class LobbyInputEvent_ListGames final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_ListGames(bool f = false) : LobbyInputEvent(LIE_ListGames), flag(f) {}
    bool flag;
};

// Joins a listed game (observe 1: as an observer); the handle keeps the
// game's description alive while the request exists.
class LobbyInputEvent_JoinGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_JoinGame(const LobbyGameDescription& g, const char16_t* pass, int32_t obs)
        : LobbyInputEvent(LIE_JoinGame), game(g), password(pass), observe(obs)
    {}
    LobbyGameDescription game;
    const char16_t* password; // may be null
    int32_t observe;
};

// Hosts a game (an empty or null password: an open game) with that many
// player slots.
class LobbyInputEvent_HostGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_HostGame(const char16_t* host, const char16_t* game, const char16_t* pass, int32_t count)
        : LobbyInputEvent(LIE_HostGame), hostName(host), gameName(game), password(pass), slots(count)
    {}
    const char16_t* hostName;
    const char16_t* gameName;
    const char16_t* password;
    int32_t slots;
};

// The host starts the network game.
class LobbyInputEvent_StartGame final : public LobbyInputEvent {
public:
    LobbyInputEvent_StartGame() : LobbyInputEvent(LIE_StartGame) {}
};

// A slot of the game description changed on this machine.
class LobbyInputEvent_PlayerUpdate final : public LobbyInputEvent {
public:
    explicit LobbyInputEvent_PlayerUpdate(int32_t s) : LobbyInputEvent(LIE_PlayerUpdate), slot(s) {}
    int32_t slot;
};

// The output event codes in use.
enum LobbyOutputEventCode : int32_t {
    LOE_LobbySystemConnectionResult = 0,
    LOE_Disconnected = 1,
    LOE_PatchQueryResult = 4,
    LOE_RoomGameAdded = 13,
    LOE_RoomGameUpdated = 14,
    LOE_RoomGameRemoved = 15,
    LOE_JoinHostResult = 18,
    LOE_GamePlayerUpdate = 20,
    LOE_GamePlayerDestroyed = 21,
    LOE_GameUpdate = 22,
    LOE_GameStart = 25,
};

class LobbyOutputEvent {
public:
    explicit LobbyOutputEvent(int32_t code) : m_code(code) {}
    virtual ~LobbyOutputEvent() = default;
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_code;
};

// The connection to the lobby system was lost (reason 0 to 11).
class LobbyOutputEvent_Disconnected final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_Disconnected(int32_t r) : LobbyOutputEvent(LOE_Disconnected), reason(r) {}
    int32_t reason;
};

// The lobby system is (result 0) or is not connected.
class LobbyOutputEvent_LobbySystemConnectionResult final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_LobbySystemConnectionResult(int32_t r)
        : LobbyOutputEvent(LOE_LobbySystemConnectionResult), result(r)
    {}
    int32_t result;
};

// Whether a patch exists, and its two texts.
class LobbyOutputEvent_PatchQueryResult final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_PatchQueryResult() : LobbyOutputEvent(LOE_PatchQueryResult) {}
    bool available = false;
    std::string version;
    std::string location;
};

// A game appeared in (13) or changed in (14) the list of games; the pointer
// is valid during the delivery.
class LobbyOutputEvent_RoomGame final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_RoomGame(int32_t code, const LobbyGameDescription* g) : LobbyOutputEvent(code), game(g) {}
    const LobbyGameDescription* game;
};

// A game left the list of games (its GetId).
class LobbyOutputEvent_RoomGameRemoved final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_RoomGameRemoved(uint64_t id) : LobbyOutputEvent(LOE_RoomGameRemoved), gameId(id) {}
    uint64_t gameId;
};

// The outcome of hosting or joining: result 0 success, else a kind 1 to 5
// with its detail; the game's name.
class LobbyOutputEvent_JoinHostResult final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_JoinHostResult(int32_t r, int32_t d, const char16_t* name)
        : LobbyOutputEvent(LOE_JoinHostResult), result(r), detail(d), gameName(name)
    {}
    int32_t result;
    int32_t detail;
    const char16_t* gameName;
};

// A slot of the game description changed.
class LobbyOutputEvent_GamePlayerUpdate final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_GamePlayerUpdate(int32_t s) : LobbyOutputEvent(LOE_GamePlayerUpdate), slot(s) {}
    int32_t slot;
};

// A peer left the game (slot -1 when it had none); host: it was the host;
// local: it was this machine; reason 0 to 6.
class LobbyOutputEvent_GamePlayerDestroyed final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_GamePlayerDestroyed(int32_t s, bool h, bool l, int32_t r)
        : LobbyOutputEvent(LOE_GamePlayerDestroyed), slot(s), host(h), local(l), reason(r)
    {}
    int32_t slot;
    bool host;
    bool local;
    int32_t reason;
};

// The game description was built from a welcome (state 0) or received
// settings were applied (1).
class LobbyOutputEvent_GameUpdate final : public LobbyOutputEvent {
public:
    explicit LobbyOutputEvent_GameUpdate(int32_t s) : LobbyOutputEvent(LOE_GameUpdate), state(s) {}
    int32_t state;
};

// Every machine is ready: the network game starts.
class LobbyOutputEvent_GameStart final : public LobbyOutputEvent {
public:
    LobbyOutputEvent_GameStart() : LobbyOutputEvent(LOE_GameStart) {}
};
