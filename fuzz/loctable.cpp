// Localisation tables (Engine/Loc/Localizer.h): loads the bytes as the one
// "*.loc" table of a folder, looks up a few ids and formats one. Malformed
// lines are skipped; nothing may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const fuzz::TempFolder folder;
    folder.WriteFile("table.loc", data, size);
    Localizer::ResLoadFolder(folder.Path().string().c_str());
    for (uint32_t id : {0u, 1u, 1500u, 4294967295u}) {
        Localizer::GetString(id);
        Localizer::FormatText(id, u"one", u"two");
    }
    Localizer::ResUnloadAll();
    return 0;
}
