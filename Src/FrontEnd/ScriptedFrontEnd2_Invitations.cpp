// The scripted front end's party invitations (OnlineInviteToParty,
// OnlineAcceptPartyInvitation): see ScriptedFrontEnd2.h. The invitation
// goes through the online client's invitation service to the service,
// which hands it to the friend over the notification channel; the friend
// answers it and joins the invited party match through the party
// service. Like the other online functions they block, pumping the online
// client every 100 ms. No trace carries a match password.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideInvitationService.h"

namespace {

// Carries a party invitation from both ends. The inviting side resolves a friend's name to a
// profile, sends the invitation and waits for the answer; the invited side waits for an
// invitation, accepts it, finds the match in the service's list and takes a seat in it. Each step
// issues a request and then pumps until a listener object on the stack, or a polled getter, shows
// the result. The listeners are declared ahead of the requests they watch, and each step must
// succeed before the next begins.
constexpr uint32_t kInvitePassMs = ScriptedOnline::kPassMs;
constexpr int32_t kInviteMatchType = 0;     // the party matches' type
constexpr int32_t kInviteReplyAccepted = 1; // the answer that takes the invitation
constexpr size_t kInviteMaxName = 64;

// The cast is unchecked and relies on the instance being the internal manager type. A null
// instance stays null, which both callers test.
Corvex::NetworkManagerInternal* InviteManager()
{
    return static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
}

// The budget of one wait, not of a whole call: 10 seconds give 100 passes of 100 ms. Inviting has
// up to three such waits and accepting up to four, so with 10 seconds they can block for about 30
// and 40.
int64_t InvitePasses(int seconds)
{
    return static_cast<int64_t>(seconds) * 1000 / kInvitePassMs;
}

// A name from another station as a trace shows it: bounded, control
// characters left out.
std::string InviteTraceable(const Corvex::WideString& text)
{
    return ScriptedOnline::TraceableText(text, kInviteMaxName);
}

// The outcome of the invitation this machine extended, and the answer it got.
class InviteHeard final : public Corvex::InvitationListener {
public:
    // Extend outcomes and received replies count only for the awaited invitee, so another friend's
    // answer cannot end the wait. The outcome of this machine's own reply is taken unfiltered.
    void OnEvent(const Corvex::Event& event) override
    {
        if (auto* sent = dynamic_cast<const Corvex::ExtendInvitationEvent*>(&event)) {
            if (sent->info.invitation.invitee.profileId == invitee) extendResult = sent->info.result;
        } else if (auto* reply = dynamic_cast<const Corvex::ReplyToInvitationReceivedEvent*>(&event)) {
            if (reply->info.invitation.invitee.profileId == invitee) answer = reply->info.invitationReply;
        } else if (auto* answered = dynamic_cast<const Corvex::ReplyToInvitationEvent*>(&event)) {
            replyResult = answered->info.result;
        }
    }
    int64_t invitee = -1;
    // In these three fields -99 means not heard yet; the waits end when the value changes.
    int32_t extendResult = -99;
    int32_t answer = -99;
    int32_t replyResult = -99;
};

// The join outcome of the advertisement service's job, and the newest list
// of open matches.
class InviteJoinHeard final : public Corvex::AdvertisementListener {
public:
    // Join outcomes are matched by job ID, so another job's end is passed over. Lists are kept
    // only when they come from a search, and each new one replaces the last.
    void OnEvent(const Corvex::Event& event) override
    {
        if (auto* join = dynamic_cast<const Corvex::AdvertisementJoinEvent*>(&event)) {
            if (join->info.jobId == awaitedJob) {
                joinDone = true;
                result = join->info.result;
            }
        } else if (auto* found = dynamic_cast<const Corvex::AdvertisementGetAdvertisementsEvent*>(&event)) {
            if (found->info.source == Corvex::AdvertisementGetAdvertisementsEvent::kSourceSearch)
                open = found->info.advertisements;
        }
    }
    // Holds -1 until a join has been issued, the same value that Join returns when it starts no
    // job.
    int32_t awaitedJob = -1;
    bool joinDone = false;
    int32_t result = -1;
    NetworkArray<Corvex::MatchAdvertisementInfo> open;
};

// Takes a whole decimal number above zero: "123" gives 123, while "123x", "0", "-5", an empty text
// and null give -1. The end pointer check is what rejects trailing characters, since strtoll alone
// would stop at them and still return 123.
int64_t InviteMatchIdOf(const char* text)
{
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    const long long id = std::strtoll(text, &end, 10);
    return end != nullptr && *end == '\0' && id > 0 ? id : -1;
}

} // namespace

// True only if the friend accepted. A refusal, a missing profile, a failed send and a timeout all
// return false, and the trace line tells which it was.
bool ScriptedFrontEnd2::OnlineInviteToParty(const char* matchId, const char* name, int seconds)
{
    const int64_t id = InviteMatchIdOf(matchId);
    if (id < 0) ScriptError("invalid match ID (%s)", matchId != nullptr ? matchId : "");
    const std::string friendName = name != nullptr ? name : "";
    // The limit counts the bytes of the script's string, before it is converted to wide text.
    if (friendName.empty() || friendName.size() > kInviteMaxName)
        ScriptError("invalid friend name (%s)", friendName.c_str());
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    if (ScriptedOnline::SelectedProfileId("nobody to invite") < 0) return false;
    Corvex::NetworkManagerInternal* manager = InviteManager();
    if (manager == nullptr) return false;
    Corvex::WorldwideAccountService& account = manager->GetAccountService();
    const std::u16string wide = Localizer::String2LocString(friendName.c_str()).text;
    const Corvex::WideString alias(wide.c_str());
    // The friend's profile, fetched by name and then by ID, so that the
    // invitation names it whole.
    InviteHeard heard;
    Corvex::ProfileInfo invitee;
    // Both lookups are repeated on each pass until they have answered. The final comparison makes
    // sure the profile filled in is the one the name led to.
    const bool known = ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&] {
        int64_t found = -1;
        if (!account.GetProfileIDByName(alias, found) || found <= 0) return false;
        return account.GetProfileInfoByID(found, invitee) && invitee.profileId == found;
    });
    if (!known) {
        dbTracef("SFE -- Online: no profile '%s' to invite", friendName.c_str());
        return false;
    }
    // Must be set before the invitation goes out: while it is -1 the listener would ignore the
    // events for this friend and the wait below would time out.
    heard.invitee = invitee.profileId;
    manager->GetInvitationService().ExtendInvitation(Corvex::kInvitationTypePartySession, id, invitee.profileId,
                                                     Corvex::WideString(), 0);
    // The same listener stays alive for both waits, so a reply that arrives while this one still
    // pumps is kept and ends the next one.
    if (!ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&] { return heard.extendResult != -99; }) ||
        heard.extendResult != 0) {
        dbTracef("SFE -- Online: the invitation of '%s' into party match %lld was not sent (%d)", friendName.c_str(),
                 static_cast<long long>(id), heard.extendResult);
        return false;
    }
    dbTracef("SFE -- Online: invited '%s' into party match %lld", friendName.c_str(), static_cast<long long>(id));
    if (!ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&] { return heard.answer != -99; })) {
        dbTracef("SFE -- Online: '%s' did not answer the invitation within %d s", friendName.c_str(), seconds);
        return false;
    }
    dbTracef("SFE -- Online: '%s' answered the invitation into party match %lld with %d", friendName.c_str(),
             static_cast<long long>(id), heard.answer);
    // Other reply values were traced above and count as a refusal.
    return heard.answer == kInviteReplyAccepted;
}

// Returns the joined match's ID as text, or an empty string on failure. The pointer refers to a
// member that is cleared on entry, so a caller that needs the text longer must copy it.
const char* ScriptedFrontEnd2::OnlineAcceptPartyInvitation(int seconds)
{
    m_onlineAnswer.clear();
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const int64_t me = ScriptedOnline::SelectedProfileId("no invitation to accept");
    Corvex::NetworkManagerInternal* manager = InviteManager();
    // A negative profile ID means there is no player to accept for.
    if (me < 0 || manager == nullptr) return m_onlineAnswer.c_str();
    Corvex::WorldwideInvitationService& invitations = manager->GetInvitationService();
    Corvex::InvitationInfo invitation;
    // Takes the first held invitation that is for a party and names a match; others are skipped
    // and left unanswered. The list is local to one pass, so the chosen entry is copied out.
    const bool came = ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&] {
        NetworkArray<Corvex::InvitationInfo> received;
        invitations.GetReceivedInvitations(0, received);
        for (const Corvex::InvitationInfo& held : received) {
            if (held.invitationType != Corvex::kInvitationTypePartySession || held.gatheringID <= 0) continue;
            invitation = held;
            return true;
        }
        return false;
    });
    if (!came) {
        dbTracef("SFE -- Online: no party invitation came within %d s", seconds);
        return m_onlineAnswer.c_str();
    }
    const long long id = static_cast<long long>(invitation.gatheringID);
    const std::string inviter = InviteTraceable(invitation.inviter.alias);
    dbTracef("SFE -- Online: '%s' invites this machine into party match %lld", inviter.c_str(), id);
    // Its invitee stays unset because only the reply's outcome is read here, and that one is not
    // filtered. It is declared before the reply is sent so that it can hear it.
    InviteHeard answered;
    // The reply names the invitation by its type and inviter, not by the match. The inviter is
    // told yes before the seat is taken, so the join below can still fail after an accepted
    // invitation.
    invitations.ReplyToInvitation(invitation.invitationType, invitation.inviter.profileId, kInviteReplyAccepted);
    if (!ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&] { return answered.replyResult != -99; }) ||
        answered.replyResult != 0) {
        dbTracef("SFE -- Online: the answer to '%s' was not sent (%d)", inviter.c_str(), answered.replyResult);
        return m_onlineAnswer.c_str();
    }
    // The invited match as the service lists it, then the party service's join.
    Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
    InviteJoinHeard heard;
    NetworkArray<Corvex::AdvertisementPlayer> players;
    // The search is made for this player alone, with the profile ID serving as the stat group ID
    // too.
    Corvex::AdvertisementPlayer self;
    self.profileId = me;
    self.statGroupId = me;
    self.raceId = 0;
    players.PushBack(self);
    Corvex::MatchAdvertisementInfo target;
    // The getter's own output is thrown away. The calls are there to set off a search, whose
    // results reach the listener's list while pumping. Asking again on each pass lets a match that
    // is listed late still be found within the wait.
    const bool listed = ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&] {
        NetworkArray<Corvex::MatchAdvertisementInfo> scratch;
        NetworkArray<Corvex::PlayerRatingInfo> ratings;
        uint32_t count = 0;
        ads.GetAdvertisements(kInviteMatchType, Corvex::WorldwideAdvertisementService::kSourceOnline, players, scratch,
                              ratings, count);
        ads.RefreshAdvertisements(kInviteMatchType);
        for (const Corvex::MatchAdvertisementInfo& ad : heard.open) {
            // The invitation's gathering ID is the match ID. The whole advertisement is copied
            // because the join needs it and the next search result would replace the list.
            if (ad.matchId != invitation.gatheringID) continue;
            target = ad;
            return true;
        }
        return false;
    });
    if (!listed) {
        dbTracef("SFE -- Online: the invited party match %lld is not listed", id);
        return m_onlineAnswer.c_str();
    }
    // One seat, for this machine's player; nobody else is brought along.
    NetworkArray<Corvex::SlotReservationInfo> seats;
    Corvex::SlotReservationInfo own;
    own.profileID = me;
    own.race = 0;
    seats.PushBack(own);
    // The job ID has to be stored before pumping starts, as the listener compares join events with
    // it.
    heard.awaitedJob = ads.Join(target, seats, -1);
    // If no job was started there is nothing to wait for. The result then still has its initial
    // -1, which is the number traced.
    if (heard.awaitedJob == -1 ||
        !ScriptedOnline::PumpOnlineUntil(InvitePasses(seconds), [&heard] { return heard.joinDone; }) ||
        heard.result != 0) {
        dbTracef("SFE -- Online: the party service did not seat this machine in invited match %lld (%d)", id,
                 heard.result);
        return m_onlineAnswer.c_str();
    }
    dbTracef("SFE -- Online: the party service seats this machine in invited match %lld", id);
    // Equal to the invitation's gathering ID, since the search accepted no other match.
    m_onlineAnswer = std::to_string(target.matchId);
    return m_onlineAnswer.c_str();
}
