// Camera attribute files (the mod's "Camera_High.lua" and its kin) as the
// cameras read them: the bytes are a file of this process's temporary
// folder, run through the sandboxed data loader into the game camera (the
// 39-row table and its ordered pairs) and into the front end's orbit camera
// (the 24-row table). Every value must then be its default or lie in its
// row's range, and the cameras must stay usable for a few frames of input.
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"
#include "Simulation/CameraAttributes.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraInputTarget.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

void CheckValues(const CameraAttributes& attributes, const CameraAttributeDef* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const float value = attributes.Get(rows[i].id);
        const bool inRange = value >= rows[i].min && value <= rows[i].max;
        if (!inRange && value != rows[i].defaultValue) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static fuzz::TempFolder folder;
    const std::string path = folder.WriteFile("Camera_High.lua", data, size);

    CameraGamePan game(path.c_str());
    CheckValues(game.GetAttributes(), kCameraGameAttributes, std::size(kCameraGameAttributes));
    game.ResetView({10.0f, 0.0f, -5.0f});
    game.SetPanKey(0, true);
    game.SetPanKey(3, true);
    for (int frame = 0; frame < 4; ++frame) {
        game.AddOrbit(3.0f);
        game.AddDeclination(-2.0f);
        game.Zoom(1.5f);
        game.WheelZoom(-1.0f);
        game.Update(0.25f);
    }
    game.DefaultOrientation();
    game.Update(0.25f);

    ra::CameraInputTarget orbit(KeyFromName("FuzzOrbit"), path.c_str());
    CheckValues(orbit.GetAttributes(), kCameraTargetAttributes.data(), kCameraTargetAttributes.size());
    orbit.AddOrbit(2.0f);
    orbit.AddDeclination(1.0f);
    orbit.Zoom(-3.0f);
    for (int frame = 0; frame < 4; ++frame) orbit.Update(0.25f);
    return 0;
}
