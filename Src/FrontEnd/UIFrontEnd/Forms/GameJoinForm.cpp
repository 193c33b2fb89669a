/*
 * Turns lobby events into rows of a game list, and the player's choice of a row into a join
 * request posted back to the lobby. Incoming descriptions are wrapped with cleaned names before
 * they reach the list, and unwrapped again before a join, so the lobby gets back the description
 * it sent. The game being joined is kept in the form between the click, the optional password box
 * and the request. Activation registers the form with the lobby and resets its state, so the
 * update, event and button handlers count on it having run. The two variants at the end supply the
 * set-up form, and the online one its own way back.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/GameJoinForm.h"

#include <memory>
#include <strings.h>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/EnterPasswordBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

// Joining, with Cancel.
constexpr uint32_t kJoinJoiningTitle = 22007;
constexpr uint32_t kJoinJoiningText = 22008;
constexpr uint32_t kJoinKickedTitle = 22040;
constexpr int32_t kJoinButtonOk = 4;
constexpr int32_t kJoinButtonCancel = 8;
constexpr size_t kJoinPasswordLength = 50;
// The bound for a shown mod name is the one the LAN summary uses, so a change there carries over
// to the list.
constexpr size_t kShownModNameLength = LobbyLANGameSummary::kModDisplayNameLength;

GameInfo* JoinGameInfo()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

uint32_t JoinClockSeconds()
{
    // The division drops the fraction, so 5999 ms counts as second 5. Times compared through this
    // can be off by almost one second.
    return Plat::Time::GetTimeMilliseconds() / 1000;
}

// A listed game with its received names cleaned; the rest is the source's.
class ShownGameBody final : public LobbyGameDescription::Body {
public:
    // The three texts are cleaned once here and kept, so the getters hand out copies without
    // cleaning again. m_source has to be declared before the names: members are initialised in the
    // order of their declaration, and the names are read from it.
    explicit ShownGameBody(LobbyGameDescription source)
        : m_source(std::move(source)), m_name(CleanLobbyText(m_source.GetGameName(), kLobbyGameNameLength)),
          m_scenario(CleanLobbyText(m_source.GetScenarioName(), kLobbyScenarioNameLength)),
          m_modName(CleanLobbyText(m_source.GetModDisplayName(), kShownModNameLength))
    {}

    // Gives back the wrapped description, which SourceOfShownGame needs to undo the wrapping.
    const LobbyGameDescription& GetSource() const { return m_source; }

    std::u16string GetGameName() const override { return m_name; }
    std::u16string GetScenarioName() const override { return m_scenario; }
    LocString GetVersionText() const override { return m_source.GetVersionText(); }
    LocString GetModName() const override { return m_source.GetModName(); }
    LocString GetModVersion() const override { return m_source.GetModVersion(); }
    std::u16string GetModDisplayName() const override { return m_modName; }
    uint8_t GetDevModeFlag() const override { return m_source.GetDevModeFlag(); }
    bool GetSecondFlag() const override { return m_source.GetSecondFlag(); }
    int32_t GetMaxPlaces() const override { return m_source.GetMaxPlaces(); }
    int32_t GetPlacesTaken() const override { return m_source.GetPlacesTaken(); }
    int32_t GetObserverPlaces() const override { return m_source.GetObserverPlaces(); }
    int32_t GetObserversPresent() const override { return m_source.GetObserversPresent(); }
    int32_t GetHostValue() const override { return m_source.GetHostValue(); }
    bool IsOpen() const override { return m_source.IsOpen(); }
    bool HasPassword() const override { return m_source.HasPassword(); }
    uint64_t GetId() const override { return m_source.GetId(); }
    void GetOptions(std::vector<GameOption>& out) const override { m_source.GetOptions(out); }
    void GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const override
    {
        // The remaining getters forward to the source, so a new virtual of Body that isn't
        // forwarded here would make listed games differ from what the lobby reported.
        m_source.GetWinConditions(out);
    }
    void WriteSummary(LobbyLANGameSummary& out) const override { m_source.WriteSummary(out); }
    std::string GetHostAddress() const override { return m_source.GetHostAddress(); }

private:
    LobbyGameDescription m_source;
    std::u16string m_name;
    std::u16string m_scenario;
    std::u16string m_modName;
};

} // namespace

LobbyGameDescription MakeShownGame(const LobbyGameDescription& game)
{
    // The game is unwrapped first, so showing an already shown game gives one fresh wrapper around
    // the original and not a wrapper inside a wrapper.
    return LobbyGameDescription(std::make_shared<ShownGameBody>(SourceOfShownGame(game)));
}

LobbyGameDescription SourceOfShownGame(const LobbyGameDescription& game)
{
    // The cast yields null for a body of another type and for a null body. In both cases the game
    // itself is returned, so callers may pass either kind.
    const auto* shown = dynamic_cast<const ShownGameBody*>(game.GetBody());
    return shown != nullptr ? shown->GetSource() : game;
}

GameJoinForm::GameJoinForm(const char* screenName, bool showPing)
    : m_screenName(screenName), m_games(screenName, "lstBoxGames", showPing),
      m_options(screenName, "lstWinConditionsRead", "lstGameInfo", "lblOption", "lblOptionValue"),
      m_map(screenName, "lblMapName", "lblMapDesc", "lblMaxPlayers", "lblMapSize", "artMapPicture"),
      m_chat(kLobbyChatRoom, screenName, "txtChatEntry", "lstChat", "btnChatMode", "", "", "", "", "", "",
             "btnChatSend", "", "", "", this),
      m_escape(Plat::Input::GetComboKeyFromName("escape"))
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(screenName);
    // Without the screen no widget is bound and no handler is set, so the form exists but reacts
    // to nothing from the screen.
    if (screen == nullptr) return;
    m_join.Bind(screen, "btnJoin");
    m_create.Bind(screen, "btnCreate");
    m_back.Bind(screen, "btnBack");
    m_refresh.Bind(screen, "btnRefresh");
    m_sortGames.Bind(screen, "btnSortGames");
    m_observer.Bind(screen, "chkObserver");
    m_join.BindButtonClicked([this](const std::string&) { OnJoinClicked(); });
    m_create.BindButtonClicked([this](const std::string&) { OnCreateClicked(); });
    m_back.BindButtonClicked([this](const std::string&) { Back(); });
    m_refresh.BindButtonClicked([this](const std::string&) { OnRefreshClicked(); });
    m_sortGames.BindButtonClicked([this](const std::string&) { OnSortClicked(); });
    m_games.BindSelChanged([this](const LobbyGameDescription* game) { OnGameSelected(game); });
    // Activating a row joins that row's game directly, while the Join button goes through
    // OnJoinClicked and the current selection. Both end in JoinGame.
    m_games.BindActivate([this](const LobbyGameDescription& game) { JoinGame(game); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindTopMost([this](UI::Screen*, bool topMost) { OnTopMost(topMost); });
    screen->BindUpdate([this](UI::Screen*, float, bool firstUpdate, bool) { OnUpdate(firstUpdate); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameJoinForm::~GameJoinForm()
{
    // The remembered pointer is compared before it is used: if the application has another lobby
    // by now, or none, the old pointer isn't followed.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UI::ScreenManager::i().UnbindInput(HookName().c_str());
    UnbindAndUnloadScreen(m_screenName.c_str());
}

// ---- the chat panel

void GameJoinForm::OnPlayerActivated(UI::CustomListBox&, const std::u16string&) {}

// ---- the screen

void GameJoinForm::OnActivate(bool active)
{
    // Going inactive undoes what activation set up. The listener is removed before the listing is
    // stopped, so events that stopping may cause no longer reach this form.
    if (!active) {
        UI::ScreenManager::i().UnbindInput(HookName().c_str());
        m_chat.DisableInput();
        if (Lobby* lobby = GetMultiplayerLobby()) {
            lobby->RemoveListener(this);
            lobby->HandleInputEvent(LobbyInputEvent_StopListGames());
        }
        m_listeningTo = nullptr;
        return;
    }
    // The hook needs a name of its own for each screen, since it is unbound by name. HookName adds
    // the screen name, which keeps the two join forms apart.
    UI::ScreenManager::i().BindInput(HookName().c_str(),
                                     [this](const Plat::InputEvent& event) { return OnAppInput(event); });
    // Remembered so that the destructor can tell whether the lobby it registered with is still the
    // current one.
    m_listeningTo = GetMultiplayerLobby();
    if (m_listeningTo != nullptr) m_listeningTo->AddListener(this);
    if (GameInfo* info = JoinGameInfo()) info->Clear();
    m_map.Clear();
    m_options.Clear();
    m_scenarios.clear();
    // The installed multiplayer maps are listed once for each activation. OnGameSelected searches
    // this copy, so a map installed while the form is open isn't found until the next activation.
    GetWorldManager().ListMultiplayerScenarios(m_scenarios);
    m_joining = LobbyGameDescription();
    m_joinAsObserver = 0;
    // With the flag down, the first selected game is asked for its details even if its id equals
    // the one left from the last visit.
    m_requestedGame = false;
    m_games.Clear();
    // Join stays disabled until OnGameSelected reports a game.
    m_join.SetEnabled(false);
    m_observer.SetChecked(false);
    m_chat.Reset();
}

void GameJoinForm::OnTopMost(bool topMost)
{
    m_chat.SetActive(topMost);
    if (!topMost) m_chat.DisableInput();
}

void GameJoinForm::OnUpdate(bool firstUpdate)
{
    if (firstUpdate) {
        std::u16string name;
        GetLocalPlayerName(name);
        // The sign-on is posted before the list request, since the lobby has to know the player
        // before it can list games for them.
        PostToMultiplayerLobby(LobbyInputEvent_Initialise(name.c_str(), u"", u"", 0));
        RequestGames(false);
    } else if (JoinClockSeconds() - m_lastListSeconds > kRelistSeconds) {
        RequestGames(false);
    }
    m_chat.FocusInput();
}

void GameJoinForm::RequestGames(bool refresh)
{
    // The flag goes to the lobby unchanged: true from the Refresh button, false from the form's
    // own requests.
    PostToMultiplayerLobby(LobbyInputEvent_ListGames(refresh));
    // A manual refresh leaves the time alone, so it doesn't put off the next periodic request.
    // With the last request at second 100, second 105 gives a difference of 5 and waits, and
    // second 106 gives 6 and asks again. Should the clock fall below the stored value, the
    // unsigned difference becomes huge and a request goes out at once.
    if (!refresh) m_lastListSeconds = JoinClockSeconds();
}

bool GameJoinForm::OnAppInput(const Plat::InputEvent& event)
{
    // A box opened over the form (create, password) has the key first.
    const std::vector<std::string> active = UI::ScreenManager::i().GetActiveScreenNames();
    // The last name in the list is taken as the top-most screen. An empty list has to be ruled out
    // first, because back() on an empty vector is undefined.
    return !active.empty() && active.back() == m_screenName && OnInput(event);
}

bool GameJoinForm::OnInput(const Plat::InputEvent& event)
{
    // False tells the caller that the key wasn't used, so other handlers may still take it.
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    // Escape over the message box is the box's answer.
    if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return false;
    Back();
    return true;
}

void GameJoinForm::Back()
{
    DeactivateScreenByName(m_screenName.c_str());
    // The main menu is opened first so that the multiplayer menu comes to lie over it. The
    // comparison ignores case, so the spelling of the return screen's name may differ in that.
    if (strcasecmp(GetReturnScreen(), MultiplayerMenu::kScreenName) == 0) ActivateScreenByName("MainMenu", 0);
    ActivateScreenByName(GetReturnScreen(), 0);
    if (GameInfo* info = JoinGameInfo()) info->Clear();
}

// ---- the lobby's reports

void GameJoinForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    // The chat panel sees each event before the form does, including those the switch below
    // ignores.
    m_chat.OnLobbyEvent(event);
    switch (event.GetCode()) {
    case LOE_Disconnected:
        ReturnToMainMenuWithMessage(
            LobbyDisconnectReasonText(static_cast<const LobbyOutputEvent_Disconnected&>(event).reason));
        break;
    case LOE_RoomGameAdded:
    case LOE_RoomGameUpdated:
        // An event without a description is skipped. Added and updated games take the same path,
        // so an update for a game not yet listed is handed to the list as well.
        if (const LobbyGameDescription* game = static_cast<const LobbyOutputEvent_RoomGame&>(event).game) {
            m_games.AddOrUpdateGame(MakeShownGame(*game));
        }
        break;
    case LOE_RoomGameRemoved:
        m_games.RemoveGame(static_cast<const LobbyOutputEvent_RoomGameRemoved&>(event).gameId);
        break;
    case LOE_JoinHostResult: {
        const auto& result = static_cast<const LobbyOutputEvent_JoinHostResult&>(event);
        // A result of 0 leaves the joining message up: the join goes on until the game update
        // below takes the form to the set-up screen.
        if (result.result == 0) break;
        HideMessageBox();
        ShowMessageBoxLoc(kJoinHostResultTitleText,
                          static_cast<uint32_t>(JoinHostResultText(result.result, result.detail)), kJoinButtonOk);
        // The list is asked for again after a failed join, which also restarts the wait for the
        // periodic request.
        RequestGames(false);
        break;
    }
    case LOE_GamePlayerUpdate: dbTracef("PlayerUpdate recvd"); break;
    case LOE_GamePlayerDestroyed: {
        const auto& gone = static_cast<const LobbyOutputEvent_GamePlayerDestroyed&>(event);
        // Other players leaving the game don't concern this form; it acts when the local player is
        // the one removed.
        if (!gone.local) break;
        ShowMessageBoxLoc(kJoinKickedTitle, static_cast<uint32_t>(LobbyKickReasonText(gone.reason)), kJoinButtonOk);
        PostToMultiplayerLobby(LobbyInputEvent_QuitGame());
        break;
    }
    case LOE_GameUpdate:
        // Updates with another state are ignored here, so they don't open the set-up screen.
        if (static_cast<const LobbyOutputEvent_GameUpdate&>(event).state == 0) EnterSetup();
        break;
    default: break;
    }
}

void GameJoinForm::EnterSetup()
{
    HideMessageBox();
    SetupLocalJoiningPlayer();
    GameSetupForm* setup = GetSetupForm();
    // The strategy has to be marked as not hosting before the screen opens, because the set-up
    // form asks IsHost during activation. A host flag left from an earlier game would make it
    // clear the game info and show the map list.
    if (setup != nullptr && setup->GetNetworkStrategy() != nullptr) setup->GetNetworkStrategy()->SetHost(false);
    ActivateScreenByName(GetSetupScreen(), 0);
    DeactivateScreenByName(m_screenName.c_str());
}

// ---- the list and the buttons

void GameJoinForm::OnGameSelected(const LobbyGameDescription* game)
{
    m_join.SetEnabled(game != nullptr);
    if (game == nullptr) {
        m_requestedGame = false;
        m_options.Clear();
        m_map.Clear();
        return;
    }
    // Asks once for each newly selected game. Selecting game 7 posts a request; when the answer
    // updates the row and reports game 7 again, the ids match and nothing is posted. Without this
    // check each answer could cause the next request. Dropping the selection lowers the flag, so
    // choosing game 7 afterwards asks anew.
    if (!m_requestedGame || m_requestedGameId != game->GetId()) {
        m_requestedGame = true;
        m_requestedGameId = game->GetId();
        PostToMultiplayerLobby(LobbyInputEvent_RequestGameUpdate(static_cast<int32_t>(game->GetId())));
    }
    if (RaceInterface* races = GameInfoServices::Get().GetRaceInterface()) {
        m_options.Show(game, *races);
    } else {
        m_options.Clear();
    }
    const std::u16string map = game->GetScenarioName();
    for (const ScenarioInfo& scenario : m_scenarios) {
        const char16_t* name = scenario.GetName();
        // The map is matched by name alone, and the first match wins. If none matches, the loop
        // runs out and the map panel is cleared, while the options stay shown.
        if (name != nullptr && Localizer::CompareEqual(name, map)) {
            m_map.Show(scenario);
            return;
        }
    }
    m_map.Clear();
}

void GameJoinForm::OnJoinClicked()
{
    if (const LobbyGameDescription* game = m_games.GetSelectedGame()) {
        // A copy is joined because the pointer comes from the list, whose entries can change while
        // the join is under way.
        const LobbyGameDescription copy = *game;
        JoinGame(copy);
    }
}

void GameJoinForm::JoinGame(const LobbyGameDescription& game)
{
    // The game and the observer choice are stored before the password box opens, since the box
    // later calls JoinWithPassword, which takes both from here. The source is stored so that the
    // lobby gets its own description back.
    m_joining = SourceOfShownGame(game);
    m_joinAsObserver = m_observer.GetChecked() ? 1 : 0;
    if (m_joining.HasPassword()) {
        UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
        EnterPasswordBox* box = frontEnd != nullptr ? frontEnd->GetFormAs<EnterPasswordBox>() : nullptr;
        if (box != nullptr) box->SetJoinForm(this);
        ActivateScreenByName(EnterPasswordBox::kScreenName, 0);
        return;
    }
    JoinWithPassword(u"");
}

void GameJoinForm::JoinWithPassword(const std::u16string& password)
{
    if (UIMessageBox* box = GetMessageBox()) {
        box->SetTitleLoc(kJoinJoiningTitle);
        box->SetMessageLoc(kJoinJoiningText);
        box->Show([](int32_t) { PostToMultiplayerLobby(LobbyInputEvent_QuitGame()); }, kJoinButtonCancel);
    }
    const LobbyGameDescription game = m_joining;
    // A longer password is cut, not refused: of 60 characters the first 50 are sent. An empty one
    // stays empty.
    const std::u16string bounded = password.substr(0, kJoinPasswordLength);
    PostToMultiplayerLobby(LobbyInputEvent_JoinGame(game, bounded.c_str(), m_joinAsObserver));
}

void GameJoinForm::OnCreateClicked()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    CreateGameBox* box = frontEnd != nullptr ? frontEnd->GetFormAs<CreateGameBox>() : nullptr;
    // The box gets the set-up form of this variant, so a created game continues on the LAN or the
    // online set-up screen to match.
    if (box != nullptr) box->SetSetupForm(GetSetupForm());
    ActivateScreenByName(CreateGameBox::kScreenName, 0);
}

void GameJoinForm::OnRefreshClicked()
{
    RequestGames(true);
}

void GameJoinForm::OnSortClicked()
{
    m_games.SetSortAscending(!m_games.IsSortAscending());
}

// ---- the variants

LanJoinForm::LanJoinForm() : GameJoinForm(kScreenName, false) {}

GameSetupForm* LanJoinForm::GetSetupForm() const
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    return frontEnd != nullptr ? frontEnd->GetFormAs<LanSetupForm>() : nullptr;
}

GameSpyJoinForm::GameSpyJoinForm() : GameJoinForm(kScreenName, true)
{
    if (UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName)) {
        m_logo.Bind(screen, "artGameSpyLogo");
        m_logo.SetVisible(false);
    }
}

GameSetupForm* GameSpyJoinForm::GetSetupForm() const
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    return frontEnd != nullptr ? frontEnd->GetFormAs<GameSpySetupForm>() : nullptr;
}

void GameSpyJoinForm::Back()
{
    // While the online lobby's form isn't built there is no screen to go back to, so the form
    // closes, clears the game info and reports that online play is unavailable. Otherwise the base
    // class does the work.
    if (!IsMultiplayerFormBuilt(GetReturnScreen())) {
        DeactivateScreenByName(GetScreenName().c_str());
        if (GameInfo* info = JoinGameInfo()) info->Clear();
        ReturnWithOnlineUnavailable();
        return;
    }
    GameJoinForm::Back();
}
