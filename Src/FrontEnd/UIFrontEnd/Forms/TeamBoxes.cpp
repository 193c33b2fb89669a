/*
 * Drives three popups that trade events with the multiplayer lobby: naming a team, inviting a
 * friend, and loading or deleting a saved team. Each constructor binds its widgets to an already
 * created screen and does nothing more if that screen is missing. The two list boxes share one
 * pattern: activation registers them as lobby listeners and posts a request, and the answering
 * event rebuilds the visible list together with a vector of names. Each list item carries its
 * index into that vector as item data, which is how a selection is turned back into a name.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamBoxes.h"

#include <string_view>

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TeamSetupForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

constexpr uint32_t kTeamBoxOfflineText = 23234;
constexpr uint32_t kTeamBoxPlayingText = 23235;
constexpr size_t kTeamBoxStatusLength = 64;
constexpr size_t kTeamBoxTeamNameLength = 30;
constexpr const char* kTeamBoxRow = "row";

// Folds only A to Z: "ANN" equals "ann", while letters outside ASCII must match exactly.
bool TeamBoxSameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Counts the press alone, so one stroke of the key is not handled a second time on its release.
bool TeamBoxIsEscape(const Plat::InputEvent& event)
{
    return event.kind == Plat::InputEventKind::Press && event.key == Plat::InputKey::Escape;
}

} // namespace

// ---- the team name

TeamNameBox::TeamNameBox()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_name.Bind(screen, "txtTeamName");
    m_name.SetMaxCharacters(kTeamBoxTeamNameLength);
    m_ok.BindButtonClicked([this](const std::string&) {
        // Kept before the screen closes, because the activation handler below puts this text back
        // into the field. A cancelled edit never gets here and is therefore gone at the next
        // opening.
        m_confirmed = m_name.GetText();
        PostToMultiplayerLobby(LobbyInputEvent_TA_SetTeamName(m_confirmed));
        DeactivateScreenByName(kScreenName);
    });
    m_cancel.BindButtonClicked([](const std::string&) { DeactivateScreenByName(kScreenName); });
    screen->BindActivate([this](UI::Screen* activated, bool active) {
        // The name check ignores activations reported for another screen.
        if (active && activated != nullptr && activated->GetName() == kScreenName) m_name.SetText(m_confirmed);
    });
}

TeamNameBox::~TeamNameBox()
{
    UnbindAndUnloadScreen(kScreenName);
}

// ---- the invitation

GameSpyTeamInviteBox::GameSpyTeamInviteBox()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_list.Bind(screen, "listBoxStats");
    // The two labels are registered once on the list's shared row item; OnLobbyEvent later points
    // that item at one row after another and writes through the same labels.
    if (UI::CustomListBoxItemOld* row = m_list.GetOldCustomItem()) {
        row->RegisterSubItemInternal("lblStatName", &m_rowName);
        row->RegisterSubItemInternal("lblStat", &m_rowStatus);
    }
    m_ok.BindButtonClicked([this](const std::string&) { Choose(); });
    m_cancel.BindButtonClicked([](const std::string&) { DeactivateScreenByName(kScreenName); });
    m_list.BindListBoxItemActivated([this](int32_t) { Choose(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameSpyTeamInviteBox::~GameSpyTeamInviteBox()
{
    // The stored pointer is compared with the current lobby before it is used, so a lobby that has
    // been replaced or removed in the meantime is not touched.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

// Pairs names with statuses by position and keeps their order. Needs no screen, being static and
// working on its arguments and the localised texts alone.
std::vector<std::pair<std::u16string, std::u16string>>
GameSpyTeamInviteBox::InvitableFriends(const std::vector<std::u16string>& names,
                                       const std::vector<std::u16string>& statuses)
{
    const std::u16string offline = Localizer::GetString(kTeamBoxOfflineText).text;
    const std::u16string playing = Localizer::GetString(kTeamBoxPlayingText).text;
    std::vector<std::pair<std::u16string, std::u16string>> friends;
    for (size_t i = 0; i < names.size(); ++i) {
        // The status list may be shorter than the name list; a missing status counts as empty text
        // instead of being read past the end.
        const std::u16string status = i < statuses.size() ? statuses[i] : std::u16string();
        // Compared before cleaning, since the cleaned status is bounded in length and might no
        // longer equal the localised text.
        if (status == offline || status == playing) continue;
        friends.emplace_back(CleanLobbyText(names[i], kLobbyPlayerNameLength),
                             CleanLobbyText(status, kTeamBoxStatusLength));
    }
    return friends;
}

void GameSpyTeamInviteBox::OnActivate(bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        if (m_listeningTo != nullptr && m_listeningTo == lobby) m_listeningTo->RemoveListener(this);
        // Forgotten even if the lobby has changed, so that the destructor does not try to remove
        // the listener again.
        m_listeningTo = nullptr;
        return;
    }
    if (lobby == nullptr) return;
    // Listening starts before the request is posted, so the answer cannot be missed.
    lobby->AddListener(this);
    m_listeningTo = lobby;
    PostToMultiplayerLobby(LobbyInputEvent_FriendGetList());
}

bool GameSpyTeamInviteBox::OnInput(const Plat::InputEvent& event)
{
    if (!TeamBoxIsEscape(event)) return false;
    Choose();
    return true;
}

void GameSpyTeamInviteBox::OnLobbyEvent(const LobbyOutputEvent& event)
{
    // A status change is not applied to the single row; the whole list is requested again, and its
    // arrival rebuilds the rows below.
    if (event.GetCode() == LOE_Friend_StatusChange) {
        PostToMultiplayerLobby(LobbyInputEvent_FriendGetList());
        return;
    }
    if (event.GetCode() != LOE_Friend_List) return;
    const auto& list = static_cast<const LobbyOutputEvent_Friend_List&>(event);
    // List and names are emptied together, as the item data of the old rows would otherwise index
    // into the new names.
    m_list.DeleteAllItems();
    m_names.clear();
    UI::CustomListBoxItemOld* row = m_list.GetOldCustomItem();
    for (const auto& [name, status] : InvitableFriends(list.names, list.statuses)) {
        const int32_t index = m_list.AddItem(kTeamBoxRow, false);
        // Stops before the name is stored, so m_names holds no entry without a row.
        if (index == UI::CustomListBox::LBI_Null) break;
        (void)m_list.SetItemData(index, static_cast<int32_t>(m_names.size()));
        m_names.push_back(name);
        // Without a row item the labels cannot be filled, but the item data is already set and the
        // row can still be chosen.
        if (row == nullptr) continue;
        // Selects the row that the two shared labels write to; it has to come before their SetText
        // calls.
        row->SetItemIndex(index);
        m_rowName.SetText(name);
        m_rowStatus.SetText(status);
    }
}

void GameSpyTeamInviteBox::Choose()
{
    DeactivateScreenByName(kScreenName);
    const int32_t index = m_list.GetSelectedIndex();
    if (index < 0) return;
    const int32_t data = m_list.GetItemData(index);
    // Guards the index into m_names against item data that does not belong to the present list.
    if (data < 0 || data >= static_cast<int32_t>(m_names.size())) return;
    // The place to fill is not known here: the team set-up form remembered it when its invite
    // button was clicked.
    if (GameSpyTeamSetupForm* setup = GetTeamSetupForm()) setup->InvitePlayer(m_names[static_cast<size_t>(data)]);
}

// ---- the saved teams

GameSpyTeamLoadBox::GameSpyTeamLoadBox()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_delete.Bind(screen, "btnDelete");
    m_list.Bind(screen, "listBoxStats");
    if (UI::CustomListBoxItemOld* row = m_list.GetOldCustomItem()) row->RegisterSubItemInternal("lblName", &m_rowName);
    m_ok.BindButtonClicked([this](const std::string&) { Load(); });
    m_cancel.BindButtonClicked([](const std::string&) { DeactivateScreenByName(kScreenName); });
    m_delete.BindButtonClicked([this](const std::string&) {
        const std::u16string* team = Selected();
        // Nothing selected: the click does nothing and the box stays open.
        if (team == nullptr) return;
        PostToMultiplayerLobby(LobbyInputEvent_TA_DeleteTeam(*team));
        // The row does not vanish by itself. This request brings a new team list, and OnLobbyEvent
        // rebuilds the rows from it.
        PostToMultiplayerLobby(LobbyInputEvent_TA_GetTeamList());
    });
    m_list.BindListBoxItemActivated([this](int32_t) { Load(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

GameSpyTeamLoadBox::~GameSpyTeamLoadBox()
{
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

// Splits each entry at its line feeds: the first piece is the team's name, the rest are members.
// An entry without a line feed has no members and is skipped.
std::vector<std::u16string> GameSpyTeamLoadBox::TeamsOfPlayer(const std::vector<std::u16string>& teams,
                                                              const std::u16string& player)
{
    std::vector<std::u16string> names;
    for (const std::u16string& team : teams) {
        const size_t end = team.find(u'\n');
        if (end == std::u16string::npos) continue; // a team without members
        size_t at = end + 1;
        bool member = false;
        // For "Red\nAnn\nBob" (11 characters) the name ends at 3; "Ann" is 4 to 7, "Bob" is 8 to
        // 11, then the position becomes 12 and the loop ends. With a closing line feed one more,
        // empty piece is seen, which the next > at test rejects, so an empty player name matches
        // nothing.
        while (at <= team.size() && !member) {
            size_t next = team.find(u'\n', at);
            if (next == std::u16string::npos) next = team.size();
            member = next > at && TeamBoxSameName(std::u16string_view(team).substr(at, next - at), player);
            at = next + 1;
        }
        if (member) names.push_back(CleanLobbyText(team.substr(0, end), kTeamBoxTeamNameLength));
    }
    return names;
}

void GameSpyTeamLoadBox::OnActivate(bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        if (m_listeningTo != nullptr && m_listeningTo == lobby) m_listeningTo->RemoveListener(this);
        m_listeningTo = nullptr;
        return;
    }
    if (lobby == nullptr) return;
    lobby->AddListener(this);
    m_listeningTo = lobby;
    // Posted on each activation, so the box does not rely on the teams of its last opening.
    PostToMultiplayerLobby(LobbyInputEvent_TA_GetTeamList());
}

bool GameSpyTeamLoadBox::OnInput(const Plat::InputEvent& event)
{
    if (!TeamBoxIsEscape(event)) return false;
    Load();
    return true;
}

void GameSpyTeamLoadBox::OnLobbyEvent(const LobbyOutputEvent& event)
{
    if (event.GetCode() != LOE_TA_TeamList) return;
    const auto& list = static_cast<const LobbyOutputEvent_TA_TeamList&>(event);
    m_list.DeleteAllItems();
    // An event without a list empties the box instead of leaving old teams selectable.
    m_teams = list.list != nullptr ? TeamsOfPlayer(*list.list, list.playerName) : std::vector<std::u16string>();
    UI::CustomListBoxItemOld* row = m_list.GetOldCustomItem();
    for (size_t i = 0; i < m_teams.size(); ++i) {
        const int32_t index = m_list.AddItem(kTeamBoxRow, false);
        if (index == UI::CustomListBox::LBI_Null) break;
        (void)m_list.SetItemData(index, static_cast<int32_t>(i));
        if (row == nullptr) continue;
        row->SetItemIndex(index);
        m_rowName.SetText(m_teams[i]);
    }
}

// The pointer leads into m_teams and is valid only until the next team list replaces that vector.
// Null means no selection, or item data outside the vector.
const std::u16string* GameSpyTeamLoadBox::Selected() const
{
    const int32_t index = m_list.GetSelectedIndex();
    if (index < 0) return nullptr;
    const int32_t data = m_list.GetItemData(index);
    return data >= 0 && data < static_cast<int32_t>(m_teams.size()) ? &m_teams[static_cast<size_t>(data)] : nullptr;
}

void GameSpyTeamLoadBox::Load()
{
    const std::u16string* team = Selected();
    if (team == nullptr) return;
    // Copied, because the pointer would dangle if a new team list arrived while the screens are
    // being closed.
    const std::u16string name = *team;
    // The other screens are closed and flushed first, so that the set-up screen opened last is not
    // closed along with them.
    DeactivateAllScreensAndFlush();
    PostToMultiplayerLobby(LobbyInputEvent_TA_LoadTeam(name));
    ActivateScreenByName(GameSpyTeamSetupForm::kScreenName, 0);
}
