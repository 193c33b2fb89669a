// The player list group: filling the rows' combos, the show rules of each
// row's widgets and the edits reported through the callbacks.
#include "Src/FrontEnd/UIFrontEnd/Groups/PlayerListGroup.h"

#include <algorithm>
#include <string_view>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/UnitCustomizationManager.h"

namespace {

// Rectangle ids of one art label, indexed by the colour index that GetColour takes.
struct PlayerColourRectangles {
    const char* artLabel;
    int32_t ids[TeamColour::ColourCount];
};

// The ids follow the colour index and are not ascending: for artTeamColor, index 3 is 246082 and
// index 4 is 246081. Sorting them would swap two colours.
constexpr PlayerColourRectangles kPlayerColourRectangles[] = {
    {"artTeamColor", {246078, 246079, 246080, 246082, 246081}},
    {"artPlayerTeamColor1", {344055, 344056, 344057, 344059, 344058}},
    {"artPlayerTeamColor2", {344068, 344069, 344070, 344072, 344071}},
};

PlayerType PlayerSlotType(const GameInfoPlayer& player)
{
    return player.type;
}

// The row whose item carries that value; none selected when no item does.
void SelectPlayerComboData(UI::TextComboBox& combo, int32_t value)
{
    for (int32_t i = 0; i < combo.GetItemCount(); ++i) {
        if (combo.GetItemData(i) == value) {
            combo.SelectItem(i);
            return;
        }
    }
    combo.SelectItem(UI::TextListBox::LBI_Null);
}

// Index may be the result of a failed search; when SelectItem refuses it, the selection is cleared
// so the previous player's choice does not linger.
void SelectPlayerComboIndex(UI::TextComboBox& combo, int32_t index)
{
    if (!combo.SelectItem(index)) combo.SelectItem(UI::TextListBox::LBI_Null);
}

LocString PlayerListNumberText(uint32_t id, int32_t number)
{
    char16_t buffer[16];
    Localizer::ConvertNumber2Localized("%d", number, buffer);
    return Localizer::FormatText(id, buffer);
}

// Enabled is set along with visibility because a row's widgets are reused and may still carry the
// state of an earlier show.
void ShowPlayerWidget(UI::WidgetProxy& widget, bool enabled)
{
    widget.SetVisible(true);
    widget.SetEnabled(enabled);
}

} // namespace

bool IsHumanOrObserverSlot(const GameInfoPlayer& player)
{
    const PlayerType type = PlayerSlotType(player);
    return type == PlayerType::Human || type == PlayerType::Remote || type == PlayerType::Observer;
}

bool IsComputerSlot(const GameInfoPlayer& player)
{
    const PlayerType type = PlayerSlotType(player);
    return type == PlayerType::AI || type == PlayerType::RemoteAI;
}

// Cuts across the other groupings: it takes computers and humans, local or remote, but leaves out
// observers, who have a name yet no team or race.
bool IsPlayingSlot(const GameInfoPlayer& player)
{
    const PlayerType type = PlayerSlotType(player);
    return type == PlayerType::Human || type == PlayerType::AI || type == PlayerType::Remote ||
           type == PlayerType::RemoteAI;
}

// A closed slot counts as empty too, not just the open ones.
bool IsEmptySlot(const GameInfoPlayer& player)
{
    const PlayerType type = PlayerSlotType(player);
    return type == PlayerType::MissingObserver || type == PlayerType::Missing || type == PlayerType::Closed;
}

// Out is -1 whenever the result is false: null name, colour index out of range or unknown label.
// For example, "artPlayerTeamColor1" with index 4 gives 344058.
bool TeamColourRectangleIds(const char* artLabelName, uint32_t colourIndex, int32_t& out)
{
    out = -1;
    if (artLabelName == nullptr || colourIndex >= TeamColour::ColourCount) return false;
    for (const PlayerColourRectangles& row : kPlayerColourRectangles) {
        // The string_view makes this compare the characters; two plain pointers would compare
        // addresses.
        if (std::string_view(row.artLabel) == artLabelName) {
            out = row.ids[colourIndex];
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------- PlayerSlotItem

PlayerSlotItem::PlayerSlotItem()
{
    // ShowPlayer hides a row's widgets by walking this registry, so a widget left out would keep
    // its old visibility. It also looks for the name "lblObserver" exactly.
    RegisterProxy("lblPlayerName", &lblPlayerName);
    RegisterProxy("cmbSlotModeName", &cmbSlotModeName);
    RegisterProxy("cmbTeam", &cmbTeam);
    RegisterProxy("lblTeam", &lblTeam);
    RegisterProxy("cmbRace", &cmbRace);
    RegisterProxy("lblRaceName", &lblRaceName);
    RegisterProxy("lblRandom", &lblRandom);
    RegisterProxy("cmbColour", &cmbColour);
    RegisterProxy("lblColorScheme", &lblColorScheme);
    RegisterProxy("btnEditCustomization", &btnEditCustomization);
    RegisterProxy("chkTeamColorToggle", &chkTeamColorToggle);
    RegisterProxy("artTeamColor", &artTeamColor);
    RegisterProxy("chkReady", &chkReady);
    RegisterProxy("btnStats", &btnStats);
    RegisterProxy("btnKick", &btnKick);
    RegisterProxy("lblObserver", &lblObserver);
}

// ---------------------------------------------------------- PlayerListGroup

PlayerListGroup::PlayerListGroup(const char* screenName, const char* groupName, const char* listName)
{
    UI::Screen* screen = UI::ScreenManager::i().LoadScreen(screenName);
    Bind(screen, groupName);
    BindChild(m_list, listName);
    for (uint32_t row = 0; row < kRowCount; ++row) {
        m_rows.push_back(std::make_unique<PlayerSlotItem>());
        // Adaptors are stored flat, row after row, and HookRow finds them by position. The order
        // and number of handlers here must match its widget arrays: four combos, three buttons and
        // two check boxes per row. Each adaptor points to this group, which must therefore stay in
        // place while the widgets can call back.
        for (RowAdaptor::Handler handler : {&PlayerListGroup::OnSlotModeChanged, &PlayerListGroup::OnTeamChanged,
                                            &PlayerListGroup::OnRaceChanged, &PlayerListGroup::OnColourSchemeChanged}) {
            m_listAdaptors.push_back(std::make_shared<RowAdaptor>(RowAdaptor{this, handler, row}));
        }
        for (RowAdaptor::Handler handler : {&PlayerListGroup::OnEditCustomizationClicked,
                                            &PlayerListGroup::OnStatsClicked, &PlayerListGroup::OnKickClicked}) {
            m_buttonAdaptors.push_back(std::make_shared<RowAdaptor>(RowAdaptor{this, handler, row}));
        }
        for (RowAdaptor::Handler handler : {&PlayerListGroup::OnTeamColourToggled, &PlayerListGroup::OnReadyClicked}) {
            m_checkAdaptors.push_back(std::make_shared<RowAdaptor>(RowAdaptor{this, handler, row}));
        }
    }
    SetVisible(true);
}

PlayerListGroup::~PlayerListGroup() = default;

// Connects the widgets of one row to its adaptors; Refresh calls it after binding the row to a
// newly added list item.
void PlayerListGroup::HookRow(uint32_t row)
{
    PlayerSlotItem& item = *m_rows[row];
    UI::TextComboBox* combos[] = {&item.cmbSlotModeName, &item.cmbTeam, &item.cmbRace, &item.cmbColour};
    for (size_t k = 0; k < 4; ++k) {
        // Row 2 with k 1 gives 9, the OnTeamChanged adaptor of row 2, in step with cmbTeam being
        // second in the array. The buttons use steps of 3 and the check boxes steps of 2 in the
        // same way.
        AdaptorRef adaptor = m_listAdaptors[row * 4 + k];
        combos[k]->BindListBoxSelChanged([adaptor](int32_t index) { (*adaptor)(index); });
    }
    UI::Button* buttons[] = {&item.btnEditCustomization, &item.btnStats, &item.btnKick};
    for (size_t k = 0; k < 3; ++k) {
        AdaptorRef adaptor = m_buttonAdaptors[row * 3 + k];
        // Button handlers share the signature of the combo handlers, so they get a dummy 0 that
        // they ignore.
        buttons[k]->BindButtonClicked([adaptor](const std::string&) { (*adaptor)(0); });
    }
    UI::CheckButton* checks[] = {&item.chkTeamColorToggle, &item.chkReady};
    for (size_t k = 0; k < 2; ++k) {
        AdaptorRef adaptor = m_checkAdaptors[row * 2 + k];
        checks[k]->BindCheckButtonClicked([adaptor](const std::string&, bool checked) { (*adaptor)(checked ? 1 : 0); });
    }
}

// Non-null for a slot below the row count even if the last Refresh had fewer players; such a row
// holds whatever player it was last given.
const PlayerSlotItem* PlayerListGroup::GetRow(uint32_t slot) const
{
    return slot < m_rows.size() ? m_rows[slot].get() : nullptr;
}

// Local computers count as local, so their team and race get combos like the human's. Remote
// players and remote computers get labels.
bool PlayerListGroup::IsLocalPlayerSlot(const GameInfoPlayer& player) const
{
    switch (player.type) {
    case PlayerType::Human:
    case PlayerType::AI: return true;
    // Observers have no separate remote type, so the user id decides. Without a known local id no
    // observer is local, even if both ids are kNoUserId.
    case PlayerType::Observer: return m_localUserId != GameInfo::kNoUserId && player.userId == m_localUserId;
    default: return false;
    }
}

// Rebuilds the list from nothing. The flags and local user id are stored first because filling the
// combos and ShowPlayer read them, also in later RefreshPlayer calls.
void PlayerListGroup::Refresh(const GameInfo& game, RaceInterface* races, const DisplayFlags& flags)
{
    m_flags = flags;
    m_localUserId = game.GetLocalUserId();
    // Marks the time in which code, not the user, changes the widgets; it must span both loops, as
    // the second one makes selections.
    m_updating = true;
    m_list.DeleteAllItems();
    // Players beyond the last row are not shown.
    const uint32_t count = std::min<uint32_t>(game.GetPlayerCount(), kRowCount);
    const uint32_t maxPlayers = game.GetScenarioInfo().GetMaxPlayers();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = m_list.AddItem(kRowTemplate, false);
        PlayerSlotItem& row = *m_rows[i];
        if (index == UI::CustomListBox::LBI_Null || !m_list.BindCustomItem(index, &row)) continue;
        HookRow(i);
        FillTeamCombo(row.cmbTeam);
        FillRaceCombo(row.cmbRace, races);
        FillSlotModeCombo(row.cmbSlotModeName, i, maxPlayers);
    }
    // Runs once the combos are filled, since ShowPlayer selects among existing items.
    for (uint32_t i = 0; i < count; ++i) ShowPlayer(game.GetPlayerConst(i), i, races);
    m_updating = false;
}

// Updates one row in place without refilling its team, race and slot mode combos. A change of
// flags, rules or scenario size needs a full Refresh. A null player or a slot out of range is
// ignored.
void PlayerListGroup::RefreshPlayer(const GameInfoPlayer* player, uint32_t slot, RaceInterface* races)
{
    if (player == nullptr || slot >= m_rows.size()) return;
    m_updating = true;
    ShowPlayer(*player, slot, races);
    m_updating = false;
}

// Only the list items go; m_rows and the player copies in it remain.
void PlayerListGroup::ClearRows()
{
    m_list.DeleteAllItems();
}

// An inactive group stays visible; only the flag changes.
void PlayerListGroup::SetActive(bool active)
{
    SetVisible(true);
    m_active = active;
}

void PlayerListGroup::FillTeamCombo(UI::TextComboBox& combo)
{
    combo.DeleteAllItems();
    for (int32_t n = 1; n <= static_cast<int32_t>(GameInfo::kMaxTeamNumber); ++n) {
        // Teams are stored from 0 and shown from 1: the item reading 1 carries data 0.
        combo.AddItem("", PlayerListNumberText(kTextTeamItem, n).text, n - 1, false);
    }
}

// The item order is mirrored in m_raceItemNames, from which OnRaceChanged reads the name by index,
// so this combo must not be sorted. The names are rebuilt for each row, and one list serves all
// rows because Refresh passes the same rules to each.
void PlayerListGroup::FillRaceCombo(UI::TextComboBox& combo, RaceInterface* races)
{
    combo.DeleteAllItems();
    m_raceItemNames.clear();
    const int32_t count = races ? races->GetRaceCount() : 0;
    for (int32_t r = 0; r < count; ++r) {
        LocString display;
        races->GetRaceDisplayName(r, display);
        const char* id = races->GetRaceName(r);
        m_raceItemNames.emplace_back(id ? id : "");
        combo.AddItem(m_raceItemNames.back().c_str(), Localizer::FormatText(kTextRaceItem, display).text,
                      UI::TextListBox::NULLITEMDATA, false);
    }
    // The random race comes last: with 4 races it has index 4. Without rules it is the only item.
    m_raceItemNames.emplace_back(kRandomRaceName);
    combo.AddItem(kRandomRaceName, Localizer::FormatText(kTextRaceItem, Localizer::GetString(kTextRandomRace)).text,
                  UI::TextListBox::NULLITEMDATA, false);
}

// Slots count from 0, so with 4 players at most, slot 3 can take a computer but slot 4 offers only
// the observer mode, if allowed, and closed.
void PlayerListGroup::FillSlotModeCombo(UI::TextComboBox& combo, uint32_t slot, uint32_t maxPlayers)
{
    combo.DeleteAllItems();
    auto add = [&combo](int32_t value, uint32_t text) {
        combo.AddItem("", Localizer::GetString(text).text, value, false);
    };
    if (slot < maxPlayers) add(kSlotModeComputer, kTextComputer);
    if (slot < maxPlayers && m_flags.allowOpenSlots) add(kSlotModeOpen, kTextOpen);
    if (m_flags.allowObserverSlots) add(kSlotModeOpenObserver, kTextOpenObserver);
    add(kSlotModeClosed, kTextClosed);
}

void PlayerListGroup::FillColourSchemeCombo(UI::TextComboBox& combo, const std::string& race)
{
    std::vector<UnitCustomizationManager::Scheme> schemes;
    // Without a manager the combo ends up empty.
    if (const UnitCustomizationManager* manager = GetUnitCustomizationManager()) {
        manager->CollectSchemesForRace(schemes, race.c_str(), true, true);
    }
    combo.DeleteAllItems();
    for (const UnitCustomizationManager::Scheme& scheme : schemes) {
        combo.AddItem("", scheme.forceName, UI::TextListBox::NULLITEMDATA, false);
    }
    // Sorting breaks any link between item index and scheme order, so schemes are found again by
    // their text, both here in ShowPlayer and in OnColourSchemeChanged.
    combo.SortItems();
}

void PlayerListGroup::PaintTeamColour(PlayerSlotItem& row, const TeamColour::UserChoice& choice)
{
    const TeamColour::UnitCustomization& colours = choice.GetUnitCustomization();
    const std::string art = row.artTeamColor.GetWidgetName();
    // Keeps the part after the last slash, the form used in the rectangle table. Without a slash,
    // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string artName = art.substr(art.rfind('/') + 1);
    for (uint32_t k = 0; k < TeamColour::ColourCount; ++k) {
        int32_t id = -1;
        if (TeamColourRectangleIds(artName.c_str(), k, id)) row.artTeamColor.SetRectangleFill(colours.GetColour(k), id);
    }
    row.lblColorScheme.SetText(std::u16string(colours.GetForceName()));
}

// Hides the row's widgets first and then shows those that fit the slot type, the flags and whether
// the player is local, so nothing remains from the slot's previous occupant.
void PlayerListGroup::ShowPlayer(const GameInfoPlayer& p, uint32_t slot, RaceInterface* races)
{
    if (slot >= m_rows.size()) return;
    PlayerSlotItem& row = *m_rows[slot];
    for (const auto& [name, proxy] : row.GetProxies()) {
        // The observer label is spared because the last line sets it either way.
        if (name != "lblObserver") proxy->SetVisible(false);
    }
    // The edit handlers change this copy and report it; the game info itself is not touched from
    // here.
    row.player = p;
    const bool local = IsLocalPlayerSlot(p);
    const PlayerType type = p.type;

    if (IsHumanOrObserverSlot(p)) {
        row.lblPlayerName.SetText(p.name);
        row.lblPlayerName.SetVisible(true);
    } else {
        // Closed is the fallback for a type that none of the tests below picks out.
        int32_t mode = kSlotModeClosed;
        if (IsComputerSlot(p)) mode = kSlotModeComputer;
        if (type == PlayerType::MissingObserver) mode = kSlotModeOpenObserver;
        if (type == PlayerType::Missing) mode = kSlotModeOpen;
        SelectPlayerComboData(row.cmbSlotModeName, mode);
        // The mode can be seen by everyone but changed only by the host, and only while editable.
        ShowPlayerWidget(row.cmbSlotModeName, m_flags.editable && m_flags.host);
    }

    if (IsPlayingSlot(p)) {
        if (m_flags.showTeams) {
            if (local) {
                // The combo is matched by the data, which is the team from 0; the label for others
                // adds 1, so team 0 reads 1 in both.
                SelectPlayerComboData(row.cmbTeam, static_cast<int32_t>(p.team));
                ShowPlayerWidget(row.cmbTeam, m_flags.editable);
            } else {
                row.lblTeam.SetText(PlayerListNumberText(kTextTeamLabel, static_cast<int32_t>(p.team) + 1));
                row.lblTeam.SetVisible(true);
            }
        }

        if (local) {
            const char* name = p.randomRace ? kRandomRaceName : p.race.c_str();
            SelectPlayerComboIndex(row.cmbRace, row.cmbRace.FindItem(name));
            ShowPlayerWidget(row.cmbRace, m_flags.editable);
        } else {
            // A race the rules do not know reads as the random race's text
            // rather than a display name of no race.
            const int32_t index = races ? races->FindRaceByName(p.race.c_str()) : -1;
            LocString display = Localizer::GetString(kTextRandomRace);
            // Without rules the index is -1, so the index test also prevents a call through the
            // null pointer.
            if (!p.randomRace && index >= 0 && index < races->GetRaceCount()) races->GetRaceDisplayName(index, display);
            row.lblRaceName.SetText(display);
            row.lblRaceName.SetVisible(true);
        }

        // When one of these conditions fails, the colour area, scheme and edit button stay hidden
        // from the loop at the top.
        if (p.teamColour && !p.randomRace && p.armyName.empty()) {
            PaintTeamColour(row, *p.teamColour);
            row.artTeamColor.SetVisible(true);
            if (local) {
                // Refilled at each show, unlike the other combos, because the schemes depend on
                // the player's race.
                FillColourSchemeCombo(row.cmbColour, p.race);
                const std::u16string force(p.teamColour->GetUnitCustomization().GetForceName());
                SelectPlayerComboIndex(row.cmbColour, row.cmbColour.FindItemText(force));
                ShowPlayerWidget(row.cmbColour, m_flags.editable);
                ShowPlayerWidget(row.btnEditCustomization, m_flags.editable);
            } else {
                row.lblColorScheme.SetVisible(true);
            }
        }
        // Checked means an empty armyName; OnTeamColourToggled writes the same rule back.
        row.chkTeamColorToggle.SetChecked(p.armyName.empty());
        ShowPlayerWidget(row.chkTeamColorToggle, m_flags.editable);
    }

    // Observers are always ready: their box never shows.
    if (m_flags.showReady && (IsPlayingSlot(p) || type == PlayerType::Observer)) {
        row.chkReady.SetChecked(p.ready);
        // A local computer is local too, but its box is shown disabled: only the human may click
        // ready.
        const bool own = local && type == PlayerType::Human;
        ShowPlayerWidget(row.chkReady, own);
        if (type == PlayerType::Observer) {
            row.chkReady.SetEnabled(false);
            row.chkReady.SetVisible(false);
        }
    }

    row.btnStats.SetVisible(m_flags.showStats && IsHumanOrObserverSlot(p));
    row.btnKick.SetVisible(m_flags.showKick && IsHumanOrObserverSlot(p) && !local);
    row.lblObserver.SetVisible(type == PlayerType::Observer);
}

// Reports the item's data, not its index, since the index depends on the modes offered: closed is
// index 3 when all four are there and 0 when it is alone. The row's player copy is left unchanged.
void PlayerListGroup::OnSlotModeChanged(uint32_t row, int32_t index)
{
    if (!Listening() || index == UI::TextListBox::LBI_Null) return;
    PlayerSlotItem& item = *m_rows[row];
    const int32_t value = item.cmbSlotModeName.GetItemData(index);
    item.lblObserver.SetVisible(value == kSlotModeObserverMark);
    if (m_slotModeChanged) m_slotModeChanged(row, value);
}

// Puts the team into the row's player copy and passes on the whole player, so the receiver also
// gets edits made earlier in that row.
void PlayerListGroup::OnTeamChanged(uint32_t row, int32_t index)
{
    if (!Listening() || index == UI::TextListBox::LBI_Null) return;
    PlayerSlotItem& item = *m_rows[row];
    item.player.SetTeam(static_cast<uint32_t>(item.cmbTeam.GetItemData(index)));
    if (m_playerChanged) m_playerChanged(row, item.player);
}

void PlayerListGroup::OnRaceChanged(uint32_t row, int32_t index)
{
    if (!Listening() || index == UI::TextListBox::LBI_Null) return;
    PlayerSlotItem& item = *m_rows[row];
    // The index counts into the names stored by the last FillRaceCombo; one beyond them is
    // dropped.
    if (static_cast<size_t>(index) >= m_raceItemNames.size()) return;
    item.player.race = m_raceItemNames[static_cast<size_t>(index)];
    if (m_playerChanged) m_playerChanged(row, item.player);
}

void PlayerListGroup::OnColourSchemeChanged(uint32_t row, int32_t index)
{
    if (!Listening() || index == UI::TextListBox::LBI_Null) return;
    PlayerSlotItem& item = *m_rows[row];
    const UnitCustomizationManager* manager = GetUnitCustomizationManager();
    // Without a manager the choice is dropped and nothing is reported.
    if (manager == nullptr) return;
    const std::u16string force = item.cmbColour.GetItemText(index);
    item.player.teamColour = manager->GetTeamColourForForce(force.c_str());
    if (m_playerChanged) m_playerChanged(row, item.player);
}

void PlayerListGroup::OnReadyClicked(uint32_t row, int32_t checked)
{
    if (!Listening()) return;
    PlayerSlotItem& item = *m_rows[row];
    // An observer is kept ready whatever the box says.
    item.player.ready = item.player.type == PlayerType::Observer || checked != 0;
    if (m_playerChanged) m_playerChanged(row, item.player);
}

// Checking clears armyName, which lets ShowPlayer paint the player's own colours again; unchecking
// sets kStandardColours, which hides them. It reports through its own callback, not
// m_playerChanged.
void PlayerListGroup::OnTeamColourToggled(uint32_t row, int32_t checked)
{
    if (!Listening()) return;
    PlayerSlotItem& item = *m_rows[row];
    if (checked != 0) {
        item.player.armyName.clear();
    } else {
        item.player.armyName = kStandardColours;
    }
    if (m_teamColourToggled) m_teamColourToggled(row, item.player);
}

// Passes on just the row number, as do the stats and kick handlers; the receiver can get the
// player through GetRow.
void PlayerListGroup::OnEditCustomizationClicked(uint32_t row, int32_t)
{
    if (Listening() && m_editCustomization) m_editCustomization(row);
}

void PlayerListGroup::OnStatsClicked(uint32_t row, int32_t)
{
    if (Listening() && m_showStats) m_showStats(row);
}

void PlayerListGroup::OnKickClicked(uint32_t row, int32_t)
{
    if (Listening() && m_kick) m_kick(row);
}
