#pragma once
// CampaignFrontEndSceneWidget is the expansion's campaign menu's custom
// widget "sceneBackground" (the scene is CampaignFrontEndScene.h): Load
// builds the scene and lights it, Unload takes both down, Update passes the
// frame time (at most kMaxSceneFrameTime) on, and the widget's render
// callback draws the scene into its rectangle (a centred 4:3 column of a
// wider window). Main thread only.
#include <cstdint>
#include <memory>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/CampaignFrontEndScene.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"

class CampaignFrontEndSceneWidget {
public:
    CampaignFrontEndSceneWidget(UI::Screen* screen, const char* widgetName);
    ~CampaignFrontEndSceneWidget();
    CampaignFrontEndSceneWidget(const CampaignFrontEndSceneWidget&) = delete;
    CampaignFrontEndSceneWidget& operator=(const CampaignFrontEndSceneWidget&) = delete;

    void Load();
    void Unload();
    void Update(float dt);
    void Highlight(int32_t side, bool hover);
    void SetBackgroundLight(bool on);

    CampaignFrontEndScene* GetScene() const { return m_scene.get(); }
    int64_t GetBackgroundLight() const { return m_light.GetId(); }
    // What the menu last asked Highlight for since Load ((0, false) then).
    int32_t GetHighlightedSide() const { return m_side; }
    bool IsHighlightHover() const { return m_hover; }

private:
    void Render();

    UI::CustomWidget m_widget;
    SceneBackgroundLight m_light;
    std::unique_ptr<CampaignFrontEndScene> m_scene;
    int32_t m_side = CampaignFrontEndScene::kNoSide;
    bool m_hover = false;
};
