#pragma once
// What the item calls' source files share: the records the service makes
// of its catalog and store rows, and the reply helpers.
#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/TradeRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/ItemRows.h"

namespace OnlineService::itemcalls {

std::string JsonText(const Corvex::JsonStream::WriteStream& stream);
Corvex::WideString WideOf(const std::string& utf8);
void Answer(const Responder& respond, std::string body);
Corvex::ItemInstance InstanceOf(const ItemRow& row);
Corvex::ItemDefinition DefinitionOf(const ItemDefinitionEntry& entry);
Corvex::ItemLocation LocationOf(const ItemLocationRow& row);
Corvex::ItemCategory CategoryOf(const ItemCategoryEntry& entry);
std::vector<ItemLocationRow> DefaultLocations(const ItemCatalog& catalog);

} // namespace OnlineService::itemcalls
