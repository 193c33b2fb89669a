/*
 * Sends the online service's web calls one at a time and keeps the session they depend on. Each
 * Run drives the request job, takes a long-poll reply if one has come in, and then either sends
 * the next pending call or settles the one in flight. The jobs that made the calls learn the
 * outcome through SetResponse or SetFailure on the call's context. The session ID ties both halves
 * together: setting it lets the long-poll thread read notifications, and clearing it stops them
 * and gets guarded calls refused. The two threads share the cookie store, which is touched under
 * the manager's mutex.
 */
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Engine/Win/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PresenceBroadcast.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/service/worldwide/WorldwideLoginJobs.h"

namespace Corvex {

namespace {

// One day. The bound keeps the millisecond values within 32 bits: the longest poll timeout is
// 43,200,000 + 86,400,000 = 129,600,000 ms.
constexpr int64_t kMaxSettingSeconds = 86'400;
constexpr int64_t kMaxMissedPolls = 1'000;

// A client setting as a decimal number: `fallback` when it is absent,
// malformed or negative; at most `limit`.
int64_t SettingNumber(const char* text, int64_t fallback, int64_t limit)
{
    if (text == nullptr || *text == 0) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number: "45" gives 45, but "45s" and "-5" give the fallback. With a
    // limit of 86400, "100000" gives 86400; a number too big for strtoll comes back as its largest
    // value and is cut to the limit too.
    if (end == text || *end != 0 || value < 0) return fallback;
    return value > limit ? limit : value;
}

std::string ClientSetting(NetworkManagerInternal& manager, const char* name)
{
    std::string value;
    // Whether the setting was found is not passed on: a text left empty makes SettingNumber use
    // its fallback.
    manager.GetClientSetting(name, value);
    return value;
}

// http is for development against a service on this machine only.
bool IsLoopbackHttp(const char* address)
{
    // Each prefix runs up to the colon before the port, so a longer host name that merely begins
    // with localhost does not match, and neither does an address without a port.
    static const char* const kLoopback[] = {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"};
    for (const char* prefix : kLoopback) {
        if (std::strncmp(address, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

NarrowString ResolveAddress(NetworkManagerInternal& manager, const NetworkSettings& settings)
{
    const char* domain = nullptr;
    // Applied before GetServiceAddress is asked at the end. A full address in -onlineService takes
    // precedence over the one made there.
    if (manager.FindOption("-onlineServiceDomain", &domain)) SetServiceDomain(domain);
    const char* address = nullptr;
    if (manager.FindOption("-onlineService", &address) && address != nullptr && *address != 0) {
        return NarrowString(address);
    }
    return GetServiceAddress(settings);
}

OwningPtr<WorldwideHttpTransport> MakeTransport(OwningPtr<WorldwideHttpTransport> given,
                                                const NetworkSettings& settings, const NarrowString& address,
                                                bool configured)
{
    // A transport that was handed in is used as it is; the address and the configured flag then
    // have no influence on it.
    if (given) return given;
    return OwningPtr<WorldwideHttpTransport>(
        new CurlHttpTransport(settings, IsLoopbackHttp(address.c_str()), configured));
}

LoginServiceInterface* MakeLoginService(NetworkManager& manager, const NetworkSettings& settings,
                                        WorldwideCallManager& calls)
{
    // The cast is unchecked, so the manager that calls this maker must be a
    // NetworkManagerInternal. The empty transport makes MakeTransport choose libcurl.
    return new WorldwideLoginService(static_cast<NetworkManagerInternal&>(manager), settings, calls,
                                     OwningPtr<WorldwideHttpTransport>());
}

} // namespace

LongPollSettings ComputeLongPollSettings(const char* keepAlive, const char* disconnect, const char* missPoll)
{
    LongPollSettings out;
    const int64_t keepAliveMs = SettingNumber(keepAlive, 30, kMaxSettingSeconds) * 1000;
    const int64_t disconnectMs = SettingNumber(disconnect, 20, kMaxSettingSeconds) * 1000;
    // The keep-alive time plus half the disconnect time. With the defaults of 30 s and 20 s that
    // is 10,000 + 30,000 = 40,000 ms.
    out.pollTimeoutMs = static_cast<uint32_t>(disconnectMs / 2 + keepAliveMs);
    out.disconnectMs = static_cast<uint32_t>(disconnectMs);
    out.missedPollAllowance = static_cast<uint32_t>(SettingNumber(missPoll, 1, kMaxMissedPolls));
    return out;
}

uint32_t ComputeCallTimeoutMs(const char* disconnect)
{
    // Uses the same setting and default as the poll's disconnect time: absent or malformed text
    // gives 20,000 ms.
    return static_cast<uint32_t>(SettingNumber(disconnect, 20, kMaxSettingSeconds) * 1000);
}

NarrowString FormatAdapterAddress(AdapterAddressReader reader)
{
    uint8_t address[6] = {};
    // Without a reader, or when it finds no adapter, the text is empty, and the login sends an
    // empty macAddress.
    if (reader == nullptr || !reader(address)) return NarrowString();
    // Six pairs of hex digits, five dashes and the terminator: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    return NarrowString(text);
}

void WorldwideLoginService::InstallInNetworkManager()
{
    // Only registers the maker, so it has to run before the network manager creates its login
    // service.
    SetLoginServiceMaker(&MakeLoginService);
}

WorldwideLoginService::WorldwideLoginService(NetworkManagerInternal& manager, const NetworkSettings& settings,
                                             WorldwideCallManager& calls, OwningPtr<WorldwideHttpTransport> transport,
                                             bool startThread)
    : LoginServiceInterface("WorldwideLoginService"), m_manager(manager), m_settings(settings), m_calls(calls),
      m_address(ResolveAddress(manager, settings)),
      m_transport(MakeTransport(std::move(transport), settings, m_address, IsServiceConfigured(manager))),
      m_longPoller(&m_address, m_transport.Get(), manager.GetManagerMutex()), m_steamAuth(settings.ticketServiceBlock),
      m_adapterReader(&Win::GetFirstAdapterAddress)
{
    NetworkLog("WorldwideLoginService::WorldwideLoginService - initializing");
    // The thread starts last, because the poller works with the address, the transport and the
    // manager's mutex it was given above. Without a thread the object can still be driven through
    // Run.
    if (startThread) {
        m_thread = OwningPtr<ThreadProxy>(new ThreadProxy);
        m_thread->Start(&m_longPoller);
    }
}

WorldwideLoginService::~WorldwideLoginService()
{
    NetworkLog("WorldwideLoginService::~WorldwideLoginService - uninitializing");
    if (m_thread) {
        m_thread->RequestStop();
        // The poller uses members of this object, so its thread has to be over before they are
        // destroyed. The mutex is taken only after the wait: a poller needing it to finish could
        // otherwise never end.
        m_thread->WaitForExit();
        NetworkMutex::ScopedLock hold(m_manager.GetManagerMutex());
        m_thread.Reset();
    }
}

bool WorldwideLoginService::GetLobbyAddress(LobbyAddress& out) const
{
    // Reset first, so that a false answer leaves nothing behind from an earlier use of the record.
    out = LobbyAddress();
    out.text = "null";
    return GetAddressHostAndPort(m_address, out.host, out.port);
}

void WorldwideLoginService::ThreadProxy::Run(void* argument)
{
    // The constructor passed &m_longPoller to Start; the type named here must stay the same as the
    // one given there.
    static_cast<LongPoller*>(argument)->ThreadFunction(*this);
}

bool WorldwideLoginService::Run()
{
    // Goes first, so that a request which ends in this pass is settled in the same Run.
    m_driver.Process();
    // Comes before the sending, so that a connection found lost here already gets the next guarded
    // call refused.
    ProcessLongPollResult();
    // A negative handle means that no call is out. Sending and settling exclude each other within
    // one Run, so the call after a settled one goes out in a later Run at the earliest.
    if (m_callInFlight < 0) {
        SendNextCall();
    } else {
        ProcessServerCommandResult();
    }
    return true;
}

void WorldwideLoginService::SendNextCall()
{
    WorldwideCallContext* call = m_calls.GetNextPendingCall();
    if (call == nullptr) return;

    const int32_t level = call->GetGuardLevel();
    WorldwideAccountService& account = m_manager.GetAccountService();
    const char* refusal = nullptr;
    int32_t code = 0;
    // The first test that fails decides the refusal. A call of level kGuardProfile while connected
    // but without a profile gets kResultNoProfile; without a connection it gets
    // kResultNotConnected, whatever else is lacking. Level kGuardNone passes all three, as a login
    // must.
    if (level != WorldwideCallContext::kGuardNone && !IsConnected()) {
        refusal = "We are not connected";
        code = kResultNotConnected;
    } else if (level == WorldwideCallContext::kGuardLogin && !account.IsLoggedIn()) {
        refusal = "We are not logged in";
        code = kResultNotLoggedIn;
    } else if (level == WorldwideCallContext::kGuardProfile && !account.HasSelectedProfile()) {
        refusal = "No profile selected";
        code = kResultNoProfile;
    }
    if (refusal != nullptr) {
        // Nothing goes out: the refusal waits for no spacing (a logout at
        // exit without a connection ends the shutdown's wait at once).
        call->SetFailure(CallManager::Call::kResultKindCode, refusal, code);
        return;
    }
    // Requests on the wire go more than kSendIntervalMs apart.
    const uint32_t now = static_cast<uint32_t>(GetTimeMS());
    // The unsigned difference stays right when the clock wraps: from 4294967290 to 5 it is 11.
    // m_hasSent lets the first request go out at once, whatever the clock reads.
    if (m_hasSent && now - m_previousSend <= kSendIntervalMs) return;

    HttpURLBuilder& request = call->GetRequest();
    // Added at sending time, not when the job built its request, so the call carries the session
    // that is current now.
    AddCommonParameters(request, m_settings, m_session, level);
    // The service ends the session when the logout arrives and answers the
    // held poll: polling stops now, so no read of an ended session follows
    // before the logout's reply ends it here.
    if (request.GetPath() == "/game/login/logout") m_longPoller.SetSessionID(NarrowString());
    // One response object serves call after call; without the reset, an earlier call's status or
    // body could be taken for this one's.
    m_requestResult.Reset();
    OwningPtr<AsyncJob> job = m_transport->CreateRequest(WorldwideHttpTransport::kCallHandle, m_address.c_str(),
                                                         MakePostText(request), &m_requestResult, m_callTimeoutMs);
    // The call fails at once and nothing is marked as in flight, so the next Run can go on to
    // another call. The send time stays as it was, since nothing went out.
    if (!job) {
        NetworkLog("WorldwideLoginService::SendNextCall - could not make the request for [%s]",
                   call->GetName().c_str());
        call->SetFailure(CallManager::Call::kResultKindHttpStatus, "could not make the request",
                         HttpResponse::kStatusUnavailable);
        return;
    }
    m_hasSent = true;
    m_previousSend = now;
    m_callInFlight = m_driver.AddOwnedJob(std::move(job));
    m_currentCall = call;
    m_currentCallId = call->GetCallID();
}

void WorldwideLoginService::ForgetCall()
{
    // A job that is still running is deleted too: it would go on writing into m_requestResult,
    // which the next request uses.
    if (m_driver.JobExists(m_callInFlight)) m_driver.DeleteJob(m_callInFlight);
    m_callInFlight = -1;
    m_currentCall = nullptr;
    m_currentCallId = 0;
}

void WorldwideLoginService::TakeCookies(HttpResponse& response)
{
    // The transport's requests read the store on the long-poll thread too.
    NetworkMutex::ScopedLock hold(m_manager.GetManagerMutex());
    response.ParseHeaderLines(m_transport->GetCookies());
}

void WorldwideLoginService::ProcessServerCommandResult()
{
    // The address alone could be a later call's: the number tells them apart.
    if (!m_calls.HasCall(m_currentCall) || m_currentCall->GetCallID() != m_currentCallId) {
        NetworkLog("ProcessServerCommandResult - Our call context is gone. Perhaps all the calls have been cancelled");
        ForgetCall();
        return;
    }
    WorldwideCallContext& call = *m_currentCall;
    // A cancelled call already has its result, so the reply is dropped, along with the request if
    // it is still running.
    if (call.GetState() == CallManager::Call::kFinished && call.GetResult().resultCode == kResultCancelled) {
        ForgetCall();
        return;
    }
    // While the job exists, m_requestResult may still be filling and must not be read.
    if (m_driver.JobExists(m_callInFlight)) return;

    // Done before the status is looked at, so cookies from a failed reply are kept as well.
    TakeCookies(m_requestResult);
    NarrowString body;
    m_requestResult.GetBody(body);
    int32_t status = m_requestResult.GetStatus();
    // Both must hold: a status of 200 together with a failure code counts as a failed call.
    if (status == 200 && m_requestResult.GetFailureCode() == 0) {
        call.SetResponse(body);
        ForgetCall();
        return;
    }
    if (status == HttpResponse::kStatusTlsFailure || status == HttpResponse::kStatusPlainHttpRefused) {
        // A refused certificate or a plain address is a transport failure
        // like any other, but worth its own line.
        NetworkLog("ProcessServerCommandResult - secure connection refused [%s]", call.GetName().c_str());
        status = HttpResponse::kStatusUnavailable;
    }
    call.SetFailure(CallManager::Call::kResultKindHttpStatus, body, status);
    // Copied while the call is known to exist; the log line below is written after it has been let
    // go.
    const NarrowString name = call.GetName();
    ForgetCall();
    if (status == HttpResponse::kStatusTimedOut) {
        NetworkLog("ProcessServerCommandResult - call timed out. Disconnecting [%s]", name.c_str());
        // The session ends before Logout is called, so a logout call made from there is refused at
        // once instead of running into another timeout.
        SetSession("");
        m_manager.GetAccountService().Logout();
    }
}

void WorldwideLoginService::SetSession(const NarrowString& session)
{
    if (!session.IsEmpty()) {
        const std::string keepAlive = ClientSetting(m_manager, "CX_KEEPALIVE");
        const std::string disconnect = ClientSetting(m_manager, "CX_DISCONNECT");
        const std::string missPoll = ClientSetting(m_manager, "CX_MISSPOLL");
        // The settings go in before the session ID, so that the first poll of the new session
        // already uses them. An ending session needs none, and the old ones stay.
        m_longPoller.SetSettings(ComputeLongPollSettings(keepAlive.c_str(), disconnect.c_str(), missPoll.c_str()));
    }
    m_session = session;
    m_longPoller.SetSessionID(session);
    // The counts belong to one session. A number kept from the last one would make the new
    // session's first batches look like repeats.
    m_notificationCount = 0;
    m_failedBatchAttempts = 0;
}

void WorldwideLoginService::OnLoginComplete(const AccountLoginEvent& event)
{
    if (event.info.sessionId.empty()) {
        // Without a session ID the login has failed, so calls still waiting are ended and a poll
        // that is out is cancelled.
        m_calls.TerminateAllCalls();
        m_longPoller.CancelRequest();
        return;
    }
    // Read again at each login, since the reply may have brought other settings.
    m_callTimeoutMs = ComputeCallTimeoutMs(ClientSetting(m_manager, "CX_DISCONNECT").c_str());
    SetSession(NarrowString(event.info.sessionId.c_str()));
}

// The ticket manager's answers pass through as the seam's.
static_assert(SteamAuthManager::kWaiting == LoginServiceInterface::kAppTicketWaiting &&
              SteamAuthManager::kToken == LoginServiceInterface::kAppTicketReady &&
              SteamAuthManager::kNoToken == LoginServiceInterface::kAppTicketNone);

bool WorldwideLoginService::ClaimAppTicket(int32_t owner)
{
    // The value -1 stands for "no owner", so it cannot be a claimant's own number.
    if (owner == -1) return false;
    // A repeated claim by the holder succeeds without starting a second request.
    if (m_appTicketOwner == owner) return true;
    // Busy: another claim, or a login's request (requested, or received and
    // not yet taken).
    if (m_appTicketOwner != -1 || m_steamAuth.GetState() != SteamAuthManager::kIdle) return false;
    m_appTicketOwner = owner;
    // Without this, GenerateToken could hand the claimant a ticket that a login has already used.
    m_steamAuth.ForgetTicketTime();
    m_steamAuth.GenerateToken();
    // The claim holds even if the request could not start; the owner then gets kAppTicketNone from
    // GetAppTicket and still has to release it.
    return true;
}

int32_t WorldwideLoginService::GetAppTicket(int32_t owner, NarrowString& out)
{
    // Cleared before the owner is checked, so a caller without the claim is not left with an old
    // ticket in its string.
    out.Clear();
    if (owner == -1 || owner != m_appTicketOwner) return kAppTicketNone;
    return m_steamAuth.GetAuthToken(out);
}

void WorldwideLoginService::ReleaseAppTicket(int32_t owner)
{
    if (owner == -1 || owner != m_appTicketOwner) return;
    m_appTicketOwner = -1;
    // Back in the idle state, a login job that was waiting for the claim to end can request its
    // own ticket.
    m_steamAuth.ResetState();
}

void WorldwideLoginService::ProcessLongPollResult()
{
    HttpResponse result;
    if (!m_longPoller.PopResult(result)) return;
    // Remembered before the session may be cleared below, so that Logout runs only when this very
    // result ends the connection, not again for one that was already gone.
    const bool wasConnected = IsConnected();
    TakeCookies(result);
    if (result.GetStatus() != 200 || result.GetFailureCode() != 0) {
        NetworkLog("ProcessLongPollResult - failed with code %d. Disconnected.", result.GetStatus());
        SetSession("");
    }
    if (wasConnected && !IsConnected()) m_manager.GetAccountService().Logout();
    // A late reply of an ended session stops here; its cookies have been stored, but its
    // notifications are not handled.
    if (!IsConnected()) return;
    NarrowString body;
    result.GetBody(body);
    int32_t sequence = 0;
    NarrowString messages;
    SplitLongPollReply(body, sequence, messages);
    if (messages.IsEmpty()) {
        NetworkLog("ProcessLongPollResult - response empty (timeout/curious server thing)");
        return;
    }
    // The number of notifications not handled yet: sequence 12 after a count of 9 gives 3, and 9
    // again gives 0, a repeat that is skipped. The detour through unsigned avoids signed overflow
    // in the subtraction.
    const int32_t fresh =
        static_cast<int32_t>(static_cast<uint32_t>(sequence) - static_cast<uint32_t>(m_notificationCount));
    if (fresh <= 0) return;
    // The sequence moves past the batch, and the service is told so, only
    // once each of its notifications was handled or skipped: a batch that
    // does not parse (cut off on its way) comes again with the next poll.
    // One that never parses is given up after kMaxBatchAttempts, so that
    // it cannot hold back every later notification.
    if (!m_notifier.ProcessLongPoll(messages, fresh)) {
        if (++m_failedBatchAttempts < kMaxBatchAttempts) return;
        NetworkLog("ProcessLongPollResult - gave up on %d notifications that do not parse", static_cast<int>(fresh));
    }
    m_failedBatchAttempts = 0;
    m_notificationCount = sequence;
    m_longPoller.Acknowledge(sequence);
}

OwningPtr<AsyncJob> WorldwideLoginService::CreateLoginAsync(int32_t flags)
{
    AccountLoginEvent::Info info;
    info.Reset();
    info.flags = flags;
    // No password is set on this path, which is what makes the job log in with the platform
    // ticket.
    return OwningPtr<AsyncJob>(new WorldwideLoginAsync(*this, info));
}

OwningPtr<AsyncJob> WorldwideLoginService::CreateLoginAsync(const WideString& accountName, const WideString& password)
{
    AccountLoginEvent::Info info;
    info.Reset();
    info.account.accountName = accountName;
    // An empty password makes the job choose the platform login, and the account name given here
    // is then not sent.
    info.account.password = password;
    return OwningPtr<AsyncJob>(new WorldwideLoginAsync(*this, info));
}

OwningPtr<AsyncJob> WorldwideLoginService::CreateSelectProfileAsync(const WideString& profileName)
{
    AccountSelectProfileEvent::Info info;
    // Only the name is known at this point; the rest of the profile comes with the service's
    // reply.
    info.profile.alias = profileName;
    return OwningPtr<AsyncJob>(new WorldwideSelectProfileAsync(*this, info));
}

OwningPtr<AsyncJob> WorldwideLoginService::CreateDeselectProfileAsync(const AccountSelectProfileEvent::Info& selection)
{
    return OwningPtr<AsyncJob>(new WorldwideDeselectProfileAsync(*this, selection));
}

OwningPtr<AsyncJob> WorldwideLoginService::CreateLogoutAsync(const AccountLogoutEvent::Info& logout,
                                                             const AccountSelectProfileEvent::Info& selection)
{
    // The selection goes along so that the job can deselect the profile locally once the call has
    // ended.
    return OwningPtr<AsyncJob>(new WorldwideLogoutAsync(*this, logout, selection));
}

} // namespace Corvex
