// The script library LUALIB_INVENTORY (see UtilLuaLibs.h).
#include "Engine/Util/UtilLuaLibs.h"

#include "Engine/Script/StaticLuaLibrary.h"
#include "Engine/Util/Inventory.h"

#include <iterator>
#include <string>
#include <vector>

const char* const LUALIB_INVENTORY = "lua_inventory";

namespace {

int Count(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "inv_count", 0);
    const size_t count = Inv::Warehouse::IsSetup() ? Inv::Warehouse::Instance().GetCount() : 0;
    LuaLibArgs::PushNumber(state, static_cast<double>(count));
    return 1;
}

int List(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "inv_list", 0);
    std::vector<std::string> lines;
    if (Inv::Warehouse::IsSetup()) {
        Inv::DumpInfo info;
        Inv::Warehouse::Instance().Dump(info);
        for (const Inv::DumpInfo::Type& type : info.types) {
            for (const Inv::DumpInfo::Item& item : type.resources) {
                std::string line = type.typeName + ": " + item.name + " (" + std::to_string(item.refs) + ")";
                if (item.hidden) line += " hidden";
                lines.push_back(std::move(line));
            }
        }
    }
    LuaLibArgs::PushStringArray(state, lines);
    return 1;
}

int Flush(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "inv_flush", 0);
    const size_t flushed = Inv::Warehouse::IsSetup() ? Inv::Warehouse::Instance().Flush() : 0;
    LuaLibArgs::PushNumber(state, static_cast<double>(flushed));
    return 1;
}

const LuaBinding::StaticBound kFunctions[] = {
    {"inv_count", &Count},
    {"inv_list", &List},
    {"inv_flush", &Flush},
};

StaticLuaLibrary g_inventoryLuaLib(LUALIB_INVENTORY, kFunctions, std::size(kFunctions));

} // namespace
