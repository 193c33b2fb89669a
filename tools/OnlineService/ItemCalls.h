#pragma once
// OnlineService::ItemCalls: the item calls of the call handler and the
// operator's grant. Definitions, categories and locations come from the
// items file (ItemCatalog.h); the items each profile owns from the store.
//
//   /game/item/getInventoryByProfileIDs  sessionID, profileIDs
//        -> [result, [[profile ID, [item...]]...], [[profile ID, [location...]]...]]
//   /game/item/getItemDefinitionByIDs    sessionID, itemdefIDs -> [result, [definition...]]
//   /game/item/getItemCategories         (no session) -> [result, [category...]]
//   /game/item/signItems                 sessionID, items -> [result, signature]
//   /game/item/moveItem                  sessionID, itemIDs, itemLocationIDs
//        -> [result, [per-request result...], [item...]]
//   /game/item/getItemDefinitionByCategory  sessionID, minLevel, maxLevel, categoryIDs,
//        sortBy, descent -> [result, [definition...]]
//   /game/item/moveCharges               sessionID, profileIDs, toItemIDs, fromItemIDs, charges, deletes
//        -> [result, [per-request result...], [to charges...], [from charges...], [item...]]
//   /game/item/detachItems               sessionID, itemIDs, itemCharges, itemLocations
//        -> [result, [per-request result...], [item...]]
//   /game/item/itemSell                  sessionID, receiveSupplyInstance, itemInstIDs
//        -> [result, [[status, value, item ID]...]]
//   /game/item/rechargeItem              sessionID, sourceIDs, targetID -> [result, [item...]]
//
// Inventories are public: any profile's items are answered, but only the
// caller's own profiles' locations (a profile of another account gets no
// location entry). Profiles and definitions that are not known are left
// out; each is answered once, by ascending ID. Result 0 answered, 1 the
// store failed (nothing listed).
//
// Thread: the handler's.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tools/OnlineService/CallHandler.h"

namespace OnlineService {

inline constexpr const char* kItemCategoriesPath = "/game/item/getItemCategories";
inline constexpr const char* kSignItemsPath = "/game/item/signItems";
inline constexpr const char* kMoveItemPath = "/game/item/moveItem";
inline constexpr const char* kDefinitionsByCategoryPath = "/game/item/getItemDefinitionByCategory";
inline constexpr const char* kMoveChargesPath = "/game/item/moveCharges";
inline constexpr const char* kDetachItemsPath = "/game/item/detachItems";
inline constexpr const char* kItemSellPath = "/game/item/itemSell";
inline constexpr const char* kRechargeItemPath = "/game/item/rechargeItem";

// Who calls: the session's serial number and account.
struct ItemCaller {
    uint64_t serial = 0;
    int64_t accountId = -1;
    std::string accountName;
    int64_t selectedProfile = -1;
    TimePoint now{};
};

class ItemCalls {
public:
    explicit ItemCalls(CallHandler& handler);

    // The calls that need a session (the categories need none).
    static bool IsItemCall(std::string_view path);
    // The form bounds of the item calls (the offline record to sign is
    // larger than a general value).
    static FormLimits FormLimitsFor(std::string_view path, const FormLimits& general);
    static size_t BodyLimitFor(std::string_view target, size_t general);
    void Handle(const std::string& path, const ItemCaller& caller, const FormParameters& form,
                const Responder& respond);
    void AnswerCategories(const Responder& respond);
    bool GrantItem(const std::string& accountName, int32_t definitionId, TimePoint now, ItemRow& item,
                   std::string& reason);

private:
    void GetInventory(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    void GetDefinitions(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    // ItemOperations.cpp.
    void MoveItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    void DefinitionsByCategory(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    void MoveCharges(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    void DetachItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    void SellItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    void RechargeItem(const ItemCaller& caller, const FormParameters& form, const Responder& respond);
    // Parses the named lists of one batched call: each a list of at most
    // the bound, all of one length of at least one; refuses the call and
    // returns false otherwise.
    bool ParseBatch(const std::string& who, const FormParameters& form,
                    std::initializer_list<std::pair<const char*, std::vector<int64_t>*>> lists,
                    const Responder& respond);
    // Tells the owner's session of each changed item ("ItemInstanceMessage").
    void TellOwner(int64_t accountId, const std::vector<ItemRow>& changed, TimePoint now);
    // ItemSigning.cpp.
    void SignItems(const ItemCaller& caller, const FormParameters& form, const Responder& respond);

    CallHandler& m_handler;
};

} // namespace OnlineService
