#pragma once
// Animated 3D models inside the rectangle of a front-end screen's custom
// widget, and the camera input that views them through a camera stored in
// one of the models.
//
// ModelWidget owns its model instances (AddModel, ReleaseModels), the light
// ids it added (AddLight, RemoveLights), per-model drawing overrides
// (ModelSlot) and a table of running animation events (StartEvent). Its
// camera input (CreateCameraPath) belongs to the camera manager once added;
// RemoveCameraPath takes it out again. A kind of model widget supplies Load
// (its models and camera input) and Unload (the reverse); the screen that
// owns the widget calls Load, Activate and Deactivate as it is shown and
// hidden, Update every frame, and Unload before it deletes a loaded widget.
// A widget deleted while still loaded frees what Unload would have freed
// (its models and its camera path, which would otherwise go on reading the
// freed instances); the lights stay with the light manager.
//
// Updates do nothing outside Activate .. Deactivate; drawing starts only
// after two updates have followed an activation, so a model is never drawn
// before its first pose. Render draws over whatever the screen holds (no
// clear) and leaves the device's fog, ambient colour, depth comparison,
// depth writes, viewport and both matrix stacks as it found them. Models
// load with the texture detail forced to full (3) and restored, so the
// front end shows whole textures whatever the player's setting.
//
// Indices are those AddModel returned. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Engine/UI/Widget.h"
#include "Simulation/CameraManager.h"
#include "math/CameraDesc.h"

class RenderModelInstance;
namespace Inv {
class Resource;
}

// A camera input whose view is the inverse of the frame that a model
// instance keeps for one of its model's cameras: the model's camera
// animations move the view; the path has no timing of its own. With no
// instance the view is the identity. The instance is not owned: whoever
// sets it clears it (SetSource(nullptr, 0)) before the instance goes.
class CampaignFrontEndCameraPath : public ra::CameraManager::CameraInput {
public:
    static constexpr const char* kDefaultName = "CampaignFrontEndCameraPath";

    explicit CampaignFrontEndCameraPath(const char* name = kDefaultName);
    ~CampaignFrontEndCameraPath() override;

    // A null instance stores camera index -1.
    void SetSource(RenderModelInstance* instance, int32_t cameraIndex);
    RenderModelInstance* GetSourceInstance() const { return m_instance; }
    int32_t GetSourceCamera() const { return m_cameraIndex; }

    // The elapsed time is not used. An index the instance's pose has no
    // camera for leaves the view as it is.
    void Update(float dt) override;

private:
    RenderModelInstance* m_instance = nullptr; // not owned; see SetSource
    int32_t m_cameraIndex = -1;
};

// Sets the camera's screen rectangle and recomputes its scaled aspect.
void SetCameraScreenRect(CameraDesc& camera, const MathPrim::Rect2f& rect);

class ModelWidget {
public:
    // Per-model drawing overrides; a new slot is all zero.
    struct ModelSlot {
        static constexpr uint32_t kDepthFunc = 0x02;
        static constexpr uint32_t kShaderHook = 0x08;
        uint32_t flags = 0;
        int32_t depthFunc = 0;
        ShaderImp::ApplyHook shaderHook = nullptr;
    };

    // Binds the custom widget; the kind binds its render callback to Render.
    ModelWidget(UI::Screen* screen, const char* widgetName);
    virtual ~ModelWidget();
    ModelWidget(const ModelWidget&) = delete;
    ModelWidget& operator=(const ModelWidget&) = delete;

    virtual void Load() = 0;
    virtual void Unload() = 0;
    virtual void Activate();
    virtual void Deactivate();
    virtual void Update(float dt);
    virtual void Render(UI::CustomWidget& widget);
    // The camera manager's camera with the window's aspect ratio and the
    // scaled aspect of its screen rectangle; the default camera without a
    // camera manager.
    virtual CameraDesc& GetCamera(CameraDesc& out);
    virtual void RenderModelSlot(int32_t index);

    // The model's index. The warehouse substitutes its missing model for a
    // file that is absent, so a model is always added.
    int32_t AddModel(const char* modelName);
    void ReleaseModels();
    void CreateCameraPath(const char* cameraName);
    void RemoveCameraPath();
    // Views through the model's first camera; a model without one is
    // logged and the view stays. The sound listener follows the view.
    void UseModelCamera(int32_t index);
    void PlayAction(int32_t index, const char* actionName);
    void PlayAction(RenderModelInstance& instance, const char* actionName);
    void SelectModel(int32_t index);
    void SelectAllModels();
    void ResetSlot(int32_t index);
    void SetModelDepthFunc(int32_t index, int32_t depthFunc);
    void SetModelShaderHook(int32_t index, ShaderImp::ApplyHook hook);
    void SetModelFlag(int32_t index, const char* variableName, bool value);
    void SetModelKeyVariable(int32_t index, const char* variableName, const char* valueName);
    // Colour bytes from the lowest: blue, green, red, alpha. Returns the
    // light's place in the widget's list.
    int32_t AddLight(const char* lightName, const Math::Vector3f& direction, uint32_t colour);
    void RemoveLights();
    // 0 for a null or empty name and for an event that started nothing
    // (handles start at 1).
    int32_t StartEvent(RenderModelInstance* instance, const char* eventName);
    void SetAmbientColour(uint32_t colour);

    UI::CustomWidget& GetWidget() { return m_widget; }
    int32_t GetModelCount() const { return static_cast<int32_t>(m_models.size()); }
    RenderModelInstance* GetModel(int32_t index) const { return m_models[static_cast<size_t>(index)].get(); }
    const ModelSlot& GetSlot(int32_t index) const { return m_slots[static_cast<size_t>(index)]; }
    CampaignFrontEndCameraPath* GetCameraPath() const { return m_cameraPath; }
    int32_t GetSelectedModel() const { return m_selected; }
    bool IsActive() const { return m_active; }
    const float* GetAmbientColour() const { return m_ambient; }
    size_t GetEventCount() const { return m_events.size(); }

protected:
    // Every model (selection -1) or the selected one.
    template <class F>
    void ForEachShown(F f)
    {
        if (m_selected < 0) {
            for (int32_t i = 0; i < GetModelCount(); ++i) f(i);
        } else if (m_selected < GetModelCount()) {
            f(m_selected);
        }
    }
    void ShowModel(int32_t index);

    UI::CustomWidget m_widget;
    int32_t m_framesToSkip = 0;
    CampaignFrontEndCameraPath* m_cameraPath = nullptr; // the camera manager's
    float m_ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<std::unique_ptr<RenderModelInstance>> m_models;
    std::vector<Inv::Resource*> m_resources; // referenced, one per model (null: none)
    std::vector<ModelSlot> m_slots;
    std::vector<uint32_t> m_lights;
    int32_t m_selected = -1;
    bool m_active = false;
    std::map<int32_t, CallbackList> m_events;
    int32_t m_nextEvent = 1;
};
