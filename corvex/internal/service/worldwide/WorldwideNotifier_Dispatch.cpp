// The notification channel's dispatch: each kind, by its name, to its
// handler, with what the handler takes built from the message.
#include <cstring>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NotificationEvents.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

namespace Corvex {

namespace {

// A trade and its items as the item service takes them: each item on the
// side of the profile that offers it, every item in one list and their
// definitions in another.
void BuildTrade(const ItemTradeDetails& details, ItemTrade& trade, NetworkArray<ItemInstance>& items,
                NetworkArray<int32_t>& definitionIDs)
{
    // The copy comes first because the loop compares against the trade's two profile IDs and
    // appends to its two sides; assigning afterwards would wipe the items just placed.
    trade = details.trade;
    for (const ItemsByProfileIDPair& pair : details.items) {
        // With firstProfileID 10 and secondProfileID 20, a pair for 20 goes to secondItems. A pair
        // for 30 gets a null side, so its items reach only the flat list. If both IDs were equal,
        // the first side would take everything.
        NetworkArray<ItemInstance>* side = pair.profileId == trade.firstProfileID    ? &trade.firstItems
                                           : pair.profileId == trade.secondProfileID ? &trade.secondItems
                                                                                     : nullptr;
        for (const ItemInstance& item : pair.items) {
            if (side != nullptr) side->PushBack(item);
            // One definition ID is added for each item in the same step, so items[i] and
            // definitionIDs[i] belong together when both arrays start empty. Repeated definition
            // IDs are kept; dropping duplicates here would break that pairing.
            items.PushBack(item);
            definitionIDs.PushBack(item.definition.definitionId);
        }
    }
}

// Sets the type and text alone; whatever else PresenceInfo holds stays as constructed.
PresenceInfo MakePresence(int32_t type, const WideString& text)
{
    PresenceInfo presence;
    presence.presenceType = type;
    presence.presenceText = text;
    return presence;
}

// The game's result as the statistics update takes it. Teams and races
// are compared and kept whole: the service numbers them past 255.
void BuildWinLoss(const Notifications::GameResultNotificationMessage& message, NotificationHandlers& handlers,
                  LeaderboardWinLossEvent& event)
{
    event.info.value64 = message.value;
    // Only the low byte of the first result's code is kept, so 258 becomes 2. With no results the
    // field keeps its initial value, and the test also guards the index.
    if (!message.results.IsEmpty()) event.info.value32 = message.results[0].code & 0xff;
    event.info.items = message.items;
    event.info.text = message.text;
    // The definitions are filled into the event's own copy of the items, since the message is
    // const. The loops need non-const references, or the definitions would be written to
    // temporaries.
    for (ItemsByProfileIDPair& pair : event.info.items) {
        for (ItemInstance& item : pair.items) handlers.GetItemDefinition(item);
    }
    for (const Notifications::GameResultNotificationMessage::Info& result : message.results) {
        LeaderboardWinLossEvent::PlayerWinLossInfo player;
        player.profileID = result.profileID;
        player.alias = handlers.LookupProfileName(result.profileID);
        player.value32 = result.race;
        // Each result carries its own winning team, so the outcome is decided per player. Team 300
        // against winning team 44 is a loss here; cut to a byte, both would be 44 and it would
        // count as a win.
        const bool won = result.team == result.winningTeam;
        player.outcome = won ? 0 : 1;
        player.outcomeText = won ? "Win" : "Loss";
        // The first stats entry whose firstValue equals the result's match type is taken, and the
        // search stops there. With no such entry the player's stats stay as constructed.
        for (const MatchStats& stats : message.stats) {
            if (stats.firstValue == static_cast<int64_t>(result.matchType)) {
                player.stats = stats;
                break;
            }
        }
        // The first tuple with the player's ID decides, and of its presences only the first is
        // used. The break is reached even when that tuple has no presences, so a later tuple with
        // the same ID is not consulted.
        for (const WWPresenceLocalizedTuple& tuple : message.presences) {
            if (tuple.id != result.profileID) continue;
            if (!tuple.presences.IsEmpty()) {
                player.pair.id = tuple.presences[0].presenceType;
                player.pair.text = tuple.presences[0].presenceText;
            } else {
                player.pair.id = 0;
                player.pair.text.Clear();
            }
            break;
        }
        player.values = result.values;
        // The player is built afresh on each pass, so a value left unset for one result cannot
        // carry over from the one before. Players keep the order of the results.
        event.info.players.PushBack(player);
    }
}

// Gives the message as Kind when the holder's name is exactly Kind::kName, else null. The cast is
// unchecked: whoever fills the holder must pair each name with a message of that very type,
// because nothing here would notice a mismatch.
template <typename Kind>
const Kind* As(const WorldwideNotificationHolder& holder)
{
    return std::strcmp(holder.name.c_str(), Kind::kName) == 0 ? static_cast<const Kind*>(holder.message.get())
                                                              : nullptr;
}

} // namespace

// The kinds are tried one after another by exact, case-sensitive name, and each branch returns
// once it has run. The method returns nothing and leaves the processed and skipped counters alone.
// A new kind needs its own branch before the final log line.
void WorldwideNotifier::ProcessNotification(int64_t profileID, const WorldwideNotificationHolder& holder)
{
    NotificationHandlers& h = Handlers();
    // As gives null for a missing message as well as for another name, so this is settled first;
    // below, a null from As means only that the name differs.
    if (!holder.message) {
        NetworkLog("ProcessNotification - Notification not handled [%s]", holder.name.c_str());
        return;
    }
    if (const auto* m = As<Notifications::PersonalChatMessage>(holder)) {
        ChatMessage chat;
        chat.sender = m->sender;
        chat.text = m->message;
        chat.subject = m->subject;
        h.OnPersonalChatMessage(chat);
        return;
    }
    if (const auto* m = As<Notifications::PresenceMessage>(holder)) {
        h.OnPresenceMessage(profileID, m->profile.profileId, MakePresence(m->presenceID, m->presenceText));
        return;
    }
    if (const auto* m = As<Notifications::ChannelChatMessage>(holder)) {
        // The message names its sender by ID alone, so the full profile comes from the channel's
        // member list. If the channel is not joined, or the sender is not in the list, nothing is
        // handed on and nothing is logged.
        NetworkArray<ProfileInfo> members;
        h.GetChannelMembers(m->chatroomID, members);
        for (const ProfileInfo& member : members) {
            if (member.profileId != m->senderID) continue;
            ChatMessage chat;
            chat.sender = member;
            chat.text = m->message;
            chat.chatroomID = m->chatroomID;
            h.OnChannelChatMessage(chat);
        }
        return;
    }
    if (const auto* m = As<Notifications::ChannelLeaveMessage>(holder)) {
        h.OnUserLeftChannel(m->profile, m->chatroomID);
        return;
    }
    if (const auto* m = As<Notifications::ChannelJoinMessage>(holder)) {
        h.OnUserJoinedChannel(m->profile, m->chatroomID);
        return;
    }
    if (const auto* m = As<Notifications::OfflineMessageMessage>(holder)) {
        OfflineMessage offline;
        offline.offlineMessageID = m->offlineMessageID;
        offline.recipientID = m->recipientID;
        offline.sender = m->sender;
        offline.data = m->data;
        offline.subject = m->subject;
        offline.body = m->body;
        offline.time = m->time;
        // The sender goes to the caches before the message is handed over, whether or not it
        // carries a trade.
        h.UpdateProfileCaches(m->sender);
        ItemTrade trade;
        NetworkArray<ItemInstance> items;
        // A trade ID of -1 means the message has no trade. The handler is still called then, with
        // the trade and the item list as constructed.
        if (m->itemTrade.trade.tradeID != -1) {
            NetworkArray<int32_t> definitionIDs;
            BuildTrade(m->itemTrade, trade, items, definitionIDs);
            // Copied only after BuildTrade has filled both sides, so the message's trade holds the
            // items too.
            offline.itemTrade = trade;
        }
        h.OnOfflineMessageAttachments(offline, trade, items);
        return;
    }
    if (const auto* m = As<Notifications::MatchHostedMessage>(holder)) {
        h.OnMatchHosted(profileID, m->advertisement);
        return;
    }
    if (const auto* m = As<Notifications::MatchStartMessage>(holder)) {
        AdvertisementMatchStartNotifyEvent event;
        event.info.result = 0;
        event.info.connections = m->connections;
        event.info.races = m->races;
        event.info.value = m->value;
        event.info.items = m->items;
        // The event lives only until this branch returns and is passed by reference, so a handler
        // that delivers it later must copy it.
        h.PostEvent(event);
        return;
    }
    if (const auto* m = As<Notifications::ProfileStatusMessage>(holder)) {
        // The -1 is never handed on: "disconnect" sets 0, "connect" sets 1, and any other status
        // returns without a call. Only "connect" refreshes the profile caches.
        int32_t presenceType = -1;
        if (m->status == u"disconnect") {
            presenceType = 0;
        } else if (m->status == u"connect") {
            h.UpdateProfileCaches(m->profile);
            presenceType = 1;
        } else {
            return;
        }
        // The message's text travels as its own argument while the presence text stays empty. Any
        // nonzero flag gives relationship type 9, and zero gives 3.
        h.OnPresenceReceived(profileID, m->profile.profileId, MakePresence(presenceType, WideString()), m->value,
                             m->text, m->flag != 0 ? 9 : 3);
        return;
    }
    if (const auto* m = As<Notifications::SessionStatusMessage>(holder)) {
        // Status 1 counts whatever profile it names, while status 0 counts only when its profile
        // is the one this notification came for. Both become kind 0.
        if (m->status == 1 || (m->status == 0 && m->profileID == profileID)) {
            h.OnSessionStatus(0, WideString(), 0);
        } else if (m->status == 2) {
            // A code of -1 stands for no code: the text then goes out as kind 1 with code 0. With
            // code 5 it goes out as kind 2 with 5. Statuses other than 0, 1 and 2 are dropped
            // silently.
            if (m->code != -1) {
                h.OnSessionStatus(2, m->text, m->code);
            } else {
                h.OnSessionStatus(1, m->text, 0);
            }
        }
        return;
    }
    if (const auto* m = As<Notifications::ExtendInvitationMessage>(holder)) {
        // The invitation handler receives only the inviter's ID, so this call is the one place
        // where the rest of the inviter's profile is passed on.
        h.UpdateProfileCaches(m->profile);
        h.OnExtendInvitationNotification(m->invitationType, m->profile.profileId, m->gatheringID, m->gatheringPassword);
        return;
    }
    if (const auto* m = As<Notifications::CancelInvitationMessage>(holder)) {
        h.OnCancelInvitationNotification(m->invitationType, m->profile.profileId);
        return;
    }
    if (const auto* m = As<Notifications::ReplyInvitationMessage>(holder)) {
        h.OnReplyToInvitationNotification(m->invitationType, m->profile.profileId, m->invitationReply);
        return;
    }
    if (const auto* m = As<Notifications::FriendRejectMessage>(holder)) {
        h.UpdateProfileCaches(m->profile);
        h.OnFriendRejectReceived(profileID, m->profile);
        return;
    }
    if (const auto* m = As<Notifications::FriendClearMessage>(holder)) {
        h.UpdateProfileCaches(m->profile);
        h.OnFriendClearReceived(profileID, m->profile);
        return;
    }
    if (const auto* m = As<Notifications::IgnoreMessage>(holder)) {
        h.UpdateProfileCaches(m->profile);
        h.OnIgnoreReceived(profileID, m->profile);
        return;
    }
    if (const auto* m = As<Notifications::FriendAcceptMessage>(holder)) {
        h.UpdateProfileCaches(m->profile);
        h.OnFriendAcceptReceived(profileID, m->profile, MakePresence(m->presenceID, m->presenceText));
        return;
    }
    if (const auto* m = As<Notifications::FriendRequestMessage>(holder)) {
        h.UpdateProfileCaches(m->profile);
        h.OnFriendRequestReceived(profileID, m->profile);
        return;
    }
    if (const auto* m = As<Notifications::AvatarCategoryMessage>(holder)) {
        // Zero adds the category; any other value removes it.
        if (m->remove == 0) {
            h.AddAvatarCategory(m->avatarCategoryID, m->profileID);
        } else {
            h.RemoveAvatarCategory(m->avatarCategoryID, m->profileID);
        }
        return;
    }
    if (const auto* m = As<Notifications::AvatarUpdateMessage>(holder)) {
        h.UpdateProfileCaches(m->profile);
        return;
    }
    if (const auto* m = As<Notifications::AvatarDeletedMessage>(holder)) {
        // The caches are told first, with both the ID and the name, and only then is the deletion
        // announced.
        h.RemoveProfileFromCaches(m->profile.profileId, m->profile.alias);
        h.OnProfileDeleted(m->profile.profileId);
        return;
    }
    if (const auto* m = As<Notifications::ItemLocationMessage>(holder)) {
        h.OnItemLocation(profileID, m->location);
        return;
    }
    if (const auto* m = As<Notifications::ItemInstanceMessage>(holder)) {
        h.OnItemInstance(m->item);
        return;
    }
    if (const auto* m = As<Notifications::ItemTradeMessage>(holder)) {
        // JSON inside the string, read on its own (no optional trailing
        // fields); what read before a failure is still handed on.
        ItemTradeDetails details;
        JsonStream::ReadStream stream(m->tradeText.c_str(), static_cast<uint32_t>(m->tradeText.Length()), false);
        // A failed read is logged but does not return: the trade is built from whatever details
        // holds by then, and OnTradeItems is called even if that is no items at all. Unlike the
        // offline message, a trade ID of -1 is not tested here.
        if (!details.ReadJson(stream, true)) {
            const NarrowString shown = LoggableText(m->tradeText, 0, kLoggedMessageChars, false);
            NetworkLog("Error: Unable to process string: %s", shown.c_str());
        }
        ItemTrade trade;
        NetworkArray<ItemInstance> items;
        NetworkArray<int32_t> definitionIDs;
        BuildTrade(details, trade, items, definitionIDs);
        h.OnTradeItems(trade, items, definitionIDs);
        return;
    }
    if (const auto* m = As<Notifications::AccountBalanceMessage>(holder)) {
        AccountBalance balance;
        balance.value = m->balanceValue1;
        balance.kind = m->balanceValue2;
        balance.thirdValue = m->balanceValue3;
        balance.fourthValue = m->balanceValue4;
        balance.firstAmount = m->balanceFloat1;
        balance.secondAmount = m->balanceFloat2;
        h.OnAccountBalance(profileID, balance);
        return;
    }
    if (const auto* m = As<Notifications::ExtensionMessage>(holder)) {
        ExtensionMessageEvent event;
        event.code = m->code;
        event.data = m->data;
        h.PostEvent(event);
        return;
    }
    if (const auto* m = As<Notifications::GameResultNotificationMessage>(holder)) {
        NetworkLog("%s - GameResultNotificationMessage", ".\\internal\\service\\worldwide\\WorldwideNotifier");
        LeaderboardWinLossEvent event;
        // The handlers are passed along because building the event calls back into them for item
        // definitions and player names, so those calls all come before OnStatsUpdate.
        BuildWinLoss(*m, h, event);
        h.OnStatsUpdate(event);
        return;
    }
    if (const auto* m = As<Notifications::AutomatchStartPollingMessage>(holder)) {
        h.OnStartPollingNotification(m->partySessionID, m->automatchID);
        return;
    }
    if (const auto* m = As<Notifications::AutomatchStopPollingMessage>(holder)) {
        h.OnStopPollingNotification(m->partySessionID, m->automatchID);
        return;
    }
    if (const auto* m = As<Notifications::AutomatchGameMessage>(holder)) {
        // The host's ID alone picks the role: exactly one of the two handlers is called, with the
        // same message.
        if (h.IsLocalProfile(m->hostProfileID)) {
            h.OnHostAutomatch(*m);
        } else {
            h.OnJoinAutomatch(*m);
        }
        return;
    }
    if (const auto* m = As<Notifications::ClanInviteUpdateMessage>(holder)) {
        ClanOfferInfo offer;
        offer.recipientID = m->offerID;
        offer.sender = m->profile;
        offer.clan = m->clan;
        // Status 0 is reported as a new or changed offer and any other status as an answered one,
        // so 3 gives kind 2. Kind 1, removed, is sent only by the member update below.
        h.OnOfferUpdate(offer, m->status == 0 ? 0 : 2);
        return;
    }
    if (const auto* m = As<Notifications::ClanChatMessage>(holder)) {
        h.OnClanText(m->sender, m->clanID, m->message);
        return;
    }
    if (const auto* m = As<Notifications::ClanMemberUpdateMessage>(holder)) {
        // If member 42 joins clan 7 with status 0, an offer holding just recipient 42 and clan 7
        // goes out as removed, and then the member update follows. Other updates skip the offer
        // and go straight to OnMemberUpdate.
        if (m->updateType == 1 && m->member.status == 0) {
            // A member who joined took up an offer: that offer is gone.
            ClanOfferInfo offer;
            offer.recipientID = m->member.profile.profileId; // offers are filed by their recipient
            offer.clan.clanID = m->clanID;
            h.OnOfferUpdate(offer, 1);
        }
        h.OnMemberUpdate(m->updateType, m->clanID, m->member, m->presence);
        return;
    }
    if (const auto* m = As<Notifications::ClanRemoveMessage>(holder)) {
        // Here the notification's own profile ID goes last, after the profile named in the
        // message; the two may differ.
        h.OnClanRemove(m->clan, m->profile, profileID);
        return;
    }
    if (const auto* m = As<Notifications::OutdatedVersionMessage>(holder)) {
        h.OnOutdatedVersion(m->text, m->value);
        return;
    }
    // Reached when a message is present but its name matches none of the kinds above. Only the
    // name is logged, not the content.
    NetworkLog("ProcessNotification - Notification not handled [%s]", holder.name.c_str());
}

} // namespace Corvex
