/*
 * Shows a large model with one race model in front of it, and keeps the profile's race and army in
 * step with what is shown. Create loads the models and the light; SetRace then picks the race
 * model and SetForce paints it, so a race has to be set before an army. Update animates both
 * models and passes the camera on to lights and sound, and Render draws them. These steps share
 * m_selected, an index into m_races or -1. UpdateFrontEndSceneRace fills in missing profile values
 * first, then drives SetRace and SetForce from them.
 */
#include "Src/FrontEnd/FrontEndScene.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Util/Dictionary.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/CameraManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/TeamColour.h"
#include "math/Matrix44f.h"
#include "math/StringHash.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPlayerPreferences = "player_preferences";
constexpr const char* kPreferredRace = "veylin_race";
constexpr const char16_t* kPreferredForce = u"QEL'AR";
constexpr size_t kTextSize = 261; // 260 characters and a terminator

// The race a profile starts with: the preferred race when the rules have
// one of exactly that name, else their last race; empty without rules or
// races.
std::string DefaultRaceName(GameInfoServices& services)
{
    RaceInterface* races = services.GetRaceInterface();
    if (!races) return {};
    const int32_t count = races->GetRaceCount();
    std::string last;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = races->GetRaceName(i);
        if (!name) continue;
        if (std::strcmp(name, kPreferredRace) == 0) return name;
        // Overwritten on every pass, so without the preferred race the loop ends with the last
        // race that has a name.
        last = name;
    }
    return last;
}

// The army a race starts with; empty when the race has none.
std::u16string DefaultForceName(GameInfoServices& services, const std::string& race)
{
    std::vector<std::u16string> forces;
    services.CollectSchemesForRace(race, false, forces);
    for (const std::u16string& force : forces) {
        if (force == kPreferredForce) return force;
    }
    return forces.empty() ? std::u16string() : forces.front();
}

} // namespace

void UpdateFrontEndSceneRace()
{
    GameInfoServices& services = GameInfoServices::Get();
    LuaConfig* config = services.GetCurrentProfileConfig();
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    FrontEndScene* scene = frontEnd ? frontEnd->GetFrontEndScene() : nullptr;
    if (!config) {
        // RaceDiffers({}) is true whenever race models exist, so without a profile each call puts
        // the default race model back. A scene without race models is left alone.
        if (scene && scene->RaceDiffers({})) {
            scene->SetRace({});
            scene->SetForce({});
        }
        return;
    }

    // Stays pushed until the PopTable below; a return added in between would leave the config
    // inside this table.
    config->PushTable(kPlayerPreferences);
    char raceText[kTextSize] = {};
    std::string race;
    bool haveRace = LCGetString(*config, "race", raceText, sizeof raceText);
    if (haveRace) {
        race = raceText;
    } else {
        race = DefaultRaceName(services);
        // Storing an empty race would read as "random race" from now on.
        haveRace = !race.empty();
        if (haveRace) LCSetString(*config, "race", race);
    }

    // Without a race there is no army to choose from yet.
    char16_t forceText[kTextSize] = {};
    // forceText serves only to test whether a name is stored. The name the scene gets is read
    // again further down, after a default may have been written.
    if (haveRace && !LCGetWString(*config, "force_name", forceText, kTextSize)) {
        const std::u16string force = DefaultForceName(services, race);
        if (force.empty()) {
            dbWarningf(DB_CODE("GDAT"), "Missing default ForceName for race (%s)", race.c_str());
        } else {
            LCSetWString(*config, "force_name", force);
        }
    }
    std::u16string force;
    LCGetWString(*config, "force_name", force);
    config->PopTable();

    // Comes after the profile work on purpose: the defaults are stored even when no menu scene
    // exists.
    if (scene == nullptr) return;
    // A new race sets the army again even if its name is unchanged, because SetForce paints the
    // selected model and the newly selected one may not carry these colours. With the same race,
    // the army is set only when its colours differ.
    if (scene->RaceDiffers(race)) {
        scene->SetRace(race);
        scene->SetForce(force);
    } else if (scene->ForceDiffers(force)) {
        scene->SetForce(force);
    }
}

// ---- the scene --------------------------------------------------------------

namespace {

constexpr int32_t kMainSceneCameraPriority = 150;

// Reads one numbered entry: "race_%d" with n = 2 looks up "race_2". An empty value counts as
// missing, which ends the caller's list.
bool ReadEntry(LuaConfig& config, const char* format, int n, std::string& out)
{
    char key[64];
    std::snprintf(key, sizeof key, format, n);
    return LCGetString(config, key, out) && !out.empty();
}

} // namespace

SceneLightSettings& FrontEndScene::Light()
{
    // Shared by every main scene of the run, so a later scene starts from the values an earlier
    // one read, and components its file leaves out keep them.
    static SceneLightSettings s_light;
    return s_light;
}

FrontEndScene::FrontEndScene() = default;

std::unique_ptr<FrontEndScene> FrontEndScene::Create(const char* modelName, bool readLuaFile)
{
    std::unique_ptr<FrontEndScene> scene(new FrontEndScene());
    // Added before the model loads, so a scene returned early without a main model still has its
    // path, and the destructor can treat both cases alike.
    scene->m_cameraPath = AddSceneCameraPath<FrontEndCameraPath>(kMainSceneCameraPriority);
    const std::string name = DetailedModelName(modelName);
    scene->m_main = LoadSceneModel(name.c_str(), kStartAction);
    if (!scene->m_main) return scene;
    if (scene->m_cameraPath) ChooseRandomModelCamera(*scene->m_cameraPath, scene->m_main->Instance());
    if (!readLuaFile) return scene;

    LuaConfig config("FrontendModels");
    if (!LuaConfigSave::LoadLua(config, kDataFile)) dbTracef("Unable to load FrontendModels.lua!");
    if (config.PushTable("models")) {
        for (int n = 0;; ++n) {
            std::string race, model;
            if (!ReadEntry(config, "race_%d", n, race) || !ReadEntry(config, "model_%d", n, model)) break;
            std::unique_ptr<SceneModel> loaded = LoadSceneModel(model.c_str(), kStartAction);
            // A model that fails to load takes no place, so an index into m_races is not the
            // number in the file: if model_1 fails, entry 2 sits at index 1.
            if (loaded) scene->m_races.push_back({race, std::move(loaded)});
        }
        std::string defaultModel;
        // Appended last because DefaultRaceIndex falls back to the last element; adding anything
        // after it would change which model stands in for an unknown race.
        if (LCGetString(config, "default_model", defaultModel) && !defaultModel.empty()) {
            if (std::unique_ptr<SceneModel> loaded = LoadSceneModel(defaultModel.c_str(), kStartAction)) {
                std::string defaultRace;
                if (!LCGetString(config, "default_race", defaultRace)) defaultRace = "default";
                scene->m_races.push_back({defaultRace, std::move(loaded)});
            }
        }
        config.PopTable();
    }
    // Read after the "models" table is popped, as "light" is a table beside it; it is read even
    // when "models" is missing.
    Light().Read(config);
    return scene;
}

FrontEndScene::~FrontEndScene()
{
    // The destructor body runs before the members are destroyed, so the path, whose source is the
    // main model's instance, is taken out while that instance still exists.
    RemoveSceneCameraPath(m_cameraPath);
}

// The name must match exactly here, whereas SetRace ignores case. Three models without a match
// give 2; an empty list gives 0 - 1 = -1, which DefaultRaceName turns into an empty name.
int32_t FrontEndScene::DefaultRaceIndex() const
{
    for (size_t i = 0; i < m_races.size(); ++i) {
        if (m_races[i].race == kPreferredRace) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(m_races.size()) - 1;
}

std::string FrontEndScene::DefaultRaceName() const
{
    const int32_t index = DefaultRaceIndex();
    return index < 0 ? std::string() : m_races[static_cast<size_t>(index)].race;
}

bool FrontEndScene::RaceDiffers(const std::string& race) const
{
    if (m_races.empty()) return false;
    if (race.empty()) return true;
    return !StrEqualsNoCase(race.c_str(), m_race.c_str());
}

void FrontEndScene::SwitchOff(RenderModelInstance& instance)
{
    instance.SetLightLevel(false);
    // Leaves the controller without a top action, which is the sign by which SetRace knows that a
    // model needs its start action again.
    if (MotionController* controller = instance.GetMotionController()) controller->ClearActions();
    instance.SetEventsEnabled(0);
}

// A step of 0 lets both managers run an update without moving their time forward. Call it after
// SwitchOff, so that they see the model already switched off.
void FrontEndScene::FlushEffectsAndLights()
{
    if (FXManager* effects = FXManager::Instance()) effects->Update(0.0f);
    if (LightManager* lights = LightManager::Instance()) {
        CameraDesc camera = CurrentSceneCamera();
        lights->Update(0.0f, SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f}));
    }
}

// The race is stored as asked, even if no model matches it, so RaceDiffers compares against the
// request and not against the model shown. With no race models the selection becomes -1 and
// SetForce does nothing.
void FrontEndScene::SetRace(const std::string& race)
{
    m_race = race;
    if (m_races.empty()) {
        m_selected = -1;
        return;
    }
    // The old model is switched off even when the same one is picked again below; its start action
    // is then played afresh.
    if (m_selected >= 0) {
        SwitchOff(m_races[static_cast<size_t>(m_selected)].model->Instance());
        FlushEffectsAndLights();
    }
    // The default is set first and a match replaces it, so an empty or unknown race ends on the
    // default model. Of two entries with the same name the first wins.
    m_selected = DefaultRaceIndex();
    if (!race.empty()) {
        for (size_t i = 0; i < m_races.size(); ++i) {
            if (StrEqualsNoCase(m_races[i].race.c_str(), race.c_str())) {
                m_selected = static_cast<int32_t>(i);
                break;
            }
        }
    }
    // The large model's animations may follow the race shown in front of it.
    if (m_main) {
        if (MotionController* controller = m_main->Instance().GetMotionController()) {
            // The variable is optional: Find gives a negative index when the model has none. It
            // receives the name of the race model actually shown, so an unknown race animates like
            // the default one.
            const int32_t variable = controller->GetVariables().Find(KeyFromName("race"), ra::VariableType_String);
            if (variable >= 0) {
                controller->SetVariableValue(variable,
                                             KeyFromName(m_races[static_cast<size_t>(m_selected)].race.c_str()));
            }
        }
    }
    // A switched-on race model plays its start action again.
    RenderModelInstance& shown = m_races[static_cast<size_t>(m_selected)].model->Instance();
    // A model that still has an action keeps it. Otherwise the start action is tried, then
    // "default"; if the model has neither, it stays without an action.
    if (MotionController* controller = shown.GetMotionController(); controller && !controller->GetTop()) {
        const RenderModel* model = shown.GetModel();
        for (const char* action : {kStartAction, "default"}) {
            const int32_t index = model ? model->GetActionList().Find(KeyFromName(action)) : -1;
            if (index >= 0) {
                controller->AddSlot(model->GetActionList().Get(index));
                break;
            }
        }
    }
}

// True until colours have been taken once. An army without a colour choice counts as no
// difference, so the present colours stay; otherwise both the local info and the unit
// customization must be equal for the army to count as unchanged.
bool FrontEndScene::ForceDiffers(const std::u16string& force) const
{
    if (m_races.empty()) return false;
    if (!m_colours) return true;
    std::shared_ptr<TeamColour::UserChoice> wanted = GameInfoServices::Get().GetTeamColourForForce(force);
    if (!wanted) return false;
    return !wanted->GetLocalInfo().Equals(m_colours->GetLocalInfo()) ||
           !wanted->GetUnitCustomization().Equals(m_colours->GetUnitCustomization());
}

// Needs the selection made by SetRace. The choice is kept in m_colours even when it is null, so
// ForceDiffers then reports a difference again at the next check.
void FrontEndScene::SetForce(const std::u16string& force)
{
    if (m_selected < 0) return;
    m_colours = GameInfoServices::Get().GetTeamColourForForce(force);
    if (!m_colours) return;
    const char* badge = m_colours->GetLocalInfo().GetBadgeName();
    m_badge = badge ? TeamColour::LoadBadge(badge) : nullptr;
    const RenderModel* model = m_races[static_cast<size_t>(m_selected)].model->Instance().GetModel();
    // Slot 0 of 8 has to agree with the variant that Render activates; painting another slot would
    // leave the new colours undrawn.
    if (model) ApplyTeamColourTextures(0, 8, *model, m_colours->GetUnitCustomization(), m_badge.get(), nullptr);
}

std::u16string FrontEndScene::GetForceName() const
{
    if (!m_colours) return {};
    const char16_t* name = m_colours->GetUnitCustomization().GetForceName();
    return name ? std::u16string(name) : std::u16string();
}

// Keeps m_selected, so the same race model remains chosen; a following SetRace gives it an action
// again. Without a main model only the camera path is switched off.
void FrontEndScene::Deactivate()
{
    if (m_main) {
        SwitchOff(m_main->Instance());
        if (m_selected >= 0) {
            SwitchOff(m_races[static_cast<size_t>(m_selected)].model->Instance());
            FlushEffectsAndLights();
        }
    }
    if (m_cameraPath) m_cameraPath->SetActive(false);
}

// Passes dt on as it is, and the effects refuse negative steps, so the caller must limit it first,
// for example with ClampSceneFrameTime.
void FrontEndScene::Update(float dt)
{
    if (!m_main) return;
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->Update(dt);
    AnimateSceneModel(m_main->Instance(), dt);
    m_main->Instance().FlushMotionNotifications();
    if (m_selected >= 0) {
        RenderModelInstance& race = m_races[static_cast<size_t>(m_selected)].model->Instance();
        AnimateSceneModel(race, dt);
        race.FlushMotionNotifications();
    }
    if (FXManager* effects = FXManager::Instance()) effects->Update(dt);
    // Taken after the camera manager's update, so lights and the sound listener follow this
    // frame's view and not the last one.
    const CameraDesc camera = CurrentSceneCamera();
    if (LightManager* lights = LightManager::Instance()) {
        lights->Update(dt, SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f}));
    }
    MoveSoundListener(camera);
}

void FrontEndScene::Render()
{
    if (!m_main) return;
    // Lives to the end of the function, so the effects are drawn under this state too; its
    // destructor then puts the device state back.
    const SceneDrawState state(Light().ambient, false);
    CameraDesc camera = CurrentSceneCamera();
    LoadSceneCamera(camera);
    SetModelDrawControl(true);
    if (m_selected >= 0) {
        // The army's colours sit in texture slot 0.
        if (m_colours) ShaderImp::SetActiveVariant(0);
        DrawSceneInstance(m_races[static_cast<size_t>(m_selected)].model->Instance());
        // Cleared before the main model is drawn, so that the army's variant does not carry over
        // to that model's shaders.
        ShaderImp::ClearActiveVariant();
    }
    DrawSceneInstance(m_main->Instance());
    SetModelDrawControl(false);
    if (FXManager* effects = FXManager::Instance()) {
        // Changes the local copy after the models are drawn: they use the camera's full viewport,
        // and the narrower one reaches the effects alone.
        NarrowToFourByThree(camera);
        effects->Render(SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f}), camera, nullptr, 0.0f, 0.0f, false);
    }
}

void SetPreviewCamera(const Math::Vector3f& offset, float savedViewport[4])
{
    vxGetViewport(savedViewport);
    vxPushMatrix(0);
    vxPushMatrix(1);
    const CameraDesc camera = CurrentSceneCamera();
    const MathPrim::Rect2f& rect = camera.viewport;
    // The device takes both x edges first and then both y edges, the same order as in
    // LoadSceneCamera.
    const float viewport[4] = {rect.x0, rect.x1, rect.y0, rect.y1};
    vxSetViewport(viewport);
    Math::Matrix44f projection;
    Math::Matrix44f::MakePerspective(projection, camera.fov, camera.aspect, camera.near, camera.far);
    Math::Matrix44f view = Math::Matrix44f::MakeTranslation(offset);
    view.Multiply(Math::Matrix44f::FromMatrix43(camera.view));
    vxLoadMatrix(0, &projection.m[0][0]);
    vxLoadMatrix(1, &view.m[0][0]);
}

bool GetTeamColourSwatchId(const char* artLabelName, int32_t colourIndex, int32_t& id)
{
    struct Row {
        const char* artLabel;
        int32_t ids[5];
    };
    // Colours 3 and 4 take their ids in the reverse of their numeric order.
    static constexpr Row kRows[] = {{"artTeamColor", {246078, 246079, 246080, 246082, 246081}},
                                    {"artPlayerTeamColor1", {344055, 344056, 344057, 344059, 344058}},
                                    {"artPlayerTeamColor2", {344068, 344069, 344070, 344072, 344071}}};
    // Set before any test, so each failing path leaves -1. For "artTeamColor", index 3 gives
    // 246082 and index 4 gives 246081.
    id = -1;
    if (artLabelName == nullptr || colourIndex < 0 || colourIndex >= 5) return false;
    for (const Row& row : kRows) {
        if (std::strcmp(row.artLabel, artLabelName) == 0) {
            id = row.ids[colourIndex];
            return true;
        }
    }
    return false;
}
