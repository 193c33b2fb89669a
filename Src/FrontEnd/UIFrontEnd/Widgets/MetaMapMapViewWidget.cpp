/*
 * Loads the campaign map's models in consecutive index ranges (territory overlays, then the map,
 * then the extra models) and tells a model's kind from its index. The shader hooks are plain
 * functions without a widget argument, so colours reach them through one static HookColours:
 * RenderModelSlot writes the owner colour before an overlay draws, UpdateMap the pulse,
 * HighlightTerritory the highlight. Icons use two tables: m_armyTerritories holds where an army
 * was last seen, m_iconTerritories where its icon is drawn. UpdateMap compares the first with the
 * campaign and queues moves that ShowCommanderIcon later carries into the second.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapMapViewWidget.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Engine/Debug/Debug.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"
#include "Src/GameObj/GameObjData.h"
#include "math/ColourPack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr float kFastForwardStep = 8.0f;

// The colours the hooks read while a territory model draws.
struct HookColours {
    // One value shared by the overlays, valid only for the one being drawn; RenderModelSlot
    // rewrites it for the next.
    uint32_t owner = kOpaqueBlack;
    uint32_t pulse = kOpaqueBlack;
    uint32_t highlight = kOpaqueBlack;
};

HookColours& Colours()
{
    static HookColours s_colours;
    return s_colours;
}

vx::Shader* Tint(ShaderImp& shader, uint32_t colour)
{
    shader.SetChannelColour(0, colour);
    shader.SetChannelMode(0, 2);
    shader.SetBlend(1, 0);
    return nullptr; // the shader applies itself with these settings
}

vx::Shader* OwnerHook(ShaderImp& shader)
{
    return Tint(shader, Colours().owner);
}

vx::Shader* PulseColourHook(ShaderImp& shader)
{
    return Tint(shader, Colours().pulse);
}

vx::Shader* HighlightColourHook(ShaderImp& shader)
{
    return Tint(shader, Colours().highlight);
}

// AddCannonEvents registers events under this name and StartCannonEffect starts them by it, so
// both must build it here. A territory named "abc" gives "qelar_cannon_abc".
std::string CannonEventName(CampaignInterface& campaign, int32_t territory)
{
    return std::string("qelar_cannon_") + campaign.GetTerritoryName(territory);
}

} // namespace

uint32_t MetaMapMapViewWidget::GetOwnerColour()
{
    return Colours().owner;
}

uint32_t MetaMapMapViewWidget::GetPulseColour()
{
    return Colours().pulse;
}

uint32_t MetaMapMapViewWidget::GetHighlightColour()
{
    return Colours().highlight;
}

ShaderImp::ApplyHook MetaMapMapViewWidget::OwnerColourHook()
{
    return &OwnerHook;
}

ShaderImp::ApplyHook MetaMapMapViewWidget::PulseHook()
{
    return &PulseColourHook;
}

ShaderImp::ApplyHook MetaMapMapViewWidget::HighlightHook()
{
    return &HighlightColourHook;
}

MetaMapMapViewWidget::MetaMapMapViewWidget(UI::Screen* screen, const char* widgetName, UI::SwfWidget* flash)
    : ModelWidget(screen, widgetName), m_flash(flash)
{
    CampaignInterface* campaign = CurrentCampaign();
    // Without a campaign, -1 stands in for the invalid id, here and in ShowBattleArrow.
    const int32_t invalid = campaign ? campaign->GetInvalidId() : -1;
    m_highlighted = invalid;
    m_selectedTerritory = invalid;
    // Three invalid ids mean no arrow is shown, so a first ShowBattleArrow call with invalid ids
    // returns without touching the Flash movie.
    for (int32_t& id : m_lastArrow) id = invalid;
    // A negative army count is raised to 0 before the cast, which would otherwise turn it into a
    // huge size.
    m_armyTerritories.assign(campaign ? static_cast<size_t>(std::max(0, campaign->GetArmyCount())) : 0u, 0);
    m_widget.BindRender([this] { Render(m_widget); });
}

MetaMapMapViewWidget::~MetaMapMapViewWidget() = default;

// ---- loading ----------------------------------------------------------------

void MetaMapMapViewWidget::Load()
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    // The order of the AddModel calls fixes the index ranges that IsTerritoryModel and
    // TerritoryModel rely on. With no models yet and 10 territories, the overlays take 0 to 9, the
    // map 10 and the extra models start at 11.
    m_firstTerritoryModel = GetModelCount();
    for (int32_t t = 0; t < campaign->GetTerritoryCount(); ++t) AddModel(campaign->GetTerritoryModelName(t));
    m_mapModel = GetModelCount();
    AddModel(DetailedModelName(campaign->GetMapModelName()).c_str());
    CreateCameraPath(kCameraName);
    UseModelCamera(m_mapModel);
    m_firstExtraModel = GetModelCount();
    m_extraModels.clear();
    for (const std::string& name : campaign->GetMapExtraModels()) {
        // Keyed by the bare name, without the art path, because ZoomPlanet looks the model up by
        // the campaign's planet name.
        m_extraModels[name] = GetModelCount();
        AddModel(("Art/UI/3D_Models/" + name).c_str());
    }
    Invoke("_root.ClearCommanderIcons");
    Invoke("_root.ClearAttackArrows");
    // -1 marks an army that has no icon drawn; ShowCommanderIcon and UpdateMap test for exactly
    // this value, not for the campaign's invalid id.
    m_iconTerritories.resize(static_cast<size_t>(std::max(0, campaign->GetArmyCount())), -1);
    // Needs the map model's slot, so it runs after the models are added; it also relies on the
    // campaign check at the top of Load.
    AddCannonEvents();
}

// Gives the map model one event per territory, which spawns the cannon impact effect at that
// territory's marker on the map.
void MetaMapMapViewWidget::AddCannonEvents()
{
    CampaignInterface& campaign = *CurrentCampaign();
    Inv::Resource* resource = m_resources[static_cast<size_t>(m_mapModel)];
    if (resource == nullptr) return;
    EventList& events = resource->GetDataAs<RenderModel>()->GetEvents();
    for (int32_t t = 0; t < campaign.GetTerritoryCount(); ++t) {
        const std::string name = CannonEventName(campaign, t);
        // The model is shared through the warehouse: a map loaded again
        // finds its events there already.
        if (events.Find(KeyFromName(name.c_str())) >= 0) continue;
        Inv::Resource* event = events.AddEvent(name.c_str());
        if (event == nullptr) continue;
        ra::EventData& data = *event->GetDataAs<ra::EventData>();
        data.SetParam("fx", "qelar\\ioncannon\\ioncannon_impact_small");
        // The marker name is built from the territory's name: "abc" gives "mrkr_abc_cmd". The map
        // model has to carry a marker of that name for the effect to be placed there.
        data.SetParam("marker", ("mrkr_" + std::string(campaign.GetTerritoryName(t)) + "_cmd").c_str());
        data.SetParam("spawn_outside_camera_view", "1.0");
    }
}

void MetaMapMapViewWidget::Unload()
{
    RemoveCameraPath();
    ReleaseModels();
}

// ---- showing ----------------------------------------------------------------

void MetaMapMapViewWidget::Activate()
{
    ModelWidget::Activate();
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    SetAmbientColour(campaign->GetMapAmbientColour());
    const CampaignDirection direction = campaign->GetMapLightDirection();
    AddLight(kLightName, {direction.x, direction.y, direction.z}, campaign->GetMapLightColour());
    // Stops before m_mapModel, so only the overlays lose their depth test. Putting the owner hook
    // back also drops a highlight or pulse hook left from an earlier showing, which matches the
    // two ids reset below.
    for (int32_t index = m_firstTerritoryModel; index < m_mapModel; ++index) {
        SetModelShaderHook(index, OwnerColourHook());
        SetModelDepthFunc(index, 7); // always: the overlays lie over the map
    }
    const int32_t invalid = campaign->GetInvalidId();
    for (int32_t a = 0; a < static_cast<int32_t>(m_armyTerritories.size()); ++a) {
        if (!campaign->IsArmyInCampaign(a)) continue;
        Invoke("_root.SetArmyStrongholdState", a, 1);
        if (!campaign->IsArmyDefeated(a)) {
            // An invalid position makes MoveCommanderIcon place the icon at once when UpdateMap
            // next finds the army, instead of queueing a move from an old territory.
            m_armyTerritories[static_cast<size_t>(a)] = invalid;
        } else {
            Invoke("_root.SetArmyStrongholdState", a, 0);
        }
    }
    m_highlighted = invalid;
    m_selectedTerritory = invalid;
    // False when no models are loaded, since both numbers are then 0.
    if (m_mapModel < GetModelCount()) UseModelCamera(m_mapModel);
}

void MetaMapMapViewWidget::Deactivate()
{
    Invoke("_root.ClearAttackArrows");
    RemoveLights();
    ModelWidget::Deactivate();
}

CameraDesc& MetaMapMapViewWidget::GetCamera(CameraDesc& out)
{
    ModelWidget::GetCamera(out);
    out.windowAspect = 0.75f;
    out.SetViewport(out.viewport);
    return out;
}

// The fallback differs by caller: RenderModelSlot passes opaque black, UpdateMap the neutral
// colour. With only m_showOwn set, a territory of the player's army gets that army's colour and
// one held by another army gets the fallback.
uint32_t MetaMapMapViewWidget::OverlayColour(int32_t territory, uint32_t otherwise) const
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr || !campaign->HasCampaign()) return otherwise;
    const int32_t owner = campaign->GetTerritoryOwner(territory);
    if (owner == campaign->GetInvalidId()) return otherwise;
    const bool own = owner == campaign->GetPlayerArmy();
    if ((own && m_showOwn) || (!own && m_showOthers)) return campaign->GetArmyColour(owner);
    return otherwise;
}

void MetaMapMapViewWidget::RenderModelSlot(int32_t index)
{
    // Must come right before the base draws the slot, because the hook reads the shared colour
    // during that draw. The subtraction undoes TerritoryModel: with the first overlay at 0, index
    // 4 is territory 4.
    if (IsTerritoryModel(index)) Colours().owner = OverlayColour(index - m_firstTerritoryModel, kOpaqueBlack);
    ModelWidget::RenderModelSlot(index);
}

// ---- the Flash overlay ------------------------------------------------------

void MetaMapMapViewWidget::Invoke(const char* method)
{
    // The three Invoke overloads drop the call when the screen gave no Flash widget, so the 3D map
    // works without one.
    if (m_flash) m_flash->Invoke(method, "");
}

void MetaMapMapViewWidget::Invoke(const char* method, int32_t first)
{
    if (m_flash) m_flash->Invoke(method, "%d", first);
}

void MetaMapMapViewWidget::Invoke(const char* method, int32_t first, int32_t second)
{
    if (m_flash) m_flash->Invoke(method, "%d, %d", first, second);
}

void MetaMapMapViewWidget::SetOverlay(bool showOwn, bool showOthers)
{
    m_showOwn = showOwn;
    m_showOthers = showOthers;
}

void MetaMapMapViewWidget::SetTerritoryStrength(int32_t territory, int32_t strength)
{
    Invoke("_root.SetTerritoryStrength", territory, strength);
}

void MetaMapMapViewWidget::ClearAttackArrows()
{
    Invoke("_root.ClearAttackArrows");
}

void MetaMapMapViewWidget::ShowArrow(int32_t territory, bool attack)
{
    Invoke(attack ? "_root.ShowAttackArrow" : "_root.ShowMoveArrow", territory);
}

void MetaMapMapViewWidget::ShowBattleArrow(int32_t attacking, int32_t defending, int32_t third)
{
    // The third id takes part only in this comparison: a change in it alone redraws the arrow, but
    // it is not passed to Flash.
    if (m_lastArrow[0] == attacking && m_lastArrow[1] == defending && m_lastArrow[2] == third) return;
    Invoke("_root.ClearAttackArrows");
    CampaignInterface* campaign = CurrentCampaign();
    const int32_t invalid = campaign ? campaign->GetInvalidId() : -1;
    // The arrow is drawn at the defending territory, and only when both ids are valid; otherwise
    // the clear above is the whole effect.
    if (attacking != invalid && defending != invalid) Invoke("_root.ShowAttackArrow", defending);
    m_lastArrow[0] = attacking;
    m_lastArrow[1] = defending;
    m_lastArrow[2] = third;
}

// ---- selection and highlight ------------------------------------------------

void MetaMapMapViewWidget::SetTerritoryHook(int32_t territory, ShaderImp::ApplyHook hook)
{
    // A territory the campaign knows but the map has no model for (not
    // loaded) keeps no hook.
    if (territory >= 0 && IsTerritoryModel(TerritoryModel(territory)))
        SetModelShaderHook(TerritoryModel(territory), hook);
}

void MetaMapMapViewWidget::MarkSelectedTerritory(int32_t territory)
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    // A highlighted territory keeps its highlight hook here. UnhighlightTerritory picks the hook
    // it falls back to from m_selectedTerritory, which by then holds the new selection.
    if (campaign->IsValidTerritory(m_selectedTerritory) && m_selectedTerritory != m_highlighted) {
        SetTerritoryHook(m_selectedTerritory, OwnerColourHook());
    }
    // An invalid id is stored too, which is how the selection is cleared.
    m_selectedTerritory = territory;
    if (campaign->IsValidTerritory(territory) && territory != m_highlighted) {
        // Half a period starts the pulse at the low point of UpdateMap's cosine: cos(pi) is -1, so
        // h is 0.
        m_pulseTime = 0.5f * campaign->GetSelectedPulsePeriod();
        Colours().pulse = campaign->GetSelectedColour();
        SetTerritoryHook(territory, PulseHook());
    }
}

void MetaMapMapViewWidget::HighlightTerritory(int32_t territory)
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    // The old highlight is undone while m_highlighted still names it, since UnhighlightTerritory
    // ignores other ids. Storing the new id first would leave the old territory highlighted.
    if (campaign->IsValidTerritory(m_highlighted)) UnhighlightTerritory(m_highlighted);
    m_highlighted = territory;
    if (campaign->IsValidTerritory(territory)) {
        Colours().highlight = campaign->GetHighlightColour();
        SetTerritoryHook(territory, HighlightHook());
    }
}

void MetaMapMapViewWidget::UnhighlightTerritory(int32_t territory)
{
    CampaignInterface* campaign = CurrentCampaign();
    // A late call for a territory that has already lost the highlight to another one changes
    // nothing.
    if (campaign == nullptr || !campaign->IsValidTerritory(territory) || territory != m_highlighted) return;
    if (territory == m_selectedTerritory) {
        // The pulse resumes at its other extreme: cos(0) is 1, so h is 1. The colour is set here
        // as well, so a draw before the next UpdateMap does not use an old one.
        m_pulseTime = 0.0f;
        Colours().pulse = campaign->GetSelectedColour();
        SetTerritoryHook(territory, PulseHook());
    } else {
        SetTerritoryHook(territory, OwnerColourHook());
    }
    m_highlighted = campaign->GetInvalidId();
}

// ---- commander icons --------------------------------------------------------

void MetaMapMapViewWidget::ShowCommanderIcon(int32_t army)
{
    CampaignInterface& campaign = *CurrentCampaign();
    if (army < 0 || army >= static_cast<int32_t>(m_iconTerritories.size()) ||
        army >= static_cast<int32_t>(m_armyTerritories.size()))
        return;
    const int32_t player = campaign.GetPlayerArmy();
    int32_t& shown = m_iconTerritories[static_cast<size_t>(army)];
    // A territory has a single icon, which several armies may share. If armies 0 and 2 stand on
    // territory 5 and army 0 leaves for 7, the icon at 5 is redrawn for army 2 rather than
    // cleared, and army 0's is then drawn at 7.
    if (shown != -1) {
        bool other = false;
        for (int32_t a = 0; a < static_cast<int32_t>(m_iconTerritories.size()); ++a) {
            if (a == army || m_iconTerritories[static_cast<size_t>(a)] != shown) continue;
            if (m_flash)
                m_flash->Invoke("_root.SetCommanderIcon", "%d, %s, %d", shown, campaign.GetArmyRace(a),
                                a == player ? 1 : 0);
            other = true;
            break;
        }
        if (!other) Invoke("_root.ClearCommanderIcon", shown);
        shown = -1;
    }
    // Checked after the old icon is gone, so a defeated army ends with no icon and -1 in the
    // table.
    if (campaign.IsArmyDefeated(army)) return;
    const int32_t territory = m_armyTerritories[static_cast<size_t>(army)];
    if (m_flash)
        m_flash->Invoke("_root.SetCommanderIcon", "%d, %s, %d", territory, campaign.GetArmyRace(army),
                        army == player ? 1 : 0);
    shown = territory;
}

void MetaMapMapViewWidget::MoveCommanderIcon(int32_t army, int32_t territory)
{
    CampaignInterface& campaign = *CurrentCampaign();
    // The index is not checked here; the caller must pass an army within m_armyTerritories, as
    // UpdateMap's loop does.
    int32_t& placed = m_armyTerritories[static_cast<size_t>(army)];
    if (placed == campaign.GetInvalidId()) {
        placed = territory;
        ShowCommanderIcon(army);
        return;
    }
    // A delay of 0 runs out in the next UpdateMap, which works through this queue before it looks
    // for new moves.
    m_pendingIconMoves.emplace_back(0.0f, army);
    // Stored at once, so the next frame's comparison finds the army in place and does not queue
    // the move again. The icon is drawn from this value when its turn comes.
    placed = territory;
}

void MetaMapMapViewWidget::RefreshOverlay()
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    m_iconsActive = true;
    Invoke("_root.ClearCommanderIcons");
    Invoke("_root.ClearAttackArrows");
    for (int32_t a = 0; a < static_cast<int32_t>(m_armyTerritories.size()); ++a) {
        if (!campaign->IsArmyInCampaign(a) || campaign->IsArmyDefeated(a)) continue;
        // Written directly instead of through MoveCommanderIcon, so the icons appear now and not
        // one update later.
        m_armyTerritories[static_cast<size_t>(a)] = campaign->GetArmyTerritory(a);
        ShowCommanderIcon(a);
    }
    // Ends at the first territory without an overlay model, so a campaign with more territories
    // than were loaded leaves the rest alone.
    for (int32_t t = 0; t < campaign->GetTerritoryCount() && IsTerritoryModel(TerritoryModel(t)); ++t) {
        PlayAction(TerritoryModel(t), "default");
        Invoke("_root.SetTerritoryStrength", t, campaign->GetTerritoryMilitaryStrength(t));
    }
    SetTerritoryVariables();
}

// ---- territory models -------------------------------------------------------

void MetaMapMapViewWidget::SetTerritoryVariables()
{
    CampaignInterface& campaign = *CurrentCampaign();
    for (int32_t t = 0; t < campaign.GetTerritoryCount() && IsTerritoryModel(TerritoryModel(t)); ++t) {
        MotionController* controller = GetModel(TerritoryModel(t))->GetMotionController();
        if (controller == nullptr) continue;
        const VariableList& variables = controller->GetVariables();
        // A negative index means the model has no such variable, which is then skipped; a model
        // may have either variable without the other.
        const int32_t race = variables.Find(KeyFromName("race"), ra::VariableType_String);
        if (race >= 0) controller->SetVariableValue(race, KeyFromName(campaign.GetTerritoryRaceName(t)));
        const int32_t connected = variables.Find(KeyFromName("player_controlled"), ra::VariableType_Bool);
        if (connected >= 0) controller->SetVariableBool(connected, campaign.IsTerritoryConnected(t));
    }
}

void MetaMapMapViewWidget::SetTerritoryRace(int32_t territory)
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr || !IsTerritoryModel(TerritoryModel(territory)) || territory < 0) return;
    SetModelKeyVariable(TerritoryModel(territory), "Race", campaign->GetTerritoryRaceName(territory));
    // Refreshes the race and connection variables of the other loaded territories too, not just
    // this one.
    SetTerritoryVariables();
}

void MetaMapMapViewWidget::PlayActionOnAll(const char* action)
{
    // Set before the model check, so the icons stop following even with no map loaded. Moves
    // already queued are still drawn, as UpdateMap's queue does not look at this flag.
    m_iconsActive = false;
    if (m_mapModel >= GetModelCount()) return;
    UseModelCamera(m_mapModel);
    PlayAction(m_mapModel, action);
    for (const auto& [name, index] : m_extraModels) PlayAction(index, action);
    for (int32_t index = m_firstTerritoryModel; index < m_mapModel; ++index) PlayAction(index, action);
}

void MetaMapMapViewWidget::ZoomPlanet(int32_t territory, bool in)
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    const std::string planet = campaign->GetTerritoryPlanet(territory);
    const char* action = in ? "camera_in" : "camera_out";
    const auto found = m_extraModels.find(planet);
    if (found == m_extraModels.end()) {
        // Every planet has its extra model; one that does not moves no camera.
        dbWarningf(DB_CODE("ANIM"), "CAMPAIGN SCREEN -- No model for planet '%s'.", planet.c_str());
    } else {
        UseModelCamera(found->second);
        PlayAction(found->second, action);
    }
    // Runs even when the planet has no extra model: its territories still play the action, only
    // the camera stays.
    for (int32_t t = 0; t < campaign->GetTerritoryCount() && IsTerritoryModel(TerritoryModel(t)); ++t) {
        if (planet == campaign->GetTerritoryPlanet(t)) PlayAction(TerritoryModel(t), action);
    }
    m_zoomedIn = in;
}

bool MetaMapMapViewWidget::StartCannonEffect(int32_t territory)
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr || m_mapModel >= GetModelCount()) return false;
    return StartEvent(GetModel(m_mapModel), CannonEventName(*campaign, territory).c_str()) != 0;
}

void MetaMapMapViewWidget::FastForwardMap()
{
    if (m_mapModel >= GetModelCount()) return;
    RenderModelInstance& map = *GetModel(m_mapModel);
    // Three steps of 8 seconds move the map on by 24 seconds. Pose events and notifications are
    // handled within each step, so effects they start early on are aged by the later ones. The
    // effects manager is updated as a whole, so effects elsewhere advance as well.
    for (int i = 0; i < 3; ++i) {
        map.UpdateMotions(kFastForwardStep);
        map.UpdatePoseEvents();
        map.FlushMotionNotifications();
        if (FXManager* effects = FXManager::Instance()) effects->Update(kFastForwardStep);
    }
}

// ---- every frame ------------------------------------------------------------

void MetaMapMapViewWidget::UpdateMap(float dt, int32_t territory, bool blink)
{
    ModelWidget::Update(dt);
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    // The index moves on only when an entry stays; erasing shifts the next entry into the same
    // place.
    for (size_t i = 0; i < m_pendingIconMoves.size();) {
        auto& [delay, army] = m_pendingIconMoves[i];
        delay -= dt;
        if (delay > 0.0f) {
            ++i;
            continue;
        }
        // Copied because army refers into the entry that the next line erases.
        const int32_t moved = army;
        m_pendingIconMoves.erase(m_pendingIconMoves.begin() + static_cast<std::ptrdiff_t>(i));
        if (!campaign->IsArmyDefeated(moved)) ShowCommanderIcon(moved);
    }
    if (m_iconsActive) {
        for (int32_t a = 0; a < static_cast<int32_t>(m_armyTerritories.size()); ++a) {
            if (!campaign->IsArmyInCampaign(a)) continue;
            if (campaign->IsArmyDefeated(a)) {
                Invoke("_root.SetArmyStrongholdState", a, 0);
                continue;
            }
            const int32_t at = campaign->GetArmyTerritory(a);
            if (at != m_armyTerritories[static_cast<size_t>(a)]) {
                // Places the icon at once if the army had no valid position, else queues it for
                // the next update.
                MoveCommanderIcon(a, at);
            } else if (a < static_cast<int32_t>(m_iconTerritories.size()) &&
                       m_iconTerritories[static_cast<size_t>(a)] == -1) {
                ShowCommanderIcon(a);
            }
        }
    }
    // The colour the territory has without the selection, so the pulse runs between that and the
    // selected colour.
    const uint32_t base =
        campaign->HasCampaign() ? OverlayColour(territory, campaign->GetNeutralColour()) : kOpaqueBlack;
    const uint32_t target = campaign->GetSelectedColour();
    if (blink) {
        // The fraction of the current second: at 3.1 f is 0.1 and shows the base colour, at 3.6 it
        // is 0.6 and shows the selected one. The base thus shows for the first quarter of a
        // second, the target for the rest.
        const float f = m_pulseTime - std::floor(m_pulseTime);
        Colours().pulse = f <= 0.25f ? base : target;
    } else {
        const float period = campaign->GetSelectedPulsePeriod();
        // Maps the cosine from -1..1 to 0..1. With a period of 2 seconds, h is 1 at time 0, 0.5 at
        // 0.5, 0 at 1 and 1 again at 2.
        const float h = (std::cos(2.0f * 3.14159265f * m_pulseTime / period) + 1.0f) * 0.5f;
        LerpColour(Colours().pulse, base, target, h);
    }
    // Advanced after the colour is computed, so a start time set by MarkSelectedTerritory or
    // UnhighlightTerritory is used unchanged for the first frame.
    m_pulseTime += dt;
}
