/*
 * Runs a small 3D scene inside a screen widget: models are loaded into lists, animated in Update
 * and drawn in Render. Both walk the models through ForEachShown, so the selection alone decides
 * what moves and what appears. When there is a camera path, Update lets the camera manager read
 * the view from a model's pose, and the scene camera that results serves the lights, the drawing
 * and the effects. Activate must come before Update has any effect, and it restarts the countdown
 * that holds back drawing. Model indices are not range-checked in most methods, so callers must
 * pass valid ones.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"

#include <optional>
#include <utility>

namespace {

constexpr int32_t kModelWidgetCameraPriority = 200;
constexpr int32_t kFramesBeforeDrawing = 2;

// An instance that was never given a model yields an empty string, so the warnings can print the
// result without a test.
const char* ModelName(const RenderModelInstance& instance)
{
    const RenderModel* model = instance.GetModel();
    return model ? model->GetName() : "";
}

} // namespace

// ---- the camera path --------------------------------------------------------

CampaignFrontEndCameraPath::CampaignFrontEndCameraPath(const char* name)
    : CameraInput(name ? name : kDefaultName, ra::CameraManager::Absolute, false)
{}

CampaignFrontEndCameraPath::~CampaignFrontEndCameraPath()
{
    m_instance = nullptr;
}

void CampaignFrontEndCameraPath::SetSource(RenderModelInstance* instance, int32_t cameraIndex)
{
    m_instance = instance;
    m_cameraIndex = instance ? cameraIndex : -1;
}

void CampaignFrontEndCameraPath::Update(float dt)
{
    (void)dt;
    if (m_instance == nullptr) {
        GetCamera().SetViewMatrix(Math::Matrix43f::Identity());
        return;
    }
    const AnimPose* pose = m_instance->GetPose();
    // Without a usable pose the last view stays, rather than jumping to the identity that a
    // missing instance gives.
    if (pose == nullptr || m_cameraIndex < 0 || m_cameraIndex >= pose->GetCameraCount()) return;
    // The pose keeps the camera's frame in the model; the view is its inverse.
    Math::Matrix43f view = pose->GetCamera(m_cameraIndex).view;
    // The frame was copied out of the pose first, so inverting it leaves the pose's own frame as
    // it was.
    GetCamera().SetViewMatrix(view.InvertAffine());
}

void SetCameraScreenRect(CameraDesc& camera, const MathPrim::Rect2f& rect)
{
    camera.SetViewport(rect);
}

// ---- the model widget -------------------------------------------------------

ModelWidget::ModelWidget(UI::Screen* screen, const char* widgetName) : m_widget(screen, widgetName)
{
    SelectAllModels();
}

ModelWidget::~ModelWidget()
{
    // Unload's work when it was not done: a camera path left with the camera
    // manager would follow a freed instance.
    RemoveCameraPath();
    ReleaseModels();
    m_widget.Unbind();
}

// Needs a valid index. The light level set here is taken back by ResetSlot; a model without a
// "default" action is still lit, and PlayAction logs the lack.
void ModelWidget::ShowModel(int32_t index)
{
    RenderModelInstance& instance = *GetModel(index);
    instance.SetLightLevel(true);
    PlayAction(instance, "default");
}

// Starts whatever the selection shows, including a choice made while the widget was inactive,
// since SelectModel then only records the index. A second call while active restarts the default
// actions and the countdown.
void ModelWidget::Activate()
{
    if (m_cameraPath) m_cameraPath->SetActive(true);
    ForEachShown([this](int32_t i) { ShowModel(i); });
    m_active = true;
    m_framesToSkip = kFramesBeforeDrawing;
}

// Resetting the shown models also drops their drawing overrides, so a depth comparison or shader
// hook has to be set again after the next Activate.
void ModelWidget::Deactivate()
{
    m_active = false;
    ForEachShown([this](int32_t i) { ResetSlot(i); });
    if (m_cameraPath) m_cameraPath->SetActive(false);
}

void ModelWidget::Update(float dt)
{
    if (!m_active) return;
    if (m_cameraPath) {
        // The cameras run before the motions below, so the path reads the pose as it stood before
        // this step. A widget without a path leaves the camera manager alone.
        if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->Update(dt);
    }
    ForEachShown([this, dt](int32_t i) {
        RenderModelInstance& instance = *GetModel(i);
        instance.UpdateMotions(dt);
        instance.UpdatePoseEvents();
        instance.FlushMotionNotifications();
    });
    if (FXManager* effects = FXManager::Instance()) effects->Update(dt);
    CameraDesc camera;
    GetCamera(camera);
    // One frustum over the full 0 to 1 rectangle serves both the light update and the event
    // volume, so the two agree on what is in view.
    const Frustum frustum = SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f});
    if (LightManager* lights = LightManager::Instance()) lights->Update(dt, frustum);
    SetEventCameraVolume(frustum);
    // Activate sets 2; the first update makes it 1 and Render still returns, the second makes it 0
    // and the next Render draws.
    if (m_framesToSkip > 0) --m_framesToSkip;
}

CameraDesc& ModelWidget::GetCamera(CameraDesc& out)
{
    out = CurrentSceneCamera();
    return out;
}

void ModelWidget::Render(UI::CustomWidget& widget)
{
    if (m_framesToSkip > 0) return;
    if (m_cameraPath) {
        // The rectangle is read at each draw, so the path's viewport follows a widget that has
        // moved.
        const UI::Rect2f rect = widget.GetRect();
        SetCameraScreenRect(m_cameraPath->GetCamera(), {rect.left, rect.right, rect.top, rect.bottom});
    }
    // Lives until the end of the method, so its state covers the models and the effects alike.
    const SceneDrawState state(m_ambient, true);
    CameraDesc camera;
    GetCamera(camera);
    LoadSceneCamera(camera);
    SetModelDrawControl(true);
    ForEachShown([this](int32_t i) { RenderModelSlot(i); });
    SetModelDrawControl(false);
    if (FXManager* effects = FXManager::Instance()) {
        // Reaches 0.2 beyond each edge, 1.4 across instead of 1.0, so an effect just outside the
        // view is not left out while part of it may still show.
        const Frustum frustum = SceneFrustum(camera, {-0.2f, 1.2f, -0.2f, 1.2f});
        effects->Render(frustum, camera, nullptr, 0.0f, 0.0f, false);
    }
}

// Applies the overrides that the slot's flags name, draws, then puts the former settings back so
// that the next model does not inherit them. Values left in a slot whose flag is clear are
// ignored.
void ModelWidget::RenderModelSlot(int32_t index)
{
    const ModelSlot& slot = GetSlot(index);
    std::optional<vx::ScopedStates> savedDepth;
    ShaderImp::ApplyHook savedHook = nullptr;
    if (slot.flags & ModelSlot::kDepthFunc) {
        savedDepth.emplace({vx::SavedState::DepthFunc});
        vxSetDepthFunc(slot.depthFunc);
    }
    if (slot.flags & ModelSlot::kShaderHook) {
        // The hook is global to the shader code, so the one in force is kept here and set again
        // after the draw.
        savedHook = ShaderImp::GetApplyHook();
        ShaderImp::SetApplyHook(slot.shaderHook);
    }
    // The instance loads its lights one level down the model-view stack.
    DrawSceneInstance(*GetModel(index));
    if (savedDepth) savedDepth->Restore();
    if (slot.flags & ModelSlot::kShaderHook) ShaderImp::SetApplyHook(savedHook);
}

// Looks the model up, references its resource and builds an instance on it. With no resource a
// bare instance is still added, so the returned index is valid and the other methods meet a null
// model instead of a missing entry.
int32_t ModelWidget::AddModel(const char* modelName)
{
    // Must be in scope before the lookup, because that is where textures may be loaded.
    const ScopedFullTextureDetail fullDetail;
    Inv::Resource* resource = GetRenderModelResource(modelName);
    auto instance = std::make_unique<RenderModelInstance>();
    if (resource != nullptr) {
        RenderModel& model = *resource->GetDataAs<RenderModel>();
        // The widget keeps the model in the warehouse while its instance lives.
        resource->AddRef();
        instance->Init(model, nullptr, true);
        // Triggered with the model's own name once at load, not at each ShowModel; the instance is
        // initialised first because its event sink receives the result.
        model.GetEvents().Trigger(instance->GetEventSink(), modelName);
    }
    m_models.push_back(std::move(instance));
    m_resources.push_back(resource);
    m_slots.emplace_back();
    return GetModelCount() - 1;
}

// Frees the instances and gives back the references AddModel took. m_models and m_resources run in
// step, with null marking a model that had no resource. The selection, the lights and the event
// table are not touched.
void ModelWidget::ReleaseModels()
{
    for (size_t i = 0; i < m_models.size(); ++i) {
        // The path holds a plain pointer, so it must let go before the instance is destroyed on
        // the next line.
        if (m_cameraPath && m_cameraPath->GetSourceInstance() == m_models[i].get()) m_cameraPath->SetSource(nullptr, 0);
        m_models[i].reset();
        // Released only after the instance is gone, since the instance was initialised on the
        // model this reference keeps loaded.
        if (m_resources[i]) m_resources[i]->Release();
    }
    m_models.clear();
    m_resources.clear();
}

// Hands a new, inactive path to the camera manager; Activate switches it on. With no manager
// m_cameraPath stays as it was, and the methods that use it test it for null. Remove an existing
// path before calling again, because only the latest is remembered.
void ModelWidget::CreateCameraPath(const char* cameraName)
{
    ra::CameraManager* cameras = ra::CameraManager::Instance();
    if (cameras == nullptr) return;
    auto path = std::make_unique<CampaignFrontEndCameraPath>(cameraName);
    path->SetActive(false);
    // Taken before the move below, which leaves the unique pointer empty.
    m_cameraPath = path.get();
    cameras->AddInput(std::move(path), kModelWidgetCameraPriority);
}

void ModelWidget::RemoveCameraPath()
{
    RemoveSceneCameraPath(m_cameraPath);
}

void ModelWidget::UseModelCamera(int32_t index)
{
    RenderModelInstance& instance = *GetModel(index);
    const RenderModel* model = instance.GetModel();
    if (model == nullptr || model->GetCameraCount() == 0) {
        dbWarningf(DB_CODE("ANIM"), "Model '%s' has no camera.", ModelName(instance));
    } else if (m_cameraPath) {
        const ModelCamera& source = model->GetCamera(0);
        CameraDesc& camera = m_cameraPath->GetCamera();
        // Field of view and the near and far distances are copied once, here; only the view itself
        // is read again from the pose at each path update.
        camera.SetFov(source.fov);
        camera.near = source.nearDistance;
        camera.far = source.farDistance;
        m_cameraPath->SetSource(&instance, 0);
    }
    CameraDesc camera;
    MoveSoundListener(GetCamera(camera));
}

void ModelWidget::PlayAction(int32_t index, const char* actionName)
{
    PlayAction(*GetModel(index), actionName);
}

// Turns the name into a key and looks it up in the model's action list. Only when both action and
// controller exist are the running actions cleared, so a wrong name leaves the current animation
// playing.
void ModelWidget::PlayAction(RenderModelInstance& instance, const char* actionName)
{
    const RenderModel* model = instance.GetModel();
    MotionController* controller = instance.GetMotionController();
    const int32_t found = model ? model->GetActionList().Find(KeyFromName(actionName)) : -1;
    if (found < 0 || controller == nullptr) {
        dbWarningf(DB_CODE("ANIM"), "'%s': Missing action '%s'.", ModelName(instance), actionName);
        return;
    }
    controller->ClearActions();
    controller->AddSlot(model->GetActionList().Get(found));
}

// While active, resets what was shown and starts the new model; choosing the same index again
// therefore restarts it. While inactive only the index is stored. An index past the last model is
// stored too, and ForEachShown then visits nothing.
void ModelWidget::SelectModel(int32_t index)
{
    if (m_active) {
        if (m_selected < 0) {
            for (int32_t i = 0; i < GetModelCount(); ++i) ResetSlot(i);
        } else if (m_selected < GetModelCount()) {
            ResetSlot(m_selected);
        }
        if (index >= 0 && index < GetModelCount()) ShowModel(index);
    }
    m_selected = index;
}

// Goes through the models only when a single one was selected. If all are already shown nothing
// restarts, unlike a repeated SelectModel.
void ModelWidget::SelectAllModels()
{
    if (m_active && m_selected >= 0) {
        if (m_selected < GetModelCount()) ResetSlot(m_selected);
        for (int32_t i = 0; i < GetModelCount(); ++i) ShowModel(i);
    }
    m_selected = -1;
}

// Returns a model to its unshown state: no overrides, no actions, light level off. Set overrides
// after selecting, because a change of selection passes through here and clears them.
void ModelWidget::ResetSlot(int32_t index)
{
    m_slots[static_cast<size_t>(index)].flags = 0;
    RenderModelInstance& instance = *GetModel(index);
    if (MotionController* controller = instance.GetMotionController()) controller->ClearActions();
    instance.SetLightLevel(false);
}

void ModelWidget::SetModelDepthFunc(int32_t index, int32_t depthFunc)
{
    ModelSlot& slot = m_slots[static_cast<size_t>(index)];
    slot.flags |= ModelSlot::kDepthFunc;
    slot.depthFunc = depthFunc;
}

void ModelWidget::SetModelShaderHook(int32_t index, ShaderImp::ApplyHook hook)
{
    ModelSlot& slot = m_slots[static_cast<size_t>(index)];
    slot.flags |= ModelSlot::kShaderHook;
    slot.shaderHook = hook;
}

void ModelWidget::SetModelFlag(int32_t index, const char* variableName, bool value)
{
    MotionController* controller = GetModel(index)->GetMotionController();
    if (controller == nullptr) return;
    // A variable the controller lacks is added with this value; the call below is needed for one
    // that existed already with another value.
    const int32_t variable = controller->GetVariables().FindOrAdd(KeyFromName(variableName), value);
    controller->SetVariableBool(variable, value);
}

void ModelWidget::SetModelKeyVariable(int32_t index, const char* variableName, const char* valueName)
{
    MotionController* controller = GetModel(index)->GetMotionController();
    if (controller == nullptr) return;
    // The value is a name turned into a key, so it is stored in the same form as the variable's
    // own name.
    const Dictionary::Key value = KeyFromName(valueName);
    const int32_t variable = controller->GetVariables().FindOrAdd(KeyFromName(variableName), value);
    controller->SetVariableValue(variable, value);
}

// Splits the packed colour into fractions: 0x80FF8000 gives red 1.0, green 128/255 or about 0.502,
// blue 0 and alpha about 0.502.
int32_t ModelWidget::AddLight(const char* lightName, const Math::Vector3f& direction, uint32_t colour)
{
    vx::LightDesc desc;
    desc.type = vx::LightDesc::Directional;
    desc.direction[0] = direction.x;
    desc.direction[1] = direction.y;
    desc.direction[2] = direction.z;
    desc.diffuse[0] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    desc.diffuse[1] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    desc.diffuse[2] = static_cast<float>(colour & 0xFFu) / 255.0f;
    desc.diffuse[3] = static_cast<float>((colour >> 24) & 0xFFu) / 255.0f;
    LightManager* lights = LightManager::Instance();
    // Without a light manager the invalid id still takes a place, so the returned index matches
    // the list; RemoveLights skips such entries.
    m_lights.push_back(lights ? lights->AddLight(desc, lightName) : LightManager::kInvalidId);
    return static_cast<int32_t>(m_lights.size()) - 1;
}

void ModelWidget::RemoveLights()
{
    if (LightManager* lights = LightManager::Instance()) {
        for (uint32_t id : m_lights) {
            if (id != LightManager::kInvalidId) lights->RemoveLight(id);
        }
    }
    m_lights.clear();
}

// Triggers the event at the identity transform and keeps the callbacks it started under a new
// handle.
int32_t ModelWidget::StartEvent(RenderModelInstance* instance, const char* eventName)
{
    if (instance == nullptr || eventName == nullptr || *eventName == '\0') return 0;
    const RenderModel* model = instance->GetModel();
    if (model == nullptr) return 0;
    const int32_t handle = m_nextEvent;
    // The entry is made before the trigger because the event fills the list in place; a map keeps
    // its address steady when other entries come or go.
    CallbackList& callbacks = m_events[handle];
    model->GetEvents().TriggerByKeyAt(KeyFromName(eventName), instance->GetEventSink(), &callbacks,
                                      Math::Matrix43f::Identity());
    if (callbacks.IsEmpty()) {
        m_events.erase(handle);
        return 0;
    }
    // Advanced only on success, so the number of an event that started nothing is used again.
    ++m_nextEvent;
    return handle;
}

// Takes effect at the next Render. The top byte is ignored and alpha is fixed at 1: 0x00336699
// gives 0.2, 0.4, 0.6, 1.0.
void ModelWidget::SetAmbientColour(uint32_t colour)
{
    m_ambient[0] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    m_ambient[1] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    m_ambient[2] = static_cast<float>(colour & 0xFFu) / 255.0f;
    m_ambient[3] = 1.0f;
}
