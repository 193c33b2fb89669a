// The notification handlers: the defaults that drop what no service takes
// yet, and the program's, which hand each kind to the network manager's
// service that owns it.
#include <set>
#include <string>

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

namespace Corvex {

namespace {

// IDs and values joined by spaces: what a dropped notification carried,
// never a text.
template <typename... Values>
std::string Describe(Values... values)
{
    // The fold runs over the comma operator, so the values are appended strictly left to right.
    // The separator is empty only while the text is, so Describe(7, 42) gives "7", then "7 42".
    // The arguments must be numbers std::to_string takes; a string would not compile, which keeps
    // chat text and passwords out.
    std::string text;
    ((text += (text.empty() ? "" : " ") + std::to_string(values)), ...);
    return text;
}

// Null when there is no network manager, since a static_cast of null stays null; every handler
// below that uses it tests for that. The downcast has no runtime check, so the instance must
// really be a NetworkManagerInternal.
NetworkManagerInternal* Manager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

} // namespace

// The defaults below that drop something end here. It can be overridden, so one override sees each
// drop with its detail, as the dispatch test's spy does.
void NotificationHandlers::Unhandled(const char* handler, const std::string& detail)
{
    (void)detail;
    // Main thread only; one line per handler for the program's life.
    static std::set<std::string> reported;
    // insert() reports true only the first time a name goes in. The set is keyed by handler name
    // alone, so a second drop from the same handler stays silent even when its IDs differ.
    if (!reported.insert(handler).second) return;
    NetworkLog("WorldwideNotifier - %s: no service takes this kind yet; its notifications are dropped", handler);
}

void NotificationHandlers::UpdateProfileCaches(const ProfileInfo& profile)
{
    Unhandled("UpdateProfileCaches", Describe(profile.profileId));
}
// The service class below does not override this one, so the default also runs in the program. The
// unnamed string is left out of the description on purpose: Describe takes numbers only.
void NotificationHandlers::RemoveProfileFromCaches(int64_t profileID, const WideString&)
{
    Unhandled("RemoveProfileFromCaches", Describe(profileID));
}
// A question rather than a notification, so nothing is dropped and Unhandled is not called. The
// empty string means that no name is known.
WideString NotificationHandlers::LookupProfileName(int64_t)
{
    return WideString();
}
bool NotificationHandlers::IsLocalProfile(int64_t)
{
    return false;
}
void NotificationHandlers::OnPersonalChatMessage(const ChatMessage& message)
{
    Unhandled("OnPersonalChatMessage", Describe(message.sender.profileId));
}
// The list belongs to the caller and may still hold an earlier answer, so it is emptied rather
// than left alone. An empty list means nobody is known to be in the channel.
void NotificationHandlers::GetChannelMembers(int32_t, NetworkArray<ProfileInfo>& members)
{
    members.Clear();
}
// The channel comes first and the sender second, so a message from 42 in channel 7 is described as
// "7 42". The text itself is not passed on to Unhandled.
void NotificationHandlers::OnChannelChatMessage(const ChatMessage& message)
{
    Unhandled("OnChannelChatMessage", Describe(message.chatroomID, message.sender.profileId));
}
void NotificationHandlers::OnUserLeftChannel(const ProfileInfo& profile, int32_t chatroomID)
{
    Unhandled("OnUserLeftChannel", Describe(profile.profileId, chatroomID));
}
void NotificationHandlers::OnUserJoinedChannel(const ProfileInfo& profile, int32_t chatroomID)
{
    Unhandled("OnUserJoinedChannel", Describe(profile.profileId, chatroomID));
}
void NotificationHandlers::OnPresenceMessage(int64_t profileID, int64_t otherID, const PresenceInfo& presence)
{
    Unhandled("OnPresenceMessage", Describe(profileID, otherID, presence.presenceType));
}
// Five of the six arguments are described; the unnamed string is not. A friend who connects, with
// no value and relationship type 3, reads "42 42 1 -1 3": receiver, other profile, presence,
// value, relationship.
void NotificationHandlers::OnPresenceReceived(int64_t profileID, int64_t otherID, const PresenceInfo& presence,
                                              int64_t value, const WideString&, int32_t relationshipType)
{
    Unhandled("OnPresenceReceived", Describe(profileID, otherID, presence.presenceType, value, relationshipType));
}
void NotificationHandlers::OnFriendRejectReceived(int64_t profileID, const ProfileInfo& profile)
{
    Unhandled("OnFriendRejectReceived", Describe(profileID, profile.profileId));
}
void NotificationHandlers::OnFriendClearReceived(int64_t profileID, const ProfileInfo& profile)
{
    Unhandled("OnFriendClearReceived", Describe(profileID, profile.profileId));
}
void NotificationHandlers::OnIgnoreReceived(int64_t profileID, const ProfileInfo& profile)
{
    Unhandled("OnIgnoreReceived", Describe(profileID, profile.profileId));
}
void NotificationHandlers::OnFriendAcceptReceived(int64_t profileID, const ProfileInfo& profile,
                                                  const PresenceInfo& presence)
{
    Unhandled("OnFriendAcceptReceived", Describe(profileID, profile.profileId, presence.presenceType));
}
void NotificationHandlers::OnFriendRequestReceived(int64_t profileID, const ProfileInfo& profile)
{
    Unhandled("OnFriendRequestReceived", Describe(profileID, profile.profileId));
}
// Three IDs in the order receiver, advertisement, host. Receiver and host are separate fields and
// may differ.
void NotificationHandlers::OnMatchHosted(int64_t profileID, const WWAdvertisement& advertisement)
{
    Unhandled("OnMatchHosted", Describe(profileID, advertisement.advertisementId, advertisement.hostProfileId));
}
// The party session comes before the automatch here. The automatch service takes the two the other
// way round, which the override below has to allow for.
void NotificationHandlers::OnStartPollingNotification(int64_t partySessionID, int64_t automatchID)
{
    Unhandled("OnStartPollingNotification", Describe(partySessionID, automatchID));
}
void NotificationHandlers::OnStopPollingNotification(int64_t partySessionID, int64_t automatchID)
{
    Unhandled("OnStopPollingNotification", Describe(partySessionID, automatchID));
}
void NotificationHandlers::OnHostAutomatch(const Notifications::AutomatchGameMessage& game)
{
    Unhandled("OnHostAutomatch", Describe(game.hostProfileID, game.matchID, game.searchID));
}
void NotificationHandlers::OnJoinAutomatch(const Notifications::AutomatchGameMessage& game)
{
    Unhandled("OnJoinAutomatch", Describe(game.hostProfileID, game.matchID, game.searchID));
}
// The last parameter is the gathering's password. It is left unnamed here so that it cannot slip
// into the description, and so not into a log either.
void NotificationHandlers::OnExtendInvitationNotification(int32_t invitationType, int64_t inviterID,
                                                          int64_t gatheringID, const WideString&)
{
    Unhandled("OnExtendInvitationNotification", Describe(invitationType, inviterID, gatheringID));
}
void NotificationHandlers::OnCancelInvitationNotification(int32_t invitationType, int64_t profileID)
{
    Unhandled("OnCancelInvitationNotification", Describe(invitationType, profileID));
}
void NotificationHandlers::OnReplyToInvitationNotification(int32_t invitationType, int64_t profileID, int32_t reply)
{
    Unhandled("OnReplyToInvitationNotification", Describe(invitationType, profileID, reply));
}
// Recipient, sender, clan, then kind. An offer to 1099511627776 from 42 with no clan given and
// kind 2 reads "1099511627776 42 -1 2".
void NotificationHandlers::OnOfferUpdate(const ClanOfferInfo& offer, int32_t kind)
{
    Unhandled("OnOfferUpdate", Describe(offer.recipientID, offer.sender.profileId, offer.clan.clanID, kind));
}
void NotificationHandlers::OnClanText(const ProfileInfo& sender, int64_t clanID, const WideString&)
{
    Unhandled("OnClanText", Describe(sender.profileId, clanID));
}
// Only the member's profile ID is taken from the member record. Update type 1 for member 42 of
// clan 9, with no presence sent, reads "1 9 42 -1".
void NotificationHandlers::OnMemberUpdate(int32_t updateType, int64_t clanID, const ClanMemberInfo& member,
                                          const PresenceInfo& presence)
{
    Unhandled("OnMemberUpdate", Describe(updateType, clanID, member.profile.profileId, presence.presenceType));
}
void NotificationHandlers::OnClanRemove(const ClanInfo& clan, const ProfileInfo& profile, int64_t profileID)
{
    Unhandled("OnClanRemove", Describe(clan.clanID, profile.profileId, profileID));
}
void NotificationHandlers::OnSessionStatus(int32_t kind, const WideString&, int32_t code)
{
    Unhandled("OnSessionStatus", Describe(kind, code));
}
void NotificationHandlers::AddAvatarCategory(int32_t categoryID, int64_t profileID)
{
    Unhandled("AddAvatarCategory", Describe(categoryID, profileID));
}
void NotificationHandlers::RemoveAvatarCategory(int32_t categoryID, int64_t profileID)
{
    Unhandled("RemoveAvatarCategory", Describe(categoryID, profileID));
}
void NotificationHandlers::OnOutdatedVersion(const WideString&, int64_t value)
{
    Unhandled("OnOutdatedVersion", Describe(value));
}
// The item array is described by its size, not its contents, so the description stays short
// however many attachments a message has.
void NotificationHandlers::OnOfflineMessageAttachments(const OfflineMessage& message, const ItemTrade& trade,
                                                       const NetworkArray<ItemInstance>& items)
{
    Unhandled("OnOfflineMessageAttachments", Describe(message.offlineMessageID, trade.tradeID, items.Count()));
}
// Also not overridden below, so in the program a deleted profile ends at Unhandled and is reported
// once.
void NotificationHandlers::OnProfileDeleted(int64_t profileID)
{
    Unhandled("OnProfileDeleted", Describe(profileID));
}
// Another default that the program keeps: the location is described by its ID and goes no further.
void NotificationHandlers::OnItemLocation(int64_t profileID, const ItemLocation& location)
{
    Unhandled("OnItemLocation", Describe(profileID, location.locationID));
}
void NotificationHandlers::OnItemInstance(const ItemInstance& item)
{
    Unhandled("OnItemInstance", Describe(item.firstValue64));
}
// Trade ID and item count, so trade 5 without items reads "5 0". The definition IDs are ignored
// here, while the override below passes them on.
void NotificationHandlers::OnTradeItems(const ItemTrade& trade, const NetworkArray<ItemInstance>& items,
                                        const NetworkArray<int32_t>&)
{
    Unhandled("OnTradeItems", Describe(trade.tradeID, items.Count()));
}
void NotificationHandlers::OnAccountBalance(int64_t profileID, const AccountBalance& balance)
{
    Unhandled("OnAccountBalance", Describe(profileID, balance.kind));
}
// Leaves the item exactly as the caller filled it and reports nothing. The service class does not
// override it, so callers in the program must cope with an item whose definition was not
// completed.
void NotificationHandlers::GetItemDefinition(ItemInstance&) {}
// An event has no IDs common to all its types, so its category and code stand in for them.
void NotificationHandlers::PostEvent(const Event& event)
{
    Unhandled("PostEvent", Describe(event.GetCategory(), event.GetCode()));
}
// Only the number of players is described; their results are not.
void NotificationHandlers::OnStatsUpdate(const LeaderboardWinLossEvent& event)
{
    Unhandled("OnStatsUpdate", Describe(event.info.players.Count()));
}
// False tells the caller that nobody took the envelope. In the dispatch test such an envelope is
// counted among the skipped ones.
bool NotificationHandlers::RouteOther(const NarrowString&)
{
    return false;
}

namespace {

// The program's: each kind whose service is built goes to it; the rest
// keep the defaults above until their services land.
class ServiceNotificationHandlers final : public NotificationHandlers {
public:
    void UpdateProfileCaches(const ProfileInfo& profile) override
    {
        // The manager is asked for on each call and never kept, so a handler cannot hold on to one
        // that has gone. Without a manager the notification is dropped silently: Unhandled is not
        // called from these overrides.
        if (auto* manager = Manager()) {
            // The namespace must be spelled out. Inside this class the plain name finds the member
            // function, which takes one argument and hides the free function that takes the cache
            // as well.
            Corvex::UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), profile);
        }
    }
    WideString LookupProfileName(int64_t profileID) override
    {
        auto* manager = Manager();
        // No manager gives the same empty string as the default, so callers need only one test for
        // a missing name.
        return manager != nullptr ? manager->GetAccountService().LookupProfileName(profileID) : WideString();
    }
    bool IsLocalProfile(int64_t profileID) override
    {
        auto* manager = Manager();
        // The && stops at a null manager, so the account service is reached only through a valid
        // pointer and the answer is otherwise false.
        return manager != nullptr && manager->GetAccountService().IsLocalProfileID(profileID);
    }
    void OnSessionStatus(int32_t kind, const WideString& text, int32_t code) override
    {
        // Every status kind goes to this one method, not just one of them; the account service
        // gets kind, text and code and has to tell them apart itself.
        if (auto* manager = Manager()) manager->GetAccountService().OnUsedRemotely(kind, text, code);
    }
    void AddAvatarCategory(int32_t categoryID, int64_t profileID) override
    {
        if (auto* manager = Manager()) manager->GetAccountService().AddAvatarCategory(categoryID, profileID);
    }
    void RemoveAvatarCategory(int32_t categoryID, int64_t profileID) override
    {
        if (auto* manager = Manager()) manager->GetAccountService().RemoveAvatarCategory(categoryID, profileID);
    }
    void OnOutdatedVersion(const WideString& text, int64_t value) override
    {
        auto* manager = Manager();
        if (manager == nullptr) return;
        // The news service keeps the value as its two 32-bit halves, low
        // word first.
        OutdatedVersionMessage message;
        message.text = text;
        // Going through uint64_t keeps the mask and the shift free of sign effects. For
        // 1099511627776, which is 2 to the 40th, the low half is 0 and the high half 256; for -1
        // both halves are -1. A low half of 2147483648 or more turns negative but keeps its bits.
        message.firstValue = static_cast<int32_t>(static_cast<uint64_t>(value) & 0xffffffffu);
        message.secondValue = static_cast<int32_t>(static_cast<uint64_t>(value) >> 32);
        // The manager hands out the news service by its interface, which is cast down unchecked.
        // The object behind it must be a WorldwideNewsService, or this call is undefined.
        static_cast<WorldwideNewsService&>(manager->GetNewsInterface()).OnOutdatedVersion(message);
    }
    void OnItemInstance(const ItemInstance& item) override
    {
        if (auto* manager = Manager()) manager->GetItemService().ApplyItemUpdate(item);
    }
    void OnTradeItems(const ItemTrade& trade, const NetworkArray<ItemInstance>& items,
                      const NetworkArray<int32_t>& definitionIDs) override
    {
        // The definition IDs arrive ready made with a trade. Offline attachments come without
        // them, and their handler builds the list itself.
        if (auto* manager = Manager()) manager->GetItemService().AddTradeItems(trade, items, definitionIDs);
    }
    void OnAccountBalance(int64_t profileID, const AccountBalance& balance) override
    {
        if (auto* manager = Manager()) manager->GetItemService().UpdateAccountBalance(profileID, balance);
    }
    void OnMatchHosted(int64_t profileID, const WWAdvertisement& advertisement) override
    {
        (void)profileID; // the receiver; the record names the host
        auto* manager = Manager();
        if (manager == nullptr) return;
        WorldwideAdvertisementService& service = manager->GetAdvertisementService();
        MatchAdvertisementInfo converted;
        // The conversion fills the record that the next line reads twice, once whole and once for
        // its host ID, so it has to come first. The record is a local and ends with this call.
        service.AdvertisementFromWW(converted, advertisement);
        service.OnMatchHosted(converted, converted.hostProfileId);
    }
    // chat
    void OnPersonalChatMessage(const ChatMessage& message) override
    {
        if (auto* manager = Manager()) manager->GetChatService().OnPersonalChatMessage(message);
    }
    void GetChannelMembers(int32_t chatroomID, NetworkArray<ProfileInfo>& members) override
    {
        // Cleared before the manager is looked up, so that without one the caller gets an empty
        // list and not the members of some earlier channel.
        members.Clear();
        if (auto* manager = Manager()) manager->GetChatService().GetJoinedMembers(chatroomID, members);
    }
    void OnChannelChatMessage(const ChatMessage& message) override
    {
        if (auto* manager = Manager()) manager->GetChatService().OnChannelChatMessage(message);
    }
    void OnUserLeftChannel(const ProfileInfo& profile, int32_t chatroomID) override
    {
        if (auto* manager = Manager()) manager->GetChatService().OnUserLeftChannel(profile, chatroomID);
    }
    void OnUserJoinedChannel(const ProfileInfo& profile, int32_t chatroomID) override
    {
        if (auto* manager = Manager()) manager->GetChatService().OnUserJoinedChannel(profile, chatroomID);
    }
    // The attachments reach the item service first; it hands the message
    // to the chat service once it knows their definitions.
    void OnOfflineMessageAttachments(const OfflineMessage& message, const ItemTrade& trade,
                                     const NetworkArray<ItemInstance>& items) override
    {
        auto* manager = Manager();
        if (manager == nullptr) return;
        NetworkArray<int32_t> definitionIDs;
        // One ID per item in the same order, so entry i of definitionIDs belongs to item i.
        // Repeated definitions are kept, as removing them would break that pairing; no items give
        // an empty list.
        for (const ItemInstance& item : items) definitionIDs.PushBack(item.definition.definitionId);
        manager->GetItemService().AddOfflineMessageAttachments(message, trade, items, definitionIDs);
    }
    // relationships and presence
    void OnPresenceMessage(int64_t profileID, int64_t otherID, const PresenceInfo& presence) override
    {
        if (auto* manager = Manager())
            manager->GetRelationshipService().OnPresenceMessage(profileID, otherID, presence);
    }
    void OnPresenceReceived(int64_t profileID, int64_t otherID, const PresenceInfo& presence, int64_t value,
                            const WideString& text, int32_t relationshipType) override
    {
        // Unlike the default, this passes the text along too. The arguments keep the order in
        // which they came.
        if (auto* manager = Manager())
            manager->GetRelationshipService().OnPresenceReceived(profileID, otherID, presence, value, text,
                                                                 relationshipType);
    }
    void OnFriendRequestReceived(int64_t profileID, const ProfileInfo& profile) override
    {
        // The relationship service is given only the other player's ID, here and in the accept,
        // reject, clear and ignore handlers. The rest of the profile, such as the name, does not
        // travel this way.
        if (auto* manager = Manager())
            manager->GetRelationshipService().OnFriendRequestReceived(profileID, profile.profileId);
    }
    void OnFriendAcceptReceived(int64_t profileID, const ProfileInfo& profile, const PresenceInfo& presence) override
    {
        if (auto* manager = Manager())
            manager->GetRelationshipService().OnFriendAcceptReceived(profileID, profile.profileId, presence);
    }
    void OnFriendRejectReceived(int64_t profileID, const ProfileInfo& profile) override
    {
        if (auto* manager = Manager())
            manager->GetRelationshipService().OnFriendRejectReceived(profileID, profile.profileId);
    }
    void OnFriendClearReceived(int64_t profileID, const ProfileInfo& profile) override
    {
        if (auto* manager = Manager())
            manager->GetRelationshipService().OnFriendClearReceived(profileID, profile.profileId);
    }
    void OnIgnoreReceived(int64_t profileID, const ProfileInfo& profile) override
    {
        if (auto* manager = Manager()) manager->GetRelationshipService().OnIgnoreReceived(profileID, profile.profileId);
    }
    // clans
    void OnOfferUpdate(const ClanOfferInfo& offer, int32_t kind) override
    {
        if (auto* manager = Manager()) manager->GetClanService().OnOfferUpdate(offer, kind);
    }
    void OnClanText(const ProfileInfo& sender, int64_t clanID, const WideString& text) override
    {
        if (auto* manager = Manager()) manager->GetClanService().OnClanText(sender, clanID, text);
    }
    void OnMemberUpdate(int32_t updateType, int64_t clanID, const ClanMemberInfo& member,
                        const PresenceInfo& presence) override
    {
        auto* manager = Manager();
        if (manager == nullptr) return;
        ClanMemberUpdateReceivedEvent::Info prepared;
        // Only 0 to 3 are taken over. Another type, say 4 or -1, leaves kind at the value a fresh
        // Info has, and the update is still handed on.
        if (updateType >= 0 && updateType <= 3) prepared.kind = updateType;
        // Just the ID of the clan is known here, so the other clan fields keep their defaults and
        // the clan service must not read them as news.
        prepared.clan.clanID = clanID;
        prepared.member = member;
        manager->GetClanService().OnMemberUpdate(prepared, presence);
    }
    void OnClanRemove(const ClanInfo& clan, const ProfileInfo& profile, int64_t profileID) override
    {
        if (auto* manager = Manager()) manager->GetClanService().OnClanRemove(clan, profile, profileID);
    }
    // invitations
    void OnStartPollingNotification(int64_t partySessionID, int64_t automatchID) override
    {
        // The two IDs are swapped on purpose: the service takes the automatch first. Both are
        // int64_t, so the compiler would accept either order. Session 9 and automatch 4294967301
        // come in as (9, 4294967301) and leave as (4294967301, 9).
        if (auto* manager = Manager())
            manager->GetAutomatchService().OnStartPollingNotification(automatchID, partySessionID);
    }
    void OnStopPollingNotification(int64_t, int64_t) override
    {
        // The service's stop takes no IDs, so it ends polling whichever session or automatch the
        // notification named.
        if (auto* manager = Manager()) manager->GetAutomatchService().OnStopPollingNotification();
    }
    // The game message names the local settings in another order and
    // carries no host URL: a member joins at once.
    void OnHostAutomatch(const Notifications::AutomatchGameMessage& game) override
    {
        // The host gets the list of players, the match text and both params, but no match ID. The
        // flags go out as B, C, A; as they sit side by side, a changed order would be easy to
        // miss.
        if (auto* manager = Manager())
            manager->GetAutomatchService().OnHostAutomatch(game.profileIDs, game.flagB, game.flagC, game.flagA,
                                                           game.matchText, game.searchID, game.paramA, game.paramB);
    }
    void OnJoinAutomatch(const Notifications::AutomatchGameMessage& game) override
    {
        // A member needs to know whom and what to join, so the host and match IDs lead here,
        // followed by the flags in the same B, C, A order. The fixed string fills the place of the
        // URL.
        if (auto* manager = Manager())
            manager->GetAutomatchService().OnJoinAutomatch(game.hostProfileID, game.matchID, game.flagB, game.flagC,
                                                           game.flagA, WideString(u"wwautomatchurl"), game.searchID);
    }
    void OnExtendInvitationNotification(int32_t invitationType, int64_t inviterID, int64_t gatheringID,
                                        const WideString& gatheringPassword) override
    {
        if (auto* manager = Manager())
            manager->GetInvitationService().OnExtendInvitationNotification(invitationType, inviterID, gatheringID,
                                                                           gatheringPassword);
    }
    void OnCancelInvitationNotification(int32_t invitationType, int64_t profileID) override
    {
        if (auto* manager = Manager())
            manager->GetInvitationService().OnCancelInvitationNotification(invitationType, profileID);
    }
    void OnReplyToInvitationNotification(int32_t invitationType, int64_t profileID, int32_t reply) override
    {
        if (auto* manager = Manager())
            manager->GetInvitationService().OnReplyToInvitationNotification(invitationType, profileID, reply);
    }
    // Needs no manager, since events go straight to the listeners. The Listener:: prefix matters:
    // a bare PostEvent(event) would call this same function again without end.
    void PostEvent(const Event& event) override { Listener::PostEvent(event); }
    void OnStatsUpdate(const LeaderboardWinLossEvent& event) override
    {
        if (auto* manager = Manager()) manager->GetLeaderboardService().OnStatsUpdate(event);
    }
    // The router's answer is returned unchanged, because the caller uses it to learn whether
    // anyone took the envelope.
    bool RouteOther(const NarrowString& envelope) override { return RouteNotificationEnvelope(envelope); }
};

} // namespace

NotificationHandlers& GetServiceNotificationHandlers()
{
    // Built on the first call and shared by all later ones. The object has no fields of its own
    // here, as each call looks up its service afresh. Callers get a reference and must not delete
    // it.
    static ServiceNotificationHandlers handlers;
    return handlers;
}

} // namespace Corvex
