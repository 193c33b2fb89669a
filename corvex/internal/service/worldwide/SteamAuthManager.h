#pragma once
// SteamAuthManager: the encrypted application ticket that proves the
// player's Steam identity at a platform login. A member of the login
// service, driven only by the login job: GenerateToken in the job's first
// step, GetAuthToken until it answers, then ResetState, so the next login
// starts again. A received ticket is kept and reused for 180 s.
//
// States: 0 idle, 1 request sent, 2 ticket received, 3 a fresh ticket
// reused, 4 failed. The ticket arrives as the call result of the request
// (EncryptedAppTicketResponse_t), delivered by the game's Steam pump.
//
// Main thread only (the login job runs in DispatchEvents, the call result
// in the Steam callback pump).
#include <cstdint>

#include "Engine/Steam/steam_api.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class SteamAuthManager {
public:
    static constexpr uint32_t kTicketLifetimeMs = 180000;
    static constexpr uint32_t kTicketCapacity = 2048;
    static constexpr uint32_t kServiceBlockSize = 5;

    enum State : uint32_t {
        kIdle = 0,
        kRequested = 1,
        kReceived = 2,
        kReused = 3,
        kFailed = 4,
    };
    // GenerateToken's answers.
    static constexpr int32_t kDidNothing = 0;
    static constexpr int32_t kUnderWay = 1;
    static constexpr int32_t kFailure = 2;
    // GetAuthToken's answers.
    static constexpr int32_t kWaiting = 0;
    static constexpr int32_t kToken = 1;
    static constexpr int32_t kNoToken = 2;

    // `serviceBlock`: the 5 bytes the ticket carries (the client setting);
    // a shorter text is padded with zeros.
    explicit SteamAuthManager(const char* serviceBlock);
    SteamAuthManager(const SteamAuthManager&) = delete;
    SteamAuthManager& operator=(const SteamAuthManager&) = delete;
    // A pending request's call result is unregistered with the binding.
    ~SteamAuthManager() = default;

    // Starts getting a ticket: kDidNothing unless idle, kUnderWay when a
    // request went out or a ticket of the last 180 s will be reused,
    // kFailure without a Steam user or logged off.
    int32_t GenerateToken();
    // `out` becomes the ticket as Base64 text (kToken), or empty: kWaiting
    // while the request is out, kNoToken otherwise.
    int32_t GetAuthToken(NarrowString& out);
    // The call result's handler.
    void OnEncryptedAppTicketResponse(EncryptedAppTicketResponse_t* response, bool ioFailure);

    void ResetState() { m_state = kIdle; }
    // The next GenerateToken requests a new ticket instead of reusing the
    // last one.
    void ForgetTicketTime() { m_ticketTime = 0; }
    uint32_t GetState() const { return m_state; }
    uint32_t GetTicketLength() const { return m_ticketLength; }
    uint32_t GetTicketTime() const { return m_ticketTime; }
    bool IsCallResultRegistered() const { return m_callResult.IsActive(); }

private:
    uint32_t m_ticketLifetimeMs = kTicketLifetimeMs;
    uint32_t m_state = kIdle;
    uint8_t m_ticket[kTicketCapacity] = {};
    uint32_t m_ticketLength = 0;
    uint32_t m_ticketTime = 0; // GetTimeMS when received; 0: none yet
    uint8_t m_serviceBlock[kServiceBlockSize] = {};
    CCallResult<SteamAuthManager, EncryptedAppTicketResponse_t> m_callResult;
};

} // namespace Corvex
