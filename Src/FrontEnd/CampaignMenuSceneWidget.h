#pragma once
// The 3D scene behind the expansion's campaign menu: the two sides of its
// story, each standing ready to be pointed at and picked.
//
// Until the scene's models come this widget builds nothing and draws
// nothing: it keeps what it was asked (attached or not, the scene folder,
// the scene time, the highlighted side), so the menu can be driven and
// checked as it will be once the models are there.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "Engine/UI/Widget.h"

class CampaignMenuSceneWidget final : public UI::CustomWidget {
public:
    static constexpr const char* kSceneFolder = "Art/UI/3D_Models/Campaign_Menu";
    // The longest frame the scene is advanced by at once: a long stall
    // (loading, a dragged window) must not make the models jump.
    static constexpr float kMaxFrameTime = 0.125f;
    // The highlighted side.
    static constexpr int32_t kNoSide = 0;
    static constexpr int32_t kFirstSide = 1;
    static constexpr int32_t kSecondSide = 2;

    CampaignMenuSceneWidget(UI::Screen* screen, const char* widgetName);

    // Builds the scene from kSceneFolder (again after a detach) with no
    // side highlighted.
    void Attach();
    // Releases the scene; updates and highlights wait for the next attach.
    void Detach();
    // Advances the attached scene by the frame time, at most kMaxFrameTime;
    // a negative or not-a-number time advances it by nothing.
    void Update(float frameTime);
    // Points the side's models out (side 0: none; any other number is
    // taken as none too); `selected` shows them as clicked.
    void Highlight(int32_t side, bool selected);

    bool IsAttached() const { return m_attached; }
    // The folder the scene was built from; "" before the first attach.
    const std::string& GetSceneFolder() const { return m_folder; }
    // Seconds the attached scene has run since its attach.
    float GetSceneTime() const { return m_sceneTime; }
    int32_t GetHighlightedSide() const { return m_side; }
    bool IsHighlightSelected() const { return m_selected; }

private:
    bool m_attached = false;
    std::string m_folder;
    float m_sceneTime = 0.0f;
    int32_t m_side = kNoSide;
    bool m_selected = false;
};
