// The scripted front end's online account functions (OnlineLogin,
// OnlineIsLoggedIn, OnlineWaitForNotification, OnlineLogout, the profile
// selection, lookups and metadata) and Quit: see ScriptedFrontEnd2.h. They block like the lobby waits, pumping the online
// client every 100 ms, so a script can walk a login, a long poll and a
// logout inside SCRIPT_Before.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Engine/Steam/steam_api.h"
#include "Src/Lobby/MatchStatistics.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/WorldwideStatsPostingService.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAccountService.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/SaveOfflineItemsJob.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

namespace ScriptedOnline {

// Lets a script run online operations as plain blocking calls: a request starts, then
// PumpOnlineUntil sleeps, runs platform callbacks and dispatches client events until a predicate
// holds or the passes run out. Predicates either poll a state or cache, or ask an Answer listener
// whether the matching event came. Calls share the notification count already seen, the option
// naming the password file, the text last returned and the list of item IDs. That list gives item
// operations their place numbers, so an inventory or offline listing has to come before them.
bool PumpOnlineUntil(int64_t passes, const std::function<bool()>& done)
{
    // The passes count the wait's limit; the client is pumped every slice
    // of a pass, as a game's frames would pump it. A look once a pass cost
    // every step of a call chain (a login's ticket, call and profiles; a
    // list's fetch) up to a whole pass: seconds before an online game.
    constexpr uint32_t kSlices = kPassMs / kSliceMs;
    // The condition is tested before any sleep, so one that already holds costs no time, and a
    // wait of 0 passes is a single look.
    for (int64_t pass = 0; !done(); ++pass) {
        // Tested after done(), so a condition met by the last slice of the last pass still counts
        // as success.
        if (pass >= passes) return false;
        for (uint32_t slice = 0; slice < kSlices; ++slice) {
            Plat::Window::Sleep(kSliceMs);
            // The slice stands in for a frame: the platform's call results
            // (a login's ticket) arrive through its callback pump.
            SteamAPI_RunCallbacks();
            // The manager is looked up anew for each slice; without one the wait simply runs on
            // until the condition holds or the limit is reached.
            if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) manager->DispatchEvents();
            // The last slice skips its look because the loop's own condition makes it next.
            // Predicates thus run once a slice, which matters to those that send requests or count
            // their calls.
            if (slice + 1 < kSlices && done()) return true;
        }
    }
    return true;
}

// The limit counts UTF-8 bytes, not characters: an "é" uses two of them. Control bytes are left
// out and do not count.
std::string TraceableText(const Corvex::WideString& text, size_t limit)
{
    Corvex::NarrowString utf8;
    text.ToUtf8(utf8);
    std::string out;
    for (uint32_t i = 0; i < utf8.Length() && out.size() < limit; ++i) {
        const char c = utf8.c_str()[i];
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and all text beyond ASCII would vanish.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
    }
    return out;
}

// Returns -1 when there is no manager, no login or no selected profile; `what` ends the trace line
// and says what could not be done.
int64_t SelectedProfileId(const char* what)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    Corvex::LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountInterface().IsLoggedIn() ||
        !manager->GetAccountInterface().GetLocalProfile(local)) {
        dbTracef("SFE -- Online: no profile selected: %s", what);
        return -1;
    }
    return local.profile.profileId;
}

} // namespace ScriptedOnline

namespace {

using ScriptedOnline::PumpOnlineUntil;
constexpr uint32_t kOnlinePassMs = ScriptedOnline::kPassMs;
// Longer passwords are refused before they reach the client.
constexpr size_t kMaxOnlinePassword = 256;
// Also bounds profile names and telemetry table names, and is the cut for names of players and
// items in traces.
constexpr size_t kMaxAccountName = 64;
// The longest piece of a notification traced.
constexpr size_t kTracedNotification = 200;

Corvex::AccountInterface* Account()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetAccountInterface() : nullptr;
}

// The login service when the online client has the web-service library's.
Corvex::WorldwideLoginService* LoginService()
{
    // The cast is unchecked: it relies on the running manager being the internal class. A null
    // pointer stays null through it, so testing afterwards is enough.
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    if (manager == nullptr) return nullptr;
    // Gives null for any other kind of login service, so callers must be ready for a missing
    // notifier even when a manager exists.
    return dynamic_cast<Corvex::WorldwideLoginService*>(manager->GetWorldwideService().GetLoginService());
}

Corvex::WideString WideText(const char* text)
{
    const std::u16string wide = Localizer::String2LocString(text).text;
    return Corvex::WideString(wide.c_str());
}

// Text that came from the service (another player's metadata, a
// notification) as a trace shows it: at most `limit` bytes, control
// characters left out.
std::string Traceable(const std::string& text, size_t limit)
{
    std::string out;
    for (const char c : text) {
        // Tests the bytes kept so far, so control characters do not shorten what is shown.
        if (out.size() >= limit) break;
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
    }
    return out;
}

// The event of type EventT, heard through a ListenerT, that answers one
// request (any request: kAnyRequest).
constexpr int32_t kAnyRequest = -2;
// It is not handed to any service: events reach it through its ListenerT base, so that base must
// be the listener kind that receives EventT. EventT needs an Info type and an info member with a
// jobId. It lives on the caller's stack for one wait.
template <typename EventT, typename ListenerT = Corvex::AccountListener>
class Answer final : public ListenerT {
public:
    explicit Answer(int32_t request) : m_request(request) {}
    void OnEvent(const Corvex::Event& event) override
    {
        const auto* answer = dynamic_cast<const EventT*>(&event);
        // The first match wins: later events of the same type leave the stored answer unchanged,
        // so the outcome tested and the outcome traced are the same.
        if (answer == nullptr || m_heard) return;
        // Skips answers to other requests of the same type; with kAnyRequest the first event of
        // the type is taken, so just one such request may be running.
        if (m_request != kAnyRequest && answer->info.jobId != m_request) return;
        m_info = answer->info;
        m_heard = true;
    }
    bool Heard() const { return m_heard; }
    // Holds default values until Heard() is true.
    const typename EventT::Info& Info() const { return m_info; }

private:
    int32_t m_request;
    bool m_heard = false;
    typename EventT::Info m_info;
};
template <typename EventT>
using AccountAnswer = Answer<EventT>;

// The account service while a player is signed in; null (and a trace line
// saying `what` cannot be done) otherwise.
Corvex::AccountInterface* SignedInAccount(const char* what)
{
    Corvex::AccountInterface* account = Account();
    if (account != nullptr && account->IsLoggedIn()) return account;
    dbTracef("SFE -- Online: not logged in: %s", what);
    return nullptr;
}

// Asks a profile lookup every pass until its cache entry is settled.
bool PumpProfileLookup(int64_t passes, int64_t profileId, const std::function<bool()>& ask)
{
    // True means that the lookup is settled, as `ask` reports it; whether something was found is
    // for the caller to judge.
    if (PumpOnlineUntil(passes, ask)) return true;
    dbTracef("SFE -- Online: the lookup of profile %lld did not end", static_cast<long long>(profileId));
    return false;
}

// Lets a login already running (the start-up's) end: a failed one cancels
// every call waiting, those the script is about to make too.
void WaitForRunningLogin(Corvex::AccountInterface& account)
{
    // The outcome is ignored on purpose: when the limit passes with the login still running, the
    // caller goes on and its own request decides.
    PumpOnlineUntil(ScriptedFrontEnd2::kOnlineWaitPasses, [&account] { return !account.IsLoggingIn(); });
}

// A profile ID as the script passes it: decimal text; -1 when it is none.
int64_t ProfileIdOf(const char* text)
{
    // Also used for match IDs and for the text OnlineFindProfile returns, whose empty text for
    // "not found" becomes -1 here. "12a" gives -1 as well, while "-5" is returned as -5, so
    // callers test for below 0 rather than for -1.
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long long id = std::strtoll(text, &end, 10);
    return end != nullptr && *end == '\0' ? id : -1;
}

} // namespace

// The option's value is the path of a file whose first line is the password, so scripts and trace
// lines carry an option or file name instead of the password itself. Problems go to ScriptError,
// not to a return value.
std::string ScriptedFrontEnd2::ReadOnlinePassword(const std::string& option) const
{
    const char* file = Plat::Options::Get(option.c_str());
    if (file == nullptr || file[0] == '\0') ScriptError("no password file (-%s)", option.c_str());
    std::string password;
    {
        std::ifstream in(file, std::ios::binary);
        // An empty file fails in getline too and is reported as unreadable; a file whose first
        // line is blank gets past this and is refused below.
        if (!in || !std::getline(in, password)) ScriptError("the password file '%s' cannot be read", file);
    }
    // Binary mode leaves the carriage return of a CRLF line in place on any platform; kept, it
    // would become part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    // Measured after the carriage return is gone: 256 bytes pass, 257 do not.
    if (password.empty() || password.size() > kMaxOnlinePassword)
        ScriptError("the password file '%s' holds no usable password", file);
    return password;
}

// The password is read before the client is looked up, so a bad file is a script error even
// without online services. True means signed in, not merely that the login was sent.
bool ScriptedFrontEnd2::OnlineLogin(const char* accountName)
{
    const std::string name = accountName != nullptr ? accountName : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid account name (%s)", name.c_str());
    std::string password = ReadOnlinePassword(m_onlinePasswordOption);

    Corvex::AccountInterface* account = Account();
    if (account == nullptr) {
        dbTracef("SFE -- Online: no online services for the login as '%s'", name.c_str());
        return false;
    }
    WaitForRunningLogin(*account);
    dbTracef("SFE -- Online: logging in as '%s'", name.c_str());
    // A negative value means that the login did not start. Otherwise it runs on while the client
    // is pumped, and the outcome is read from the account's state.
    const bool started = account->Login(WideText(name.c_str()), WideText(password.c_str())) >= 0;
    // Overwrites this string before the wait, which can last many passes, rather than at the end
    // of the function.
    password.assign(password.size(), '\0');
    const bool ended = started && PumpOnlineUntil(kOnlineWaitPasses, [account] { return !account->IsLoggingIn(); });
    // The end of IsLoggingIn says only that the attempt is over; IsLoggedIn tells whether it
    // worked.
    if (!ended || !account->IsLoggedIn()) {
        dbTracef("SFE -- Online: the login as '%s' failed", name.c_str());
        return false;
    }
    // Sets the mark for OnlineWaitForNotification: what the notifier has processed up to here is
    // not reported as new. Without the web-service login the mark stays 0.
    m_onlineNotificationsSeen = 0;
    if (Corvex::WorldwideLoginService* login = LoginService())
        m_onlineNotificationsSeen = login->GetNotifier().GetProcessedCount();
    dbTracef("SFE -- Online: logged in as '%s'", name.c_str());
    return true;
}

bool ScriptedFrontEnd2::OnlineIsLoggedIn()
{
    Corvex::AccountInterface* account = Account();
    return account != nullptr && account->IsLoggedIn();
}

// Waits for the notifier's count to pass the mark of the last call or login, so a notification
// processed between two script calls is found at the first look. A wait of 0 seconds is allowed
// and looks once.
bool ScriptedFrontEnd2::OnlineWaitForNotification(int seconds)
{
    if (seconds < 0) ScriptError("invalid wait (%d)", seconds);
    Corvex::WorldwideLoginService* login = LoginService();
    if (login == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: no notification to wait for");
        return false;
    }
    const int64_t passes = static_cast<int64_t>(seconds) * 1000 / kOnlinePassMs;
    auto arrived = [this, login] { return login->GetNotifier().GetProcessedCount() > m_onlineNotificationsSeen; };
    bool polling = false;
    const bool got = PumpOnlineUntil(passes, [&] {
        // Ends the wait early when the session is gone, as nothing more can arrive; the true
        // returned here is sorted out after the wait.
        if (!OnlineIsLoggedIn()) return true;
        // Traced the first time a long poll is seen in flight, and not again in this call.
        if (!polling && login->GetLongPoller().IsRequestInFlight()) {
            polling = true;
            dbTracef("SFE -- Online: polling");
        }
        return arrived();
    });
    // A finished wait can also mean a lost session, so the count is checked again before a
    // notification is reported.
    if (!got || !arrived()) {
        if (!OnlineIsLoggedIn())
            dbTracef("SFE -- Online: the session ended while waiting for a notification");
        else
            dbTracef("SFE -- Online: no notification within %d s", seconds);
        return false;
    }
    // Takes over the whole count: with 3 seen and 5 processed, both new ones are used up by this
    // call, and the last message is the one traced.
    m_onlineNotificationsSeen = login->GetNotifier().GetProcessedCount();
    const std::string message(login->GetNotifier().GetLastMessage().c_str());
    dbTracef("SFE -- Online: notification received: %s", Traceable(message, kTracedNotification).c_str());
    return true;
}

bool ScriptedFrontEnd2::OnlineLogout()
{
    Corvex::AccountInterface* account = Account();
    if (account == nullptr || !account->IsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: nothing to log out");
        return false;
    }
    account->Logout();
    // Logging out also takes client passes, so the function returns true only once the account
    // reports that it is no longer logging out.
    if (!PumpOnlineUntil(kOnlineWaitPasses, [account] { return !account->IsLoggingOut(); })) {
        dbTracef("SFE -- Online: the logout did not end");
        return false;
    }
    dbTracef("SFE -- Online: logged out");
    return true;
}

bool ScriptedFrontEnd2::OnlineSelectProfile(const char* profileName)
{
    const std::string name = profileName != nullptr ? profileName : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid profile name (%s)", name.c_str());
    Corvex::AccountInterface* account = SignedInAccount("no profile to select");
    if (account == nullptr) return false;
    // Asked before the listener exists because the listener filters on the ID this returns.
    const int32_t request = account->SelectProfile(WideText(name.c_str()));
    AccountAnswer<Corvex::AccountSelectProfileEvent> answer(request);
    if (request < 0 || !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: the selection of '%s' did not end", name.c_str());
        return false;
    }
    // Success is the pair result 0 and resultCode -1; a difference in either is a failure, and
    // both are traced. The account, telemetry and match report functions below test the same pair.
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: the selection of '%s' failed (%d, %d)", name.c_str(), answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: selected profile '%s'", name.c_str());
    return true;
}

// Returns the ID as decimal text, or empty text on failure. The pointer leads into m_onlineAnswer,
// so the next lookup or metadata call changes what it points to; a script that needs the text
// longer must copy it.
const char* ScriptedFrontEnd2::OnlineFindProfile(const char* profileName)
{
    const std::string name = profileName != nullptr ? profileName : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid profile name (%s)", name.c_str());
    // Cleared before the first early return, so that no failure hands back the previous call's
    // answer.
    m_onlineAnswer.clear();
    Corvex::AccountInterface* account = SignedInAccount("no profile to look up");
    if (account == nullptr) return m_onlineAnswer.c_str();
    // The first asks queue the name; the cache fetches it on a later pass.
    const Corvex::WideString wide = WideText(name.c_str());
    int64_t id = -1;
    // The same question is put again at each look; true means settled, with the ID still -1 when
    // the name does not exist.
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&] { return account->GetProfileIDByName(wide, id); })) {
        dbTracef("SFE -- Online: the lookup of '%s' did not end", name.c_str());
        return m_onlineAnswer.c_str();
    }
    if (id == -1) {
        dbTracef("SFE -- Online: no profile named '%s'", name.c_str());
        return m_onlineAnswer.c_str();
    }
    m_onlineAnswer = std::to_string(id);
    dbTracef("SFE -- Online: profile '%s' has ID %s", name.c_str(), m_onlineAnswer.c_str());
    return m_onlineAnswer.c_str();
}

// The reverse of OnlineFindProfile, returned through the same buffer: its result overwrites the
// text of an earlier lookup.
const char* ScriptedFrontEnd2::OnlineFindProfileName(const char* profileId)
{
    const int64_t id = ProfileIdOf(profileId);
    if (id < 0) ScriptError("invalid profile ID (%s)", profileId != nullptr ? profileId : "");
    m_onlineAnswer.clear();
    Corvex::AccountInterface* account = SignedInAccount("no profile to look up");
    Corvex::WideString alias;
    // The null test must come first, as the lambda uses the account. Either failure has already
    // left its trace line, so none is added here.
    if (account == nullptr ||
        !PumpProfileLookup(kOnlineWaitPasses, id, [&] { return account->GetProfileNameByID(id, alias); })) {
        return m_onlineAnswer.c_str();
    }
    Corvex::NarrowString utf8;
    alias.ToUtf8(utf8);
    m_onlineAnswer.assign(utf8.c_str(), utf8.Length());
    // The script gets the full name, while the trace gets the form LoggableProfileName makes of
    // it.
    dbTracef("SFE -- Online: profile %lld is '%s'", static_cast<long long>(id),
             Corvex::LoggableProfileName(alias).c_str());
    return m_onlineAnswer.c_str();
}

const char* ScriptedFrontEnd2::OnlineProfileMetadata(const char* profileId)
{
    const int64_t id = ProfileIdOf(profileId);
    if (id < 0) ScriptError("invalid profile ID (%s)", profileId != nullptr ? profileId : "");
    m_onlineAnswer.clear();
    Corvex::AccountInterface* account = SignedInAccount("no profile to look up");
    Corvex::ProfileInfo profile;
    if (account == nullptr ||
        !PumpProfileLookup(kOnlineWaitPasses, id, [&] { return account->GetProfileInfoByID(id, profile); })) {
        return m_onlineAnswer.c_str();
    }
    // The script receives the metadata unchanged, control characters included; only the traced
    // copy goes through Traceable.
    m_onlineAnswer.assign(profile.narrowText.c_str(), profile.narrowText.Length());
    dbTracef("SFE -- Online: profile %lld carries '%s'", static_cast<long long>(id),
             Traceable(m_onlineAnswer, Corvex::WorldwideAccountService::kMaxProfileMetadataBytes).c_str());
    return m_onlineAnswer.c_str();
}

// A null text is sent as empty metadata instead of being refused, unlike the names elsewhere,
// which must not be empty.
bool ScriptedFrontEnd2::OnlineSetProfileMetadata(const char* text)
{
    const std::string metadata = text != nullptr ? text : "";
    Corvex::AccountInterface* account = SignedInAccount("no profile metadata to set");
    if (account == nullptr) return false;
    const int32_t request =
        account->SetProfileMetadata(Corvex::NarrowString(metadata.c_str(), static_cast<uint32_t>(metadata.size())));
    AccountAnswer<Corvex::AccountSetProfileMetadataEvent> answer(request);
    if (request < 0 || !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: setting the profile metadata did not end");
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: setting the profile metadata failed (%d, %d)", answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: profile metadata set");
    return true;
}

// Needs no signed-in player, just a client. Returns the number of items, so 0 is an answer and -1
// a failure.
int ScriptedFrontEnd2::OnlineNews()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager != nullptr) WaitForRunningLogin(manager->GetAccountInterface());
    if (manager == nullptr) {
        dbTracef("SFE -- Online: no online services for the news");
        return -1;
    }
    // The cache fetches on a later pass and tells of the outcome with the
    // news event, whether or not a fetch was needed.
    Answer<Corvex::NewsGetNewsEvent, Corvex::NewsListener> answer(kAnyRequest);
    // These two satisfy the call's signature; the items counted and traced below are taken from
    // the event instead.
    NetworkArray<Corvex::News> news;
    NetworkArray<Corvex::CommunityEvent> events;
    if (!manager->GetNewsInterface().GetNews(news, events) ||
        !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: the news did not come");
        return -1;
    }
    if (answer.Info().result != 0) {
        dbTracef("SFE -- Online: the news failed (%d, %d)", answer.Info().result, answer.Info().resultCode);
        return -1;
    }
    // A reference into the listener's stored answer, valid because the listener lives until the
    // function returns.
    const NetworkArray<Corvex::News>& items = answer.Info().news;
    dbTracef("SFE -- Online: news: %u items", items.Count());
    for (uint32_t i = 0; i < items.Count(); ++i) {
        Corvex::NarrowString headline;
        items[i].firstText.ToUtf8(headline);
        dbTracef("SFE -- Online: news item '%s'",
                 Traceable(std::string(headline.c_str(), headline.Length()), kTracedNotification).c_str());
    }
    return static_cast<int>(items.Count());
}

// Works like OnlineNews, with the tips event in place of the news event: no login is required, and
// the return value is the count or -1.
int ScriptedFrontEnd2::OnlineTips()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager != nullptr) WaitForRunningLogin(manager->GetAccountInterface());
    if (manager == nullptr) {
        dbTracef("SFE -- Online: no online services for the tips");
        return -1;
    }
    // In place before the request, so an event sent during the GetTips call is heard too.
    Answer<Corvex::NewsGetTipsEvent, Corvex::NewsListener> answer(kAnyRequest);
    NetworkArray<Corvex::WideString> tips;
    if (!manager->GetNewsInterface().GetTips(tips) ||
        !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: the tips did not come");
        return -1;
    }
    if (answer.Info().result != 0) {
        dbTracef("SFE -- Online: the tips failed (%d, %d)", answer.Info().result, answer.Info().resultCode);
        return -1;
    }
    const NetworkArray<Corvex::WideString>& texts = answer.Info().tips;
    dbTracef("SFE -- Online: tips: %u", texts.Count());
    for (uint32_t i = 0; i < texts.Count(); ++i) {
        Corvex::NarrowString tip;
        texts[i].ToUtf8(tip);
        dbTracef("SFE -- Online: tip '%s'",
                 Traceable(std::string(tip.c_str(), tip.Length()), kTracedNotification).c_str());
    }
    return static_cast<int>(texts.Count());
}

bool ScriptedFrontEnd2::OnlineReportTelemetry(const char* table, const char* key, const char* value)
{
    const std::string name = table != nullptr ? table : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid telemetry table (%s)", name.c_str());
    if (key == nullptr || *key == '\0') ScriptError("no telemetry key");
    if (SignedInAccount("no telemetry to report") == nullptr) return false;
    // Instance() is used without a null test because SignedInAccount has just reached the account
    // through it. Moving this above that check would break the case without a client.
    Corvex::TelemetryInterface& telemetry = Corvex::NetworkManager::Instance()->GetTelemetryInterface();
    // A missing value is reported as empty text; a missing key was refused above.
    const Corvex::TelemetryInterface::Pairs pairs = {{key, value != nullptr ? value : ""}};
    // A script's report is sent whatever share of clients the service
    // samples: the walk checks that it arrives.
    const int32_t request = telemetry.SetData(name.c_str(), 1, pairs, true);
    Answer<Corvex::TelemetrySetDataEvent, Corvex::EventListener> answer(request);
    if (request < 0 || !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: the telemetry report '%s' did not end", name.c_str());
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: the telemetry report '%s' failed (%d, %d)", name.c_str(), answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: telemetry report '%s' sent", name.c_str());
    return true;
}

// Needs a client but no login. The password comes from the file the current password option names,
// the same one OnlineLogin reads, so a login with the new account can follow directly.
bool ScriptedFrontEnd2::OnlineCreateAccount(const char* accountName)
{
    const std::string name = accountName != nullptr ? accountName : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid account name (%s)", name.c_str());
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) {
        dbTracef("SFE -- Online: no online services to make the account '%s'", name.c_str());
        return false;
    }
    WaitForRunningLogin(manager->GetAccountInterface());
    Corvex::CreateAccountInfo info;
    info.accountName = WideText(name.c_str());
    std::string password = ReadOnlinePassword(m_onlinePasswordOption);
    info.password = WideText(password.c_str());
    password.assign(password.size(), '\0');
    // The call returns no request ID: the one creation this front end runs
    // is the answer.
    Answer<Corvex::AccountManagementCreateAccountEvent, Corvex::EventListener> answer(kAnyRequest);
    manager->GetAccountManagementInterface().CreateAccount(info, false);
    // Cleared as soon as the call returns, so the text does not stay in this structure through the
    // wait.
    info.password.Clear();
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: making the account '%s' did not end", name.c_str());
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: making the account '%s' failed (%d, %d)", name.c_str(), answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: made the account '%s'", name.c_str());
    return true;
}

// Makes the profile for the account that is signed in, and does not select it: OnlineSelectProfile
// is a separate step.
bool ScriptedFrontEnd2::OnlineCreateProfile(const char* profileName)
{
    const std::string name = profileName != nullptr ? profileName : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid profile name (%s)", name.c_str());
    if (SignedInAccount("no profile to make") == nullptr) return false;
    Corvex::AccountManagementInterface& management =
        Corvex::NetworkManager::Instance()->GetAccountManagementInterface();
    // The event can come during the call (a refusal is posted at once).
    Answer<Corvex::AccountManagementCreateProfileEvent, Corvex::EventListener> answer(kAnyRequest);
    const int32_t request = management.CreateProfile(WideText(name.c_str()));
    // A negative request skips the wait and is reported with the same line as a wait that ran out.
    if (request < 0 || !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: making the profile '%s' did not end", name.c_str());
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: making the profile '%s' failed (%d, %d)", name.c_str(), answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: made the profile '%s'", name.c_str());
    return true;
}

// Both names are checked before anything is sent. The call's result is not used, so the event
// alone tells how the rename went, and the listener has to be in place first.
bool ScriptedFrontEnd2::OnlineRenameProfile(const char* profileName, const char* newName)
{
    const std::string from = profileName != nullptr ? profileName : "";
    const std::string to = newName != nullptr ? newName : "";
    if (from.empty() || from.size() > kMaxAccountName) ScriptError("invalid profile name (%s)", from.c_str());
    if (to.empty() || to.size() > kMaxAccountName) ScriptError("invalid profile name (%s)", to.c_str());
    if (SignedInAccount("no profile to rename") == nullptr) return false;
    const std::u16string oldWide = Localizer::String2LocString(from.c_str()).text;
    Answer<Corvex::AccountManagementRenameProfileEvent, Corvex::EventListener> answer(kAnyRequest);
    Corvex::NetworkManager::Instance()->GetAccountManagementInterface().RenameProfile(
        oldWide, Localizer::String2LocString(to.c_str()).text);
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: renaming the profile '%s' did not end", from.c_str());
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: renaming the profile '%s' failed (%d, %d)", from.c_str(), answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: renamed the profile '%s' to '%s'", from.c_str(), to.c_str());
    return true;
}

// Takes the name of an option, not a password: the file behind it holds the new password, and the
// file behind the current option holds the old one.
bool ScriptedFrontEnd2::OnlineChangePassword(const char* newPasswordOption)
{
    const std::string option = newPasswordOption != nullptr ? newPasswordOption : "";
    if (option.empty()) ScriptError("no option names the new password's file");
    if (SignedInAccount("no password to change") == nullptr) return false;
    std::string password = ReadOnlinePassword(m_onlinePasswordOption);
    // Both files are read before the request goes out, so an unusable one ends in ScriptError with
    // the account unchanged.
    std::string newPassword = ReadOnlinePassword(option);
    Corvex::WideString oldWide = WideText(password.c_str());
    Corvex::WideString newWide = WideText(newPassword.c_str());
    password.assign(password.size(), '\0');
    newPassword.assign(newPassword.size(), '\0');
    Answer<Corvex::AccountManagementChangePasswordEvent, Corvex::EventListener> answer(kAnyRequest);
    Corvex::NetworkManager::Instance()->GetAccountManagementInterface().ChangePassword(oldWide, newWide);
    // The wide copies go right after the call and before the wait, like the narrow ones above.
    oldWide.Clear();
    newWide.Clear();
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: changing the password did not end");
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: changing the password failed (%d, %d)", answer.Info().result,
                 answer.Info().resultCode);
        return false;
    }
    // Later logins of this run use the new password.
    m_onlinePasswordOption = option;
    dbTracef("SFE -- Online: password changed");
    return true;
}

// Reports one finished match for the local player and one opponent, as the two players' games
// would. It needs a selected local profile and an opponent whose name can be found.
bool ScriptedFrontEnd2::OnlineReportMatch(const char* matchId, const char* outcome, const char* opponent)
{
    // Match IDs are decimal text like profile IDs, so the same parser serves; 0 is accepted.
    const int64_t match = ProfileIdOf(matchId);
    if (match < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    const std::string result = outcome != nullptr ? outcome : "";
    if (result != "won" && result != "lost") ScriptError("invalid outcome (%s): \"won\" or \"lost\"", result.c_str());
    Corvex::AccountInterface* account = SignedInAccount("no match to report");
    if (account == nullptr) return false;
    Corvex::LocalProfileInfo local;
    // The lookup pumps the client and overwrites m_onlineAnswer. A null or empty opponent name
    // ends in ScriptError inside it; an unknown one gives empty text and so -1.
    const int64_t other = ProfileIdOf(OnlineFindProfile(opponent));
    if (!account->GetLocalProfile(local) || local.profile.profileId < 0 || other < 0) {
        dbTracef("SFE -- Online: no profiles to report match %lld for", static_cast<long long>(match));
        return false;
    }
    // The lines the game object writes at a game's end: this side and the
    // opponent on two teams, the opponent's outcome the other one. Both
    // players' games agree on the teams, as a game's setup does: the lower
    // profile ID plays on team 0.
    NetworkSessionState::MatchResult mine;
    // With local profile 120, opponent 95 and "won", this side gets result 1 on team 1 and the
    // opponent result 0 on team 0. The opponent's own script, saying "lost", computes the same two
    // lines, since 95 is the lower ID.
    mine.profileId = static_cast<uint64_t>(local.profile.profileId);
    mine.result = result == "won" ? 1 : 0;
    mine.team = local.profile.profileId < other ? 0 : 1;
    // Starts as a copy, so fields not set below are the same for both players.
    NetworkSessionState::MatchResult theirs = mine;
    theirs.profileId = static_cast<uint64_t>(other);
    theirs.result = 1 - mine.result;
    theirs.team = 1 - mine.team;
    Answer<Corvex::StatsPostReportEvent, Corvex::LeaderboardListener> answer(kAnyRequest);
    const int32_t request = PostMatchStatistics(Corvex::NetworkManager::Instance()->GetStatsInterface(),
                                                static_cast<uint64_t>(match), {mine, theirs});
    if (request < 0 || !PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: the report of match %lld did not end", static_cast<long long>(match));
        return false;
    }
    if (answer.Info().result != 0 || answer.Info().resultCode != -1) {
        dbTracef("SFE -- Online: the report of match %lld was refused (%d, %d)", static_cast<long long>(match),
                 answer.Info().result, answer.Info().resultCode);
        return false;
    }
    dbTracef("SFE -- Online: match %lld reported (%s)", static_cast<long long>(match), result.c_str());
    return true;
}

// Returns the number of rows of the page read, 0 for an empty one, or -1 on failure.
int ScriptedFrontEnd2::OnlineLeaderboard(int leaderboardId)
{
    Corvex::AccountInterface* account = SignedInAccount("no leaderboard to read");
    if (account == nullptr) return -1;
    Corvex::LeaderboardInterface& board = Corvex::NetworkManager::Instance()->GetLeaderboardInterface();
    Answer<Corvex::LeaderboardGetLeaderboardEvent, Corvex::LeaderboardListener> answer(kAnyRequest);
    Corvex::LeaderboardGetLeaderboardEvent::Info page;
    // -1: the page came from a fresh cached result, no event follows.
    const int32_t request = board.GetLeaderboard(leaderboardId, 0, page);
    // Here the page was still to be fetched, so the event's copy replaces what the call left in
    // it. On the other path the call itself has filled the page; both meet at the result test
    // below.
    if (request >= 0) {
        if (!PumpOnlineUntil(kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
            dbTracef("SFE -- Online: leaderboard %d did not come", leaderboardId);
            return -1;
        }
        page = answer.Info();
    }
    if (page.result != 0) {
        dbTracef("SFE -- Online: leaderboard %d failed (%d, %d)", leaderboardId, page.result, page.resultCode);
        return -1;
    }
    dbTracef("SFE -- Online: leaderboard %d: %u rows", leaderboardId, page.entries.Count());
    for (const Corvex::LeaderboardEntry& entry : page.entries) {
        Corvex::NarrowString alias;
        // An entry without members is still listed, with an empty name.
        if (entry.members.Count() > 0) entry.members[0].alias.ToUtf8(alias);
        // The statistics are read by position: 1 is the rating, 2 the wins, 3 the losses, 5 the
        // games and 6 the place. Position 0 is the leaderboard ID that OnlinePlayerRating matches
        // on.
        dbTracef("SFE -- Online: place %d '%s' rating %d (%d won, %d lost, %d games)", entry.stats.values[6],
                 Traceable(std::string(alias.c_str(), alias.Length()), kMaxAccountName).c_str(), entry.stats.values[1],
                 entry.stats.values[2], entry.stats.values[3], entry.stats.values[5]);
    }
    return static_cast<int>(page.entries.Count());
}

// Goes from name to ID to statistics, each a wait of its own, so the call can take up to two full
// limits. -1 stands for an unknown player, a failed wait and a player without a rating alike; the
// trace line tells them apart.
int ScriptedFrontEnd2::OnlinePlayerRating(const char* profileName, int leaderboardId)
{
    const std::string name = profileName != nullptr ? profileName : "";
    const int64_t id = ProfileIdOf(OnlineFindProfile(profileName));
    if (id < 0) return -1;
    Corvex::LeaderboardInterface& board = Corvex::NetworkManager::Instance()->GetLeaderboardInterface();
    Corvex::UserStats stats;
    // Asked again at each look until the statistics are there.
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&] { return board.GetUserStats(id, stats); })) {
        dbTracef("SFE -- Online: the statistics of '%s' did not come", name.c_str());
        return -1;
    }
    for (const Corvex::MatchStats& row : stats.stats) {
        // One player's statistics hold a row for each leaderboard; the first row of the wanted one
        // answers.
        if (row.values[0] != leaderboardId) continue;
        dbTracef("SFE -- Online: '%s' has rating %d in leaderboard %d (%d won, %d lost, %d games)", name.c_str(),
                 row.values[1], leaderboardId, row.values[2], row.values[3], row.values[5]);
        return row.values[1];
    }
    dbTracef("SFE -- Online: '%s' has no rating in leaderboard %d", name.c_str(), leaderboardId);
    return -1;
}

namespace {

// The local inventory once the item service has delivered it; false while
// it has not.
bool ReadInventory(NetworkArray<Corvex::ItemInstance>& items)
{
    // The call fills the locations as well, but they are not used here.
    NetworkArray<Corvex::ItemLocation> locations;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr && manager->GetItemInterface().GetInventory(items, locations);
}

// "item <instance ID> of definition <ID> '<name>'", the name as the
// definition cache holds it (empty until it came).
std::string DescribeItem(const Corvex::ItemInstance& item)
{
    // Uses the manager without a null test, so it is for callers that have already reached the
    // item service. A definition not yet in the cache leaves the name empty instead of failing.
    Corvex::ItemDefinition definition;
    Corvex::NarrowString name;
    if (Corvex::NetworkManager::Instance()->GetItemInterface().GetItemDefinition(item.definition.definitionId,
                                                                                 definition)) {
        definition.wideText.ToUtf8(name);
    }
    return "item " + std::to_string(item.firstValue64) + " of definition " +
           std::to_string(item.definition.definitionId) + " '" +
           Traceable(std::string(name.c_str(), name.Length()), kMaxAccountName) + "'";
}

} // namespace

// Lists the inventory and remembers its IDs in m_onlineInventorySeen. That list has two uses: its
// order gives the places ListedItem resolves, and its content is what OnlineWaitForItem regards as
// already known.
int ScriptedFrontEnd2::OnlineInventory()
{
    if (SignedInAccount("no inventory to read") == nullptr) return -1;
    NetworkArray<Corvex::ItemInstance> items;
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&items] { return ReadInventory(items); })) {
        dbTracef("SFE -- Online: the inventory did not come");
        return -1;
    }
    // Replaced only after the inventory came, so a failed wait leaves the earlier places usable.
    m_onlineInventorySeen.clear();
    dbTracef("SFE -- Online: inventory: %u items", items.Count());
    for (const Corvex::ItemInstance& item : items) {
        m_onlineInventorySeen.push_back(item.firstValue64);
        dbTracef("SFE -- Online: %s", DescribeItem(item).c_str());
    }
    return static_cast<int>(items.Count());
}

// An item is new when its ID is not in the remembered list, so a script lists the inventory first;
// with an empty list the first item held already counts as new.
bool ScriptedFrontEnd2::OnlineWaitForItem(int seconds)
{
    if (seconds < 0) ScriptError("invalid wait (%d)", seconds);
    Corvex::WorldwideLoginService* login = LoginService();
    if (login == nullptr || SignedInAccount("no item to wait for") == nullptr) return false;
    const int64_t passes = static_cast<int64_t>(seconds) * 1000 / kOnlinePassMs;
    bool polling = false;
    Corvex::ItemInstance arrived;
    const bool got = PumpOnlineUntil(passes, [&] {
        // Stops waiting when the session ends; `arrived` is then still unset and the test after
        // the wait reports no item.
        if (!OnlineIsLoggedIn()) return true;
        if (!polling && login->GetLongPoller().IsRequestInFlight()) {
            polling = true;
            dbTracef("SFE -- Online: polling");
        }
        NetworkArray<Corvex::ItemInstance> items;
        // An inventory not delivered yet is no failure, just a reason to look again.
        if (!ReadInventory(items)) return false;
        for (const Corvex::ItemInstance& item : items) {
            if (std::find(m_onlineInventorySeen.begin(), m_onlineInventorySeen.end(), item.firstValue64) !=
                m_onlineInventorySeen.end()) {
                continue;
            }
            // Its definition comes with it (the cache fetches it when
            // asked), so the line can name the item.
            Corvex::ItemDefinition definition;
            if (!Corvex::NetworkManager::Instance()->GetItemInterface().GetItemDefinition(item.definition.definitionId,
                                                                                          definition)) {
                // Ends this look instead of trying the next item: new items are reported in
                // inventory order, and the first holds back the others until its definition is
                // there.
                return false;
            }
            arrived = item;
            return true;
        }
        return false;
    });
    // The ID -1 marks that nothing was stored, which covers a wait ended by a lost session.
    if (!got || arrived.firstValue64 == -1) {
        dbTracef("SFE -- Online: no new item within %d s", seconds);
        return false;
    }
    // Just this item is added, so a second new one is left for the next call. Adding it at the end
    // keeps the places already given out.
    m_onlineInventorySeen.push_back(arrived.firstValue64);
    dbTracef("SFE -- Online: %s arrived", DescribeItem(arrived).c_str());
    return true;
}

// Only notes the wish in m_quitAsked, after RequireBefore has checked the call; nothing is shut
// down at this point.
void ScriptedFrontEnd2::Quit()
{
    RequireBefore();
    m_quitAsked = true;
}

// ---- item operations and the offline copy of the items

namespace {

Corvex::WorldwideItemService* ItemService()
{
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    return manager != nullptr ? &manager->GetItemService() : nullptr;
}

// Pumps until the item event answering `request` came; false (with a
// line naming the operation) when it did not within the wait.
template <typename EventT>
bool AwaitItemAnswer(int32_t request, const char* operation, typename EventT::Info& out)
{
    // A request that was not accepted has no answer to come, so this returns at once. On either
    // false return `out` is left untouched; on true the caller still has to test its result.
    if (request < 0) {
        dbTracef("SFE -- Online: the %s could not be asked", operation);
        return false;
    }
    Answer<EventT, Corvex::ItemListener> answer(request);
    if (!PumpOnlineUntil(ScriptedFrontEnd2::kOnlineWaitPasses, [&answer] { return answer.Heard(); })) {
        dbTracef("SFE -- Online: the %s was not answered", operation);
        return false;
    }
    out = answer.Info();
    return true;
}

// The item's charges as the local inventory holds them now; -1 without it.
int64_t ChargesOf(int64_t itemId)
{
    Corvex::ItemInstance item;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    // The -1 covers both a missing client and an item the inventory does not hold, so a comparison
    // of two readings also notices an item appearing or going.
    if (manager == nullptr || !manager->GetItemInterface().GetInventoryItem(itemId, item)) return -1;
    return item.zeroValue64;
}

} // namespace

// Places count from 1: with three items listed, place 1 is index 0 and place 4 is an error. They
// refer to the list as last recorded, not to the live inventory, so a sold or moved item keeps its
// place until the next listing.
int64_t ScriptedFrontEnd2::ListedItem(int place) const
{
    // The test for below 1 comes first, because a negative place cast to size_t would become a
    // huge number. The index below relies on ScriptError not coming back.
    if (place < 1 || static_cast<size_t>(place) > m_onlineInventorySeen.size())
        ScriptError("no item %d in the %zu listed", place, m_onlineInventorySeen.size());
    return m_onlineInventorySeen[static_cast<size_t>(place) - 1];
}

// Succeeds without a new login when a player is already signed in, whichever way that happened;
// the start-up's own login is given time to end first.
bool ScriptedFrontEnd2::OnlinePlatformLogin()
{
    Corvex::AccountInterface* account = Account();
    if (account == nullptr) {
        dbTracef("SFE -- Online: no online services for a platform login");
        return false;
    }
    WaitForRunningLogin(*account);
    if (!account->IsLoggedIn()) {
        const bool started = account->PlatformLogin(0) >= 0;
        // The wait's outcome is not needed: the login state tested next covers a refusal, a
        // failure and a timeout.
        if (started) PumpOnlineUntil(kOnlineWaitPasses, [account] { return !account->IsLoggingIn(); });
    }
    if (!account->IsLoggedIn()) {
        dbTracef("SFE -- Online: the platform login failed");
        return false;
    }
    // Done for an existing session as well, so notifications processed before this call no longer
    // count as new.
    m_onlineNotificationsSeen = 0;
    if (Corvex::WorldwideLoginService* login = LoginService())
        m_onlineNotificationsSeen = login->GetNotifier().GetProcessedCount();
    dbTracef("SFE -- Online: signed in through the platform");
    return true;
}

bool ScriptedFrontEnd2::OnlineMoveItem(int item, int locationId)
{
    // Resolved before the login check: a wrong place is a script error even when nobody is signed
    // in. The other item operations keep this order.
    const int64_t itemId = ListedItem(item);
    if (SignedInAccount("no item to move") == nullptr) return false;
    Corvex::MoveItemEvent::Info info;
    const int32_t request = Corvex::NetworkManager::Instance()->GetItemInterface().MoveItem(itemId, locationId);
    if (!AwaitItemAnswer<Corvex::MoveItemEvent>(request, "move", info)) return false;
    if (info.result != 0) {
        dbTracef("SFE -- Online: the move was refused (%d)", info.result);
        return false;
    }
    // ID and location come from the service's answer, not from the arguments.
    dbTracef("SFE -- Online: moved item %lld to location %d", static_cast<long long>(info.itemID), info.toLocationID);
    return true;
}

// Both items are named by their places, the receiver first. The total traced as "now" is the one
// the answer gives for the receiving item, so no inventory update has to be awaited for it.
bool ScriptedFrontEnd2::OnlineMoveCharges(int toItem, int fromItem, int charges)
{
    const int64_t toId = ListedItem(toItem);
    const int64_t fromId = ListedItem(fromItem);
    if (charges < 1) ScriptError("invalid charges (%d)", charges);
    if (SignedInAccount("no charges to move") == nullptr) return false;
    Corvex::MoveChargesEvent::Info info;
    const int32_t request =
        Corvex::NetworkManager::Instance()->GetItemInterface().MoveCharges(toId, fromId, charges, true);
    if (!AwaitItemAnswer<Corvex::MoveChargesEvent>(request, "charge move", info)) return false;
    if (info.result != 0) {
        dbTracef("SFE -- Online: the charge move was refused (%d)", info.result);
        return false;
    }
    dbTracef("SFE -- Online: moved %d charges to item %lld (now %lld)", charges, static_cast<long long>(toId),
             static_cast<long long>(info.toItemValue));
    return true;
}

// Sells one item, whose price goes as charges to the receiving item. The remembered list is not
// changed, so the sold item's place stays taken until the next listing.
bool ScriptedFrontEnd2::OnlineSellItem(int item, int receivingItem)
{
    const int64_t itemId = ListedItem(item);
    const int64_t receiverId = ListedItem(receivingItem);
    if (SignedInAccount("no item to sell") == nullptr) return false;
    NetworkArray<int64_t> items;
    items.PushBack(itemId);
    Corvex::SellItemEvent::Info info;
    const int32_t request = Corvex::NetworkManager::Instance()->GetItemInterface().SellItems(receiverId, items);
    if (!AwaitItemAnswer<Corvex::SellItemEvent>(request, "sale", info)) return false;
    // The order protects the index: sales[0] is read only once there is exactly one sale.
    if (info.result != 0 || info.sales.Count() != 1 || info.sales[0].status != 0) {
        // Picks the code that explains the refusal: with result 0 and one sale of status 3 it
        // shows 3, and with a failed call or no sale at all it shows the result.
        dbTracef("SFE -- Online: the sale was refused (%d)",
                 info.result != 0 || info.sales.IsEmpty() ? info.result : info.sales[0].status);
        return false;
    }
    // The receiving item's new charges come with the item's update; the
    // line waits for it so a script reads a settled inventory next.
    const int64_t before = ChargesOf(receiverId);
    // A wait that runs out does not turn the sale into a failure, as the service has already
    // confirmed it.
    PumpOnlineUntil(kOnlineWaitPasses, [&] { return ChargesOf(receiverId) != before; });
    dbTracef("SFE -- Online: sold item %lld for %lld", static_cast<long long>(itemId),
             static_cast<long long>(info.sales[0].value));
    return true;
}

// Brings a save forward and follows it to its end: wait for the data it copies, find or start the
// job, make it due now, wait for the reply, then check the signature. Skipping the last step would
// count an unsigned copy as saved.
bool ScriptedFrontEnd2::OnlineSaveOfflineItems()
{
    Corvex::WorldwideItemService* items = ItemService();
    if (items == nullptr || SignedInAccount("no offline items to save") == nullptr) return false;
    // The copy is taken from the inventory and the categories: a save due
    // at once gives up when either has not come yet.
    NetworkArray<Corvex::ItemCategory> categories;
    NetworkArray<Corvex::ItemInstance> held;
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&] {
            // The categories are asked for only after the inventory is there, so both are present
            // in the same look when the wait ends.
            return ReadInventory(held) &&
                   Corvex::NetworkManager::Instance()->GetItemInterface().GetItemCategories(categories);
        })) {
        dbTracef("SFE -- Online: the item categories did not come");
        return false;
    }
    // A save marks itself finished once its call is sent and leaves the
    // driver when the reply was handled.
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    // With false it lists the saves whose call has not gone out yet, with true also those waiting
    // for their reply. The first finds a job that can still be hurried, the second tells when
    // nothing is left running.
    const auto saves = [manager](bool includeSent) {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, Corvex::SaveOfflineItemsJob::kJobName, includeSent);
        return jobs;
    };
    // A save already waiting is used instead of starting a second one.
    if (saves(false).IsEmpty()) items->StartSaveOfflineItems();
    const NetworkArray<Corvex::AsyncJob*> waiting = saves(false);
    // The driver lists jobs by name under their base class; the cast gives access to SetDelay. The
    // emptiness test must come before the index.
    auto* save = waiting.IsEmpty() ? nullptr : dynamic_cast<Corvex::SaveOfflineItemsJob*>(waiting[0]);
    if (save == nullptr) {
        dbTracef("SFE -- Online: the offline items cannot be saved");
        return false;
    }
    // Due now rather than after the save's usual delay; a later change
    // starts a save of its own.
    save->SetDelay(0);
    // Sent saves are included on purpose: without them the wait would end when the call goes out,
    // before the reply with the signature was handled.
    if (!PumpOnlineUntil(kOnlineWaitPasses, [&] { return saves(true).IsEmpty(); })) {
        dbTracef("SFE -- Online: the offline items' save did not end");
        return false;
    }
    // The service signed what was sent, or the copy keeps no signature
    // that holds for it.
    if (!items->CheckOfflineItemsSignature(items->GetOfflineItems())) {
        dbTracef("SFE -- Online: the offline items were not signed");
        return false;
    }
    dbTracef("SFE -- Online: offline items saved");
    return true;
}

// Reads the offline copy without asking for a login. On success its items replace the remembered
// list, so later place numbers refer to this copy; when it is not accepted the list stays as it
// was.
int ScriptedFrontEnd2::OnlineOfflineItems()
{
    Corvex::WorldwideItemService* items = ItemService();
    if (items == nullptr) return -1;
    const int32_t status = items->GetOfflineItemsStatus();
    const Corvex::OfflineItems& copy = items->GetOfflineItems();
    // Both are required: a good status and a copy marked valid. Otherwise the count is traced as 0
    // and the function returns -1, which differs from an accepted copy with no items, returning 0.
    const bool accepted = status == 0 && copy.valid;
    const uint32_t count = accepted ? copy.instances.Count() : 0;
    dbTracef("SFE -- Online: offline items status %d: %u items", status, count);
    if (!accepted) return -1;
    m_onlineInventorySeen.clear();
    for (const Corvex::ItemInstance& item : copy.instances) {
        m_onlineInventorySeen.push_back(item.firstValue64);
        Corvex::NarrowString name;
        // The name comes from the definition stored with the item, not from the definition cache
        // that DescribeItem asks, so no client lookup is needed here.
        item.definition.wideText.ToUtf8(name);
        dbTracef("SFE -- Online: item %lld of definition %d '%s' with %lld charges",
                 static_cast<long long>(item.firstValue64), item.definition.definitionId,
                 Traceable(std::string(name.c_str(), name.Length()), kMaxAccountName).c_str(),
                 static_cast<long long>(item.zeroValue64));
    }
    return static_cast<int>(count);
}
