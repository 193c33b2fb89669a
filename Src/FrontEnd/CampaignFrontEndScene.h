#pragma once
// The animated 3D background of the expansion's campaign menu: one large
// model whose file holds the cameras and named markers, and smaller marker
// models, each standing at a marker of the large model and belonging to one
// of the menu's two sides ("order" 1, "disorder" 2; 0 none). Pointing at a
// side's button plays its models' hover motion, choosing the side their
// click motion for a set time ("Frontend_Mouse_Over", "Frontend_Mouse_Click"
// variables of their motion controllers).
//
// The marker models and the light come from "DATA:CampaignFrontendModels.lua"
// (table "models": model_n, marker_n, side_n, bone_n ("bip01"),
// clickedMotionTime_n (3 s), teamColor_n, teamColorPath_n; table "light").
// The list ends at the first entry without its model, marker or side; an
// entry whose model does not load is skipped. A marker model is moved onto
// its marker once, at the scene's first update.
//
// CampaignFrontEndSceneWidget is the menu's custom widget "sceneBackground":
// Load builds the scene and lights it, Unload takes both down, Update passes
// the frame time (at most kMaxSceneFrameTime) on, and the widget's render
// callback draws the scene into its rectangle (a centred 4:3 column of a
// wider window). A missing main model leaves a scene that neither updates
// nor draws. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"
#include "math/Matrix43f.h"

class CampaignFrontEndCameraPath;

class CampaignFrontEndScene {
public:
    static constexpr const char* kModelName = "Art/UI/3D_Models/Campaign_Menu";
    static constexpr const char* kDataFile = "DATA:CampaignFrontendModels.lua";
    static constexpr const char* kStartAction = "frontend_campaign";
    static constexpr int32_t kNoSide = 0;
    static constexpr int32_t kOrder = 1;
    static constexpr int32_t kDisorder = 2;

    struct SceneMarkerModel {
        std::string marker;
        int32_t side = kNoSide;
        std::string bone;
        bool transformPending = true;
        Math::Matrix43f placement;
        std::unique_ptr<SceneModel> model;
        float clickMotionTime = 3.0f;
        float clickTimer = 0.0f;
    };

    // The scene (its camera path added inactive to the camera manager);
    // never null.
    static std::unique_ptr<CampaignFrontEndScene> Create(const char* modelName, bool readLuaFile);
    // Removes the camera path from the camera manager, then the models go.
    ~CampaignFrontEndScene();
    CampaignFrontEndScene(const CampaignFrontEndScene&) = delete;
    CampaignFrontEndScene& operator=(const CampaignFrontEndScene&) = delete;

    void Update(float dt);
    void Render();
    void Highlight(int32_t side, bool hover);

    CampaignFrontEndCameraPath* GetCameraPath() const { return m_cameraPath; }
    SceneModel* GetMainModel() const { return m_main.get(); }
    const std::vector<SceneMarkerModel>& GetMarkerModels() const { return m_markers; }
    // Program-wide: every campaign scene of the run shares them.
    static SceneLightSettings& Light();

private:
    CampaignFrontEndScene();

    CampaignFrontEndCameraPath* m_cameraPath = nullptr; // the camera manager's
    std::unique_ptr<SceneModel> m_main;
    std::vector<SceneMarkerModel> m_markers;
};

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
