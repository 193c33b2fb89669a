// The chat service's person-to-person half: whispers, system whispers and
// the offline mailbox (fetch, read, send, delete, arrivals).
#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideChatService.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

namespace {

// The cast is unchecked, so the instance has to be a NetworkManagerInternal. A null instance stays
// null through it, which is why the callers test the result.
NetworkManagerInternal* OfflineChatManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Fails without a manager, without a local profile, or when that profile's ID is -1; out is then
// left as the caller passed it.
bool OfflineChatLocalProfile(ProfileInfo& out)
{
    NetworkManagerInternal* manager = OfflineChatManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local) || local.profile.profileId == -1)
        return false;
    out = local.profile;
    return true;
}

// A message another player wrote, fit for a widget and a log.
void OfflineChatSanitize(OfflineMessage& message)
{
    message.subject = SanitizeIncomingText(message.subject);
    message.body = SanitizeIncomingText(message.body);
}

// Adds only a name and the profile guard to the shared event job. It has no completion step of its
// own, since a sent whisper changes no cache here.
class WorldwideSendWhisperAsync final : public WorldwideSimpleEventJob<ChatSendWhisperEvent> {
public:
    WorldwideSendWhisperAsync(const ChatSendWhisperEvent::Info& info, const HttpURLBuilder& request)
        : WorldwideSimpleEventJob("WorldwideSendWhisperAsync", WorldwideCallContext::kGuardProfile, info, request)
    {}
};

class WorldwideSendWhispersAsync final : public WorldwideSimpleEventJob<ChatSendSystemWhispersEvent> {
public:
    WorldwideSendWhispersAsync(const ChatSendSystemWhispersEvent::Info& info, const HttpURLBuilder& request)
        : WorldwideSimpleEventJob("WorldwideSendWhispersAsync", WorldwideCallContext::kGuardProfile, info, request)
    {}
};

// Posts "/game/chat/sendOfflineMessage"; on success the attached items
// leave the inventory caches.
class SendOfflineMessageAsync final : public WorldwideSimpleEventJob<ChatSendOfflineMessageEvent> {
public:
    SendOfflineMessageAsync(const ChatSendOfflineMessageEvent::Info& info, const HttpURLBuilder& request,
                            const NetworkArray<ItemAttachment>& attachments)
        : WorldwideSimpleEventJob("SendOfflineMessageAsync", WorldwideCallContext::kGuardProfile, info, request),
          m_attachments(attachments)
    {}

protected:
    // The flag is ignored because the result in the event's info decides what happens.
    bool OnCallComplete(bool success) override
    {
        (void)success;
        ChatSendOfflineMessageEvent::Info& info = m_event.info;
        NetworkManagerInternal* manager = OfflineChatManager();
        // A profile ID of -1 marks a record that names nobody, and such a record must not enter
        // the cache that is keyed by ID.
        if (manager != nullptr && info.profile.profileId != -1) {
            UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), info.profile);
        }
        // SendOfflineMessageInternal starts info.time at 0, so the message shows 0 unless a time
        // has been filled in since.
        info.message.time = static_cast<int64_t>(info.time);
        // Any result other than 0 leaves the items in the inventory, as the server did not accept
        // the message that would have carried them off.
        if (info.result == 0 && manager != nullptr) {
            for (const ItemAttachment& item : m_attachments) manager->GetItemService().RemoveItem(item.itemInstanceID);
        }
        return true;
    }

private:
    // Held by the job because the sender's array is a local that is gone by the time the reply
    // comes in.
    NetworkArray<ItemAttachment> m_attachments;
};

// Posts "/game/chat/deleteOfflineMessage"; keeps the owner of the moment.
class DeleteOfflineMessageAsync final : public WorldwideSimpleEventJob<ChatDeleteOfflineMessageEvent> {
public:
    // The owner is fixed when the request is made. If another player has signed in before the
    // answer arrives, the delete still applies to the mailbox it was meant for.
    DeleteOfflineMessageAsync(int64_t ownerID, int64_t messageID, const HttpURLBuilder& request)
        : WorldwideSimpleEventJob("DeleteOfflineMessageAsync", WorldwideCallContext::kGuardProfile,
                                  ChatDeleteOfflineMessageEvent::Info(), request),
          m_ownerID(ownerID), m_messageID(messageID)
    {}
    int64_t GetMessageID() const { return m_messageID; }

protected:
    bool OnCallComplete(bool success) override
    {
        (void)success;
        // The result is passed on whatever it is; OnOfflineMessageDeleted decides whether the
        // cached message goes.
        if (NetworkManagerInternal* manager = OfflineChatManager()) {
            manager->GetChatService().OnOfflineMessageDeleted(m_ownerID, m_messageID, m_event.info.result);
        }
        return true;
    }

private:
    int64_t m_ownerID;
    int64_t m_messageID;
};

// The mailbox fetch: one call for the entries it was given; the entries'
// messages reach the cache once the item service knows every attached item.
class WorldwideGetOfflineMessagesAsync final : public WorldwideCacheAsyncJob, public CacheAsync {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    // The job takes over the key map, which lists the entries still waiting for an answer.
    // ReadMailboxes shrinks it as owners are answered and hands the rest to FinishEntries.
    WorldwideGetOfflineMessagesAsync(OfflineMessageCache& cache, OwningPtr<CacheKeyMap> keys)
        : WorldwideCacheAsyncJob("GetOfflineMessagesAsync", WorldwideCallContext::kGuardProfile, std::move(keys)),
          CacheAsync("GetOfflineMessagesAsync", cache)
    {}

    // Works as a small state machine: true asks to be run again, false ends the job. Step 0 sends
    // the call, step 1 waits for the reply and reads it, and step 2 waits for the item definitions
    // before the entries are reported.
    bool Run() override
    {
        WorldwideCallContext& call = GetCallContext();
        if (m_step == 0) {
            call.GetRequest().SetPath("/game/chat/getOfflineMessages");
            call.MarkPending();
            m_step = 1;
            return true;
        }
        if (m_step == 1) {
            if (call.IsPending()) return true;
            ReadMailboxes();
            // Moving on here keeps a later pass from reading the reply a second time. The same
            // pass then falls through to the item check, so a mailbox without items finishes at
            // once.
            m_step = 2;
        }
        NetworkManagerInternal* manager = OfflineChatManager();
        // m_items is empty after a failed read or when no items came, so neither case waits.
        // Without a manager there is nothing to wait for either.
        if (manager != nullptr && !m_items.IsEmpty() && !manager->GetItemService().AreItemDefinitionsCached(m_items))
            return true;
        // Reported only now, so that whoever reacts to the update can already look up the attached
        // items. After a failed read m_report is empty and this loop does nothing.
        for (CacheEntry* entry : m_report) GetCache().OnEntryUpdated(entry);
        return false;
    }

private:
    void ReadMailboxes()
    {
        // Read with the call's result beside it, so that the profiles'
        // optional trailing status reads as a status.
        struct MailboxReply : ResultInfo {
            bool ReadJson(JsonStream::ReadStream& stream) { return body.ReadJson(stream); }
            GetOfflineMessagesReply body;
        } record;
        GetOfflineMessagesReply& reply = record.body;
        CacheKeyMap& keys = GetKeys();
        const bool read = ReadReply(record);
        // An unreadable reply and a refusal are handled alike: the entries are finished with the
        // messages they already had, and none is put in m_report.
        if (!read || reply.result != 0) {
            GetCallContext().LogFailure("GetOfflineMessagesAsync");
            GetCache().FinishEntries(keys);
            return;
        }
        NetworkManagerInternal* manager = OfflineChatManager();
        if (manager != nullptr) {
            for (const ProfileInfo& profile : reply.profiles) {
                UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), profile);
            }
            WorldwideItemService& items = manager->GetItemService();
            // Each trade replaces the held one with the same ID. With 7 and 9 held and a new 9 in
            // the reply, the old 9 is erased and the new one appended, leaving 7 and the new 9.
            for (const ItemTrade& trade : reply.trades) {
                NetworkArray<ItemTrade>& held = items.GetPendingTrades();
                for (auto it = held.begin(); it != held.end();) {
                    if (it->tradeID == trade.tradeID) {
                        // The iterator stays put after an erase, because the next element has
                        // moved into its place; advancing it would skip that element.
                        held.Erase(it, it + 1);
                    } else {
                        ++it;
                    }
                }
                held.PushBack(trade);
            }
            // Both item lists are treated the same way. Each item goes to the item service and
            // also into m_items, the list Run waits on.
            for (const NetworkArray<ItemsByProfileIDPair>* list : {&reply.itemsA, &reply.itemsB}) {
                for (const ItemsByProfileIDPair& pair : *list) {
                    for (const ItemInstance& item : pair.items) {
                        items.ApplyItemUpdate(item);
                        m_items.PushBack(item);
                    }
                }
            }
        }
        for (OfflineMailbox& mailbox : reply.mailboxes) {
            const auto found = keys.find(mailbox.ownerID);
            if (found == keys.end()) continue; // not asked for: the server answers for the asked owners
            auto* entry = static_cast<OfflineMessageCache::Entry*>(found->second);
            // The reply holds the whole mailbox, so the old messages go first; otherwise each
            // fetch would add the same messages again.
            entry->messages.Clear();
            for (OfflineMessage& message : mailbox.messages) {
                // Cleaned before it is cached, so the methods that read the mailbox need not do it
                // again.
                OfflineChatSanitize(message);
                entry->messages.PushBack(message);
            }
            m_report.PushBack(entry);
            // An answered entry leaves the map, so FinishEntries below does not touch it and Run
            // reports it later. With owners 10 and 20 asked for and only 10 in the reply, 10 goes
            // to m_report and 20 is finished here. A second mailbox for owner 10 would find no key
            // and be skipped.
            keys.erase(found);
        }
        // Owners the reply did not name keep what they had.
        GetCache().FinishEntries(keys);
    }

    int32_t m_step = 0;
    NetworkArray<ItemInstance> m_items;
    NetworkArray<CacheEntry*> m_report;
};

} // namespace

// ---- whispers -------------------------------------------------------------------

void WorldwideChatService::SendWhisperByName(const WideString& recipientName, const WideString& text)
{
    // An ID of -1 means that only the name is known; SendWhisperInternal then looks the ID up.
    SendWhisperInternal(-1, recipientName, text);
}

void WorldwideChatService::SendWhisperByID(int64_t recipientID, const WideString& text)
{
    SendWhisperInternal(recipientID, WideString(), text);
}

// Fills in whichever of ID and name is missing, then sends both. A whisper that cannot go out is
// dropped without an event, and the caller gets no return value to tell it so.
void WorldwideChatService::SendWhisperInternal(int64_t recipientID, const WideString& recipientName,
                                               const WideString& text)
{
    NetworkManagerInternal* manager = OfflineChatManager();
    if (manager == nullptr) return;
    WorldwideAccountService& account = manager->GetAccountService();
    int64_t id = recipientID;
    WideString name = recipientName;
    // The ID is set back to -1 after a failed lookup, in case the call wrote to it. The whisper
    // still goes out, with the name alone to identify the recipient.
    if (id == -1 && !account.GetProfileIDByName(name, id)) id = -1;
    // The result is not checked: if the name is unknown too, the ID has to be enough.
    if (name.IsEmpty()) account.GetProfileNameByID(id, name);
    const WideString line = PrepareOutgoing(text);
    // Nothing is left to send once the text has been prepared, so no job is started.
    if (line.IsEmpty()) return;
    HttpURLBuilder request;
    request.SetPath("/game/chat/sendWhisper");
    request.SetParamWString("message", line);
    request.SetParamWString("subject", WideString());
    request.SetParamInt64("recipientID", id);
    request.SetParamWString("recipientName", name);
    // The event carries the resolved ID and name and the prepared line, the same values as the
    // request.
    ChatSendWhisperEvent::Info info;
    info.recipientID = id;
    info.recipientName = name;
    info.message = line;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideSendWhisperAsync(info, request)));
}

void WorldwideChatService::SendSystemWhispers(const NetworkArray<int64_t>& recipientIDs, const WideString& subject,
                                              const WideString& text)
{
    NetworkManagerInternal* manager = OfflineChatManager();
    if (manager == nullptr) return;
    // The prefix goes into both the request and the event: a subject of "sale" is sent and
    // reported as "external_sale".
    WideString sentSubject(u"external_");
    sentSubject += subject;
    NetworkArray<int64_t> ids;
    // IDs of -1 name nobody and are left out, so 5, -1, 8 becomes 5, 8. If none remain the call is
    // abandoned before any text is prepared.
    for (int64_t id : recipientIDs) {
        if (id != -1) ids.PushBack(id);
    }
    if (ids.IsEmpty()) return;
    const WideString line = PrepareOutgoing(text);
    if (line.IsEmpty()) return;
    HttpURLBuilder request;
    request.SetPath("/game/chat/sendWhispers");
    request.SetParamWString("message", line);
    request.SetParamWString("subject", sentSubject);
    request.SetParamInt64Array("recipientIDs", ids);
    ChatSendSystemWhispersEvent::Info info;
    info.recipients = ids;
    info.subject = sentSubject;
    info.message = text;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideSendWhispersAsync(info, request)));
}

// ---- the mailbox --------------------------------------------------------------------

OwningPtr<AsyncJob> WorldwideChatService::CreateGetOfflineMessagesJob(OwningPtr<CacheKeyMap> keys)
{
    // A null job tells the caller that there is nothing to fetch. Otherwise the new job becomes
    // the owner of the keys.
    if (!keys || keys->empty()) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetOfflineMessagesAsync(m_offlineMessageCache, std::move(keys)));
}

void WorldwideChatService::RequestOfflineMessages(int64_t profileId)
{
    // Kept only: the mailbox is fetched when the game first reads it.
    m_offlineMessageRequests.push_back(profileId);
}

// Brings a message up to date with what the caches know now: the sender's profile and the state of
// an attached trade. A tradeID of -1 means that no trade is attached.
void WorldwideChatService::RefreshMessage(OfflineMessage& message) const
{
    NetworkManagerInternal* manager = OfflineChatManager();
    if (manager == nullptr) return;
    manager->GetAccountService().LookupCachedProfile(message.sender);
    if (message.itemTrade.tradeID == -1) return;
    // The ID is saved first because Clear wipes it. If the trade is no longer pending, the loop
    // finds nothing and the message is left with a cleared trade rather than an outdated one.
    const int64_t tradeID = message.itemTrade.tradeID;
    message.itemTrade.Clear();
    for (const ItemTrade& trade : manager->GetItemService().GetPendingTrades()) {
        if (trade.tradeID != tradeID) continue;
        message.itemTrade = trade;
        break;
    }
}

// False means that nobody is signed in or that the mailbox has not been fetched yet. An empty list
// with true is therefore a mailbox that holds no messages, not a failure.
bool WorldwideChatService::GetOfflineMessages(NetworkArray<OfflineMessage>& out)
{
    out.Clear();
    ProfileInfo local;
    if (!OfflineChatLocalProfile(local)) return false;
    const auto* entry = static_cast<const OfflineMessageCache::Entry*>(m_offlineMessageCache.GetEntry(local.profileId));
    for (const OfflineMessage& message : entry->messages) {
        // The refresh is done on a copy, so the cached message stays as it was received and each
        // read picks up the current profile and trade.
        OfflineMessage copy = message;
        RefreshMessage(copy);
        out.PushBack(copy);
    }
    return entry->state != CacheEntry::kNotFetched;
}

// True says only that the mailbox has been fetched, not that the message was found. For an unknown
// ID out stays cleared, so the caller has to check the ID in it.
bool WorldwideChatService::GetOfflineMessage(int64_t offlineMessageID, OfflineMessage& out)
{
    out.Clear();
    ProfileInfo local;
    if (!OfflineChatLocalProfile(local)) return false;
    const auto* entry = static_cast<const OfflineMessageCache::Entry*>(m_offlineMessageCache.GetEntry(local.profileId));
    for (const OfflineMessage& message : entry->messages) {
        if (message.offlineMessageID != offlineMessageID) continue;
        out = message;
        RefreshMessage(out);
        break;
    }
    return entry->state != CacheEntry::kNotFetched;
}

// Refreshes the caller's own array in place before handing it to the listeners, so the caller sees
// the updated senders and trades too.
void WorldwideChatService::PostOfflineMessages(NetworkArray<OfflineMessage>& messages)
{
    for (OfflineMessage& message : messages) RefreshMessage(message);
    ChatGetOfflineMessagesEvent::Info info;
    info.result = 0;
    info.messages = messages;
    Dispatch(ChatGetOfflineMessagesEvent(info));
}

int32_t WorldwideChatService::SendOfflineMessageByName(const WideString& recipientName, const WideString& subject,
                                                       const WideString& body,
                                                       const NetworkArray<ItemAttachment>* attachments)
{
    return SendOfflineMessageInternal(-1, recipientName, subject, body, attachments);
}

int32_t WorldwideChatService::SendOfflineMessageByID(int64_t recipientID, const WideString& subject,
                                                     const WideString& body,
                                                     const NetworkArray<ItemAttachment>* attachments)
{
    return SendOfflineMessageInternal(recipientID, WideString(), subject, body, attachments);
}

// Returns -1 with no event when there is no manager. Without a local profile it posts an event
// with result 3 instead, so listeners hear of that refusal the same way as of a server's answer.
int32_t WorldwideChatService::SendOfflineMessageInternal(int64_t recipientID, const WideString& recipientName,
                                                         const WideString& subject, const WideString& body,
                                                         const NetworkArray<ItemAttachment>* attachments)
{
    NetworkManagerInternal* manager = OfflineChatManager();
    if (manager == nullptr) return -1;
    ProfileInfo local;
    if (!OfflineChatLocalProfile(local)) {
        ChatSendOfflineMessageEvent::Info refused;
        refused.result = 3;
        return PostResultEvent<ChatSendOfflineMessageEvent>(
            manager->GetCallDriver(), "Corvex::WorldwideChatService::SendOfflineMessageInternal", refused);
    }
    HttpURLBuilder request;
    request.SetPath("/game/chat/sendOfflineMessage");
    // Only the half that is known is sent. Unlike a whisper, the name is not turned into an ID
    // here.
    if (recipientID != -1) request.SetParamInt64("recipientID", recipientID);
    if (!recipientName.IsEmpty()) request.SetParamWString("recipientName", recipientName);
    request.SetParamWString("subject", subject);
    request.SetParamWString("body", body);
    NetworkArray<ItemAttachment> attached;
    // A null pointer means no attachments; both arrays below are then sent empty.
    if (attachments != nullptr) attached = *attachments;
    // The two arrays run in parallel, so the same index must mean the same item. Item 501 with 1
    // charge and item 502 with 3 give itemIDs 501, 502 and itemCharges 1, 3.
    NetworkArray<int64_t> itemIDs;
    NetworkArray<int64_t> charges;
    for (const ItemAttachment& item : attached) {
        // Whole: an item instance's ID is 64 bits, and its low half alone
        // could name another player's item.
        itemIDs.PushBack(item.itemInstanceID);
        charges.PushBack(item.charges);
    }
    request.SetParamInt64Array("itemIDs", itemIDs);
    request.SetParamInt64Array("itemCharges", charges);

    ChatSendOfflineMessageEvent::Info info;
    info.message.recipientID = local.profileId;
    info.message.sender.profileId = recipientID;
    // The lookup works from the profile ID set just above. Without an ID, or when the profile is
    // not cached, the half-filled record is reset so that it does not pass for a real one.
    if (recipientID == -1 || !manager->GetAccountService().LookupCachedProfile(info.message.sender)) {
        RecordForms::ResetProfile(info.message.sender);
    }
    info.message.subject = subject;
    info.message.body = body;
    info.profile = local;
    info.time = 0;
    return manager->GetCallDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new SendOfflineMessageAsync(info, request, attached)));
}

// Returns -1 without a manager or a local profile, and also when a delete of the same message is
// still running, so that a repeated click sends one request.
int32_t WorldwideChatService::DeleteOfflineMessage(int64_t offlineMessageID)
{
    NetworkManagerInternal* manager = OfflineChatManager();
    ProfileInfo local;
    if (manager == nullptr || !OfflineChatLocalProfile(local)) return -1;
    NetworkArray<AsyncJob*> jobs;
    // Jobs are found by name, so this string has to match the one the DeleteOfflineMessageAsync
    // constructor passes on. If they differ, the duplicate check finds nothing.
    manager->GetCallDriver().GetJobs(jobs, "DeleteOfflineMessageAsync", false);
    for (AsyncJob* job : jobs) {
        auto* running = dynamic_cast<DeleteOfflineMessageAsync*>(job);
        if (running != nullptr && running->GetMessageID() == offlineMessageID) return -1;
    }
    HttpURLBuilder request;
    request.SetPath("/game/chat/deleteOfflineMessage");
    request.SetParamInt64("messageID", offlineMessageID);
    return manager->GetCallDriver().AddOwnedJob(
        OwningPtr<AsyncJob>(new DeleteOfflineMessageAsync(local.profileId, offlineMessageID, request)));
}

void WorldwideChatService::OnOfflineMessageDeleted(int64_t ownerID, int64_t offlineMessageID, int32_t result)
{
    // Only a delete the server took removes the message: one it refused, or
    // whose answer never came, is still in the mailbox on the server.
    if (result != 0) return;
    OfflineMessage removed;
    // With false as its last argument FindMessage takes the message out of the cache. The copy it
    // hands back is not needed here.
    m_offlineMessageCache.FindMessage(ownerID, offlineMessageID, removed, false);
}

void WorldwideChatService::OnOfflineMessageReceived(const OfflineMessage& message)
{
    // The argument is const, so the cleaning and the sender lookup are done on a copy, which is
    // then both cached and announced.
    OfflineMessage copy = message;
    OfflineChatSanitize(copy);
    NetworkManagerInternal* manager = OfflineChatManager();
    if (manager == nullptr || !manager->GetAccountService().LookupCachedProfile(copy.sender)) {
        RecordForms::ResetProfile(copy.sender);
    }
    OfflineMessage replaced;
    // Removes every cached copy with this ID before the new one is added, so a message announced
    // twice is listed once. The loop ends because each successful call takes one message out.
    while (m_offlineMessageCache.FindMessage(copy.recipientID, copy.offlineMessageID, replaced, false)) {}
    m_offlineMessageCache.AddMessage(copy);
    // The trade is refreshed after caching, so the cache keeps the message as it arrived while the
    // listeners get the trade's current state.
    if (copy.itemTrade.tradeID != -1) RefreshMessage(copy);
    Dispatch(ChatReceiveOfflineMessageNotifyEvent(copy));
}

} // namespace Corvex
