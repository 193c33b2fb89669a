#pragma once
// OnlineService::CallHandler: the web calls of the online client's login
// service, answered from the store (what lasts) and the sessions (what
// lives while a player is online). Transport-free: the HTTP server hands
// it each request with the time and a responder, and the handler answers
// through the responder at once, or, for a long poll, later (Tick, a
// queued notification, the end of the session).
//
// The calls (all POSTs of form parameters; replies are positional JSON
// arrays written with the client's own record writers):
//   /game/login/login           accountName, password, ... -> login reply
//   /game/login/platformlogin   auth (the ticket), alias, platformUserID, ...
//                               -> login reply, the platform profile selected
//                               (result 2, not offered, without a ticket key)
//   /game/login/selectProfile   sessionID, profilename -> select reply
//   /game/login/deselectProfile sessionID -> [0]
//   /game/login/logout          sessionID -> [0]; the session ends
//   /game/login/readSession     sessionID, ack -> "seq,[[envelope...]]",
//                               held until a notification is queued or
//                               the hold ends ("seq," then)
//   /game/account/getProfileID  sessionID, profile_names -> [0, [profile...]]
//   /game/account/getProfileName sessionID, profile_ids -> [0, [profile...]]
//   /game/account/setAccountMetadata sessionID, metaData -> [result]
//   /game/account/setAvatarMetadata  sessionID, metaData -> [result, profile]
//   /game/telemetry/setData     sessionID, tables, versions, timeOffsets,
//                               seqIDs, data (JSON arrays) -> [result]
//   /extension/<title>/echo     sessionID, any others -> [0, the count of
//                               the others]; any other extension: 404
//   /game/news/getNews          (no session) -> [0, [News...], []]
//   /game/news/getTips          (no session) -> [0, [tip...]]
//   /game/news/getStats         (no session) -> [0, [StatPeriodic...]]: the
//                               accounts, players online, matches advertised
//   /game/accountmanagement/... the 13 account-management calls
//                               (CallHandler_AccountManagement.cpp): create
//                               and link accounts, terms, profiles, password,
//                               e-mail address -> [result, ...]
//   the statistics calls: StatsCalls.h
//   the match advertisements: AdvertisementCalls.h
//   the item calls: ItemCalls.h
//
// Rules: every call but the logins and the news calls needs a live session, named by its
// sessionID; a call acts only for the session's own account and profiles;
// refusals are HTTP failures with a "Failure-Code" header (FailureCode) and
// one log line each. Logins are rate-limited per peer address, the other
// calls per session, the news calls (which need no session) per peer
// address too. Log lines never hold a password, a session ID or a
// parameter value; a session is named in them by its serial number.
//
// Thread: one, the server's network thread (tests may drive it directly).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/OnlineService/FormBody.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/NewsContent.h"
#include "tools/OnlineService/NotificationQueues.h"
#include "tools/OnlineService/OnlineStore.h"
#include "tools/OnlineService/PlatformTicket.h"
#include "tools/OnlineService/RefusalLog.h"
#include "tools/OnlineService/StatsSettings.h"

namespace OnlineService {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// The "Failure-Code" header of a refusal (with its HTTP status).
enum class FailureCode : int {
    NoSession = 1,    // 401: no sessionID, or one that is not live
    BadRequest = 2,   // 400: form refused, a parameter missing or malformed
    NotCallers = 3,   // 403: names an account or profile not the caller's
    UnknownCall = 4,  // 404
    RateLimited = 5,  // 429
    BodyTooLarge = 6, // 413 (the server, before the handler)
    NotPost = 7,      // 405
    StoreFailed = 8,  // 503: the store could not make the call's writes durable (the server, after the handler)
};
unsigned StatusOf(FailureCode code);

struct WebRequest {
    std::string method; // "POST"
    std::string target; // path, perhaps with a query (refused)
    std::string body;
    std::string peer; // the remote address as text, for limits and logs
};

struct WebReply {
    unsigned status = 200;
    int failureCode = 0; // sent as "Failure-Code" when not 0
    std::string contentType = "application/json";
    std::string body;
};
using Responder = std::function<void(WebReply)>;

struct TokenBucket {
    double tokens = -1; // -1: full at the first take
    TimePoint last{};
    // Takes one token; false when none is left. `burst` 0: no limit.
    bool Take(TimePoint now, double perSecond, double burst);
};

// The call whose lists may pass the form's general value bound.
inline constexpr const char* kTelemetryPath = "/game/telemetry/setData";

struct ServiceSettings {
    FormLimits form;
    // The telemetry call's form: its "data" list carries up to 200 reports
    // whose data stays below 200,000 characters together (the client's
    // batch), its "tables" up to 200 names.
    FormLimits telemetryForm{32, 64, 204800};
    // An unknown account name at login makes the account (and its profile).
    bool createAccountsOnLogin = false;
    uint32_t passwordIterations = kDefaultPasswordIterations;
    // The client settings sent at login, in seconds (and a count).
    uint32_t keepAliveSeconds = 30;
    uint32_t disconnectSeconds = 20;
    uint32_t missedPolls = 1;
    // The password every automatch match is hosted and joined with, sent at
    // login as the client setting "CX_AutomatchPassword" when given
    // (--automatch-password-file); never logged.
    std::string automatchPassword;
    // The maps automatch offers and pairs on, in their list's order
    // (--automatch-maps); empty keeps the queue's own list.
    std::vector<std::string> automatchMaps;
    // How long a readSession is held when nothing is queued; below the
    // client's poll time-out (disconnect / 2 + keep-alive).
    Milliseconds pollHold{25000};
    // A session with no call and no held poll for this long ends.
    Milliseconds sessionIdle{120000};
    // Per session (all calls, polls included), and logins per peer address
    // and per account name (each its own bucket of these sizes); burst 0
    // turns a limit off.
    double callsPerSecond = 10;
    double callBurst = 40;
    double loginsPerSecond = 1;
    double loginBurst = 10;
    // The news calls, which need no session: per peer address.
    double newsCallsPerSecond = 2;
    double newsCallBurst = 20;
    // What the news calls answer (the operator's files; none by default).
    std::vector<NewsItem> news;
    std::vector<std::string> tips;
    // Telemetry: calls per session (beyond the session's own limit),
    // reports a call carries at most (the client batches up to 200), and
    // reports the store keeps at most (the oldest go).
    double telemetryCallsPerSecond = 1;
    double telemetryBurst = 10;
    size_t maxTelemetryReportsPerCall = 200;
    int64_t maxTelemetryKept = 100000;
    // Account management: the operator's terms and conditions (none when
    // empty), and the profiles an account may have at most.
    std::string terms;
    // The update offered after a log-on (PatchCalls.h): none while the
    // location is empty.
    std::string patchVersion;
    std::string patchLocation;
    // The folder whose update files GET "/patches/<name>" serves (none when
    // empty), and the service's own address ("http://127.0.0.1:6310", set
    // by the server once it listens) that names them in the offer.
    std::string patchFolder;
    std::string serviceOrigin;
    size_t maxProfilesPerAccount = 8;
    // Notifications kept for a session until acknowledged; the oldest go.
    size_t maxQueuedNotifications = 256;
    // Notifications that wait for a profile whose account is not online,
    // each profile's delivered at its account's next login; the oldest go.
    size_t maxWaitingNotifications = 100;
    // Checks platform tickets; none (or one without a key): the platform
    // login is not offered.
    std::shared_ptr<const TicketVerifier> platformTickets;
    // The statistics calls: achievements, bounds, the report rules.
    StatsSettings stats;
    // The item calls: what the items file offers, the bounds.
    ItemSettings items;
    // The relay that carries hosted matches' games: the host, join and
    // observe replies send it to the players. None (an empty host): those
    // calls answer that the service offers no relay.
    std::string relayHost;
    uint16_t relayPort = 0;
    // Where log lines go (stderr when empty).
    std::function<void(const std::string&)> log;
};

// The body of the harmless notification kind "ExtensionMessage" (a code
// and a text, which the client hands to its extension listeners).
std::string ExtensionMessageBody(int32_t code, const std::string& data);

// What a profile last told the service of its presence besides its type
// (PresenceCalls), kept while its session lasts.
struct PresenceValues {
    std::map<int32_t, int32_t> contexts; // context ID -> value ID
    std::set<int32_t> properties;
};

class StatsCalls;
class AdvertisementCalls;
class ItemCalls;
class PartyCalls;
class RelationshipCalls;
class ChatCalls;
class AutomatchCalls;
class InvitationCalls;
class ClanCalls;
class LoginTokenCalls;
class PatchCalls;

class CallHandler {
public:
    // `store` is not owned and outlives the handler.
    CallHandler(OnlineStore& store, ServiceSettings settings);
    ~CallHandler();
    CallHandler(const CallHandler&) = delete;
    CallHandler& operator=(const CallHandler&) = delete;

    void Handle(const WebRequest& request, TimePoint now, const Responder& respond);
    // Answers the held polls whose hold has ended and ends idle sessions.
    void Tick(TimePoint now);
    // Queues a notification for the account's session: `messageName` (such
    // as "ExtensionMessage") with its body, one positional JSON value. False
    // when the account has no session.
    bool QueueNotification(const std::string& accountName, const std::string& messageName, const std::string& bodyJson,
                           TimePoint now);
    // Queues a notification for a profile (by its name): sent to its
    // account's session when online, else waiting for the next login. The
    // name and body are checked (IsNotificationName, IsNotificationBody):
    // Refused, with `reason`, for a bad one or an unknown profile.
    enum class Queued { Refused, Sent, Waiting };
    Queued QueueForProfile(const std::string& profileName, const std::string& messageName, const std::string& bodyJson,
                           TimePoint now, std::string& reason);
    // What waits for profiles that are not online (tests look).
    const WaitingNotifications& Waiting() const { return m_waiting; }
    // Ends every session (shutdown): held polls are answered first.
    void EndAllSessions();
    // Records a match the service will take reports for: its players'
    // profile IDs (1 to 16, each once, existing) and when it started (Unix
    // seconds). False, with `reason`, when it is refused or known already.
    bool RecordMatch(uint64_t matchId, const std::vector<int64_t>& profiles, int64_t startedUnixSeconds,
                     std::string& reason);

    // Makes an item of the definition for the account's selected profile
    // (its first one when none is selected or it is not online) and queues
    // an "ItemInstanceMessage" with it for the account's session. False,
    // with `reason`, for an unknown account or definition, a full location
    // or a store failure.
    bool GrantItem(const std::string& accountName, int32_t definitionId, TimePoint now, ItemRow& item,
                   std::string& reason);

    size_t SessionCount() const { return m_sessions.size(); }
    size_t HeldPollCount() const;
    void Log(const std::string& line) const;
    const ServiceSettings& Settings() const { return m_settings; }
    // The server's address once it listens (ServiceSettings::serviceOrigin).
    void SetServiceOrigin(std::string origin) { m_settings.serviceOrigin = std::move(origin); }

private:
    struct Session;
    friend class StatsCalls;
    friend class AdvertisementCalls;
    friend class ItemCalls;
    friend class PartyCalls;
    friend class RelationshipCalls;
    friend class ChatCalls;
    friend class AutomatchCalls;
    friend class InvitationCalls;
    friend class ClanCalls;
    friend class LoginTokenCalls;
    friend class PresenceCalls;
    friend class PatchCalls;

    // QueueNotification for the session of the account of that ID.
    bool QueueToAccount(int64_t accountId, const std::string& messageName, const std::string& bodyJson, TimePoint now);
    // A notification concerning a profile (the envelope names it): to its
    // account's session, or waiting for it. False for an unknown profile.
    bool QueueToProfile(int64_t profileId, const std::string& messageName, const std::string& bodyJson, TimePoint now);
    // Numbers one into the session's queue and answers a held poll.
    void QueueToSession(Session& session, int64_t profileId, const std::string& messageName,
                        const std::string& bodyJson, TimePoint now);

    void Login(const WebRequest& request, const FormParameters& form, TimePoint now, const Responder& respond);
    void PlatformLogin(const WebRequest& request, const FormParameters& form, TimePoint now, const Responder& respond);
    // The login reply of an account that signed in: a new session (ending
    // the account's one before), with `selected` selected when not null.
    std::string SignIn(const AccountRow& account, const std::vector<ProfileRow>& profiles, const ProfileRow* selected,
                       const std::string& how, TimePoint now);
    void SelectProfile(Session& session, const FormParameters& form, const Responder& respond);
    void LookUpProfiles(Session& session, const FormParameters& form, bool byName, const Responder& respond);
    void SetAccountMetadata(Session& session, const FormParameters& form, const Responder& respond);
    void SetAvatarMetadata(Session& session, const FormParameters& form, const Responder& respond);
    void SetTelemetry(Session& session, const FormParameters& form, TimePoint now, const Responder& respond);
    void CallExtension(Session& session, const FormParameters& form, const std::string& name, const Responder& respond);
    void AnswerNews(const std::string& path, const std::string& call, const Responder& respond);
    void ReadSession(Session& session, const FormParameters& form, TimePoint now, const Responder& respond);
    // Account management (CallHandler_AccountManagement.cpp): the calls
    // under "/game/accountmanagement/", each its own.
    void HandleAccountManagement(const WebRequest& request, const FormParameters& form, const std::string& path,
                                 const std::string& call, TimePoint now, const Responder& respond);
    // `platform`: the session of a platform user who names its account.
    void CreateAccount(const WebRequest& request, const FormParameters& form, Session* platform,
                       const Responder& respond);
    void LinkAccount(Session& session, const FormParameters& form, TimePoint now, const Responder& respond);
    void SyncAppIds(Session& session, const FormParameters& form, const Responder& respond);
    void ProfileCall(Session& session, const FormParameters& form, const std::string& path, const Responder& respond);
    void ChangePassword(Session& session, const FormParameters& form, TimePoint now, const Responder& respond);
    void AccountDetailsCall(Session& session, const FormParameters& form, const std::string& call,
                            const Responder& respond);
    // Takes one of the account's password failures (changePassword,
    // linkSSOAccount); false when it has none left.
    bool TakePasswordFailure(int64_t accountId, TimePoint now, bool commit);
    // The session moves to another account (a platform user bound to a
    // named account), ending that account's own session.
    void MoveSession(Session& session, const AccountRow& account);
    void Refuse(const Responder& respond, FailureCode code, const std::string& what) const;
    // The caller's own profile for a call that acts only for it: refused
    // (403, a line naming `who`, false answered) when no profile is
    // selected, when a "profileID" parameter names another one or when the
    // profile is gone.
    bool AdmitOwnProfileCall(const std::string& who, int64_t selectedProfile, const FormParameters& form,
                             const Responder& respond, ProfileRow& me) const;
    // Refuse for a refusal that comes in floods (rates): its line, `what`,
    // is written at most once a second (RefusalLog).
    void RefuseRepeated(const Responder& respond, FailureCode code, const std::string& what, TimePoint now);
    Session* FindSession(const FormParameters& form, TimePoint now);
    void EndSession(std::string id, const char* why); // by value: callers pass keys of the map it erases from
    void AnswerPoll(Session& session);

    OnlineStore& m_store;
    ServiceSettings m_settings;
    std::unordered_map<std::string, std::unique_ptr<Session>> m_sessions; // by session ID
    std::map<int64_t, std::string> m_sessionOfAccount;
    std::map<std::string, TokenBucket> m_loginBuckets;     // by peer address
    std::map<std::string, TokenBucket> m_newsBuckets;      // by peer address
    std::map<std::string, TokenBucket> m_passwordFailures; // by account ID
    std::map<std::string, TokenBucket> m_accountLogins;    // by account name, ASCII lower case
    RefusalLog m_refusalLog;
    uint64_t m_nextSerial = 1;
    WaitingNotifications m_waiting;
    std::unique_ptr<StatsCalls> m_stats;
    std::unique_ptr<AdvertisementCalls> m_adverts;
    std::unique_ptr<ItemCalls> m_items;
    std::unique_ptr<PartyCalls> m_party;
    std::unique_ptr<ChatCalls> m_chat; // channels in memory, owned by sessions
    std::unique_ptr<AutomatchCalls> m_automatch;
    std::unique_ptr<InvitationCalls> m_invitations;
    std::map<int64_t, int32_t> m_presence;              // each profile's last presence type, kept in memory
    std::map<int64_t, PresenceValues> m_presenceValues; // contexts and properties while the session lasts
};

} // namespace OnlineService
