/*
 * Takes the service's HTTP calls one at a time and answers them through a responder. Handle
 * filters by method, URL, form limits and rate limits, serves the calls that need no session
 * (patch files, account management, news, logins), then finds the session and hands the rest to a
 * method here or to a helper class. A login ends in SignIn, which registers the session in
 * m_sessions by ID and in m_sessionOfAccount by account; the two maps change together.
 * Notifications run through QueueToSession into the session's numbered queue, go out when
 * ReadSession's held poll is answered, and stay queued until a later poll acknowledges them. Those
 * still unsent when EndSession runs move to m_waiting and come back at the account's next SignIn.
 * Tick has to be called regularly, since it alone releases polls whose hold time is over and
 * clears out idle sessions and full buckets.
 */
#include "tools/OnlineService/CallHandler.h"

#include <charconv>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsRecords.h"
#include "corvex/internal/core/String.h"
#include "tools/OnlineService/AdvertisementCalls.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/KeyLists.h"
#include "tools/OnlineService/ItemCalls.h"
#include "tools/OnlineService/ChatCalls.h"
#include "tools/OnlineService/AutomatchCalls.h"
#include "tools/OnlineService/PresenceCalls.h"
#include "tools/OnlineService/InvitationCalls.h"
#include "tools/OnlineService/PartyCalls.h"
#include "tools/OnlineService/LoginTokenCalls.h"
#include "tools/OnlineService/PatchCalls.h"
#include "tools/OnlineService/RelationshipCalls.h"
#include "tools/OnlineService/ClanCalls.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

namespace {

constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxPasswordBytes = 256;
// Written as hex, so the ID a client sends is 32 characters; FindSession turns away other lengths
// before it searches.
constexpr size_t kSessionIdBytes = 16;
constexpr size_t kMaxLookupKeys = 100;
// Base64 of the client's 2,048-byte compressed block at most (2,732), with room.
constexpr size_t kMaxAccountMetadataChars = 2800;
// Counted on the text as sent. Unlike the account's metadata it need not be Base64, so
// SetAvatarMetadata has to rule out zero bytes itself.
constexpr size_t kMaxProfileMetadataBytes = 255;

// Login reply results (the first element): the client signs in on 0 only.
constexpr int32_t kLoginSignedIn = 0;
// Also the result when the store or the random source fails during a login; the log line tells
// those cases apart, the reply does not.
constexpr int32_t kLoginWrongNameOrPassword = 1;
// Answered by a platform login when no ticket key is configured, whatever the form holds.
constexpr int32_t kLoginNotOffered = 2;

// Metadata results: -1 when the store failed.
constexpr int32_t kMetadataStored = 0;
constexpr int32_t kMetadataStoreFailed = -1;
constexpr int32_t kAccountMetadataNotBase64 = 1;
constexpr int32_t kAccountMetadataTooLong = 2;
constexpr int32_t kProfileMetadataNoProfile = 1;
constexpr int32_t kProfileMetadataZeroByte = 2;
constexpr int32_t kProfileMetadataTooLong = 3;

// Telemetry results (the client reads -1 to 3).
constexpr int32_t kTelemetryStored = 0;
constexpr int32_t kTelemetryMalformed = 1;
constexpr int32_t kTelemetryStoreFailed = -1;

// News call results: the client reads -1 to 1.
constexpr int32_t kNewsAnswered = 0;
// Sent with an empty list of statistics when the accounts cannot be counted.
constexpr int32_t kNewsFailed = 1;
// The online statistics: one category and period (the counts as they are
// now), the count in the first value.
constexpr int32_t kStatCategoryService = 0;
constexpr int32_t kStatPeriodNow = 0;
constexpr const char* kStatAccounts = "accounts";
constexpr const char* kStatPlayersOnline = "playersOnline";
constexpr const char* kStatMatchesAdvertised = "matchesAdvertised";

// The extensions the service runs: "/extension/<title>/<name>".
constexpr const char* kExtensionPrefix = "/extension/";
constexpr size_t kMaxExtensionSegment = 64;
constexpr int32_t kExtensionAnswered = 0;

// A path segment of an extension call: 1 to 64 of [A-Za-z0-9_] (and "."
// and "-" in a title).
bool IsExtensionSegment(std::string_view segment, bool title)
{
    // An empty segment fails here, so paths such as "/extension//echo" name no extension.
    if (segment.empty() || segment.size() > kMaxExtensionSegment) return false;
    for (const char c : segment) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        // Neither set of characters holds a slash, which is what keeps a path to exactly one title
        // and one name.
        if (!plain && !(title && (c == '.' || c == '-'))) return false;
    }
    return true;
}

// The extension a path names when it is one the service runs ("echo"),
// else empty.
std::string KnownExtension(std::string_view path)
{
    // With "/extension/my.game/echo" the prefix goes, the first slash of "my.game/echo" is at 7,
    // and the two parts are "my.game" and "echo". With "/extension/a/b/echo" the name part would
    // be "b/echo", which IsExtensionSegment refuses because of its slash.
    const std::string_view prefix = kExtensionPrefix;
    if (path.substr(0, prefix.size()) != prefix) return std::string();
    path.remove_prefix(prefix.size());
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos || !IsExtensionSegment(path.substr(0, slash), true)) return std::string();
    const std::string_view name = path.substr(slash + 1);
    // The title may be any valid one, as only the name is compared. An extension added here also
    // needs its own branch in CallExtension, which answers every name as "echo".
    if (!IsExtensionSegment(name, false) || name != "echo") return std::string();
    return std::string(name);
}

// Copies by the stream's size, so the text does not depend on a terminating zero and outlives the
// stream.
std::string TextOf(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

Corvex::NarrowString Narrow(const std::string& text)
{
    return Corvex::NarrowString(text.data(), static_cast<uint32_t>(text.size()));
}

// Does not tell the caller whether the conversion worked; code that must know calls ToWide itself,
// as IsValidText does.
Corvex::WideString Wide(const std::string& utf8)
{
    Corvex::WideString wide;
    Narrow(utf8).ToWide(wide);
    return wide;
}

// A text a client may give as a name: at most 64 bytes of well-formed
// UTF-8 without control characters (it comes back unchanged through UTF-16).
bool IsValidText(const std::string& name)
{
    // Empty text passes, which a platform login's alias relies on; IsValidName is the check that
    // also asks for at least one byte.
    if (name.size() > kMaxNameBytes) return false;
    for (const char c : name) {
        // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and be refused as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    Corvex::WideString wide;
    Corvex::NarrowString back;
    if (!Narrow(name).ToWide(wide) || !wide.ToUtf8(back)) return false;
    // The round trip has to give back the same bytes, so a conversion that replaces or drops a
    // malformed sequence, instead of failing, is caught here too.
    return std::string(back.Data(), back.Length()) == name;
}

// A name: 1 to 64 bytes of such text.
bool IsValidName(const std::string& name)
{
    return !name.empty() && IsValidText(name);
}

// Used wherever a profile goes to a client, so a new field shows up in login, select, lookup and
// metadata replies alike. Alias and display name become UTF-16, while the metadata stays narrow.
Corvex::ProfileInfo ProfileRecord(const ProfileRow& row)
{
    Corvex::ProfileInfo profile;
    profile.profileId = row.id;
    profile.alias = Wide(row.alias);
    profile.narrowText = Narrow(row.metadata);
    profile.wideText = Wide(row.displayName);
    profile.value64 = row.id; // its personal stat group (StatsCalls.h)
    profile.version = row.version;
    return profile;
}

// The select-profile reply record: result, the profile, the relationships
// block, match statistics, the clan, pending clan offers, a narrow text.
// A profile selected at login carries its lists and clan as the
// selectProfile call does (RelationshipCalls, ClanCalls).
bool WriteSelectRecord(Corvex::JsonStream::WriteStream& stream, int32_t result, const Corvex::ProfileInfo& profile,
                       const Corvex::RelationshipLists& relationships = Corvex::RelationshipLists(),
                       const Corvex::ClanInfoFull& clan = Corvex::ClanInfoFull(),
                       const NetworkArray<Corvex::ClanOfferInfo>& offers = NetworkArray<Corvex::ClanOfferInfo>())
{
    // Stays empty: the record needs an element in this position even though no match statistics
    // are sent with it.
    const NetworkArray<Corvex::MatchStats> stats;
    return stream.WriteRecord(true, [&] {
        // The record is a JSON array, so position alone tells its elements apart and the order
        // must not change. The && chain stops at the first write that fails.
        return stream.WriteInt32(result) && profile.WriteJson(true, stream) && relationships.WriteJson(true, stream) &&
               stream.WriteMatchStatsArray(true, stats) && clan.WriteJson(true, stream) &&
               Corvex::RecordForms::WriteListJson(true, stream, offers) && stream.WriteString("", 0);
    });
}

// The profile selected at login with what its select-profile record carries.
struct LoginSelectedProfile {
    Corvex::ProfileInfo profile;
    Corvex::RelationshipLists relationships;
    Corvex::ClanInfoFull clan;
    NetworkArray<Corvex::ClanOfferInfo> offers;
};

// The login reply: result, session ID, account, profiles, a 32-bit value, a
// wide text, avatar categories, client settings, and the select-profile
// record of the profile selected at login (none, result -1 and profile
// -1: the client selects one itself).
std::string LoginReplyText(int32_t result, const std::string& sessionId, const Corvex::AccountInfo& account,
                           const NetworkArray<Corvex::ProfileInfo>& profiles,
                           const NetworkArray<Corvex::ClientSettingItem>& settings,
                           const LoginSelectedProfile* selected = nullptr)
{
    // No avatar categories are sent, but the empty list keeps the client settings and the select
    // record in their places.
    const NetworkArray<Corvex::AvatarCategory> categories;
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        // Each login result uses this same shape. A refused login passes an empty session ID, a
        // default account and empty lists, and still carries all nine elements.
        return stream.WriteInt32(result) && stream.WriteString(sessionId.data(), uint32_t(sessionId.size())) &&
               account.WriteJson(true, stream) && stream.WriteProfileInfoArray(true, profiles) &&
               stream.WriteInt32(0) && stream.WriteString("", 0) &&
               Corvex::RecordForms::WriteListJson(true, stream, categories) &&
               Corvex::RecordForms::WriteListJson(true, stream, settings) &&
               (selected != nullptr ? WriteSelectRecord(stream, 0, selected->profile, selected->relationships,
                                                        selected->clan, selected->offers)
                                    : WriteSelectRecord(stream, -1, Corvex::ProfileInfo()));
    });
    return TextOf(stream);
}

// The lookup reply: result and the profiles, in the order asked.
std::string LookupReplyText(int32_t result, const NetworkArray<Corvex::ProfileInfo>& profiles)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && stream.WriteProfileInfoArray(true, profiles); });
    return TextOf(stream);
}

// The avatar-metadata reply: result and the profile as it now stands.
std::string ResultAndProfileReply(int32_t result, const Corvex::ProfileInfo& profile)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && profile.WriteJson(true, stream); });
    return TextOf(stream);
}

// std::time reports failure as -1, which would become a huge number when cast to unsigned; a
// negative time gives 0 instead.
uint64_t UnixSeconds()
{
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<uint64_t>(now);
}

std::string ResultOnlyReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return TextOf(stream);
}

// The envelope: tag (the sequence number), message name, the profile it
// concerns, then the body as it stands.
std::string EnvelopeText(int64_t sequence, const std::string& name, int64_t profileId, const std::string& body)
{
    // The first three elements are written as a record of their own and the body is spliced in as
    // raw text. Sequence 7, name "Chat", profile 42 and body {"a":1} start as [7,"Chat",42] and
    // end as [7,"Chat",42,{"a":1}]. The body therefore has to be well-formed JSON already; nothing
    // here quotes or checks it.
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(static_cast<int32_t>(sequence)) &&
               stream.WriteString(name.data(), static_cast<uint32_t>(name.size())) && stream.WriteInt64(profileId);
    });
    std::string envelope = TextOf(stream);
    // If the writer gave no closed array there is nothing to splice into. The JSON null keeps the
    // surrounding batch parseable, where an empty text would leave a stray comma.
    if (envelope.empty() || envelope.back() != ']') return "null";
    envelope.pop_back();
    return envelope + "," + body + "]";
}

} // namespace

bool IsValidClientName(const std::string& name)
{
    return IsValidName(name);
}

Corvex::ProfileInfo ProfileRecordOf(const ProfileRow& row)
{
    return ProfileRecord(row);
}

// Reads the whole text as one decimal number, "-5" included. Null, empty, a leading space or plus
// sign, trailing characters and values outside 64 bits give false. With trailing characters, as in
// "12x", `out` has already been changed to 12, so callers must not use it after false.
bool ReadWholeNumber(const std::string* text, int64_t& out)
{
    if (text == nullptr || text->empty()) return false;
    const char* end = text->data() + text->size();
    const auto [last, error] = std::from_chars(text->data(), end, out);
    return error == std::errc() && last == end;
}

// For calls that act for the caller's own profile. On false the refusal has already been sent, so
// the calling code must return without answering again; on true `me` holds the profile as it is in
// the store now.
bool CallHandler::AdmitOwnProfileCall(const std::string& who, int64_t selectedProfile, const FormParameters& form,
                                      const Responder& respond, ProfileRow& me) const
{
    // -1 is the session's mark for no selection, set at sign-in and by deselectProfile.
    if (selectedProfile == -1) {
        Refuse(respond, FailureCode::NotCallers, who + ": no profile selected");
        return false;
    }
    // The form may leave profileID out, and the selected profile is then used. One that is present
    // must be a number and equal to the selection; it cannot choose another profile.
    int64_t named = -1;
    if (form.Find("profileID") != nullptr &&
        (!ReadWholeNumber(form.Find("profileID"), named) || named != selectedProfile)) {
        Refuse(respond, FailureCode::NotCallers, who + ": names a profile other than the caller's");
        return false;
    }
    std::string reason;
    // The session holds only the profile's ID, so the row is read again for each call. A store
    // that fails ends in the same refusal as a profile that no longer exists.
    if (!m_store.FindProfileById(selectedProfile, me, reason)) {
        Refuse(respond, FailureCode::NotCallers, who + ": the selected profile is gone");
        return false;
    }
    return true;
}

unsigned StatusOf(FailureCode code)
{
    // There is no default case, so the return after the switch is reached only by a value that is
    // none of these codes.
    switch (code) {
    case FailureCode::NoSession: return 401;
    case FailureCode::BadRequest: return 400;
    case FailureCode::NotCallers: return 403;
    case FailureCode::UnknownCall: return 404;
    case FailureCode::RateLimited: return 429;
    case FailureCode::BodyTooLarge: return 413;
    case FailureCode::NotPost: return 405;
    case FailureCode::StoreFailed: return 503;
    }
    return 400;
}

// The data goes in as a JSON string, escaped by the stream, so it may hold any text, unlike the
// raw body that EnvelopeText takes.
std::string ExtensionMessageBody(int32_t code, const std::string& data)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(code) && stream.WriteString(data.data(), static_cast<uint32_t>(data.size()));
    });
    return TextOf(stream);
}

// One token pays for one call. At 2 tokens a second with a burst of 5, the first call finds 5 and
// leaves 4; a call 0.25 seconds later finds 4.5 and leaves 3.5. A burst of 0 or less switches the
// limit off.
bool TokenBucket::Take(TimePoint now, double perSecond, double burst)
{
    if (burst <= 0) return true;
    // A negative count marks a bucket not used yet, which starts full. A used one cannot fall
    // below 0, because a token is taken only when at least 1 is there.
    if (tokens < 0) {
        tokens = burst;
    } else {
        const double seconds = std::chrono::duration<double>(now - last).count();
        // Time that seems to run backwards adds nothing rather than taking tokens away, and a long
        // pause fills the bucket no further than the burst.
        tokens = std::min(burst, tokens + std::max(0.0, seconds) * perSecond);
    }
    // Set before the refusal below: the refill up to `now` is already counted in `tokens`, and
    // leaving `last` alone would count it again at the next call. A refused call keeps the
    // fraction it found, such as 0.4.
    last = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

// `settings` is moved from by the first initialisers, so whatever follows must read m_settings,
// which has to be declared before m_waiting and m_automatch. The helper objects receive *this
// while it is still being built, so their constructors may not rely on members that are
// initialised after them.
CallHandler::CallHandler(OnlineStore& store, ServiceSettings settings)
    : m_store(store), m_settings(std::move(settings)), m_waiting(m_settings.maxWaitingNotifications),
      m_stats(std::make_unique<StatsCalls>(*this)), m_adverts(std::make_unique<AdvertisementCalls>(*this)),
      m_items(std::make_unique<ItemCalls>(*this)), m_party(std::make_unique<PartyCalls>(*this)),
      m_chat(std::make_unique<ChatCalls>(*this)),
      m_automatch(std::make_unique<AutomatchCalls>(*this, AutomatchCalls::QueueSettingsFor(m_settings))),
      m_invitations(std::make_unique<InvitationCalls>(*this))
{}

// Runs while the members still exist: ending a session calls the advertisement and chat helpers,
// writes to the log and answers held polls, so each waiting client gets a reply before the service
// goes.
CallHandler::~CallHandler()
{
    EndAllSessions();
}

void CallHandler::Log(const std::string& line) const
{
    const std::string text = "ONLINE -- " + line;
    if (m_settings.log) {
        m_settings.log(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

size_t CallHandler::HeldPollCount() const
{
    size_t count = 0;
    for (const auto& entry : m_sessions) count += entry.second->heldPoll ? 1 : 0;
    return count;
}

// The detail goes to the log only; the client gets the status, the failure code and the word
// "refused". The responder is called here, so the caller must return straight afterwards.
void CallHandler::Refuse(const Responder& respond, FailureCode code, const std::string& what) const
{
    Log("refused " + what);
    WebReply reply;
    reply.status = StatusOf(code);
    reply.failureCode = static_cast<int>(code);
    reply.contentType = "text/plain";
    reply.body = "refused";
    respond(std::move(reply));
}

// For refusals a client can cause in quick succession. `what` is the key that repeats are counted
// under, so its text must not contain anything that changes from call to call, such as a time or a
// counter.
void CallHandler::RefuseRepeated(const Responder& respond, FailureCode code, const std::string& what, TimePoint now)
{
    uint64_t unwritten = 0;
    if (m_refusalLog.Admit(what, now, unwritten)) {
        // `unwritten` is how many earlier refusals with this text were left out of the log. Counts
        // that no later refusal brings out are written by Tick.
        Refuse(respond, code, what + (unwritten != 0 ? " (and " + std::to_string(unwritten) + " more since)" : ""));
        return;
    }
    // The client gets the same answer as from Refuse; only the log line is left out.
    WebReply reply;
    reply.status = StatusOf(code);
    reply.failureCode = static_cast<int>(code);
    reply.contentType = "text/plain";
    reply.body = "refused";
    respond(std::move(reply));
}

// The order of the checks matters: each one either answers and returns or lets the request go on.
// `respond` is called in here for calls that this code answers itself, except a readSession poll,
// which may be kept and answered long after Handle has returned.
void CallHandler::Handle(const WebRequest& request, TimePoint now, const Responder& respond)
{
    // Without a question mark find gives npos and substr keeps the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    // Text from the client passes LoggableText before it reaches the log, and the path is cut to
    // 80 bytes, so a long target cannot fill it.
    const std::string call = LoggableText(path.substr(0, 80)) + " from " + LoggableText(request.peer);
    // Stands before the POST check, because otherwise a patch file asked for with another method
    // would be refused there.
    if (PatchCalls::IsPatchFileRequest(request.target)) {
        PatchCalls(*this).ServeFile(request, call, now, respond);
        return;
    }
    if (request.method != "POST") {
        Refuse(respond, FailureCode::NotPost, call + ": only POST is answered (parameters go in the body)");
        return;
    }
    // The two sizes differ exactly when the target holds a question mark.
    if (path.size() != request.target.size()) {
        Refuse(respond, FailureCode::BadRequest, call + ": parameters in the URL");
        return;
    }
    FormParameters form;
    std::string reason;
    // The limits depend on the path because some calls carry larger forms. They are chosen and
    // applied before any session is looked up, so they bind every caller.
    const FormLimits limits = path == kTelemetryPath
                                  ? m_settings.telemetryForm
                                  : ItemCalls::FormLimitsFor(path, StatsCalls::FormLimitsFor(path, m_settings.form));
    if (!form.Parse(request.body, limits, reason)) {
        Refuse(respond, FailureCode::BadRequest, call + ": " + reason);
        return;
    }
    // Account management goes its own way before the list of known calls and needs no game session
    // at this point.
    if (path.rfind(kAccountManagementPrefix, 0) == 0) {
        HandleAccountManagement(request, form, path, call, now, respond);
        return;
    }
    if (path == "/game/news/getNews" || path == "/game/news/getTips" || path == "/game/news/getStats" ||
        path == kItemCategoriesPath) {
        // Public, and asked before any login: limited by the peer's address.
        TokenBucket& bucket = m_newsBuckets[request.peer];
        if (!bucket.Take(now, m_settings.newsCallsPerSecond, m_settings.newsCallBurst)) {
            RefuseRepeated(respond, FailureCode::RateLimited, call + ": too many news calls", now);
            return;
        }
        if (path == kItemCategoriesPath) {
            m_items->AnswerCategories(respond);
        } else {
            AnswerNews(path, call, respond);
        }
        return;
    }
    if (path == "/game/login/login" || path == "/game/login/platformlogin") {
        // Password and platform logins from one peer draw on the same bucket.
        TokenBucket& bucket = m_loginBuckets[request.peer];
        if (!bucket.Take(now, m_settings.loginsPerSecond, m_settings.loginBurst)) {
            RefuseRepeated(respond, FailureCode::RateLimited, call + ": too many logins", now);
            return;
        }
        if (path == "/game/login/login") {
            Login(request, form, now, respond);
        } else {
            PlatformLogin(request, form, now, respond);
        }
        return;
    }
    // Unknown calls are refused before the session is looked up, so they get 404 with or without a
    // valid session ID. A path added here also needs its own branch in the chain below: the last
    // else takes whatever is left as a logout.
    const bool known =
        path == "/game/login/selectProfile" || path == "/game/login/deselectProfile" || path == "/game/login/logout" ||
        path == "/game/login/readSession" || path == "/game/account/getProfileID" ||
        path == "/game/account/getProfileName" || path == "/game/account/setAccountMetadata" ||
        path == "/game/account/setAvatarMetadata" || path == "/game/telemetry/setData" ||
        StatsCalls::IsStatsCall(path) || AdvertisementCalls::IsAdvertisementCall(path) || ItemCalls::IsItemCall(path) ||
        PartyCalls::IsPartyCall(path) || PresenceCalls::IsPresenceCall(path) ||
        RelationshipCalls::IsRelationshipCall(path) || ChatCalls::IsChatCall(path) ||
        AutomatchCalls::IsAutomatchCall(path) || InvitationCalls::IsInvitationCall(path) ||
        ClanCalls::IsClanCall(path) || LoginTokenCalls::IsLoginTokenCall(path) || PatchCalls::IsPatchCall(path);
    const std::string extension = KnownExtension(path);
    if (!known && extension.empty()) {
        Refuse(respond, FailureCode::UnknownCall, call + ": no such call");
        return;
    }
    // The pointer stays good only while the session is in m_sessions; EndSession destroys the
    // session behind it.
    Session* session = FindSession(form, now);
    if (session == nullptr) {
        Refuse(respond, FailureCode::NoSession, call + ": no live session");
        return;
    }
    // The log names a session by its serial, since the session ID by itself is what admits a
    // caller.
    const std::string who = call + " (session " + std::to_string(session->serial) + ")";
    // A poll that follows one the service answered later costs no token, so a client that gets
    // many notifications does not use up its allowance by polling again. ReadSession clears the
    // flag, so this holds for one poll at a time.
    const bool rearm = path == "/game/login/readSession" && session->pollRearmFree && !session->heldPoll;
    if (!rearm && !session->calls.Take(now, m_settings.callsPerSecond, m_settings.callBurst)) {
        RefuseRepeated(respond, FailureCode::RateLimited, who + ": too many calls", now);
        return;
    }
    // Comes after the rate limit, so refused calls do not keep a session from going idle.
    session->lastActive = now;
    if (path == "/game/login/readSession") {
        ReadSession(*session, form, now, respond);
    } else if (path == "/game/login/selectProfile") {
        SelectProfile(*session, form, respond);
    } else if (path == "/game/account/getProfileID" || path == "/game/account/getProfileName") {
        LookUpProfiles(*session, form, path == "/game/account/getProfileID", respond);
    } else if (path == "/game/account/setAccountMetadata") {
        SetAccountMetadata(*session, form, respond);
    } else if (path == "/game/account/setAvatarMetadata") {
        SetAvatarMetadata(*session, form, respond);
    } else if (!extension.empty()) {
        CallExtension(*session, form, extension, respond);
    } else if (path == "/game/telemetry/setData") {
        SetTelemetry(*session, form, now, respond);
    } else if (StatsCalls::IsStatsCall(path)) {
        m_stats->Handle(path, {session->serial, session->accountId, session->accountName, session->selectedProfile},
                        form, now, respond);
    } else if (AdvertisementCalls::IsAdvertisementCall(path)) {
        m_adverts->Handle(path, {session->serial, session->accountId, session->accountName, session->selectedProfile},
                          form, respond);
    } else if (PartyCalls::IsPartyCall(path)) {
        m_party->Handle(path, {session->serial, session->accountId, session->accountName, session->selectedProfile},
                        form, now, respond);
    } else if (AutomatchCalls::IsAutomatchCall(path)) {
        m_automatch->Handle(path, {session->serial, session->accountId, session->accountName, session->selectedProfile},
                            form, now, respond);
    } else if (InvitationCalls::IsInvitationCall(path)) {
        m_invitations->Handle(path,
                              {session->serial, session->accountId, session->accountName, session->selectedProfile},
                              form, now, respond);
    } else if (PresenceCalls::IsPresenceCall(path)) {
        PresenceCalls(*this).Handle(
            path, {session->serial, session->accountId, session->accountName, session->selectedProfile}, form, respond);
    } else if (RelationshipCalls::IsRelationshipCall(path)) {
        RelationshipCalls(*this).Handle(
            path, {session->serial, session->accountId, session->accountName, session->selectedProfile}, form, now,
            respond);
    } else if (ChatCalls::IsChatCall(path)) {
        m_chat->Handle(path, {session->serial, session->accountId, session->accountName, session->selectedProfile},
                       form, now, respond);
    } else if (ClanCalls::IsClanCall(path)) {
        ClanCalls(*this).Handle(path,
                                {session->serial, session->accountId, session->accountName, session->selectedProfile},
                                form, now, respond);
    } else if (LoginTokenCalls::IsLoginTokenCall(path)) {
        LoginTokenCalls(*this).Handle(path, session->accountId, session->serial, form, respond);
    } else if (PatchCalls::IsPatchCall(path)) {
        PatchCalls(*this).Handle(session->serial, form, respond);
    } else if (ItemCalls::IsItemCall(path)) {
        m_items->Handle(path,
                        {session->serial, session->accountId, session->accountName, session->selectedProfile, now},
                        form, respond);
    } else if (path == "/game/login/deselectProfile") {
        // Chat is told while the session still has its selected profile; the session itself lives
        // on and can select another one.
        m_chat->OnSessionEnded(session->serial, now);
        session->selectedProfile = -1;
        WebReply reply;
        reply.body = ResultOnlyReply(0);
        respond(std::move(reply));
    } else {
        Log("logout of account '" + LoggableText(session->accountName) + "' (session " +
            std::to_string(session->serial) + ")");
        // Must come before EndSession, which destroys the session that accountId is read from.
        LoginTokenCalls(*this).ForgetOnLogout(session->accountId, form);
        WebReply reply;
        reply.body = ResultOnlyReply(0);
        // A copy, because the session's own string goes with it. `session` is dangling once
        // EndSession returns, so only the copy and the reply made above are used from then on. A
        // poll held by the session is answered inside EndSession, before this reply.
        const std::string id = session->id;
        EndSession(id, "logged out");
        respond(std::move(reply));
    }
}

// Returns null for a missing, misshapen, unknown or expired ID alike. An expired session is ended
// on the spot, so the idle limit holds even between two runs of Tick.
CallHandler::Session* CallHandler::FindSession(const FormParameters& form, TimePoint now)
{
    const std::string* id = form.Find("sessionID");
    if (id == nullptr || id->size() != kSessionIdBytes * 2) return nullptr;
    const auto found = m_sessions.find(*id);
    if (found == m_sessions.end()) return nullptr;
    Session& session = *found->second;
    // A held poll counts as activity however long ago it arrived; only a session without one can
    // be idle.
    if (!session.heldPoll && now - session.lastActive > m_settings.sessionIdle) {
        EndSession(*id, "idle");
        return nullptr;
    }
    return &session;
}

void CallHandler::Login(const WebRequest& request, const FormParameters& form, TimePoint now, const Responder& respond)
{
    const std::string* name = form.Find("accountName");
    const std::string* password = form.Find("password");
    const std::string from = " from " + LoggableText(request.peer);
    // A malformed form is refused with an HTTP status, while a wrong name or password further down
    // gets a normal login reply with a result code.
    if (name == nullptr || password == nullptr || password->empty() || password->size() > kMaxPasswordBytes ||
        !IsValidName(*name)) {
        Refuse(respond, FailureCode::BadRequest, "/game/login/login" + from + ": no valid account name and password");
        return;
    }
    const std::string shownName = "'" + LoggableText(*name) + "'";
    // Beside the address's limit: a flood for one account from many
    // addresses (a password guesser) is held back too, right or wrong.
    std::string folded = *name;
    // Folds ASCII letters only, so "Bob" and "bob" share one bucket and a change of case brings no
    // fresh allowance. The store is still asked for the name as it was sent.
    for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The token is taken before the store is read or a password is hashed, so a limited caller
    // costs neither.
    if (!m_accountLogins[folded].Take(now, m_settings.loginsPerSecond, m_settings.loginBurst)) {
        RefuseRepeated(respond, FailureCode::RateLimited,
                       "/game/login/login: too many logins for account '" + LoggableText(folded) + "'", now);
        return;
    }
    AccountRow account;
    std::string reason;
    int32_t result = kLoginSignedIn;
    // FindAccount returns false both for an unknown name and for a failed read; a non-empty
    // `reason` marks the failure. The two must stay apart, or a store error would fall through to
    // making a new account.
    if (m_store.FindAccount(*name, account, reason)) {
        // A platform account without a password hash has nothing to compare with. One that has a
        // hash goes on to the password check like any other.
        if (account.platform && account.password.hash.empty()) {
            Log("login refused for account " + shownName + from + ": a platform account (no password login)");
            // The password field may also carry a login token. The password is tried first, so the
            // token lookup runs only when that does not match.
            result = kLoginWrongNameOrPassword;
        } else if (!VerifyPassword(account.password, *password) &&
                   !LoginTokenCalls::Accepts(m_store, account.id, *password)) {
            Log("login refused for account " + shownName + from + ": wrong password");
            result = kLoginWrongNameOrPassword;
        }
    } else if (!reason.empty()) {
        Log("login of account " + shownName + from + " failed: " + reason);
        result = kLoginWrongNameOrPassword;
    } else if (!m_settings.createAccountsOnLogin) {
        Log("login refused for account " + shownName + from + ": no such account");
        result = kLoginWrongNameOrPassword;
    } else {
        // The first login with an unknown name makes the account with the password it came with.
        // AddAccount fills `account`, which the code below uses as if it had been found.
        PasswordRecord record;
        if (!HashPassword(*password, m_settings.passwordIterations, record) ||
            !m_store.AddAccount(*name, record, account, reason)) {
            Log("login of account " + shownName + from + " could not make the account: " + reason);
            result = kLoginWrongNameOrPassword;
        } else {
            Log("account " + shownName + " made at its first login");
        }
    }
    // Filled only for a login that is still good. A failed read of the profiles turns it into a
    // refusal before any session exists, so an earlier session of the account stays alive.
    std::vector<ProfileRow> rows;
    if (result == kLoginSignedIn && !m_store.ListProfiles(account.id, rows, reason)) {
        Log("login of account " + shownName + " failed: " + reason);
        result = kLoginWrongNameOrPassword;
    }
    WebReply reply;
    // SignIn has side effects: it ends the account's older session and registers the new one. It
    // must run only when the result is kLoginSignedIn.
    reply.body = result == kLoginSignedIn ? SignIn(account, rows, nullptr, "login of account " + shownName + from, now)
                                          : LoginReplyText(result, std::string(), Corvex::AccountInfo(), {}, {});
    respond(std::move(reply));
}

// Makes the session and returns the whole login reply; the caller sends it. `rows` are the
// account's profiles, and `selected` is null when the client is to select a profile itself, as
// after a password login.
std::string CallHandler::SignIn(const AccountRow& account, const std::vector<ProfileRow>& rows,
                                const ProfileRow* selected, const std::string& how, TimePoint now)
{
    std::vector<uint8_t> idBytes;
    // Done first, so that a failure here leaves the account's existing session untouched.
    if (!RandomBytes(kSessionIdBytes, idBytes)) {
        Log(how + " failed: no random bytes for a session");
        return LoginReplyText(kLoginWrongNameOrPassword, std::string(), Corvex::AccountInfo(), {}, {});
    }
    // One session per account: a new login ends the one before.
    const auto previous = m_sessionOfAccount.find(account.id);
    // Must come before m_waiting.Take below: EndSession puts the old session's unsent
    // notifications into m_waiting, and from there the new session picks them up at once.
    if (previous != m_sessionOfAccount.end()) EndSession(previous->second, "replaced by a new login");
    auto session = std::make_unique<Session>();
    session->id = HexText(idBytes);
    session->serial = m_nextSerial++;
    session->accountId = account.id;
    session->accountName = account.name;
    session->selectedProfile = selected != nullptr ? selected->id : -1;
    session->lastActive = now;
    const std::string sessionId = session->id;
    Log(how + " (session " + std::to_string(session->serial) + ", " + std::to_string(rows.size()) + " profiles" +
        (selected != nullptr ? ", profile " + std::to_string(selected->id) + " selected" : std::string()) + ")");
    // Both maps are filled before anything is queued, because the queue methods look the account
    // up here and then expect the ID in m_sessions.
    m_sessionOfAccount[account.id] = sessionId;
    // The reference survives the move on the next line: the pointer changes hands, but the session
    // object stays where it is.
    Session& signedIn = *session;
    m_sessions[sessionId] = std::move(session);
    // What waited for the account's profiles while it was away comes with
    // the first poll, numbered as if queued now.
    std::vector<int64_t> profileIds;
    for (const ProfileRow& row : rows) profileIds.push_back(row.id);
    uint64_t missed = 0;
    // Takes the notifications out of m_waiting for all of the account's profiles, and in `missed`
    // the number that had been dropped while it was away.
    const std::vector<WaitingNotification> waited = m_waiting.Take(profileIds, missed);
    // No poll is held yet, so this only numbers and queues them. The session's own limit applies
    // here too, and the oldest go first when more waited than it may hold.
    for (const WaitingNotification& item : waited) QueueToSession(signedIn, item.profileId, item.name, item.body, now);
    if (!waited.empty() || missed != 0) {
        Log("session " + std::to_string(signedIn.serial) + " takes " + std::to_string(waited.size()) +
            " notifications that waited" +
            (missed != 0 ? " (" + std::to_string(missed) + " more were dropped while away)" : std::string()));
    }

    Corvex::AccountInfo accountRecord;
    NetworkArray<Corvex::ProfileInfo> profiles;
    NetworkArray<Corvex::ClientSettingItem> settings;
    accountRecord.accountID = account.id;
    accountRecord.accountName = Wide(account.name);
    accountRecord.narrowText = Narrow(account.metadata);
    for (const ProfileRow& row : rows) profiles.PushBack(ProfileRecord(row));
    // Numbers are sent as text, since a setting is a pair of strings.
    const std::pair<const char*, uint32_t> values[] = {{"CX_KEEPALIVE", m_settings.keepAliveSeconds},
                                                       {"CX_DISCONNECT", m_settings.disconnectSeconds},
                                                       {"CX_MISSPOLL", m_settings.missedPolls}};
    for (const auto& [key, value] : values) {
        Corvex::ClientSettingItem item;
        item.key = key;
        item.value = std::to_string(value).c_str();
        settings.PushBack(item);
    }
    // An empty password leaves the setting out of the list altogether, rather than sending it with
    // an empty value.
    if (!m_settings.automatchPassword.empty()) {
        Corvex::ClientSettingItem item;
        item.key = "CX_AutomatchPassword";
        item.value = m_settings.automatchPassword.c_str();
        settings.PushBack(item);
    }
    if (selected == nullptr) return LoginReplyText(kLoginSignedIn, sessionId, accountRecord, profiles, settings);
    // Adds what selectProfile would have returned, so that a client whose profile was selected at
    // login has the same data without making that call.
    LoginSelectedProfile selectedRecord;
    selectedRecord.profile = ProfileRecord(*selected);
    RelationshipCalls(*this).SelectRecordLists(selected->id, selectedRecord.relationships);
    ClanCalls(*this).SelectRecordClan(selected->id, selectedRecord.clan, selectedRecord.offers);
    return LoginReplyText(kLoginSignedIn, sessionId, accountRecord, profiles, settings, &selectedRecord);
}

void CallHandler::PlatformLogin(const WebRequest& request, const FormParameters& form, TimePoint now,
                                const Responder& respond)
{
    const std::string from = " from " + LoggableText(request.peer);
    WebReply reply;
    // The pointer is tested first: the settings may hold no ticket checker at all.
    if (!m_settings.platformTickets || !m_settings.platformTickets->HasKey()) {
        // No ticket key: a login reply that signs nobody in.
        Log("platform login" + from + " not offered");
        reply.body = LoginReplyText(kLoginNotOffered, std::string(), Corvex::AccountInfo(), {}, {});
        respond(std::move(reply));
        return;
    }
    const std::string* auth = form.Find("auth");
    const std::string* userId = form.Find("platformUserID");
    const std::string* alias = form.Find("alias");
    if (auth == nullptr || userId == nullptr || alias == nullptr) {
        Refuse(respond, FailureCode::BadRequest,
               "/game/login/platformlogin" + from + ": no auth, alias or platformUserID");
        return;
    }
    // An empty alias is accepted here, as IsValidText does not ask for a minimum length.
    if (!IsValidText(*alias)) {
        Refuse(respond, FailureCode::BadRequest,
               "/game/login/platformlogin" + from + ": an alias over 64 bytes, not UTF-8 or with control characters");
        return;
    }
    // The ticket is the only proof of who the caller is; the ID it names
    // must be the one the caller claims.
    PlatformTicket ticket;
    std::string reason;
    int32_t result = kLoginSignedIn;
    if (!m_settings.platformTickets->Check(*auth, UnixSeconds(), ticket, reason)) {
        Log("platform login refused" + from + ": " + reason);
        result = kLoginWrongNameOrPassword;
    } else if (*userId != std::to_string(ticket.userId)) {
        // The two are compared as text, so only the plain decimal form matches: for user 123,
        // "0123" is refused.
        Log("platform login refused" + from + ": platformUserID is not the ticket's user");
        result = kLoginWrongNameOrPassword;
    }
    AccountRow account;
    ProfileRow profile;
    std::vector<ProfileRow> rows;
    // Reached only with an accepted ticket, so a refused one never adds an account. The && and ||
    // skip the store once something has failed, and a failure in either step gives the same result
    // code.
    if (result == kLoginSignedIn &&
        (!m_store.FindOrAddPlatformAccount(ticket.userId, *alias, account, profile, reason) ||
         !m_store.ListProfiles(account.id, rows, reason))) {
        Log("platform login" + from + " failed: " + reason);
        result = kLoginWrongNameOrPassword;
    }
    // The profile that belongs to the platform account is passed as the selected one, so this
    // client does not need a selectProfile call.
    reply.body = result == kLoginSignedIn
                     ? SignIn(account, rows, &profile,
                              "platform login of account '" + LoggableText(account.name) + "'" + from, now)
                     : LoginReplyText(result, std::string(), Corvex::AccountInfo(), {}, {});
    respond(std::move(reply));
}

void CallHandler::SelectProfile(Session& session, const FormParameters& form, const Responder& respond)
{
    const std::string who = "/game/login/selectProfile (session " + std::to_string(session.serial) + ")";
    const std::string* alias = form.Find("profilename");
    if (alias == nullptr || !IsValidName(*alias)) {
        Refuse(respond, FailureCode::BadRequest, who + ": no valid profile name");
        return;
    }
    ProfileRow row;
    std::string reason;
    // A profile of another account is refused in the same way as one that does not exist; the
    // reply does not tell the client which it was. The ownership test is needed because aliases
    // are looked up across all accounts.
    if (!m_store.FindProfile(*alias, row, reason) || row.accountId != session.accountId) {
        Refuse(respond, FailureCode::NotCallers,
               who + ": profile '" + LoggableText(*alias) + "' is not one of account '" +
                   LoggableText(session.accountName) + "'" + (reason.empty() ? "" : " (" + reason + ")"));
        return;
    }
    // From here on QueueToAccount addresses its notifications to this profile, and calls for the
    // caller's own profile work on it.
    session.selectedProfile = row.id;
    Log("account '" + LoggableText(session.accountName) + "' selected profile " + std::to_string(row.id));
    Corvex::JsonStream::WriteStream stream;
    Corvex::RelationshipLists relationships; // the profile's lists and clan come with it
    RelationshipCalls(*this).SelectRecordLists(row.id, relationships);
    Corvex::ClanInfoFull clan;
    NetworkArray<Corvex::ClanOfferInfo> offers;
    ClanCalls(*this).SelectRecordClan(row.id, clan, offers);
    // Result 0 with the same record that a login writes for its selected profile, here as the
    // whole reply.
    WriteSelectRecord(stream, 0, ProfileRecord(row), relationships, clan, offers);
    WebReply reply;
    reply.body = TextOf(stream);
    respond(std::move(reply));
}

// One method serves both calls: `byName` picks the form field, the parser and the store lookup, so
// only one of `names` and `ids` is filled.
void CallHandler::LookUpProfiles(Session& session, const FormParameters& form, bool byName, const Responder& respond)
{
    const char* const path = byName ? "/game/account/getProfileID" : "/game/account/getProfileName";
    const std::string who = std::string(path) + " (session " + std::to_string(session.serial) + ")";
    const std::string* list = form.Find(byName ? "profile_names" : "profile_ids");
    std::vector<std::string> names;
    std::vector<int64_t> ids;
    std::string reason;
    if (list == nullptr) {
        Refuse(respond, FailureCode::BadRequest, who + (byName ? ": no profile_names" : ": no profile_ids"));
        return;
    }
    if (byName ? !ParseNameList(*list, kMaxLookupKeys, names, reason)
               : !ParseIdList(*list, kMaxLookupKeys, ids, reason)) {
        Refuse(respond, FailureCode::BadRequest, who + ": " + reason);
        return;
    }
    // Aliases and IDs are public: any signed-in caller may look any up. A
    // key that names no profile gets a profile with ID -1 in its place.
    NetworkArray<Corvex::ProfileInfo> profiles;
    const size_t count = byName ? names.size() : ids.size();
    size_t unknown = 0;
    for (size_t i = 0; i < count; ++i) {
        ProfileRow row;
        bool found = false;
        if (byName) {
            // An invalid name is treated as unknown without asking the store, and so is an ID of 0
            // or less. `reason` then stays empty, which keeps such keys out of the failure branch
            // below.
            found = IsValidName(names[i]) && m_store.FindProfile(names[i], row, reason);
        } else {
            found = ids[i] > 0 && m_store.FindProfileById(ids[i], row, reason);
        }
        // A store error gives up the whole lookup with result 1 and no profiles, because a partial
        // list could not be told from one with unknown keys.
        if (!found && !reason.empty()) {
            Log(who + " failed: " + reason);
            WebReply failed;
            failed.body = LookupReplyText(1, {});
            respond(std::move(failed));
            return;
        }
        unknown += found ? 0 : 1;
        // One entry per key, found or not, so the client can match answers to keys by position: of
        // three keys with the second unknown, it gets a profile, a placeholder and a profile.
        profiles.PushBack(found ? ProfileRecord(row) : Corvex::ProfileInfo());
    }
    Log("account '" + LoggableText(session.accountName) + "' looked up " + std::to_string(count) +
        (byName ? " profile names" : " profile IDs") + " (" + std::to_string(unknown) + " unknown)");
    WebReply reply;
    reply.body = LookupReplyText(0, profiles);
    respond(std::move(reply));
}

void CallHandler::SetAccountMetadata(Session& session, const FormParameters& form, const Responder& respond)
{
    const std::string who = "/game/account/setAccountMetadata (session " + std::to_string(session.serial) + ")";
    const std::string* metadata = form.Find("metaData");
    if (metadata == nullptr) {
        Refuse(respond, FailureCode::BadRequest, who + ": no metaData");
        return;
    }
    const std::string account = "account '" + LoggableText(session.accountName) + "'";
    int32_t result = kMetadataStored;
    std::string decoded, reason;
    // The checks run from the cheapest to the most costly: length, then Base64, then the store.
    // They answer with a result code, while a form without metaData is refused outright.
    if (metadata->size() > kMaxAccountMetadataChars) {
        Log(account + " refused its account metadata: over " + std::to_string(kMaxAccountMetadataChars) +
            " characters");
        result = kAccountMetadataTooLong;
    } else if (!DecodeBase64(*metadata, decoded)) {
        Log(account + " refused its account metadata: not Base64");
        result = kAccountMetadataNotBase64;
    } else if (!m_store.SetAccountMetadata(session.accountId, *metadata, reason)) {
        Log(account + " could not store its account metadata: " + reason);
        result = kMetadataStoreFailed;
    } else {
        Log(account + " set its account metadata (" + std::to_string(metadata->size()) + " characters)");
    }
    WebReply reply;
    reply.body = ResultOnlyReply(result);
    respond(std::move(reply));
}

void CallHandler::SetAvatarMetadata(Session& session, const FormParameters& form, const Responder& respond)
{
    const std::string who = "/game/account/setAvatarMetadata (session " + std::to_string(session.serial) + ")";
    const std::string* metadata = form.Find("metaData");
    if (metadata == nullptr) {
        Refuse(respond, FailureCode::BadRequest, who + ": no metaData");
        return;
    }
    const std::string account = "account '" + LoggableText(session.accountName) + "'";
    int32_t result = kMetadataStored;
    ProfileRow row;
    std::string reason;
    // Metadata belongs to the selected profile rather than the account, so without a selection
    // there is nothing to write to.
    if (session.selectedProfile < 0) {
        Log(account + " refused its profile metadata: no profile selected");
        result = kProfileMetadataNoProfile;
    } else if (metadata->size() > kMaxProfileMetadataBytes) {
        Log(account + " refused its profile metadata: over " + std::to_string(kMaxProfileMetadataBytes) + " bytes");
        result = kProfileMetadataTooLong;
    } else if (metadata->find('\0') != std::string::npos) {
        // The reply's text ends at a zero byte: the profile would not come back as stored.
        Log(account + " refused its profile metadata: a zero byte");
        result = kProfileMetadataZeroByte;
    } else if (!m_store.SetProfileMetadata(session.selectedProfile, *metadata, row, reason)) {
        Log(account + " could not store its profile metadata: " + reason);
        result = kMetadataStoreFailed;
    } else {
        Log(account + " set the metadata of profile " + std::to_string(row.id) + " (" +
            std::to_string(metadata->size()) + " bytes, version " + std::to_string(row.version) + ")");
    }
    WebReply reply;
    // Any failure sends a default profile, so the client cannot take `row`, which may be empty or
    // partly filled, for the stored state.
    reply.body = ResultAndProfileReply(result, result == kMetadataStored ? ProfileRecord(row) : Corvex::ProfileInfo());
    respond(std::move(reply));
}

void CallHandler::SetTelemetry(Session& session, const FormParameters& form, TimePoint now, const Responder& respond)
{
    const std::string who = "/game/telemetry/setData (session " + std::to_string(session.serial) + ")";
    // A second limit on top of the session's general one, which Handle has charged already, so a
    // telemetry call pays into both buckets.
    if (!session.telemetry.Take(now, m_settings.telemetryCallsPerSecond, m_settings.telemetryBurst)) {
        Refuse(respond, FailureCode::RateLimited, who + ": too many telemetry calls");
        return;
    }
    // Five parallel lists, one element per report; the form's bounds cap
    // each list's size, the report bound their length.
    const size_t bound = m_settings.maxTelemetryReportsPerCall;
    std::vector<std::string> tables, data;
    std::vector<int64_t> versions, offsets, sequences;
    std::string reason;
    // Each row sets exactly one of the two pointers, and that choice decides whether the field is
    // parsed as a list of names or of numbers.
    const struct {
        const char* name;
        std::vector<std::string>* texts;
        std::vector<int64_t>* numbers;
    } lists[] = {{"tables", &tables, nullptr},
                 {"versions", nullptr, &versions},
                 {"timeOffsets", nullptr, &offsets},
                 {"seqIDs", nullptr, &sequences},
                 {"data", &data, nullptr}};
    for (const auto& list : lists) {
        const std::string* text = form.Find(list.name);
        if (text == nullptr) {
            Refuse(respond, FailureCode::BadRequest, who + ": no " + list.name);
            return;
        }
        if (list.texts != nullptr ? !ParseNameList(*text, bound, *list.texts, reason)
                                  : !ParseIdList(*text, bound, *list.numbers, reason)) {
            Refuse(respond, FailureCode::BadRequest, who + ": " + list.name + ": " + reason);
            return;
        }
    }
    const std::string account = "account '" + LoggableText(session.accountName) + "'";
    // ParseIdList gives 64-bit numbers but a report stores 32-bit ones; this test comes before the
    // casts so that none of them cuts a value short.
    const auto in32 = [](int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; };
    std::vector<TelemetryReport> reports;
    // Null means no problem so far. It also ends the loop below at the first bad report, and its
    // text goes to the log.
    const char* malformed = nullptr;
    // Has to come before the loop, which uses one index for all five lists and would read past the
    // end of a shorter one.
    if (versions.size() != tables.size() || offsets.size() != tables.size() || sequences.size() != tables.size() ||
        data.size() != tables.size()) {
        malformed = "lists of different lengths";
    }
    for (size_t i = 0; malformed == nullptr && i < tables.size(); ++i) {
        std::string decoded;
        if (!IsValidName(tables[i])) {
            malformed = "a table name that is empty, over 64 bytes, not UTF-8 or with control characters";
        } else if (!in32(versions[i]) || !in32(offsets[i]) || !in32(sequences[i])) {
            malformed = "a number outside 32 bits";
        } else if (!DecodeBase64(data[i], decoded)) {
            malformed = "data that is not Base64";
        } else {
            // The fields are filled by position: table, version, sequence, time offset, data.
            // Sequence comes before offset here, the reverse of the field table above, and a
            // mix-up would compile without complaint because both are 32-bit integers.
            reports.push_back({tables[i], static_cast<int32_t>(versions[i]), static_cast<int32_t>(sequences[i]),
                               static_cast<int32_t>(offsets[i]), data[i]});
        }
    }
    int32_t result = kTelemetryStored;
    // All or nothing: one malformed report keeps the whole call out of the store, even when those
    // before it were fine.
    if (malformed != nullptr) {
        Log(account + " sent telemetry that was not kept: " + malformed);
        result = kTelemetryMalformed;
    } else if (!m_store.AddTelemetry(session.accountId, reports, m_settings.maxTelemetryKept, reason)) {
        Log(account + " could not store its telemetry: " + reason);
        result = kTelemetryStoreFailed;
    } else {
        Log(account + " sent " + std::to_string(reports.size()) + " telemetry reports");
    }
    WebReply reply;
    reply.body = ResultOnlyReply(result);
    respond(std::move(reply));
}

void CallHandler::CallExtension(Session& session, const FormParameters& form, const std::string& name,
                                const Responder& respond)
{
    // "echo": the count of the caller's parameters (the session's aside).
    // The client hands the reply text to its listener as it came.
    const size_t count = std::count_if(form.Pairs().begin(), form.Pairs().end(),
                                       [](const FormParameters::Pair& pair) { return pair.first != "sessionID"; });
    // `name` serves only the log line, because KnownExtension has let nothing but "echo" through.
    Log("account '" + LoggableText(session.accountName) + "' called extension " + name + " with " +
        std::to_string(count) + " parameters");
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(
        true, [&] { return stream.WriteInt32(kExtensionAnswered) && stream.WriteInt32(static_cast<int32_t>(count)); });
    WebReply reply;
    reply.body = TextOf(stream);
    respond(std::move(reply));
}

void CallHandler::AnswerNews(const std::string& path, const std::string& call, const Responder& respond)
{
    Corvex::JsonStream::WriteStream stream;
    if (path == "/game/news/getNews") {
        // No community events: the service hands out no items.
        NetworkArray<Corvex::News> news;
        const NetworkArray<Corvex::CommunityEvent> events;
        // Each item is built anew from the settings for every call; texts become UTF-16 and the
        // link stays narrow.
        for (const NewsItem& item : m_settings.news) {
            Corvex::News record;
            record.firstText = Wide(item.headline);
            record.secondText = Wide(item.text);
            record.thirdText = Wide(item.caption);
            record.narrowText = Narrow(item.link);
            for (int32_t& value : record.values) value = 0;
            news.PushBack(record);
        }
        stream.WriteRecord(true, [&] {
            return stream.WriteInt32(kNewsAnswered) && Corvex::RecordForms::WriteListJson(true, stream, news) &&
                   Corvex::RecordForms::WriteListJson(true, stream, events);
        });
        Log(call + ": " + std::to_string(m_settings.news.size()) + " news items");
    } else if (path == "/game/news/getTips") {
        stream.WriteRecord(true, [&] {
            // The tips form an array of their own in the second element. With no tips the inner
            // record is empty, but it is still written.
            return stream.WriteInt32(kNewsAnswered) && stream.WriteRecord(true, [&] {
                for (const std::string& tip : m_settings.tips) {
                    if (!stream.WriteWString(Wide(tip))) return false;
                }
                return true;
            });
        });
        Log(call + ": " + std::to_string(m_settings.tips.size()) + " tips");
    } else {
        int64_t accounts = 0;
        std::string reason;
        int32_t result = kNewsAnswered;
        NetworkArray<Corvex::StatPeriodic> stats;
        // On failure the list stays empty, and the session and advertisement counts are left out
        // with it, although they need no store.
        if (!m_store.CountAccounts(accounts, reason)) {
            Log(call + " could not count the accounts: " + reason);
            result = kNewsFailed;
        } else {
            const std::pair<const char*, int64_t> counts[] = {
                {kStatAccounts, accounts},
                {kStatPlayersOnline, static_cast<int64_t>(m_sessions.size())},
                {kStatMatchesAdvertised, static_cast<int64_t>(m_adverts->Count())},
            };
            for (const auto& [name, count] : counts) {
                Corvex::StatPeriodic stat;
                stat.category = kStatCategoryService;
                stat.name = name;
                stat.period = kStatPeriodNow;
                // The value is sent as 32 bits, so larger counts stop at the top of the range:
                // 3,000,000,000 is sent as 2,147,483,647. Without the limit the cast could show a
                // negative count.
                stat.firstValue = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
                stats.PushBack(stat);
            }
        }
        stream.WriteRecord(
            true, [&] { return stream.WriteInt32(result) && Corvex::RecordForms::WriteListJson(true, stream, stats); });
        if (result == kNewsAnswered) Log(call + ": the online statistics");
    }
    WebReply reply;
    reply.body = TextOf(stream);
    respond(std::move(reply));
}

// Each poll does two things: it acknowledges earlier notifications and asks for the next ones.
// With 5, 6 and 7 queued, an ack of 6 removes 5 and 6, and 7 is sent again at once.
void CallHandler::ReadSession(Session& session, const FormParameters& form, TimePoint now, const Responder& respond)
{
    const std::string* ackText = form.Find("ack");
    int64_t ack = 0;
    // A missing or empty ack counts as 0, so a first poll needs none.
    if (ackText != nullptr && !ackText->empty()) {
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so a value left over
        // from an earlier call would look like an error.
        errno = 0;
        ack = std::strtoll(ackText->c_str(), &end, 10);
        // The test for the terminating zero refuses trailing characters such as "12x".
        if (errno != 0 || *end != '\0' || ack < 0) {
            Refuse(respond, FailureCode::BadRequest,
                   "/game/login/readSession (session " + std::to_string(session.serial) + "): a malformed ack");
            return;
        }
    }
    // What the client acknowledged has arrived: it goes.
    while (!session.queued.empty() && session.queued.front().sequence <= ack) session.queued.pop_front();
    // A newer poll takes the place of one still held (its reply would no
    // longer be read).
    if (session.heldPoll) AnswerPoll(session);
    // Nothing is sent at this point. The responder stays with the session until a notification is
    // queued, Tick finds the hold time over, a newer poll arrives or the session ends.
    session.heldPoll = respond;
    session.holdUntil = now + m_settings.pollHold;
    // A held poll and a non-empty queue do not stay together: what is still unacknowledged goes
    // out at once, and QueueToSession answers a held poll as soon as it adds something.
    if (!session.queued.empty()) AnswerPoll(session);
    // Held now, or answered at once (what it was sent is not acknowledged
    // yet): either way the next poll is counted, until the service answers
    // this one later.
    session.pollRearmFree = false;
}

// Sends the whole queue to the held poll but removes nothing; entries leave only through an ack or
// the queue limit, so a lost reply is repeated at the next poll. Without a held poll it does
// nothing, so callers need not test for one.
void CallHandler::AnswerPoll(Session& session)
{
    if (!session.heldPoll) return;
    // "seq," then, when anything is queued, the batch: one array holding the
    // list of envelopes.
    WebReply reply;
    // The number in front is the session's latest sequence, sent even when nothing is queued:
    // "12," alone, or with two entries a text such as 12,[[[11,"A",5,{}],[12,"B",5,{}]]].
    reply.body = std::to_string(session.sequence) + ",";
    if (!session.queued.empty()) {
        reply.body += "[[";
        bool first = true;
        for (const Session::Queued& entry : session.queued) {
            if (!first) reply.body += ",";
            reply.body += EnvelopeText(entry.sequence, entry.name, entry.profileId, entry.body);
            first = false;
        }
        reply.body += "]]";
        // Marks how far replies have carried the queue. EndSession uses it to decide which entries
        // still have to wait for the next login.
        session.sentThrough = session.queued.back().sequence;
    }
    reply.contentType = "text/plain";
    // The responder is taken out and the session's state is settled before it is called, so code
    // that it runs finds no held poll and cannot answer this one twice. Moving alone does not
    // promise an empty responder, hence the explicit nullptr.
    Responder respond = std::move(session.heldPoll);
    session.heldPoll = nullptr;
    session.pollRearmFree = true;
    respond(std::move(reply));
}

// Reaches signed-in accounts only. For one that is away, unknown or unreadable it returns false
// and nothing is kept for later.
bool CallHandler::QueueNotification(const std::string& accountName, const std::string& messageName,
                                    const std::string& bodyJson, TimePoint now)
{
    AccountRow account;
    std::string reason;
    if (!m_store.FindAccount(accountName, account, reason)) return false;
    return QueueToAccount(account.id, messageName, bodyJson, now);
}

bool CallHandler::QueueToAccount(int64_t accountId, const std::string& messageName, const std::string& bodyJson,
                                 TimePoint now)
{
    const auto found = m_sessionOfAccount.find(accountId);
    if (found == m_sessionOfAccount.end()) return false;
    // at() throws if the maps disagree, so a session must be registered in and removed from both
    // without anything being queued in between.
    Session& session = *m_sessions.at(found->second);
    // With no profile selected the entry carries -1. Such an entry is still delivered to this
    // session, but EndSession does not keep it for the next login.
    QueueToSession(session, session.selectedProfile, messageName, bodyJson, now);
    return true;
}

// Delivers by the profile's owner: the entry goes to the account's session even while another
// profile, or none, is selected there. True means queued for the session or put by for the next
// login; false means that the profile could not be found.
bool CallHandler::QueueToProfile(int64_t profileId, const std::string& messageName, const std::string& bodyJson,
                                 TimePoint now)
{
    ProfileRow profile;
    std::string reason;
    if (!m_store.FindProfileById(profileId, profile, reason)) {
        Log("no " + LoggableText(messageName) + " for profile " + std::to_string(profileId) + ": " +
            (reason.empty() ? "no such profile" : reason));
        return false;
    }
    const auto found = m_sessionOfAccount.find(profile.accountId);
    if (found != m_sessionOfAccount.end()) {
        QueueToSession(*m_sessions.at(found->second), profileId, messageName, bodyJson, now);
        return true;
    }
    // A true result means that Add had to drop the profile's oldest waiting entry to make room,
    // not that it refused the new one.
    if (m_waiting.Add(profileId, messageName, bodyJson)) {
        Log("profile " + std::to_string(profileId) + " is away: its oldest waiting notification was dropped (" +
            std::to_string(m_waiting.DroppedFor(profileId)) + " so far)");
    }
    Log("queued " + LoggableText(messageName) + " for profile " + std::to_string(profileId) +
        ", which waits for its next login");
    return true;
}

// Every notification for a session comes through here, so numbering, the queue limit and the
// wake-up of a held poll are in one place. Sequences rise by one and are not reused within a
// session, which is what lets a single ack cover everything up to it.
void CallHandler::QueueToSession(Session& session, int64_t profileId, const std::string& messageName,
                                 const std::string& bodyJson, TimePoint now)
{
    const int64_t sequence = ++session.sequence;
    session.queued.push_back({sequence, profileId, messageName, bodyJson});
    // Drops from the front. With a limit of 3 and 4, 5 and 6 queued, adding 7 loses 4 for good,
    // whether or not a reply had carried it.
    while (session.queued.size() > m_settings.maxQueuedNotifications) {
        Log("session " + std::to_string(session.serial) + " dropped its oldest unread notification");
        session.queued.pop_front();
    }
    Log("queued " + LoggableText(messageName) + " " + std::to_string(sequence) + " for account '" +
        LoggableText(session.accountName) + "'");
    // The poll answered below may have been held for a long time. Without this the session could
    // count as idle at once, before its client has had time to poll again. max keeps an older
    // `now` from moving the time back.
    session.lastActive = std::max(session.lastActive, now);
    AnswerPoll(session);
}

// The checked way in: name and body are tested here because EnvelopeText later puts the body into
// the reply unchanged. `reason` is filled on each refusal.
CallHandler::Queued CallHandler::QueueForProfile(const std::string& profileName, const std::string& messageName,
                                                 const std::string& bodyJson, TimePoint now, std::string& reason)
{
    if (!IsNotificationName(messageName)) {
        reason = "a message name is 1 to 64 of A-Z a-z 0-9 _ $";
        return Queued::Refused;
    }
    if (!IsNotificationBody(bodyJson, reason)) return Queued::Refused;
    ProfileRow profile;
    if (!m_store.FindProfile(profileName, profile, reason)) {
        if (reason.empty()) reason = "no such profile";
        return Queued::Refused;
    }
    // Decides only what is reported. Sent means that the entry is in a live session's queue, not
    // that the client has read it.
    const bool online = m_sessionOfAccount.count(profile.accountId) != 0;
    if (!QueueToProfile(profile.id, messageName, bodyJson, now)) {
        reason = "no such profile";
        return Queued::Refused;
    }
    return online ? Queued::Sent : Queued::Waiting;
}

void CallHandler::Tick(TimePoint now)
{
    // The IDs are collected first and the sessions ended afterwards, because EndSession erases
    // from the map that this loop walks.
    std::vector<std::string> idle;
    for (auto& entry : m_sessions) {
        Session& session = *entry.second;
        if (session.heldPoll) {
            // The hold time is over with nothing to send, so the client gets its sequence number
            // alone and polls again.
            if (now >= session.holdUntil) {
                AnswerPoll(session);
                // The idle time starts at this answer, not at the poll's arrival; otherwise a hold
                // longer than the idle limit would end the session at the next Tick.
                session.lastActive = now;
            }
        } else if (now - session.lastActive > m_settings.sessionIdle) {
            idle.push_back(entry.first);
        }
    }
    for (const std::string& id : idle) EndSession(id, "idle");
    // Peers whose bucket is full again need no entry.
    const auto forget = [now](std::map<std::string, TokenBucket>& buckets, double perSecond, double burst) {
        // The time an empty bucket takes to fill: a burst of 10 at 2 a second needs 5 seconds.
        // After longer than that the entry equals a new one, which also starts full, so erasing it
        // changes no later decision.
        const double refill = perSecond > 0 ? burst / perSecond : 0;
        for (auto it = buckets.begin(); it != buckets.end();) {
            if (std::chrono::duration<double>(now - it->second.last).count() > refill) {
                // erase hands back the next entry; the erased iterator could not be advanced.
                it = buckets.erase(it);
            } else {
                ++it;
            }
        }
    };
    forget(m_loginBuckets, m_settings.loginsPerSecond, m_settings.loginBurst);
    forget(m_newsBuckets, m_settings.newsCallsPerSecond, m_settings.newsCallBurst);
    forget(m_passwordFailures, m_settings.loginsPerSecond, m_settings.loginBurst);
    forget(m_accountLogins, m_settings.loginsPerSecond, m_settings.loginBurst);
    // Writes out the repeats that RefuseRepeated counted but left out of the log, so their number
    // is not lost when no further refusal follows.
    for (const auto& [what, count] : m_refusalLog.Forget(now)) {
        Log("refused " + what + " (" + std::to_string(count) + " more since)");
    }
    m_stats->Tick(now);
}

bool CallHandler::GrantItem(const std::string& accountName, int32_t definitionId, TimePoint now, ItemRow& item,
                            std::string& reason)
{
    return m_items->GrantItem(accountName, definitionId, now, item, reason);
}

bool CallHandler::RecordMatch(uint64_t matchId, const std::vector<int64_t>& profiles, int64_t startedUnixSeconds,
                              std::string& reason)
{
    return m_stats->RecordMatch(matchId, profiles, startedUnixSeconds, reason);
}

// The one place where a session goes away. `id` is taken by value because callers pass strings
// that live in the two maps, and the erasing below would destroy a referenced one. An unknown ID
// is ignored.
void CallHandler::EndSession(std::string id, const char* why)
{
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return;
    // Taking ownership keeps the session alive to the end of this method, although the map lets go
    // of it on the next line.
    std::unique_ptr<Session> session = std::move(found->second);
    m_sessions.erase(found);
    const auto owner = m_sessionOfAccount.find(session->accountId);
    // The account's entry goes only if it still points to this session, so ending an older one
    // cannot cut off a newer one.
    if (owner != m_sessionOfAccount.end() && owner->second == id) m_sessionOfAccount.erase(owner);
    Log("session " + std::to_string(session->serial) + " of account '" + LoggableText(session->accountName) +
        "' ended: " + why);
    // Both maps have let go of the session by now. A notification that the steps below might queue
    // for one of this account's profiles would find no session and wait for the next login, rather
    // than enter a queue that is about to vanish.
    m_adverts->OnSessionEnded(session->serial);
    m_presenceValues.erase(session->selectedProfile);
    m_chat->OnSessionEnded(session->serial, session->lastActive);
    // Has to come before the loop below: it releases the client still waiting on the connection,
    // and it moves sentThrough forward, so what this last reply carried is not kept a second time.
    AnswerPoll(*session);
    // What no reply carried yet waits for the next login; what a reply
    // carried may have been handled, and is not sent twice.
    size_t kept = 0;
    for (Session::Queued& entry : session->queued) {
        // With 8, 9 and 10 queued and sentThrough at 9, only 10 is kept. Entries without a profile
        // have no key to wait under and are let go.
        if (entry.sequence <= session->sentThrough || entry.profileId < 0) continue;
        // Add may drop the profile's oldest waiting entry to make room. The entry here is moved
        // from, which is harmless as the queue goes with the session.
        m_waiting.Add(entry.profileId, std::move(entry.name), std::move(entry.body));
        ++kept;
    }
    if (kept != 0) {
        Log("session " + std::to_string(session->serial) + " left " + std::to_string(kept) +
            " notifications unsent: they wait for the next login");
    }
}

void CallHandler::EndAllSessions()
{
    while (!m_sessions.empty()) EndSession(m_sessions.begin()->first, "the service stops");
}

} // namespace OnlineService
