/*
 * Runs the team set-up screen, with a row per team place, two chats and the controls of the
 * automatch search. Clicks change m_local, the local player's own record, or post input events to
 * the lobby; the lobby's answers arrive in OnLobbyEvent, where a team status redraws all rows
 * through ShowStatus, FillRow and UpdateColourScheme. A row's index is also the member's index in
 * the team record, and m_localSlot names the player's own row. The form listens to the lobby only
 * while its screen is active, and the first status after an activation brings in the saved race
 * and colours.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamSetupForm.h"

#include <cstdio>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/AutoMatchOptionsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/Lobby/LobbyTexts.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {

constexpr uint32_t kTeamSetupShowLobbyChat = 23023;
constexpr uint32_t kTeamSetupShowTeamChat = 23024;
constexpr uint32_t kTeamSetupRandomText = 23108;
constexpr uint32_t kTeamSetupNoSchemeTitle = 23201;
constexpr uint32_t kTeamSetupNoSchemeText = 23202;
constexpr uint32_t kTeamSetupIdleText = 23280;
constexpr uint32_t kTeamSetupMatchingText = 23281;
constexpr uint32_t kTeamSetupInviteText = 23282;
// Longest race or scheme name taken from the profile, in characters; a longer one is ignored, not
// cut.
constexpr size_t kTeamSetupPreferenceLength = 260;
constexpr const char* kTeamSetupPreferences = "player_preferences";

int32_t TeamSetupRaceCount()
{
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    // Without a race interface the count is 0, so index 0 then already means random: the random
    // choice is always the index just past the last race.
    return races != nullptr ? races->GetRaceCount() : 0;
}

std::u16string TeamSetupRaceName(int32_t race)
{
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    // Any index outside the races reads as random. With 4 races, 0 to 3 have names of their own,
    // while 4 and -1 both give the random text.
    if (races == nullptr || race < 0 || race >= races->GetRaceCount()) {
        return Localizer::GetString(kTeamSetupRandomText).text;
    }
    LocString display;
    races->GetRaceDisplayName(race, display);
    return display.text;
}

} // namespace

GameSpyTeamSetupForm* GetTeamSetupForm()
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    // Null without a front end, so callers have to check.
    return frontEnd != nullptr ? frontEnd->GetFormAs<GameSpyTeamSetupForm>() : nullptr;
}

// One place of the team as its row's sub-items.
struct GameSpyTeamSetupForm::Row {
    // The list item the other parts are registered on; its item index ties them to one place.
    UI::CustomListBoxItemOld item;
    UI::WidgetProxy frame;
    UI::TextLabel name;
    UI::TextComboBox slotMode;
    UI::TextComboBox race;
    UI::TextComboBox colour;
    UI::Button editCustomization;
    UI::CheckButton colourToggle;
    UI::TextLabel colourScheme;
    UI::ArtLabel swatch;
    UI::TextLabel raceName;
    UI::TextLabel inviting;
    UI::TextLabel random;
    UI::Button kick;
    UI::Button stats;
    UI::CheckButton ready;
    std::u16string kickText; // the screen's: a member's place kicks, an empty one invites
};

// If the screen is missing, the body stops early and all entries of m_rows stay null, which is why
// the methods below test a row before using it.
GameSpyTeamSetupForm::GameSpyTeamSetupForm()
    : m_searchAnimation(kScreenName, "artAutoSearch"),
      m_lobbyChat(kLobbyChatRoom, kScreenName, "txtLobbyChatEntry", "lstLobbyChatDisplay", "btnLobbyChatMode", "", "",
                  "", "", "", "", "btnLobbySend", "", "", "", this),
      m_teamChat(kLobbyChatTeam, kScreenName, "txtGameChatEntry", "lstGameChatDisplay", "", "btnGameSend")
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_playerGroup.Bind(screen, "grpPlayerList");
    m_players.Bind(screen, "lstBoxPlayers");
    m_title.Bind(screen, "txtTitle");
    m_autoSearch.Bind(screen, "grpAutoSearch");
    m_stop.Bind(screen, "btnStop");
    m_logo.Bind(screen, "artGameSpyLogo");
    m_cancel.Bind(screen, "btnCancel");
    m_start.Bind(screen, "btnStart");
    m_chatSourceToggle.Bind(screen, "btnChatSourceToggle");
    for (int32_t frame = 1; frame <= 4; ++frame) {
        char name[64];
        // The frame number is padded to two digits: frame 1 gives
        // "Art/UI/Textures/art_autosearch_01.tga".
        std::snprintf(name, sizeof(name), "%s%02d.tga", "Art/UI/Textures/art_autosearch_", frame);
        m_searchAnimation.AddFrame(name);
    }
    m_searchAnimation.SetDuration(0.4f);
    m_logo.SetVisible(false);
    m_players.DeleteAllItems();
    // All rows are made once, here. A team status later only shows, hides and fills them, so the
    // handlers bound below stay in place for the life of the form.
    for (int32_t i = 0; i < kRows; ++i) {
        const int32_t index = m_players.AddItem(kRowTemplate, false);
        auto row = std::make_unique<Row>();
        if (index == UI::CustomListBox::LBI_Null || !row->item.Bind(screen, "lstBoxPlayers")) {
            dbTracef("GAME -- GameSpyTeamSetupForm: Failed to add a list box item for player %d", i);
            // The place keeps a null row; the remaining places are still built.
            continue;
        }
        (void)m_players.SetItemData(index, i);
        // Has to precede the registrations, so that the parts belong to this row and not to
        // another one.
        row->item.SetItemIndex(index);
        row->item.RegisterSubItemInternal("grpRow", &row->frame);
        row->item.RegisterSubItemInternal("lblPlayerName", &row->name);
        row->item.RegisterSubItemInternal("cmbSlotModeName", &row->slotMode);
        row->item.RegisterSubItemInternal("cmbRace", &row->race);
        row->item.RegisterSubItemInternal("cmbColour", &row->colour);
        row->item.RegisterSubItemInternal("btnEditCustomization", &row->editCustomization);
        row->item.RegisterSubItemInternal("chkTeamColorToggle", &row->colourToggle);
        row->item.RegisterSubItemInternal("lblColorScheme", &row->colourScheme);
        row->item.RegisterSubItemInternal("artTeamColor", &row->swatch);
        row->item.RegisterSubItemInternal("lblRaceName", &row->raceName);
        row->item.RegisterSubItemInternal("lblInviting", &row->inviting);
        row->item.RegisterSubItemInternal("lblRandom", &row->random);
        row->item.RegisterSubItemInternal("btnKick", &row->kick);
        // Read now, because FillRow replaces the button's text with the invitation text while the
        // place is empty.
        row->kickText = row->kick.GetText();
        row->item.RegisterSubItemInternal("btnStats", &row->stats);
        row->item.RegisterSubItemInternal("chkReady", &row->ready);
        row->slotMode.BindListBoxSelChanged([](int32_t) {});
        // The handlers capture the place number by value, so each call tells which row it came
        // from and needs no lookup.
        row->race.BindListBoxSelChanged([this, i](int32_t item) { OnRaceSelected(i, item); });
        row->colour.BindListBoxSelChanged([this, i](int32_t item) { OnColourSelected(i, item); });
        row->editCustomization.BindButtonClicked([this, i](const std::string&) { OnEditScheme(i); });
        row->colourToggle.BindCheckButtonClicked([](const std::string&, bool) {});
        row->kick.BindButtonClicked([this, i](const std::string&) { OnKickClicked(i); });
        row->stats.BindButtonClicked([this, i](const std::string&) { OnStatsClicked(i); });
        row->ready.BindCheckButtonClicked([this, i](const std::string&, bool checked) { OnReadyClicked(i, checked); });
        row->colourScheme.SetVisible(false);
        row->random.SetVisible(false);
        row->colourToggle.SetVisible(false);
        // Stored last, once all parts are registered. Moving the unique_ptr leaves the Row at its
        // address, so the pointers handed to the registrations stay valid.
        m_rows[static_cast<size_t>(i)] = std::move(row);
    }
    m_players.BindListBoxSelChanged([](int32_t) {});
    m_players.BindListBoxItemActivated([](int32_t) {});
    m_start.BindButtonClicked([this](const std::string&) {
        // A second click during a search must not post another start.
        if (m_matching) return;
        m_matching = true;
        // The screen changes at once, without waiting for the lobby. A later LOE_TA_Matching event
        // sets the flag again from the lobby's own view.
        UpdateMatching();
        PostToMultiplayerLobby(LobbyInputEvent_TA_StartAM(true));
    });
    m_stop.BindButtonClicked([this](const std::string&) {
        // The counterpart of the start handler: a stop is posted only while a search is believed
        // to run.
        if (!m_matching) return;
        PostToMultiplayerLobby(LobbyInputEvent_TA_StartAM(false));
        m_matching = false;
        UpdateMatching();
    });
    m_cancel.BindButtonClicked([this](const std::string&) { Leave(); });
    m_chatSourceToggle.BindButtonClicked([this](const std::string&) {
        m_chatSource = m_chatSource == kLobbyChatTeam ? kLobbyChatRoom : kLobbyChatTeam;
        UpdateChatSource();
    });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindTopMost([this](UI::Screen*, bool topMost) { OnTopMost(topMost); });
    screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    // Brings the hidden states of both chats and the toggle's text into line with m_chatSource
    // before the first opening.
    UpdateChatSource();
}

GameSpyTeamSetupForm::~GameSpyTeamSetupForm()
{
    // Only the lobby that is still current is called; the stored pointer may belong to one that no
    // longer exists.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

void GameSpyTeamSetupForm::OnPlayerActivated(UI::CustomListBox&, const std::u16string&) {}

void GameSpyTeamSetupForm::InvitePlayer(const std::u16string& name)
{
    // m_inviteSlot is the place last remembered by OnKickClicked, so this has to follow a click on
    // an empty row's button.
    PostToMultiplayerLobby(LobbyInputEvent_TA_InviteOrCancel(name, true, m_inviteSlot));
    // Rows are drawn only from team statuses, so a fresh one is needed before the invitation can
    // show in its row.
    PostToMultiplayerLobby(LobbyInputEvent_TA_GetTeamStatus());
}

// ---- the screen

void GameSpyTeamSetupForm::OnActivate(bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        m_lobbyChat.DisableInput();
        m_teamChat.DisableInput();
        if (m_listeningTo != nullptr && m_listeningTo == lobby) m_listeningTo->RemoveListener(this);
        m_listeningTo = nullptr;
        // The profile ids belong to the team just left and are filled in again by the next status.
        m_rowProfiles = {};
        return;
    }
    m_matching = false;
    // Makes the next ShowStatus load the saved race and colours once. Later statuses do not, so a
    // choice made on the screen is not overwritten from the profile.
    m_firstStatus = true;
    if (lobby != nullptr) {
        // Registered before the status request below, so that the reply finds a listener.
        lobby->AddListener(this);
        m_listeningTo = lobby;
    }
    PostToMultiplayerLobby(LobbyInputEvent_TA_GetTeamStatus());
    m_lobbyChat.Reset();
    m_teamChat.Reset();
    UpdateMatching();
    UpdateChatSource();
}

void GameSpyTeamSetupForm::OnTopMost(bool topMost)
{
    // Another screen now lies on top: both text fields give up input so that typing goes to that
    // screen.
    if (!topMost) {
        m_lobbyChat.DisableInput();
        m_teamChat.DisableInput();
    }
    m_teamChat.SetActive(topMost);
    m_lobbyChat.SetActive(topMost);
}

void GameSpyTeamSetupForm::OnUpdate()
{
    m_teamChat.FocusInput();
    m_lobbyChat.FocusInput();
}

bool GameSpyTeamSetupForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    // With a message box open, Escape is left unused here, so that closing the box does not also
    // leave the team.
    if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return false;
    Leave();
    return true;
}

void GameSpyTeamSetupForm::UpdateMatching()
{
    // The title, the search group and m_statusText all follow m_matching, so each change of the
    // flag has to be followed by a call of this method.
    m_statusText = Localizer::GetString(m_matching ? kTeamSetupMatchingText : kTeamSetupIdleText).text;
    m_autoSearch.SetVisible(m_matching);
    m_title.SetText(m_statusText);
}

void GameSpyTeamSetupForm::UpdateChatSource()
{
    const bool team = m_chatSource == kLobbyChatTeam;
    // Exactly one of the two chats is visible at a time. The button's text names the chat it would
    // switch to, not the one shown.
    m_teamChat.SetHidden(!team);
    m_lobbyChat.SetHidden(team);
    m_chatSourceToggle.SetText(Localizer::GetString(team ? kTeamSetupShowLobbyChat : kTeamSetupShowTeamChat).text);
}

// The one way out of the team: used for Cancel and Escape, for a kick, and when a status no longer
// lists the local player. The lobby is told and the game info cleared before the lobby screen
// opens, so nothing of this team carries over into it.
void GameSpyTeamSetupForm::Leave()
{
    m_matching = false;
    UpdateMatching();
    PostToMultiplayerLobby(LobbyInputEvent_TA_Leave());
    ApplicationServices* app = ApplicationServices::Instance();
    if (GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr) info->Clear();
    DeactivateAllScreensAndFlush();
    ActivateScreenByName("GamespyLobby", 0);
}

void GameSpyTeamSetupForm::StartGame()
{
    dbTracef("TeamAutoMatch: Starting game");
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    // Starts as a failure: without game info no check runs, and the value 1 leads to quitting the
    // game. CheckCanStart has to set it to 0 for the start to go on.
    uint32_t reason = 1;
    if (info != nullptr) (void)info->CheckCanStart(true, reason);
    if (reason != 0) {
        PostToMultiplayerLobby(LobbyInputEvent_QuitGame());
        return;
    }
    UI::ScreenManager::i().DeactivateAllScreens();
    UI::ScreenManager::i().Flush();
    // The pointer cannot be null here: a reason of 0 needs game info, and that was obtained
    // through the application.
    app->RequestGameStart();
}

// ---- the lobby

void GameSpyTeamSetupForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    // Both chats see each event first, whichever of them is hidden, so the hidden one does not
    // miss lines.
    m_lobbyChat.OnLobbyEvent(event);
    m_teamChat.OnLobbyEvent(event);
    switch (event.GetCode()) {
    case LOE_GameStart:
        // Closed before the start is tried, so that a box still open does not stay over the game.
        HideMessageBox();
        StartGame();
        break;
    case LOE_TA_TeamStatus: {
        const auto& status = static_cast<const LobbyOutputEvent_TA_TeamStatus&>(event);
        // A status without a team is ignored and the rows keep what they show.
        if (status.team != nullptr) ShowStatus(*static_cast<const LobbyTeamRecord*>(status.team), status.localProfile);
        break;
    }
    // The reply itself is not examined; the new status tells whether the place was filled.
    case LOE_TA_InviteReply: PostToMultiplayerLobby(LobbyInputEvent_TA_GetTeamStatus()); break;
    // The local player was removed by the leader and goes back to the lobby screen, as if leaving
    // by choice.
    case LOE_TA_Kicked: Leave(); break;
    case LOE_TA_Matching:
        // Only the lowest byte counts: 256 (0x100) reads as not matching, 257 (0x101) as matching.
        m_matching = (static_cast<const LobbyOutputEvent_TA_Matching&>(event).value & 0xFF) != 0;
        UpdateMatching();
        break;
    case LOE_TA_StartAutoMatch:
        m_matching = false;
        UpdateMatching();
        // The search waits for a team name; the popup posts it to the lobby when confirmed.
        ActivateScreenByName("GameSpyTeamPopup", 0);
        break;
    default: break;
    }
}

// Redraws the whole team from one record. Finds the local player by profile id, refreshes m_local
// from that entry, then fills one row per member and hides the others.
void GameSpyTeamSetupForm::ShowStatus(const LobbyTeamRecord& team, uint64_t localProfile)
{
    m_localSlot = -1;
    for (size_t i = 0; i < team.members.size(); ++i) {
        if (team.members[i].profileId == localProfile) {
            m_localSlot = static_cast<int32_t>(i);
            break;
        }
    }
    // Not in the team any more, so there is nothing to show; the rows are left as they are.
    if (m_localSlot < 0) {
        Leave();
        return;
    }
    // A copy: whatever the team record says about the local player replaces the values held here,
    // so local changes last only if they were sent with SendStatus.
    m_local = team.members[static_cast<size_t>(m_localSlot)];
    if (m_firstStatus) {
        m_firstStatus = false;
        LoadPreferences();
        // Tells the lobby about the race and colours just loaded, as the record received does not
        // contain them yet.
        SendStatus();
    }
    // The party's record of a member who joined carries no race of ours
    // (or another machine's number): outside the races it is random, the
    // race list's last item.
    if (m_local.race < 0 || m_local.race > TeamSetupRaceCount()) m_local.race = TeamSetupRaceCount();
    bool allReady = true;
    for (int32_t i = 0; i < kRows; ++i) {
        Row* row = m_rows[static_cast<size_t>(i)].get();
        const bool shown = i < static_cast<int32_t>(team.members.size());
        if (row != nullptr) row->frame.SetVisible(shown);
        if (!shown) continue;
        // The own row is drawn from m_local, which may already hold loaded preferences or a
        // corrected race that the record lacks.
        const LobbyTeamMember& member = IsLocalRow(i) ? m_local : team.members[static_cast<size_t>(i)];
        if (member.ready == 0) allReady = false;
        FillRow(i, member);
    }
    // The leader can start only once each member shown is ready, the leader included: with three
    // members, one of them not ready, the button stays hidden.
    m_start.SetVisible(m_local.leader != 0 && allReady);
}

// Draws one place. The own row gets an editable race list, the others a plain label. The member
// passed in may be m_local itself, as OnEditScheme does.
void GameSpyTeamSetupForm::FillRow(int32_t index, const LobbyTeamMember& member)
{
    m_rowProfiles[static_cast<size_t>(index)] = member.profileId;
    // A name another machine sent: control characters dropped and bounded.
    const std::u16string name = CleanLobbyText(member.name, kLobbyPlayerNameLength);
    // Kept for the click handlers: OnKickClicked tells a member from an empty place by whether
    // this name is empty.
    m_rowNames[static_cast<size_t>(index)] = name;
    Row* row = m_rows[static_cast<size_t>(index)].get();
    if (row == nullptr) return;
    const bool named = !name.empty();
    const bool local = IsLocalRow(index);
    row->name.SetText(name);
    row->name.SetVisible(named);
    row->ready.SetChecked(member.ready != 0);
    row->ready.SetEnabled(local);
    row->ready.SetVisible(named);
    // One button serves two purposes: it removes a named member and invites into an empty place.
    // Both are for the leader, and never for the leader's own row.
    row->kick.SetEnabled(m_local.leader != 0 && !local);
    row->kick.SetText(named ? row->kickText : Localizer::GetString(kTeamSetupInviteText).text);
    row->colourToggle.SetVisible(false);
    row->stats.SetVisible(named);
    row->inviting.SetVisible(member.inviting != 0);
    if (local) {
        // The list is filled before an item is selected, as the index refers to the fresh items; a
        // random race selects the last one.
        FillRaceComboBox(row->race);
        row->race.SetVisible(true);
        row->race.SelectItem(member.race);
        // Race and colours are locked while the player is ready; clearing the ready mark opens
        // them again.
        row->race.SetEnabled(member.ready == 0);
        row->raceName.SetVisible(false);
    } else {
        row->race.SetVisible(false);
        // An invited player has not joined yet, so no race is shown for that place.
        row->raceName.SetVisible(named && member.inviting == 0);
        row->raceName.SetText(TeamSetupRaceName(member.race));
    }
    UpdateColourScheme(index);
}

// Refills the colour list for the local player's race and settles on one scheme. Other rows only
// have these parts hidden. It has to run after each change of the race, since the schemes belong
// to one race.
void GameSpyTeamSetupForm::UpdateColourScheme(int32_t index)
{
    if (index < 0 || index >= kRows) return;
    Row* row = m_rows[static_cast<size_t>(index)].get();
    if (row == nullptr) return;
    row->colourScheme.SetVisible(false);
    row->random.SetVisible(false);
    if (!IsLocalRow(index)) {
        row->colour.SetVisible(false);
        row->colourScheme.SetVisible(false);
        UpdateSwatch(index);
        return;
    }
    row->colour.SetVisible(true);
    // A random race has no schemes to offer, so the list is hidden.
    if (m_local.race == TeamSetupRaceCount()) {
        row->colour.SetVisible(false);
    } else {
        // Kept in the same order as the items of the list: OnColourSelected and OnEditScheme use
        // the item index directly as an index into this vector.
        m_schemes = CollectRaceSchemes(m_local.race);
        row->colour.DeleteAllItems();
        for (const std::u16string& scheme : m_schemes) {
            row->colour.AddItem("", scheme, UI::TextListBox::NULLITEMDATA, false);
        }
        if (m_schemes.empty()) {
            row->colourScheme.SetText(u"");
        } else {
            // Falls back to the first scheme. With schemes A, B and C, a kept name C selects 2; a
            // name that is not among them selects 0, and m_local then carries A.
            size_t chosen = 0;
            for (size_t i = 0; i < m_schemes.size(); ++i) {
                if (m_schemes[i] == m_local.forceName) {
                    chosen = i;
                    break;
                }
            }
            m_local.forceName = m_schemes[chosen];
            row->colour.SelectItem(static_cast<int32_t>(chosen));
            row->colourScheme.SetText(m_local.forceName);
            row->colour.SetEnabled(m_local.ready == 0);
        }
    }
    // Reached for the local row only, after the scheme has been settled, so that the profile
    // receives a matching pair of race and scheme.
    SavePreferences();
    UpdateSwatch(index);
}

void GameSpyTeamSetupForm::UpdateSwatch(int32_t index)
{
    Row* row = m_rows[static_cast<size_t>(index)].get();
    if (row == nullptr) return;
    if (!IsLocalRow(index)) {
        row->swatch.SetVisible(false);
        row->editCustomization.SetVisible(false);
        row->colourScheme.SetVisible(false);
        return;
    }
    const bool chosenRace = m_local.race != TeamSetupRaceCount();
    row->editCustomization.SetEnabled(m_local.ready == 0);
    row->editCustomization.SetVisible(chosenRace);
    row->swatch.SetVisible(chosenRace);
    // An empty result leaves the label with the text it already has.
    const std::u16string force = FillTeamColourSwatch(row->swatch, m_local.forceName, kSwatchIndexes);
    if (!force.empty()) row->colourScheme.SetText(force);
}

// ---- the local row

void GameSpyTeamSetupForm::SendStatus()
{
    // The event is given the address of m_local, so all changes have to be made in it before this
    // call.
    PostToMultiplayerLobby(LobbyInputEvent_TA_SetStatus(&m_local));
}

void GameSpyTeamSetupForm::LoadPreferences()
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    // Without a profile m_local keeps what the team record said.
    if (config == nullptr) return;
    std::string race;
    std::u16string force;
    config->PushTable(kTeamSetupPreferences);
    // The two values are read independently: a missing or overlong race does not discard the
    // scheme name, nor the other way round. Both reads need the table pushed above, and the pop
    // runs whatever they return.
    const bool hasRace = LCGetString(*config, "race", race) && race.size() <= kTeamSetupPreferenceLength;
    const bool hasForce = LCGetWString(*config, "force_name", force) && force.size() <= kTeamSetupPreferenceLength;
    config->PopTable();
    if (hasForce) m_local.forceName = force;
    // The profile stores the race as a name, which is turned back into the index used by the race
    // list.
    if (hasRace) m_local.race = AutoMatchRaceIndex(race.c_str());
}

void GameSpyTeamSetupForm::SavePreferences()
{
    SaveRacePreference(m_local.race, m_local.forceName);
}

void GameSpyTeamSetupForm::OnRaceSelected(int32_t row, int32_t index)
{
    // Rejects other players' rows and the negative index of an empty selection.
    if (!IsLocalRow(row) || index < 0) return;
    const bool changed = index != m_local.race;
    m_local.race = index;
    SendStatus();
    // The colour list is rebuilt only for a different race; picking the same one again keeps the
    // list and its selection.
    if (changed) UpdateColourScheme(row);
}

void GameSpyTeamSetupForm::OnColourSelected(int32_t row, int32_t index)
{
    // The list may report a selection while it is empty or being refilled, so the index is checked
    // against the present schemes.
    if (!IsLocalRow(row) || index < 0 || m_schemes.empty() || index >= static_cast<int32_t>(m_schemes.size())) return;
    m_local.forceName = m_schemes[static_cast<size_t>(index)];
    UpdateSwatch(row);
}

void GameSpyTeamSetupForm::OnEditScheme(int32_t row)
{
    if (!IsLocalRow(row)) return;
    Row* parts = m_rows[static_cast<size_t>(row)].get();
    const int32_t selected = parts != nullptr ? parts->colour.GetSelectedIndex() : -1;
    // Editing needs a scheme to start from. With a random race the colour list is hidden, so the
    // player gets a notice instead of the editor.
    if (parts == nullptr || !parts->colour.GetVisible() || selected < 0 ||
        selected >= static_cast<int32_t>(m_schemes.size())) {
        ShowMessageBoxLoc(kTeamSetupNoSchemeTitle, kTeamSetupNoSchemeText, UIMessageBox::Button_Ok);
        return;
    }
    (void)UnitCustomizationForm::Open(
        m_schemes[static_cast<size_t>(selected)], [this](std::unique_ptr<TeamColour::UserChoice> choice) {
            // A null choice, or one without an associated race, leaves scheme and race as they
            // were.
            if (choice != nullptr && *choice->GetLocalInfo().GetAssociatedRace() != '\0') {
                m_local.forceName = choice->GetUnitCustomization().GetForceName();
                // The edited scheme may belong to another race, so the race follows it; otherwise
                // the colour list would not contain the scheme.
                m_local.race = AutoMatchRaceIndex(choice->GetLocalInfo().GetAssociatedRace());
            }
            // Redraws the own row in either case, and through it rebuilds the schemes and saves
            // the preferences. The slot is tested because a status may have cleared it while the
            // editor was open.
            if (m_localSlot >= 0) FillRow(m_localSlot, m_local);
        });
}

void GameSpyTeamSetupForm::OnReadyClicked(int32_t row, bool checked)
{
    // A click that matches the present state posts nothing.
    if (!IsLocalRow(row) || checked == (m_local.ready != 0)) return;
    m_local.ready = checked ? 1 : 0;
    SendStatus();
    // The reply redraws the rows, which locks or unlocks the race and colours and decides whether
    // the start button is shown.
    PostToMultiplayerLobby(LobbyInputEvent_TA_GetTeamStatus());
}

void GameSpyTeamSetupForm::OnStatsClicked(int32_t row)
{
    ActivateScreenByName("PlayerStats", 0);
    const std::u16string& name = m_rowNames[static_cast<size_t>(row)];
    PostToMultiplayerLobby(
        LobbyInputEvent_GetPlayerCompleteStats(name.c_str(), m_rowProfiles[static_cast<size_t>(row)]));
}

void GameSpyTeamSetupForm::OnKickClicked(int32_t row)
{
    // Kicking and inviting are the leader's alone; the test holds even if the button's enabled
    // state is out of date.
    if (m_local.leader == 0) return;
    const std::u16string& name = m_rowNames[static_cast<size_t>(row)];
    if (!name.empty()) {
        // The place number goes along with the name, so the request names the exact place in the
        // team.
        PostToMultiplayerLobby(LobbyInputEvent_TA_Kick(name, row));
        return;
    }
    // An empty place: remembered for the invitation. With the platform's
    // client the party's platform lobby has its own invitation dialog;
    // without one (or before that lobby exists) the player picks among the
    // online friends in the invitation box.
    m_inviteSlot = row;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager != nullptr && manager->GetPartyInterface().ShowPlatformInviteDialog()) return;
    ActivateScreenByName("GameSpyTeamInviteBox", 0);
}
