/*
 * Helpers for drawing animated models outside a game: loading a model with a playing action,
 * choosing its camera, lighting it, painting it in team colours and drawing it. A scene loads
 * through LoadSceneModel, which returns a SceneModel holding both the instance and a reference to
 * the model's resource. For each frame it calls AnimateSceneModel; to draw, it creates a
 * SceneDrawState, loads the camera and calls DrawSceneInstance. The order matters because
 * LoadSceneCamera overwrites the matrices that SceneDrawState has pushed. The render device, the
 * camera manager and the warehouse are shared with the rest of the program.
 */
#include "Src/FrontEnd/FrontEndSceneSupport.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/Random.h"
#include "Simulation/CameraManager.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/TeamColourPattern.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"
#include "math/Matrix44f.h"

#include <cmath>
#include <string>

namespace {

constexpr int32_t kFullTextureDetail = 3;
constexpr int32_t kModelDrawControl = 13;
constexpr int32_t kDepthLessEqual = 2;

// Plays the action of that name on the instance, when the model has it.
bool PlayNamedAction(RenderModelInstance& instance, const RenderModel& model, Dictionary::Key name)
{
    const ActionSlotList& actions = model.GetActionList();
    const int32_t index = actions.Find(name);
    MotionController* controller = instance.GetMotionController();
    // Tested before anything is cleared, so a missing action leaves the instance playing what it
    // played and the caller can try another name.
    if (index < 0 || controller == nullptr) return false;
    controller->ClearActions();
    controller->AddSlot(actions.Get(index));
    return true;
}

} // namespace

// The old level is saved in the initializer, before the body changes it. Nested objects therefore
// unwind correctly, each restoring the level it found.
ScopedFullTextureDetail::ScopedFullTextureDetail() : m_saved(Texture::GetDetailLevel())
{
    Texture::SetDetailLevel(kFullTextureDetail);
}

ScopedFullTextureDetail::~ScopedFullTextureDetail()
{
    Texture::SetDetailLevel(m_saved);
}

SceneModel::SceneModel(Inv::Resource* resource, std::unique_ptr<RenderModelInstance> instance)
    : m_resource(resource), m_instance(std::move(instance))
{
    // Takes a reference of its own, which the destructor gives back. A null resource is accepted.
    if (m_resource) m_resource->AddRef();
}

SceneModel::~SceneModel()
{
    // The instance goes first because it uses the model that the resource holds; releasing the
    // resource earlier could leave it pointing at a model already gone.
    m_instance.reset();
    if (m_resource) m_resource->Release();
}

const char* SceneModel::GetName() const
{
    const RenderModel* model = m_instance->GetModel();
    return model ? model->GetName() : "";
}

// Gives null for a null name, before the warehouse is set up, and for a resource without data, so
// callers may use GetData unchecked. It adds no reference itself; SceneModel does that.
Inv::Resource* GetRenderModelResource(const char* modelName)
{
    if (modelName == nullptr || !Inv::Warehouse::IsSetup()) return nullptr;
    Inv::Resource* resource = Inv::Warehouse::Instance().GetResource(modelName, RenderModelTypeInfo::Instance());
    if (resource == nullptr || resource->GetData() == nullptr) return nullptr;
    return resource;
}

std::string DetailedModelName(const char* modelName)
{
    std::string name = modelName ? modelName : "";
    // Starts at -1 so that a missing file or key cannot pass for level 0. At level 0 "Main_Menu"
    // becomes "Main_Menu_low"; whether such a model exists is not tested here.
    int level = -1;
    if (ConfigFile* ini = AppConfig::GetLocalIni(); ini && ini->GetInt("fx_detail_level", level) && level == 0) {
        name += "_low";
    }
    return name;
}

std::unique_ptr<SceneModel> LoadSceneModel(const char* modelName, const char* startAction)
{
    Inv::Resource* resource = GetRenderModelResource(modelName);
    if (resource == nullptr) return nullptr;
    RenderModel& model = *resource->GetDataAs<RenderModel>();
    auto instance = std::make_unique<RenderModelInstance>();
    instance->Init(model, nullptr, true);
    // Wrapped before the actions are set up, so the resource is already referenced while the steps
    // below use its model.
    auto scene = std::make_unique<SceneModel>(resource, std::move(instance));
    RenderModelInstance& placed = scene->Instance();
    model.GetEvents().Trigger(placed.GetEventSink(), modelName);

    // Tries the start action, then "default", and finally adds an empty "default", so the
    // controller has a slot to play in each case. The empty action is added to the model, not to
    // the instance, so it is there for further instances of that model too.
    if (!PlayNamedAction(placed, model, KeyFromName(startAction))) {
        dbWarningf(DB_CODE("ANIM"), "FRONT END -- '%s': Missing action '%s'!", modelName, startAction);
        if (!PlayNamedAction(placed, model, KeyFromName("default"))) {
            dbWarningf(DB_CODE("ANIM"), "FRONT END -- '%s': Missing action '%s'!", modelName, "default");
            ActionSlot& empty = model.GetActionList().AddNew();
            empty.SetName(KeyFromName("default"));
            if (MotionController* controller = placed.GetMotionController()) {
                controller->ClearActions();
                controller->AddSlot(&empty);
            }
        }
    }
    // The footstep events of the front-end models ask which ground they walk on.
    if (ra::EventSink* sink = placed.GetEventSink()) sink->SetVariable(KeyFromName("terrain"), "dirtsand");
    return scene;
}

void ChooseRandomModelCamera(CampaignFrontEndCameraPath& path, RenderModelInstance& instance)
{
    const RenderModel* model = instance.GetModel();
    const int32_t count = model ? model->GetCameraCount() : 0;
    if (count <= 0) {
        dbWarningf(DB_CODE("ANIM"), "FRONT END -- '%s': No cameras present!", model ? model->GetName() : "");
        return;
    }
    Random random(4);
    // Seeded from the running clock, so the choice can differ from one call to the next.
    random.SetSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    const int32_t index = random.GetMax(count);
    // Guards against a draw equal to count: with 3 cameras an index of 3 becomes 2. SetSource
    // below must apply the same limit, or lens and position would come from different cameras.
    const ModelCamera& source = model->GetCamera(index < count ? index : count - 1);
    CameraDesc& camera = path.GetCamera();
    camera.SetFov(source.fov);
    camera.near = source.nearDistance;
    camera.far = source.farDistance;
    path.SetSource(&instance, index < count ? index : count - 1);
}

void SceneLightSettings::Read(LuaConfig& config)
{
    // Without the table the settings stay as they were. The fourth component of each colour is
    // never read from the data, and a file with just "diffuse_r" changes diffuse[0] alone.
    if (!config.PushTable("light")) return;
    struct Key {
        const char* name;
        float* component;
    };
    const Key keys[] = {{"diffuse_r", &diffuse[0]},   {"diffuse_g", &diffuse[1]},   {"diffuse_b", &diffuse[2]},
                        {"specular_r", &specular[0]}, {"specular_g", &specular[1]}, {"specular_b", &specular[2]},
                        {"ambient_r", &ambient[0]},   {"ambient_g", &ambient[1]},   {"ambient_b", &ambient[2]}};
    // Colours of the scene's data: a component beyond over-bright, negative,
    // infinite or not a number keeps its default.
    for (const Key& key : keys)
        LCGetFloatInRange(config, key.name, *key.component, 0.0f, kMaxSceneLightComponent, "FRONT END",
                          config.GetName().c_str());
    config.PopTable();
}

void SceneBackgroundLight::Set(bool on, const SceneLightSettings& light, const char* name)
{
    LightManager* lights = LightManager::Instance();
    if (!on) {
        // The id is forgotten even when the light manager is already gone, so a later switch-on
        // adds a new light.
        if (m_id != kNone && lights != nullptr) lights->RemoveLight(static_cast<uint32_t>(m_id));
        m_id = kNone;
        return;
    }
    // Switching on twice keeps the first light, so changed settings show only after switching it
    // off and on again.
    if (m_id != kNone || lights == nullptr) return;
    vx::LightDesc desc;
    desc.type = vx::LightDesc::Directional;
    for (int i = 0; i < 4; ++i) {
        desc.diffuse[i] = light.diffuse[i];
        desc.specular[i] = light.specular[i];
    }
    // (0.5, -1, -2) made unit: from above, in front and to the right.
    const float length = std::sqrt(5.25f);
    desc.direction[0] = 0.5f / length;
    desc.direction[1] = -1.0f / length;
    desc.direction[2] = -2.0f / length;
    const uint32_t id = lights->AddLight(desc, name);
    // A failed add leaves m_id at kNone, so the next call with `on` tries again.
    if (id != LightManager::kInvalidId) m_id = id;
}

float ClampSceneFrameTime(float dt)
{
    // Written so that a negative time or one that is not a number advances
    // by nothing (the effects refuse negative steps).
    if (!(dt > 0.0f)) return 0.0f;
    return dt > kMaxSceneFrameTime ? kMaxSceneFrameTime : dt;
}

// m_saved is built in the initializer list, before the body changes any of the states it names.
// Fog is not among them, hence the separate flag, set only when fog was on and has been turned off
// here.
SceneDrawState::SceneDrawState(const float ambient[4], bool turnFogOff)
    : m_saved{vx::SavedState::Viewport, vx::SavedState::DepthWrite, vx::SavedState::DepthFunc,
              vx::SavedState::AmbientColour},
      m_fogChanged(false)
{
    if (turnFogOff && vxIsFogEnabled()) {
        vxEnableFog(false);
        m_fogChanged = true;
    }
    vxSetAmbientColour(ambient);
    vxSetDepthFunc(kDepthLessEqual);
    vxSetDepthWrite(true);
    vxPushMatrix(0);
    vxPushMatrix(1);
}

SceneDrawState::~SceneDrawState()
{
    // Popped in the reverse order of the pushes. Fog comes back only if this object turned it off.
    vxPopMatrix(1);
    vxPopMatrix(0);
    m_saved.Restore();
    if (m_fogChanged) vxEnableFog(true);
}

// Overwrites the top of both matrix stacks (0 projection, 1 view) without pushing, so the caller
// must have pushed them, as SceneDrawState does.
void LoadSceneCamera(const CameraDesc& camera)
{
    const MathPrim::Rect2f& rect = camera.viewport;
    const float viewport[4] = {rect.x0, rect.x1, rect.y0, rect.y1};
    vxSetViewport(viewport);
    Math::Matrix44f projection;
    Math::Matrix44f::MakePerspective(projection, camera.fov, camera.aspect, camera.near, camera.far);
    const Math::Matrix44f view = Math::Matrix44f::FromMatrix43(camera.view);
    vxLoadMatrix(0, &projection.m[0][0]);
    vxLoadMatrix(1, &view.m[0][0]);
}

void NarrowToFourByThree(CameraDesc& camera)
{
    const int32_t width = Plat::Window::GetWidth();
    const int32_t height = Plat::Window::GetHeight();
    if (width <= 0 || height <= 0) return;
    // A 1024 by 768 window divides to exactly this limit in float and is left unchanged, as are
    // narrower windows.
    if (static_cast<float>(width) / static_cast<float>(height) <= 1.3333334f) return;
    // At 1920 by 1080 the float product falls just short of 1440 and is cut to 1439, so left is
    // 0.5 * 481 / 1920, about 0.1253, and the right edge about 0.8747. The y edges stay as they
    // are.
    const float column = std::trunc(static_cast<float>(height) * 1.3333333f);
    const float left = 0.5f * (static_cast<float>(width) - column) / static_cast<float>(width);
    MathPrim::Rect2f rect = camera.viewport;
    rect.x0 = left;
    rect.x1 = 1.0f - left;
    camera.SetViewport(rect);
}

Frustum SceneFrustum(const CameraDesc& camera, const MathPrim::Rect2f& rect)
{
    Frustum frustum;
    Frustum::FromScreenRect(frustum, camera, rect);
    return frustum;
}

// Returns a copy, so callers can narrow its viewport without touching the manager's camera.
// Without a camera manager it starts from a default CameraDesc.
CameraDesc CurrentSceneCamera()
{
    CameraDesc camera;
    if (const ra::CameraManager* cameras = ra::CameraManager::Instance()) camera = cameras->GetCamera();
    camera.windowAspect = Plat::Window::GetAspectRatio();
    // Sets the viewport it already has, after windowAspect is stored, so the call works with the
    // current window's shape.
    camera.SetViewport(camera.viewport);
    return camera;
}

// Goes through the model's materials and gives each one that has a team colour pattern a newly
// composed texture in variant `textureSlot`. It changes the model's shaders, not one instance. A
// material that fails a step is skipped and the rest are still painted.
void ApplyTeamColourTextures(int32_t textureSlot, int32_t textureCount, const RenderModel& model,
                             const TeamColour::UnitCustomization& customization, const TeamColour::Badge* badge,
                             const TeamColour::Banner* banner)
{
    const MeshGroup* group = model.GetMeshGroup();
    if (group == nullptr || textureSlot < 0 || textureSlot >= textureCount || !Inv::Warehouse::IsSetup()) return;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    for (int32_t m = 0; m < group->GetMaterialCount(); ++m) {
        Inv::Resource* holder = group->GetMaterial(m).shader;
        auto* shader = holder ? dynamic_cast<ShaderImp*>(holder->GetData()) : nullptr;
        Inv::Resource* exported = shader ? shader->GetChannelTexture(0) : nullptr;
        if (!shader || !shader->GetParamFlag() || !exported || !exported->GetData()) continue;
        // The name is copied: the texture may leave the warehouse below.
        const std::string texturePath = exported->GetData()->GetName();
        if (!TeamColour::TeamColourPatternExists(texturePath.c_str(), model.GetName())) continue;
        // The count only grows, so slots beyond textureCount that a shader already has are kept.
        if (shader->GetVariantCount() < textureCount) shader->SetVariantCount(textureCount);
        std::unique_ptr<Image> image =
            TeamColour::ComposeTeamColourImage(texturePath.c_str(), customization, badge, banner);
        if (!image) continue;
        std::unique_ptr<Texture> texture =
            Texture::CreateFromImage(TextureFormatOfImage(*image), *image, true, true, GetDetailMipDrop());
        if (!texture) continue;
        // Ownership of the texture passes to the warehouse here; from now on it is reached through
        // `made`.
        Inv::Resource* made = warehouse.AddHiddenResource(std::unique_ptr<Inv::NamedResource>(std::move(texture)),
                                                          TextureTypeInfo::Instance());
        Inv::Resource* previous = nullptr;
        shader->SwapVariantTexture(&previous, textureSlot, made);
        shader->Rebuild();
        if (previous) {
            previous->Release();
            // The replaced texture is flushed so that repeated repainting does not pile up old
            // ones. The exported texture is spared, since it is still the shader's channel 0
            // texture.
            if (previous != exported) warehouse.Flush(previous, TextureTypeInfo::Instance());
        }
    }
}

// Turns light and events on before the motions advance, which also undoes those two parts of
// FrontEndScene::SwitchOff; actions it cleared do not come back here.
void AnimateSceneModel(RenderModelInstance& instance, float dt)
{
    instance.SetLightLevel(true);
    instance.SetEventsEnabled(2);
    instance.UpdateMotions(dt);
    instance.UpdatePoseEvents();
}

void SetModelDrawControl(bool on)
{
    int32_t value = on ? 1 : 0;
    vxControl(kModelDrawControl, &value);
}

void MoveSoundListener(const CameraDesc& camera)
{
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (sound == nullptr) return;
    const Math::Vector3f& p = camera.GetPosition();
    const Math::Vector3f& f = camera.GetForward();
    const Math::Vector3f& u = camera.GetUp();
    sound->SetListener({p.x, p.y, p.z}, {f.x, f.y, f.z}, {u.x, u.y, u.z}, 0.0f);
}

void DrawSceneInstance(RenderModelInstance& instance)
{
    // Saves the view matrix around the draw, so the next instance starts from the same camera view
    // whatever this one loads.
    vxPushMatrix(1);
    instance.Render(1, nullptr, nullptr, 0.0f, 0.0f, false);
    vxPopMatrix(1);
}
