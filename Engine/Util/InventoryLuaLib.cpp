// The script library LUALIB_INVENTORY (see UtilLuaLibs.h).
#include "Engine/Util/UtilLuaLibs.h"

#include "Engine/Script/StaticLuaLibrary.h"
#include "Engine/Util/Inventory.h"

#include <string>
#include <vector>

const char* const LUALIB_INVENTORY = "lua_inventory";

namespace {

// A script may call this before the warehouse is set up; IsSetup is asked first, so it gets 0 and
// Instance() is never reached.
double Count()
{
    const size_t count = Inv::Warehouse::IsSetup() ? Inv::Warehouse::Instance().GetCount() : 0;
    return static_cast<double>(count);
}

std::vector<std::string> List()
{
    std::vector<std::string> lines;
    // With no warehouse the script gets an empty list, not an error.
    if (Inv::Warehouse::IsSetup()) {
        Inv::DumpInfo info;
        Inv::Warehouse::Instance().Dump(info);
        for (const Inv::DumpInfo::Type& type : info.types) {
            for (const Inv::DumpInfo::Item& item : type.resources) {
                // Type "Texture" with item "grass", 2 refs and hidden set gives "Texture: grass
                // (2) hidden".
                std::string line = type.typeName + ": " + item.name + " (" + std::to_string(item.refs) + ")";
                if (item.hidden) line += " hidden";
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

double Flush()
{
    const size_t flushed = Inv::Warehouse::IsSetup() ? Inv::Warehouse::Instance().Flush() : 0;
    return static_cast<double>(flushed);
}

const LuaBinding::Function kInventoryFunctions[] = {
    {"inv_count", &Count},
    {"inv_list", &List},
    {"inv_flush", &Flush},
};

// Handing over LUALIB_INVENTORY during static initialisation works because that pointer is set
// from a literal, before any constructor runs.
StaticLuaLibrary g_inventoryLuaLib(LUALIB_INVENTORY, kInventoryFunctions);

} // namespace
