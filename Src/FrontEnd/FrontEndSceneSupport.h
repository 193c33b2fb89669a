#pragma once
// What the front end's 3D content shares: the model widget, the main
// front-end scene and the campaign front-end scene load models, choose a
// model camera, light their background and draw into a widget's rectangle
// in the same way.
//
// Drawing: a widget's render callback runs inside the screen's drawing, so
// everything it changes on the device is put back (SceneDrawState), and the
// models draw over what the screen holds. Loading: a model's textures load
// whole (ScopedFullTextureDetail) whatever the player's detail setting.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Cross/Vantix/Common/ScopedStates.h"
#include "Simulation/CameraManager.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

class LuaConfig;
class RenderModel;
class RenderModelInstance;
class CampaignFrontEndCameraPath;
namespace Inv {
class Resource;
}
namespace TeamColour {
class Badge;
class Banner;
class UnitCustomization;
} // namespace TeamColour

// Sets the program-wide texture detail to 3 (no mip levels dropped) and
// restores it when it goes.
class ScopedFullTextureDetail {
public:
    ScopedFullTextureDetail();
    ~ScopedFullTextureDetail();
    ScopedFullTextureDetail(const ScopedFullTextureDetail&) = delete;
    ScopedFullTextureDetail& operator=(const ScopedFullTextureDetail&) = delete;

private:
    int32_t m_saved;
};

// A model instance together with the reference that keeps its render model
// in the warehouse: the instance reads the model for its whole life.
class SceneModel {
public:
    SceneModel(Inv::Resource* resource, std::unique_ptr<RenderModelInstance> instance);
    // The instance goes first, then the reference.
    ~SceneModel();
    SceneModel(const SceneModel&) = delete;
    SceneModel& operator=(const SceneModel&) = delete;

    RenderModelInstance& Instance() { return *m_instance; }
    const char* GetName() const;

private:
    Inv::Resource* m_resource; // referenced
    std::unique_ptr<RenderModelInstance> m_instance;
};

// The warehouse's render model of that name (its missing-model substitute
// when the file is absent), or null without a warehouse or a model.
Inv::Resource* GetRenderModelResource(const char* modelName);

// The name of a scene's large model: its "_low" variant when Local.ini's
// "fx_detail_level" is 0.
std::string DetailedModelName(const char* modelName);

// A front-end model: the instance with no event sink of the caller's, its
// start-up events triggered with the model's name, the start action played
// ("default" when the model lacks it, else a new empty action of that
// name, each lack logged) and its footsteps on "dirtsand". Null when the
// warehouse has no such model.
std::unique_ptr<SceneModel> LoadSceneModel(const char* modelName, const char* startAction);

// Points the path at a random camera of the instance's model and copies
// its field of view and distances; a model without cameras is logged and
// the path stays as it was.
void ChooseRandomModelCamera(CampaignFrontEndCameraPath& path, RenderModelInstance& instance);

// The light of a scene: diffuse and specular colours of its background
// light and the ambient colour while it draws, RGBA.
struct SceneLightSettings {
    // Over-bright components up to this are taken; the file's others not.
    static constexpr float kMaxSceneLightComponent = 16.0f;
    float diffuse[4] = {215.0f / 255.0f, 200.0f / 255.0f, 170.0f / 255.0f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float ambient[4] = {120.0f / 255.0f, 100.0f / 255.0f, 85.0f / 255.0f, 1.0f};

    // Reads the "light" table of the config (each key present replaces its
    // component; alpha is not in the file). Nothing without the table.
    void Read(LuaConfig& config);
};

// The scene's directional background light in the light manager, named
// "Background Light" unless given another name; -1 (kNone) while off.
class SceneBackgroundLight {
public:
    static constexpr int64_t kNone = -1;
    ~SceneBackgroundLight() { Set(false, SceneLightSettings()); }
    void Set(bool on, const SceneLightSettings& light, const char* name = "Background Light");
    int64_t GetId() const { return m_id; }

private:
    int64_t m_id = kNone;
};

// Frame times reach the scenes clamped to this, so a stall (loading, a
// dragged window) does not make the models jump; a negative or not-a-number
// time becomes 0.
inline constexpr float kMaxSceneFrameTime = 0.125f;
float ClampSceneFrameTime(float dt);

// Everything a scene's draw changes on the device, saved at construction
// and restored when it goes: the ambient colour, the depth comparison and
// writes, the viewport, both matrix stacks (pushed) and, when asked, fog
// (turned off for the draw). The draw's own settings: ambient as given,
// depth less-or-equal, writes on.
class SceneDrawState {
public:
    SceneDrawState(const float ambient[4], bool turnFogOff);
    ~SceneDrawState();
    SceneDrawState(const SceneDrawState&) = delete;
    SceneDrawState& operator=(const SceneDrawState&) = delete;

private:
    // Restored in this order: viewport, depth writes, depth comparison,
    // ambient colour (then the fog).
    vx::ScopedStates m_saved;
    bool m_fogChanged;
};

// Sets the viewport to the camera's screen rectangle and loads the
// perspective projection (no far plane) and the camera's view.
void LoadSceneCamera(const CameraDesc& camera);
// Wider than 4:3: the camera's screen rectangle becomes the centred 4:3
// column of the window (the vertical edges stay) and its scaled aspect is
// recomputed. Narrower windows keep the camera as it is.
void NarrowToFourByThree(CameraDesc& camera);
// The view volume of the camera over a normalised screen rectangle.
Frustum SceneFrustum(const CameraDesc& camera, const MathPrim::Rect2f& rect);
// The camera manager's camera with the window's aspect ratio (scaled aspect
// from its screen rectangle); the default camera without a manager.
CameraDesc CurrentSceneCamera();
// Paints the army's colours into the model's team-colourable textures (a
// shader with its flag set, a texture on its first channel and a default
// pattern beside that texture): each such shader gets `textureCount`
// variant slots and the painted texture in `textureSlot`, where the draw
// finds it while that variant is active. The texture the slot held before
// leaves the warehouse unless something else holds it; a texture whose
// picture cannot be painted keeps the slot as it was.
void ApplyTeamColourTextures(int32_t textureSlot, int32_t textureCount, const RenderModel& model,
                             const TeamColour::UnitCustomization& customization, const TeamColour::Badge* badge,
                             const TeamColour::Banner* banner);
// Advances an instance a frame: lit, its events shown, its motions and its
// pose with the pose's events (the caller flushes its motion notifications).
void AnimateSceneModel(RenderModelInstance& instance, float dt);
// Device control 13 around the models of a front-end draw.
void SetModelDrawControl(bool on);
// Gives the camera manager a new camera path of a scene at the priority
// and answers it (the manager owns it); null without a camera manager.
template <class Path>
Path* AddSceneCameraPath(int32_t priority)
{
    ra::CameraManager* cameras = ra::CameraManager::Instance();
    if (cameras == nullptr) return nullptr;
    auto path = std::make_unique<Path>();
    Path* added = path.get();
    cameras->AddInput(std::move(path), priority);
    return added;
}
// Takes a scene's camera path back from the camera manager, which deletes
// it; the pointer is null afterwards.
template <class Path>
void RemoveSceneCameraPath(Path*& path)
{
    if (path == nullptr) return;
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->RemoveInput(path);
    path = nullptr;
}
// Draws one instance of a scene in its own frame (the model-view matrix
// pushed around it).
void DrawSceneInstance(RenderModelInstance& instance);
// Moves the sound listener to the camera.
void MoveSoundListener(const CameraDesc& camera);
