/*
 * Runs the automatch options screen, where the player sets up a match search or creates a team,
 * and provides race, scheme and swatch helpers as free functions. The constructor binds the
 * widgets; each activation fills the lists, listens to the lobby and asks it for its options,
 * which arrive later through OnLobbyEvent. The handlers edit m_options, and both starting and
 * cancelling post it back to the lobby. List positions carry meaning: a race's position is its
 * race index and the last item stands for random, so the race box must be filled before Refresh or
 * RandomItem is used.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/AutoMatchOptionsForm.h"

#include <memory>
#include <vector>

#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/OnlineLobbyForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/UnitCustomizationManager.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

// A format text that takes the race name, or the random text, as its argument.
constexpr uint32_t kAutoMatchRaceItemText = 23171;
constexpr uint32_t kAutoMatchRandomText = 23108;
// The order is fixed by the arithmetic on the list position: items 0 to 3 stand for 2, 4, 6 and 8
// players.
constexpr uint32_t kAutoMatchSizeTexts[4] = {23040, 23041, 23042, 23043};
constexpr const char* kAutoMatchPreferences = "player_preferences";
constexpr const char* kAutoMatchInfo = "automatch_info";
constexpr size_t kAutoMatchTeamNameLength = 30;

RaceInterface* AutoMatchRaces()
{
    return GameInfoServices::Get().GetRaceInterface();
}

// Without a race interface this is 0, so the race box then holds the random item alone, at
// position 0.
int32_t AutoMatchRaceCount()
{
    RaceInterface* races = AutoMatchRaces();
    return races != nullptr ? races->GetRaceCount() : 0;
}

// The force name stored in the profile; empty without a profile or an entry.
std::u16string AutoMatchStoredForce()
{
    std::u16string force;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return force;
    // The table pushed here must be popped again on every path, so a failed read clears the text
    // instead of returning early.
    config->PushTable(kAutoMatchInfo);
    if (!LCGetWString(*config, "force", force)) force.clear();
    config->PopTable();
    return force;
}

} // namespace

// Does nothing to a box that already has items, so the owner must empty it first to get a fresh
// list.
void FillRaceComboBox(UI::TextComboBox& box)
{
    if (box.GetItemCount() != 0) return;
    RaceInterface* races = AutoMatchRaces();
    const int32_t count = AutoMatchRaceCount();
    // `races` may be null, but the count is then 0 and the loop never touches it.
    for (int32_t i = 0; i < count; ++i) {
        LocString display;
        races->GetRaceDisplayName(i, display);
        const std::string name = "race_" + std::to_string(i);
        box.AddItem(name.c_str(), Localizer::FormatText(kAutoMatchRaceItemText, display.text).text,
                    UI::TextListBox::NULLITEMDATA, false);
    }
    const std::u16string random = Localizer::GetString(kAutoMatchRandomText).text;
    // Must stay last: AutoMatchRaceIndex returns the race count, and RandomItem the last position,
    // for this item.
    box.AddItem("random_item", Localizer::FormatText(kAutoMatchRaceItemText, random).text,
                UI::TextListBox::NULLITEMDATA, false);
}

// The race's position in a box filled by FillRaceComboBox. A null or unknown key gives the
// position of the random item: with 4 races, 4.
int32_t AutoMatchRaceIndex(const char* raceKey)
{
    RaceInterface* races = AutoMatchRaces();
    const int32_t count = AutoMatchRaceCount();
    if (races == nullptr || raceKey == nullptr) return count;
    const int32_t index = races->FindRaceByName(raceKey);
    return index >= 0 && index < count ? index : count;
}

// The reverse of AutoMatchRaceIndex. The random item's index equals the race count, so it falls
// out of range here and gives an empty key.
std::string AutoMatchRaceKey(int32_t race)
{
    RaceInterface* races = AutoMatchRaces();
    if (races == nullptr || race < 0 || race >= AutoMatchRaceCount()) return {};
    const char* key = races->GetRaceName(race);
    return key != nullptr ? key : "";
}

// Paints the five colours of the named force, colour i into the rectangle indexes[i], and returns
// the force's name. When the force cannot be found, it returns an empty name and leaves the art as
// it was.
std::u16string FillTeamColourSwatch(UI::ArtLabel& art, const std::u16string& forceName, const uint32_t (&indexes)[5])
{
    UnitCustomizationManager* manager = GetUnitCustomizationManager();
    if (manager == nullptr) return {};
    std::unique_ptr<TeamColour::UserChoice> choice = manager->GetTeamColourForForce(forceName.c_str());
    if (choice == nullptr) return {};
    // Refers into `choice`, so it may be used only while that lives; the name is returned by
    // value.
    const TeamColour::UnitCustomization& colours = choice->GetUnitCustomization();
    for (uint32_t colour = 0; colour < 5; ++colour) {
        art.SetRectangleFill(colours.GetColour(colour), static_cast<int32_t>(indexes[colour]));
    }
    return colours.GetForceName();
}

std::vector<std::u16string> CollectRaceSchemes(int32_t race)
{
    std::vector<std::u16string> names;
    const std::string key = AutoMatchRaceKey(race);
    // The random item has an empty key and so no schemes; callers must expect an empty list.
    if (!key.empty()) GameInfoServices::Get().CollectSchemesForRace(key, false, names);
    return names;
}

void SaveRacePreference(int32_t race, const std::u16string& forceName)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (config == nullptr) return;
    config->PushTable(kAutoMatchPreferences);
    // For the random item this stores an empty race key.
    LCSetString(*config, "race", AutoMatchRaceKey(race).c_str());
    LCSetWString(*config, "force_name", forceName);
    config->PopTable();
}

GameSpyAutoMatchOptionsForm::GameSpyAutoMatchOptionsForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    // Without its screen the form stays unbound and no handler will run.
    if (screen == nullptr) return;
    m_automatch.Bind(screen, "btnAutomatch");
    m_team.Bind(screen, "btnTeam");
    m_cancel.Bind(screen, "btnCancel");
    m_automatchGroup.Bind(screen, "grpAutomatch");
    m_start.Bind(screen, "btnStart");
    m_setDefault.Bind(screen, "btnSetDefault");
    m_unitCustomization.Bind(screen, "btnUnitCustomization");
    m_ranked.Bind(screen, "chkRanked");
    m_players.Bind(screen, "cmbPlayers");
    m_race.Bind(screen, "cmdRace");
    m_swatch.Bind(screen, "artTeamColor");
    m_logo.Bind(screen, "artGameSpyLogo");
    m_teamGroup.Bind(screen, "grpTeam");
    m_createTeam.Bind(screen, "btnCreateTeam");
    m_loadTeam.Bind(screen, "btnLoadTeam");
    m_teamName.Bind(screen, "txtTeamName");
    m_teamPlayers.Bind(screen, "cmbTeamPlayers");
    m_teamName.SetMaxCharacters(kAutoMatchTeamNameLength);
    m_loadTeam.SetVisible(false);
    m_logo.SetVisible(false);
    m_automatch.BindButtonClicked([this](const std::string&) {
        m_teamMode = false;
        ShowMode();
    });
    m_team.BindButtonClicked([this](const std::string&) {
        m_teamMode = true;
        // Each switch to team mode puts the default name back, replacing what was typed; the
        // create button is then checked against it.
        m_teamName.SetText(u"TeamName");
        ShowMode();
        CheckCreateTeam();
    });
    m_players.BindListBoxSelChanged([this](int32_t index) {
        // Position to players: 0 gives 2, 3 gives 8. A negative index means no selection and keeps
        // the old size. SelectGameSize does the reverse.
        if (index >= 0) m_options.players = 2 * index + 2;
    });
    m_ranked.BindCheckButtonClicked([this](const std::string&, bool checked) { OnRankedClicked(checked); });
    m_setDefault.BindButtonClicked([this](const std::string&) {
        m_options.Reset();
        Refresh();
        SelectGameSize();
    });
    m_race.BindListBoxSelChanged([this](int32_t index) { OnRaceSelected(index); });
    m_unitCustomization.BindButtonClicked([this](const std::string&) { OnEditForce(); });
    m_start.BindButtonClicked([this](const std::string&) { OnStart(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    m_createTeam.BindButtonClicked([this](const std::string&) { OnCreateTeam(); });
    m_loadTeam.BindButtonClicked([](const std::string&) {
        DeactivateScreenByName(kScreenName);
        ActivateScreenByName("GameSpyTeamLoadBox", 0);
    });
    m_teamName.BindEditTextChanged([this](const std::u16string&, bool) { CheckCreateTeam(); });
    // Nothing to do on a change: OnCreateTeam reads the selection when it needs it.
    m_teamPlayers.BindListBoxSelChanged([](int32_t) {});
    // These handlers capture `this`, so the destructor has to unbind them before the form is gone.
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameSpyAutoMatchOptionsForm::~GameSpyAutoMatchOptionsForm()
{
    // The stored pointer is only compared until it proves to be the current lobby, so a lobby that
    // has been replaced meanwhile is not called.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

// At least one unaccented Latin letter is needed: "Team 7" passes, while "1234" and an empty name
// do not.
bool GameSpyAutoMatchOptionsForm::IsTeamNameUsable(const std::u16string& name)
{
    for (char16_t c : name) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    }
    return false;
}

// Valid only while the race box is filled; an empty box gives -1.
int32_t GameSpyAutoMatchOptionsForm::RandomItem() const
{
    return m_race.GetItemCount() - 1;
}

void GameSpyAutoMatchOptionsForm::Close()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(GameSpyLobbyForm::kScreenName, 0);
}

void GameSpyAutoMatchOptionsForm::OnActivate(bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        // Emptied so that the next opening builds them anew, as FillRaceComboBox skips a box with
        // items.
        m_players.DeleteAllItems();
        m_race.DeleteAllItems();
        m_teamPlayers.DeleteAllItems();
        // The ban list is the hosted game's; these options never touch it.
        if (m_listeningTo != nullptr && m_listeningTo == lobby) m_listeningTo->RemoveListener(this);
        m_listeningTo = nullptr;
        return;
    }
    if (lobby != nullptr) {
        // Listening starts before the options are requested below, so that the reply cannot be
        // missed.
        lobby->AddListener(this);
        m_listeningTo = lobby;
    }
    PostToMultiplayerLobby(LobbyInputEvent_AutoMatchGetOptions());
    m_start.SetVisible(true);
    m_players.DeleteAllItems();
    for (uint32_t text : kAutoMatchSizeTexts) {
        m_players.AddItem("", Localizer::GetString(text).text, UI::TextListBox::NULLITEMDATA, false);
    }
    SelectGameSize();
    m_teamPlayers.DeleteAllItems();
    for (const char16_t* size : {u"2", u"3", u"4"}) {
        m_teamPlayers.AddItem("", size, UI::TextListBox::NULLITEMDATA, false);
    }
    m_teamPlayers.SelectItem(0);
    FillRaceComboBox(m_race);
    // Selecting the race that m_options already holds makes OnRaceSelected return at once, so
    // opening the screen does not rewrite the preferences.
    m_race.SelectItem(m_options.race);
    ShowSwatch();
    Refresh();
    ShowMode();
    CheckCreateTeam();
}

void GameSpyAutoMatchOptionsForm::SelectGameSize()
{
    // Players to position: 2 gives 0, 8 gives 3.
    m_players.SelectItem(m_options.players / 2 - 1);
}

bool GameSpyAutoMatchOptionsForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    // While the message box is up, Escape is left to it and reported as not handled.
    if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return false;
    OnCancel();
    return true;
}

void GameSpyAutoMatchOptionsForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    case LOE_Disconnected:
        ReturnToMainMenuWithMessage(
            LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        break;
    case LOE_AutoMatchGetOptions:
        // The event may carry no options; the form then keeps the ones it has.
        if (const GSAutoMatchOptions* options =
                static_cast<const LobbyOutputEvent_AutoMatchGetOptions&>(event).options) {
            m_options.Copy(*options);
        }
        Refresh();
        break;
    default: break;
    }
}

void GameSpyAutoMatchOptionsForm::Refresh()
{
    m_ranked.SetChecked(m_options.ranked);
    // A random race has no force to edit or to show, so the customization button and the swatch go
    // with a definite race only.
    const bool chosenRace = m_options.race != RandomItem();
    m_unitCustomization.SetEnabled(chosenRace);
    m_swatch.SetVisible(chosenRace);
}

void GameSpyAutoMatchOptionsForm::ShowMode()
{
    m_teamGroup.SetVisible(m_teamMode);
    m_automatchGroup.SetVisible(!m_teamMode);
    // Usable exactly while shown.
    m_automatchGroup.SetEnabled(!m_teamMode);
    // The button of the current mode is disabled, so that only the other mode can be chosen.
    m_automatch.SetEnabled(m_teamMode);
    m_team.SetEnabled(!m_teamMode);
}

void GameSpyAutoMatchOptionsForm::CheckCreateTeam()
{
    m_createTeam.SetEnabled(IsTeamNameUsable(m_teamName.GetText()));
}

void GameSpyAutoMatchOptionsForm::ShowSwatch()
{
    (void)FillTeamColourSwatch(m_swatch, m_options.forceName, kSwatchIndexes);
}

void GameSpyAutoMatchOptionsForm::OnRankedClicked(bool checked)
{
    m_options.ranked = checked;
    // Applied before Refresh, so that the widgets show the options as the ranked rules leave them.
    if (checked) m_options.RankedOptions();
    Refresh();
}

void GameSpyAutoMatchOptionsForm::OnRaceSelected(int32_t index)
{
    // Also stops the echo when the code itself selects the current race, as OnActivate and
    // OnEditForce do.
    if (index < 0 || index == m_options.race) return;
    m_options.race = index;
    if (index != RandomItem()) {
        const std::u16string stored = AutoMatchStoredForce();
        const std::vector<std::u16string> schemes = CollectRaceSchemes(index);
        if (!schemes.empty()) {
            // The first scheme is the default, and the stored force replaces it only if this race
            // has it. With schemes A and B, a stored B gives B and a stored C gives A. A race
            // without schemes leaves the force and the preferences unchanged.
            m_options.forceName = schemes.front();
            for (const std::u16string& scheme : schemes) {
                if (scheme == stored) m_options.forceName = stored;
            }
            SaveRacePreference(m_options.race, m_options.forceName);
        }
        ShowSwatch();
    }
    Refresh();
}

void GameSpyAutoMatchOptionsForm::OnEditForce()
{
    (void)UnitCustomizationForm::Open(m_options.forceName, [this](std::unique_ptr<TeamColour::UserChoice> choice) {
        // Without a choice, or with one tied to no race, the race and the force stay as they are;
        // the save and the swatch below still run.
        if (choice != nullptr && *choice->GetLocalInfo().GetAssociatedRace() != '\0') {
            m_options.forceName = choice->GetUnitCustomization().GetForceName();
            // Must be set before SelectItem: OnRaceSelected then sees no change and does not
            // replace the force just chosen with the race's default.
            m_options.race = AutoMatchRaceIndex(choice->GetLocalInfo().GetAssociatedRace());
            m_race.SelectItem(m_options.race);
        }
        SaveRacePreference(m_options.race, m_options.forceName);
        ShowSwatch();
    });
}

void GameSpyAutoMatchOptionsForm::OnStart()
{
    // Posted before StartAutoMatch below, so that the lobby has the new options when the search
    // begins.
    PostToMultiplayerLobby(LobbyInputEvent_AutoMatchSetOptions(&m_options));
    // A random race is not stored, so the profile keeps the last definite one.
    if (GameInfoServices::Get().GetCurrentProfileConfig() != nullptr && m_options.race != RandomItem()) {
        SaveRacePreference(m_options.race, m_options.forceName);
    }
    DeactivateScreenByName(kScreenName);
    if (GameSpyLobbyForm* lobbyForm = GetGameSpyLobbyForm()) lobbyForm->StartAutoMatch();
}

void GameSpyAutoMatchOptionsForm::OnCancel()
{
    // Cancelling gives up the search, not the changes: the edited options still go to the lobby.
    PostToMultiplayerLobby(LobbyInputEvent_AutoMatchSetOptions(&m_options));
    Close();
}

void GameSpyAutoMatchOptionsForm::OnCreateTeam()
{
    // Read before the screens close, because deactivation empties this list.
    const int32_t size = m_teamPlayers.GetSelectedIndex();
    if (size < 0) return;
    // The list starts at two players, so positions 0 to 2 give team sizes 2 to 4.
    PostToMultiplayerLobby(LobbyInputEvent_TA_CreateTeam(m_teamName.GetText(), size + 2));
    DeactivateAllScreensAndFlush();
    ActivateScreenByName("GameSpyTeamSetup", 0);
}
