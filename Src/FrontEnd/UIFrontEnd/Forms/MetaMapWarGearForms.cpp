/*
 * Runs a campaign screen on which the player marks war gear in a Flash movie and sees it on a 3D
 * model. Activation leads to OnEnter, which refills m_warGear from the campaign; button and
 * command callbacks from the movie then change entry states in that list. Refresh settles the
 * states and sends them to the movie, and ApplyWarGearToPreview then sends the chosen clauses to
 * the model, so it has to come second. The campaign hears of purchases only in OnContinue, which
 * also queues Close for when the movie reports the end of its exit.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/Lobby/Presence.h"

namespace {

// Null becomes an empty text, since a null pointer must not be given to printf-style %s
// formatting.
const char* WarGearText(const char* text)
{
    return text != nullptr ? text : "";
}

// A clause text names a motion variable or one of its values: an empty one
// names nothing.
bool IsWarGearKey(const char* text)
{
    // The null test has to come first, because the second half reads through the pointer.
    return text != nullptr && *text != '\0';
}

void SetWarGearCursor(const char* name)
{
    // Without a cursor manager the request is dropped.
    if (CursorManager* cursors = CursorManager::Instance()) cursors->SetCursor(name);
}

// Reads a float at `p` and moves past it; false when none stands there.
bool ReadWarGearFloat(const char*& p, const char* end, float& value)
{
    // from_chars ignores the locale and skips no leading blanks. It accepts "inf" and "nan", hence
    // the extra test for a finite value. On failure p stays where it was.
    const std::from_chars_result read = std::from_chars(p, end, value);
    if (read.ec != std::errc() || !std::isfinite(value)) return false;
    p = read.ptr;
    return true;
}

// "x<c>y<c>dx<c>dy": four finite floats, each pair apart by one character.
bool ReadWarGearMouseMove(const std::string& text, float (&values)[4])
{
    // "10,20,-1,2" gives 10, 20, -1 and 2. The separator may be any single character, but "10, 20"
    // fails because the blank after the comma is not skipped. "10,20,-1" fails with p at the end
    // before the fourth number. Text after the fourth number is ignored, and a failure can leave
    // the first values already written.
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end) return false;
            ++p;
        }
        if (!ReadWarGearFloat(p, end, values[i])) return false;
    }
    return true;
}

} // namespace

// ---- the base ---------------------------------------------------------------

bool MetaMapWarGearBase::WarGearEntry::Requires(int32_t item) const
{
    return std::find(prerequisites.begin(), prerequisites.end(), item) != prerequisites.end();
}

MetaMapWarGearBase::MetaMapWarGearBase(const char* screenName, const char* cameraKey, const char* camera,
                                       bool commanderMode, bool cameraOption)
    : MetaMapBase(screenName), m_preview(cameraKey, camera, kUnitCentre, true, cameraOption),
      m_commanderMode(commanderMode)
{}

MetaMapWarGearBase::~MetaMapWarGearBase() = default;

CampaignInterface* MetaMapWarGearBase::Campaign() const
{
    // The result can be null when no campaign is at hand, so callers test it before use.
    return m_campaign != nullptr ? m_campaign : MetaMapCampaign();
}

void MetaMapWarGearBase::OnCreate(UI::Screen* screen)
{
    // The movie is bound here, so a derived OnCreate has to call this one before it attaches its
    // own handlers to m_swf.
    m_swf.Bind(screen, "Swf");
    m_background.Bind(screen, "artBackground");
    // The handlers capture this, so the form has to live for as long as the screen can call them.
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) { OnUpdate(frameTime); });
    screen->BindTopMost([this](UI::Screen*, bool topMost) { m_preview.OnTopMost(topMost); });
    m_preview.BindDisplay(screen, kDisplay);
    m_preview.BindHandlers();
}

void MetaMapWarGearBase::OnActivate(bool active)
{
    // Runs on entering and on leaving, and ahead of OnEnter, so that what OnEnter registers is not
    // wiped by the reset.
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
    // The preview takes in the frame's time first and is refreshed afterwards, the same order
    // OnEnter uses.
    m_preview.Update(frameTime);
    m_preview.Refresh();
}

void MetaMapWarGearBase::OnLeave()
{
    m_preview.Stop();
    // A completion serves one visit. Leaving by any way other than Close drops it without a call.
    m_completion = nullptr;
}

void MetaMapWarGearBase::OnEnter()
{
    SetCampaignPresence(kPresence);
    // Cleared before the campaign is tested, so a visit without a campaign has an empty list and
    // not the entries of the last visit. m_army and m_maxWarGear keep their former values in that
    // case.
    m_warGear.clear();
    m_index.clear();
    CampaignInterface* campaign = Campaign();
    if (campaign == nullptr) return;
    // Has to be set before FillWarGear, whose item queries all take the army.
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
    // Needs the filled list. States are still only existing or unavailable here, which is enough
    // for the model, as both unavailable and available items show their unequipped value.
    ApplyWarGearToPreview();
    // Moves the preview on by one step of 0.1 during entry instead of leaving it to the first
    // OnUpdate.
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
    // With ids 7, 9 and 12, where 9 has no clause, the list gets 7 in slot 0 and 12 in slot 2.
    // Slot 1 is hidden in the loop and slots 3 to 9 after it. Ids past the tenth are not listed.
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
        // The bad text may itself be null, so a null badValue does not mean that both values are
        // good. That is why the condition below tests the two texts again.
        const char* badValue = !IsWarGearKey(clauses.equipped)     ? clauses.equipped
                               : !IsWarGearKey(clauses.unequipped) ? clauses.unequipped
                                                                   : nullptr;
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
        // Only ownership is known at this point. WalkStates later raises the items whose
        // prerequisites are taken to available.
        entry.state = std::find(owned.begin(), owned.end(), id) != owned.end() ? kExisting : kUnavailable;
        entry.clause = clauses.clause;
        entry.equippedValue = clauses.equipped;
        entry.unequippedValue = clauses.unequipped;
        entry.opacity = campaign.GetWarGearOpacity(m_army, id);
        // An opacity of 1.0 or more leaves the flag false, and the item then has no say in the
        // model's opacity.
        entry.opacityApplies = entry.opacity < 1.0f;
        entry.countsForStats = campaign.GetWarGearCountsForStats(m_army, id);
        campaign.GetWarGearStatValues(m_army, id, entry.statEquipped, entry.statUnequipped);
        entry.prerequisites = campaign.GetWarGearPrerequisites(m_army, id);
        m_index[id] = slot;
        m_warGear.push_back(std::move(entry));
    }
    // Carries on from the slot where the first loop stopped, and does nothing when ten slots were
    // used.
    for (; slot < kSlotCount; ++slot) HideSlot(slot);
}

void MetaMapWarGearBase::HideSlot(int32_t slot)
{
    // The id of an emptied slot is -1, the value GetSelectedId also returns for no selection.
    m_swf.Invoke("_root.SetItemEntryWidgetData", "%d,%ls,%s,%d", slot, u"", "", -1);
    m_swf.Invoke("_root.SetItemEntryWidgetVisibleState", "%d,%d", slot, 0);
}

int32_t MetaMapWarGearBase::FindSlot(int32_t id) const
{
    // The result is a slot of the movie and must not be used as an index into m_warGear, which is
    // shorter when items were left out.
    const auto found = m_index.find(id);
    return found != m_index.end() ? found->second : -1;
}

MetaMapWarGearBase::WarGearEntry* MetaMapWarGearBase::FindEntry(int32_t id)
{
    // Searches the list by id, as m_index holds slots and not list positions. The pointer leads
    // into m_warGear and is void once the next OnEnter clears the list. An id that is not listed,
    // -1 included, gives null.
    const auto found =
        std::find_if(m_warGear.begin(), m_warGear.end(), [id](const WarGearEntry& entry) { return entry.id == id; });
    return found != m_warGear.end() ? &*found : nullptr;
}

std::map<std::string, const MetaMapWarGearBase::WarGearEntry*>
MetaMapWarGearBase::ChooseClauses(const WarGearList& list)
{
    // Say items 1, 2 and 3 share a clause, all are equipped, 2 requires 1 and 3 requires 2. Then 2
    // replaces 1, and 3 replaces 2, although 3 does not list 1 itself. When none is equipped the
    // first one stays. The map holds pointers into the list, so the list must outlive it and not
    // be resized meanwhile.
    std::map<std::string, const WarGearEntry*> chosen;
    for (const WarGearEntry& entry : list) {
        // emplace leaves an entry that is already there untouched: kept then points at the
        // clause's present holder and added is false.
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
    // Starts at opaque on each call, so removing a translucent item restores the model. There is
    // one opacity for the whole model: with several translucent items chosen, the last in clause
    // order decides.
    float opacity = 1.0f;
    for (const auto& [clause, entry] : ChooseClauses(m_warGear)) {
        pairs.emplace_back(clause, entry->IsEquipped() ? entry->equippedValue : entry->unequippedValue);
        if (entry->IsEquipped() && entry->opacityApplies) opacity = entry->opacity;
    }
    m_preview.SetClauses(pairs);
    m_preview.SetOpacity(opacity);
    m_preview.Refresh();
}

MetaMapWarGearBase::CommanderStatistics MetaMapWarGearBase::ComputeStatistics(CampaignInterface& campaign) const
{
    // Stays null without a factory, and is handed to the campaign as it is.
    const SquadBlueprint* commander = nullptr;
    if (SquadBlueprintFactory* factory = SquadBlueprintFactory::Instance()) {
        commander = factory->GetBlueprintByName(WarGearText(campaign.GetCommanderSquadName(m_army)));
    }
    std::vector<int32_t> values;
    for (const auto& [clause, entry] : ChooseClauses(m_warGear)) {
        // One value at most per clause, so an item replaced by its upgrade adds nothing here. The
        // purchases below are gathered from the full list and do include such an item when it is
        // marked.
        if (entry->countsForStats) values.push_back(entry->IsEquipped() ? entry->statEquipped : entry->statUnequipped);
    }
    std::vector<int32_t> purchases;
    for (const WarGearEntry& entry : m_warGear) {
        if (entry.state == kPurchase) purchases.push_back(entry.id);
    }
    // Starting values for GetCommanderStats; any it leaves alone is shown as it stands here.
    float first = 5.0f;
    float second = 100.0f;
    float third = 125.0f;
    campaign.GetCommanderStats(commander, values, purchases, first, second, third);
    // Rounds to the nearest whole number with halves going up: 99.5 gives 100, 99.4 gives 99, and
    // -2.5 gives -2.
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

void MetaMapWarGearBase::WalkStates(WarGearList& list)
{
    // Ends: an item only becomes available while its prerequisites are
    // taken, and only taken items become untaken, so the taken set shrinks
    // or the walk stops.
    for (bool changed = true; changed;) {
        changed = false;
        // The taken ids are fixed for one pass, so a loss travels one step per pass. Say 2 needs
        // 1, 3 needs 2, both are marked and 1 has just been unmarked. The first pass drops 2, the
        // second drops 3 because 2 is now gone, and the third changes nothing and ends the walk.
        const std::vector<int32_t> taken = TakenIds(list);
        const auto allTaken = [&taken](const WarGearEntry& entry) {
            // all_of is true for an empty list, so an item without prerequisites becomes available
            // at once.
            return std::all_of(entry.prerequisites.begin(), entry.prerequisites.end(), [&taken](int32_t needed) {
                return std::find(taken.begin(), taken.end(), needed) != taken.end();
            });
        };
        for (WarGearEntry& entry : list) {
            if (entry.state == kUnavailable && allTaken(entry)) {
                entry.state = kAvailable;
                changed = true;
            } else if ((entry.state == kPurchase || entry.state == kAvailable) && !allTaken(entry)) {
                // The mark is not remembered: when the prerequisite is taken again, the item comes
                // back as available, not as a purchase. Owned items are never touched by the walk.
                entry.state = kUnavailable;
                changed = true;
            }
        }
    }
}

// ---- the war gear selection -------------------------------------------------

MetaMapWarGearSelection::MetaMapWarGearSelection()
    : MetaMapWarGearBase(kScreenName, "Wargear Customization Camera", "wargear_cam", false, false)
{}

MetaMapWarGearSelection::~MetaMapWarGearSelection()
{
    // The screen's handlers capture this, so they have to be gone before the form is.
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapWarGearSelection::OnCreate(UI::Screen* screen)
{
    MetaMapWarGearBase::OnCreate(screen);
    m_swf.BindButtonClicked("Continue", [this](const std::string&) { OnContinue(); });
    m_swf.BindButtonClicked("AddRemoveItem", [this](const std::string&) { OnAddRemove(); });
    m_swf.BindButtonClicked("HighlightedItem", [this](const std::string&) { OnHighlighted(); });
    m_swf.BindUnrecognizedCommand([this](UI::SwfWidget*, const std::string& command, const std::string& arguments) {
        OnUnrecognizedCommand(command, arguments);
    });
    // The closing half of OnContinue: the movie tells that its exit has ended, and the queued
    // Close runs.
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
}

void MetaMapWarGearSelection::OnEnter()
{
    MetaMapWarGearBase::OnEnter();
    // The activation's reset removed the registrations of an earlier visit.
    RegisterTutorial(kTutorial, nullptr, nullptr);
    // Has to follow the base's OnEnter, as it walks and shows the list filled there.
    Refresh();
    // Comes after Refresh, which may have set the button for an item the movie still reports as
    // selected.
    m_swf.Invoke("_root.SetAddRemoveButtonDisabledAdd", "");
    m_swf.Invoke("_root.SetWargearInformation", "%ls,%ls,%s", u"", u"", "");
}

int32_t MetaMapWarGearSelection::GetSelectedId()
{
    const std::string text = m_swf.Invoke("_root.GetSelectedWargearID", "");
    int32_t id = -1;
    // Reads the leading whole number, so "12" and "12.5" both give 12. Empty text, text without a
    // leading number and a number too large for 32 bits all give -1.
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), id);
    return read.ec == std::errc() ? id : -1;
}

void MetaMapWarGearSelection::Refresh()
{
    WalkStates(m_warGear);
    // Counted after the walk, which can drop purchases; a count taken earlier could be too high.
    const auto taken = static_cast<int32_t>(TakenIds(m_warGear).size());
    for (const WarGearEntry& entry : m_warGear) {
        const char* command = "_root.SetItemEntryWidgetStatusUnavailable";
        switch (entry.state) {
        case kExisting: command = "_root.SetItemEntryWidgetStatusExisting"; break;
        case kPurchase: command = "_root.SetItemEntryWidgetStatusPurchase"; break;
        case kAvailable:
            // At the limit an available item is drawn as unavailable while its state stays
            // kAvailable, so it shows as available again once a purchase is removed.
            if (taken < m_maxWarGear) command = "_root.SetItemEntryWidgetStatusAvailable";
            break;
        default: break;
        }
        m_swf.Invoke(command, "%d", entry.slot);
    }
    const int32_t selected = GetSelectedId();
    if (selected == -1) {
        m_swf.Invoke("_root.SetAddRemoveButtonDisabledAdd", "");
    } else {
        UpdateAddRemoveButton(selected);
    }
    CampaignInterface* campaign = Campaign();
    const CommanderStatistics stats = campaign != nullptr ? ComputeStatistics(*campaign) : CommanderStatistics{};
    // The last figure is the number of items that can still be taken: a limit of 5 with 2 owned
    // and 1 marked gives 2.
    m_swf.Invoke("_root.SetCommanderStatusInformation", "%d,%d,%d,%d", stats.first, stats.second, stats.third,
                 m_maxWarGear - taken);
}

void MetaMapWarGearSelection::UpdateAddRemoveButton(int32_t id)
{
    const WarGearEntry* entry = FindEntry(id);
    // -1 equals none of the states, so an id that is not listed ends with the disabled add button.
    const int32_t state = entry != nullptr ? entry->state : -1;
    const auto taken = static_cast<int32_t>(TakenIds(m_warGear).size());
    const char* command = "_root.SetAddRemoveButtonDisabledAdd";
    if (state == kExisting) {
        command = "_root.SetAddRemoveButtonDisabledRemove";
    } else if (state == kPurchase) {
        command = "_root.SetAddRemoveButtonEnabledRemove";
    } else if (state == kAvailable && taken < m_maxWarGear) {
        command = "_root.SetAddRemoveButtonEnabledAdd";
    }
    m_swf.Invoke(command, "");
}

void MetaMapWarGearSelection::OnHighlighted()
{
    // Title and description are asked of the campaign, as the entries do not hold them. Without a
    // campaign the texts stay, but the button is still set.
    const int32_t id = GetSelectedId();
    if (CampaignInterface* campaign = Campaign()) {
        m_swf.Invoke("_root.SetWargearInformation", "%ls,%ls,%s", campaign->GetWarGearTitle(m_army, id),
                     campaign->GetWarGearDescription(m_army, id), WarGearText(campaign->GetWarGearIcon(m_army, id)));
    }
    UpdateAddRemoveButton(id);
}

void MetaMapWarGearSelection::OnAddRemove()
{
    const int32_t id = GetSelectedId();
    WarGearEntry* entry = FindEntry(id);
    if (entry == nullptr) {
        dbWarningf(DB_CODE("FEND"), "Invalid Wargear ID from selected ItemEntryWidget (%s).",
                   "Invalid wargear (research) ID");
        return;
    }
    const auto taken = static_cast<int32_t>(TakenIds(m_warGear).size());
    // The limit holds only for adding; a purchase can be removed with the list full. Owned or
    // unavailable items, and available ones at the limit, change nothing.
    if (entry->state == kAvailable && taken < m_maxWarGear) {
        entry->state = kPurchase;
    } else if (entry->state == kPurchase) {
        entry->state = kAvailable;
    } else {
        return;
    }
    // Refresh goes first because its walk may drop further purchases, and the model should show
    // the settled states.
    Refresh();
    ApplyWarGearToPreview();
}

void MetaMapWarGearSelection::OnContinue()
{
    if (CampaignInterface* campaign = Campaign()) {
        for (const WarGearEntry& entry : m_warGear) {
            // Purchases are handed over in slot order; owned items are not sent again.
            if (entry.state == kPurchase) campaign->PurchaseWarGear(entry.id);
        }
    }
    m_swf.Invoke("_root.OnScreenExit", "");
    SetPendingAction([this] { Close(); });
}

void MetaMapWarGearSelection::Close()
{
    // Taken out first: leaving the screen clears it.
    const Completion completion = m_completion;
    // Leads to OnLeave, which empties m_completion, so the local copy is what gets called below.
    DeactivateScreenByName(kScreenName);
    if (completion) completion(1);
}

void MetaMapWarGearSelection::OnUnrecognizedCommand(const std::string& command, const std::string& arguments)
{
    if (command == "onMouseMove") {
        float values[4] = {};
        // All four numbers must be read before an event is built, so a broken command never moves
        // the model.
        if (!ReadWarGearMouseMove(arguments, values)) {
            dbWarningf(DB_CODE("FEND"), "Invalid arguments for Scaleform widget command (%s).", command.c_str());
            return;
        }
        // Dragging over the movie turns the model as dragging over it does.
        Plat::InputEvent event;
        event.kind = Plat::InputEventKind::PointerMove;
        event.key = Plat::InputKey::PointerMove;
        event.x = values[0];
        event.y = values[1];
        event.dx = values[2];
        event.dy = values[3];
        // The command carries only positions and movements, so the time is taken on arrival.
        event.time = Plat::Time::GetTimeMilliseconds();
        m_preview.OnInput(event);
    } else if (command == "onMouseEnter") {
        SetWarGearCursor("pan");
    } else if (command == "onMouseExit") {
        SetWarGearCursor("default");
    }
}

bool ShowWarGearScreen(MetaMapWarGearSelection::Completion completion)
{
    MetaMapWarGearSelection* screen = FindCampaignForm<MetaMapWarGearSelection>();
    if (screen == nullptr) {
        // Without a form the completion is called at once with 1, the same value Close passes, so
        // the caller is answered here too.
        if (completion) completion(1);
        return false;
    }
    // Stored before activation, and it replaces a completion left from an earlier call.
    screen->SetCompletion(std::move(completion));
    ActivateScreenByName(MetaMapWarGearSelection::kScreenName, 0);
    return true;
}
