/*
 * Runs the screen on which a match is put together: map, options, teams and player slots, and then
 * the start. The application's GameInfo is the shared state: handlers change it, tell the strategy
 * object, which is either the local or the network one, and then redraw the affected panels from
 * it. A host begins with the map list, and the first map chosen creates the game; a joined player
 * sees the host's settings locked. Start takes a snapshot of the slots, checks and completes the
 * game, and either starts it or runs a countdown that repeats the checks each frame. A failed
 * check puts the snapshot back.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/LoadGamePopupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupLocal.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Simulation/ScenarioInfo.h"
#include "corvex/internal/core/NetworkInterfaces.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The race value that stands for a random choice. OnPlayerEdited compares with it to decide
// whether a race has to be drawn.
constexpr const char* kSetupRandomRace = "RandomRace";
constexpr const char* kSetupMessageBoxScreen = "MessageBox";

GameInfo* SetupGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

RaceInterface* SetupRules()
{
    return GameInfoServices::Get().GetRaceInterface();
}

bool SetupValidSlot(const GameInfo& info, int32_t slot)
{
    // The sign is tested before the cast, since -1 would otherwise become a huge unsigned number.
    // With 8 slots, 0 to 7 pass and -1 and 8 fail.
    return slot >= 0 && static_cast<uint32_t>(slot) < info.GetPlayerCount();
}

// A slot that plays or watches: each must be ready before the start.
bool SetupMustBeReady(PlayerType type)
{
    // This is a range test on the enumerators' values, so it depends on their order: a type added
    // between 0 and Observer would have to be ready as well.
    return static_cast<int32_t>(type) >= 0 && static_cast<int32_t>(type) <= static_cast<int32_t>(PlayerType::Observer);
}

// Slots of these types are the ones a failed start gives back.
bool SetupIsPlayingType(PlayerType type)
{
    return type == PlayerType::Human || type == PlayerType::AI || type == PlayerType::Remote ||
           type == PlayerType::RemoteAI;
}

void SetupResolveRandomRace(GameInfo& info, uint32_t slot)
{
    ApplicationServices* app = ApplicationServices::Instance();
    // With a random state for the slot the draw uses and advances that state; without one GameInfo
    // falls back to its unseeded draw.
    SlotRandomState* state = app != nullptr ? app->GetAppSlotRandomState(static_cast<int32_t>(slot)) : nullptr;
    if (state != nullptr) {
        info.PickRandomRace(*state, slot);
    } else {
        info.PickRandomRaceUnseeded(slot);
    }
}

} // namespace

uint32_t GameSetupForm::StartReasonText(uint32_t reason)
{
    // Two ranges of reasons map to two blocks of texts. Reason 3 gives kStartRefusedText + 3 and
    // reason 17 gives 1926 + 1 = 1927, while 0 and anything above 19 give the general refusal.
    if (reason >= 1 && reason <= 15) return kStartRefusedText + reason;
    if (reason >= 16 && reason <= 19) return 1926 + (reason - 16);
    return kStartRefusedText;
}

GameSetupForm::GameSetupForm(const char* screenName, bool network)
    : m_screenName(screenName),
      m_mapInfo(screenName, "txtMapName", "lblMapDesc", "lblMaxPlayers", "lblMapSize", "artMapPicture"),
      m_mapList(screenName, "grpMapList", "lstBoxMaps", "btnAccept", "btnCancel"),
      m_optionsSummary(screenName, "grpGameOptionsText", "lblOptionRead_", "lblOptionReadValue_", "tooltip",
                       "lstWinConditionsRead", "tooltip"),
      m_optionsPopup(screenName, "grpOptionsPopup", "lblOption_", "cmdOption_", "tooltip", "lstWinConditions",
                     "chkWinCondition", "tooltip", "btnOptionsAccept", "btnSetDefault"),
      m_teamMode(screenName, "lblTeamMode", "comboBoxTeamMode", "btnNumTeams_2", "btnNumTeams_3", "btnNumTeams_4"),
      m_players(screenName, "grpPlayerList", "lstBoxPlayers"), m_network(network),
      m_escape(Plat::Input::GetComboKeyFromName("escape"))
{
    // The map list above is given btnAccept too. The copy bound here serves to show and hide the
    // button and to tell whether it is visible.
    if (UI::Screen* screen = GetScreen()) {
        m_mapName.Bind(screen, "btnMapName");
        m_cancel.Bind(screen, "btnCancel");
        m_accept.Bind(screen, "btnAccept");
        m_start.Bind(screen, "btnStart");
        m_optionsButtonGroup.Bind(screen, "grpOptionsButton");
        m_gameOptions.Bind(screen, "btnGameOptions");
        m_countDown.Bind(screen, "lblCountDown");
    }
    if (m_network) {
        // The network strategy reaches the form through these callbacks. They call OnBack and
        // OnLeaveAsPeer when they run, after construction, so the overrides of the derived forms
        // take effect.
        GameSetupNetwork::Callbacks callbacks;
        callbacks.refreshAll = [this](bool reset) { RefreshAll(reset); };
        callbacks.refreshRow = [this](int32_t slot) { RefreshRow(slot); };
        callbacks.leaveToPreviousMenu = [this] { OnBack(); };
        callbacks.leaveAsPeer = [this] { OnLeaveAsPeer(); };
        m_strategy = std::make_unique<GameSetupNetwork>(m_screenName, std::move(callbacks));
    } else {
        m_strategy = std::make_unique<GameSetupLocal>();
    }
    // Comes last because it calls Bind on the strategy, which has to exist by then.
    BindHandlers();
}

GameSetupForm::~GameSetupForm()
{
    // The handlers hold this form: they go before it does.
    UnbindAndUnloadScreen(m_screenName);
}

UI::Screen* GameSetupForm::GetScreen() const
{
    return UI::ScreenManager::i().FindScreen(m_screenName);
}

void GameSetupForm::BindHandlers()
{
    UI::Screen* screen = GetScreen();
    if (screen == nullptr) return;
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindTopMost([this](UI::Screen*, bool topMost) { OnTopMost(topMost); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) { OnUpdate(frameTime); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    m_strategy->Bind();
    m_mapName.BindButtonClicked([this](const std::string&) { OnMapButton(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancelButton(); });
    m_start.BindButtonClicked([this](const std::string&) { OnStartButton(); });
    m_gameOptions.BindButtonClicked([this](const std::string&) { OnGameOptionsButton(); });
    m_teamMode.BindTeamModeChanged([this](int32_t mode, int32_t teams) { OnTeamModeChanged(mode, teams); });
    m_mapList.BindSelChanged([this](const ScenarioInfo* scenario) { OnMapSelected(scenario); });
    m_mapList.BindAccept([this](const ScenarioInfo& scenario) { OnMapChosen(scenario); });
    // The list's own cancel does nothing: OnCancelButton decides whether Cancel closes the list or
    // leaves the game.
    m_mapList.BindCancel([] {});
    m_optionsPopup.BindAccept([this](const std::vector<GameOption>& options, const std::vector<int32_t>& wins) {
        OnOptionsAccepted(options, wins);
    });
    m_players.BindPlayerChanged([this](uint32_t slot, const GameInfoPlayer& p) { OnPlayerEdited(slot, p); });
    m_players.BindTeamColourToggled([this](uint32_t slot, const GameInfoPlayer& p) { OnPlayerCopied(slot, p); });
    m_players.BindSlotModeChanged([this](uint32_t slot, int32_t choice) { OnSlotTypeChosen(slot, choice); });
    m_players.BindEditCustomization([this](uint32_t slot) { OnCustomise(slot); });
    m_players.BindShowStats([this](uint32_t slot) { OnStatistics(slot); });
    m_players.BindKick([this](uint32_t slot) { OnBan(slot); });
}

void GameSetupForm::SetGameNameAndPassword(const std::u16string& name, const std::u16string& password)
{
    // Marks this machine as host, which has to happen before the screen is activated, because
    // OnActivate chooses its layout by it. The name and password wait here until MakeGame creates
    // the game.
    m_strategy->SetHost(true);
    m_gameName = name;
    m_gamePassword = password;
}

GameSetupNetwork* GameSetupForm::GetNetworkStrategy()
{
    // The cast holds because the constructor makes a GameSetupNetwork exactly when m_network is
    // set. Local set-ups give null, so callers have to check.
    return m_network ? static_cast<GameSetupNetwork*>(m_strategy.get()) : nullptr;
}

bool GameSetupForm::IsHost() const
{
    return m_strategy->IsHost();
}

// ---- leaving

void GameSetupForm::Leave(bool asPeer)
{
    // A negative value means that no countdown runs, so RunCountdown returns at once.
    m_countdown = -1.0f;
    // The customisation screen edits a slot of this game, so it is closed before the game is left
    // and the game info cleared.
    if (m_customisationOpen) {
        DeactivateScreenByName(UnitCustomizationForm::kScreenName);
        m_customisationOpen = false;
    }
    // Both ways out leave the screens alone; the derived forms' OnBack closes this screen and
    // opens the next. The game info is cleared after the strategy has quit, so the strategy still
    // finds the game's data while quitting.
    if (asPeer) {
        m_strategy->QuitGamePeer();
    } else {
        m_strategy->QuitGame();
    }
    if (GameInfo* info = SetupGameInfo()) info->Clear();
}

void GameSetupForm::OnBack()
{
    Leave(false);
}

void GameSetupForm::OnLeaveAsPeer()
{
    Leave(true);
}

void GameSetupForm::ReturnToMenus()
{
    ActivateScreenByName("MainMenu", 0);
}

// ---- activation

void GameSetupForm::OnActivate(bool active)
{
    if (!active) {
        m_strategy->OnActivate(false);
        OnAfterActivate(false);
        return;
    }
    // Runs before the strategy is activated so that a derived form can first create what the
    // strategy relies on, as the direct connection form does with its lobby.
    OnBeforeActivate();
    m_strategy->OnActivate(true);
    const bool host = IsHost();
    GameInfo* info = SetupGameInfo();
    // A host starts from an empty game with defaults. For a joined player the game info already
    // holds the host's game and has to be kept.
    if (host && info != nullptr) {
        info->Clear();
        info->SetDefaultOptions();
        info->SetDefaultWinConditions();
    }

    m_accept.SetVisible(host);
    // Start is hidden until the map list is closed. Enabling it here matters after an earlier
    // match: the countdown disables it, and apart from a cancelled countdown nothing else enables
    // it again.
    m_start.SetVisible(false);
    m_start.SetEnabled(true);
    m_mapName.SetVisible(false);
    m_mapName.SetEnabled(host);
    m_countDown.SetVisible(false);
    m_optionsPopup.Close();
    m_gameOptions.SetEnabled(false);
    m_optionsButtonGroup.SetVisible(host);
    // The rows are emptied first so that the refresh starts without entries of the previous game.
    m_players.ClearRows();
    RefreshPlayerList();
    m_optionsSummary.SetVisible(!host);
    m_teamMode.SetVisible(!host);
    if (host) {
        // No map is preselected, since the host has no game yet.
        m_mapList.Show(nullptr);
    } else {
        m_mapList.Hide();
    }
    // The player rows don't take input while the map list is up.
    m_players.SetActive(!m_mapList.IsShown());

    m_optionsSummary.SetVisible(false);
    m_teamMode.SetVisible(false);
    m_optionsPopup.Close();

    if (!host && info != nullptr) {
        // A slot outside the game is allowed here: RefreshRow turns it into an empty request.
        RefreshRow(FindLocalPlayerSlot());
        RefreshMapPanel();
        RefreshOptionsSummary();
        RefreshTeamMode();
        RefreshButtons();
        // A joined player reads the host's options and team mode: the
        // summary and the (locked) team-mode block show for it.
        m_optionsSummary.SetVisible(true);
        m_teamMode.SetVisible(true);
    }
    m_countdown = -1.0f;
    OnAfterActivate(true);
}

void GameSetupForm::OnTopMost(bool topMost)
{
    m_customisationOpen = false;
    m_strategy->OnTopMost(topMost);
}

bool GameSetupForm::OnInput(const Plat::InputEvent& event)
{
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    // Escape closes one layer at a time: first the options popup, then a message box, which gets
    // the key itself through the false result, and then the form.
    if (m_optionsPopup.IsOpen()) {
        m_optionsPopup.Close();
        return true;
    }
    if (UI::ScreenManager::i().IsScreenActive(kSetupMessageBoxScreen)) return false;
    OnBack();
    return true;
}

// ---- the map

void GameSetupForm::OnMapButton()
{
    if (!m_strategy->CanChangeMap()) return;
    ToggleMapList();
}

void GameSetupForm::ToggleMapList()
{
    if (m_mapList.IsShown()) {
        CloseMapList();
    } else {
        OpenMapList();
    }
}

void GameSetupForm::OpenMapList()
{
    GameInfo* info = SetupGameInfo();
    // The scenario is held in a local so that the pointer passed to Show stays valid during the
    // call. An empty scenario is passed as null, meaning no preselection.
    const ScenarioInfo current = info != nullptr ? info->GetScenarioInfo() : ScenarioInfo::Empty();
    m_mapList.Show(current.IsEmpty() ? nullptr : &current);
    // Accept and Start take turns on the screen. OnUpdate reads Accept's visibility to tell
    // whether the list is open, so each change of the list has to set it.
    m_accept.SetVisible(true);
    m_start.SetVisible(false);
    m_mapName.SetVisible(false);
    m_players.SetActive(false);
}

void GameSetupForm::CloseMapList()
{
    m_mapList.Hide();
    m_accept.SetVisible(false);
    m_start.SetVisible(true);
    m_mapName.SetVisible(true);
    m_players.SetActive(true);
    // Browsing the list showed other maps in the panel through OnMapSelected, so the game's own
    // map is put back.
    RefreshMapPanel();
    // OnUpdate measures from this time and keeps Start hidden for kStartButtonDelayMs, even though
    // it was made visible above.
    m_mapListTime = Plat::Time::GetTimeMilliseconds();
}

void GameSetupForm::OnCancelButton()
{
    // The list can be closed on its own once a game exists. Before the first map is chosen there
    // is no game to return to, so Cancel leaves the form.
    if (IsHost() && m_mapList.IsShown() && m_strategy->IsGameCreated()) {
        CloseMapList();
        return;
    }
    OnBack();
}

void GameSetupForm::OnMapSelected(const ScenarioInfo* scenario)
{
    if (scenario != nullptr) {
        m_mapInfo.Show(*scenario);
    } else {
        m_mapInfo.Clear();
    }
}

void GameSetupForm::OnMapChosen(const ScenarioInfo& scenario)
{
    if (!IsHost()) return;
    TakeScenario(scenario);
    // The list closes even when TakeScenario refused the map as too small; the game then keeps its
    // old map.
    if (m_mapList.IsShown()) CloseMapList();
}

void GameSetupForm::TakeScenario(const ScenarioInfo& scenario)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !IsHost() || scenario.IsEmpty()) return;
    // The first accepted map creates the game. Later ones go on below and change the existing
    // game.
    if (!m_strategy->IsGameCreated()) {
        MakeGame(scenario);
        return;
    }
    // Computer players don't count, since people can't be dropped for a smaller map. With three
    // people in the game a map for two is refused (2 < 3), while one for three is accepted.
    const uint32_t humans = info->CountPlayersOfType(PlayerType::Human) + info->CountPlayersOfType(PlayerType::Remote);
    if (scenario.GetMaxPlayers() < humans) {
        ShowMessageBoxLoc(kMapTooSmallTitle, kMapTooSmallText, UIMessageBox::Button_Ok);
        return;
    }
    info->CopyScenarioInfo(scenario);
    // Automatic teams go back to two on a new map, so a setting of four teams made for the old one
    // isn't carried over.
    if (info->GetTeamType() == TeamType::AutoTeams) info->SetTeamType(TeamType::AutoTeams, 2);
    m_strategy->ScenarioChanged(*info);
    RefreshMapPanel();
    RefreshTeamMode();
    RefreshPlayerList();
}

void GameSetupForm::MakeGame(const ScenarioInfo& scenario)
{
    // The pointer isn't checked here because TakeScenario, the caller, has done so.
    GameInfo& info = *SetupGameInfo();
    info.Clear();
    info.ChangeScenario(scenario);
    info.SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    info.SetDefaultOptions();
    info.SetDefaultWinConditions();
    const ModInterface* mods = ModInterface::Instance();
    if (const ModInfo* mod = mods != nullptr ? mods->GetCurrentModInfo() : nullptr) {
        // Saved preferences are loaded after the defaults so that they win over them. Without a
        // current mod the defaults stay.
        info.LoadGamePreferences(mod->Name);
    }
    // The host needs slot 0, so there has to be at least one slot before it is reset to the local
    // player.
    if (info.GetPlayerCount() == 0) info.SetPlayerCount(1);
    info.ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& local = info.GetPlayer(0);
    GetLocalPlayerName(local.name);
    local.peerKey = 0;
    // A race drawn first: the profile's race, when it has a valid one,
    // replaces it.
    SetupResolveRandomRace(info, 0);
    info.LoadPlayerPreferences(0, true, true);
    // A colour is picked when the profile brought none. It comes after the race is settled, since
    // both the draw and the profile can change the race.
    if (!info.GetPlayerConst(0).teamColour) info.PickTeamColour(0, false);
    // The game info has to be complete before this call, as it is what the strategy creates the
    // game from. A game without a name gets the map's name.
    m_strategy->CreateGame(info, m_gameName.empty() ? std::u16string(scenario.GetName()) : m_gameName, m_gamePassword);
    RefreshMapPanel();
    RefreshOptionsSummary();
    RefreshTeamMode();
    RefreshButtons();
    RefreshPlayerList();
    // Options were disabled on activation and become usable now that a game exists to apply them
    // to.
    m_gameOptions.SetEnabled(true);
    m_optionsSummary.SetVisible(true);
    m_teamMode.SetVisible(true);
}

// ---- team mode and options

void GameSetupForm::OnTeamModeChanged(int32_t mode, int32_t teams)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !IsHost()) return;
    // The number of teams matters for automatic and random teams; the other two modes store 0. An
    // unknown mode returns before the strategy is told anything.
    switch (mode) {
    case TeamModeGroup::kModeAutoTeams: info->SetTeamType(TeamType::AutoTeams, teams); break;
    case TeamModeGroup::kModeFreeForAll: info->SetTeamType(TeamType::FreeForAll, 0); break;
    case TeamModeGroup::kModeChosenTeams: info->SetTeamType(TeamType::ChosenTeams, 0); break;
    case TeamModeGroup::kModeRandomTeams: info->SetTeamType(TeamType::RandomTeams, teams); break;
    default: return;
    }
    m_strategy->SettingsChanged(*info);
    RefreshTeamMode();
    RefreshPlayerList();
}

void GameSetupForm::OnGameOptionsButton()
{
    GameInfo* info = SetupGameInfo();
    RaceInterface* rules = SetupRules();
    if (info == nullptr || rules == nullptr) return;
    m_optionsPopup.Open(*info, *rules);
}

void GameSetupForm::OnOptionsAccepted(const std::vector<GameOption>& options, const std::vector<int32_t>& wins)
{
    GameInfo* info = SetupGameInfo();
    if (info != nullptr && IsHost()) {
        info->SetOptions(options);
        info->SetWinConditions(wins);
        m_strategy->SettingsChanged(*info);
        RefreshOptionsSummary();
    }
    // The popup closes in either case; for a player who isn't the host the choices are dropped.
    m_optionsPopup.Close();
}

// ---- the player list's actions

void GameSetupForm::OnSlotTypeChosen(uint32_t slot, int32_t choice)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !SetupValidSlot(*info, static_cast<int32_t>(slot))) return;
    PlayerType type;
    // An opened slot is stored as a missing player or missing observer, that is, a place waiting
    // for someone. Other choices are ignored.
    switch (choice) {
    case PlayerListGroup::kSlotModeComputer: type = PlayerType::AI; break;
    case PlayerListGroup::kSlotModeClosed: type = PlayerType::Closed; break;
    case PlayerListGroup::kSlotModeOpen: type = PlayerType::Missing; break;
    case PlayerListGroup::kSlotModeOpenObserver: type = PlayerType::MissingObserver; break;
    default: return;
    }
    m_strategy->ChangeSlotType(*info, static_cast<int32_t>(slot), type);
    RefreshRow(static_cast<int32_t>(slot));
}

void GameSetupForm::OnPlayerEdited(uint32_t slot, const GameInfoPlayer& player)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !SetupValidSlot(*info, static_cast<int32_t>(slot))) return;
    GameInfoPlayer& seat = info->GetPlayer(slot);
    // The old values are copied before the seat is overwritten, because the tests below compare
    // against them.
    const std::string oldRace = seat.race;
    const bool oldReady = seat.ready;
    const uint32_t oldTeam = seat.team;
    seat = player;
    const bool raceChanged = seat.race != oldRace;
    // The second half catches a drawn race that is then picked by hand: race, readiness and team
    // are all unchanged, yet the seat is no longer random. If readiness or team changed, the edit
    // was about that, so a drawn race is kept and not drawn again.
    if (raceChanged || (seat.randomRace && seat.ready == oldReady && seat.team == oldTeam)) {
        if (seat.race != kSetupRandomRace) {
            seat.randomRace = false;
        } else {
            SetupResolveRandomRace(*info, slot);
        }
        // The colour belongs to a race, so it is picked anew whenever the race was decided again.
        info->PickTeamColour(slot, false);
    }
    // The last argument tells the strategy whether readiness changed with this edit.
    m_strategy->PlayerChanged(*info, static_cast<int32_t>(slot), info->GetPlayerConst(slot).ready != oldReady);
    RefreshRow(static_cast<int32_t>(slot));
}

void GameSetupForm::OnPlayerCopied(uint32_t slot, const GameInfoPlayer& player)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !SetupValidSlot(*info, static_cast<int32_t>(slot))) return;
    // Takes the row's data as it is, without the race handling of OnPlayerEdited, so toggling the
    // colour can't cause a new draw.
    info->GetPlayer(slot) = player;
    m_strategy->TeamColourToggled(*info, static_cast<int32_t>(slot));
    RefreshRow(static_cast<int32_t>(slot));
}

void GameSetupForm::OnCustomise(uint32_t slot)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !SetupValidSlot(*info, static_cast<int32_t>(slot))) return;
    const GameInfoPlayer& seat = info->GetPlayerConst(slot);
    // The customisation screen is opened for the force of the seat's colour, so a seat without one
    // gets a message instead.
    if (!seat.teamColour) {
        ShowMessageBoxLoc(kNoTeamColourTitle, kNoTeamColourText, UIMessageBox::Button_Ok);
        return;
    }
    const std::u16string force = GameInfoServices::Get().GetForceName(*seat.teamColour);
    const bool opened =
        UnitCustomizationForm::Open(force, [this, slot](std::unique_ptr<TeamColour::UserChoice> choice) {
            // This runs when the customisation screen is done, by which time the game may have
            // changed. The game info and the slot are therefore looked up again, and a null choice
            // changes nothing.
            m_customisationOpen = false;
            GameInfo* game = SetupGameInfo();
            if (!choice || game == nullptr || !SetupValidSlot(*game, static_cast<int32_t>(slot))) return;
            GameInfoPlayer& edited = game->GetPlayer(slot);
            // The race is read before the choice is moved into the seat below; after the move the
            // pointer is empty. A missing or empty race name leaves the seat's race as it was.
            if (const char* race = choice->GetLocalInfo().GetAssociatedRace(); race != nullptr && race[0] != '\0')
                edited.race = race;
            edited.randomRace = false;
            edited.teamColour = std::shared_ptr<TeamColour::UserChoice>(std::move(choice));
            m_strategy->PlayerChanged(*game, static_cast<int32_t>(slot), false);
            RefreshRow(static_cast<int32_t>(slot));
        });
    // Set when the screen did open, so that Leave knows it has something to close.
    if (opened) m_customisationOpen = true;
}

void GameSetupForm::OnStatistics(uint32_t slot)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !SetupValidSlot(*info, static_cast<int32_t>(slot))) return;
    m_strategy->ShowPlayerStats(*info, static_cast<int32_t>(slot));
}

void GameSetupForm::OnBan(uint32_t slot)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr || !SetupValidSlot(*info, static_cast<int32_t>(slot))) return;
    m_strategy->KickPlayer(*info, static_cast<int32_t>(slot));
}

// ---- refreshing

void GameSetupForm::RefreshAll(bool reset)
{
    if (reset) m_players.ClearRows();
    RefreshPlayerList();
    RefreshMapPanel();
    RefreshOptionsSummary();
    RefreshTeamMode();
    RefreshButtons();
}

void GameSetupForm::RefreshRow(int32_t slot)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    const bool valid = SetupValidSlot(*info, slot);
    // A slot outside the game, such as -1, is passed as a null player with kRowCount, which is one
    // past the last row index.
    m_players.RefreshPlayer(valid ? &info->GetPlayerConst(static_cast<uint32_t>(slot)) : nullptr,
                            valid ? static_cast<uint32_t>(slot) : PlayerListGroup::kRowCount, SetupRules());
}

bool GameSetupForm::IsLocalSlotLocked() const
{
    GameInfo* info = SetupGameInfo();
    // A strategy that doesn't lock ready players leaves the seat editable, whatever its ready
    // state.
    if (info == nullptr || !m_strategy->LocksReadyPlayer()) return false;
    const int32_t local = info->GetLocalPlayerIndex();
    return SetupValidSlot(*info, local) && info->GetPlayerConst(static_cast<uint32_t>(local)).ready;
}

void GameSetupForm::RefreshPlayerList()
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    PlayerListGroup::DisplayFlags flags;
    // The team column appears when players choose teams themselves, which is why OnTeamModeChanged
    // also refreshes this list.
    flags.showTeams = info->GetTeamType() == TeamType::ChosenTeams;
    flags.showReady = m_strategy->ShowsReady();
    flags.showStats = m_strategy->ShowsStatistics();
    flags.showKick = IsHost() && m_strategy->ShowsKick();
    flags.allowOpenSlots = m_strategy->AllowsOpenSlots();
    flags.allowObserverSlots = m_strategy->AllowsObserverSlots();
    flags.editable = !IsLocalSlotLocked();
    flags.host = IsHost();
    m_players.Refresh(*info, SetupRules(), flags);
}

void GameSetupForm::RefreshTeamMode()
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) return;
    // The block is locked for everyone but the host, and for a host whose own ready seat is
    // locked.
    m_teamMode.Refresh(*info, SetupRules(), !IsHost() || IsLocalSlotLocked());
}

void GameSetupForm::RefreshButtons()
{
    const bool editable = IsHost() && !IsLocalSlotLocked();
    m_mapName.SetEnabled(editable);
    m_gameOptions.SetEnabled(editable);
}

void GameSetupForm::RefreshMapPanel()
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) {
        m_mapInfo.Clear();
        return;
    }
    m_mapInfo.Show(info->GetScenarioInfo());
}

void GameSetupForm::RefreshOptionsSummary()
{
    GameInfo* info = SetupGameInfo();
    RaceInterface* rules = SetupRules();
    if (info == nullptr || rules == nullptr) return;
    m_optionsSummary.Refresh(*info, *rules);
}

// ---- the start

void GameSetupForm::TakeSnapshot()
{
    // Whole seats are copied before the start check, because completing the game assigns teams and
    // names computer players.
    m_snapshot.clear();
    if (GameInfo* info = SetupGameInfo()) {
        for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) m_snapshot.push_back(info->GetPlayerConst(i));
    }
}

void GameSetupForm::RestoreSnapshot()
{
    GameInfo* info = SetupGameInfo();
    if (info != nullptr) {
        // Both bounds are needed, since the number of slots may have changed since the snapshot
        // was taken.
        for (uint32_t i = 0; i < info->GetPlayerCount() && i < m_snapshot.size(); ++i) {
            GameInfoPlayer& seat = info->GetPlayer(i);
            // A seat that has since become open or closed stays that way, so a player who is gone
            // isn't put back from the old copy.
            if (!SetupIsPlayingType(seat.type)) continue;
            const GameInfoPlayer& kept = m_snapshot[i];
            // Readiness is not among the restored fields: a player who withdrew it during the
            // countdown stays not ready.
            seat.type = kept.type;
            seat.name = kept.name;
            seat.race = kept.race;
            seat.teamColour = kept.teamColour;
            seat.team = kept.team;
        }
    }
    // Emptied after use, so a second restore without a new snapshot changes nothing.
    m_snapshot.clear();
}

void GameSetupForm::RefreshAfterFailedStart()
{
    RefreshPlayerList();
    RefreshMapPanel();
    RefreshOptionsSummary();
    RefreshTeamMode();
    RefreshButtons();
}

void GameSetupForm::OnStartButton()
{
    if (!IsHost()) return;
    // The snapshot has to come before CheckStart, which changes seats when asked to finalise. It
    // is kept through the countdown, where CancelCountdown may need it.
    TakeSnapshot();
    if (!CheckStart(true, true)) {
        RestoreSnapshot();
        RefreshAfterFailedStart();
        return;
    }
    if (m_strategy->UsesStartCountdown()) {
        m_countDown.SetVisible(true);
        m_countdown = kCountdownSeconds;
        // Start is disabled so that another click can't take a snapshot of the already completed
        // seats or restart the countdown.
        m_start.SetEnabled(false);
        return;
    }
    m_countDown.SetVisible(false);
    m_countdown = -1.0f;
    m_strategy->StartGame();
}

void GameSetupForm::ShowStartMessage(bool messages, uint32_t text) const
{
    if (messages) ShowMessageBoxLoc(kStartCheckTitle, text, UIMessageBox::Button_Ok);
}

bool GameSetupForm::CheckStart(bool finalise, bool messages)
{
    GameInfo* info = SetupGameInfo();
    if (info == nullptr) {
        ShowStartMessage(messages, kStartRefusedText);
        return false;
    }
    // The checks run from simple to costly and stop at the first failure, so one message is shown
    // at a time. With messages off the same checks run silently, as the countdown needs.
    for (uint32_t i = 0; i < info->GetPlayerCount(); ++i) {
        const GameInfoPlayer& seat = info->GetPlayerConst(i);
        if (SetupMustBeReady(seat.type) && !seat.ready) {
            ShowStartMessage(messages, kNotReadyText);
            return false;
        }
    }
    if (info->GetWinConditions().empty()) {
        ShowStartMessage(messages, kNoWinConditionText);
        return false;
    }
    const uint32_t counted = info->CountPrimaryWinConditions();
    int32_t exclusive = 0;
    // An exclusive win condition has to be the sole primary one. With it and one more, counted is
    // 2 and the start is refused with its name; on its own counted is 1 and it passes.
    if (info->FindExclusiveWinCondition(exclusive) && counted > 1) {
        if (messages) {
            LocString name;
            if (RaceInterface* rules = SetupRules()) {
                rules->GetWinConditionDisplayName(rules->FindWinConditionByID(exclusive), name);
            }
            if (UIMessageBox* box = GetMessageBox()) {
                box->SetTitleLoc(kStartCheckTitle);
                box->SetMessage(Localizer::FormatText(kTooManyWinConditionsText, name).text);
                box->Show({}, UIMessageBox::Button_Ok);
            } else {
                dbTracef("FE -- No message box to show (title %u, message %u)", kStartCheckTitle,
                         kTooManyWinConditionsText);
            }
        }
        return false;
    }
    // Conditions may be chosen without any of them being primary, which the test for an empty list
    // above doesn't catch.
    if (counted == 0) {
        ShowStartMessage(messages, kNoCountedWinConditionText);
        return false;
    }
    uint32_t reason = 0;
    // The mod check runs if the first one passed, so reason comes from the check that failed.
    if (!info->CheckCanStart(false, reason) || !info->ValidateAgainstMod(reason)) {
        ShowStartMessage(messages, StartReasonText(reason));
        return false;
    }
    if (!m_strategy->CanStart(*info)) {
        ShowStartMessage(messages, kStartRefusedText);
        return false;
    }
    // Teams and names are filled in between the two checks: the first looks at the game as set up,
    // the second at the completed one. The countdown passes false, so it checks the teams given at
    // the click and doesn't assign them again.
    if (finalise) {
        info->AssignTeams();
        info->NameComputerPlayers();
    }
    reason = 0;
    if (!info->CheckCanStart(true, reason)) {
        ShowStartMessage(messages, StartReasonText(reason));
        return false;
    }
    Corvex::MatchInterface& match = OnlineMatchContext::Get().Match();
    if (finalise && match.IsHost()) {
        RaceInterface* rules = SetupRules();
        // Slots beyond the map's places aren't reported. A map for 4 in a game with 8 slots gives
        // min(4, 8) = 4, so slots 0 to 3 are sent.
        const uint32_t places = std::min(info->GetScenarioInfo().GetMaxPlayers(), info->GetPlayerCount());
        for (uint32_t i = 0; i < places; ++i) {
            const GameInfoPlayer& seat = info->GetPlayerConst(i);
            if (!SetupIsPlayingType(seat.type)) continue;
            const bool human = seat.type == PlayerType::Human || seat.type == PlayerType::Remote;
            // Without rules the race is sent as -1.
            const int32_t race = rules != nullptr ? rules->FindRaceByName(seat.race.c_str()) : -1;
            match.UpdateHostSlot(static_cast<int32_t>(i), human ? 0 : 2, static_cast<int32_t>(seat.team), race);
        }
    }
    return true;
}

void GameSetupForm::CancelCountdown()
{
    m_countDown.SetVisible(false);
    m_countdown = -1.0f;
    // The other players learn of the cancelled start through the chat. The seats are restored
    // before the refresh, so the panels show the state from before the click.
    m_strategy->SendChatLine(Localizer::GetString(kCountdownCancelledChatText).text);
    RestoreSnapshot();
    m_start.SetEnabled(true);
    RefreshAfterFailedStart();
}

void GameSetupForm::RunCountdown(float frameTime)
{
    if (m_countdown < 0.0f) return;
    // Checked again in each frame, because a player can leave or withdraw readiness while the
    // countdown runs.
    if (!CheckStart(false, false)) {
        CancelCountdown();
        return;
    }
    const auto shown = static_cast<int32_t>(std::floor(m_countdown));
    // There is room for three characters and the terminator, so the countdown has to stay below
    // 1000 seconds.
    char16_t digits[4] = {};
    Localizer::ConvertNumber2Localized("%d", shown, digits);
    m_countDown.SetText(std::u16string(digits));
    // A chat line goes out in the last frame of each whole second. With 2.05 left and a frame of
    // 0.1, floor gives 2 now and 1 next, so "2" is sent. At 0.05 it gives 0 and -1, so "0" is sent
    // too; plain truncation would make both 0 and skip it.
    const auto next = static_cast<int32_t>(std::floor(m_countdown - frameTime));
    if (shown != next) {
        m_strategy->SendChatLine(Localizer::FormatText(kCountdownChatText, std::u16string(digits)).text);
    }
    if (m_countdown - frameTime < 0.0f) {
        m_countDown.SetVisible(false);
        // Reset before the start, so that later frames find no countdown and can't start the game
        // twice.
        m_countdown = -1.0f;
        m_strategy->StartGame();
        return;
    }
    m_countdown -= frameTime;
}

void GameSetupForm::OnUpdate(float frameTime)
{
    // The strategy goes first so that the countdown's check sees the changes it brings in this
    // frame.
    m_strategy->OnUpdate();
    RunCountdown(frameTime);
    // A click meant for the map list's Accept must not land on Start, which
    // takes its place.
    const uint32_t now = Plat::Time::GetTimeMilliseconds();
    if (Plat::Time::GetTimeDifference(m_mapListTime, now) <= kStartButtonDelayMs) {
        m_start.SetVisible(false);
    } else {
        // Start's visibility is set anew in each frame, so hiding or showing it elsewhere lasts
        // until the next update. Joined players don't get to see it.
        m_start.SetVisible(IsHost() && !m_accept.GetVisible());
    }
}

// ---- the variants

SkirmishSetupForm::SkirmishSetupForm() : GameSetupForm(kScreenName, false)
{
    if (UI::Screen* screen = GetScreen()) {
        m_tutorial.Bind(screen, "btnTutorial");
        m_load.Bind(screen, "btnLoad");
    }
    m_tutorial.BindButtonClicked([](const std::string&) { ActivateScreenByName("PlayTutorialBox", 0); });
    m_load.BindButtonClicked([](const std::string&) { ShowFrontEndLoadPopup(LoadSaveForm::Kind_Skirmish); });
}

void SkirmishSetupForm::OnBack()
{
    // The base class leaves the game without touching the screens, so each variant then closes its
    // own screen and opens the one it came from.
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("MainMenu", 0);
}

void SkirmishSetupForm::OnAfterActivate(bool active)
{
    if (!active) return;
    RaceInterface* rules = SetupRules();
    const char* tutorial = rules != nullptr ? rules->GetTutorialScenarioName() : nullptr;
    // The button is offered when the rules name a tutorial map; a null or empty name hides it.
    const bool hasTutorial = tutorial != nullptr && tutorial[0] != '\0';
    m_tutorial.SetVisible(hasTutorial);
    m_tutorial.SetEnabled(hasTutorial);
}

LanSetupForm::LanSetupForm() : GameSetupForm(kScreenName, true) {}

void LanSetupForm::OnBack()
{
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("LanJoinMenu", 0);
}

void LanSetupForm::ReturnToMenus()
{
    // The order matters: the multiplayer menu is opened second so that it lies over the main menu.
    ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName("MultiplayerMenu", 0);
}

GameSpySetupForm::GameSpySetupForm() : GameSetupForm(kScreenName, true)
{
    if (UI::Screen* screen = GetScreen()) m_logo.Bind(screen, "artGameSpyLogo");
    m_logo.SetVisible(false);
}

void GameSpySetupForm::OnBack()
{
    // Read before the base class leaves the game, so that the choice of the next screen rests on
    // the role held in it. A host returns to the online lobby, a joined player to the game list.
    const bool host = GetStrategy().IsHost();
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(host ? "GamespyLobby" : "GameSpyJoinMenu", 0);
}

DirectConnectionSetupForm::DirectConnectionSetupForm() : GameSetupForm(kScreenName, true) {}

void DirectConnectionSetupForm::OnBack()
{
    GameSetupForm::OnBack();
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName("MultiplayerMenu", 0);
}

void DirectConnectionSetupForm::OnBeforeActivate()
{
    ApplicationServices* app = ApplicationServices::Instance();
    // An existing lobby is kept as it is. Without one the form makes a direct connection lobby and
    // signs the local player on, before the strategy is activated and may look for it.
    if (app == nullptr || app->GetLobby() != nullptr) return;
    app->CreateLobby(Lobby::kDirectConnection);
    Lobby* lobby = app->GetLobby();
    if (lobby == nullptr) return;
    std::u16string nick;
    GetLocalPlayerName(nick);
    lobby->HandleInputEvent(LobbyInputEvent_Initialise(nick.c_str(), u"", u"", 0));
}
