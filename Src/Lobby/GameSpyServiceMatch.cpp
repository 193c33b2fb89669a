/*
 * Puts the online service in front of the lobby's host and join requests. Take holds back a
 * request and starts a job through the Service object, Think polls that job, and Finish either
 * forwards the request to the ordinary set-up path or posts a failed result. By the time a request
 * is forwarded, the relay it needs has been given to the match interface. One request runs at a
 * time, and its password is kept only until it ends. Think must be called regularly, since nothing
 * else brings a running request to its end.
 */
#include "Src/Lobby/GameSpyServiceMatch.h"

#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/AdvertisementWire.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAdvertisementUpdateJobs.h"

namespace {

// The internet lobby's games are of one match type; its searches ask for it.
constexpr int32_t kServiceMatchType = 0;
constexpr int32_t kServiceSlotClosed = 1;
constexpr int32_t kServiceMatchStarted = 1;

Corvex::NetworkManagerInternal* ServiceMatchManager()
{
    return Corvex::NetworkManagerInternal::InternalInstance();
}

// A listed game as the set-up handler joins it: at the address of the relay
// the service named for it.
class ServiceAdmittedGame final : public LobbyGameDescription::Body {
public:
    // Wraps the listed game and changes only its host address. Its name, scenario, places,
    // password flag and id still come from the listed game, which is held by value and so outlasts
    // the caller's own m_game.
    ServiceAdmittedGame(LobbyGameDescription listed, std::string address)
        : m_listed(std::move(listed)), m_address(std::move(address))
    {}
    std::u16string GetGameName() const override { return m_listed.GetGameName(); }
    std::u16string GetScenarioName() const override { return m_listed.GetScenarioName(); }
    int32_t GetMaxPlaces() const override { return m_listed.GetMaxPlaces(); }
    int32_t GetPlacesTaken() const override { return m_listed.GetPlacesTaken(); }
    bool HasPassword() const override { return m_listed.HasPassword(); }
    uint64_t GetId() const override { return m_listed.GetId(); }
    std::string GetHostAddress() const override { return m_address; }

private:
    LobbyGameDescription m_listed;
    std::string m_address;
};

// The online client's advertisement service: the host is the service's
// host call, then its listing (nothing else marks a match listed yet); the
// join is the service's admission. Each hands its relay to the match
// session.
class OnlineServiceMatch final : public GameSpyServiceMatch::Service {
public:
    ~OnlineServiceMatch() override { Cancel(); }

    bool IsAvailable() override
    {
        Corvex::NetworkManagerInternal* manager = ServiceMatchManager();
        // False while an earlier relay still waits to be used, so a second one is not requested on
        // top of it. Take then lets the request through untouched.
        return manager != nullptr && SelectedProfile() >= 0 && !manager->GetMatchInterface().HasRelayForNextMatch();
    }

    bool StartHost(const std::u16string& gameName, const std::u16string& password, int32_t slots) override
    {
        // Must come before m_match and the other members are refilled: a running job works on them
        // by reference.
        Cancel();
        m_hosted = -1;
        const int64_t host = SelectedProfile();
        Corvex::NetworkManagerInternal* manager = ServiceMatchManager();
        if (host < 0 || manager == nullptr || slots < 1) return false;
        m_match = Corvex::MatchInfo();
        Corvex::MatchAdvertisementInfo& ad = m_match.advertisement;
        // Stays -1 until the host job fills in the service's id; Poll reads a remaining -1 as
        // failure.
        ad.matchId = -1;
        ad.hostProfileId = host;
        ad.name = Corvex::WideString(gameName.c_str());
        ad.maxPlayers = slots;
        ad.kind = 0;
        ad.state = 0;
        ad.sessionType = 0;
        ad.passworded = !password.empty();
        const GameInfo* info = nullptr;
        if (ApplicationServices* app = ApplicationServices::Instance()) info = app->GetAppGameInfo();
        // Places the scenario can use. Without game info it equals slots, so none is closed below.
        const uint32_t open = info != nullptr ? info->GetScenarioInfo().GetMaxPlayers() : static_cast<uint32_t>(slots);
        if (info != nullptr) {
            ad.mapName = Corvex::WideString(info->GetScenarioInfo().GetName());
            // Whoever lists the game sees its options and win conditions;
            // beyond the bound it has none.
            const std::string options = LobbyGameSpyGameDescription::AdvertisedOptions(*info);
            if (options.size() <= Corvex::MatchInterface::HostRequest::kMaxOptionsBytes) ad.options = options.c_str();
        }
        for (int32_t i = 0; i < slots; ++i) {
            Corvex::SlotInfo* slot = ad.slots.EmplaceBack();
            if (slot == nullptr) break;
            slot->slotIndex = i;
            if (i == 0) slot->occupant.profileId = host;
            // With 8 slots and a scenario for 4 players, slots 4 to 7 are closed. With 2 slots and
            // a scenario for 8, none is. Slot 0 holds the host and is left open whatever the
            // scenario says.
            if (i > 0 && static_cast<uint32_t>(i) >= open) slot->state = kServiceSlotClosed;
        }
        m_match.password = Corvex::WideString(password.c_str());
        m_match.matchType = kServiceMatchType;
        m_match.visible = true;
        m_players.Clear();
        Corvex::AdvertisementPlayer self;
        self.profileId = host;
        self.statGroupId = host;
        self.raceId = 0;
        m_players.PushBack(self);
        m_local = Corvex::SlotReservationInfo();
        m_local.profileID = host;
        m_relay = OwningPtr<Corvex::MatchRelayLink>();
        m_job = manager->GetAdvertisementService().CreateHostAsync(m_match, m_players, m_local, m_relay, -1);
        m_kind = Kind::kHost;
        return Run();
    }

    bool StartJoin(uint64_t matchId, const std::u16string& password) override
    {
        Cancel();
        const int64_t me = SelectedProfile();
        Corvex::NetworkManagerInternal* manager = ServiceMatchManager();
        if (me < 0 || manager == nullptr || matchId == 0) return false;
        Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
        m_players.Clear();
        Corvex::AdvertisementPlayer self;
        self.profileId = me;
        self.statGroupId = me;
        self.raceId = 0;
        m_players.PushBack(self);
        // The match as the lobby's list has it (the service's record); only
        // its id when the list has moved on meanwhile.
        m_target = Corvex::MatchAdvertisementInfo();
        m_target.matchId = static_cast<int64_t>(matchId);
        NetworkArray<Corvex::MatchAdvertisementInfo> listed;
        NetworkArray<Corvex::PlayerRatingInfo> ratings;
        uint32_t count = 0;
        ads.GetAdvertisements(kServiceMatchType, Corvex::WorldwideAdvertisementService::kSourceOnline, m_players,
                              listed, ratings, count);
        for (const Corvex::MatchAdvertisementInfo& ad : listed) {
            // The listed record replaces the bare one whole. Its id is the same, so the comparison
            // still holds for the rest of the loop.
            if (ad.matchId == m_target.matchId) m_target = ad;
        }
        m_local = Corvex::SlotReservationInfo();
        m_local.profileID = me;
        m_relay = OwningPtr<Corvex::MatchRelayLink>();
        // Set to -1 before the job starts, so a job that ends without an answer is not mistaken
        // for the success value 0.
        m_webResult = -1;
        m_job = ads.CreateJoinAsync(m_target, !password.empty(), Corvex::WideString(password.c_str()), m_webResult,
                                    m_addressText, m_addresses, m_connections, m_relay, m_players, m_local, -1);
        m_kind = Kind::kJoin;
        return Run();
    }

    // Moves the request on by one step once its job has left the call driver. Hosting takes two
    // jobs, kHost and then kList, so the first one's end still returns kPending; a join takes one.
    // Failures go through Drop, whose return value is kFailed. code is -1 except for a join that
    // has ended, where it is the service's result.
    State Poll(std::string& address, int32_t& code) override
    {
        code = -1;
        Corvex::NetworkManagerInternal* manager = ServiceMatchManager();
        if (manager == nullptr || m_kind == Kind::kNone) return Drop();
        if (manager->GetCallDriver().JobExists(m_jobId)) return State::kPending;
        m_jobId = -1;
        Corvex::MatchInterface& match = manager->GetMatchInterface();
        switch (m_kind) {
        case Kind::kHost: {
            const int64_t id = m_match.advertisement.matchId;
            // Both are needed to go on: the id to list the match under, and the relay to hand over
            // when the listing succeeds.
            if (id == -1 || !m_relay) return Drop();
            // Listed for the others: the service's copy of the match, now
            // under its id.
            Corvex::VersionAndDataChecksums version;
            manager->GetAdvertisementService().GetOwnVersionAndDataChecksums(version);
            Corvex::HttpURLBuilder parameters;
            Corvex::WriteAdvertisementParams(m_match, true, version, parameters);
            // The finished host job is released by this assignment, which is allowed only because
            // JobExists has just shown that the driver no longer has it.
            m_job = Corvex::CreateUpdateAdvertisementAsync(m_match, parameters);
            m_kind = Kind::kList;
            if (!Run()) return Drop();
            return State::kPending;
        }
        case Kind::kList: {
            // The cast relies on kList being set only together with a job from
            // CreateUpdateAdvertisementAsync. The result must be read before Drop, which releases
            // the job.
            const int32_t result =
                static_cast<Corvex::WorldwideUpdateAdvertisementAsync*>(m_job.Get())->GetEvent().info.result;
            if (result != 0 || !match.UseRelayForNextMatch(m_relay, m_match.advertisement.matchId)) return Drop();
            dbTracef("Lobby - The service hosts match %lld", static_cast<long long>(m_match.advertisement.matchId));
            // Kept past Drop, because MarkStarted needs the id when the game starts.
            m_hosted = m_match.advertisement.matchId;
            Drop();
            return State::kDone;
        }
        case Kind::kJoin: {
            code = m_webResult;
            if (m_webResult != 0 || !m_relay) return Drop();
            // Copied out before the relay is handed over on the next line, as m_relay should not
            // be relied on after that.
            const Corvex::NarrowString relayAddress = m_relay->GetServerAddress();
            if (relayAddress.IsEmpty() || !match.UseRelayForNextMatch(m_relay, m_target.matchId)) return Drop();
            dbTracef("Lobby - The service admits this machine to match %lld", static_cast<long long>(m_target.matchId));
            address.assign(relayAddress.c_str(), relayAddress.Length());
            // Clears the job state only; its kFailed is ignored here and kDone is returned
            // instead.
            Drop();
            return State::kDone;
        }
        case Kind::kNone: break;
        }
        return Drop();
    }

    void MarkStarted() override
    {
        Corvex::NetworkManagerInternal* manager = ServiceMatchManager();
        // Nothing is sent unless this machine has a hosted match that has not been marked yet. The
        // id is reset below, so a second start event sends no second update.
        if (m_hosted <= 0 || manager == nullptr) return;
        Corvex::MatchAdvertisementInfo ad;
        ad.matchId = m_hosted;
        ad.state = kServiceMatchStarted;
        // Unlike the jobs started through Run, this one belongs to the driver: no step waits for
        // its result, and a later Cancel does not touch it.
        manager->GetCallDriver().AddOwnedJob(Corvex::CreateUpdateStateAsync(ad));
        dbTracef("Lobby - Match %lld started", static_cast<long long>(m_hosted));
        m_hosted = -1;
    }

    void Cancel() override
    {
        if (m_jobId >= 0) {
            if (Corvex::NetworkManagerInternal* manager = ServiceMatchManager()) {
                // The driver holds a plain pointer to a job owned here, so the job has to be taken
                // off it before Drop destroys it. Without a manager there is no driver to ask, and
                // only the local state is cleared.
                if (manager->GetCallDriver().JobExists(m_jobId)) manager->GetCallDriver().RemoveJob(m_job.Get());
            }
        }
        Drop();
    }

private:
    enum class Kind { kNone, kHost, kList, kJoin };

    static int64_t SelectedProfile()
    {
        Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
        Corvex::LocalProfileInfo local;
        if (account == nullptr || !account->IsLoggedIn() || !account->GetLocalProfile(local)) return -1;
        return local.profile.profileId;
    }

    // The job runs on the call driver, which does not own it: its outcome
    // is read here once it has ended.
    bool Run()
    {
        Corvex::NetworkManagerInternal* manager = ServiceMatchManager();
        if (manager == nullptr || m_job.Get() == nullptr) {
            Drop();
            return false;
        }
        // The false leaves ownership in m_job, so the job object is still there to be read after
        // it has left the driver.
        m_jobId = manager->GetCallDriver().AddJob(m_job.Get(), false);
        return true;
    }

    // Returns to the idle state and releases the job and the relay. The job must already be off
    // the driver: Poll makes sure through JobExists, Cancel through RemoveJob. m_hosted and the
    // rest of m_match are kept. The return value lets a failing branch write "return Drop()".
    State Drop()
    {
        m_jobId = -1;
        m_kind = Kind::kNone;
        m_job = OwningPtr<Corvex::AsyncJob>();
        m_relay = OwningPtr<Corvex::MatchRelayLink>();
        // The password lives only as long as the call.
        m_match.password = Corvex::WideString();
        return State::kFailed;
    }

    Kind m_kind = Kind::kNone;
    int64_t m_hosted = -1; // the match the service hosted for this machine, until it starts
    OwningPtr<Corvex::AsyncJob> m_job;
    int32_t m_jobId = -1;
    // What the jobs fill in, by reference, while they run.
    Corvex::MatchInfo m_match;
    Corvex::MatchAdvertisementInfo m_target;
    NetworkArray<Corvex::AdvertisementPlayer> m_players;
    Corvex::SlotReservationInfo m_local;
    OwningPtr<Corvex::MatchRelayLink> m_relay;
    int32_t m_webResult = -1;
    Corvex::NarrowString m_addressText;
    NetworkArray<Corvex::NarrowString> m_addresses;
    NetworkArray<Corvex::NarrowString> m_connections;
};

void ServiceMatchWipe(std::u16string& text)
{
    // The characters are zeroed before clear(), because afterwards the text has no length left to
    // loop over.
    for (char16_t& c : text) c = 0;
    text.clear();
}

} // namespace

std::unique_ptr<GameSpyServiceMatch::Service> GameSpyServiceMatch::MakeOnlineService()
{
    return std::make_unique<OnlineServiceMatch>();
}

// A null service selects the online one; a caller can pass its own to replace it.
GameSpyServiceMatch::GameSpyServiceMatch(Lobby& lobby, Forward forward, std::unique_ptr<Service> service)
    : m_lobby(lobby), m_forward(std::move(forward)), m_service(service ? std::move(service) : MakeOnlineService())
{}

GameSpyServiceMatch::~GameSpyServiceMatch()
{
    m_service->Cancel();
    ServiceMatchWipe(m_password);
}

// True means the event was dealt with here and must not go further; false lets it continue
// unchanged. A start or quit event is acted on but still returns false, since others have to see
// it too.
bool GameSpyServiceMatch::Take(const LobbyInputEvent& event)
{
    const int32_t code = event.GetCode();
    if (code == LIE_StartGame) {
        if (OnlineMatchContext::Get().Match().IsHost()) m_service->MarkStarted();
        return false;
    }
    // Only a request still being asked is cancelled. m_step goes back to kIdle, so Think won't
    // poll for it and no join or host result is posted.
    if (code == LIE_QuitGame && m_step != Step::kIdle) {
        m_service->Cancel();
        m_step = Step::kIdle;
        ServiceMatchWipe(m_password);
        return false;
    }
    if (code != LIE_HostGame && code != LIE_JoinGame) return false;
    // One request at a time: another while the service is asked is dropped.
    if (m_step != Step::kIdle) return true;
    Corvex::MatchInterface& match = OnlineMatchContext::Get().Match();
    // In these cases the request is not held back: an automatic match is active, a match is
    // already running or being set up, or the service can't be asked.
    if (GSPeerSim::IsAutoMatchActive() || OnlineMatchContext::Get().IsInMatch() || match.IsHostingOrJoining() ||
        !m_service->IsAvailable()) {
        return false;
    }
    if (code == LIE_HostGame) {
        const auto& host = static_cast<const LobbyInputEvent_HostGame&>(event);
        m_hostName = host.hostName != nullptr ? host.hostName : u"";
        m_gameName = host.gameName != nullptr ? host.gameName : u"";
        m_password = host.password != nullptr ? host.password : u"";
        m_slots = host.slots;
        // Failing to start counts as handled: the form gets a failed result at once and m_step
        // stays kIdle, so a new request can follow.
        if (!m_service->StartHost(m_gameName, m_password, m_slots)) {
            ServiceMatchWipe(m_password);
            m_lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(1, 0, m_gameName.c_str()));
            return true;
        }
        m_step = Step::kHosting;
        dbTracef("Lobby - Asking the service to host %s", db::EscapeForLog(m_gameName).c_str());
        return true;
    }
    // Returns before any member is changed. The game Finish forwards has a relay address, so it
    // would pass this test as well if it came through here again.
    const auto& join = static_cast<const LobbyInputEvent_JoinGame&>(event);
    // A game named by address (the direct connection) is no listed match.
    if (!join.game.GetHostAddress().empty() || join.game.GetId() == 0) return false;
    m_game = join.game;
    m_gameName = join.game.GetGameName();
    m_password = join.password != nullptr ? join.password : u"";
    m_observe = join.observe;
    if (!m_service->StartJoin(join.game.GetId(), m_password)) {
        ServiceMatchWipe(m_password);
        m_lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(1, 0, m_gameName.c_str()));
        return true;
    }
    m_step = Step::kJoining;
    dbTracef("Lobby - Asking the service to admit this machine to %s", db::EscapeForLog(m_gameName).c_str());
    return true;
}

void GameSpyServiceMatch::Think()
{
    if (m_step == Step::kIdle) return;
    std::string address;
    int32_t code = -1;
    const Service::State state = m_service->Poll(address, code);
    // While pending, address and code are not used; the next call asks again with fresh ones.
    if (state != Service::State::kPending) Finish(state, address, code);
}

void GameSpyServiceMatch::Finish(Service::State state, const std::string& address, int32_t code)
{
    const Step step = m_step;
    // Set before anything is forwarded or posted: if that leads to a new request, Take would
    // otherwise drop it as a second one.
    m_step = Step::kIdle;
    std::u16string password;
    // Moves the password into a local, leaving the member empty for a request that may arrive
    // during the forwarding. The local is wiped at the end, after the forwarded event's pointer to
    // it has been used.
    password.swap(m_password);
    if (state == Service::State::kDone && step == Step::kHosting) {
        m_forward(LobbyInputEvent_HostGame(m_hostName.c_str(), m_gameName.c_str(), password.c_str(), m_slots));
    } else if (state == Service::State::kDone) {
        const LobbyGameDescription admitted(std::make_shared<ServiceAdmittedGame>(m_game, address));
        m_forward(LobbyInputEvent_JoinGame(admitted, password.c_str(), m_observe));
    } else if (step == Step::kHosting) {
        dbTracef("Lobby - The service did not host %s", db::EscapeForLog(m_gameName).c_str());
        m_lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(1, 0, m_gameName.c_str()));
    } else {
        dbTracef("Lobby - The service did not admit this machine to %s (%d)", db::EscapeForLog(m_gameName).c_str(),
                 code);
        int32_t result = 1;
        int32_t detail = 0;
        // Only a positive code is translated. If the service gave no answer (-1), or accepted but
        // no usable relay came of it (0), the general failure of result 1 and detail 0 stands.
        if (code > 0) LobbyNERDBasedGameSetupHandler::JoinResultToConnection(code, result, detail);
        m_lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(result, detail, m_gameName.c_str()));
    }
    ServiceMatchWipe(password);
    // Lets go of the listed game; a forwarded game keeps its own copy.
    m_game = LobbyGameDescription();
}
