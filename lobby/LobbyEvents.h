#pragma once
// The vocabulary between the forms and the lobby: input events (form or
// handler to lobby) and output events (handlers to the listeners).
#include <cstdint>
#include <string>

// The input event codes in use.
enum LobbyInputEventCode : int32_t {
    LIE_CheckForPatch = 2,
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

// The output event codes in use.
enum LobbyOutputEventCode : int32_t {
    LOE_LobbySystemConnectionResult = 0,
    LOE_Disconnected = 1,
    LOE_PatchQueryResult = 4,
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
