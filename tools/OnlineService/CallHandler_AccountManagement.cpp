// The account-management calls: making accounts (also for a signed-in
// platform user), binding a platform user to a named account, the terms,
// the account's profiles, its password and its e-mail address.
//
// Each answers its result first (the client reads each within its own
// range); a refused form, a missing parameter or a call over a rate is an
// HTTP refusal as everywhere else. No password, e-mail address, ticket or
// real name reaches a log line: lines name the account and the profile IDs.
#include <cctype>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/PasswordHash.h"

namespace OnlineService {

namespace {

// Inclusive: IsPassword takes 256 bytes and refuses 257. The count is of bytes, so a password of
// two-byte letters reaches the limit at 128 of them.
constexpr size_t kMaxAccountPasswordBytes = 256; // as at login
constexpr size_t kMaxRealNameBytes = 128;
constexpr size_t kMinEmailBytes = 3;
constexpr size_t kMaxEmailBytes = 254;

// createAccount and createSSOAccount.
constexpr int32_t kCreateMade = 0;
// The one createAccount result whose reply carries suggested names after the account record.
constexpr int32_t kCreateNameTaken = 1;
constexpr int32_t kCreateNameInvalid = 2;
constexpr int32_t kCreateNameReserved = 3;
constexpr int32_t kCreatePasswordInvalid = 4;
constexpr int32_t kCreateDetailsInvalid = 5;
// Also the answer once the platform account has been given a name: CreateAccount asks that its
// name still equal PlatformName of its platform ID.
constexpr int32_t kCreateNotAPlatformAccount = 6;
// linkSSOAccount.
constexpr int32_t kLinkDone = 0;
constexpr int32_t kLinkWrongNameOrPassword = 1;
constexpr int32_t kLinkNotAPlatformAccount = 2;
// Given only after the password has proved right, so that a caller who merely guesses an account
// name does not learn that it is bound.
constexpr int32_t kLinkAccountBound = 3;
constexpr int32_t kLinkTooManyProfiles = 4;
// resendSSOEmailValidation: no mail is ever sent.
constexpr int32_t kResendNoMailTransport = 1;
constexpr int32_t kResendNotTheAccountsAddress = 2;
// syncAppIds.
constexpr int32_t kSyncDone = 0;
constexpr int32_t kSyncRefused = 1;
// getTermsAndConditions.
constexpr int32_t kTermsAnswered = 0;
constexpr int32_t kTermsNone = 1;
// isProfileAvailable (0 free).
constexpr int32_t kAvailableTaken = 1;
// Covers two of the name results: kProfileNameInvalid (2) and kProfileNameReserved (5) both become
// this 2, because the availability reply has no value of its own for a reserved name.
constexpr int32_t kAvailableInvalid = 2;
// createProfile, renameProfile share the name results.
constexpr int32_t kProfileDone = 0;
constexpr int32_t kProfileNotCallers = 1;
constexpr int32_t kProfileNameInvalid = 2;
constexpr int32_t kProfileNameTaken = 3;
constexpr int32_t kProfileTooMany = 4;
constexpr int32_t kProfileNameReserved = 5;
// deleteProfile (4 and 5 as the client writes them itself).
constexpr int32_t kDeleteLastProfile = 2;
constexpr int32_t kDeleteSelected = 4;
constexpr int32_t kDeleteAccountsOwn = 5;
// renameProfile (7 and 8 as the client writes them itself).
constexpr int32_t kRenameSelected = 7;
constexpr int32_t kRenameAccountsOwn = 8;
// changePassword.
constexpr int32_t kPasswordChanged = 0;
constexpr int32_t kPasswordWrong = 1;
constexpr int32_t kPasswordInvalid = 2;
// getAccountDetails, setAccountDetails.
constexpr int32_t kDetailsDone = 0;
constexpr int32_t kDetailsEmailInvalid = 1;
// requestPasswordReset.
constexpr int32_t kResetAsked = 0;
constexpr int32_t kResetEmailInvalid = 2;
// Every call: the store failed.
constexpr int32_t kStoreFailed = -1;
// A taken name is answered with up to this many free names made of it and
// a number (1 to kNameSuggestionTries, each looked up), each short enough
// for the nickname edit of the game's account forms.
constexpr size_t kNameSuggestions = 3;
constexpr int kNameSuggestionTries = 12;
// The number is part of the 20: a one-digit suffix leaves 19 units for the name, a two-digit one
// 18.
constexpr size_t kSuggestedNameUnits = 20; // UTF-16 units, as the form counts

// Copies by pointer and length, so the text need not end in a zero byte, and the string outlives
// the stream it came from.
std::string StreamText(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// The outcome of the conversion is not passed on; where it matters whether text is well formed,
// IsCleanText or IsValidClientName decides that beforehand.
Corvex::WideString WideText(const std::string& utf8)
{
    Corvex::WideString wide;
    Corvex::NarrowString(utf8.data(), static_cast<uint32_t>(utf8.size())).ToWide(wide);
    return wide;
}

// Well-formed UTF-8 of at most `maxBytes` without control characters
// (`blanks`: nor spaces), so that it comes back unchanged through UTF-16.
bool IsCleanText(const std::string& text, size_t maxBytes, bool blanks)
{
    if (text.size() > maxBytes) return false;
    for (const char c : text) {
        // Where plain char is signed, the bytes of a UTF-8 letter such as 0xC3 would be negative
        // and count as below 0x20, so every non-ASCII text would be refused without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (!blanks && byte == ' ')) return false;
    }
    Corvex::WideString wide;
    Corvex::NarrowString back;
    if (!Corvex::NarrowString(text.data(), static_cast<uint32_t>(text.size())).ToWide(wide) || !wide.ToUtf8(back)) {
        return false;
    }
    // The comparison also catches a conversion that reports success but substituted or dropped
    // something: only text that survives the round trip byte for byte is accepted.
    return std::string(back.Data(), back.Length()) == text;
}

// Checked loosely (no mail is sent to it): 3 to 254 bytes, one "@", no
// control characters or blanks.
bool IsEmailAddress(const std::string& email)
{
    if (email.size() < kMinEmailBytes || !IsCleanText(email, kMaxEmailBytes, false)) return false;
    // The second search starts just past the first "@": "a@b" passes, "ab.c" has none and "a@b@c"
    // has a second one, so both of these fail.
    const size_t at = email.find('@');
    return at != std::string::npos && email.find('@', at + 1) == std::string::npos;
}

// Names are compared without regard to ASCII case, as the store does.
bool SameName(const std::string& a, const std::string& b)
{
    // Folding ASCII case never changes a length, so names of different sizes cannot match, and the
    // loop may index both strings with one counter.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, hence the casts for bytes
        // above 0x7F.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Only the length is judged, never the content. It serves for new passwords and for offered ones;
// for the latter it runs before VerifyPassword, so an empty or oversized one is never verified.
bool IsPassword(const std::string& password)
{
    return !password.empty() && password.size() <= kMaxAccountPasswordBytes;
}

// Gives the shortest reply, such as "[0]": a positional array with the result as its single
// element.
std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return StreamText(stream);
}

// The result and the account; a refused name adds the free names it
// suggests instead, as a trailing list older readers skip.
std::string AccountReply(int32_t result, const AccountRow* account,
                         const std::vector<std::string>* suggestions = nullptr)
{
    Corvex::AccountInfo info;
    // Without an account the default-made record is still written, because the reply is
    // positional: the client finds the result first and an account record second, whatever the
    // result.
    if (account != nullptr) {
        info.accountID = account->id;
        info.accountName = WideText(account->name);
        info.narrowText = Corvex::NarrowString(account->metadata.data(), uint32_t(account->metadata.size()));
    }
    NetworkArray<Corvex::WideString> names;
    if (suggestions != nullptr) {
        for (const std::string& name : *suggestions) names.PushBack(WideText(name));
    }
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        // The order of this && chain is the order of the array's elements, and a failed write
        // stops the rest. A null `suggestions` leaves the list out altogether, while an empty one
        // is still written as an empty list.
        return stream.WriteInt32(result) && info.WriteJson(true, stream) &&
               (suggestions == nullptr || stream.WriteRecordArray(names, [&](const Corvex::WideString& name) {
                   return stream.WriteWString(name);
               }));
    });
    return StreamText(stream);
}

// The name cut to at most `units` UTF-16 units at a character's start.
std::string AccountNamePrefix(const std::string& name, size_t units)
{
    size_t used = 0;
    size_t end = 0;
    // Walks whole characters and relies on well-formed UTF-8, which IsValidClientName has
    // established for the names that get here. `end` therefore stays on a character's first byte,
    // and the cut cannot split one.
    while (end < name.size()) {
        const auto lead = static_cast<unsigned char>(name[end]);
        // The lead byte tells the length: 0x41 is one byte, 0xC3 starts two, 0xE2 three and 0xF0
        // four.
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A four-byte character lies outside the basic plane and takes a surrogate pair in UTF-16,
        // so it costs two units; all shorter ones cost one.
        const size_t cost = bytes == 4 ? 2 : 1;
        // With 19 units allowed, 18 letters followed by an emoji stop here at 18, since 18 + 2 is
        // over 19. The second test keeps `end` from passing the end of the name.
        if (used + cost > units || end + bytes > name.size()) break;
        used += cost;
        end += bytes;
    }
    return name.substr(0, end);
}

// The names tried for a taken one: the name (cut to leave room) and a
// number, 1 to kNameSuggestionTries.
std::vector<std::string> AccountNameCandidates(const std::string& taken)
{
    std::vector<std::string> candidates;
    for (int n = 1; n <= kNameSuggestionTries; ++n) {
        const std::string number = std::to_string(n);
        // "Alexander" gives "Alexander1" to "Alexander12", uncut. A name of 25 letters gives its
        // first 19 letters and "1", then from 10 on its first 18 letters and the number.
        candidates.push_back(AccountNamePrefix(taken, kSuggestedNameUnits - number.size()) + number);
    }
    return candidates;
}

std::string ProfileReply(int32_t result, const ProfileRow* profile)
{
    // A null profile is written as a default ProfileInfo, so that a refusal keeps the shape of a
    // success; callers need only look at the result before they use the record.
    const Corvex::ProfileInfo info = profile != nullptr ? ProfileRecordOf(*profile) : Corvex::ProfileInfo();
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && info.WriteJson(true, stream); });
    return StreamText(stream);
}

// The text follows the result even when the result is a refusal; callers then pass an empty
// string, or the empty terms.
std::string TextReply(int32_t result, const std::string& utf8)
{
    const Corvex::WideString text = WideText(utf8);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result) && stream.WriteWString(text); });
    return StreamText(stream);
}

// Sends an HTTP 200 without a Failure-Code, the defaults of WebReply. Results such as kStoreFailed
// also travel this way, inside the body; a call that is itself at fault goes through Refuse
// instead.
void Answer(const Responder& respond, std::string body)
{
    WebReply reply;
    reply.body = std::move(body);
    respond(std::move(reply));
}

} // namespace

// Passes a call through its gates in a fixed order: the limit per peer address, the calls that
// need no session, the check that the name is known, the live session, the session's own limit,
// and only then the method that does the work. Each gate that refuses has answered, so it must
// return; the responder is used once per request.
void CallHandler::HandleAccountManagement(const WebRequest& request, const FormParameters& form,
                                          const std::string& path, const std::string& call, TimePoint now,
                                          const Responder& respond)
{
    // The path must begin with the prefix: nothing is checked here, and substr throws when the
    // path is shorter. `name` is the bare call name from here on, while `call` is used for the log
    // lines.
    const std::string name = path.substr(std::string(kAccountManagementPrefix).size());
    // Without a session: making an account and asking for a reset cost or
    // reveal as much as a login, and count with the logins of the address;
    // the terms are public content, limited like the news.
    if (name == "createAccount" || name == "requestPasswordReset" || name == "createSSOAccount") {
        // An address seen for the first time gets a new bucket from operator[], which starts full.
        // With the default settings that allows ten calls at once and then one a second, shared
        // with whatever else draws on the address's login bucket. createSSOAccount pays here and
        // again from its session's bucket below.
        if (!m_loginBuckets[request.peer].Take(now, m_settings.loginsPerSecond, m_settings.loginBurst)) {
            RefuseRepeated(respond, FailureCode::RateLimited, call + ": too many logins", now);
            return;
        }
    }
    if (name == "getTermsAndConditions") {
        if (!m_newsBuckets[request.peer].Take(now, m_settings.newsCallsPerSecond, m_settings.newsCallBurst)) {
            RefuseRepeated(respond, FailureCode::RateLimited, call + ": too many news calls", now);
            return;
        }
        const bool none = m_settings.terms.empty();
        Log(call + (none ? ": no terms" : ": the terms"));
        Answer(respond, TextReply(none ? kTermsNone : kTermsAnswered, m_settings.terms));
        return;
    }
    if (name == "createAccount") {
        // The null session marks an ordinary password account; createSSOAccount comes to the same
        // method further down with its session.
        CreateAccount(request, form, nullptr, respond);
        return;
    }
    if (name == "requestPasswordReset") {
        const std::string* email = form.Find("email");
        if (email == nullptr) {
            Refuse(respond, FailureCode::BadRequest, call + ": no email");
            return;
        }
        // No mail transport: whether an account has the address is never
        // looked up, so the answer tells nothing about it.
        const bool valid = IsEmailAddress(*email);
        Log(call + (valid ? ": a password reset was asked (no mail is sent)" : ": a malformed e-mail address"));
        Answer(respond, ResultReply(valid ? kResetAsked : kResetEmailInvalid));
        return;
    }
    // Tested before the session, so an unknown name gets 404 whether or not a session was named. A
    // new session call needs an entry both here and in the dispatch below, whose last branch hands
    // every remaining name to ProfileCall.
    const bool known = name == "createSSOAccount" || name == "linkSSOAccount" || name == "resendSSOEmailValidation" ||
                       name == "syncAppIds" || name == "isProfileAvailable" || name == "createProfile" ||
                       name == "deleteProfile" || name == "renameProfile" || name == "changePassword" ||
                       name == "getAccountDetails" || name == "setAccountDetails";
    if (!known) {
        Refuse(respond, FailureCode::UnknownCall, call + ": no such call");
        return;
    }
    Session* session = FindSession(form, now);
    if (session == nullptr) {
        Refuse(respond, FailureCode::NoSession, call + ": no live session");
        return;
    }
    if (!session->calls.Take(now, m_settings.callsPerSecond, m_settings.callBurst)) {
        RefuseRepeated(respond, FailureCode::RateLimited,
                       call + " (session " + std::to_string(session->serial) + "): too many calls", now);
        return;
    }
    session->lastActive = now;
    if (name == "createSSOAccount") {
        CreateAccount(request, form, session, respond);
    } else if (name == "linkSSOAccount") {
        LinkAccount(*session, form, now, respond);
    } else if (name == "syncAppIds") {
        SyncAppIds(*session, form, respond);
    } else if (name == "changePassword") {
        ChangePassword(*session, form, now, respond);
    } else if (name == "resendSSOEmailValidation" || name == "getAccountDetails" || name == "setAccountDetails") {
        AccountDetailsCall(*session, form, name, respond);
    } else {
        // ProfileCall gets the bare name, not the path, since it compares it with names such as
        // "createProfile".
        ProfileCall(*session, form, name, respond);
    }
}

// Makes a new account when `platform` is null, otherwise gives the session's nameless platform
// account a name, a password and details. The checks form one chain in which the first failure
// sets `result` and `why`; the store is written only if `result` is still kCreateMade, and a
// single reply at the end serves every outcome.
void CallHandler::CreateAccount(const WebRequest& request, const FormParameters& form, Session* platform,
                                const Responder& respond)
{
    const std::string call = std::string(kAccountManagementPrefix) +
                             (platform != nullptr ? "createSSOAccount" : "createAccount") + " from " +
                             LoggableText(request.peer) +
                             (platform != nullptr ? " (session " + std::to_string(platform->serial) + ")" : "");
    const std::string* name = form.Find("accountName");
    const std::string* password = form.Find("password");
    if (name == nullptr || password == nullptr) {
        Refuse(respond, FailureCode::BadRequest, call + ": no accountName or password");
        return;
    }
    AccountDetailsRow details;
    const std::string* country = form.Find("country");
    const std::string* realName = form.Find("realName");
    const std::string* spam = form.Find("spamAllowed");
    details.country = country != nullptr ? *country : std::string();
    details.realName = realName != nullptr ? *realName : std::string();
    // Only "1" allows it. A missing parameter, an empty one and "0" all mean no, and anything
    // else, such as "yes", is refused through spamValid.
    details.spamAllowed = spam != nullptr && *spam == "1";
    // The country is optional, but when given it must be two letters: "DE" passes, "D1" and "DEU"
    // do not. The size test comes first, so the two indexes are always in range.
    const bool countryValid =
        details.country.empty() ||
        (details.country.size() == 2 && std::isalpha(static_cast<unsigned char>(details.country[0])) &&
         std::isalpha(static_cast<unsigned char>(details.country[1])));
    const bool spamValid = spam == nullptr || *spam == "0" || *spam == "1" || spam->empty();

    // The name is shown only once it passes as a name.
    int32_t result = kCreateMade;
    std::string why;
    AccountRow existing, caller;
    ProfileRow profileTaken;
    std::string reason;
    // This has to be the first check: the next one calls front(), which is undefined on an empty
    // string, and the name is later logged and written to the reply.
    if (!IsValidClientName(*name)) {
        result = kCreateNameInvalid;
        why = "a name that is empty, over 64 bytes, not UTF-8 or with control characters";
    } else if (name->front() == '/') {
        result = kCreateNameReserved;
        why = "a name beginning with '/' (kept for platform accounts)";
    } else if (!IsPassword(*password)) {
        result = kCreatePasswordInvalid;
        why = "a password that is empty or over 256 bytes";
    } else if (!countryValid || !spamValid || !IsCleanText(details.realName, kMaxRealNameBytes, true)) {
        result = kCreateDetailsInvalid;
        why = "a malformed country, realName or spamAllowed";
    } else if (platform != nullptr && (!m_store.FindAccount(platform->accountName, caller, reason) ||
                                       !caller.platform || caller.name != PlatformName(caller.platformId))) {
        result = reason.empty() ? kCreateNotAPlatformAccount : kStoreFailed;
        why = reason.empty() ? "the session's account is not a platform account without a name" : reason;
    } else if (m_store.FindAccount(*name, existing, reason) ||
               (platform == nullptr && reason.empty() && m_store.FindProfile(*name, profileTaken, reason))) {
        // A new password account gets a profile of its name, which must be free too.
        result = kCreateNameTaken;
        why = "the name is taken";
    } else if (!reason.empty()) {
        result = kStoreFailed;
        why = reason;
    }
    const std::string shown = result == kCreateNameInvalid ? std::string("?") : LoggableText(*name);
    PasswordRecord record;
    AccountRow account;
    ProfileRow profile;
    // Hashing waits until every check has passed, because it is made costly on purpose by its
    // iterations; a refused form does not pay for it.
    if (result == kCreateMade && !HashPassword(*password, m_settings.passwordIterations, record)) {
        result = kStoreFailed;
        why = "the password could not be hashed";
    }
    if (result == kCreateMade) {
        if (platform == nullptr) {
            if (!m_store.AddAccountWithDetails(*name, record, details, account, profile, reason)) {
                result = kStoreFailed;
                why = reason;
            }
        } else if (!m_store.NamePlatformAccount(caller.id, *name, record, details, reason) ||
                   !m_store.FindAccount(*name, account, reason)) {
            result = kStoreFailed;
            why = reason;
        } else {
            // The session has to follow the new name: ProfileCall, ChangePassword and SyncAppIds
            // find the account by session.accountName, and the old one would no longer lead to it.
            // The account ID stays the same, so m_sessionOfAccount needs no change.
            platform->accountName = account.name;
        }
    }
    std::vector<std::string> suggestions;
    if (result == kCreateNameTaken) {
        std::string lookup;
        // Up to twelve candidates are offered to the store and at most three free ones are wanted.
        // A failure here is only logged, with its own string: the answer remains "name taken",
        // with an empty list.
        if (!m_store.FindFreeNames(AccountNameCandidates(*name), kNameSuggestions, suggestions, lookup)) {
            Log(call + ": no names to suggest: " + lookup);
            suggestions.clear();
        }
    }
    if (result == kCreateMade) {
        Log(call + ": account '" + shown + "' made" +
            (platform != nullptr ? " for platform account '" + LoggableText(caller.name) + "'" : std::string()));
    } else {
        Log(call + ": account '" + shown + "' not made: " + why +
            (result == kCreateNameTaken ? " (" + std::to_string(suggestions.size()) + " free names suggested)"
                                        : std::string()));
    }
    Answer(respond, AccountReply(result, result == kCreateMade ? &account : nullptr,
                                 result == kCreateNameTaken ? &suggestions : nullptr));
}

// With `commit` false this only asks whether a failure is left; with true it also spends one.
// Callers ask before they verify and commit only after a wrong password, so right passwords cost
// nothing. At the default burst of 10, ten quick failures leave the eleventh try refused before
// its password is looked at. The count is per account, whichever session or call the tries come
// from.
bool CallHandler::TakePasswordFailure(int64_t accountId, TimePoint now, bool commit)
{
    TokenBucket& bucket = m_passwordFailures[std::to_string(accountId)];
    // Take changes the bucket it is called on, so it works on a copy, which is stored back only on
    // commit.
    TokenBucket probe = bucket;
    if (!probe.Take(now, m_settings.loginsPerSecond, m_settings.loginBurst)) return false;
    if (commit) bucket = probe;
    return true;
}

// Keeps the rule that an account has one session and that m_sessionOfAccount agrees with
// Session::accountId. The selected profile is left as it is. The reference stays valid while
// another session ends, because the map holds sessions by unique_ptr.
void CallHandler::MoveSession(Session& session, const AccountRow& account)
{
    const auto previous = m_sessionOfAccount.find(account.id);
    // The session's own ID is excepted, or a move to the account it already has would end the very
    // session being moved.
    if (previous != m_sessionOfAccount.end() && previous->second != session.id) {
        EndSession(previous->second, "replaced by the platform user bound to the account");
    }
    // Looked up only now, after EndSession, so no iterator is held across a call that may change
    // the map. The entry is erased only if it still names this session.
    const auto own = m_sessionOfAccount.find(session.accountId);
    if (own != m_sessionOfAccount.end() && own->second == session.id) m_sessionOfAccount.erase(own);
    session.accountId = account.id;
    session.accountName = account.name;
    m_sessionOfAccount[account.id] = session.id;
}

// Binds the session's platform user to a named account once that account's password is given, then
// moves the session there. The order of the chain matters: what is particular to the target, that
// it is bound or has too many profiles, is told only after its password was verified.
void CallHandler::LinkAccount(Session& session, const FormParameters& form, TimePoint now, const Responder& respond)
{
    const std::string who =
        std::string(kAccountManagementPrefix) + "linkSSOAccount (session " + std::to_string(session.serial) + ")";
    const std::string* name = form.Find("accountName");
    const std::string* password = form.Find("password");
    if (name == nullptr || password == nullptr) {
        Refuse(respond, FailureCode::BadRequest, who + ": no accountName or password");
        return;
    }
    AccountRow caller, target;
    std::vector<ProfileRow> own, theirs;
    std::string reason;
    int32_t result = kLinkDone;
    std::string why;
    if (!m_store.FindAccount(session.accountName, caller, reason) || !m_store.ListProfiles(caller.id, own, reason)) {
        result = kStoreFailed;
        why = reason;
    } else if (!caller.platform || caller.name != PlatformName(caller.platformId)) {
        result = kLinkNotAPlatformAccount;
        why = "the session's account is not a platform account without a name";
    } else if (!IsValidClientName(*name) || !IsPassword(*password) || !m_store.FindAccount(*name, target, reason)) {
        result = reason.empty() ? kLinkWrongNameOrPassword : kStoreFailed;
        why = reason.empty() ? "no such account" : reason;
    } else if (!TakePasswordFailure(target.id, now, false)) {
        Refuse(respond, FailureCode::RateLimited,
               who + ": too many wrong passwords for account '" + LoggableText(target.name) + "'");
        return;
    } else if (!VerifyPassword(target.password, *password)) {
        TakePasswordFailure(target.id, now, true);
        result = kLinkWrongNameOrPassword;
        why = "wrong password for account '" + LoggableText(target.name) + "'";
    } else if (target.platform) {
        result = kLinkAccountBound;
        why = "account '" + LoggableText(target.name) + "' is bound to a platform user already";
    } else if (!m_store.ListProfiles(target.id, theirs, reason)) {
        result = kStoreFailed;
        why = reason;
    } else if (own.size() + theirs.size() > m_settings.maxProfilesPerAccount) {
        result = kLinkTooManyProfiles;
        why = "the profiles together would be over " + std::to_string(m_settings.maxProfilesPerAccount);
    } else if (!m_store.MovePlatformBinding(caller.id, target.id, reason) ||
               !m_store.FindAccount(target.name, target, reason)) {
        result = kStoreFailed;
        why = reason;
    }
    if (result == kLinkDone) {
        Log("platform account '" + LoggableText(caller.name) + "' linked to account '" + LoggableText(target.name) +
            "' (session " + std::to_string(session.serial) + ", " + std::to_string(own.size()) + " profiles moved)");
        MoveSession(session, target);
    } else {
        Log(who + ": platform account '" + LoggableText(caller.name) + "' not linked: " + why);
    }
    Answer(respond, AccountReply(result, result == kLinkDone ? &target : nullptr));
}

// Checks that a fresh platform ticket belongs to the session's account. Nothing is stored; the
// answer is only whether the ticket fits.
void CallHandler::SyncAppIds(Session& session, const FormParameters& form, const Responder& respond)
{
    const std::string who = "account '" + LoggableText(session.accountName) + "'";
    const std::string* auth = form.Find("auth");
    AccountRow account;
    PlatformTicket ticket;
    std::string reason;
    // Starts as refused, and only the last branch, reached when every check has passed, turns it
    // into done. A check added to the chain thus refuses by default.
    int32_t result = kSyncRefused;
    if (!m_settings.platformTickets || !m_settings.platformTickets->HasKey()) {
        reason = "platform tickets are not offered";
    } else if (auth == nullptr || auth->empty()) {
        reason = "no ticket";
    } else if (!m_settings.platformTickets->Check(*auth, static_cast<uint64_t>(std::time(nullptr)), ticket, reason)) {
        // reason: the check that failed
    } else if (!m_store.FindAccount(session.accountName, account, reason)) {
        if (reason.empty()) reason = "the account is gone";
    } else if (!account.platform || account.platformId != ticket.userId) {
        reason = "the ticket's user is not the account's platform user";
    } else {
        result = kSyncDone;
    }
    Log(who + (result == kSyncDone ? " synced its application IDs" : " could not sync its application IDs: " + reason));
    Answer(respond, ResultReply(result));
}

// Serves isProfileAvailable, createProfile, deleteProfile and renameProfile. The first needs no
// profile list and answers early; the others read the owner and its profiles first, since the
// limit and the protected profiles depend on them.
void CallHandler::ProfileCall(Session& session, const FormParameters& form, const std::string& call,
                              const Responder& respond)
{
    const std::string who =
        std::string(kAccountManagementPrefix) + call + " (session " + std::to_string(session.serial) + ")";
    const std::string* name = form.Find("profileName");
    const std::string* newName = form.Find("newName");
    if (name == nullptr || (call == "renameProfile" && newName == nullptr)) {
        Refuse(respond, FailureCode::BadRequest,
               who + (call == "renameProfile" ? ": no profileName or newName" : ": no profileName"));
        return;
    }
    const std::string account = "account '" + LoggableText(session.accountName) + "'";
    std::string reason;
    // The results a new name gets (availability, creation, a rename's new
    // name): invalid, kept for platform accounts, taken by anyone (but
    // `self`, the profile being renamed).
    const auto nameResult = [&](const std::string& alias, int64_t self) {
        if (!IsValidClientName(alias)) return kProfileNameInvalid;
        if (alias.front() == '/') return kProfileNameReserved;
        ProfileRow found;
        // Because names match without regard to case, renaming "bob" to "Bob" finds the profile
        // itself; `self` lets that through. The other callers pass -1, the value that stands for
        // no profile in a session too.
        if (m_store.FindProfile(alias, found, reason)) return found.id == self ? kProfileDone : kProfileNameTaken;
        return reason.empty() ? kProfileDone : kStoreFailed;
    };
    if (call == "isProfileAvailable") {
        // Looks at the name alone. An account that already has its full number of profiles can be
        // told here that a name is free and still get kProfileTooMany from createProfile.
        const int32_t result = nameResult(*name, -1);
        Log(account + " asked whether a profile name is free: result " + std::to_string(result) +
            (result == kStoreFailed ? " (" + reason + ")" : std::string()));
        // The call's own range: free, taken, not a name a profile may have.
        const int32_t answer = result == kProfileNameTaken                                       ? kAvailableTaken
                               : result == kProfileNameInvalid || result == kProfileNameReserved ? kAvailableInvalid
                                                                                                 : result;
        Answer(respond, ResultReply(answer));
        return;
    }
    std::vector<ProfileRow> profiles;
    AccountRow owner;
    if (!m_store.FindAccount(session.accountName, owner, reason) ||
        !m_store.ListProfiles(session.accountId, profiles, reason)) {
        Log(account + " " + call + " failed: " + (reason.empty() ? std::string("the account is gone") : reason));
        // deleteProfile answers with the result alone, the other two with a result and a profile
        // record, and a failure must keep the shape the client expects of its call.
        Answer(respond, call == "deleteProfile" ? ResultReply(kStoreFailed) : ProfileReply(kStoreFailed, nullptr));
        return;
    }
    if (call == "createProfile") {
        int32_t result = nameResult(*name, -1);
        // The name is judged first, so a full account asking for a taken name hears 3, and 4 only
        // for a free one. The comparison is >= because one more is about to be added: with 7 of 8
        // the call goes on, with 8 it stops.
        if (result == kProfileDone && profiles.size() >= m_settings.maxProfilesPerAccount) result = kProfileTooMany;
        ProfileRow made;
        if (result == kProfileDone && !m_store.AddProfile(session.accountId, *name, made, reason)) {
            result = kStoreFailed;
        }
        Log(account + (result == kProfileDone ? " made profile " + std::to_string(made.id)
                                              : " made no profile: result " + std::to_string(result) +
                                                    (result == kStoreFailed ? " (" + reason + ")" : std::string())));
        Answer(respond, ProfileReply(result, result == kProfileDone ? &made : nullptr));
        return;
    }
    // Delete and rename: only the account's own profiles, never the one
    // selected in the session, nor the one named as the account (the
    // client keeps it), nor a platform user's profile (its login needs it).
    const ProfileRow* target = nullptr;
    for (const ProfileRow& profile : profiles) {
        if (SameName(profile.alias, *name)) {
            target = &profile;
        }
    }
    // Creation and availability have returned by now, so what is not a deletion is a rename, and
    // `newName` was found non-null at the top.
    const bool deleting = call == "deleteProfile";
    int32_t result = kProfileDone;
    if (target == nullptr) {
        result = kProfileNotCallers;
    } else if (SameName(target->alias, owner.name) ||
               (owner.platform && target->alias == PlatformName(owner.platformId))) {
        result = deleting ? kDeleteAccountsOwn : kRenameAccountsOwn;
    } else if (target->id == session.selectedProfile) {
        result = deleting ? kDeleteSelected : kRenameSelected;
    } else if (deleting && profiles.size() <= 1) {
        result = kDeleteLastProfile;
    } else if (!deleting) {
        result = nameResult(*newName, target->id);
    }
    ProfileRow renamed;
    // Relies on short-circuiting: kProfileDone is left only when `target` was found, so the
    // pointer is not null where the store is called.
    if (result == kProfileDone && (deleting ? !m_store.DeleteProfile(target->id, reason)
                                            : !m_store.RenameProfile(target->id, *newName, renamed, reason))) {
        result = kStoreFailed;
    }
    const std::string profile = target != nullptr ? "profile " + std::to_string(target->id) : "a profile";
    if (result == kProfileDone) {
        Log(account + (deleting ? " deleted " : " renamed ") + profile +
            (deleting ? std::string() : " (version " + std::to_string(renamed.version) + ")"));
    } else {
        Log(account + (deleting ? " could not delete " : " could not rename ") + profile + ": result " +
            std::to_string(result) + (result == kStoreFailed ? " (" + reason + ")" : std::string()));
    }
    Answer(respond, deleting ? ResultReply(result) : ProfileReply(result, result == kProfileDone ? &renamed : nullptr));
}

// Verifies the old password, then stores a hash of the new one. It shares the failure count with
// linkSSOAccount through TakePasswordFailure, so tries at one account's password cannot be doubled
// by using both calls.
void CallHandler::ChangePassword(Session& session, const FormParameters& form, TimePoint now, const Responder& respond)
{
    const std::string who =
        std::string(kAccountManagementPrefix) + "changePassword (session " + std::to_string(session.serial) + ")";
    const std::string* password = form.Find("password");
    const std::string* newPassword = form.Find("newPassword");
    if (password == nullptr || newPassword == nullptr) {
        Refuse(respond, FailureCode::BadRequest, who + ": no password or newPassword");
        return;
    }
    const std::string account = "account '" + LoggableText(session.accountName) + "'";
    AccountRow row;
    std::string reason;
    int32_t result = kPasswordChanged;
    std::string why;
    PasswordRecord record;
    // Checked before anything else, so a new password that could not be accepted costs neither a
    // hash computation nor one of the account's failures.
    if (!IsPassword(*newPassword)) {
        result = kPasswordInvalid;
        why = "a new password that is empty or over 256 bytes";
    } else if (!m_store.FindAccount(session.accountName, row, reason)) {
        result = kStoreFailed;
        why = reason.empty() ? "the account is gone" : reason;
    } else if (!TakePasswordFailure(row.id, now, false)) {
        Refuse(respond, FailureCode::RateLimited, who + ": too many wrong passwords for " + account);
        return;
    } else if (!IsPassword(*password) || !VerifyPassword(row.password, *password)) {
        // A platform account without a password has none to give.
        TakePasswordFailure(row.id, now, true);
        result = kPasswordWrong;
        why = "wrong password";
    } else if (!HashPassword(*newPassword, m_settings.passwordIterations, record) ||
               !m_store.SetAccountPassword(row.id, record, reason)) {
        result = kStoreFailed;
        // HashPassword gives no text of its own, so an empty `reason` here means that the hashing
        // failed and the store was not asked.
        why = reason.empty() ? "the password could not be hashed" : reason;
    }
    Log(account + (result == kPasswordChanged ? " changed its password" : " did not change its password: " + why));
    Answer(respond, ResultReply(result));
}

// Handles the three calls about the e-mail address. Reading needs no parameter and answers before
// "email" is asked for; the two others share that check.
void CallHandler::AccountDetailsCall(Session& session, const FormParameters& form, const std::string& call,
                                     const Responder& respond)
{
    const std::string who =
        std::string(kAccountManagementPrefix) + call + " (session " + std::to_string(session.serial) + ")";
    const std::string account = "account '" + LoggableText(session.accountName) + "'";
    std::string reason;
    AccountDetailsRow details;
    if (call == "getAccountDetails") {
        const bool read = m_store.GetAccountDetails(session.accountId, details, reason);
        Log(account + (read ? " read its account details" : " could not read its account details: " + reason));
        // Of the stored details only the address is sent; the country, the real name and the spam
        // choice stay in the store.
        Answer(respond, TextReply(read ? kDetailsDone : kStoreFailed, read ? details.email : std::string()));
        return;
    }
    const std::string* email = form.Find("email");
    if (email == nullptr) {
        Refuse(respond, FailureCode::BadRequest, who + ": no email");
        return;
    }
    if (call == "setAccountDetails") {
        int32_t result = kDetailsDone;
        if (!IsEmailAddress(*email)) {
            result = kDetailsEmailInvalid;
            reason = "a malformed e-mail address";
        } else if (!m_store.SetAccountEmail(session.accountId, *email, reason)) {
            result = kStoreFailed;
        }
        Log(account +
            (result == kDetailsDone ? " set its e-mail address" : " did not set its e-mail address: " + reason));
        Answer(respond, ResultReply(result));
        return;
    }
    // resendSSOEmailValidation: the service has no mail transport.
    int32_t result = kResendNoMailTransport;
    if (!m_store.GetAccountDetails(session.accountId, details, reason)) {
        result = kStoreFailed;
    } else if (details.email.empty() || details.email != *email) {
        result = kResendNotTheAccountsAddress;
        reason = "not the account's e-mail address";
    } else {
        reason = "no mail is sent";
    }
    Log(account + " asked for its e-mail validation again: " + reason);
    Answer(respond, ResultReply(result));
}

} // namespace OnlineService
