#pragma once
// The army painter's 3D preview: one unit model of the army in the colours,
// badge and banner being painted, turned by an orbit camera.
//
// Until the preview's models are drawn this widget loads and draws nothing:
// it keeps what it was told (the display it is bound to, the model, badge,
// banner and colours, the camera angles, whether it runs and is top-most),
// and counts the colour hand-overs, so the painter can be driven and
// checked as it will be once the models are there.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Src/GameSetup/TeamColour.h"

namespace UI {
class CustomWidget;
class Screen;
} // namespace UI

class UnitCustomizationPreviewWidget {
public:
    UnitCustomizationPreviewWidget();
    virtual ~UnitCustomizationPreviewWidget();
    UnitCustomizationPreviewWidget(const UnitCustomizationPreviewWidget&) = delete;
    UnitCustomizationPreviewWidget& operator=(const UnitCustomizationPreviewWidget&) = delete;

    // The custom widget the preview draws into (an earlier one is replaced).
    void BindDisplay(UI::Screen* screen, const char* widgetName);
    // The display's render and input handlers.
    void BindHandlers();
    // Starts the preview: camera and light.
    void SetupLight();
    // Ends the preview: the model goes, the camera stops.
    void Stop();

    void SetModel(const char* name);
    const std::string& GetModel() const { return m_model; }
    void SetBadge(const char* name);
    void SetBanner(const char* name);
    const std::string& GetBadge() const { return m_badge; }
    const std::string& GetBanner() const { return m_banner; }
    // Takes a copy of the colours.
    void SetCustomization(const TeamColour::UnitCustomization& customization);
    const TeamColour::UnitCustomization& GetCustomization() const { return m_customization; }
    // How many times colours were handed over.
    uint32_t GetCustomizationCount() const { return m_customizationCount; }

    void Update(float frameTime);
    void OnTopMost(bool topMost);

    // The orbit camera's angles in radians.
    float GetYaw() const { return m_yaw; }
    float GetPitch() const { return m_pitch; }
    void SetYaw(float angle) { m_yaw = angle; }
    void SetPitch(float angle) { m_pitch = angle; }

    bool IsBound() const { return m_display != nullptr; }
    bool HasHandlers() const { return m_handlers; }
    bool IsRunning() const { return m_running; }
    bool IsTopMost() const { return m_topMost; }
    float GetRunTime() const { return m_runTime; }

private:
    std::unique_ptr<UI::CustomWidget> m_display;
    bool m_handlers = false;
    bool m_running = false;
    bool m_topMost = false;
    std::string m_model;
    std::string m_badge;
    std::string m_banner;
    TeamColour::UnitCustomization m_customization;
    uint32_t m_customizationCount = 0;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_runTime = 0.0f;
};
