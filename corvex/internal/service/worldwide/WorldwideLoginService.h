#pragma once
// Corvex::WorldwideLoginService: the online client's link to the online
// service. It holds the session (the ID a login returns), the service's
// address, the call time-out and the transport through which every web
// call and the long poll travel; it sends the pending calls of the call
// manager one at a time and stores their outcomes (the web call frame); it
// owns the long poll (LongPoller and its thread); and it makes the login,
// profile-selection and logout jobs for the account service.
//
// Sending (Run, once per DispatchEvents on the manager's third driver):
// when no call is in flight and more than 500 ms have passed since the
// previous send, the first pending call is checked against its guard
// (-9 "We are not connected", -10 "We are not logged in", -11 "No profile
// selected"; nothing is sent), gets the common parameters ("sessionID"
// when connected; "title", "language", "clientLibVersion" for guard 0) and
// goes as one POST of its form parameters with the call time-out (20 s
// until a login sets it from "CX_DISCONNECT"). A call that times out ends
// the session and logs the account out.
//
// The service's address is a client setting: the option "-onlineService
// scheme://host:port" (http only for a loopback host, for development), else
// the address ServiceAddress.h makes from the settings block's lobby prefix
// and the lobby domain suffix (the option "-onlineServiceDomain", default
// kDefaultServiceDomain), https on port 443.
//
// The Steam ticket manager (SteamAuthManager) is a member: the platform
// login's job drives it, and destroying the service while a ticket request
// is out unregisters the request's call result.
//
// Threads: everything here runs on the main thread except the long poller's
// step, which the long-poll thread runs under the manager's NetworkMutex;
// the main thread takes the same lock for every access to the poller. The
// destructor stops the thread before it frees anything the thread uses.
#include <cstdint>
#include <list>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/Thread.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/service/worldwide/SteamAuthManager.h"
#include "corvex/internal/service/worldwide/WorldwideHttpTransport.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

namespace Corvex {

class NetworkManagerInternal;
struct NetworkSettings;

// The long-poll settings a session start derives from the client settings
// (seconds, decimal; empty, malformed or negative values take the
// defaults, and each is held to at most a day so the products stay in 32
// bits).
struct LongPollSettings {
    uint32_t pollTimeoutMs = 40000;   // disconnect / 2 + keep-alive
    uint32_t disconnectMs = 20000;    // "CX_DISCONNECT" x 1000 (default 20)
    uint32_t missedPollAllowance = 1; // "CX_MISSPOLL" (default 1)
};
// `keepAlive`, `disconnect`, `missPoll`: the texts of "CX_KEEPALIVE",
// "CX_DISCONNECT" and "CX_MISSPOLL" (null or empty: not sent).
LongPollSettings ComputeLongPollSettings(const char* keepAlive, const char* disconnect, const char* missPoll);
// "CX_DISCONNECT" x 1000, 20,000 when it is not a usable number.
uint32_t ComputeCallTimeoutMs(const char* disconnect);

// The hardware address a login sends as "macAddress": the first adapter's,
// "%02X-%02X-%02X-%02X-%02X-%02X"; empty when it cannot be read.
using AdapterAddressReader = bool (*)(uint8_t (&address)[6]);
NarrowString FormatAdapterAddress(AdapterAddressReader reader);

class WorldwideLoginService final : public LoginServiceInterface {
public:
    static constexpr uint32_t kSendIntervalMs = 500;
    static constexpr uint32_t kStartCallTimeoutMs = 20000;
    // Polls that may bring back a batch that does not parse before it is
    // given up (ProcessLongPollResult).
    static constexpr uint32_t kMaxBatchAttempts = 3;

    // Runs the readSession requests on the long-poll thread and queues
    // their replies for the main thread.
    class LongPoller : public AsyncJobDriver {
    public:
        static constexpr uint32_t kSendSpacingMs = 250;
        static constexpr uint32_t kStepSleepMs = 75;

        LongPoller(const NarrowString* address, WorldwideHttpTransport* transport, NetworkMutex& mutex);
        ~LongPoller() override;

        // The thread's loop: a Step, then 75 ms of sleep, until `thread`
        // is asked to stop.
        void ThreadFunction(Corvex::Thread& thread);
        // One pass of the loop under the lock: send the next poll when
        // due, or judge the one in flight (hibernation, its reply), then
        // pump the request.
        void Step();
        // Sends the next poll when a session exists and more than 250 ms
        // passed since the previous send (under the lock).
        void ReadSession();
        // Session ID, acknowledged sequence 0, failure count 0; an empty
        // text stops polling.
        void SetSessionID(const NarrowString& sessionId);
        void SetSettings(const LongPollSettings& settings);
        // Deletes the request in flight.
        void CancelRequest();
        // Moves the oldest queued reply out; false when none is queued.
        bool PopResult(HttpResponse& out);

        // For tests and diagnostics (each takes the lock).
        bool IsRequestInFlight();
        // The sequence the next poll acknowledges: set by the main thread
        // once it has handled a reply's batch.
        void Acknowledge(int64_t sequence);
        int64_t GetAcknowledgedSequence();
        uint32_t GetFailureCount();
        LongPollSettings GetSettings();
        uint32_t GetQueuedCount();

    private:
        void Queue(const HttpResponse& result);

        int32_t m_requestInFlight = -1;
        HttpResponse m_result;
        uint32_t m_previousSend = 0;
        std::list<HttpResponse> m_queue; // oldest first
        NarrowString m_sessionId;
        const NarrowString* m_address; // the login service's
        LongPollSettings m_settings;
        uint32_t m_failureCount = 0;
        int64_t m_acknowledged = 0;
        WorldwideHttpTransport* m_transport; // the login service's
        NetworkMutex& m_mutex;               // the manager's
    };

    // `transport` empty: libcurl with the settings block's authorities.
    // `startThread` false leaves the long poll to the caller's
    // LongPoller::Step (tests that step it on their own thread).
    WorldwideLoginService(NetworkManagerInternal& manager, const NetworkSettings& settings, WorldwideCallManager& calls,
                          OwningPtr<WorldwideHttpTransport> transport, bool startThread = true);
    ~WorldwideLoginService() override;

    // Installs the maker with which every network manager created later
    // makes this service (libcurl transport).
    static void InstallInNetworkManager();

    // The frame's step: pump the call request, take one long-poll reply,
    // then send the next call or complete the one in flight. Always true.
    bool Run() override;
    void SendNextCall();
    void ProcessServerCommandResult();
    void ProcessLongPollResult();

    OwningPtr<AsyncJob> CreateLoginAsync(int32_t flags) override;
    OwningPtr<AsyncJob> CreateLoginAsync(const WideString& accountName, const WideString& password) override;
    OwningPtr<AsyncJob> CreateSelectProfileAsync(const WideString& profileName) override;
    OwningPtr<AsyncJob> CreateDeselectProfileAsync(const AccountSelectProfileEvent::Info& selection) override;
    OwningPtr<AsyncJob> CreateLogoutAsync(const AccountLogoutEvent::Info& logout,
                                          const AccountSelectProfileEvent::Info& selection) override;
    bool IsConnected() const override { return !m_session.IsEmpty(); }
    // The service's host and port, the second text "null".
    bool GetLobbyAddress(LobbyAddress& out) const override;

    // A non-empty text starts a session: the long-poll settings come from
    // the client settings and the long poll starts. An empty text ends it.
    void SetSession(const NarrowString& session);
    // The end of a login job: without a session ID every pending call is
    // cancelled and the long poll's request too; with one, the call
    // time-out comes from "CX_DISCONNECT" and the session starts.
    void OnLoginComplete(const AccountLoginEvent& event);

    NetworkManagerInternal& GetManager() { return m_manager; }
    LongPoller& GetLongPoller() { return m_longPoller; }
    const NarrowString& GetAddress() const { return m_address; }
    uint32_t GetCallTimeoutMs() const { return m_callTimeoutMs; }
    int64_t GetNotificationCount() const { return m_notificationCount; }
    bool IsCallInFlight() const { return m_callInFlight >= 0; }
    WorldwideNotifier& GetNotifier() { return m_notifier; }
    SteamAuthManager& GetSteamAuthManager() { return m_steamAuth; }
    // The app ticket for other users (LoginServiceInterface): a claimed
    // manager belongs to its owner until released, and the platform login
    // waits for it meanwhile (IsAppTicketClaimed).
    bool ClaimAppTicket(int32_t owner) override;
    int32_t GetAppTicket(int32_t owner, NarrowString& out) override;
    void ReleaseAppTicket(int32_t owner) override;
    bool IsAppTicketClaimed() const { return m_appTicketOwner != -1; }
    // The login's "macAddress"; the system's first adapter unless a test
    // installed another reader.
    NarrowString GetAdapterAddress() const { return FormatAdapterAddress(m_adapterReader); }
    void SetAdapterAddressReader(AdapterAddressReader reader) { m_adapterReader = reader; }

private:
    class ThreadProxy final : public Corvex::Thread {
    protected:
        void Run(void* argument) override;
    };

    void ForgetCall();
    void TakeCookies(HttpResponse& response);

    NetworkManagerInternal& m_manager;
    const NetworkSettings& m_settings; // the manager's copy
    WorldwideCallManager& m_calls;
    NarrowString m_address;
    OwningPtr<WorldwideHttpTransport> m_transport;
    LongPoller m_longPoller;
    NarrowString m_session;
    int32_t m_callInFlight = -1;
    WorldwideCallContext* m_currentCall = nullptr;
    uint32_t m_currentCallId = 0;
    HttpResponse m_requestResult;
    // The spacing runs from the previous request that went out: the first
    // of the process goes at once, not half a second after the clock's
    // start, and refused calls and requests that could not be made (no
    // service configured) leave it alone.
    bool m_hasSent = false;
    uint32_t m_previousSend = 0;
    uint32_t m_callTimeoutMs = kStartCallTimeoutMs;
    int64_t m_notificationCount = 0;
    // Failed reads of the batch above m_notificationCount.
    uint32_t m_failedBatchAttempts = 0;
    AsyncJobDriver m_driver; // the call requests
    WorldwideNotifier m_notifier;
    SteamAuthManager m_steamAuth;
    int32_t m_appTicketOwner = -1; // the job that claimed the ticket manager; -1: none
    AdapterAddressReader m_adapterReader;
    OwningPtr<ThreadProxy> m_thread;
};

} // namespace Corvex
