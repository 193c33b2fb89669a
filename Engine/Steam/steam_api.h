#pragma once
// Steam, as the game reaches it: start-up and shutdown, the callback pump,
// and the accessors of the user, friends and utility interfaces.
//
// There is no Steam client on this platform. By default Steam is "not
// running": SteamAPI_Init fails and every accessor returns null, so callers
// take their "no Steam" paths. Tests switch a configured identity on with
// SteamStandIn (SteamStandIn.h); SteamAPI_Init then succeeds and the
// accessors answer from that identity.
//
// Callbacks are queued and delivered only inside SteamAPI_RunCallbacks, on
// the thread that calls it (the main thread, once a frame).
#include <cstddef>
#include <cstdint>

using SteamAPICall_t = uint64_t;
inline constexpr SteamAPICall_t k_uAPICallInvalid = 0;

// 64 bits: account id in bits 0-31, instance in 32-51, account type in
// 52-55, universe in 56-63. Account type 0 means "no valid user".
class CSteamID {
public:
    CSteamID() = default;
    explicit CSteamID(uint64_t id) : m_id(id) {}
    CSteamID(uint32_t accountId, uint32_t instance, uint32_t universe, uint32_t accountType)
        : m_id(uint64_t(accountId) | (uint64_t(instance & 0xFFFFFu) << 32) | (uint64_t(accountType & 0xFu) << 52) |
               (uint64_t(universe & 0xFFu) << 56))
    {}

    uint64_t ConvertToUint64() const { return m_id; }
    uint32_t GetAccountID() const { return uint32_t(m_id); }
    uint32_t GetUnAccountInstance() const { return uint32_t(m_id >> 32) & 0xFFFFFu; }
    uint32_t GetEAccountType() const { return uint32_t(m_id >> 52) & 0xFu; }
    uint32_t GetEUniverse() const { return uint32_t(m_id >> 56); }
    bool IsValid() const { return GetEAccountType() != 0; }

    friend bool operator==(const CSteamID& a, const CSteamID& b) { return a.m_id == b.m_id; }

private:
    uint64_t m_id = 0;
};

// Receives the client's warnings: severity (0 message, 1 warning) and text.
using SteamAPIWarningMessageHook_t = void (*)(int severity, const char* text);

class ISteamClient {
public:
    virtual ~ISteamClient() = default;
    // Replaces the hook that receives the client's warnings (null: none).
    virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;
};

class ISteamUser {
public:
    virtual ~ISteamUser() = default;
    // Whether the user is logged on to the Steam servers.
    virtual bool BLoggedOn() = 0;
    virtual CSteamID GetSteamID() = 0;
};

class ISteamFriends {
public:
    virtual ~ISteamFriends() = default;
    // The user's display name, UTF-8.
    virtual const char* GetPersonaName() = 0;
};

class ISteamUtils {
public:
    virtual ~ISteamUtils() = default;
    virtual uint32_t GetAppID() = 0;
    // Two letters ("" when unknown).
    virtual const char* GetIPCountry() = 0;
};

// A registered receiver of one kind of callback (m_iCallback is its id).
// Slots in interface order: the call-result run, the plain run, the size of
// the callback's data.
class CCallbackBase {
public:
    virtual ~CCallbackBase() = default;
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t apiCall) = 0;
    virtual void Run(void* param) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    int m_iCallback = 0;
    uint8_t m_nCallbackFlags = 0;
};

// False when Steam is not running (the default here).
bool SteamAPI_Init();
// Ends the session started by SteamAPI_Init; harmless without one.
void SteamAPI_Shutdown();
// Delivers the queued callbacks to their registered receivers.
void SteamAPI_RunCallbacks();
bool SteamAPI_IsSteamRunning();

// Receivers are not owned; unregister one before destroying it.
void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);

// Null unless SteamAPI_Init succeeded.
ISteamClient* SteamClient();
ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();
