// The scripted front end's friends, presence and clan functions
// (OnlineAddFriend, OnlineAcceptFriend, OnlineSetPresence,
// OnlineAwaitFriendPresence, OnlineCreateClan, OnlineInviteToClan,
// OnlineJoinClan): see ScriptedFrontEnd2.h. Each needs a selected profile
// and blocks, pumping the online client, until its answer or its wait ends.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SocialRecords.h"

namespace {

// Waits are given to the pump as a number of passes, so a wait in seconds becomes seconds * 1000 /
// kSocialPassMs.
constexpr uint32_t kSocialPassMs = ScriptedOnline::kPassMs;
// A count of passes, not of time: 300 of them make 30 s only while a pass lasts 100 ms, so it must
// change along with kPassMs.
constexpr int64_t kSocialAnswerPasses = 300; // 30 s for the service to answer a request

// May return null. SocialProfileId tests for that; the scripted functions call it first and then
// use the manager without a test of their own.
Corvex::NetworkManagerInternal* SocialManager()
{
    return static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
}

// The signed-in profile; -1 (and a trace saying `what` cannot be done)
// without one.
int64_t SocialProfileId(const char* what)
{
    Corvex::NetworkManagerInternal* manager = SocialManager();
    Corvex::LocalProfileInfo local;
    // The order matters: the null test must come first because both later calls go through the
    // manager, and the last one fills `local`.
    if (manager == nullptr || !manager->GetAccountInterface().IsLoggedIn() ||
        !manager->GetAccountInterface().GetLocalProfile(local)) {
        dbTracef("SFE -- Online: no profile selected: %s", what);
        return -1;
    }
    // The functions below only compare this with 0, as their proof that the manager exists and a
    // profile is signed in.
    return local.profile.profileId;
}

// A name another player chose, fit for a trace line.
std::string SocialName(const Corvex::WideString& name)
{
    const Corvex::NarrowString text = Corvex::LoggableProfileName(name);
    return std::string(text.c_str(), text.Length());
}

// A null name becomes empty text, so a script call without a name still makes its request, and the
// trace lines can print the converted name.
Corvex::WideString SocialWide(const char* utf8)
{
    Corvex::WideString wide;
    Corvex::NarrowString(utf8 != nullptr ? utf8 : "").ToWide(wide);
    return wide;
}

// The results of the relationship and clan requests, by request ID.
class SocialAnswers final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& event) override
    {
        // A failed dynamic_cast gives null, so an event of another type adds nothing. The six
        // event types share no base that is used here, hence the generic lambda; each one carries
        // its request ID as info.jobId.
        auto take = [&](const auto* e) {
            if (e != nullptr) answers.push_back({e->info.jobId, e->info.result});
        };
        take(dynamic_cast<const Corvex::AddFriendEvent*>(&event));
        take(dynamic_cast<const Corvex::AcceptFriendEvent*>(&event));
        take(dynamic_cast<const Corvex::SetPresenceEvent*>(&event));
        take(dynamic_cast<const Corvex::ClanCreateEvent*>(&event));
        take(dynamic_cast<const Corvex::ClanOfferMembershipEvent*>(&event));
        take(dynamic_cast<const Corvex::ClanAcceptOfferEvent*>(&event));
    }
    // The request's result once answered; false while waiting.
    bool Answered(int32_t request, int32_t& result) const
    {
        // The first answer with the ID wins. `result` is left untouched when there is none, which
        // SocialAwait relies on to keep its -99.
        for (const auto& [id, value] : answers) {
            if (id == request) {
                result = value;
                return true;
            }
        }
        return false;
    }
    // Holds every answer of the six kinds that was heard, in order of arrival, as pairs of request
    // ID and result. OnlineSetPresence reads it directly because it has no ID to look up.
    std::vector<std::pair<int32_t, int32_t>> answers;
};

// Waits for the request's answer; -99 when none came in time, else its result.
int32_t SocialAwait(const SocialAnswers& answers, int32_t request)
{
    // Stays -99 unless Answered overwrites it through the lambda's reference, so the pump's own
    // return value is not needed.
    int32_t result = -99;
    // A negative ID means that no request was started: there is nothing to wait for, and the
    // caller gets the same -99 as after a timeout.
    if (request < 0) return result;
    ScriptedOnline::PumpOnlineUntil(kSocialAnswerPasses, [&] { return answers.Answered(request, result); });
    return result;
}

} // namespace

bool ScriptedFrontEnd2::OnlineAddFriend(const char* name)
{
    if (SocialProfileId("no friend to ask") < 0) return false;
    // Created before the request is made, so that it is there for an answer that comes early;
    // answers are kept, so the lookup may follow later.
    SocialAnswers answers;
    const int32_t result =
        SocialAwait(answers, SocialManager()->GetRelationshipInterface().AddFriend(SocialWide(name)));
    dbTracef("SFE -- Online: asked '%s' to be friends (%d)", SocialName(SocialWide(name)).c_str(), result);
    // True means that the request was answered with 0. It does not wait for the other player to
    // accept.
    return result == 0;
}

bool ScriptedFrontEnd2::OnlineAcceptFriend(int seconds)
{
    // The wait is checked before the profile, so a bad script value is reported even when nobody
    // is signed in.
    if (seconds <= 0) ScriptError("invalid wait (%d)", seconds);
    if (SocialProfileId("no friend request to accept") < 0) return false;
    Corvex::RelationshipInterface& relationships = SocialManager()->GetRelationshipInterface();
    // Outlives the lambda: the list of requests is local to one pass, so the chosen record is
    // copied out here.
    Corvex::RelationshipInfo asking;
    // Widened before the multiplication, since an int would overflow above 2,147,483 seconds. With
    // passes of 100 ms, 5 seconds give 5000 / 100 = 50 passes.
    const bool asked = ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kSocialPassMs, [&] {
        NetworkArray<Corvex::RelationshipInfo> requests;
        relationships.GetRelationshipsByType(Corvex::WorldwideRelationshipService::RT_FriendRequestReceived, requests);
        if (requests.IsEmpty()) return false;
        // Only the first request in the list is accepted; further ones stay for later calls.
        asking = requests[0];
        return true;
    });
    if (!asked) {
        dbTracef("SFE -- Online: no friend request came");
        return false;
    }
    SocialAnswers answers;
    const int32_t result = SocialAwait(answers, relationships.AcceptFriend(asking.profile.profileId));
    dbTracef("SFE -- Online: accepted the friend request of '%s' (%d)", SocialName(asking.profile.alias).c_str(),
             result);
    return result == 0;
}

bool ScriptedFrontEnd2::OnlineSetPresence(int type)
{
    if (SocialProfileId("no presence to set") < 0) return false;
    Corvex::WorldwideRelationshipService& service = SocialManager()->GetRelationshipService();
    SocialAnswers answers;
    // The call reports only whether the presence was taken, not a request ID. A refusal ends here
    // at once, without a trace line.
    if (!service.SetPresence(type)) return false;
    // The presence goes out with the service's next send.
    ScriptedOnline::PumpOnlineUntil(kSocialAnswerPasses, [&] { return !answers.answers.empty(); });
    // Without an ID to match, the first answer collected counts as the one to this presence; -99
    // again stands for none in time.
    const int32_t result = answers.answers.empty() ? -99 : answers.answers[0].second;
    dbTracef("SFE -- Online: presence set to %d (%d)", type, result);
    return result == 0;
}

bool ScriptedFrontEnd2::OnlineAwaitFriendPresence(int type, int seconds)
{
    if (seconds <= 0) ScriptError("invalid wait (%d)", seconds);
    if (SocialProfileId("no friend to watch") < 0) return false;
    Corvex::RelationshipInterface& relationships = SocialManager()->GetRelationshipInterface();
    Corvex::RelationshipInfo seen;
    // The friends are read anew in each pass. A friend who already shows the presence counts too,
    // as no change from another value is required.
    const bool shown = ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kSocialPassMs, [&] {
        NetworkArray<Corvex::RelationshipInfo> friends;
        relationships.GetRelationshipsByType(Corvex::WorldwideRelationshipService::RT_Friend, friends);
        for (const Corvex::RelationshipInfo& record : friends) {
            if (record.presence.presenceType == type) {
                // The first match in list order is kept, only to name the friend in the trace.
                seen = record;
                return true;
            }
        }
        return false;
    });
    if (!shown) {
        dbTracef("SFE -- Online: no friend showed presence %d", type);
        return false;
    }
    dbTracef("SFE -- Online: friend '%s' shows presence %d", SocialName(seen.profile.alias).c_str(), type);
    return true;
}

bool ScriptedFrontEnd2::OnlineCreateClan(const char* name)
{
    if (SocialProfileId("no clan to found") < 0) return false;
    Corvex::ClanInterface& clans = SocialManager()->GetClanInterface();
    SocialAnswers answers;
    const int32_t result = SocialAwait(answers, clans.Create(SocialWide(name), Corvex::WideString(), 0, 0, 0, -1));
    Corvex::ClanInfo clan;
    // Read after the wait, so the trace names the clan as the client now knows it and not the name
    // the script passed.
    clans.GetClanInfo(clan);
    dbTracef("SFE -- Online: founded clan '%s' (%d)", SocialName(clan.name).c_str(), result);
    return result == 0;
}

bool ScriptedFrontEnd2::OnlineInviteToClan(const char* name)
{
    if (SocialProfileId("nobody to invite") < 0) return false;
    SocialAnswers answers;
    // True when the offer itself was answered with 0; the invited player still has to take it up,
    // as OnlineJoinClan does.
    const int32_t result = SocialAwait(answers, SocialManager()->GetClanInterface().OfferMembership(SocialWide(name)));
    dbTracef("SFE -- Online: invited '%s' into the clan (%d)", SocialName(SocialWide(name)).c_str(), result);
    return result == 0;
}

bool ScriptedFrontEnd2::OnlineJoinClan(int seconds)
{
    if (seconds <= 0) ScriptError("invalid wait (%d)", seconds);
    if (SocialProfileId("no clan to join") < 0) return false;
    Corvex::ClanInterface& clans = SocialManager()->GetClanInterface();
    Corvex::ClanOfferInfo offer;
    const bool offered = ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / kSocialPassMs, [&] {
        NetworkArray<Corvex::ClanOfferInfo> offers;
        clans.GetOffers(offers);
        if (offers.IsEmpty()) return false;
        // The first offer is taken whichever clan made it, so a script that needs a certain clan
        // must see to it that no other offer is pending.
        offer = offers[0];
        return true;
    });
    if (!offered) {
        dbTracef("SFE -- Online: no clan offered membership");
        return false;
    }
    SocialAnswers answers;
    const int32_t result = SocialAwait(answers, clans.AcceptOffer(offer.clan.clanID));
    NetworkArray<Corvex::ClanMemberInfo> members;
    // The member list serves the trace line alone; the return value rests on the answer to the
    // accepted offer.
    clans.GetClanMembers(members);
    dbTracef("SFE -- Online: joined clan '%s' with %u members (%d)", SocialName(offer.clan.name).c_str(),
             static_cast<unsigned>(members.Count()), result);
    return result == 0;
}
