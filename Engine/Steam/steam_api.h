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
// the thread that calls it (the main thread, once a frame). So are call
// results: an asynchronous request returns a call handle at once, and its
// result reaches the receiver registered for that handle, once, on the
// next pump.
#include <cstddef>
#include <cstdint>

#include "Engine/Steam/SteamEnums.h"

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
    // Asks for an encrypted application ticket that carries `data` (at
    // most 32 bytes; a longer block is refused with k_uAPICallInvalid).
    // The answer is the call result EncryptedAppTicketResponse_t of the
    // returned handle; once it says 1 (OK), GetEncryptedAppTicket gives the
    // ticket.
    virtual SteamAPICall_t RequestEncryptedAppTicket(void* data, int dataSize) = 0;
    // Copies the last ticket into `ticket` (capacity `maxTicket` bytes) and
    // its length into `ticketSize`; false when there is none or it does not
    // fit.
    virtual bool GetEncryptedAppTicket(void* ticket, int maxTicket, uint32_t* ticketSize) = 0;
};

// The call result of RequestEncryptedAppTicket.
struct EncryptedAppTicketResponse_t {
    static constexpr int k_iCallback = 154;
    EResult m_eResult;
};

class ISteamFriends {
public:
    virtual ~ISteamFriends() = default;
    // The user's display name, UTF-8.
    virtual const char* GetPersonaName() = 0;
    // Opens the overlay's dialog that invites friends into the lobby.
    virtual void ActivateGameOverlayInviteDialog(CSteamID lobby) = 0;
    // The friends of the kinds `friendFlags` names (4: immediate friends),
    // in a fixed order; an index past the count gives an invalid ID.
    virtual int GetFriendCount(int friendFlags) = 0;
    virtual CSteamID GetFriendByIndex(int index, int friendFlags) = 0;
    // A friend's display name (UTF-8, "" for no friend) and state (0
    // offline, 1 to 4 online in some form, 5 and 6 other).
    virtual const char* GetFriendPersonaName(CSteamID steamIDFriend) = 0;
    virtual int GetFriendPersonaState(CSteamID steamIDFriend) = 0;
};

inline constexpr int k_EFriendFlagImmediate = 4;

// Lobbies: a lobby's Steam ID has account type 8 (chat) and carries the
// lobby flag (0x40000) in its instance.
inline constexpr uint32_t k_EAccountTypeChat = 8;
inline constexpr uint32_t k_EChatInstanceFlagLobby = 0x40000;
inline constexpr ELobbyType k_ELobbyTypePrivate = ELobbyType(0);

class ISteamMatchmaking {
public:
    virtual ~ISteamMatchmaking() = default;
    // Asks for a lobby; LobbyCreated_t (a callback) brings the outcome.
    virtual SteamAPICall_t CreateLobby(ELobbyType type, int maxMembers) = 0;
    // Invites a user into a lobby; false when the call could not be made.
    virtual bool InviteUserToLobby(CSteamID lobby, CSteamID invitee) = 0;
};

// The lobby callbacks.
struct GameLobbyJoinRequested_t { // the user accepted a lobby in the overlay
    static constexpr int k_iCallback = 333;
    CSteamID m_steamIDLobby;
    CSteamID m_steamIDFriend;
};
struct LobbyInvite_t { // an invitation into a lobby arrived
    static constexpr int k_iCallback = 503;
    uint64_t m_ulSteamIDUser;
    uint64_t m_ulSteamIDLobby;
};
struct LobbyChatUpdate_t { // a member of a lobby came or went
    static constexpr int k_iCallback = 506;
    uint64_t m_ulSteamIDLobby;
    uint64_t m_ulSteamIDUserChanged;
    uint64_t m_ulSteamIDMakingChange;
    uint32_t m_rgfChatMemberStateChange; // 0x02 left, 0x04 disconnected, 0x08 kicked, 0x10 banned
};
struct LobbyCreated_t {
    static constexpr int k_iCallback = 513;
    EResult m_eResult;
    uint64_t m_ulSteamIDLobby;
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

// Call results: `callback` receives the result of `apiCall` (its
// m_iCallback names the result's kind), once, on the pumping thread; the
// registration ends with the delivery. Unregistering a delivered or
// unknown pair is harmless. Receivers are not owned.
void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t apiCall);
void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t apiCall);

// The receiver of one call result of kind P for an object of class T:
// Set binds a handle to `object->*handler`, which runs with the result and
// whether the call failed on the way (I/O failure). A pending call is
// unregistered when another is set, on Cancel and when the binding is
// destroyed.
template <class T, class P>
class CCallResult final : public CCallbackBase {
public:
    using Handler = void (T::*)(P*, bool);

    CCallResult() { m_iCallback = P::k_iCallback; }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;
    ~CCallResult() override { Cancel(); }

    void Set(SteamAPICall_t apiCall, T* object, Handler handler)
    {
        Cancel();
        m_object = object;
        m_handler = handler;
        m_apiCall = apiCall;
        if (apiCall != k_uAPICallInvalid) SteamAPI_RegisterCallResult(this, apiCall);
    }
    bool IsActive() const { return m_apiCall != k_uAPICallInvalid; }
    SteamAPICall_t GetAPICall() const { return m_apiCall; }
    void Cancel()
    {
        if (m_apiCall == k_uAPICallInvalid) return;
        SteamAPI_UnregisterCallResult(this, m_apiCall);
        m_apiCall = k_uAPICallInvalid;
    }

    // Only the pending call's result reaches the handler.
    void Run(void* param, bool ioFailure, SteamAPICall_t apiCall) override
    {
        if (apiCall != m_apiCall || m_apiCall == k_uAPICallInvalid) return;
        m_apiCall = k_uAPICallInvalid;
        if (m_object != nullptr && m_handler != nullptr) (m_object->*m_handler)(static_cast<P*>(param), ioFailure);
    }
    void Run(void* param) override
    {
        m_apiCall = k_uAPICallInvalid;
        if (m_object != nullptr && m_handler != nullptr) (m_object->*m_handler)(static_cast<P*>(param), false);
    }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(P)); }

private:
    SteamAPICall_t m_apiCall = k_uAPICallInvalid;
    T* m_object = nullptr;
    Handler m_handler = nullptr;
};

// The receiver of one kind of callback P for an object of class T, from its
// construction to its destruction.
template <class T, class P>
class CCallback final : public CCallbackBase {
public:
    using Handler = void (T::*)(P*);
    CCallback(T* object, Handler handler) : m_object(object), m_handler(handler)
    {
        SteamAPI_RegisterCallback(this, P::k_iCallback);
    }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;
    ~CCallback() override { SteamAPI_UnregisterCallback(this); }
    void Run(void* param, bool, SteamAPICall_t) override { Run(param); }
    void Run(void* param) override
    {
        if (param != nullptr) (m_object->*m_handler)(static_cast<P*>(param));
    }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(P)); }

private:
    T* m_object;
    Handler m_handler;
};

// Null unless SteamAPI_Init succeeded.
ISteamClient* SteamClient();
ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();
ISteamMatchmaking* SteamMatchmaking();
