/*
 * Builds, animates and draws the campaign screen's scene: one main model and a set of smaller
 * models standing on its markers. Create loads the main model and, if asked, reads the marker
 * models and the light settings from a Lua file. Update then moves the cameras, the main model,
 * the marker models, the effects and the lights, in that order, and Render draws the result.
 * Highlight only sets motion variables and timers on the marker models; the next Update plays
 * them.
 */
#include "Src/FrontEnd/CampaignFrontEndScene.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Texture.h"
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
#include "Engine/File/FilePath.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/CameraManager.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"
#include "Src/GameSetup/TeamColourPattern.h"
#include "math/StringHash.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32_t kCampaignCameraPriority = 200;

// The side a text names: "order" 1, "disorder" 2 (any letter case), else none.
int32_t SideFromText(const std::string& text)
{
    if (StrEqualsNoCase(text.c_str(), "order")) return CampaignFrontEndScene::kOrder;
    if (StrEqualsNoCase(text.c_str(), "disorder")) return CampaignFrontEndScene::kDisorder;
    return CampaignFrontEndScene::kNoSide;
}

// The marker models' team colour textures go into texture slot 1 of each
// team-colourable shader (its flag set, a texture on its first channel and
// a default pattern beside it): the texture "<file>_<colour>.MTX" (or,
// without a colour name, "<file>_default_1.MTX") from the texture's folder
// or, when one is given, from that folder under "DATA:"; the shader's own
// texture when that does not load.
void ApplyMarkerTeamColours(const RenderModel& model, const std::string* colour, const std::string* folder)
{
    const MeshGroup* group = model.GetMeshGroup();
    if (group == nullptr || !Inv::Warehouse::IsSetup()) return;
    for (int32_t m = 0; m < group->GetMaterialCount(); ++m) {
        Inv::Resource* holder = group->GetMaterial(m).shader;
        auto* shader = holder ? dynamic_cast<ShaderImp*>(holder->GetData()) : nullptr;
        Inv::Resource* own = shader ? shader->GetChannelTexture(0) : nullptr;
        if (!shader || !shader->GetParamFlag() || !own || !own->GetData()) continue;
        const std::string texturePath = own->GetData()->GetName();
        if (!TeamColour::TeamColourPatternExists(texturePath.c_str(), model.GetName())) continue;
        // Slot 1 is written below, so the variants are made first; a shader that already has 8 or
        // more keeps its count.
        if (shader->GetVariantCount() < 8) shader->SetVariantCount(8);
        char alias[FilePath::kMaxPath] = {}, dir[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
        FilePath::SplitPath(texturePath.c_str(), alias, dir, file, nullptr);
        // For example, the file "flag" with the colour "red" gives "flag_red". With the folder
        // "Art/Flags" the path becomes "DATA:Art/Flags/flag_red.MTX".
        std::string name = std::string(file) + (colour ? "_" + *colour : std::string("_default_1"));
        std::string path;
        if (folder) {
            path = "DATA:" + *folder + "/" + name + ".MTX";
        } else {
            char made[FilePath::kMaxPath] = {};
            FilePath::MakePath(made, *alias ? alias : "DATA", dir, name.c_str(), "MTX");
            path = made;
        }
        Inv::Resource* texture = nullptr;
        // A path too long for the file functions is not tried, and the shader's own texture is
        // used as when loading fails.
        if (path.size() < FilePath::kMaxPath) {
            if (std::unique_ptr<Texture> loaded = Texture::LoadFromFile(path.c_str(), true)) {
                texture = Inv::Warehouse::Instance().AddHiddenResource(
                    std::unique_ptr<Inv::NamedResource>(std::move(loaded)), TextureTypeInfo::Instance());
            }
        }
        // The swap hands back the texture that was in the slot, and that reference has to be
        // released here.
        Inv::Resource* previous = nullptr;
        shader->SwapVariantTexture(&previous, 1, texture ? texture : own);
        shader->Rebuild();
        if (previous) previous->Release();
    }
}

// The format holds one %d, so "model_%d" with 3 reads the key "model_3". The result tells whether
// the key gave a string.
bool ReadText(LuaConfig& config, const char* format, int n, std::string& out)
{
    char key[64];
    std::snprintf(key, sizeof key, format, n);
    return LCGetString(config, key, out);
}

// The motion controller's boolean variable, added as false when absent.
int32_t BoolVariable(MotionController& controller, const char* name)
{
    return controller.GetVariables().FindOrAdd(KeyFromName(name), false);
}

bool GetBool(MotionController& controller, int32_t variable)
{
    return controller.GetVariables().Get(variable).GetBool();
}

} // namespace

// One set of light settings is shared by all scenes: Create reads it from the Lua file and Render
// takes its ambient light from it.
SceneLightSettings& CampaignFrontEndScene::Light()
{
    static SceneLightSettings s_light;
    return s_light;
}

CampaignFrontEndScene::CampaignFrontEndScene() = default;

// The scene returned is never null. When the main model fails to load it comes back without one,
// and Update and Render then do nothing.
std::unique_ptr<CampaignFrontEndScene> CampaignFrontEndScene::Create(const char* modelName, bool readLuaFile)
{
    std::unique_ptr<CampaignFrontEndScene> scene(new CampaignFrontEndScene());
    scene->m_cameraPath = AddSceneCameraPath<CampaignFrontEndCameraPath>(kCampaignCameraPriority);
    const ScopedFullTextureDetail fullDetail;
    scene->m_main = LoadSceneModel(modelName, kStartAction);
    if (!scene->m_main) return scene;
    if (scene->m_cameraPath) ChooseRandomModelCamera(*scene->m_cameraPath, scene->m_main->Instance());
    if (!readLuaFile) return scene;

    LuaConfig config("CampaignFrontendModels");
    if (!LuaConfigSave::LoadLua(config, kDataFile)) dbTracef("Unable to load CampaignFrontendModels.lua!");
    if (config.PushTable("models")) {
        // Entries are numbered from 0 and the list ends at the first one lacking a model, marker
        // or side. With entries 0, 1 and 3, entry 3 is never read.
        for (int n = 0;; ++n) {
            std::string model, marker, side;
            if (!ReadText(config, "model_%d", n, model) || !ReadText(config, "marker_%d", n, marker) ||
                !ReadText(config, "side_%d", n, side) || model.empty() || marker.empty()) {
                break;
            }
            std::unique_ptr<SceneModel> loaded = LoadSceneModel(model.c_str(), kStartAction);
            // A model that fails to load drops only its own entry; the numbering goes on.
            if (!loaded) continue;
            SceneMarkerModel entry;
            entry.marker = marker;
            entry.side = SideFromText(side);
            if (!ReadText(config, "bone_%d", n, entry.bone)) entry.bone = "bip01";
            char key[64];
            std::snprintf(key, sizeof key, "clickedMotionTime_%d", n);
            // A click's motion lasts at most a minute; other values keep the default.
            LCGetFloatInRange(config, key, entry.clickMotionTime, 0.0f, 60.0f, "FRONT END", kDataFile);
            std::string colour, folder;
            const bool hasColour = ReadText(config, "teamColor_%d", n, colour);
            const bool hasFolder = ReadText(config, "teamColorPath_%d", n, folder);
            if (const RenderModel* painted = loaded->Instance().GetModel()) {
                // An absent key is passed as null, which picks the default colour name or the
                // texture's own folder.
                ApplyMarkerTeamColours(*painted, hasColour ? &colour : nullptr, hasFolder ? &folder : nullptr);
            }
            entry.model = std::move(loaded);
            scene->m_markers.push_back(std::move(entry));
        }
        // The light settings are read after the pop, so from outside the "models" table.
        config.PopTable();
    }
    Light().Read(config);
    return scene;
}

// Create registered the camera path with AddSceneCameraPath, so the scene takes it out again when
// it ends.
CampaignFrontEndScene::~CampaignFrontEndScene()
{
    RemoveSceneCameraPath(m_cameraPath);
}

// The main model is animated before the marker models, because their places are taken from its
// bones.
void CampaignFrontEndScene::Update(float dt)
{
    if (!m_main) return;
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->Update(dt);
    RenderModelInstance& main = m_main->Instance();
    AnimateSceneModel(main, dt);
    main.FlushMotionNotifications();
    const RenderModel* mainModel = main.GetModel();

    for (SceneMarkerModel& entry : m_markers) {
        RenderModelInstance& instance = entry.model->Instance();
        if (MotionController* controller = instance.GetMotionController()) {
            const int32_t click = BoolVariable(*controller, "Frontend_Mouse_Click");
            if (GetBool(*controller, click)) {
                entry.clickTimer += dt;
                // The click ends on the first frame past its time, before the model is animated.
                // With a time of 1.0 and steps of 0.25, the fourth step reaches 1.0 and the click
                // goes on; the fifth makes 1.25 and clears it.
                if (entry.clickTimer > entry.clickMotionTime) {
                    entry.clickTimer = 0.0f;
                    controller->SetVariableBool(click, false);
                }
            }
        }
        AnimateSceneModel(instance, dt);
        const int32_t marker = mainModel ? mainModel->FindMarker(KeyFromName(entry.marker.c_str()).value) : -1;
        if (marker < 0) {
            // A model whose marker is missing is still animated, but its pose is left as the
            // animation made it.
            dbWarningf(DB_CODE("ART"), "CAMPAIGN SCREEN -- missing marker '%s'!", entry.marker.c_str());
        } else if (AnimPose* pose = instance.GetPose(); pose != nullptr && pose->GetBoneCount() > 0) {
            Math::Matrix43f markerTransform;
            main.TransformByBone(marker, markerTransform);
            const RenderModel* model = instance.GetModel();
            const BoneList* skeleton = model ? model->GetSkeleton() : nullptr;
            int32_t bone = skeleton ? skeleton->Find(KeyFromName(entry.bone.c_str()).value) : -1;
            // An unknown bone falls back to bone 0, which exists because the bone count was
            // checked above.
            if (bone < 0 || bone >= pose->GetBoneCount()) bone = 0;
            // The placement is worked out once, on the first frame that finds the marker and a
            // pose. Later frames write the same transform over the animated bone, so the model
            // stays put whatever its motion does to that bone.
            if (entry.transformPending) {
                // The bone's transform, then the marker's: the model stands
                // on the marker as it stood on its own origin.
                entry.placement = pose->GetBoneTransform(bone);
                entry.placement.Multiply(markerTransform);
                entry.transformPending = false;
            }
            pose->SetBoneTransform(bone, entry.placement);
        }
        instance.FlushMotionNotifications();
    }
    if (FXManager* effects = FXManager::Instance()) effects->Update(dt);
    if (LightManager* lights = LightManager::Instance()) {
        CameraDesc camera = CurrentSceneCamera();
        // The viewport is reset to the full screen before the narrowing, so that the lights get
        // the same 4:3 view shape on each update.
        camera.SetViewport({0.0f, 1.0f, 0.0f, 1.0f});
        NarrowToFourByThree(camera);
        lights->Update(dt, SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f}));
    }
}

// With hover set, the models of the side are marked as pointed at and the others cleared. Without
// it, the side's models start their click motion and the others are cleared. kNoSide matches no
// model, so it clears them all.
void CampaignFrontEndScene::Highlight(int32_t side, bool hover)
{
    for (SceneMarkerModel& entry : m_markers) {
        MotionController* controller = entry.model->Instance().GetMotionController();
        if (controller == nullptr) continue;
        const int32_t over = BoolVariable(*controller, "Frontend_Mouse_Over");
        const int32_t click = BoolVariable(*controller, "Frontend_Mouse_Click");
        // The timer is 0 until the first Update after a click, so a click counts as running only
        // from then on.
        const bool clickRunning = entry.clickTimer > 0.0f && entry.clickTimer < entry.clickMotionTime;
        const bool thisSide = side != kNoSide && entry.side == side;
        if (!thisSide || hover) {
            // A running click plays to its end; hovering or choosing another side does not cut it
            // short.
            if (clickRunning) continue;
            controller->SetVariableBool(over, thisSide);
            controller->SetVariableBool(click, false);
            entry.clickTimer = 0.0f;
        } else {
            // A new click on the same side restarts the time, even while the last one runs.
            entry.clickTimer = 0.0f;
            // The pointed-at state is set with the click only once Update has placed the model on
            // its marker.
            controller->SetVariableBool(over, !entry.transformPending);
            controller->SetVariableBool(click, true);
        }
    }
}

void CampaignFrontEndScene::Render()
{
    if (!m_main) return;
    const SceneDrawState state(Light().ambient, false);
    CameraDesc camera = ra::CameraManager::Instance() ? ra::CameraManager::Instance()->GetCamera() : CameraDesc();
    NarrowToFourByThree(camera);
    LoadSceneCamera(camera);
    SetModelDrawControl(true);
    // The marker models' team colours sit in texture slot 1.
    ShaderImp::SetActiveVariant(1);
    for (SceneMarkerModel& entry : m_markers) {
        DrawSceneInstance(entry.model->Instance());
    }
    // Cleared before the main model is drawn, so that slot 1 applies to the marker models alone.
    ShaderImp::ClearActiveVariant();
    DrawSceneInstance(m_main->Instance());
    SetModelDrawControl(false);
    if (FXManager* effects = FXManager::Instance()) {
        // Effects come after the models and use the same narrowed camera, so they line up with
        // them.
        effects->Render(SceneFrustum(camera, {0.0f, 1.0f, 0.0f, 1.0f}), camera, nullptr, 0.0f, 0.0f, false);
    }
}
