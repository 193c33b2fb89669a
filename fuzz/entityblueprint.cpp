// Entity blueprint files (".mgd", Engine/Sim/EntityBlueprintFactory.h): the
// bytes are a blueprint file of a folder of this process, loaded by the
// factory through the sandboxed data loader. A file that describes no
// valid blueprint is refused with a trace line; one that loads gives an
// entity that is made and dropped. Nothing may throw, crash or leak.
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static fuzz::TempFolder folder;
    const std::string path = folder.WriteFile("fuzz.mgd", data, size);
    EntityBlueprintFactory& factory = *EntityBlueprintFactory::Instance();
    factory.Clear(); // the factory keeps what a path loaded
    if (const EntityBlueprint* blueprint = factory.LoadBlueprint(path.c_str())) {
        Entity entity(1, blueprint);
        (void)entity.GetGroundDynamics();
    }
    factory.Clear();
    return 0;
}
