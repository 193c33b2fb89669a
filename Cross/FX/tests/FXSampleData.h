#pragma once
// The bundled sample data as the effects tests read it: the warehouse set
// up, the sample mod's data over the engine's under the alias "data".
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"

#include <string>

namespace fxtest {

inline bool MountSampleData()
{
    Inv::Warehouse::Setup();
    const std::string mod = std::string(GRAVETIDE_DATA_DIR) + "/Zubr/Data";
    const std::string engine = std::string(GRAVETIDE_DATA_DIR) + "/Engine/Data";
    return FilePath::AddAlias("data", "mod", 100, FilePathHD::Create(mod.c_str(), 3)) &&
           FilePath::AddAlias("data", "engine", 50, FilePathHD::Create(engine.c_str(), 3));
}

} // namespace fxtest
