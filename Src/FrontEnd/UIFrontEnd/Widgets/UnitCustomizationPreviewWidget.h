#pragma once
// One unit model inside a custom widget of a front-end screen: the army
// painter shows a unit in the colours, badge and banner being painted; the
// campaign's commander screens show the commander with war gear switched
// on or off through the model's motion variables.
//
// The widget owns an orbit camera input (given to the camera manager at
// priority 200 when there is one, kept otherwise), a light while the
// preview runs (SetupLight .. Stop) and the model instance. The camera is
// placed from the model's camera entry named by the camera marker, or
// frames the model's bounds when the model has none. Dragging inside the
// widget with a mouse button held turns the camera.
//
// Changes (model, action, badge, banner, clauses, colours) are stored and
// applied by Refresh; SetCustomization refreshes at once. Drawing comes
// from the custom widget's render callback and puts back every device state
// it changes. Models load with the texture detail forced to full.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Src/FrontEnd/FrontEndSceneSupport.h"
#include "Src/GameSetup/TeamColour.h"
#include "math/Vector3f.h"

class RenderModelInstance;
namespace Plat {
struct InputEvent;
}
namespace ra {
class CameraInputTarget;
}
namespace UI {
class CustomWidget;
class Screen;
} // namespace UI

class UnitCustomizationPreviewWidget {
public:
    static constexpr const char* kCameraKey = "Unit Customization Camera";
    static constexpr const char* kCameraMarker = "army_painter_camera";
    static constexpr const char* kLightName = "Unit Customization Light";
    static constexpr const char* kDefaultAction = "fontend_ui";
    static constexpr int32_t kCameraPriority = 200;

    // (motion variable, value) pairs of SetClauses.
    using Clauses = std::vector<std::pair<std::string, std::string>>;

    // The army painter's preview: its camera key and marker, no unit centre,
    // models under "Art/EBPs/".
    UnitCustomizationPreviewWidget();
    // The campaign screens' form: model names are whole paths when
    // `fullPath`; `cameraOption` lets the camera look up from below.
    UnitCustomizationPreviewWidget(const char* cameraKey, const char* cameraMarker, const char* centreMarker,
                                   bool fullPath, bool cameraOption);
    virtual ~UnitCustomizationPreviewWidget();
    UnitCustomizationPreviewWidget(const UnitCustomizationPreviewWidget&) = delete;
    UnitCustomizationPreviewWidget& operator=(const UnitCustomizationPreviewWidget&) = delete;

    // The custom widget the preview draws into (an earlier one is replaced);
    // its rectangle, kept within 0..1, becomes the camera's viewport.
    void BindDisplay(UI::Screen* screen, const char* widgetName);
    // The display's render, input, mouse-enter and mouse-exit handlers.
    void BindHandlers();
    // Starts the preview: camera input active, light on.
    void SetupLight();
    // Ends the preview: the model, the light and every effect go, the
    // camera stops, opacity returns to 1.
    void Stop();

    void SetModel(const char* name);
    const std::string& GetModel() const { return m_modelName; }
    void SetAction(const char* name);
    void SetBadge(const char* name);
    void SetBanner(const char* name);
    const std::string& GetBadge() const { return m_badgeName; }
    const std::string& GetBanner() const { return m_bannerName; }
    void SetClauses(const Clauses& clauses);
    const Clauses& GetClauses() const { return m_clauses; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    // Takes a copy of the colours when they differ (or the model changed),
    // then refreshes.
    void SetCustomization(const TeamColour::UnitCustomization& customization);
    const TeamColour::UnitCustomization& GetCustomization() const { return m_customization; }
    // How many times colours were handed over.
    uint32_t GetCustomizationCount() const { return m_customizationCount; }
    // Applies what changed since the last refresh.
    void Refresh();

    void Update(float frameTime);
    // Drags with a mouse button held turn the camera; true when consumed.
    bool OnInput(const Plat::InputEvent& event);
    void OnTopMost(bool topMost);
    // The display's render callback.
    void Render();

    // The orbit camera's angles in radians (0 without a camera input).
    float GetYaw() const;
    float GetPitch() const;
    void SetYaw(float angle);
    void SetPitch(float angle);

    bool IsBound() const { return m_display != nullptr; }
    // The camera input runs between SetupLight and Stop.
    bool IsRunning() const;
    ra::CameraInputTarget* GetCameraInput() const { return m_camera; }
    RenderModelInstance* GetInstance() const;
    const Math::Vector3f& GetCameraOffset() const { return m_cameraOffset; }
    int64_t GetLightId() const { return m_light.GetId(); }
    bool IsShaderVariantOn() const { return m_shaderVariant; }

private:
    void LoadModel();
    void PlaceCamera();
    void MoveLight();

    std::unique_ptr<UI::CustomWidget> m_display;
    ra::CameraInputTarget* m_camera = nullptr;            // the camera manager's, or m_ownedCamera
    std::unique_ptr<ra::CameraInputTarget> m_ownedCamera; // without a camera manager
    std::string m_cameraMarker;
    std::string m_centreMarker;
    Math::Vector3f m_cameraOffset{0.0f, 0.0f, 0.0f};
    bool m_modelChanged = false;
    std::string m_modelName;
    std::string m_action = kDefaultAction;
    std::unique_ptr<SceneModel> m_model;
    SceneBackgroundLight m_light;
    bool m_badgeChanged = false;
    std::string m_badgeName;
    std::unique_ptr<TeamColour::Badge> m_badge;
    bool m_bannerChanged = false;
    std::string m_bannerName;
    std::unique_ptr<TeamColour::Banner> m_banner;
    bool m_clausesChanged = false;
    Clauses m_clauses;
    float m_opacity = 1.0f;
    bool m_coloursChanged = false;
    bool m_shaderVariant = false;
    bool m_coloursWanted = false;
    TeamColour::UnitCustomization m_customization;
    uint32_t m_customizationCount = 0;
    bool m_fullPath = false;
};
