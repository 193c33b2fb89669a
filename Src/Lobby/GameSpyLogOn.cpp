/*
 * Runs a log-on as a chain of steps kept in m_step: create the account if asked, log in, select a
 * profile if none is, then fetch a token. Each service answer arrives through the listener in
 * OnClientEvent, which accepts only the event that fits the current step and either starts the
 * next step or ends the chain. Finish is the common end: it returns to Idle, wipes the password
 * and posts the result. One log-on runs at a time, and the token from a completed one waits in the
 * handler until it is taken or revoked.
 */
#include "Src/Lobby/GameSpyLogOn.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/Lobby/LobbyEvents.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/LoginTokenJobs.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/ServiceAddress.h"

namespace {

constexpr int32_t kLogOnDone = 0;
constexpr int32_t kLogOnRefused = 2;
constexpr int32_t kLogOnUnreachable = 3;
constexpr int32_t kLogOnTimedOut = 4;
constexpr int32_t kLogOnNameTaken = 6;
constexpr int32_t kLogOnNameNotAllowed = 7;
constexpr int32_t kLogOnNotCreated = 8;

// The service's account-creation results.
constexpr int32_t kCreatedAccount = 0;
constexpr int32_t kCreateNameTaken = 1;
constexpr int32_t kCreateNameInvalid = 2;
constexpr int32_t kCreateNameReserved = 3;

// What the forms accept of a name and a password (or token).
constexpr size_t kLogOnMaxName = 64;
constexpr size_t kLogOnMaxPassword = 256;
// The suggested names the nickname form is given: as many and as long as
// its list and edit hold.
constexpr size_t kLogOnMaxSuggestions = 8;
constexpr size_t kLogOnMaxSuggestedName = 20;

// For calls that got no proper answer. Everything except a timeout counts as unreachable; callers
// check for -1, the code of an answered call, before coming here.
int32_t LogOnCallFailure(int32_t resultCode)
{
    return resultCode == Corvex::kResultTimedOut ? kLogOnTimedOut : kLogOnUnreachable;
}

void LogOnWipe(std::u16string& secret)
{
    // Overwritten first because clear() only resets the length and would leave the characters in
    // the buffer.
    std::fill(secret.begin(), secret.end(), u'\0');
    secret.clear();
}

std::u16string LogOnText(const char16_t* text, size_t limit)
{
    if (text == nullptr) return {};
    std::u16string out(text);
    // A text over the limit becomes empty rather than cut, since a shortened password would be a
    // different one. A name of 65 units thus ends as code 2 without a call to the service.
    return out.size() <= limit ? out : std::u16string();
}

} // namespace

// Passes the client's events on to the handler. The handler owns it, so the reference stays valid
// for as long as the listener exists.
struct GameSpyLogOnHandler::Listening final : Corvex::EventListener {
    explicit Listening(GameSpyLogOnHandler& owner) : handler(owner) {}
    void OnEvent(const Corvex::Event& event) override { handler.OnClientEvent(event); }
    GameSpyLogOnHandler& handler;
};

// m_self is a small shared cell holding the handler's address. The token callback keeps only a
// weak reference to it and can so find out whether the handler still exists.
GameSpyLogOnHandler::GameSpyLogOnHandler(Lobby& lobby)
    : GameSpyHandler(lobby), m_self(std::make_shared<GameSpyLogOnHandler*>(this))
{}

GameSpyLogOnHandler::~GameSpyLogOnHandler()
{
    *m_self = nullptr;
    // Deregisters only while this handler is the registered one, so that another one's
    // registration is left in place.
    if (GetOnlineLoginTokens() == this) SetOnlineLoginTokens(nullptr);
    DropUntakenToken();
    LogOnWipe(m_password);
}

void GameSpyLogOnHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    // Answered once per handler: the flag is set whichever result is posted, and later LIE_Think
    // events fall through to the return below.
    if (event.GetCode() == LIE_Think && !m_toldConnection) {
        // The lobby system is the online service: there is one to log on to
        // when the client exists and names a real service.
        m_toldConnection = true;
        const Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
        const bool reachable = manager != nullptr && Corvex::IsServiceConfigured(*manager);
        PostOutputEvent(LobbyOutputEvent_LobbySystemConnectionResult(reachable ? 0 : 1));
        return;
    }
    if (event.GetCode() != LIE_Initialise) return;
    const auto& logOn = static_cast<const LobbyInputEvent_Initialise&>(event);
    // The set-up and join forms name the local player with the same event,
    // without a password: no log-on of the account forms.
    if (logOn.password == nullptr || *logOn.password == u'\0') return;
    // Checked before any member is written, so the name and password of the running log-on stay
    // intact. The new request is not queued and gets no result of its own.
    if (m_step != Step::Idle) {
        dbTracef("Lobby - a log-on is under way: the new one waits for its result");
        return;
    }
    m_nickName = LogOnText(logOn.nickName, kLogOnMaxName);
    LogOnWipe(m_password);
    m_password = LogOnText(logOn.password, kLogOnMaxPassword);
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (m_nickName.empty() || m_password.empty()) {
        LogOnWipe(m_password);
        // Posted directly rather than through Finish, as m_step has not left Idle yet.
        PostOutputEvent(LobbyOutputEvent_LogInResult(kLogOnRefused));
        return;
    }
    if (manager == nullptr) {
        LogOnWipe(m_password);
        PostOutputEvent(LobbyOutputEvent_LogInResult(kLogOnUnreachable));
        return;
    }
    // Created before the first request so that its answer finds a listener; later log-ons use the
    // same one.
    if (!m_listening) m_listening = std::make_unique<Listening>(*this);
    if (logOn.createAccount != 0) {
        Corvex::CreateAccountInfo info;
        info.accountName = Corvex::WideString(m_nickName.c_str());
        info.password = Corvex::WideString(m_password.c_str());
        // Set before the call because OnClientEvent drops events that do not fit the step. The
        // password is kept through creation, as StartLogin needs it afterwards.
        m_step = Step::Creating;
        manager->GetAccountManagementInterface().CreateAccount(info, false);
        return;
    }
    StartLogin();
}

// Entered from the form for an existing account, or from OnClientEvent once an account has been
// created; both rely on m_nickName and m_password still being filled.
void GameSpyLogOnHandler::StartLogin()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) {
        Finish(kLogOnUnreachable);
        return;
    }
    m_step = Step::LoggingIn;
    const int32_t request = manager->GetAccountInterface().Login(Corvex::WideString(m_nickName.c_str()),
                                                                 Corvex::WideString(m_password.c_str()));
    LogOnWipe(m_password);
    // A negative request means the login did not start. Without Finish the step would stay at
    // LoggingIn and the busy check would turn new log-ons away.
    if (request < 0) Finish(kLogOnUnreachable);
}

void GameSpyLogOnHandler::OnClientEvent(const Corvex::Event& event)
{
    if (m_step == Step::Creating) {
        const auto* created = dynamic_cast<const Corvex::AccountManagementCreateAccountEvent*>(&event);
        if (created == nullptr) return;
        // Two levels of result: resultCode tells whether the call was answered (-1 when it was),
        // and only then does result say what the service decided. So -1 with 0 goes on to the
        // login, and -1 with 1 means the name is taken. Login and profile selection are read the
        // same way.
        if (created->info.resultCode != -1) {
            Finish(LogOnCallFailure(created->info.resultCode));
        } else if (created->info.result == kCreatedAccount) {
            StartLogin();
        } else if (created->info.result == kCreateNameTaken) {
            // The result opens the nickname form, which then hears the
            // service's suggestions (bounded: the form lists them all).
            std::vector<std::u16string> names;
            for (const Corvex::WideString& name : created->info.suggestedNames) {
                if (names.size() == kLogOnMaxSuggestions) break;
                // A suggestion longer than 20 units comes back empty and is skipped, so it does
                // not use up one of the 8 places.
                std::u16string text = LogOnText(name.c_str(), kLogOnMaxSuggestedName);
                if (!text.empty()) names.push_back(std::move(text));
            }
            Finish(kLogOnNameTaken);
            PostOutputEvent(LobbyOutputEvent_SuggestNicknames(&names));
        } else if (created->info.result == kCreateNameInvalid || created->info.result == kCreateNameReserved) {
            Finish(kLogOnNameNotAllowed);
        } else {
            Finish(kLogOnNotCreated);
        }
        return;
    }
    // While a profile is being selected, any other event is ignored and the step stays as it is.
    if (m_step == Step::SelectingProfile) {
        if (const auto* selected = dynamic_cast<const Corvex::AccountSelectProfileEvent*>(&event)) {
            OnProfileSelected(*selected);
        }
        return;
    }
    if (m_step != Step::LoggingIn) return;
    const auto* login = dynamic_cast<const Corvex::AccountLoginEvent*>(&event);
    if (login == nullptr || login->GetCode() != Corvex::kAccountLoginEventCode) return;
    if (login->info.resultCode != -1) {
        Finish(LogOnCallFailure(login->info.resultCode));
        return;
    }
    if (login->info.result != 0) {
        Finish(kLogOnRefused);
        return;
    }
    // The lobby's rooms, games and statistics are the selected profile's:
    // a login that selected none selects the account's first profile (an
    // account the forms made has one, named as the account) before the
    // log-on is done.
    if (login->info.selectedProfile.profileId == -1 && login->info.account.profiles.Count() != 0) {
        const Corvex::WideString name = login->info.account.profiles[0].profile.alias;
        Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
        m_step = Step::SelectingProfile;
        // The null check comes first, so SelectProfile is called only on an existing client;
        // either failure ends the log-on.
        if (manager == nullptr || manager->GetAccountInterface().SelectProfile(name) < 0) Finish(kLogOnUnreachable);
        return;
    }
    StartToken();
}

void GameSpyLogOnHandler::OnProfileSelected(const Corvex::AccountSelectProfileEvent& selected)
{
    if (selected.info.resultCode != -1) {
        Finish(LogOnCallFailure(selected.info.resultCode));
    } else if (selected.info.result != 0) {
        Finish(kLogOnRefused);
    } else {
        StartToken();
    }
}

// The player is signed in by now, so the token is an extra: whether it arrives, is refused or
// cannot be requested, the log-on ends with code 0. Without one, IssueToken just returns an empty
// text.
void GameSpyLogOnHandler::StartToken()
{
    m_step = Step::Token;
    SetOnlineLoginTokens(this);
    // Revokes the token of an earlier log-on if nobody took it; otherwise the new one would
    // overwrite it and it could no longer be revoked from here.
    DropUntakenToken();
    std::weak_ptr<GameSpyLogOnHandler*> self = m_self;
    // Copied into the callback, so the token is stored under the name it was asked for.
    const std::u16string nick = m_nickName;
    const bool started = Corvex::StartIssueLoginToken([self, nick](const Corvex::LoginTokenReply& reply) {
        const std::shared_ptr<GameSpyLogOnHandler*> alive = self.lock();
        // Checks both that the cell still exists and that it has not been nulled, which the
        // destructor does first of all.
        if (!alive || *alive == nullptr) {
            // The handler went meanwhile: nobody can take the token.
            if (reply.result == 0) Corvex::StartRevokeLoginToken(reply.token, nullptr);
            return;
        }
        GameSpyLogOnHandler& handler = **alive;
        if (reply.result == 0) {
            handler.m_tokenNick = nick;
            handler.m_token.assign(reply.token.c_str(), reply.token.c_str() + reply.token.Length());
        }
        handler.Finish(kLogOnDone);
    });
    if (!started) Finish(kLogOnDone);
}

void GameSpyLogOnHandler::Finish(int32_t code)
{
    // Back to Idle before the result is posted, so a form that answers it with another log-on is
    // not turned away as busy.
    m_step = Step::Idle;
    LogOnWipe(m_password);
    PostOutputEvent(LobbyOutputEvent_LogInResult(code));
}

// Hands the token out once, and only for the exact name it was issued to: "anna" does not get the
// token of "Anna". The swap empties m_token, so the taken token is not revoked later by
// DropUntakenToken.
std::u16string GameSpyLogOnHandler::IssueToken(const std::u16string& nickName)
{
    if (m_token.empty() || nickName != m_tokenNick) return {};
    std::u16string token;
    token.swap(m_token);
    m_tokenNick.clear();
    return token;
}

void GameSpyLogOnHandler::RevokeToken(const std::u16string& token)
{
    // Empty or overlong texts are dropped before any request is made, as is a text with a
    // character beyond ASCII below, which could not be narrowed without changing it.
    if (token.empty() || token.size() > Corvex::kMaxLoginTokenLength) return;
    std::string narrow;
    for (char16_t c : token) {
        if (c > 0x7F) return; // no token of the service's
        narrow.push_back(static_cast<char>(c));
    }
    Corvex::StartRevokeLoginToken(Corvex::NarrowString(narrow.c_str()), nullptr);
}

void GameSpyLogOnHandler::DropUntakenToken()
{
    if (m_token.empty()) return;
    // Revoked before the wipe, because RevokeToken reads m_token itself through the reference.
    RevokeToken(m_token);
    LogOnWipe(m_token);
    m_tokenNick.clear();
}
