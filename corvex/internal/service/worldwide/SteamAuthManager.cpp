#include "corvex/internal/service/worldwide/SteamAuthManager.h"

#include <cstring>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

constexpr int32_t kResultOK = 1;
constexpr int32_t kResultNoConnection = 3;
constexpr int32_t kResultAccessDenied = 15;
constexpr int32_t kResultLimitExceeded = 25;
constexpr int32_t kResultDuplicateRequest = 29;

} // namespace

SteamAuthManager::SteamAuthManager(const char* serviceBlock)
{
    if (serviceBlock != nullptr) std::memcpy(m_serviceBlock, serviceBlock, strnlen(serviceBlock, kServiceBlockSize));
}

int32_t SteamAuthManager::GenerateToken()
{
    if (m_state != kIdle) return kDidNothing;
    ISteamUser* user = SteamUser();
    if (user == nullptr) {
        NetworkLog("GenerateToken - failed, unknown steam user");
        m_state = kFailed;
        return kFailure;
    }
    if (!user->BLoggedOn()) {
        NetworkLog("GenerateToken - failed, no connection to steam");
        m_state = kFailed;
        return kFailure;
    }
    const uint32_t now = static_cast<uint32_t>(GetTimeMS());
    if (m_ticketTime != 0 && now - m_ticketTime <= m_ticketLifetimeMs) {
        m_state = kReused;
        return kUnderWay;
    }
    // Set unregisters an earlier pending call first.
    m_callResult.Set(user->RequestEncryptedAppTicket(m_serviceBlock, kServiceBlockSize), this,
                     &SteamAuthManager::OnEncryptedAppTicketResponse);
    m_state = kRequested;
    NetworkLog("Requesting ticket");
    return kUnderWay;
}

void SteamAuthManager::OnEncryptedAppTicketResponse(EncryptedAppTicketResponse_t* response, bool ioFailure)
{
    NetworkLog("OnRequest app ticket returned %c", ioFailure ? 'Y' : 'N');
    if (ioFailure || response == nullptr) {
        m_state = kFailed;
        return;
    }
    switch (static_cast<int32_t>(response->m_eResult)) {
    case kResultOK: {
        uint32_t length = 0;
        ISteamUser* user = SteamUser();
        if (user == nullptr || !user->GetEncryptedAppTicket(m_ticket, kTicketCapacity, &length)) {
            // Said OK but handed nothing over: no ticket to send.
            m_ticketLength = 0;
            m_state = kFailed;
            return;
        }
        m_ticketLength = length;
        m_ticketTime = static_cast<uint32_t>(GetTimeMS());
        NetworkLog("SteamAuth received ticket at t=%u", m_ticketTime);
        m_state = kReceived;
        return;
    }
    case kResultNoConnection: NetworkLog("No connection to steam while getting the app ticket\n"); break;
    case kResultAccessDenied:
        NetworkLog("Access Denied for this App ID. Please log in to the account which has access\n");
        break;
    case kResultLimitExceeded: NetworkLog("Get App token called too often"); break;
    case kResultDuplicateRequest: NetworkLog("There is already a pending request for this ticket\n"); break;
    default: break;
    }
    m_state = kFailed;
}

int32_t SteamAuthManager::GetAuthToken(NarrowString& out)
{
    out.Clear();
    NetworkLog("SteamAuthManager::GetAuthToken state ID : %u", m_state);
    if (m_state == kRequested) return kWaiting;
    if (m_state != kReceived && m_state != kReused) return kNoToken;
    if (2 * m_ticketLength > kTicketCapacity - 1) {
        NetworkLog("Token buffer too small for encoding");
        return kNoToken;
    }
    char text[kTicketCapacity];
    uint32_t capacity = kTicketCapacity;
    if (!Base64Encode(m_ticket, m_ticketLength, text, capacity)) {
        NetworkLog("GetToken encoding failed");
        return kNoToken;
    }
    out = NarrowString(text);
    return kToken;
}

} // namespace Corvex
