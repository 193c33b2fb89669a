// Animator blueprint attribute files ("Art/EBPs/<name>.lua",
// Cross/RenderAnim/AnimatorBlueprint.h): the bytes are the attribute file of
// a blueprint of a data folder of this process, found and read as the game
// finds it (through the sandboxed data loader), and an entity's animator is
// made from the attributes (simvis/SimVisAnimator_Attributes.cpp) with the
// entity shadow manager in place, then runs a few frames. Missing, mistyped
// and out-of-range values take their defaults; nothing may throw, crash or
// convert a number that no integer holds.
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Entity.h"
#include "fuzz/FuzzSupport.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/SimVisAnimator.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace {

struct BlueprintFolder {
    fuzz::TempFolder temp;
    BlueprintFolder()
    {
        std::filesystem::create_directories(temp.Path() / "Art" / "EBPs");
        FilePath::AddAlias("data", "fuzzebps", 100,
                           FilePathHD::Create(temp.Path().string().c_str(), FilePath::Mode_ReadWrite));
        // Blob shadows only: no device is open.
        EntityShadowManager::Create(true, false);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static BlueprintFolder folder;
    folder.temp.WriteFile("Art/EBPs/fuzz.LUA", data, size);
    AnimatorBlueprint blueprint("Art/EBPs/fuzz");
    if (!AnimatorBlueprint::LoadAttributes(blueprint, "Art/EBPs/fuzz")) return 0;
    Entity entity(1, nullptr);
    entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, &blueprint));
    auto& animator = static_cast<SimVisAnimator&>(*entity.GetAnimator());
    for (uint32_t frame = 0; frame < 3; ++frame) {
        entity.SetPosition(static_cast<float>(frame), 0.0f, 0.0f);
        animator.UpdateTransform();
        animator.FrameUpdate(0.125f, 8.0f, 0.5f, 0.5f, frame);
    }
    return 0;
}
