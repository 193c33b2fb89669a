/*
 * Entering the screen fills the Flash movie from the campaign: requisition, statistics, starting
 * squads, race abilities and strongholds. The squad list is also kept in m_squads, where a squad's
 * position is both its slot in the movie and the number in its button's name, so a click leads
 * straight back to the squad. A purchase goes from the button through a yes/no message box to
 * BuySquad, which checks everything again before it asks the campaign and updates that one slot. A
 * stronghold button opens the nugget screen over this one, while the war gear and map buttons
 * leave through the exit protocol.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCommanderForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearSelectionForm.h"

namespace {

constexpr const char* kCommanderMapView = "MetaMapMapView";

const char* CommanderText(const char* text)
{
    return text != nullptr ? text : "";
}

std::u16string CommanderNumber(int32_t number)
{
    // Zeroed, so the result is an empty string if the conversion writes nothing.
    char16_t buffer[32] = {};
    Localizer::ConvertNumber2Localized("%d", number, buffer);
    return buffer;
}

// The index of a button named by digits after `skip` characters; -1 when
// the rest is not a number.
int32_t CommanderButtonIndex(const std::string& name, size_t skip)
{
    // Checked before the pointer is moved by skip, which would otherwise pass the end of a short
    // name.
    if (name.size() <= skip) return -1;
    int32_t index = -1;
    const char* end = name.data() + name.size();
    const std::from_chars_result read = std::from_chars(name.data() + skip, end, index);
    // The whole rest must be digits: "07" gives 7, while "3a" stops before the end and gives -1.
    // The sign test is needed because from_chars also reads "-2".
    return read.ec == std::errc() && read.ptr == end && index >= 0 ? index : -1;
}

// A squad for sale costs less with the campaign's reduced costs.
int32_t CommanderSquadCost(CampaignInterface& campaign, int32_t army, int32_t squad)
{
    const int32_t cost = campaign.GetSquadCost(army, squad);
    if (!campaign.HasAbility(army, "reduced_costs")) return cost;
    return static_cast<int32_t>(static_cast<float>(cost) * campaign.GetReducedCostFactor(army));
}

struct CommanderNamedSquad {
    std::string name;
    int32_t squad = -1;
};

// Sorts by the blueprint name, byte by byte, not by the localized name the player reads. Squads of
// equal name keep the order the campaign gave them. ShowStartingSquads relies on this order when
// it merges two such lists.
std::vector<CommanderNamedSquad> CommanderSortedByName(CampaignInterface& campaign, const std::vector<int32_t>& ids)
{
    std::vector<CommanderNamedSquad> out;
    for (const int32_t id : ids) out.push_back({CommanderText(campaign.GetSquadBlueprintName(id)), id});
    std::stable_sort(out.begin(), out.end(),
                     [](const CommanderNamedSquad& a, const CommanderNamedSquad& b) { return a.name < b.name; });
    return out;
}

} // namespace

MetaMapCommanderScreen::MetaMapCommanderScreen()
    : MetaMapWarGearBase(kScreenName, "Commander screen camera", "Commander_Cam", true, true)
{}

MetaMapCommanderScreen::~MetaMapCommanderScreen()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapCommanderScreen::OnCreate(UI::Screen* screen)
{
    MetaMapWarGearBase::OnCreate(screen);
    m_swf.BindButtonClicked("Wargear", [this](const std::string&) { LeaveForWarGear(); });
    m_swf.BindButtonClicked("Back", [this](const std::string&) { LeaveForMap(); });
    for (int32_t i = 0; i < kSquadSlots; ++i) {
        char name[16];
        // Slot 3 gets the prefix followed by "03", which CommanderButtonIndex reads back as 3.
        std::snprintf(name, sizeof name, "%s%02d", kSquadButtonPrefix, static_cast<int>(i));
        m_swf.BindButtonClicked(name, [this](const std::string& button) { OnSquadButton(button); });
    }
    const int32_t strongholds = Campaign() != nullptr ? Campaign()->GetStrongholdCount() : 0;
    for (int32_t i = 0; i < strongholds; ++i) {
        // Stronghold buttons are named by the bare number, so their handler skips no prefix.
        m_swf.BindButtonClicked(std::to_string(i).c_str(),
                                [this](const std::string& button) { OnStrongholdButton(button); });
    }
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
}

void MetaMapCommanderScreen::OnEnter()
{
    MetaMapWarGearBase::OnEnter();
    // Registered at each entry because ResetOnActivate clears the registrations. Both handlers are
    // empty since nothing extra happens when the tutorial shows or closes.
    RegisterTutorial(kTutorial, nullptr, nullptr);
    // ShowStartingSquads appends and takes its slot numbers from the size, so the list must start
    // empty. Clearing it before the campaign check also leaves squad buttons without effect when
    // there is no campaign.
    m_squads.clear();
    CampaignInterface* campaign = Campaign();
    if (campaign == nullptr) return;
    ShowRequisition(*campaign);
    m_swf.Invoke("_root.SetRequisitionRate", "%d", campaign->GetArmyRequisitionRate(m_army));
    m_swf.Invoke("_root.OnScreenEnter", "");
    const CommanderStatistics stats = ComputeStatistics(*campaign);
    const CampaignStats figures = campaign->GetCampaignStats();
    m_swf.Invoke("_root.SetStats", "%d, %d, %d, %d, %d, %d", figures.values[0], figures.values[1], figures.values[2],
                 stats.first, stats.second, stats.third);
    m_swf.Invoke("_root.SetRaceIcon", "%s", CommanderText(campaign->GetPlayerRaceName()));
    ShowStartingSquads(*campaign);
    ShowAbilities(*campaign);
    ShowStrongholds(*campaign);
}

// Called on entry and again after a purchase, so the movie shows the amount the campaign holds
// after paying.
void MetaMapCommanderScreen::ShowRequisition(CampaignInterface& campaign)
{
    m_swf.Invoke("_root.SetRequisition", "%ls", CommanderNumber(campaign.GetArmyRequisition(m_army)));
}

// Merges the owned and the buyable squads into one list by name, and records each in m_squads in
// the order it is sent to the movie.
void MetaMapCommanderScreen::ShowStartingSquads(CampaignInterface& campaign)
{
    std::vector<int32_t> ownedIds;
    std::vector<int32_t> buyableIds;
    campaign.GetStartingSquads(m_army, campaign.GetInvalidId(), ownedIds, buyableIds);
    const std::vector<CommanderNamedSquad> owned = CommanderSortedByName(campaign, ownedIds);
    const std::vector<CommanderNamedSquad> buyable = CommanderSortedByName(campaign, buyableIds);

    // Both lists are sorted, so comparing their heads is enough. Owned B and D with buyable A and
    // C give A in slot 0, B in 1, C in 2 and D in 3, with A and C shown disabled with their price.
    auto nextOwned = owned.begin();
    auto nextBuyable = buyable.begin();
    while (nextOwned != owned.end() || nextBuyable != buyable.end()) {
        // Owned first on equal names.
        const bool takeOwned =
            nextBuyable == buyable.end() || (nextOwned != owned.end() && !(nextBuyable->name < nextOwned->name));
        const CommanderNamedSquad& squad = takeOwned ? *nextOwned++ : *nextBuyable++;
        const auto index = static_cast<int32_t>(m_squads.size());
        if (takeOwned) {
            m_swf.Invoke("_root.ShowStartingSquad", "%d %s %ls %ls", index, squad.name,
                         campaign.GetSquadDescription(squad.squad), campaign.GetSquadName(squad.squad));
        } else {
            m_swf.Invoke("_root.DisableStartingSquad", "%d %s %ls %ls %ls", index, squad.name,
                         campaign.GetSquadDescription(squad.squad), campaign.GetSquadName(squad.squad),
                         CommanderNumber(CommanderSquadCost(campaign, m_army, squad.squad)));
        }
        m_squads.push_back({squad.squad, takeOwned});
    }
    // Slots the list does not reach are hidden: with four squads, hiding starts at index 4.
    for (auto index = static_cast<int32_t>(m_squads.size()); index < kSquadSlots; ++index) {
        m_swf.Invoke("_root.HideStartingSquad", "%d", index);
    }
}

void MetaMapCommanderScreen::ShowAbilities(CampaignInterface& campaign)
{
    int32_t shown = 0;
    const int32_t territories = campaign.GetTerritoryCount();
    // Slots are counted by shown, not by territory, so skipped territories leave no gap: if only
    // territories 2 and 5 qualify, they take slots 0 and 1. The loop ends early once the slots are
    // full.
    for (int32_t t = 0; t < territories && shown < kAbilitySlots; ++t) {
        if (!(campaign.GetTerritoryRacePowerLevel(t) > 0.0f) || !campaign.IsPlayerTerritory(t)) continue;
        m_swf.Invoke("_root.ShowAbility", "%d %s %ls %ls", shown, CommanderText(campaign.GetRacePowerIcon(t)),
                     campaign.GetRacePowerText(t), campaign.GetRacePowerName(t));
        ++shown;
    }
    for (; shown < kAbilitySlots; ++shown) m_swf.Invoke("_root.HideAbility", "%d", shown);
}

void MetaMapCommanderScreen::ShowStrongholds(CampaignInterface& campaign)
{
    int32_t shown = 0;
    // Campaign progress limits how many strongholds are listed: with seven strongholds and a
    // progress of 3, only the first three appear.
    const int32_t count = std::min(campaign.GetStrongholdCount(), campaign.GetCampaignProgress());
    for (int32_t i = 0; i < count && shown < kStrongholdSlots; ++i) {
        const int32_t home = campaign.GetArmyHomeTerritory(campaign.GetStrongholdArmy(i));
        // The icon name is also the key for the power's text and name below. Holding it as a
        // string turns a null into an empty key.
        const std::string icon = CommanderText(campaign.GetTerritoryBonusAbilityIcon(home));
        // A stronghold the player does not hold still takes its slot, but with the locked text and
        // name.
        if (campaign.IsPlayerTerritory(home)) {
            m_swf.Invoke("_root.ShowRacePower", "%d %s %ls %ls", shown, icon,
                         campaign.GetStrongholdPowerText(icon.c_str()), campaign.GetStrongholdPowerName(icon.c_str()));
        } else {
            m_swf.Invoke("_root.ShowRacePowerDisabled", "%d %s %ls %ls", shown, icon,
                         campaign.GetLockedStrongholdPowerText(icon.c_str()),
                         campaign.GetLockedStrongholdPowerName(icon.c_str()));
        }
        ++shown;
    }
    for (; shown < kStrongholdSlots; ++shown) m_swf.Invoke("_root.HideRacePower", "%d", shown);
}

void MetaMapCommanderScreen::OnSquadButton(const std::string& button)
{
    const int32_t index = CommanderButtonIndex(button, std::char_traits<char>::length(kSquadButtonPrefix));
    CampaignInterface* campaign = Campaign();
    // Rejects a name without a valid number as well as a slot with no squad behind it.
    if (campaign == nullptr || index < 0 || index >= static_cast<int32_t>(m_squads.size())) return;
    const StartingSquad squad = m_squads[static_cast<size_t>(index)];
    if (squad.bought) return;
    const int32_t cost = CommanderSquadCost(*campaign, m_army, squad.squad);
    // A squad that costs exactly what the army has can be bought. One that costs more does nothing
    // when clicked, and no box opens.
    if (cost > campaign->GetArmyRequisition(m_army)) return;
    const LocString question =
        Localizer::FormatText(kBuyQuestion, campaign->GetSquadName(squad.squad).text, CommanderNumber(cost));
    // The answer comes later, so the slot and the squad id are both captured and BuySquad can
    // check that they still belong together.
    ShowCampaignMessageBox(question.text.c_str(), [this, index, id = squad.squad](int32_t answer) {
        if (answer == MetaMapMessageBox::kYes) BuySquad(static_cast<size_t>(index), id);
    });
}

void MetaMapCommanderScreen::BuySquad(size_t index, int32_t squad)
{
    CampaignInterface* campaign = Campaign();
    // The list may have been filled anew while the box was open.
    if (campaign == nullptr || index >= m_squads.size() || m_squads[index].squad != squad || m_squads[index].bought)
        return;
    // Checked again because the requisition or the cost may have changed since the question was
    // asked.
    if (CommanderSquadCost(*campaign, m_army, squad) > campaign->GetArmyRequisition(m_army)) return;
    // A purchase the campaign refuses leaves the squad for sale.
    if (!campaign->BuySquad(squad)) return;
    // The squad keeps its slot and the list is not sorted again, so the numbers of the other
    // buttons stay valid.
    m_swf.Invoke("_root.ShowStartingSquad", "%d %s %ls %ls", static_cast<int32_t>(index),
                 CommanderText(campaign->GetSquadBlueprintName(squad)), campaign->GetSquadDescription(squad),
                 campaign->GetSquadName(squad));
    // From here on OnSquadButton ignores the slot, and BuySquad refuses a second answer for it.
    m_squads[index].bought = true;
    ShowRequisition(*campaign);
}

void MetaMapCommanderScreen::OnStrongholdButton(const std::string& button)
{
    const int32_t index = CommanderButtonIndex(button, 0);
    CampaignInterface* campaign = Campaign();
    if (campaign == nullptr || index < 0) return;
    // The story of the stronghold's territory, without a victory screen
    // after it; its close leaves this screen below.
    ShowCampaignNugget({}, campaign->GetArmyHomeTerritory(campaign->GetStrongholdArmy(index)), false);
}

void MetaMapCommanderScreen::LeaveForWarGear()
{
    m_swf.Invoke("_root.OnScreenExit", "");
    // The stored step captures nothing and works by screen name alone. The war gear screen gets a
    // completion that activates this screen again, and the entry then rebuilds the squad list and
    // the figures from the campaign.
    SetPendingAction([] {
        DeactivateScreenByName(kScreenName);
        ShowWarGearScreen([](int32_t) { ActivateScreenByName(kScreenName, 0); });
    });
}

void MetaMapCommanderScreen::LeaveForMap()
{
    m_swf.Invoke("_root.OnScreenExit", "");
    // Unlike the way to the war gear, this one passes no way back: the map view is simply
    // activated once this screen is gone.
    SetPendingAction([] {
        DeactivateScreenByName(kScreenName);
        ActivateScreenByName(kCommanderMapView, 0);
    });
}
