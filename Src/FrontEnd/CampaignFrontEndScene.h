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
// The menu shows it through CampaignFrontEndSceneWidget
// (UIFrontEnd/Widgets/CampaignFrontEndSceneWidget.h). A missing main model
// leaves a scene that neither updates nor draws. Main thread only.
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
