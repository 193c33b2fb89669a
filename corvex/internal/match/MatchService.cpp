/*
 * Runs one match at a time over a peer session. HostMatch and JoinMatchAt start the session; Pump
 * drains its events and moves the phase through hosting or joining to in-match. OnDirectSync takes
 * outgoing sync commands and OnGameData incoming ones; on the host both feed m_hub, whose bundles
 * leave through SendBundles and reach the message channels through DeliverBundle. EndMatch is the
 * one way back to idle and parks the session in m_retired. Event handlers may end the match, so
 * m_session must be looked at again after a dispatch.
 */
#include "corvex/internal/match/MatchService.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <utility>

#include "Engine/Plat/System.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/match/MatchRecords.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/Transport.h"

namespace Corvex {

namespace {

// Peer ids are bytes, so no peer can have this value. Functions that answer a peer id as uint64_t
// use it for none. Test for it before casting down to uint8_t, where it would turn into 255.
constexpr uint64_t kNoPeer = ~uint64_t{0};
// A left session is kept this long at most for its last messages.
constexpr uint64_t kRetiredKeepMs = 3000;

// Returns null when the session layer is of another type, since the service works on
// SessionManager itself. A relay match number counts only if the whole text is a number: "42"
// passes, while "42x" leaves end at the x and is refused, which keeps the default of the options.
NetworkManagerPart* MakeMatchService(NetworkManager& manager)
{
    auto* sessions = dynamic_cast<SessionManager*>(manager.GetSessionLayer());
    if (sessions == nullptr) return nullptr;
    MatchService::Options options;
    const char* value = nullptr;
    if (manager.FindOption("-relay", &value) && value != nullptr) options.relayAddress = value;
    if (manager.FindOption("-relaymatch", &value) && value != nullptr) {
        char* end = nullptr;
        const long long number = std::strtoll(value, &end, 10);
        // The join wildcard names no match.
        if (end != value && *end == '\0' && number > 0 && number != Session::kAnySessionId) {
            options.relayMatch = number;
        } else {
            NetworkLog("MatchService: -relaymatch '%s' is no match number (a whole number above 0): 1 is used", value);
        }
    }
    return new MatchService(*sessions, manager.GetEventDispatcher(), sessions->GetMessages(), options);
}

// A profile id of our own while no account profile is signed in: positive
// and, drawn per process, unlikely to meet another machine's.
int64_t DrawProfileId()
{
    std::random_device device;
    const uint64_t high = device();
    const uint64_t low = device();
    // The mask clears the top two bits, so the id is not negative and stays below 2 to the power
    // of 62. It can therefore never be -1, which HostMatch and SetLocalIdentity read as no profile
    // given. A draw of 0 becomes 1.
    const int64_t id = static_cast<int64_t>(((high << 32) | low) & 0x3FFFFFFFFFFFFFFFull);
    return id != 0 ? id : 1;
}

// 64 random bits from the kernel's cryptographic generator (OpenSSL's
// would cost every network game the set-up of its own, some 8 million
// instructions, for a few words); false when it fails.
bool RandomBits(uint64_t& out)
{
    unsigned char bytes[8] = {};
    if (!Plat::System::GetCryptoRandom(bytes, sizeof(bytes))) return false;
    out = 0;
    // The first byte is the lowest: 05, 01 and six zero bytes give 0x105. The widening to 64 bits
    // is needed, as shifts of 32 and more on an int would be undefined.
    for (int i = 0; i < 8; ++i) out |= uint64_t{bytes[i]} << (8 * i);
    return true;
}

// HostMatch and JoinMatchAt both pass the password through here, so that the same text gives the
// session the same bytes on either side.
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A surrogate pair carries ten bits in each half above 0x10000. D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = 0x1F600, which leaves below as F0 9F 98 80. The extra
            // step of i skips the second half, which has been used up.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        // The size of the code picks one to four bytes, with six bits in each byte after the
        // first: U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

WideString ToWide(const std::u16string& text)
{
    return WideString(text.c_str(), static_cast<uint32_t>(text.size()));
}

// The options text travels to every machine that lists the match, and the
// online service takes printable text of a bounded length only.
bool IsAdvertisableOptions(const std::string& options)
{
    if (options.size() > MatchInterface::HostRequest::kMaxOptionsBytes) return false;
    for (const char c : options) {
        // Bytes from 0x80 up are refused whether char is signed or not: signed they are negative
        // and fail the first test, unsigned they fail the second.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

} // namespace

// --- construction ------------------------------------------------------------

MatchService::MatchService(SessionManager& sessions, EventDispatcher& dispatcher, MessageInternal* messages,
                           const Options& options)
    : m_sessions(sessions), m_dispatcher(dispatcher), m_messages(messages), m_options(options),
      m_partySync(sessions, messages), m_localProfileId(DrawProfileId()), m_localAlias(u"Player")
{
    // The lobby's messages must arrive whole and in order.
    if (m_messages != nullptr) {
        m_messages->CreateChannel(LobbyDataMessage::kChannel, true, true);
        // Both hooks capture this, so the destructor has to take them out again.
        m_messages->SetDirectSync(
            [this](Session& session, const NetworkMessage& message) { return OnDirectSync(session, message); });
        // Data of the current match or of the one just left is answered with false here; only
        // sessions foreign to this service are offered to m_partySync.
        m_messages->SetReceivedSync([this](const SessionEvent& event) {
            return IsForeignSession(event.sessionId) && m_partySync.OnReceived(event);
        });
    }
}

MatchService::MatchService(SessionManager& sessions, EventDispatcher& dispatcher, MessageInternal* messages)
    : MatchService(sessions, dispatcher, messages, Options{})
{}

// The hooks go first, so that nothing set off by the ending session comes back into a service
// being destroyed. EndMatch merely parks the session, so it is dropped explicitly, while
// m_admission, whose address the session was given, still exists. Waiting for acknowledgements is
// Disconnect's work and does not happen here.
MatchService::~MatchService()
{
    if (m_messages != nullptr) {
        m_messages->SetDirectSync(nullptr);
        m_messages->SetReceivedSync(nullptr);
    }
    EndMatch(SessionOperationInfo(kLeaveReasonBase, "shutdown"));
    m_retired.reset();
}

void MatchService::InstallInNetworkManager()
{
    NetworkManager::SetMatchLayerMaker(&MakeMatchService);
}

void MatchService::UninstallFromNetworkManager()
{
    NetworkManager::SetMatchLayerMaker(nullptr);
}

// Null without a network manager, and also when its match layer is not a MatchService.
MatchService* MatchService::GetInstance()
{
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? dynamic_cast<MatchService*>(manager->GetMatchLayer()) : nullptr;
}

// --- hosting and joining ------------------------------------------------------

OwningPtr<ILobbyRelay> MatchService::MakeRelay(std::string& why) const
{
    // Gives a null relay and a reason in why when the address cannot be parsed. After a successful
    // parse the text is known to be a host, a colon and a port from 1 to 65535, so rfind must
    // succeed and the port fits 16 bits: "a.b.c.d:5000" splits into "a.b.c.d" and 5000.
    std::string address;
    if (!ParseMatchAddress(m_options.relayAddress.c_str(), address, why)) {
        why = "relay server: " + why;
        return OwningPtr<ILobbyRelay>();
    }
    const size_t colon = address.rfind(':');
    const std::string host = address.substr(0, colon);
    const auto port = static_cast<uint16_t>(std::strtoul(address.c_str() + colon + 1, nullptr, 10));
    NetworkLog("MatchService: match %lld through the relay server %s", static_cast<long long>(m_options.relayMatch),
               address.c_str());
    return OwningPtr<ILobbyRelay>(new BattleServerRelay(host.c_str(), port, m_options.relayMatch));
}

// Takes over link for the next HostMatch or JoinMatchAt. Release comes only after the type and the
// id have been checked, so on false the caller still owns the relay and nothing has changed. A
// relay handed in earlier and not yet used is replaced.
bool MatchService::UseRelayForNextMatch(OwningPtr<MatchRelayLink>& link, int64_t matchId)
{
    auto* relay = dynamic_cast<BattleServerRelay*>(link.Get());
    if (relay == nullptr || matchId <= 0 || matchId == Session::kAnySessionId) return false;
    link.Release();
    m_nextRelay = OwningPtr<ILobbyRelay>(relay);
    m_nextRelayMatch = matchId;
    NetworkLog("MatchService: the next match, %lld, goes through the online service's relay",
               static_cast<long long>(matchId));
    return true;
}

// There are three outcomes: a relay, null with why empty (connect directly), or null with a text
// in why (a relay was configured but its address is bad). Callers tell the last two apart by why,
// which is not cleared here and so must be empty on entry. A relay from UseRelayForNextMatch goes
// before the configured one and serves one match only.
OwningPtr<ILobbyRelay> MatchService::TakeRelay(int64_t& relayMatch, std::string& why)
{
    relayMatch = m_options.relayMatch;
    if (m_nextRelay) {
        relayMatch = m_nextRelayMatch;
        m_nextRelayMatch = -1;
        return std::move(m_nextRelay);
    }
    if (m_options.relayAddress.empty()) return OwningPtr<ILobbyRelay>();
    return MakeRelay(why);
}

// The session is given m_admission, through which AcceptPeer decides about peers. On null the
// session that failed to initialise has already been destroyed.
std::unique_ptr<Session> MatchService::StartSession()
{
    auto session = std::make_unique<Session>(&m_sessions);
    if (!session->Initialize(&m_admission)) {
        NetworkLog("MatchService: the session could not be initialised");
        return nullptr;
    }
    return session;
}

// True means only that hosting has begun; the result follows from OnConnection through
// PostHostResult. Failures after the first check are reported with Defer, so their handlers run in
// the next Pump and not inside this call. A refusal because a match is current posts no event.
bool MatchService::HostMatch(const HostRequest& request)
{
    if (m_session) {
        NetworkLog("MatchService::HostMatch refused: a match is current or being made");
        return false;
    }
    // The session left last is given up now, even if it has not yet finished disconnecting: a new
    // match does not wait for kRetiredKeepMs to pass.
    m_retired.reset();
    if (request.profileId != -1) m_localProfileId = request.profileId;
    m_info.Reset();
    m_info.advertisement.hostProfileId = m_localProfileId;
    m_info.advertisement.name = ToWide(request.gameName);
    m_hostGameName = request.gameName;
    m_info.advertisement.mapName = ToWide(request.scenarioName);
    m_info.advertisement.passworded = !request.password.empty();
    m_info.advertisement.maxPlayers = static_cast<int32_t>(request.slotStates.size());
    if (IsAdvertisableOptions(request.options)) {
        m_info.advertisement.options = request.options.c_str();
    } else {
        NetworkLog("MatchService::HostMatch advertises no options: %zu bytes beyond the bound or not printable",
                   request.options.size());
    }
    for (size_t i = 0; i < request.slotStates.size(); ++i) {
        SlotInfo slot;
        slot.state = request.slotStates[i];
        // A slot's index is its place in the array, and UpdateHostSlot finds it that way. Six slot
        // states make slots 0 to 5 and a maxPlayers of 6.
        slot.slotIndex = static_cast<int32_t>(i);
        m_info.advertisement.slots.PushBack(slot);
    }

    MatchMemberRecord own;
    own.profileId = m_localProfileId;
    own.alias = m_localAlias;
    own.gameVersion = m_localGameVersion;
    NetworkArray<uint8_t> record;
    if (m_sessions.GetTransport() == nullptr) {
        // Nobody could reach the match: the game port could not be opened.
        NetworkLog("MatchService::HostMatch failed: no game port (is the -port in use?)");
        auto failed = std::make_unique<AdvertisementHostEvent>();
        failed->info.profileId = m_localProfileId;
        failed->info.gameName = request.gameName;
        Defer(std::move(failed));
        return false;
    }
    m_session = StartSession();
    // Write refuses an alias or game version beyond the record's limits. SetLocalIdentity and
    // SetLocalGameVersion fit both beforehand. The phase is still idle here, so dropping the
    // session is enough and EndMatch is not needed.
    if (!m_session || !own.Write(record)) {
        m_session.reset();
        NetworkLog("MatchService::HostMatch failed: no session");
        Defer(std::make_unique<AdvertisementHostEvent>());
        return false;
    }
    Session::JoinRules rules;
    rules.version = m_options.version;
    rules.password = ToUtf8(request.password).c_str();
    m_session->SetJoinRules(rules);

    // The member list, m_joinable and the phase must be in place before the session's Host is
    // called, because AcceptPeer reads all three when it is asked about a peer. The local member's
    // peer id of 0 is how it recognises the host's own peer.
    Member local;
    local.profileId = m_localProfileId;
    local.alias = m_localAlias;
    local.host = true;
    local.local = true;
    m_members.assign(1, local);
    m_joinable = true;
    m_matchState = 0;
    m_phase = Phase::kHosting;
    int64_t relayMatch = 0;
    std::string why;
    OwningPtr<ILobbyRelay> relay = TakeRelay(relayMatch, why);
    {
        if (!relay && !why.empty()) {
            NetworkLog("MatchService::HostMatch failed: %s", why.c_str());
            // From here on members and phase are set, so a failure has to go through EndMatch,
            // which clears them together with the session.
            EndMatch(SessionOperationInfo(Session::kHostRefused, "no relay"));
            auto failed = std::make_unique<AdvertisementHostEvent>();
            failed->info.profileId = m_localProfileId;
            failed->info.gameName = request.gameName;
            Defer(std::move(failed));
            return false;
        }
    }
    // On a relay the server knows the match by the number every machine
    // was given; otherwise a fresh random id.
    m_sessionId = relay ? relayMatch : DrawMatchId();
    m_info.advertisement.matchId = m_sessionId;
    if (!m_session->Host(m_sessionId, "", record, std::move(relay))) {
        EndMatch(SessionOperationInfo(Session::kHostRefused, "host refused"));
        auto failed = std::make_unique<AdvertisementHostEvent>();
        failed->info.profileId = m_localProfileId;
        failed->info.gameName = request.gameName;
        Defer(std::move(failed));
        return false;
    }
    NetworkLog("MatchService::HostMatch hosting at %s", GetHostedMatchAddress().c_str());
    return true;
}

// Starts a join and returns; the result comes later from OnConnection, or from the time limit in
// Pump. As in HostMatch, a refusal because a match is current posts no event, while every later
// failure posts one through the lambda below.
bool MatchService::JoinMatchAt(const char* address, const std::u16string& password, bool observer)
{
    if (m_session) {
        NetworkLog("MatchService::JoinMatchAt refused: a match is current or being made");
        return false;
    }
    // Gives false in every case, so that callers can return its result directly. It reads
    // m_joinAddress at the time of the call, so the event names the address as far as it was
    // understood by then.
    auto failed = [this](int32_t result, const std::string& text) {
        auto event = std::make_unique<AdvertisementJoinEvent>();
        event->info.result = result;
        event->info.profileId = m_localProfileId;
        event->info.address = m_joinAddress;
        event->info.text = text;
        NetworkLog("MatchService::JoinMatchAt failed: %s", text.c_str());
        Defer(std::move(event));
        return false;
    };
    std::string parsed;
    std::string why;
    // The raw text is stored first, cut to 64 bytes, so that a failed parse can still report what
    // was asked for. Once the parse succeeds the cleaned form takes its place.
    m_joinAddress = address != nullptr ? std::string(address, ::strnlen(address, 64)) : std::string();
    if (!ParseMatchAddress(address, parsed, why)) return failed(AdvertisementJoinEvent::R_ConnectFailed, why);
    m_joinAddress = parsed;
    if (m_sessions.GetTransport() == nullptr) {
        return failed(AdvertisementJoinEvent::R_NetworkNotReady, "no game port (is the -port in use?)");
    }
    m_retired.reset();
    MatchMemberRecord own;
    own.profileId = m_localProfileId;
    own.alias = m_localAlias;
    own.gameVersion = m_localGameVersion;
    own.observer = observer;
    NetworkArray<uint8_t> record;
    m_session = StartSession();
    if (!m_session || !own.Write(record)) {
        m_session.reset();
        return failed(AdvertisementJoinEvent::R_NetworkNotReady, "no session");
    }
    m_session->SetJoinCredentials(m_options.version, ToUtf8(password).c_str());

    Member local;
    local.profileId = m_localProfileId;
    local.alias = m_localAlias;
    local.observer = observer;
    local.local = true;
    // The list starts with this machine alone and without a peer id. OnPeerAccepted fills in the
    // id and adds the others as the session reports them.
    m_members.assign(1, local);
    m_info.Reset();
    m_phase = Phase::kJoining;
    int64_t relayMatch = 0;
    OwningPtr<ILobbyRelay> relay = TakeRelay(relayMatch, why);
    {
        if (!relay && !why.empty()) {
            EndMatch(SessionOperationInfo(SessionOperationInfo::kLost, "no relay"));
            return failed(AdvertisementJoinEvent::R_ConnectFailed, why);
        }
    }
    // Through a relay the match is the number every machine was given and
    // the server the only way to it; directly the host's id comes with its
    // challenge, until then the wildcard.
    m_sessionId = relay ? relayMatch : Session::kAnySessionId;
    const char* hostUrl = relay ? "" : parsed.c_str();
    // Pump counts joinTimeoutMs from here, so time spent inside Connect is part of it.
    m_joinStart = GetTimeMS();
    NetworkArray<basic_string<char>> serviceAddresses;
    if (!m_session->Connect(m_sessionId, hostUrl, serviceAddresses, record, std::move(relay))) {
        EndMatch(SessionOperationInfo(SessionOperationInfo::kLost, "connect failed"));
        return failed(AdvertisementJoinEvent::R_ConnectFailed, "could not connect to " + parsed);
    }
    NetworkLog("MatchService::JoinMatchAt joining %s", parsed.c_str());
    return true;
}

// The first check that fails sets the reason: an unreadable record, then a profile already
// present, then a closed match. A joiner whose profile is in the match is therefore refused with
// kDenyProfileInMatch even while the match is not joinable.
bool MatchService::Admission::AcceptPeer(int64_t, const NetworkArray<uint8_t>& customData, SessionOperationInfo& reason)
{
    // Only the host decides; a member is asked about every peer it meets.
    if (!m_owner.IsHost()) return true;
    // The host's own peer comes first, before it has its id.
    const Member& local = m_owner.LocalMember();
    if (local.peerId == 0) return true;
    MatchMemberRecord record;
    if (!record.Read(customData.begin(), customData.Count())) {
        reason = SessionOperationInfo(kDenyBadMemberRecord, "no member record");
        return false;
    }
    // Nobody joins as a member that is here already.
    for (const Member& member : m_owner.m_members) {
        if (member.profileId == record.profileId) {
            reason = SessionOperationInfo(kDenyProfileInMatch, "that profile is in the match already");
            return false;
        }
    }
    if (!m_owner.m_joinable) {
        reason = SessionOperationInfo(kDenyNotJoinable, "the match is not joinable");
        return false;
    }
    return true;
}

// The wait has to come before EndMatch, and only a connected match gets it. The reason goes out as
// kLeaveReasonBase plus the given byte, so reason 2 becomes the base plus 2.
void MatchService::Disconnect(uint8_t reason, const char* text)
{
    if (!m_session) return;
    NetworkLog("MatchService::Disconnect - reason %d (%s)", int(reason) + kLeaveReasonBase, text ? text : "");
    // What this machine sent last (its final sync commands: the others
    // need them to reach the frame it stopped at) reaches the others before
    // it leaves, which would drop whatever is still unacknowledged.
    if (m_phase == Phase::kInMatch && m_session->GetState() == Session::STATE_CONNECTED) WaitForAcknowledgements();
    EndMatch(SessionOperationInfo(kLeaveReasonBase + reason, text ? text : ""));
}

void MatchService::WaitForAcknowledgements()
{
    // The network thread receives the acknowledgements (under main-thread
    // input this thread, while it waits); this thread looks, and waits
    // without the manager mutex. A caller that holds it
    // would lock the thread out for the whole wait, so it does not wait.
    // (Right as another thread takes the mutex, its owner may still read as
    // this thread for a moment; the check then errs towards not waiting.)
    NetworkMutex& mutex = m_sessions.GetMutex();
    if (mutex.GetLockCount() > 0 && mutex.GetOwner() == GetCurrentThreadID()) {
        NetworkLog("MatchService::Disconnect - the manager mutex is held here, leaving without waiting for "
                   "acknowledgements");
        return;
    }
    // Real time: the session clock may be a test's, standing still. A peer
    // that runs behind over a lossy way may need longer than the bound for
    // what this machine sent last (the bundles up to the frame it stopped
    // at: without them it cannot reach that frame, and ends its game on
    // this machine's departure instead); so the bound counts from the last
    // acknowledgement, and only leaveFlushLimitMs ends a wait that goes on
    // making progress.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::milliseconds(m_options.leaveFlushLimitMs);
    auto progressed = start;
    // Starts at the largest value, so that the first look counts as progress. After that only a
    // new low does: with counts of 5, 3, 4 and 3 the clock restarts at the 5 and at the first 3,
    // and the rise to 4 buys no more time.
    uint32_t fewest = ~uint32_t{0};
    for (;;) {
        const uint32_t unacknowledged = m_session->GetUnacknowledgedCount();
        if (unacknowledged == 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (unacknowledged < fewest) {
            fewest = unacknowledged;
            progressed = now;
        }
        // Say leaveFlushMs is 500 and new lows are seen at 0 and 400 ms: the wait then ends at 900
        // ms, unless the count reaches 0 or leaveFlushLimitMs runs out before that.
        if (now - progressed >= std::chrono::milliseconds(m_options.leaveFlushMs)) {
            NetworkLog("MatchService::Disconnect - %u messages still unacknowledged after %u ms, leaving",
                       unsigned(unacknowledged), unsigned(m_options.leaveFlushMs));
            return;
        }
        if (now >= limit) {
            NetworkLog("MatchService::Disconnect - %u messages still unacknowledged after %u ms in all, leaving",
                       unsigned(unacknowledged), unsigned(m_options.leaveFlushLimitMs));
            return;
        }
        // Under main-thread input the acknowledgements are this thread's
        // to read, as they come, not at the network thread's next period.
        m_sessions.WaitForInputOnMainThread(2);
    }
}

// Without a session this does nothing, so a second call does no harm. Callers must copy what they
// still need of the members and the match id beforehand, and dispatch their events afterwards, so
// that handlers find the service idle and can start another match.
void MatchService::EndMatch(const SessionOperationInfo& reason)
{
    if (!m_session) return;
    if (m_session->GetState() != Session::STATE_DISCONNECTED) m_session->Disconnect(reason);
    // The session is parked rather than destroyed, which gives its last messages time to go out
    // until DropRetired lets go of it. With m_session now null, Pump's comparison after the event
    // in hand ends its loop.
    m_retired = std::move(m_session);
    m_retiredAt = GetTimeMS();
    // m_joinAddress and m_hostGameName are left alone on purpose, since PostJoinResult and
    // PostHostResult read them after the end. m_sendingBundles stays as well: a SendBundles
    // further up the stack may be running, and it clears the flag itself when it finds the session
    // gone.
    m_heldData.clear();
    m_hub.Reset();
    m_outgoingBundles.clear();
    m_outgoingReports.clear();
    m_outbox.Clear();
    m_syncHost = kNoPeer;
    m_heldSync.clear();
    m_phase = Phase::kIdle;
    m_sessionId = -1;
    m_members.clear();
    m_info.Reset();
    m_matchState = 0;
    m_joinable = true;
    m_visible = false;
}

int64_t MatchService::DrawMatchId()
{
    for (;;) {
        uint64_t bits = 0;
        if (!RandomBits(bits)) {
            // Still unpredictable enough to keep two matches apart.
            NetworkLog("MatchService: the random generator failed, drawing the match id from the system's source");
            std::random_device device;
            bits = uint64_t{device()} << 32 | device();
        }
        // Positive: -1 and other negative ids mean "none" to some callers.
        const int64_t id = static_cast<int64_t>(bits & 0x7FFFFFFFFFFFFFFFull);
        // Zero and the join wildcard cannot name a match, so such a draw is thrown away and the
        // loop draws again.
        if (id != 0 && id != Session::kAnySessionId) return id;
    }
}

// A direct joiner starts with the wildcard and learns the host's id from the session. HandleEvent
// calls this before anything else, so that the events it leads to carry the real number. A -1 from
// the session leaves the known id as it is.
void MatchService::RefreshSessionId()
{
    if (!m_session) return;
    const int64_t id = m_session->GetSessionID();
    if (id != -1) m_sessionId = id;
}

void MatchService::DropRetired()
{
    if (!m_retired) return;
    // Its last reports concern a match that is over.
    while (OwningPtr<SessionEvent> event = m_retired->GetEvent()) {}
    // Whichever comes first lets the session go: it has finished disconnecting, or more than 3000
    // ms have passed since EndMatch. At exactly 3000 ms it is still kept.
    if (m_retired->GetState() == Session::STATE_DISCONNECTED || GetTimeMS() - m_retiredAt > kRetiredKeepMs) {
        m_retired.reset();
    }
}

// --- events ------------------------------------------------------------------

void MatchService::Defer(std::unique_ptr<Event> event)
{
    m_deferred.push_back(std::move(event));
}

// One round looks after the parked session, the events deferred before this call, the time limit
// of a join, and then the session's events until none is left or the match has changed.
void MatchService::Pump()
{
    // What the events' handlers send (bundles, answers) leaves in one flush
    // at the end, without waking the network thread.
    const SessionManager::DeferredSends flushAtEnd(&m_sessions);
    DropRetired();
    std::vector<std::unique_ptr<Event>> deferred;
    // Swapped out first, because a handler may call HostMatch or JoinMatchAt and defer a new
    // event. That one waits for the next Pump and cannot disturb the loop over this list.
    deferred.swap(m_deferred);
    for (const std::unique_ptr<Event>& event : deferred) m_dispatcher.Dispatch(*event);

    if (m_session && m_phase == Phase::kJoining && GetTimeMS() - m_joinStart >= m_options.joinTimeoutMs) {
        NetworkLog("MatchService: nobody answered the join at %s", m_joinAddress.c_str());
        // The match ends before the result is posted, so a handler of the timeout can start
        // another join at once. m_joinAddress outlives EndMatch and can still be named.
        EndMatch(SessionOperationInfo(SessionOperationInfo::kTimeout, "join timed out"));
        PostJoinResult(AdvertisementJoinEvent::R_Timeout, "nobody answered at " + m_joinAddress);
        return;
    }
    while (m_session) {
        Session* current = m_session.get();
        OwningPtr<SessionEvent> event = current->GetEvent();
        if (!event) break;
        const bool data =
            event->type == SessionEvent::kGameDataReceived || event->type == SessionEvent::kMultiGameDataReceived;
        // Only data is held back. Other events pass even while joining, among them the kConnection
        // whose handling in OnConnection releases what was held.
        if (data && m_phase == Phase::kJoining) {
            // Members may greet us before the session reports the join
            // done: what they said waits for the join result.
            m_heldData.push_back(std::move(event));
            continue;
        }
        HandleEvent(*event);
        if (m_session.get() != current) break; // the match ended meanwhile
    }
}

void MatchService::HandleEvent(const SessionEvent& event)
{
    RefreshSessionId();
    switch (event.type) {
    case SessionEvent::kNewPeerAccepted: OnPeerAccepted(static_cast<const NewPeerAcceptedEventEx&>(event)); break;
    case SessionEvent::kPeerDisconnection: OnPeerDisconnected(static_cast<const PeerDisconnectionEvent&>(event)); break;
    case SessionEvent::kGameDataReceived:
    case SessionEvent::kMultiGameDataReceived: OnGameData(event); break;
    case SessionEvent::kPeerHostMigration: OnHostMigration(static_cast<const PeerHostMigrationEvent&>(event)); break;
    case SessionEvent::kConnection: OnConnection(static_cast<const ConnectionEvent&>(event)); break;
    default: break;
    }
}

// For the local peer only the id and the host flag are filled in, and nothing is dispatched. A
// remote peer is updated in place if its id is known and added otherwise, so a repeated report
// makes no second member.
void MatchService::OnPeerAccepted(const NewPeerAcceptedEventEx& event)
{
    if (event.peer.local) {
        Member& local = LocalMember();
        local.peerId = event.peer.id;
        local.host = event.peer.host;
        return;
    }
    MatchMemberRecord record;
    // An unreadable record does not keep the peer out at this point, since admission is decided in
    // AcceptPeer. The peer becomes a member with profile -1 and an empty alias, and hasReservation
    // is false in the event.
    const bool known = record.Read(event.customData.begin(), event.customData.Count());
    if (!known) NetworkLog("MatchService: peer %u shows no member record", unsigned(event.peer.id));
    Member* member = FindMember(event.peer.id);
    if (member == nullptr) {
        m_members.emplace_back();
        member = &m_members.back();
    }
    member->peerId = event.peer.id;
    member->profileId = known ? record.profileId : -1;
    member->alias = known ? record.alias : u"";
    member->observer = known && record.observer;
    member->host = event.peer.host;

    PartyAddPlayerEvent added(m_sessionId);
    added.profileId = member->profileId;
    added.alias = member->alias;
    added.peerId = member->peerId;
    added.hasReservation = known;
    added.observer = member->observer;
    added.host = member->host;
    added.gameVersion = known ? record.gameVersion : std::string();
    // Read before the dispatch, because a handler may end the match and change the answer. For the
    // same reason the member pointer must not be used after it: EndMatch empties the list.
    const bool host = IsHost();
    m_dispatcher.Dispatch(added);
    if (host && m_session) {
        PartyMatchInfoAckEvent ack(m_sessionId);
        m_dispatcher.Dispatch(ack);
    }
}

// The same report means different things by phase: the result of hosting, the result of joining,
// or, in a running match, a loss if the code is not success. When idle it is ignored.
void MatchService::OnConnection(const ConnectionEvent& event)
{
    const int32_t code = event.result.code;
    switch (m_phase) {
    case Phase::kHosting:
        if (code == SessionOperationInfo::kSuccess) {
            // The phase changes before the result is posted, so that handlers already find a
            // running match: IsConnected is true and GetMatchInfo gives its data.
            m_phase = Phase::kInMatch;
            PostHostResult(0);
        } else {
            // With the match ended first, the failure event carries match id -1 and no address,
            // because GetHostedMatchAddress answers only while this machine hosts.
            EndMatch(event.result);
            PostHostResult(1);
        }
        break;
    case Phase::kJoining:
        if (code == SessionOperationInfo::kSuccess) {
            m_phase = Phase::kInMatch;
            PostJoinResult(AdvertisementJoinEvent::R_Success, "");
            // The held data follows the join result in the order of its arrival. It is moved to a
            // local list because a handler may end the match in the middle of the loop, and
            // EndMatch clears m_heldData.
            std::vector<OwningPtr<SessionEvent>> held;
            held.swap(m_heldData);
            for (const OwningPtr<SessionEvent>& data : held) {
                if (!m_session) break;
                OnGameData(*data);
            }
        } else {
            const std::string text = event.result.text.c_str();
            EndMatch(event.result);
            PostJoinResult(JoinResultOf(code), text);
        }
        break;
    case Phase::kInMatch:
        if (code != SessionOperationInfo::kSuccess) {
            // A copy and not a reference, since EndMatch empties the member list. The match id is
            // saved beforehand for the same reason.
            const Member local = LocalMember();
            const int64_t matchId = m_sessionId;
            EndMatch(event.result);
            PartyRemovePlayerEvent lost(matchId);
            lost.peerId = local.peerId != 0 ? local.peerId : kNoPeer;
            lost.isLocal = true;
            lost.wasHost = local.host;
            lost.profileId = local.profileId;
            lost.alias = local.alias;
            lost.departure = PartyRemovePlayerEvent::kLost;
            lost.reasonCode = code;
            m_dispatcher.Dispatch(lost);
        }
        break;
    case Phase::kIdle: break;
    }
}

void MatchService::OnPeerDisconnected(const PeerDisconnectionEvent& event)
{
    const int32_t code = event.reason.code;
    PartyRemovePlayerEvent removed(m_sessionId);
    removed.peerId = event.peer.id;
    removed.isLocal = event.peer.local;
    removed.reasonCode = code;
    // KickPeer adds a one-byte reason to the base, so the range is 256 codes wide: base + 3 gives
    // back kick reason 3, while base + 256 is no kick.
    if (code >= kKickReasonBase && code < kKickReasonBase + 256) {
        removed.departure = PartyRemovePlayerEvent::kKicked;
        removed.kickReason = code - kKickReasonBase;
    } else if (code == SessionOperationInfo::kTimeout || code == SessionOperationInfo::kLost) {
        removed.departure = PartyRemovePlayerEvent::kLost;
    } else {
        removed.departure = PartyRemovePlayerEvent::kLeft;
    }
    if (event.peer.local) {
        // The loss of the local peer ends the match on this machine. Its details are copied before
        // EndMatch, and the event goes out once the service is idle.
        const Member local = LocalMember();
        removed.wasHost = local.host;
        removed.profileId = local.profileId;
        removed.alias = local.alias;
        EndMatch(event.reason);
        m_dispatcher.Dispatch(removed);
        return;
    }
    // The hub may have been waiting for this player alone. If players 1 and 2 have a command
    // waiting and 3 leaves, RemovePlayer gives a bundle of 1 and 2, which goes out before the
    // departure is announced. Delivering it can run handlers that end the match, hence the check
    // of m_session afterwards.
    if (m_hub.IsStarted() && IsHost()) {
        std::vector<DirectSyncHub::Bundle> bundles;
        std::vector<std::vector<uint8_t>> reports;
        m_hub.RemovePlayer(event.peer.id, bundles, reports);
        SendBundles(bundles, reports);
        if (!m_session) return;
    }
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (m_members[i].peerId != event.peer.id || m_members[i].local) continue;
        removed.wasHost = m_members[i].host;
        removed.profileId = m_members[i].profileId;
        removed.alias = m_members[i].alias;
        // Erased before the dispatch, so that a handler asking for the players no longer finds
        // this one. What the event says about it has been copied by then.
        m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(i));
        m_dispatcher.Dispatch(removed);
        return;
    }
    // A peer that never became a member (refused, or gone while pending).
}

void MatchService::OnHostMigration(const PeerHostMigrationEvent& event)
{
    for (Member& member : m_members) {
        member.host = member.local ? event.newHost.local : member.peerId == event.newHost.id;
    }
    // Every machine has delivered the same bundles: what this one still
    // keeps is what no bundle holds, and goes to the new host before
    // anything sent later.
    const std::deque<std::vector<uint8_t>> resend = m_outbox.Unbundled();
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> held;
    // These commands came from members that handled the election earlier. If this machine is not
    // the new host they are dropped with the local list.
    held.swap(m_heldSync);
    // Set before anything is resent. OnDirectSync keeps commands back while the session's host
    // differs from m_syncHost, so whatever handlers send from here on is passed on again.
    m_syncHost = event.newHost.id;
    // The host bundles on every match: no relay server here bundles.
    const bool direct = m_session != nullptr;
    if (event.newHost.local && direct) {
        // Members may have resent to this machine already: keep the hub if
        // it runs.
        StartHub();
        std::vector<DirectSyncHub::Bundle> bundles;
        std::vector<std::vector<uint8_t>> reports;
        const uint64_t local = GetLocalPeerId();
        if (local != kNoPeer) {
            // The commands also stay in m_outbox and leave it when DeliverBundle meets them in a
            // bundle. Their order must be kept, because the hub takes each player's oldest command
            // for the next bundle.
            for (const std::vector<uint8_t>& bytes : resend)
                m_hub.AddCommand(static_cast<uint8_t>(local), bytes, bundles);
        }
        for (const auto& [sender, bytes] : held) m_hub.AddCommand(sender, bytes, bundles);
        SendBundles(bundles, reports);
    } else {
        m_hub.Reset();
        if (direct) {
            // Sent reliably and in order like every later command, so that none of those can
            // overtake them. They remain in m_outbox until a bundle brings them back, which covers
            // a further migration too.
            const int32_t mode =
                MessageInternal::GetSendMode(MessageInternal::Channel{MessageInternal::kSyncChannel, true, true});
            for (const std::vector<uint8_t>& bytes : resend) {
                m_session->SendData(mode, event.newHost.id, MessageInternal::kSyncChannel, bytes.data(),
                                    static_cast<uint16_t>(bytes.size()));
            }
        }
    }
    if (!m_session) return;
    PartyHostMigrationEvent migrated(m_sessionId);
    migrated.newHostPeerId = event.newHost.id;
    migrated.stationId = event.newHost.id;
    m_dispatcher.Dispatch(migrated);
}

// --- lockstep without a relay ---------------------------------------------------

void MatchService::OnGameData(const SessionEvent& event)
{
    // Sorts data by channel: sync commands and frame checksums go to the hub on the host, bundles
    // are unpacked on members, and the rest goes on to the message channels. Without those
    // channels there is nobody to deliver to, so nothing is bundled either.
    if (m_messages == nullptr) return;
    if (event.type != SessionEvent::kGameDataReceived || !m_session) {
        m_messages->OnSessionEvent(event); // once, here: the channels make message events of it
        return;
    }
    const auto& data = static_cast<const GameDataReceivedEvent&>(event);
    const bool host = IsHost();
    switch (data.channel) {
    case MessageInternal::kSyncChannel:
        if (!host) {
            // A member that already handled an election of this machine
            // sends here before this machine did: it waits for that.
            if (m_heldSync.size() < DirectSyncHub::kMaxWaiting && !data.data.IsEmpty() &&
                data.data.Count() <= DirectSyncHub::kMaxCommandBytes) {
                m_heldSync.emplace_back(data.peer.id, std::vector<uint8_t>(data.data.begin(), data.data.end()));
            }
            NetworkLog("MatchService: sync data from peer %u held, only the host bundles", unsigned(data.peer.id));
            return;
        }
        {
            StartHub();
            std::vector<DirectSyncHub::Bundle> bundles;
            std::vector<std::vector<uint8_t>> reports;
            m_hub.AddCommand(data.peer.id, std::vector<uint8_t>(data.data.begin(), data.data.end()), bundles);
            SendBundles(bundles, reports);
        }
        return;
    case MessageInternal::kChecksumChannel:
        // Kind 0 is one player's own checksum and goes into the hub. The outcome of the comparison
        // comes back from the host as kind 1 and takes the path below this block. The test for
        // empty data guards the read of the first byte.
        if (!data.data.IsEmpty() && data.data[0] == 0) {
            if (!host) return; // frame checksums are the host's to compare
            StartHub();
            std::vector<DirectSyncHub::Bundle> bundles;
            std::vector<std::vector<uint8_t>> reports;
            m_hub.AddChecksum(data.peer.id, std::vector<uint8_t>(data.data.begin(), data.data.end()), reports);
            SendBundles(bundles, reports);
            return;
        }
        // Other reports speak for the match: the host's alone.
        if (host || !data.peer.host) return;
        break;
    case DirectSyncHub::kBundleChannel: {
        // Taken from the host this machine follows until it has handled a
        // migration, not from the session's host of now: a leaving host's
        // last bundles may wait in the session's events after the session
        // has elected another (this machine, say), and every machine that
        // took them before its election executes them.
        const uint64_t followed = m_syncHost != kNoPeer ? m_syncHost : GetHostPeerId();
        DirectSyncHub::Bundle bundle;
        if (!data.peer.host || data.peer.id != followed || followed == GetLocalPeerId() ||
            !DirectSyncHub::ReadBundle(data.data.begin(), data.data.Count(), bundle)) {
            NetworkLog("MatchService: bundle from peer %u dropped", unsigned(data.peer.id));
            return;
        }
        DeliverBundle(bundle);
        return;
    }
    default: break;
    }
    m_messages->OnSessionEvent(event);
}

// Does nothing while the hub runs, so it can be called before every use. The players are fixed
// here, from the members that have a peer id. After that the service changes them only through
// RemovePlayer, until EndMatch or a migration to another machine resets the hub.
void MatchService::StartHub()
{
    if (m_hub.IsStarted()) return;
    // Every machine of the match runs the game and sends its commands,
    // observers too (the game counts them among its peers).
    std::vector<uint8_t> players;
    for (const Member& member : m_members) {
        if (member.peerId != 0) players.push_back(member.peerId);
    }
    m_hub.Start(players);
}

// Foreign means that no match is current and that the id is not the one of the match just left.
// The parked session is ruled out by id, so that its late traffic does not go to m_partySync.
bool MatchService::IsForeignSession(int64_t sessionId) const
{
    if (m_phase != Phase::kIdle || m_session) return false;
    return !m_retired || m_retired->GetSessionID() != sessionId;
}

bool MatchService::OnDirectSync(Session& session, const NetworkMessage& message)
{
    // True tells that the message was sent, given to the hub or kept for a migration. The party
    // path is tried first and only for a session that is neither the current nor the parked one;
    // beyond it, a message must belong to the running match.
    if (&session != m_session.get() && &session != m_retired.get() && IsForeignSession(session.GetSessionID()))
        return m_partySync.OnSend(session, message);
    if (&session != m_session.get() || m_phase != Phase::kInMatch) return false;
    const uint8_t channel = message.GetChannel();
    const uint32_t length = message.data.Count();
    // SendData takes the length as 16 bits, and the casts below would cut a longer one. The test
    // for zero also guards the read of data[0].
    if (length == 0 || length > 0xFFFF) return false;
    const bool host = IsHost();
    const bool frameChecksum = channel == MessageInternal::kChecksumChannel && message.data[0] == 0;
    if (channel == MessageInternal::kSyncChannel || frameChecksum) {
        const uint64_t hostPeer = GetHostPeerId();
        bool kept = false;
        if (channel == MessageInternal::kSyncChannel && hostPeer != kNoPeer) {
            // The first command fixes the host this machine follows. After that only
            // OnHostMigration changes it and EndMatch clears it.
            if (m_syncHost == kNoPeer) m_syncHost = hostPeer;
            // Kept before it is sent or given to the hub, on the host as well. There the bundle
            // holding it can be delivered within this very call, and DeliverBundle must find the
            // command in the outbox to let go of it. Added later it would stay behind and be sent
            // again after a migration.
            kept = m_outbox.Add(std::vector<uint8_t>(message.data.begin(), message.data.end()));
            // The session knows a new host this service has not yet handled:
            // the command waits with the kept ones for the migration.
            if (kept && hostPeer != m_syncHost) return true;
        }
        if (!host) {
            if (hostPeer == kNoPeer) return false;
            const bool sent = session.SendData(
                MessageInternal::GetSendMode(MessageInternal::Channel{channel, true, true}),
                static_cast<uint8_t>(hostPeer), channel, message.data.begin(), static_cast<uint16_t>(length));
            // A command the session refused (its queue to the host is full)
            // never reaches a bundle: kept, it would be handed to a new host
            // after a migration while the outbox let a later one go in its
            // place.
            if (!sent && kept) m_outbox.DropLast();
            return sent;
        }
        StartHub();
        const uint64_t local = GetLocalPeerId();
        if (local == kNoPeer) return false;
        std::vector<DirectSyncHub::Bundle> bundles;
        std::vector<std::vector<uint8_t>> reports;
        const std::vector<uint8_t> bytes(message.data.begin(), message.data.end());
        if (frameChecksum) {
            m_hub.AddChecksum(static_cast<uint8_t>(local), bytes, reports);
        } else {
            m_hub.AddCommand(static_cast<uint8_t>(local), bytes, bundles);
        }
        // This can deliver at once: with two players and the other's command already waiting, the
        // command just added completes a bundle, and its handlers run before this function
        // returns.
        SendBundles(bundles, reports);
        return true;
    }
    // Any other checksum report goes to every member as it is.
    return session.SendData(MessageInternal::GetSendMode(MessageInternal::Channel{channel, true, true}), 0, channel,
                            message.data.begin(), static_cast<uint16_t>(length));
}

// Everything is queued first, then sent and delivered piece by piece. Delivery runs handlers that
// may send a command and come back in here. Such an inner call only adds to the queues; if it
// delivered by itself, its bundle would be handled in the middle of the one before it.
void MatchService::SendBundles(std::vector<DirectSyncHub::Bundle>& bundles, std::vector<std::vector<uint8_t>>& reports)
{
    for (DirectSyncHub::Bundle& bundle : bundles) m_outgoingBundles.push_back(std::move(bundle));
    for (std::vector<uint8_t>& report : reports) m_outgoingReports.push_back(std::move(report));
    if (m_sendingBundles) return; // the outermost call sends them, in order
    m_sendingBundles = true;
    const int32_t reliableOrdered = MessageInternal::GetSendMode(MessageInternal::Channel{0, true, true});
    // The session is looked at again in every round, as a handler may have ended the match. A
    // report goes out only when no bundle is waiting, and bundles added meanwhile go ahead of it.
    while (m_session && (!m_outgoingBundles.empty() || !m_outgoingReports.empty())) {
        if (!m_outgoingBundles.empty()) {
            // Moved out of the queue before it is delivered, because handlers may append to the
            // queue, or clear it through EndMatch, while the bundle is still in use.
            const DirectSyncHub::Bundle bundle = std::move(m_outgoingBundles.front());
            m_outgoingBundles.erase(m_outgoingBundles.begin());
            const std::vector<uint8_t> bytes = DirectSyncHub::WriteBundle(bundle);
            // With no other member there is nobody to send to, but the bundle is delivered all the
            // same, so a host on its own advances in the same way.
            if (bytes.size() <= 0xFFFF && m_members.size() > 1) {
                m_session->SendData(reliableOrdered, 0, DirectSyncHub::kBundleChannel, bytes.data(),
                                    static_cast<uint16_t>(bytes.size()));
            }
            DeliverBundle(bundle);
            continue;
        }
        const std::vector<uint8_t> report = std::move(m_outgoingReports.front());
        m_outgoingReports.erase(m_outgoingReports.begin());
        if (m_members.size() > 1) {
            m_session->SendData(reliableOrdered, 0, MessageInternal::kChecksumChannel, report.data(),
                                static_cast<uint16_t>(report.size()));
        }
        if (m_messages != nullptr) {
            // The host hands itself the report as data received from the host, which is how
            // members see it, so the channels need no separate case for the hosting machine.
            GameDataReceivedEvent own(m_sessionId);
            own.peer.id = static_cast<uint8_t>(GetLocalPeerId());
            own.peer.local = true;
            own.peer.host = true;
            own.channel = MessageInternal::kChecksumChannel;
            own.data.Assign(report.begin(), report.end());
            m_messages->OnSessionEvent(own);
        }
    }
    m_sendingBundles = false;
}

// Bundles made here by the hub and bundles received from the host both end here, so the channels
// get the same kind of event on every machine.
void MatchService::DeliverBundle(const DirectSyncHub::Bundle& bundle)
{
    const uint64_t local = GetLocalPeerId();
    // With A and B kept and A in this bundle, only B is left to be sent again after a migration.
    // This happens before the check for message channels, so the outbox is kept up even without
    // them.
    if (local != kNoPeer) m_outbox.Delivered(bundle, static_cast<uint8_t>(local));
    if (m_messages == nullptr) return;
    MultiGameDataReceivedEvent event(m_sessionId);
    event.channel = MessageInternal::kSyncChannel;
    for (const DirectSyncHub::Entry& entry : bundle) {
        // Made in place: one copy of the entry's bytes, not two.
        SessionMessage::MultiGameDataMessage::MessageData* data = event.entries.EmplaceBack();
        if (data == nullptr) continue; // the heap refused it room, as PushBack did
        data->senderId = entry.sender;
        data->empty = entry.empty;
        data->data.Assign(entry.bytes.begin(), entry.bytes.end());
    }
    m_messages->OnSessionEvent(event);
}

void MatchService::PostHostResult(int32_t result)
{
    AdvertisementHostEvent event;
    event.info.result = result;
    event.info.profileId = m_localProfileId;
    event.info.matchId = result == 0 ? m_sessionId : -1;
    event.info.gameName = m_hostGameName;
    event.info.address = GetHostedMatchAddress();
    // The game's own match reports its statistics, unlike a party session.
    event.info.matchInfo.advertisement.sessionType = SRT_ReportStats;
    m_dispatcher.Dispatch(event);
}

void MatchService::PostJoinResult(int32_t result, const std::string& text)
{
    AdvertisementJoinEvent event;
    event.info.result = result;
    event.info.profileId = m_localProfileId;
    event.info.matchId = result == AdvertisementJoinEvent::R_Success ? m_sessionId : -1;
    event.info.address = m_joinAddress;
    event.info.text = text;
    event.info.advertisement.sessionType = SRT_ReportStats;
    m_dispatcher.Dispatch(event);
}

// Narrows the session's codes to the few results a joiner is told. kDenyBadMemberRecord and
// kDenyProfileInMatch have no case of their own and come out as R_ConnectFailed, like any code not
// named here.
int32_t MatchService::JoinResultOf(int32_t connectionCode)
{
    switch (connectionCode) {
    case SessionOperationInfo::kSuccess: return AdvertisementJoinEvent::R_Success;
    case SessionOperationInfo::kTimeout: return AdvertisementJoinEvent::R_Timeout;
    case Session::kDenySessionFull:
    case Session::kDenyNoPeerId: return AdvertisementJoinEvent::R_NoSlotAvailable;
    case Session::kDenyBanned:
    case kDenyNotJoinable: return AdvertisementJoinEvent::R_NotJoinable;
    case Session::kDenyWrongPassword: return AdvertisementJoinEvent::R_PasswordMismatch;
    default: return AdvertisementJoinEvent::R_ConnectFailed;
    }
}

// --- queries -----------------------------------------------------------------

int64_t MatchService::GetSessionID() const
{
    if (!m_session) return -1;
    // Asked between two pumps too (the message channels look the session up
    // by it): the session's own id, which a joiner's challenge may just
    // have changed.
    const int64_t id = m_session->GetSessionID();
    return id != -1 ? id : m_sessionId;
}

// A peer id of 0 means that none has been assigned yet. It is answered as kNoPeer, so callers need
// a single test before they narrow the value to a byte.
uint64_t MatchService::GetLocalPeerId() const
{
    if (!m_session) return kNoPeer;
    for (const Member& member : m_members) {
        if (member.local) return member.peerId != 0 ? member.peerId : kNoPeer;
    }
    return kNoPeer;
}

// In this phase m_session cannot be null: only OnConnection enters it, and EndMatch leaves it
// together with the session. The queries below rely on that too. The id is the session's own and
// may name a newly elected host before OnHostMigration has run; m_syncHost holds the one followed
// until then.
uint64_t MatchService::GetHostPeerId() const
{
    if (m_phase != Phase::kInMatch) return kNoPeer;
    const uint8_t host = m_session->GetHostPeerID();
    return host != 0 ? host : kNoPeer;
}

bool MatchService::IsHostingOrJoining() const
{
    return m_phase == Phase::kHosting || m_phase == Phase::kJoining;
}

bool MatchService::IsConnected() const
{
    return m_phase == Phase::kInMatch;
}

// Stricter than IsConnected: the phase stays in-match until the closing event has been handled,
// while the session itself may already have left its connected state.
bool MatchService::IsSessionActive() const
{
    return m_phase == Phase::kInMatch && m_session->GetState() == Session::STATE_CONNECTED;
}

// During hosting the phase gives the answer, which AcceptPeer needs before the match is up. In a
// match the session decides, so after an election this may turn true while the members' host flags
// still show the old host.
bool MatchService::IsHost() const
{
    if (m_phase == Phase::kHosting) return true;
    return m_phase == Phase::kInMatch && m_session->IsHost();
}

bool MatchService::UsesRelay() const
{
    return m_session && m_session->UsesRelay();
}

// The output is reset even when the answer is false. Id, state and visibility are kept in fields
// of their own and laid over the copy, since m_info need not be current in them; JoinMatchAt, for
// one, leaves its match id unset.
bool MatchService::GetMatchInfo(MatchInfo& out) const
{
    out.Reset();
    if (m_phase != Phase::kInMatch) return false;
    out = m_info;
    out.advertisement.matchId = m_sessionId;
    out.advertisement.state = m_matchState;
    out.visible = m_visible;
    return true;
}

bool MatchService::GetMatchPlayers(std::vector<PlayerInfo>& out) const
{
    out.clear();
    if (m_phase != Phase::kInMatch) return false;
    for (const Member& member : m_members) {
        PlayerInfo player;
        player.profile.profileId = member.profileId;
        player.profile.alias = ToWide(member.alias);
        player.stationId = member.peerId; // a machine is a station; its id is its peer id
        player.slot.slotIndex = member.slot;
        player.slot.team = member.team;
        player.slot.value32 = member.raceId;
        player.slot.boolFlag = member.ready;
        out.push_back(player);
    }
    return true;
}

std::string MatchService::GetHostedMatchAddress() const
{
    if (!IsHost()) return {};
    Transport* transport = m_sessions.GetTransport();
    if (transport == nullptr) return {};
    shared_ptr<Address> own = transport->GetOwnAddress();
    return own ? std::string(AddressText(own.get()).c_str()) : std::string();
}

// A profile id of -1 keeps the present one. The alias is cut to 64 UTF-16 units because a longer
// one would make Write fail, and HostMatch and JoinMatchAt with it. Both values are read when a
// match starts, so a change made during one does not alter its member record.
void MatchService::SetLocalIdentity(int64_t profileId, const std::u16string& alias)
{
    if (profileId != -1) m_localProfileId = profileId;
    m_localAlias = alias.substr(0, MatchMemberRecord::kMaxAliasLength);
}

void MatchService::SetLocalGameVersion(const std::string& version)
{
    // Fitted in advance for the same reason as the alias: Write refuses more than 31 bytes and any
    // byte that is not printable ASCII.
    m_localGameVersion = MatchMemberRecord::FitGameVersion(version);
}

bool MatchService::GetLocalIdentity(int64_t& profileId, std::u16string& alias) const
{
    profileId = m_localProfileId;
    alias = m_localAlias;
    return true;
}

// --- flags and slots -----------------------------------------------------------

void MatchService::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_session) m_session->SetVisible(visible);
}

bool MatchService::KickPeer(uint64_t peerId, uint8_t reason, const char* text)
{
    // The range is checked before the cast, since 257 narrowed to a byte would name peer 1. Zero
    // stands for no id. The local member is refused as well: this machine leaves through
    // Disconnect. The member stays listed until the session reports its departure to
    // OnPeerDisconnected.
    if (!m_session || !IsHost() || peerId == 0 || peerId > 255) return false;
    const Member* member = FindMember(static_cast<uint8_t>(peerId));
    if (member == nullptr || member->local) return false;
    NetworkLog("MatchService::KickPeer %u reason %d (%s)", unsigned(peerId), int(reason), text ? text : "");
    return m_session->KickOut(SessionOperationInfo(kKickReasonBase + reason, text ? text : ""),
                              static_cast<uint8_t>(peerId));
}

// Only the host may change a slot, and only one that HostMatch made. A value of -1 leaves its
// field alone, so slot 2 with state -1, team 1 and race -1 changes the team and nothing else. The
// negative test has to come before the cast to unsigned.
void MatchService::UpdateHostSlot(int32_t slot, int32_t state, int32_t team, int32_t raceId)
{
    if (!IsHost() || slot < 0 || static_cast<uint32_t>(slot) >= m_info.advertisement.slots.Count()) return;
    SlotInfo& record = m_info.advertisement.slots[static_cast<uint32_t>(slot)];
    if (state != -1) record.state = state;
    if (team != -1) record.team = team;
    if (raceId != -1) record.value32 = raceId;
}

// Changes this machine's own record of the member and sends nothing to the others. The user is
// found by profile id, and -1 keeps a value as it is.
void MatchService::RequestClientSlot(uint64_t userId, int32_t slot, int32_t team, int32_t raceId)
{
    Member* member = FindMemberByProfile(userId);
    if (member == nullptr) return;
    if (slot != -1) member->slot = slot;
    if (team != -1) member->team = team;
    if (raceId != -1) member->raceId = raceId;
}

bool MatchService::SetReadyFlag(uint64_t userId, bool ready)
{
    Member* member = FindMemberByProfile(userId);
    if (member == nullptr) return false;
    member->ready = ready;
    return true;
}

// A negative team means that none is set. Whenever the answer is false, team has not been written.
bool MatchService::GetPeerTeam(uint64_t peerId, uint32_t& team) const
{
    if (peerId == 0 || peerId > 255) return false;
    const Member* member = FindMember(static_cast<uint8_t>(peerId));
    if (member == nullptr || member->team < 0) return false;
    team = static_cast<uint32_t>(member->team);
    return true;
}

// Id 0 is never found: it belongs to members the session has not numbered yet, and several of them
// could share it.
MatchService::Member* MatchService::FindMember(uint8_t peerId)
{
    for (Member& member : m_members) {
        if (member.peerId == peerId && peerId != 0) return &member;
    }
    return nullptr;
}

const MatchService::Member* MatchService::FindMember(uint8_t peerId) const
{
    for (const Member& member : m_members) {
        if (member.peerId == peerId && peerId != 0) return &member;
    }
    return nullptr;
}

MatchService::Member* MatchService::FindMemberByProfile(uint64_t profileId)
{
    if (!m_session) return nullptr;
    for (Member& member : m_members) {
        if (static_cast<uint64_t>(member.profileId) == profileId) return &member;
    }
    return nullptr;
}

// Adds a fresh local member if the list has none, so the reference is valid in every phase.
// EndMatch empties the list, so a caller that needs the member beyond that has to copy it, as
// OnConnection and OnPeerDisconnected do.
MatchService::Member& MatchService::LocalMember()
{
    for (Member& member : m_members) {
        if (member.local) return member;
    }
    Member local;
    local.profileId = m_localProfileId;
    local.alias = m_localAlias;
    local.local = true;
    m_members.push_back(local);
    return m_members.back();
}

} // namespace Corvex
