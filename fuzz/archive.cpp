// Archives (Engine/File/ArchiveManager.h): loads the bytes as a pack from a
// temporary file, maps it on "data" and unloads it. A broken pack is
// refused as a whole; nothing may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/File/ArchiveManager.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const fuzz::TempFolder folder;
    const std::string path = folder.WriteFile("pack.sga", data, size);
    ArchiveManager::Startup();
    const ArchiveID id = ArchiveManager::LoadArchive(path.c_str(), "Fuzz");
    if (id != InvalidArchiveID) {
        ArchiveManager::MapArchiveFilePath(id, 1);
        ArchiveManager::UnLoadArchive(id);
    }
    ArchiveManager::Shutdown();
    return 0;
}
