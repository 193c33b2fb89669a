// Encoded world commands against a small world (players 3 and 4, squads
// 100..199, entities 1000..1299) that knows some of what they name.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/EncodedWorldCommand.h"

namespace {

const World& FuzzWorld()
{
    static const World* world = [] {
        auto* made = new World;
        made->AddPlayer(std::make_unique<Player>(3));
        made->AddPlayer(std::make_unique<Player>(4));
        for (uint32_t id = 100; id < 200; ++id) made->AddSquad(std::make_unique<Squad>(id, nullptr));
        for (uint32_t id = 1000; id < 1300; ++id) made->AddEntity(std::make_unique<Entity>(id, nullptr));
        return made;
    }();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    uint32_t sendTime = 0;
    // A run of commands, as a sync command entry carries them.
    while (size >= 2) {
        const uint16_t length = EncodedWorldCommandLength(data, size);
        if (!DecodeWorldCommand(data, size, FuzzWorld(), &sendTime) || length == 0 || length > size) break;
        data += length;
        size -= length;
    }
    return 0;
}
