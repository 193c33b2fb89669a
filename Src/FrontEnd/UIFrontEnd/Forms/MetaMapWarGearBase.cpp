/*
 * Fills the movie's item slots from the army's war gear, dresses the preview model to match and
 * works out which items can be taken. Entering rebuilds the list from the campaign; the preview
 * and the commander's statistics are both derived from it through ChooseClauses, which leaves one
 * item per clause. WalkStates brings the item states of a list into line with their prerequisites.
 * Movie slots and list positions are separate numberings, because a rejected id uses up a slot
 * without getting an entry.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearBase.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/Lobby/Presence.h"

namespace {

const char* WarGearText(const char* text)
{
    return text != nullptr ? text : "";
}

// A clause text names a motion variable or one of its values: an empty one
// names nothing.
bool IsWarGearKey(const char* text)
{
    return text != nullptr && *text != '\0';
}

} // namespace

bool MetaMapWarGearBase::WarGearEntry::Requires(int32_t item) const
{
    return std::find(prerequisites.begin(), prerequisites.end(), item) != prerequisites.end();
}

// The commander mode decides in OnEnter which action, model and background the campaign is asked
// for; the camera arguments go straight to the preview.
MetaMapWarGearBase::MetaMapWarGearBase(const char* screenName, const char* cameraKey, const char* camera,
                                       bool commanderMode, bool cameraOption)
    : MetaMapBase(screenName), m_preview(cameraKey, camera, kUnitCentre, true, cameraOption),
      m_commanderMode(commanderMode)
{}

MetaMapWarGearBase::~MetaMapWarGearBase() = default;

// A campaign set on the screen takes precedence over the shared one. The result can still be null.
CampaignInterface* MetaMapWarGearBase::Campaign() const
{
    return m_campaign != nullptr ? m_campaign : MetaMapCampaign();
}

void MetaMapWarGearBase::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    m_background.Bind(screen, "artBackground");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) { OnUpdate(frameTime); });
    screen->BindTopMost([this](UI::Screen*, bool topMost) { m_preview.OnTopMost(topMost); });
    m_preview.BindDisplay(screen, kDisplay);
    m_preview.BindHandlers();
}

void MetaMapWarGearBase::OnActivate(bool active)
{
    ResetOnActivate();
    if (active) {
        OnEnter();
    } else {
        OnLeave();
    }
}

void MetaMapWarGearBase::OnUpdate(float frameTime)
{
    UpdatePendingAction(frameTime);
    CheckTutorials();
    m_preview.Update(frameTime);
    m_preview.Refresh();
}

// Dropping the completion here keeps it from being used in a later showing.
void MetaMapWarGearBase::OnLeave()
{
    m_preview.Stop();
    m_completion = nullptr;
}

// The lists are emptied before the campaign is looked up, so without one the screen holds no items
// of an earlier visit. The war gear must be filled before it is applied, as the preview's clauses
// are chosen from it.
void MetaMapWarGearBase::OnEnter()
{
    SetCampaignPresence(kPresence);
    m_warGear.clear();
    m_index.clear();
    CampaignInterface* campaign = Campaign();
    if (campaign == nullptr) return;
    m_army = campaign->GetPlayerArmy();
    m_preview.SetupLight();
    if (m_commanderMode) {
        m_preview.SetAction(campaign->GetCommanderPreviewAction());
        m_preview.SetModel(campaign->GetCommanderPreviewModel());
        m_background.SetTexture(WarGearText(campaign->GetCommanderBackground()));
    } else {
        m_preview.SetAction(campaign->GetWarGearPreviewAction());
        m_preview.SetModel(campaign->GetWarGearPreviewModel());
        m_background.SetTexture(WarGearText(campaign->GetWarGearBackground()));
    }
    FillWarGear(*campaign);
    ApplyWarGearToPreview();
    m_preview.Update(0.1f);
    m_preview.Refresh();
    m_swf.Invoke("_root.SetCommanderRaceIcon", "%s", WarGearText(campaign->GetPlayerRaceName()));
    m_swf.Invoke("_root.OnScreenEnter", "");
}

void MetaMapWarGearBase::FillWarGear(CampaignInterface& campaign)
{
    m_maxWarGear = campaign.GetMaxWarGear();
    // Copies: the interface refills its lists at the next query.
    const std::vector<int32_t> owned = campaign.GetOwnedWarGear();
    const std::vector<int32_t> ids = campaign.GetArmyWarGear(m_army);
    int32_t slot = 0;
    // Every id uses up its slot, also one that is left out; that slot is
    // emptied and hidden as the unused ones are, so nothing of an earlier
    // visit shows there.
    for (; slot < kSlotCount && static_cast<size_t>(slot) < ids.size(); ++slot) {
        const int32_t id = ids[static_cast<size_t>(slot)];
        const CampaignWarGearClauses clauses = campaign.GetWarGearClauses(m_army, id);
        if (!IsWarGearKey(clauses.clause)) {
            dbWarningf(DB_CODE("FEND"), "Unknown ClauseKey '%s' for Wargear selection.", WarGearText(clauses.clause));
            HideSlot(slot);
            continue;
        }
        const char* badValue = !IsWarGearKey(clauses.equipped)     ? clauses.equipped
                               : !IsWarGearKey(clauses.unequipped) ? clauses.unequipped
                                                                   : nullptr;
        // Both values are tested again instead of looking at badValue: a null value is itself a
        // fault, and badValue would then be null just as when nothing is wrong.
        if (!IsWarGearKey(clauses.equipped) || !IsWarGearKey(clauses.unequipped)) {
            dbWarningf(DB_CODE("FEND"), "Unknown ClauseValue '%s' for Wargear selection.", WarGearText(badValue));
            HideSlot(slot);
            continue;
        }
        m_swf.Invoke("_root.SetItemEntryWidgetData", "%d,%ls,%s,%d", slot, campaign.GetWarGearName(m_army, id),
                     WarGearText(campaign.GetWarGearIcon(m_army, id)), id);
        m_swf.Invoke("_root.SetItemEntryWidgetHighlightState", "%d,%d", slot, 0);

        WarGearEntry entry;
        entry.id = id;
        entry.slot = slot;
        // Ownership alone sets the first state. Prerequisites are not looked at here; WalkStates
        // is what turns an unavailable item into an available one.
        entry.state = std::find(owned.begin(), owned.end(), id) != owned.end() ? kExisting : kUnavailable;
        entry.clause = clauses.clause;
        entry.equippedValue = clauses.equipped;
        entry.unequippedValue = clauses.unequipped;
        entry.opacity = campaign.GetWarGearOpacity(m_army, id);
        // A full opacity of 1.0 does not apply, so such an item cannot override the opacity set by
        // another.
        entry.opacityApplies = entry.opacity < 1.0f;
        entry.countsForStats = campaign.GetWarGearCountsForStats(m_army, id);
        campaign.GetWarGearStatValues(m_army, id, entry.statEquipped, entry.statUnequipped);
        entry.prerequisites = campaign.GetWarGearPrerequisites(m_army, id);
        // Maps to the slot, not to the position in m_warGear. If ids 10, 11 and 12 arrive and 11
        // is left out, 12 has slot 2 but position 1.
        m_index[id] = slot;
        m_warGear.push_back(std::move(entry));
    }
    for (; slot < kSlotCount; ++slot) HideSlot(slot);
}

void MetaMapWarGearBase::HideSlot(int32_t slot)
{
    m_swf.Invoke("_root.SetItemEntryWidgetData", "%d,%ls,%s,%d", slot, u"", "", -1);
    m_swf.Invoke("_root.SetItemEntryWidgetVisibleState", "%d,%d", slot, 0);
}

int32_t MetaMapWarGearBase::FindSlot(int32_t id) const
{
    const auto found = m_index.find(id);
    return found != m_index.end() ? found->second : -1;
}

// The pointer leads into m_warGear and is good only until that list is refilled or grows. Null
// when the id has no entry.
MetaMapWarGearBase::WarGearEntry* MetaMapWarGearBase::FindEntry(int32_t id)
{
    const auto found =
        std::find_if(m_warGear.begin(), m_warGear.end(), [id](const WarGearEntry& entry) { return entry.id == id; });
    return found != m_warGear.end() ? &*found : nullptr;
}

// Keeps the first entry of each clause unless an equipped one displaces it, so a clause with
// nothing equipped still has an entry to supply its unequipped value. The pointers lead into the
// list passed in, which must outlive the result.
std::map<std::string, const MetaMapWarGearBase::WarGearEntry*>
MetaMapWarGearBase::ChooseClauses(const WarGearList& list)
{
    std::map<std::string, const WarGearEntry*> chosen;
    for (const WarGearEntry& entry : list) {
        const auto [kept, added] = chosen.emplace(entry.clause, &entry);
        if (added) continue;
        const WarGearEntry& current = *kept->second;
        // An upgrade lists the item it improves among its prerequisites.
        const bool replaces = entry.IsEquipped() && (!current.IsEquipped() || entry.Requires(current.id));
        if (replaces) kept->second = &entry;
    }
    return chosen;
}

void MetaMapWarGearBase::ApplyWarGearToPreview()
{
    UnitCustomizationPreviewWidget::Clauses pairs;
    float opacity = 1.0f;
    for (const auto& [clause, entry] : ChooseClauses(m_warGear)) {
        pairs.emplace_back(clause, entry->IsEquipped() ? entry->equippedValue : entry->unequippedValue);
        // When several chosen items bring an opacity, the last in the order of the clause names
        // holds. With none it stays at 1.0.
        if (entry->IsEquipped() && entry->opacityApplies) opacity = entry->opacity;
    }
    m_preview.SetClauses(pairs);
    m_preview.SetOpacity(opacity);
    m_preview.Refresh();
}

// The values come from the chosen entries, so an item and its upgrade under one clause do not both
// count. The purchases are gathered from the whole list, including items that ChooseClauses passed
// over.
MetaMapWarGearBase::CommanderStatistics MetaMapWarGearBase::ComputeStatistics(CampaignInterface& campaign) const
{
    const SquadBlueprint* commander = nullptr;
    if (SquadBlueprintFactory* factory = SquadBlueprintFactory::Instance()) {
        commander = factory->GetBlueprintByName(WarGearText(campaign.GetCommanderSquadName(m_army)));
    }
    std::vector<int32_t> values;
    for (const auto& [clause, entry] : ChooseClauses(m_warGear)) {
        if (entry->countsForStats) values.push_back(entry->IsEquipped() ? entry->statEquipped : entry->statUnequipped);
    }
    std::vector<int32_t> purchases;
    for (const WarGearEntry& entry : m_warGear) {
        if (entry.state == kPurchase) purchases.push_back(entry.id);
    }
    // Starting values that the campaign call can overwrite.
    float first = 5.0f;
    float second = 100.0f;
    float third = 125.0f;
    campaign.GetCommanderStats(commander, values, purchases, first, second, third);
    // Rounds halves upward: 4.5 becomes 5, 4.4 becomes 4 and -2.5 becomes -2.
    const auto nearest = [](float value) { return static_cast<int32_t>(std::floor(value + 0.5f)); };
    return {nearest(first), nearest(second), nearest(third)};
}

std::vector<int32_t> MetaMapWarGearBase::TakenIds(const WarGearList& list)
{
    std::vector<int32_t> taken;
    for (const WarGearEntry& entry : list) {
        if (entry.IsEquipped()) taken.push_back(entry.id);
    }
    return taken;
}

// Repeats until a pass changes nothing, because one change can upset the next item. Say 3 needs 2,
// 2 needs 1, and 2 and 3 are taken while 1 no longer is: the first pass drops 2, the second drops
// 3 and the third finds nothing to do. An item in state kExisting is left alone even if its
// prerequisites are missing.
void MetaMapWarGearBase::WalkStates(WarGearList& list)
{
    // Ends: an item only becomes available while its prerequisites are
    // taken, and only taken items become untaken, so the taken set shrinks
    // or the walk stops.
    for (bool changed = true; changed;) {
        changed = false;
        // Taken once per pass, so a change made below counts from the next pass on and the order
        // of the list does not matter within one.
        const std::vector<int32_t> taken = TakenIds(list);
        const auto allTaken = [&taken](const WarGearEntry& entry) {
            return std::all_of(entry.prerequisites.begin(), entry.prerequisites.end(), [&taken](int32_t needed) {
                return std::find(taken.begin(), taken.end(), needed) != taken.end();
            });
        };
        for (WarGearEntry& entry : list) {
            // An item without prerequisites passes the test at once, since all_of holds for an
            // empty range.
            if (entry.state == kUnavailable && allTaken(entry)) {
                entry.state = kAvailable;
                changed = true;
            } else if ((entry.state == kPurchase || entry.state == kAvailable) && !allTaken(entry)) {
                entry.state = kUnavailable;
                changed = true;
            }
        }
    }
}
