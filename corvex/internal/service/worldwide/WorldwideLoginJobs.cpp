/*
 * Runs the web calls that log an account in and out and select its profile, as jobs that are
 * stepped by repeated Run calls. The login and selection jobs build a request, mark their call
 * pending and wait until the login service has answered it; then they parse the reply and spread
 * it over the account, relationship, clan, statistics and item services. Both share
 * PrimeSelectedProfile, so the caches are filled the same way by either route. Order matters in
 * the login: the received client settings go in before the session starts, because the session's
 * timings are read from them, and the account service is told last.
 */
#include "corvex/internal/service/worldwide/WorldwideLoginJobs.h"

#include <cstring>
#include <string>

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/StringFunctions.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

namespace Corvex {

namespace {

// Lets the deselect and logout constructors hand their base class a finished request from within
// the initializer list; neither call adds parameters of its own there.
HttpURLBuilder PathOnly(const char* path)
{
    HttpURLBuilder builder;
    builder.SetPath(path);
    return builder;
}

NarrowString FixedText(const char* text, size_t capacity)
{
    // strnlen stops at the array's size, so a field filled to its last byte without a terminator
    // still gives a proper string: the four bytes 1.23 with a capacity of 4 become "1.23".
    return NarrowString(std::string(text, strnlen(text, capacity)).c_str());
}

// The relationship entries of one kind: the owner, the other profile and
// the kind; profiles that name someone also go into the profile caches.
void AddRelationships(NetworkArray<RelationshipInfo>& list, const NetworkArray<ProfileInfo>& profiles, int64_t owner,
                      int32_t kind, ProfileInfoByIDCache& cache)
{
    for (const ProfileInfo& profile : profiles) {
        RelationshipInfo entry;
        entry.ownerProfileID = owner;
        entry.profile = profile;
        entry.type = kind;
        entry.presence.presenceType = profile.status; // as the server last saw the profile
        list.PushBack(entry);
        UpdateProfileCaches(cache, profile);
    }
}

} // namespace

bool SelectProfileReply::ReadJson(JsonStream::ReadStream& stream)
{
    // Fields are read by position, so the order of this chain is the order on the wire. The first
    // read that fails ends it: members before it are filled, those after it keep their defaults.
    // Callers therefore look at the read's outcome before they use the record.
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadRecord(stream, profile) &&
               ReplyForms::ReadRecord(stream, relationships) &&
               stream.ReadField([&] { return stream.ReadMatchStatsArray(stats, true); }) &&
               ReplyForms::ReadRecord(stream, clan) && ReplyForms::ReadList(stream, clanOffers) &&
               ReplyForms::ReadString(stream, text);
    });
}

bool LoginReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The select-profile record is the last link of the same chain, so a failure inside it
        // fails the whole login reply, and Finish then takes over neither the account nor the
        // session ID.
        return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadString(stream, sessionId) &&
               ReplyForms::ReadRecord(stream, account) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
               ReplyForms::ReadInt32(stream, value32) && ReplyForms::ReadWString(stream, wideText) &&
               ReplyForms::ReadList(stream, avatarCategories) && ReplyForms::ReadList(stream, clientSettings) &&
               stream.ReadField([&] { return selected.ReadJson(stream); });
    });
}

// --- priming ---------------------------------------------------------------------

void PrimeSelectedProfile(NetworkManagerInternal& manager, const SelectProfileReply& record)
{
    WorldwideAccountService& account = manager.GetAccountService();
    ProfileInfoByIDCache& profiles = account.GetProfileInfoByIDCache();
    const ProfileInfo& profile = record.profile;
    const int64_t owner = profile.profileId;

    // 1. The profile's own statistics: those of its personal stat group.
    UserStats stats;
    stats.profile = profile;
    for (const MatchStats& entry : record.stats) {
        // Entries whose firstValue differs are left out: with value64 = 7, entries of 7, 9 and 7
        // leave two. Step 5 sends this filtered list, not all that the record carried.
        if (entry.firstValue == profile.value64) stats.stats.PushBack(entry);
    }
    MergeProfileWithCache(stats, manager.GetLeaderboardService().GetUserStatsCache(), profiles);

    // 2. The eight relationship lists by kind.
    WorldwideRelationshipService::RelationshipLists lists;
    const RelationshipLists& given = record.relationships;
    // The list's index and the kind written into its entries must be the same number. List 2 is
    // built from the clan below, and nothing is added to lists 0 and 7.
    AddRelationships(lists[3], given.friends, owner, 3, profiles);
    AddRelationships(lists[1], given.ignored, owner, 1, profiles);
    AddRelationships(lists[4], given.requestsReceived, owner, 4, profiles);
    AddRelationships(lists[5], given.requestsSent, owner, 5, profiles);
    AddRelationships(lists[6], given.recentPlayers, owner, 6, profiles);
    WorldwideClanService::BuildClanRelationships(record.clan, owner, lists[2]);
    manager.GetRelationshipService().StoreRelationshipLists(owner, lists);

    // 3. and 4. The clan.
    account.SetProfileClanID(stats.profile, record.clan.clanID);
    WorldwideClanService& clans = manager.GetClanService();
    clans.SetLocalClan(record.clan);
    // Cleared first, so that offers made to a previously selected profile do not stay among those
    // of this record.
    clans.ClearOffers();
    for (const ClanOfferInfo& offer : record.clanOffers) clans.OnOfferUpdate(offer, 0);

    // 5. The statistics, without a request: both ResultInfo values stay -1.
    LeaderboardGetUserStatsEvent event;
    event.info.result = 0;
    event.info.profileId = owner;
    event.info.profile = stats.profile;
    event.info.stats = stats.stats;
    // Posted last, so that a listener which looks into the other services finds this profile's
    // relationships and clan already stored.
    PostEvent(event);
}

// --- login ------------------------------------------------------------------

WorldwideLoginAsync::WorldwideLoginAsync(WorldwideLoginService& login, const AccountLoginEvent::Info& info)
    : AsyncJob("LoginAsync"), WorldwideAsyncJob("LoginAsync", WorldwideCallContext::kGuardNone, GetJobID()),
      m_login(login)
{
    m_event.info = info;
    // Set after the copy, which would otherwise bring in the caller's job ID. Finish replaces it
    // once more with the ID from the reply.
    m_event.info.jobId = GetJobID();
    // Decided once and kept: the password is cleared as soon as the request is built, so Finish
    // could no longer tell the two kinds of login apart by it.
    m_platformLogin = info.account.password.IsEmpty();
    m_step = m_platformLogin ? kStepRequestTicket : kStepAccountName;
    // The reply holds the session ID.
    GetCallContext().SetReplyIsSecret(true);
}

void WorldwideLoginAsync::AddClientFields(HttpURLBuilder& request) const
{
    const NetworkSettings& settings = m_login.GetManager().GetSettings();
    request.SetParam("majorVersion", FixedText(settings.version, sizeof settings.version));
    request.SetParamInt("minorVersion", settings.minorVersion);
    request.SetParam("installationType", "client");
    request.SetParam("macAddress", m_login.GetAdapterAddress());
}

// True asks for another call, false ends the job. A platform login goes through steps 0, 1 and 3,
// an account-name login through 2 and 3.
bool WorldwideLoginAsync::Run()
{
    HttpURLBuilder& request = GetCallContext().GetRequest();
    switch (m_step) {
    case kStepRequestTicket:
        // Another user's ticket request is out: taking its ticket, or the
        // empty answer left once it is used, would fail the login.
        if (m_login.IsAppTicketClaimed()) return true;
        // The answer is not needed here: without a Steam user the next step gets kNoToken instead
        // of kWaiting, and the login goes out with an empty ticket.
        m_login.GetSteamAuthManager().GenerateToken();
        m_step = kStepWaitForTicket;
        // A ticket that is reused is ready at once, so the request can be built within the same
        // Run.
        [[fallthrough]];
    case kStepWaitForTicket: {
        SteamAuthManager& steam = m_login.GetSteamAuthManager();
        NarrowString token;
        if (steam.GetAuthToken(token) == SteamAuthManager::kWaiting) return true;
        // A failed ticket leaves the token empty; the service's reply
        // decides.
        const NarrowString encoded = UrlEncode(token);
        // The event keeps the URL-encoded text, while the request below gets the plain token,
        // because the builder encodes its parameters itself. Passing the encoded text there would
        // encode the +, / and = of Base64 twice.
        m_event.info.authToken.assign(encoded.c_str(), encoded.Length());
        m_event.info.accountType = "STEAM";
        request.Clear();
        request.SetPath("/game/login/platformlogin");
        request.SetParam("auth", token);
        request.SetParam("accountType", "STEAM");
        request.SetParamInt("flags", m_event.info.flags);
        request.SetParam("country", GetSteamIPCountry());
        request.SetParamWString("alias", GetSteamPersonaName());
        request.SetParamUInt("appID", GetSteamAppID());
        request.SetParamUInt64("platformUserID", GetLocalSteamID().ConvertToUint64());
        AddClientFields(request);
        // Must follow the last parameter: once the call is pending, the login service may pick it
        // up and send the request as it stands.
        GetCallContext().MarkPending();
        m_step = kStepCall;
        // The ticket is in the request by now. Back in the idle state, the manager accepts the
        // next login's GenerateToken, and ClaimAppTicket no longer finds it busy.
        steam.ResetState();
        return true;
    }
    case kStepAccountName:
        request.Clear();
        request.SetPath("/game/login/login");
        request.SetParamWString("accountName", m_event.info.account.accountName);
        request.SetParamWString("password", m_event.info.account.password);
        // From here on only the request holds the password.
        m_event.info.account.password.Clear();
        // These four carry Steam values in the platform form; here the names are still sent, with
        // empty values.
        request.SetParam("country", "");
        request.SetParam("alias", "");
        request.SetParam("appID", "");
        request.SetParam("platformUserID", "");
        AddClientFields(request);
        GetCallContext().MarkPending();
        m_step = kStepCall;
        return true;
    case kStepCall:
        // The login service ends the wait with either a response or a failure; Finish handles
        // both.
        if (GetCallContext().IsPending()) return true;
        Finish();
        return false;
    default: return true;
    }
}

void WorldwideLoginAsync::Finish()
{
    NetworkManagerInternal& manager = m_login.GetManager();
    // The request may hold the password; it has done its work.
    GetCallContext().GetRequest().Clear();
    m_event.info.account.password.Clear();

    LoginReply reply;
    const bool read = ReadReply(reply);
    // Taken over even if the reply could not be read, so that the event tells why. The result
    // itself is copied only from a reply that was read.
    m_event.info.resultCode = reply.resultCode;
    m_event.info.jobId = reply.jobId;
    AccountInfo& account = m_event.info.account;
    if (read) {
        m_event.info.result = reply.result;
        // Has to come before OnLoginComplete, which computes the call timeout and the long-poll
        // settings from these client settings.
        manager.ReplaceClientSettings(reply.clientSettings);
        // Replaces the whole account record, so the profiles and avatar categories can only be
        // appended after it.
        account = reply.account;
        m_event.info.value32 = reply.value32;
        m_event.info.wideText = reply.wideText;
    }
    NetworkLog("Found %d profiles for account %s", static_cast<int>(read ? reply.profiles.Count() : 0),
               LoggableProfileName(account.accountName).c_str());
    if (read) {
        m_event.info.selectedProfile = reply.selected.profile;
        ProfileInfoByIDCache& cache = manager.GetAccountService().GetProfileInfoByIDCache();
        for (const ProfileInfo& profile : reply.profiles) {
            NetworkLog("Found profile: %s", LoggableProfileName(profile.alias).c_str());
            UpdateProfileCaches(cache, profile);
            LocalProfileInfo local;
            local.profile = profile;
            local.stats.profile = profile;
            // The list starts with one default entry; the selected profile's real statistics go to
            // the user-stats cache through the priming below.
            local.stats.stats.PushBack(MatchStats());
            // The reply names a clan for the selected profile only: with profiles 10 and 20 and 20
            // selected, 20 gets that clan's ID and 10 gets -1.
            local.clanID = profile.profileId == reply.selected.profile.profileId ? reply.selected.clan.clanID : -1;
            account.profiles.PushBack(local);
        }
        for (const AvatarCategory& category : reply.avatarCategories) account.avatarCategories.PushBack(category);
        // Skipped for an unreadable reply, so that OnLoginComplete starts no session from it.
        m_event.info.sessionId.assign(reply.sessionId.c_str(), reply.sessionId.Length());
        // A refused login primes nothing, whatever its reply carries.
        if (reply.result == 0 && reply.selected.profile.profileId != -1) {
            m_event.info.narrowText = reply.selected.text;
            PrimeSelectedProfile(manager, reply.selected);
        }
    }
    // The session is set up before the account service hears of the login, so whatever reacts to
    // OnLogin finds it in place. Both calls are made after a failed login too.
    m_login.OnLoginComplete(m_event);
    manager.GetAccountService().OnLogin(m_event);
    WorldwideItemService& items = manager.GetItemService();
    if (m_platformLogin) {
        items.LoadOfflineItems();
    } else {
        items.GetOfflineItems().Clear();
    }
}

// --- profile selection --------------------------------------------------------

WorldwideSelectProfileAsync::WorldwideSelectProfileAsync(WorldwideLoginService& login,
                                                         const AccountSelectProfileEvent::Info& info)
    : AsyncJob("SelectProfileAsync"),
      WorldwideAsyncJob("SelectProfileAsync", WorldwideCallContext::kGuardLogin, GetJobID()), m_login(login)
{
    m_event.info = info;
    m_event.info.jobId = GetJobID();
}

bool WorldwideSelectProfileAsync::Run()
{
    // The first Run sends the request; later ones come past this block and wait for the answer.
    if (m_step == 0) {
        HttpURLBuilder& request = GetCallContext().GetRequest();
        request.SetPath("/game/login/selectProfile");
        request.SetParamWString("profilename", m_event.info.profile.alias);
        GetCallContext().MarkPending();
        m_step = 1;
        return true;
    }
    if (GetCallContext().IsPending()) return true;
    SelectProfileReply reply;
    const bool read = ReadReply(reply);
    m_event.info.resultCode = reply.resultCode;
    m_event.info.jobId = reply.jobId;
    // Unlike in the login, an unreadable reply overwrites the result, so a value already in the
    // caller's record cannot pass for success.
    m_event.info.result = read ? reply.result : -1;
    NetworkManagerInternal& manager = m_login.GetManager();
    if (read && reply.result == 0) {
        // After a refusal the event keeps the profile that was asked for, so listeners can still
        // see its alias.
        m_event.info.profile = reply.profile;
        PrimeSelectedProfile(manager, reply);
    }
    // Told of failures as well, and only after the priming, so the caches already match the new
    // profile.
    manager.GetAccountService().OnSelectProfile(m_event);
    return false;
}

// --- deselection and logout -------------------------------------------------------

WorldwideDeselectProfileAsync::WorldwideDeselectProfileAsync(WorldwideLoginService& login,
                                                             const AccountSelectProfileEvent::Info& selection)
    : WorldwideSimpleEventJob("DeselectProfileAsync", WorldwideCallContext::kGuardConnection, selection,
                              PathOnly("/game/login/deselectProfile")),
      m_login(login)
{}

bool WorldwideDeselectProfileAsync::OnCallComplete(bool success)
{
    (void)success;
    m_login.GetManager().GetAccountService().OnDeselectProfile(m_event);
    // The account service has dispatched the event, so false keeps the base class from sending it
    // again. The logout job returns true because there the base class has to do it.
    return false;
}

WorldwideLogoutAsync::WorldwideLogoutAsync(WorldwideLoginService& login, const AccountLogoutEvent::Info& logout,
                                           const AccountSelectProfileEvent::Info& selection)
    : WorldwideSimpleEventJob("LogoutAsync", WorldwideCallContext::kGuardConnection, logout,
                              PathOnly("/game/login/logout")),
      m_login(login), m_selection(selection)
{}

bool WorldwideLogoutAsync::OnCallComplete(bool success)
{
    (void)success;
    NetworkManagerInternal& manager = m_login.GetManager();
    WorldwideAccountService& account = manager.GetAccountService();
    // An ID of -1 means that no profile was selected when the logout was made; the account service
    // is then told of no deselection.
    if (m_selection.profile.profileId != -1) {
        AccountDeselectProfileEvent deselect;
        deselect.info = m_selection;
        account.OnDeselectProfile(deselect);
    }
    // The logged-out account: the one the logout record holds, else the
    // account service's.
    const WideString& name = m_event.info.login.account.accountName.IsEmpty() ? account.GetAccount().accountName
                                                                              : m_event.info.login.account.accountName;
    // The name may refer to the account service's own record, so it is used before OnLogoutJobDone
    // can change that record.
    manager.GetItemService().ClearAccountBalances(name);
    // An empty session stops the long poll and makes later calls that need a connection fail
    // without being sent.
    m_login.SetSession("");
    account.OnLogoutJobDone();
    return true;
}

} // namespace Corvex
