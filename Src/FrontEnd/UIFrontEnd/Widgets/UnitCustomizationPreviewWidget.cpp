/*
 * Shows one unit model in a screen widget, coloured by a customisation, with a camera the player
 * turns by dragging. The setters for model, action, badge, banner and clauses only store their
 * value and raise a flag; Refresh, which SetCustomization also calls, does the loading and
 * painting in one go. Loading a model also places the camera and moves the light to it. After that
 * Update advances camera, animation, effects and lights, and Render draws between saved and
 * restored device state. BindDisplay must succeed before BindHandlers, or the widget gets neither
 * drawing nor input.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/UnitCustomizationPreviewWidget.h"

#include "Cross/FX/FXManager.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Engine/UI/ScreenManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/Shader.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/CameraInputTarget.h"
#include "Simulation/CameraManager.h"
#include "Src/FrontEnd/FrontEndScene.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "math/Matrix43f.h"
#include "math/Quatf.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079633f;
// Movement up to this size is ignored, separately for each axis.
constexpr float kDragThreshold = 0.0001f;
// About 7.85 radians per unit of pointer movement, so a drag of 0.1 turns the view by 0.785, an
// eighth of a full turn.
constexpr float kDragRate = 5.0f * kHalfPi;
// The framing of a model without the camera marker.
constexpr float kFramedYaw = -2.7258f;
constexpr float kFramedPitch = 0.237776f;
constexpr float kFramedFov = 0.7f;
constexpr float kFramedNear = 0.1f;
constexpr float kFramedFar = 200.0f;

void SetCursor(const char* name)
{
    if (CursorManager* cursors = CursorManager::Instance()) cursors->SetCursor(name);
}

// The first three extra numbers serve as the point the camera looks at; PlaceCamera uses it as the
// orbit target and to measure the distance.
Math::Vector3f LookAt(const ModelCamera& camera)
{
    return {camera.extra[0], camera.extra[1], camera.extra[2]};
}

// A material's blend and stage-0 settings, kept while the model draws see-through.
struct SavedMaterial {
    Shader* shader;
    int32_t source, destination;
    int32_t mode;
    uint32_t colour;
};

} // namespace

UnitCustomizationPreviewWidget::UnitCustomizationPreviewWidget()
    : UnitCustomizationPreviewWidget(kCameraKey, kCameraMarker, nullptr, false, false)
{}

// Creates the orbit camera inactive; SetupLight switches it on. A null marker becomes an empty
// string, and an empty centre marker means that no centre is looked for.
UnitCustomizationPreviewWidget::UnitCustomizationPreviewWidget(const char* cameraKey, const char* cameraMarker,
                                                               const char* centreMarker, bool fullPath,
                                                               bool cameraOption)
    : m_cameraMarker(cameraMarker ? cameraMarker : ""), m_centreMarker(centreMarker ? centreMarker : ""),
      m_fullPath(fullPath)
{
    // The attribute file is the key's: the defaults serve the front end.
    auto camera = std::make_unique<ra::CameraInputTarget>(KeyFromName(cameraKey), "");
    camera->SetActive(false);
    if (cameraOption) camera->AllowFullDeclination();
    // The plain pointer is used everywhere else, whichever side owns the camera: the manager when
    // there is one, otherwise m_ownedCamera.
    m_camera = camera.get();
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) {
        cameras->AddInput(std::move(camera), kCameraPriority);
    } else {
        m_ownedCamera = std::move(camera);
    }
}

UnitCustomizationPreviewWidget::~UnitCustomizationPreviewWidget()
{
    // An empty m_ownedCamera means the manager was given the camera, so it has to be taken out
    // there; otherwise the member frees it.
    if (m_ownedCamera == nullptr) {
        if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->RemoveInput(m_camera);
    }
    m_camera = nullptr;
    m_model.reset();
    if (m_display) m_display->Unbind();
}

// ---- binding ----------------------------------------------------------------

void UnitCustomizationPreviewWidget::BindDisplay(UI::Screen* screen, const char* widgetName)
{
    if (m_display) m_display->Unbind();
    m_display = std::make_unique<UI::CustomWidget>();
    if (!m_display->Bind(screen, widgetName)) {
        // With m_display null again, BindHandlers returns at once and the camera keeps its earlier
        // viewport.
        m_display.reset();
        return;
    }
    UI::Rect2f rect = m_display->GetRect();
    if (rect.left < 0.0f || rect.top < 0.0f || rect.right > 1.0f || rect.bottom > 1.0f) {
        dbWarningf(DB_CODE("UI"),
                   "UI -- Severe error: Widget '%s' on '%s' has an invalid coordinate. Must be in the range 0-1.",
                   widgetName ? widgetName : "", screen ? screen->GetName().c_str() : "");
        // Each edge is cut to the screen separately: a left of -0.1 becomes 0 while a right of 0.8
        // stays.
        rect.left = std::max(rect.left, 0.0f);
        rect.top = std::max(rect.top, 0.0f);
        rect.right = std::min(rect.right, 1.0f);
        rect.bottom = std::min(rect.bottom, 1.0f);
    }
    // The viewport's shape scales the aspect (SetViewport).
    m_camera->GetCamera().SetViewport({rect.left, rect.right, rect.top, rect.bottom});
}

// Call this after each successful BindDisplay, because that makes a new widget object and the
// handlers belonged to the old one.
void UnitCustomizationPreviewWidget::BindHandlers()
{
    if (m_display == nullptr) return;
    m_display->BindRender([this] { Render(); });
    m_display->BindInput([this](const Plat::InputEvent& event) { return OnInput(event); });
    m_display->BindMouseEnter([] { SetCursor("pan"); });
    m_display->BindMouseExit([] { SetCursor("default"); });
}

// Also what makes the preview count as running, since IsRunning reports the camera's active state.
void UnitCustomizationPreviewWidget::SetupLight()
{
    m_camera->SetActive(true);
    m_light.Set(true, SceneLightSettings(), kLightName);
}

// Frees the model, light and effects but keeps the stored names. LoadModel runs only while
// m_modelChanged is set, so SetModel or SetAction has to be called before a later Refresh brings a
// model back.
void UnitCustomizationPreviewWidget::Stop()
{
    m_opacity = 1.0f;
    m_shaderVariant = false;
    m_camera->SetActive(false);
    m_model.reset();
    m_light.Set(false, SceneLightSettings());
    if (FXManager* effects = FXManager::Instance()) effects->DestroyAllObjects();
    SetCursor("default");
}

bool UnitCustomizationPreviewWidget::IsRunning() const
{
    return m_camera->IsActive();
}

// Null while no model is loaded. Don't keep the pointer: Stop and a successful LoadModel both
// destroy the instance.
RenderModelInstance* UnitCustomizationPreviewWidget::GetInstance() const
{
    return m_model ? &m_model->Instance() : nullptr;
}

// ---- what is shown ----------------------------------------------------------

void UnitCustomizationPreviewWidget::SetModel(const char* name)
{
    // The effects go at once, while the old model stays until Refresh replaces it.
    if (FXManager* effects = FXManager::Instance()) effects->DestroyAllObjects();
    m_modelName = name ? name : "";
    m_modelChanged = true;
}

void UnitCustomizationPreviewWidget::SetAction(const char* name)
{
    m_action = name ? name : "";
    // The action is handed to LoadSceneModel, so changing it means loading the model again.
    m_modelChanged = true;
}

void UnitCustomizationPreviewWidget::SetBadge(const char* name)
{
    m_badgeName = name ? name : "";
    m_badgeChanged = true;
}

void UnitCustomizationPreviewWidget::SetBanner(const char* name)
{
    m_bannerName = name ? name : "";
    m_bannerChanged = true;
}

void UnitCustomizationPreviewWidget::SetClauses(const Clauses& clauses)
{
    m_clauses = clauses;
    m_clausesChanged = true;
}

// Stores the colours if one of the five differs, or if a new model is waiting, then refreshes.
// Calling it with equal colours is still useful, as it carries out the changes the other setters
// left pending.
void UnitCustomizationPreviewWidget::SetCustomization(const TeamColour::UnitCustomization& customization)
{
    ++m_customizationCount;
    // Stays set from the first call on; until then models are shown without painted textures.
    m_coloursWanted = true;
    bool differs = m_modelChanged;
    for (uint32_t i = 0; i < 5 && !differs; ++i) differs = customization.GetColour(i) != m_customization.GetColour(i);
    if (differs) {
        m_customization = customization;
        m_coloursChanged = true;
    }
    Refresh();
}

void UnitCustomizationPreviewWidget::Refresh()
{
    // Comes first because a new model can raise m_coloursChanged, which decides the painting
    // below.
    if (m_modelChanged) LoadModel();
    const bool extrasChanged = m_badgeChanged || m_bannerChanged || m_clausesChanged;
    if (m_model) {
        RenderModelInstance& instance = m_model->Instance();
        // The loaded badge and banner are kept, so a later change of colours alone can paint with
        // them again.
        if (m_badgeChanged) m_badge = TeamColour::LoadBadge(m_badgeName.c_str());
        if (m_bannerChanged) m_banner = TeamColour::LoadBanner(m_bannerName.c_str());
        MotionController* controller = instance.GetMotionController();
        if (m_clausesChanged && controller != nullptr) {
            for (const auto& [variable, value] : m_clauses) {
                const int32_t index =
                    controller->GetVariables().Find(KeyFromName(variable.c_str()), ra::VariableType_String);
                if (index < 0) {
                    dbWarningf(DB_CODE("ANIM"), "Art variable %s not found.", variable.c_str());
                    // An unknown variable is logged and passed over; the remaining clauses are
                    // still applied.
                    continue;
                }
                controller->SetVariableValue(index, KeyFromName(value.c_str()));
            }
        }
        const RenderModel* model = instance.GetModel();
        // A new badge on unchanged colours paints again, but only once a customisation has been
        // given. Changed clauses count as extras too.
        if (model != nullptr && (m_coloursChanged || (m_coloursWanted && extrasChanged))) {
            ApplyTeamColourTextures(0, 8, *model, m_customization, m_badge.get(), m_banner.get());
            // The painted textures sit in variant slot 0.
            m_shaderVariant = true;
        }
    }
    m_modelChanged = false;
    m_badgeChanged = false;
    m_bannerChanged = false;
    m_clausesChanged = false;
    m_coloursChanged = false;
}

// Loads the named model with its action and swaps it in only on success, so an empty name or a
// failed load keeps the model already held. A name "x" becomes "Art/EBPs/x" unless the widget was
// set up for full paths.
void UnitCustomizationPreviewWidget::LoadModel()
{
    if (m_modelName.empty()) return;
    const std::string path = m_fullPath ? m_modelName : "Art/EBPs/" + m_modelName;
    const ScopedFullTextureDetail fullDetail;
    std::unique_ptr<SceneModel> model = LoadSceneModel(path.c_str(), m_action.c_str());
    if (model == nullptr) return;
    m_model = std::move(model);
    // A new instance takes the customisation afresh.
    m_coloursChanged = m_coloursWanted;
    PlaceCamera();
    MoveLight();
}

// Frames the model in one of two ways: from the camera marker stored in it, or, when that is
// missing, from its bounds with fixed angles and lens values.
void UnitCustomizationPreviewWidget::PlaceCamera()
{
    const RenderModel* model = m_model->Instance().GetModel();
    if (model == nullptr) return;
    CameraDesc& camera = m_camera->GetCamera();
    // Cleared first, so that an offset from the previous model does not shift one that has no
    // centre marker.
    m_cameraOffset = {0.0f, 0.0f, 0.0f};
    const int32_t index = model->FindCamera(KeyFromName(m_cameraMarker.c_str()).value);
    if (index >= 0) {
        const ModelCamera& entry = model->GetCamera(index);
        const Math::Quatf q(entry.orientation[0], entry.orientation[1], entry.orientation[2], entry.orientation[3]);
        const Math::Matrix43f m = Math::Matrix43f::FromQuatTranslation(q, {0.0f, 0.0f, 0.0f});
        const Math::Vector3f position(entry.position[0], entry.position[1], entry.position[2]);
        Math::Vector3f target = LookAt(entry);
        // Both angles are read from the rotation matrix and shifted by a quarter turn, so an
        // identity orientation gives atan2(1, 0) minus half pi, which is 0, for each.
        m_camera->SetOrbit(std::atan2(m.m[2][2], m.m[2][0]) - kHalfPi);
        m_camera->SetDeclination(std::atan2(m.m[1][1], m.m[1][2]) - kHalfPi);
        const Math::Vector3f along = target - position;
        // Measured to the marker's own target, before a centre marker can replace it: from (0, 0,
        // 0) to (3, 0, 4) it is 5.
        m_camera->SetDistance(std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z));
        camera.SetFov(entry.fov);
        camera.near = entry.nearDistance;
        camera.far = entry.farDistance;
        const int32_t centre =
            m_centreMarker.empty() ? -1 : model->FindCamera(KeyFromName(m_centreMarker.c_str()).value);
        if (centre >= 0) {
            const Math::Vector3f middle = LookAt(model->GetCamera(centre));
            // Remembers how far the target moved, with x negated, for Render to pass to
            // SetPreviewCamera. A target of (1, 2, 3) and a middle of (2, 2, 5) give (-1, 0, 2).
            m_cameraOffset = {-(middle.x - target.x), middle.y - target.y, middle.z - target.z};
            target = middle;
        }
        m_camera->SetTarget(target);
    } else {
        dbWarningf(DB_CODE("ANIM"), "FRONT END -- '%s': Missing camera '%s'!", model->GetName(),
                   m_cameraMarker.c_str());
        const BoundVolume& bounds = model->GetBoundVolume();
        m_camera->SetTarget({bounds.boxCentre[0], bounds.boxCentre[1], bounds.boxCentre[2]});
        m_camera->SetOrbit(kFramedYaw);
        m_camera->SetDeclination(kFramedPitch);
        // Four times the larger of the first two extents, so 0.5 and 1.2 give 4.8; the third
        // extent plays no part.
        m_camera->SetDistance(4.0f * std::max(bounds.boxExtents[0], bounds.boxExtents[1]));
        camera.SetFov(kFramedFov);
        camera.near = kFramedNear;
        camera.far = kFramedFar;
    }
    // Shown where it was placed, not glided there.
    m_camera->Snap();
}

// Puts the scene light at the camera's position. It does nothing until SetupLight has made the
// light, and the test for kNone has to stand before the id is cast to unsigned.
void UnitCustomizationPreviewWidget::MoveLight()
{
    if (m_light.GetId() == SceneBackgroundLight::kNone) return;
    LightManager* lights = LightManager::Instance();
    if (lights == nullptr) return;
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    // The manager's camera is preferred; the widget's own serves only when no manager exists.
    const CameraDesc& camera = cameras ? cameras->GetCamera() : m_camera->GetCamera();
    lights->SetLightPosition(static_cast<uint32_t>(m_light.GetId()), camera.GetPosition());
}

// ---- the camera -------------------------------------------------------------

float UnitCustomizationPreviewWidget::GetYaw() const
{
    return m_camera->GetOrbit();
}

float UnitCustomizationPreviewWidget::GetPitch() const
{
    return m_camera->GetDeclination();
}

// Turning goes through here and SetPitch rather than straight to the camera, so that the light is
// moved as well.
void UnitCustomizationPreviewWidget::SetYaw(float angle)
{
    m_camera->SetOrbit(angle);
    MoveLight();
}

void UnitCustomizationPreviewWidget::SetPitch(float angle)
{
    m_camera->SetDeclination(angle);
    MoveLight();
}

// Turns the camera while either mouse button is held. A held move counts as used even when both
// axes stay below the threshold; other events are left for others to handle.
bool UnitCustomizationPreviewWidget::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::PointerMove) return false;
    if (!Plat::Input::IsKeyPressed(Plat::InputKey::MouseLeft) && !Plat::Input::IsKeyPressed(Plat::InputKey::MouseRight))
        return false;
    if (std::fabs(event.dx) > kDragThreshold) SetYaw(GetYaw() - kDragRate * event.dx);
    if (std::fabs(event.dy) > kDragThreshold) SetPitch(GetPitch() + kDragRate * event.dy);
    return true;
}

void UnitCustomizationPreviewWidget::OnTopMost(bool topMost)
{
    // A screen covered while the pointer is over the preview would otherwise keep the "pan" cursor
    // set on entry.
    if (!topMost) SetCursor("default");
}

// ---- every frame ------------------------------------------------------------

void UnitCustomizationPreviewWidget::Update(float frameTime)
{
    if (m_model == nullptr) return;
    // The manager updates the camera along with its other inputs; without one the widget's own
    // camera has to be stepped here.
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) {
        cameras->Update(frameTime);
    } else {
        m_camera->Update(frameTime);
    }
    RenderModelInstance& instance = m_model->Instance();
    AnimateSceneModel(instance, frameTime);
    instance.FlushMotionNotifications();
    if (FXManager* effects = FXManager::Instance()) effects->Update(frameTime);
    if (LightManager* lights = LightManager::Instance()) {
        // Built after the camera update above, so the lights are chosen for this frame's view.
        lights->Update(frameTime, SceneFrustum(CurrentSceneCamera(), {0.0f, 1.0f, 0.0f, 1.0f}));
    }
}

// Draws the model, then the effects, and undoes its device changes in reverse order. Without a
// model it returns before touching any state.
void UnitCustomizationPreviewWidget::Render()
{
    if (m_model == nullptr) return;
    RenderModelInstance& instance = m_model->Instance();
    vx::ScopedStates savedStates{vx::SavedState::DepthFunc, vx::SavedState::DepthWrite, vx::SavedState::AmbientColour};
    const float ambient[4] = {120.0f / 255.0f, 100.0f / 255.0f, 85.0f / 255.0f, 1.0f};
    vxSetAmbientColour(ambient);
    vxSetDepthFunc(2);
    vxSetDepthWrite(true);
    float savedViewport[4];
    // Fills savedViewport, which is set again at the end. The last pops of stacks 1 and 0 have no
    // push in this method and belong to this call.
    SetPreviewCamera(m_cameraOffset, savedViewport);
    SetModelDrawControl(true);
    // Selects the slot Refresh painted into. It is cleared after the draw, so the effects and
    // later models are not drawn with this unit's textures.
    if (m_shaderVariant) ShaderImp::SetActiveVariant(0);
    vxPushMatrix(1);

    std::vector<SavedMaterial> saved;
    const RenderModel* model = instance.GetModel();
    const MeshGroup* group = model ? model->GetMeshGroup() : nullptr;
    if (m_opacity < 1.0f && group != nullptr) {
        // A negative opacity counts as 0 and the fraction is cut off: 0.5 gives 127.5, then 127,
        // and the colour set below is 0x7FFFFFFF.
        const auto alpha = static_cast<uint32_t>(static_cast<uint8_t>(std::max(0.0f, m_opacity) * 255.0f));
        for (int32_t i = 0; i < group->GetMaterialCount(); ++i) {
            Inv::Resource* resource = group->GetMaterial(i).shader;
            auto* shader = resource ? dynamic_cast<Shader*>(resource->GetData()) : nullptr;
            // A material with no resource, or whose data is not a Shader, keeps its settings and
            // draws as usual.
            if (shader == nullptr) continue;
            SavedMaterial& keep = saved.emplace_back();
            keep.shader = shader;
            shader->GetBlend(&keep.source, &keep.destination);
            keep.mode = shader->GetChannelMode(0);
            keep.colour = shader->GetChannelColour(0);
            shader->SetBlend(6, 7);
            shader->SetChannelMode(0, 3);
            shader->SetChannelColour(0, (alpha << 24) | 0x00FFFFFFu);
        }
    }
    instance.Render(1, nullptr, nullptr, 0.0f, 0.0f, false);
    for (const SavedMaterial& keep : saved) {
        keep.shader->SetBlend(keep.source, keep.destination);
        keep.shader->SetChannelMode(0, keep.mode);
        keep.shader->SetChannelColour(0, keep.colour);
    }

    // Matches the push made just before the materials, so the effects draw with the stack as
    // SetPreviewCamera left it.
    vxPopMatrix(1);
    ShaderImp::ClearActiveVariant();
    SetModelDrawControl(false);
    if (FXManager* effects = FXManager::Instance()) {
        const CameraDesc camera = CurrentSceneCamera();
        effects->Render(SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f}), camera, nullptr, 0.0f, 0.0f, false);
    }
    vxSetViewport(savedViewport);
    vxPopMatrix(1);
    vxPopMatrix(0);
    savedStates.Restore();
}
