#include "corvex/internal/service/worldwide/WorldwideLoginJobs.h"

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ReplyRecords.h"
#include <cstring>
#include <string>

#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

namespace Corvex {

namespace {

HttpURLBuilder PathOnly(const char* path)
{
    HttpURLBuilder builder;
    builder.SetPath(path);
    return builder;
}

NarrowString FixedText(const char* text, size_t capacity)
{
    return NarrowString(std::string(text, strnlen(text, capacity)).c_str());
}

// For log lines: the ASCII of a name, "?" for the rest.
std::string Narrow(const WideString& text)
{
    std::string out;
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char16_t c = text.c_str()[i];
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

} // namespace

bool SelectProfileReply::ReadJson(JsonStream::ReadStream& stream)
{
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
        return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadString(stream, sessionId) &&
               ReplyForms::ReadRecord(stream, account) &&
               stream.ReadField([&] { return stream.ReadProfileInfoArray(profiles, true); }) &&
               ReplyForms::ReadInt32(stream, value32) && ReplyForms::ReadWString(stream, wideText) &&
               ReplyForms::ReadList(stream, avatarCategories) && ReplyForms::ReadList(stream, clientSettings) &&
               stream.ReadField([&] { return selected.ReadJson(stream); });
    });
}

// --- login ------------------------------------------------------------------

WorldwideLoginAsync::WorldwideLoginAsync(WorldwideLoginService& login, const AccountLoginEvent::Info& info,
                                         const AccountInfo& account)
    : AsyncJob("LoginAsync"), WorldwideAsyncJob("LoginAsync", WorldwideCallContext::kGuardNone, GetJobID()),
      m_login(login), m_account(account)
{
    m_event.info = info;
    m_event.info.jobId = GetJobID();
    m_platformLogin = account.password.IsEmpty();
    m_step = m_platformLogin ? 0 : 2;
    // The reply holds the session ID.
    GetCallContext().SetReplyIsSecret(true);
}

void WorldwideLoginAsync::AddClientFields(HttpURLBuilder& request) const
{
    const NetworkSettings& settings = m_login.GetManager().GetSettings();
    request.SetParam("majorVersion", FixedText(settings.version, sizeof settings.version));
    request.SetParamInt("minorVersion", settings.minorVersion);
    request.SetParam("installationType", "client");
    // The adapter's hardware address identifies the machine to anyone who
    // reads the request; the service needs none, so none is sent.
    request.SetParam("macAddress", "");
}

bool WorldwideLoginAsync::Run()
{
    HttpURLBuilder& request = GetCallContext().GetRequest();
    switch (m_step) {
    case 0:
    case 1:
        // No platform ticket manager yet: the platform login goes with an
        // empty ticket, and the service's reply decides.
        m_event.info.authToken.clear();
        m_event.info.accountType = "STEAM";
        request.Clear();
        request.SetPath("/game/login/platformlogin");
        request.SetParam("auth", "");
        request.SetParam("accountType", "STEAM");
        request.SetParamInt("flags", m_event.info.flags);
        request.SetParam("country", "");
        request.SetParam("alias", "");
        request.SetParam("appID", "0");
        request.SetParam("platformUserID", "0");
        AddClientFields(request);
        GetCallContext().MarkPending();
        m_step = 3;
        return true;
    case 2:
        request.Clear();
        request.SetPath("/game/login/login");
        request.SetParamWString("accountName", m_account.accountName);
        request.SetParamWString("password", m_account.password);
        request.SetParam("country", "");
        request.SetParam("alias", "");
        request.SetParam("appID", "");
        request.SetParam("platformUserID", "");
        AddClientFields(request);
        GetCallContext().MarkPending();
        m_step = 3;
        return true;
    case 3:
        if (GetCallContext().IsPending()) return true;
        Finish();
        return false;
    default: return true;
    }
}

void WorldwideLoginAsync::Finish()
{
    NetworkManagerInternal& manager = m_login.GetManager();
    LoginReply reply;
    const WideString givenName = m_account.accountName;
    m_account.password.Clear(); // not kept past the call
    const bool read =
        ReadReply(reply, [](JsonStream::ReadStream& stream, LoginReply& r) { return r.ReadJson(stream); });
    m_event.info.resultCode = GetCallContext().GetResult().resultCode;
    m_event.info.jobId = GetCallContext().GetResult().jobId;
    if (read) {
        m_event.info.result = reply.result;
        manager.ReplaceClientSettings(reply.clientSettings);
        m_account = reply.account;
    }
    NetworkLog("Found %d profiles for account %s", static_cast<int>(read ? reply.profiles.Count() : 0),
               Narrow(read ? m_account.accountName : givenName).c_str());
    if (read) {
        for (const ProfileInfo& profile : reply.profiles) {
            NetworkLog("Found profile: %s", Narrow(profile.alias).c_str());
            LocalProfileInfo local;
            local.profile = profile;
            local.stats.profile = profile;
            local.stats.stats.PushBack(MatchStats());
            local.clanID = profile.profileId == reply.selected.profile.profileId ? reply.selected.clan.clanID : -1;
            m_account.profiles.PushBack(local);
        }
        for (const AvatarCategory& category : reply.avatarCategories) m_account.avatarCategories.PushBack(category);
        m_event.info.sessionId.assign(reply.sessionId.c_str(), reply.sessionId.Length());
        m_event.info.value32 = reply.value32;
        m_event.info.wideText = reply.wideText;
        m_event.info.selectedProfile = reply.selected.profile;
    }
    m_event.info.account = m_account;
    m_login.OnLoginComplete(m_event);
    manager.GetAccountService().OnLogin(m_event);
    // A selection the login made reaches the account service as one.
    if (read && reply.result == 0 && reply.selected.profile.profileId != -1) {
        AccountSelectProfileEvent selection;
        selection.info.jobId = m_event.info.jobId;
        selection.info.result = reply.selected.result;
        selection.info.profile = reply.selected.profile;
        manager.GetAccountService().OnSelectProfile(selection);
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
    const bool read =
        ReadReply(reply, [](JsonStream::ReadStream& stream, SelectProfileReply& r) { return r.ReadJson(stream); });
    m_event.info.resultCode = GetCallContext().GetResult().resultCode;
    m_event.info.jobId = GetCallContext().GetResult().jobId;
    m_event.info.result = read ? reply.result : -1;
    if (read && reply.result == 0) m_event.info.profile = reply.profile;
    m_login.GetManager().GetAccountService().OnSelectProfile(m_event);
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
    WorldwideAccountService& account = m_login.GetManager().GetAccountService();
    if (m_selection.profile.profileId != -1) {
        AccountDeselectProfileEvent deselect;
        deselect.info = m_selection;
        account.OnDeselectProfile(deselect);
    }
    m_login.SetSession("");
    account.OnLogoutJobDone();
    return true;
}

} // namespace Corvex
