#pragma once
// The main front-end scene: the animated 3D background of the main and
// campaign menus. One large model ("Art/UI/3D_Models/Main_Menu", its "_low"
// variant when Local.ini's "fx_detail_level" is 0) with its cameras, and
// one model per race, of which the current profile's race stands in front
// of it in the colours of the profile's army.
//
// The race models and the light come from "DATA:FrontendModels.lua" (table
// "models": race_n, model_n, default_model, default_race ("default");
// table "light"). The list ends at the first entry without its race or
// model; an entry whose model does not load is skipped; the default model,
// when it loads, comes after the others. A missing main model leaves a
// scene that neither updates nor draws.
//
// The front end creates the scene once, after the mod is loaded, and keeps
// it until its screens go (UIFrontEnd::GetFrontEndScene). A menu shows it
// through a FrontEndSceneWidget (UIFrontEnd/Widgets/FrontEndSceneWidget.h) bound to its custom widget
// "sceneBackground", attached while its screen shows. The camera path is
// the camera manager's (priority 150); the scene takes it out when it goes.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"

namespace TeamColour {
class Badge;
class UserChoice;
} // namespace TeamColour

// The main scene's camera input: the model widget's camera path under its
// own name.
class FrontEndCameraPath final : public CampaignFrontEndCameraPath {
public:
    FrontEndCameraPath() : CampaignFrontEndCameraPath("FrontEndCameraPath") {}
};

class FrontEndScene {
public:
    static constexpr const char* kModelName = "Art/UI/3D_Models/Main_Menu";
    static constexpr const char* kDataFile = "DATA:FrontendModels.lua";
    static constexpr const char* kStartAction = "frontend_ui";

    struct SceneRaceModel {
        std::string race;
        std::unique_ptr<SceneModel> model;
    };

    // Never null; see the top for what the data may leave out.
    static std::unique_ptr<FrontEndScene> Create(const char* modelName, bool readLuaFile);
    ~FrontEndScene();
    FrontEndScene(const FrontEndScene&) = delete;
    FrontEndScene& operator=(const FrontEndScene&) = delete;

    void Update(float dt);
    void Render();
    // Switches the models off and the camera path inactive.
    void Deactivate();

    // The first race model named exactly "veylin_race", else the last one
    // (-1 with none).
    int32_t DefaultRaceIndex() const;
    std::string DefaultRaceName() const;
    // False with no race models; true for an empty race; else whether it
    // differs from the current race, ignoring case.
    bool RaceDiffers(const std::string& race) const;
    // Stores the race as the current one and stands its model (the default
    // model for a race without one) in front of the scene.
    void SetRace(const std::string& race);
    bool ForceDiffers(const std::u16string& force) const;
    // Takes the army's colour choice and badge for the selected race model.
    void SetForce(const std::u16string& force);
    std::u16string GetForceName() const;

    FrontEndCameraPath* GetCameraPath() const { return m_cameraPath; }
    SceneModel* GetMainModel() const { return m_main.get(); }
    const std::vector<SceneRaceModel>& GetRaceModels() const { return m_races; }
    int32_t GetSelectedRace() const { return m_selected; }
    const std::string& GetCurrentRace() const { return m_race; }
    // Program-wide: the main scene's light, apart from the campaign scene's.
    static SceneLightSettings& Light();

private:
    FrontEndScene();
    // Light level 0, actions cleared, events off.
    static void SwitchOff(RenderModelInstance& instance);
    // Effects and lights caught up at once, so a switched-off model's go.
    static void FlushEffectsAndLights();

    FrontEndCameraPath* m_cameraPath = nullptr; // the camera manager's
    std::unique_ptr<SceneModel> m_main;
    std::string m_race;
    std::vector<SceneRaceModel> m_races;
    int32_t m_selected = -1;
    std::shared_ptr<TeamColour::UserChoice> m_colours;
    std::unique_ptr<TeamColour::Badge> m_badge;
};

// The army painter preview's camera: the viewport saved into `savedViewport`
// (4 floats), both matrix stacks pushed, the viewport set to the camera
// manager's camera's screen rectangle, its projection loaded and, as view,
// the translation by `offset` followed by the camera's view. The caller
// restores the viewport and pops both stacks after drawing.
void SetPreviewCamera(const Math::Vector3f& offset, float savedViewport[4]);

// The id of the rectangle of an art label that shows colour `colourIndex`
// (0 to 4) of an army's colours, for the three art labels that show them
// ("artTeamColor", "artPlayerTeamColor1", "artPlayerTeamColor2"; exact
// names); false with -1 for any other label or index.
bool GetTeamColourSwatchId(const char* artLabelName, int32_t colourIndex, int32_t& id);

// Brings the current player profile's choice of race and army up to date
// with what the front end shows. In the profile's "player_preferences"
// table a missing "race" becomes the default race (the first race named
// "veylin_race", else the last race of the game rules) and a missing
// "force_name" the race's army "QEL'AR", else its first one (a race without
// any army is logged and keeps no force name). Values present are kept. With
// no profile, or no game rules to take a default race from, nothing is
// written, so a later call can still fill them in. The menu front end's
// scene then shows that race and army.
void UpdateFrontEndSceneRace();
