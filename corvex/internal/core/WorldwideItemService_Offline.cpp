// The item service's offline item file: the load at a platform login, the
// capture from the caches, and the save job that has the copy signed and
// written.
#include <utility>

#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/SaveOfflineItemsJob.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/WorldwideItemService.h"

namespace Corvex {

namespace {

NetworkManagerInternal* OfflineManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

bool OfflinePlatformProfileSelected()
{
    NetworkManagerInternal* manager = OfflineManager();
    return manager != nullptr && manager->GetAccountService().IsPlatformUserProfileSelected();
}

// The current platform user's ID; 0 without one.
uint64_t PlatformUserID()
{
    return GetLocalSteamID().ConvertToUint64();
}

const OfflineItemSaveCallback kNoOfflineSave;
const OfflineItemLoadCallback kNoOfflineLoad;

} // namespace

// ---- the key and the callbacks

void WorldwideItemService::SetOfflineItemFileCallbacks(OfflineItemSaveCallback save, OfflineItemLoadCallback load)
{
    m_saveOfflineItems = std::move(save);
    m_loadOfflineItems = std::move(load);
    m_offlineCallbacksGiven = true;
}

const OfflineItemSaveCallback& WorldwideItemService::GetOfflineItemSaveCallback() const
{
    if (m_offlineCallbacksGiven) return m_saveOfflineItems;
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? manager->GetSettings().saveOfflineItems : kNoOfflineSave;
}

const OfflineItemLoadCallback& WorldwideItemService::GetOfflineItemLoadCallback() const
{
    if (m_offlineCallbacksGiven) return m_loadOfflineItems;
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? manager->GetSettings().loadOfflineItems : kNoOfflineLoad;
}

bool WorldwideItemService::SetOfflineItemsPublicKey(const std::string& pem)
{
    m_offlineKeyGiven = true;
    return m_offlineKey.SetPem(pem);
}

const OfflineItemsKey& WorldwideItemService::OfflineKey()
{
    if (m_offlineKeyGiven) return m_offlineKey;
    // Read at each use, so that a key file put in place later counts.
    m_offlineKey.Reset();
    NetworkManager* manager = NetworkManager::Instance();
    const char* path = nullptr;
    if (manager != nullptr && manager->FindOption("-onlineItemKeyFile", &path) && path != nullptr && *path != 0 &&
        !m_offlineKey.LoadFile(path)) {
        NetworkLog("WorldwideItemService - the item signing key \"%s\" is not a 2048-bit RSA public key in PEM form",
                   path);
    }
    return m_offlineKey;
}

bool WorldwideItemService::VerifyOfflineItemsSignature(int32_t version, const NarrowString& signature,
                                                       const NarrowString& signedText)
{
    return OfflineKey().Verify(version, signature, signedText);
}

bool WorldwideItemService::CheckOfflineItemsSignature(const OfflineItems& items)
{
    return VerifyOfflineItemsSignature(items.version, items.signature, OfflineItemsSignedText(items, PlatformUserID()));
}

void WorldwideItemService::AcceptOfflineItems(const OfflineItems& signedCopy)
{
    m_offlineSigned = signedCopy;
    m_offlineMoves.Clear();
}

void WorldwideItemService::WriteOfflineItemsFile(const OfflineItems& items)
{
    (void)items; // the moved copy: the file keeps the signed one and the moves
    const OfflineItemSaveCallback& save = GetOfflineItemSaveCallback();
    if (!save) return;
    NetworkArray<char> bytes;
    if (!WriteOfflineItemFile(m_offlineSigned, m_offlineMoves, bytes)) {
        NetworkLog("WorldwideItemService - the offline items have no file form; the file is left as it was");
        return;
    }
    save(OfflineItemFileName(m_offlineSigned.owner).c_str(), bytes);
}

// ---- load and capture

void WorldwideItemService::LoadOfflineItems()
{
    ++m_offlineItemLoads;
    m_offlineStatus = kOfflineItemsAccepted;
    m_offlineItems.valid = false;
    const OfflineItemLoadCallback& load = GetOfflineItemLoadCallback();
    if (!load) return;
    const uint64_t platformId = PlatformUserID();
    if (((platformId >> 52) & 0xF) == 0) return; // no individual account
    const NetworkArray<char> bytes = load(OfflineItemFileName(platformId).c_str());
    if (bytes.IsEmpty()) return;
    NetworkArray<OfflineMove> moves;
    m_offlineStatus = ReadOfflineItemFile(bytes, platformId, OfflineKey(), m_offlineItems, &moves);
    if (m_offlineStatus != kOfflineItemsAccepted) return;
    // The moves made offline since the copy was signed, made again on it
    // with the offline move's checks; one that no longer fits is dropped.
    AcceptOfflineItems(m_offlineItems);
    for (const OfflineMove& move : moves) {
        ItemInstance* item = nullptr;
        const int32_t result = CheckOfflineMove(move.itemID, move.toLocationID, item);
        if (result != 0) {
            NetworkLog("WorldwideItemService - the offline move of item %lld to location %d is dropped (%d)",
                       static_cast<long long>(move.itemID), move.toLocationID, result);
            continue;
        }
        item->value32 = move.toLocationID;
        bool recorded = false;
        for (const int64_t moved : m_offlineItems.movedItemIDs) recorded = recorded || moved == move.itemID;
        if (!recorded) m_offlineItems.movedItemIDs.PushBack(move.itemID);
        m_offlineMoves.PushBack(move);
    }

    if (!OfflinePlatformProfileSelected()) {
        QueueInventoryEvent(-2, m_offlineItems.instances, m_offlineItems.locations);
        GetItemCategoriesEvent categories;
        categories.info.result = 0;
        categories.info.categories = m_offlineItems.categories;
        if (EventDispatcher* dispatcher = Dispatcher()) dispatcher->Dispatch(categories);
    } else if (!m_offlineItems.movedItemIDs.IsEmpty()) {
        // The server learns of the offline moves as moves of its own: out
        // to location 0, then back to where the player put each item.
        NetworkArray<ItemInstance> moved;
        for (const int64_t id : m_offlineItems.movedItemIDs) {
            for (const ItemInstance& item : m_offlineItems.instances) {
                if (item.firstValue64 != id) continue;
                moved.PushBack(item);
                break;
            }
        }
        const auto send = [&](int64_t itemID, int32_t toLocationID) {
            if (m_offlineMoveSender) {
                m_offlineMoveSender(itemID, toLocationID);
            } else {
                MoveItem(itemID, toLocationID);
            }
        };
        for (const ItemInstance& item : moved) send(item.firstValue64, 0);
        for (const ItemInstance& item : moved) send(item.firstValue64, item.value32);
        m_offlineItems.movedItemIDs.Clear();
    }
    m_offlineItems.valid = true;
}

bool WorldwideItemService::CaptureOfflineItems()
{
    m_offlineItems.valid = false;
    if (!GetInventory(m_offlineItems.instances, m_offlineItems.locations)) return false;
    if (!GetItemCategories(m_offlineItems.categories)) return false;
    // Whatever version was read, the copy is signed in the current form.
    m_offlineItems.version = OfflineItems::kVersion;
    m_offlineItems.owner = PlatformUserID();
    m_offlineItems.definitions.Clear();
    for (const ItemInstance& item : m_offlineItems.instances) m_offlineItems.definitions.PushBack(item.definition);
    m_offlineItems.valid = true;
    return true;
}

void WorldwideItemService::StartSaveOfflineItems()
{
    const OfflineItemSaveCallback& save = GetOfflineItemSaveCallback();
    NetworkManagerInternal* manager = OfflineManager();
    if (!save || manager == nullptr || !OfflinePlatformProfileSelected()) return;
    NetworkArray<AsyncJob*> waiting;
    manager->GetCallDriver().GetJobs(waiting, SaveOfflineItemsJob::kJobName, false);
    if (!waiting.IsEmpty()) return;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new SaveOfflineItemsJob(*this, save)));
}

// ---- the save job

SaveOfflineItemsJob::SaveOfflineItemsJob(WorldwideItemService& items, OfflineItemSaveCallback save)
    : AsyncJob(kJobName), WorldwideAsyncJob(kJobName, WorldwideCallContext::kGuardProfile, GetJobID()),
      m_service(items), m_items(&items.GetOfflineItems()), m_startTime(static_cast<uint32_t>(GetTimeMS())),
      m_save(std::move(save))
{
    GetCallContext().GetRequest().SetPath("/game/item/signItems");
    m_service.CaptureOfflineItems();
}

void SaveOfflineItemsJob::SetDelay(uint32_t milliseconds)
{
    m_startTime = static_cast<uint32_t>(GetTimeMS());
    m_delay = milliseconds;
}

bool SaveOfflineItemsJob::Wait()
{
    // Unsigned: the 32-bit clock may wrap between start and now. A delay of
    // 0 (the shutdown's) is due at once, even within the same millisecond.
    if (m_delay != 0 && static_cast<uint32_t>(GetTimeMS()) - m_startTime <= m_delay) return true;
    if (!OfflinePlatformProfileSelected()) return false;
    if (!m_service.CaptureOfflineItems()) {
        // The caches are not filled yet; at shutdown there is no waiting.
        if (m_delay == 0) return false;
        SetDelay(kRetryMs);
        return true;
    }
    m_copy = *m_items;
    SetFinished(true);
    // The record itself goes, so the service can check it against what it
    // keeps before it signs; both sides sign and check its digest's text.
    JsonStream::WriteStream text;
    if (!m_copy.WriteSignedJson(text)) return false;
    GetCallContext().GetRequest().SetParam("items", NarrowString(text.GetData(), text.GetSize()));
    GetCallContext().MarkPending();
    m_step = 1;
    return true;
}

bool SaveOfflineItemsJob::Finish(const SaveOfflineItemsEventInternal::Info& reply)
{
    if (reply.result != 0) return false;
    m_copy.signature = reply.signature;
    m_items->signature = reply.signature;
    // What is written now is the copy as signed, with no moves after it.
    m_service.AcceptOfflineItems(m_copy);
    if (!WriteOfflineItemFile(m_copy, m_written)) {
        NetworkLog("SaveOfflineItemsJob - the offline items have no file form; nothing is saved");
        return false;
    }
    if (m_save) m_save(OfflineItemFileName(m_copy.owner).c_str(), m_written);
    return false;
}

bool SaveOfflineItemsJob::Run()
{
    if (m_step == 0) return Wait();
    if (GetCallContext().IsPending()) return true;
    if (!ReadReply(m_reply)) m_reply.result = -1;
    return Finish(m_reply);
}

} // namespace Corvex
