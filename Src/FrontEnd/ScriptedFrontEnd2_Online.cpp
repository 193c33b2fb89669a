// The scripted front end's online account functions (OnlineLogin,
// OnlineIsLoggedIn, OnlineWaitForNotification, OnlineLogout) and Quit: see
// ScriptedFrontEnd2.h. They block like the lobby waits, pumping the online
// client every 100 ms, so a script can walk a login, a long poll and a
// logout inside SCRIPT_Before.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"

#include <fstream>
#include <functional>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"

namespace {

// Waits are counted in passes of this length, so three seconds are 30 passes; the time spent in
// DispatchEvents comes on top.
constexpr uint32_t kOnlinePassMs = 100;
// Longer passwords are refused before they reach the client.
constexpr size_t kMaxOnlinePassword = 256;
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
    // The static cast is unchecked and holds only while the instance is a NetworkManagerInternal.
    // The dynamic cast after it gives null for any other kind of login service, which callers must
    // test for.
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    if (manager == nullptr) return nullptr;
    return dynamic_cast<Corvex::WorldwideLoginService*>(manager->GetWorldwideService().GetLoginService());
}

// Pumps the online client every 100 ms until `done` or `passes` passes.
bool PumpOnlineUntil(int64_t passes, const std::function<bool()>& done)
{
    // The condition is tested before the first sleep and again after the last pump: 0 passes mean
    // one test and no waiting, 2 passes mean three tests.
    for (int64_t pass = 0; !done(); ++pass) {
        if (pass >= passes) return false;
        Plat::Window::Sleep(kOnlinePassMs);
        // Fetched anew on each pass; without a manager the wait goes on, but nothing is
        // dispatched.
        if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) manager->DispatchEvents();
    }
    return true;
}

Corvex::WideString WideText(const char* text)
{
    const std::u16string wide = Localizer::String2LocString(text).text;
    return Corvex::WideString(wide.c_str());
}

} // namespace

// Takes the first line of the password file, lets a running login end, then starts its own and
// pumps until that is over. Bad arguments or a bad file go to ScriptError, and the lines after
// each check rely on it not returning; a login that fails is traced and gives false.
bool ScriptedFrontEnd2::OnlineLogin(const char* accountName)
{
    const std::string name = accountName != nullptr ? accountName : "";
    if (name.empty() || name.size() > kMaxAccountName) ScriptError("invalid account name (%s)", name.c_str());
    const char* file = Plat::Options::Get("onlinePasswordFile");
    if (file == nullptr || file[0] == '\0') ScriptError("no password file (-onlinePasswordFile)");
    std::string password;
    {
        // Binary mode keeps the '\r' of a Windows line end, which getline leaves in the text; it
        // is dropped below, before the length is checked.
        std::ifstream in(file, std::ios::binary);
        if (!in || !std::getline(in, password)) ScriptError("the password file '%s' cannot be read", file);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty() || password.size() > kMaxOnlinePassword)
        ScriptError("the password file '%s' holds no usable password", file);

    Corvex::AccountInterface* account = Account();
    if (account == nullptr) {
        dbTracef("SFE -- Online: no online services for the login as '%s'", name.c_str());
        return false;
    }
    // A login already running (the start-up's) ends first: a failed one
    // cancels every call waiting, this login's too.
    PumpOnlineUntil(kOnlineWaitPasses, [account] { return !account->IsLoggingIn(); });
    dbTracef("SFE -- Online: logging in as '%s'", name.c_str());
    const bool started = account->Login(WideText(name.c_str()), WideText(password.c_str())) >= 0;
    // The same length again, so the characters are overwritten in place; this has to come after
    // Login, which is given a copy made from them.
    password.assign(password.size(), '\0');
    const bool ended = started && PumpOnlineUntil(kOnlineWaitPasses, [account] { return !account->IsLoggingIn(); });
    // The end of the wait only says that the attempt is over; IsLoggedIn tells whether it
    // succeeded.
    if (!ended || !account->IsLoggedIn()) {
        dbTracef("SFE -- Online: the login as '%s' failed", name.c_str());
        return false;
    }
    // The notifications processed up to now become the baseline, so a later wait reports only
    // newer ones. Without the login service the baseline is 0.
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

bool ScriptedFrontEnd2::OnlineWaitForNotification(int seconds)
{
    if (seconds < 0) ScriptError("invalid wait (%d)", seconds);
    Corvex::WorldwideLoginService* login = LoginService();
    if (login == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: no notification to wait for");
        return false;
    }
    // Widened before the multiplication so that a large number of seconds cannot overflow; 5 s
    // give 5000 / 100 = 50 passes.
    const int64_t passes = static_cast<int64_t>(seconds) * 1000 / kOnlinePassMs;
    auto arrived = [this, login] { return login->GetNotifier().GetProcessedCount() > m_onlineNotificationsSeen; };
    bool polling = false;
    const bool got = PumpOnlineUntil(passes, [&] {
        // A lost session also ends the wait as done, so a true result alone does not mean a
        // notification came; that is why arrived() is asked again below.
        if (!OnlineIsLoggedIn()) return true;
        if (!polling && login->GetLongPoller().IsRequestInFlight()) {
            polling = true;
            dbTracef("SFE -- Online: polling");
        }
        return arrived();
    });
    if (!got || !arrived()) {
        if (!OnlineIsLoggedIn())
            dbTracef("SFE -- Online: the session ended while waiting for a notification");
        else
            dbTracef("SFE -- Online: no notification within %d s", seconds);
        return false;
    }
    // Catches up with the whole count: with 2 seen and 4 processed, this call reports once, traces
    // the last message, and the next wait needs a fifth.
    m_onlineNotificationsSeen = login->GetNotifier().GetProcessedCount();
    std::string message(login->GetNotifier().GetLastMessage().c_str());
    if (message.size() > kTracedNotification) message.resize(kTracedNotification);
    dbTracef("SFE -- Online: notification received: %s", message.c_str());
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
    // Logout only starts the work; the pumping lets it finish, and running out of passes counts as
    // failure.
    if (!PumpOnlineUntil(kOnlineWaitPasses, [account] { return !account->IsLoggingOut(); })) {
        dbTracef("SFE -- Online: the logout did not end");
        return false;
    }
    dbTracef("SFE -- Online: logged out");
    return true;
}

void ScriptedFrontEnd2::Quit()
{
    // The phase check comes first; after it only a flag is set, and nothing is shut down here.
    RequireBefore();
    m_quitAsked = true;
}
