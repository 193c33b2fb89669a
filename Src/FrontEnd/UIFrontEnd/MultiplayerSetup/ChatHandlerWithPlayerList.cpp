// The chat panel with its player list: the rows of the room's players (or
// the player's friends), their chat states, statistics and sorting.
// Typing (commands, private lines, name completion) is in
// ChatHandlerWithPlayerList_Typing.cpp.
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/Lobby/GameSpyPlayerStats.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

#include <algorithm>

namespace {

// The ignore and whisper buttons carry the action the next press would take, so each has two
// texts. RefreshSelectedPlayerButtons picks between them by whether the selected name is already
// on the matching list.
constexpr uint32_t kIgnoreText = 23005;
constexpr uint32_t kUnignoreText = 23006;
constexpr uint32_t kWhisperText = 23007;
constexpr uint32_t kStopWhisperText = 23008;
constexpr uint32_t kPlayerCountText = 23020;

// The screen's row of a player (or friend): its parts are laid out in the
// row; a row made without it would pile every part over the whole list.
constexpr const char* kPlayerRowTemplate = "playerRow";
// These names must match the parts laid out in the row template, because MakeRow registers a row's
// sub-items by them. Renaming a part on the screen means changing the constant too.
constexpr const char* kStatsLabel = "lblPlayerStats";
constexpr const char* kStatsRowButton = "btnPlayerStats";
constexpr const char* kToggleRowButton = "btnToggleChatMode";
// Used twice: the constructor binds a label of this name on the screen itself, and MakeRow
// registers the part of the same name inside each friend's row.
constexpr const char* kFriendStatusLabel = "lblFriendStatus";
// A friend's status as drawn: what the service said, held to this.
constexpr size_t kFriendStatusCharacters = 64;
// One star lights the first icon, five all of them.
constexpr const char* kStarIconNames[ChatHandlerWithPlayerList::kStarIcons] = {"icon5", "icon4", "icon3", "icon2",
                                                                               "icon1"};

constexpr const char* kIgnoreTexture = "Art/UI/Textures/btn_TogglePlayer_IGNORE.tga";
constexpr const char* kWhisperTexture = "Art/UI/Textures/btn_TogglePlayer_Whisper.tga";
constexpr const char* kNormalTexture = "Art/UI/Textures/btn_TogglePlayer_Normal.tga";

// An exact comparison, code unit by code unit: names that differ only in case count as different.
bool Contains(const std::vector<std::u16string>& names, const std::u16string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes out one entry at most; a name that is not listed leaves the list as it was.
void RemoveFirst(std::vector<std::u16string>& names, const std::u16string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) names.erase(it);
}

std::u16string TextOrEmpty(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

std::u16string FormatNumber(int32_t value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, 12 of the 16
    // places. A failed conversion gives an empty text, not a partly filled buffer.
    char16_t buffer[16];
    if (!Localizer::ConvertNumber2Localized("%d", value, buffer)) return std::u16string();
    return buffer;
}

} // namespace

// A row of the list seen through its parts; the parts are the row's
// sub-item widgets while it lives.
struct ChatHandlerWithPlayerList::RowItem {
    // The same number is stored as the list item's data. It stays with the item when sorting or
    // deleting moves it, so it ties this object to its row while the index changes.
    int32_t id = 0;
    std::u16string lookupName;
    // More than output: its text is read back as the shown name when the row is coloured, sorted,
    // activated or compared with the local player. A change in how the name is drawn changes all
    // of these.
    UI::TextLabel nameLabel;
    UI::TextLabel ignoreLabel;
    UI::TextLabel whisperLabel;
    UI::TextLabel statsLabel;
    UI::TextLabel friendStatusLabel;
    UI::Button statsButton;
    UI::Button toggleButton;
    UI::ArtLabel icons[kStarIcons];
    // Declared last and therefore destroyed first, while the labels and buttons registered with it
    // as sub-items still exist.
    UI::CustomListBoxItemOld item;
};

// What a row's button acts on: the panel and the player's lookup name.
struct ChatHandlerWithPlayerList::RowBinding {
    ChatHandlerWithPlayerList* panel;
    std::u16string lookupName;
};

// The base gets an empty name for its mode button because this panel chooses the mode in a
// drop-down. The handlers below capture this; the class cannot be copied, so the pointer holds for
// as long as the panel lives.
ChatHandlerWithPlayerList::ChatHandlerWithPlayerList(int32_t channel, const char* screen, const char* edit,
                                                     const char* list, const char* modeCombo, const char* playerList,
                                                     const char* nameLabel, const char* ignoreLabel,
                                                     const char* whisperLabel, const char* ignoreButton,
                                                     const char* whisperButton, const char* sendButton,
                                                     const char* sortNameButton, const char* sortRankButton,
                                                     const char* statsButton, ChatListener* listener)
    : ChatHandler(channel, screen, edit, list, "", sendButton), m_nameLabelName(nameLabel != nullptr ? nameLabel : ""),
      m_ignoreLabelName(ignoreLabel != nullptr ? ignoreLabel : ""),
      m_whisperLabelName(whisperLabel != nullptr ? whisperLabel : ""), m_listener(listener)
{
    UI::Screen* panelScreen = FindPanelScreen();
    auto bind = [panelScreen](UI::WidgetProxy& proxy, const char* name) {
        // A missing screen, a null name and an empty name all leave the widget unbound, so a form
        // can use the panel with only some of its parts.
        if (panelScreen != nullptr && name != nullptr && *name != '\0') proxy.Bind(panelScreen, name);
    };
    bind(m_playerList, playerList);
    bind(m_ignoreButton, ignoreButton);
    bind(m_whisperButton, whisperButton);
    bind(m_sortNameButton, sortNameButton);
    bind(m_sortRankButton, sortRankButton);
    bind(m_statsButton, statsButton);
    // The fixed names belong to the player list's screen: a form that names
    // no player list (the set-up and join forms) gets none of them made.
    if (m_playerList.IsBound()) {
        bind(m_statsToggleButton, "btnStatsToggle");
        bind(m_addFriendButton, "btnAddFriend");
        bind(m_removeFriendButton, "btnRemoveFriend");
        bind(m_playersInRoomButton, "btnPlayersInRoom");
        bind(m_friendsButton, "btnFriends");
        bind(m_friendStatusLabel, kFriendStatusLabel);
    }
    bind(m_modeCombo, modeCombo);

    // The base's completion and send button run OnSend, which is virtual.
    m_input.BindEditTextChanged(
        [this](const std::u16string& text, bool byUser) { CompleteName(m_input, text, byUser); });
    // The item's index is the mode itself, since Reset adds the modes in the order 0, 1, 2. A
    // negative index, meaning nothing is selected, counts as mode 0.
    m_modeCombo.BindListBoxSelChanged([this](int32_t index) { m_chatMode = index < 0 ? 0 : index; });
    m_playerList.BindListBoxSelChanged([this](int32_t) { RefreshSelectedPlayerButtons(); });
    m_playerList.BindListBoxItemActivated([this](int32_t index) {
        // The listener hears the name the row shows; an empty row is ignored.
        const RowItem* row = FindRowAtIndex(index);
        if (row != nullptr && m_listener != nullptr)
            m_listener->OnPlayerActivated(m_playerList, row->nameLabel.GetText());
    });
    // A click passes true and so reverses the direction before sorting. Both directions start as
    // ascending, so the first click on either button sorts descending.
    m_sortNameButton.BindButtonClicked([this](const std::string&) { SortByName(true); });
    m_sortRankButton.BindButtonClicked([this](const std::string&) { SortByRank(true); });
    m_statsToggleButton.BindButtonClicked([this](const std::string&) { ToggleStats(); });
    m_addFriendButton.BindButtonClicked([this](const std::string&) {
        const std::optional<std::u16string> name = SelectedLookupName();
        // Two cases send nothing: no selected row gives nullopt, and an index without a row object
        // gives an empty name.
        if (name && !name->empty()) PostToLobby(LobbyInputEvent_FriendAddRemove(true, name->c_str()));
    });
    m_removeFriendButton.BindButtonClicked([this](const std::string&) {
        const std::optional<std::u16string> name = SelectedLookupName();
        if (name && !name->empty()) PostToLobby(LobbyInputEvent_FriendAddRemove(false, name->c_str()));
    });
    m_playersInRoomButton.BindRadioButtonClicked([this](const std::string&, int32_t, bool checked) {
        // The new state is checked so that a button being switched off does not change the view;
        // only the one switched on does.
        if (checked) ShowPlayersView();
    });
    m_friendsButton.BindRadioButtonClicked([this](const std::string&, int32_t, bool checked) {
        if (checked) ShowFriendsView();
    });
}

ChatHandlerWithPlayerList::~ChatHandlerWithPlayerList()
{
    // Each of the two calls acts only in its own view, so exactly one of them empties the list
    // here.
    ClearPlayerRows();
    ClearFriendRows();
}

void ChatHandlerWithPlayerList::Reset()
{
    m_friendsView = false;
    ChatHandler::Reset();
    // Emptied before it is filled, so that a second Reset does not list the three modes twice. The
    // base's Reset has run by now, so the item selected below is the mode it left.
    m_modeCombo.DeleteAllItems();
    for (int32_t mode = 0; mode < 3; ++mode) {
        m_modeCombo.AddItem("", Localizer::GetString(ChatModeTextId(mode)).text, UI::TextListBox::NULLITEMDATA, false);
    }
    m_modeCombo.SelectItem(m_chatMode);
    SetViewButtons();
}

void ChatHandlerWithPlayerList::SetViewButtons()
{
    m_playersInRoomButton.SetChecked(!m_friendsView);
    m_friendsButton.SetChecked(m_friendsView);
    m_addFriendButton.SetVisible(false);
    m_removeFriendButton.SetVisible(false);
}

void ChatHandlerWithPlayerList::SetActive(bool active)
{
    ChatHandler::SetActive(active);
    if (!active) return;
    // The old rows go before the request, as the lobby lists everyone again. New rows come only
    // from LOE_RoomPlayerConnected. In the friends view neither step changes the list:
    // ClearPlayerRows and AddPlayer both return at once.
    ClearPlayerRows();
    PostToLobby(LobbyInputEvent_ListPlayers());
}

void ChatHandlerWithPlayerList::SetHidden(bool hidden)
{
    ChatHandler::SetHidden(hidden);
    // The mode drop-down is this panel's own, not the base's button: hidden
    // with the rest, so that it never lies over a panel shown in its place.
    m_modeCombo.SetVisible(!hidden);
    m_playerList.SetVisible(!hidden);
    m_ignoreButton.SetVisible(!hidden);
    m_whisperButton.SetVisible(!hidden);
}

void ChatHandlerWithPlayerList::SetDisabled(bool disabled)
{
    ChatHandler::SetDisabled(disabled);
    m_modeCombo.SetEnabled(!disabled);
    m_playerList.SetEnabled(!disabled);
    m_ignoreButton.SetEnabled(!disabled);
    m_whisperButton.SetEnabled(!disabled);
}

void ChatHandlerWithPlayerList::RequestLists()
{
    ChatHandler::RequestLists();
}

void ChatHandlerWithPlayerList::CycleChatMode()
{
    // Modes 0 and 1 step up by one; every other value, 2 included, goes to 0.
    m_chatMode = m_chatMode == 0 ? 1 : m_chatMode == 1 ? 2 : 0;
    m_modeButton.SetText(Localizer::GetString(ChatModeTextId(m_chatMode)));
}

void ChatHandlerWithPlayerList::SetChatMode(int32_t mode)
{
    m_chatMode = mode;
}

void ChatHandlerWithPlayerList::ReportPlayerCount()
{
    // Counts the rows drawn, not the entries of m_players: in the friends view this is the number
    // of friends listed.
    const LocString text = Localizer::FormatText(kPlayerCountText, FormatNumber(m_playerList.GetItemCount()));
    PostToLobby(LobbyInputEvent_ChatInfoMessage(kLobbyChatRoom, u"", text.text.c_str()));
}

void ChatHandlerWithPlayerList::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    case LOE_Chat: OnChat(event); break;
    case LOE_IgnoreList: {
        const std::vector<std::u16string>* names = static_cast<const LobbyOutputEvent_IgnoreList&>(event).names;
        // The event carries the whole list, so it replaces the panel's copy, including changes
        // CyclePlayerState made ahead of the lobby. A null pointer means an empty list.
        m_ignoreList = names != nullptr ? *names : std::vector<std::u16string>();
        RefreshAllRowStates();
        // Needed although RefreshAllRowStates ends with the same call: in the friends view that
        // method returns early and would leave the buttons with their old texts.
        RefreshSelectedPlayerButtons();
        break;
    }
    case LOE_GroupWhisperList: {
        const std::vector<std::u16string>* names = static_cast<const LobbyOutputEvent_GroupWhisperList&>(event).names;
        m_whisperList = names != nullptr ? *names : std::vector<std::u16string>();
        RefreshAllRowStates();
        RefreshSelectedPlayerButtons();
        break;
    }
    case LOE_RoomJoinResult:
        // Only a result of 0 drops the rows, since they belong to the room just left. With any
        // other result the present room's players stay listed.
        if (static_cast<const LobbyOutputEvent_RoomJoinResult&>(event).result == 0) ClearPlayerRows();
        break;
    case LOE_RoomPlayerConnected: {
        const auto& joined = static_cast<const LobbyOutputEvent_RoomPlayerConnected&>(event);
        // The lookup name is the key of m_players, so an event without one is dropped. A missing
        // display name is accepted and drawn as an empty text.
        if (joined.lookupName != nullptr) AddPlayer(joined.lookupName, TextOrEmpty(joined.displayName));
        break;
    }
    case LOE_RoomPlayerDisconnected: {
        const auto& left = static_cast<const LobbyOutputEvent_RoomPlayerDisconnected&>(event);
        if (left.text != nullptr) RemovePlayer(left.text);
        break;
    }
    case LOE_PlayerStats: ApplyStatistics(static_cast<const LobbyOutputEvent_PlayerStats&>(event).statistics); break;
    case LOE_PlayerCompleteStats:
        ApplyStatistics(static_cast<const LobbyOutputEvent_PlayerCompleteStats&>(event).statistics);
        break;
    // Players are appended in the order they arrive and sorted once here, at the end of the
    // listing, by the column and direction used last.
    case LOE_End_List_Players: SortByLast(); break;
    case LOE_Friend_List: {
        // Both views share one list widget, so a friend list that arrives in the players view must
        // not add rows to it.
        if (!m_friendsView) break;
        const auto& list = static_cast<const LobbyOutputEvent_Friend_List&>(event);
        ClearFriendRows();
        for (size_t i = 0; i < list.names.size(); ++i) {
            // Names and statuses are matched by position. With three names and two statuses, the
            // third friend gets an empty status.
            AddOrUpdateFriend(list.names[i], i < list.statuses.size() ? list.statuses[i] : std::u16string());
        }
        break;
    }
    case LOE_Friend_StatusChange:
        // A status change is not applied to its row. The whole list is asked for again, and the
        // LOE_Friend_List that answers rebuilds every row.
        if (m_friendsView) PostToLobby(LobbyInputEvent_FriendGetList());
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- rows

std::unique_ptr<ChatHandlerWithPlayerList::RowItem> ChatHandlerWithPlayerList::MakeRow(int32_t index, bool friendRow)
{
    UI::Screen* screen = FindPanelScreen();
    const std::string listName = m_playerList.GetWidgetName();
    auto row = std::make_unique<RowItem>();
    // Ids count up from 1 and are shared by player and friend rows, so one id never means two rows
    // of the same panel.
    row->id = m_nextRowId++;
    m_playerList.SetItemData(index, row->id);
    // A failed binding still returns a row, with its id set but no parts. The result is never
    // null, and the callers use it without a check.
    if (screen == nullptr || !row->item.Bind(screen, listName.c_str())) return row;
    row->item.SetItemIndex(index);
    // The pointers lead into the heap object, which keeps its address when the unique_ptr is
    // returned and stored in the map.
    row->item.RegisterSubItemInternal(m_nameLabelName.c_str(), &row->nameLabel);
    if (friendRow) {
        row->item.RegisterSubItemInternal(kFriendStatusLabel, &row->friendStatusLabel);
    } else {
        row->item.RegisterSubItemInternal(m_ignoreLabelName.c_str(), &row->ignoreLabel);
        row->item.RegisterSubItemInternal(m_whisperLabelName.c_str(), &row->whisperLabel);
    }
    row->item.RegisterSubItemInternal(kStatsLabel, &row->statsLabel);
    row->item.RegisterSubItemInternal(kStatsRowButton, &row->statsButton);
    row->item.RegisterSubItemInternal(kToggleRowButton, &row->toggleButton);
    for (int32_t i = 0; i < kStarIcons; ++i) {
        row->item.RegisterSubItemInternal(kStarIconNames[i], &row->icons[i]);
        // Hidden until statistics arrive: a new player has 0 stars, and ApplyStatsVisibility shows
        // the icons later.
        row->icons[i].SetVisible(false);
    }
    if (friendRow) {
        row->statsLabel.SetVisible(false);
        row->statsButton.SetVisible(false);
        row->toggleButton.SetVisible(false);
    }
    return row;
}

ChatHandlerWithPlayerList::RowBinding*
ChatHandlerWithPlayerList::AddBinding(std::vector<std::unique_ptr<RowBinding>>& list, const std::u16string& lookupName)
{
    // The button handlers keep the returned pointer. Each binding is its own heap object, so the
    // pointer stays good when the vector grows and moves its elements, which would not hold for
    // bindings stored by value.
    list.push_back(std::make_unique<RowBinding>(RowBinding{this, lookupName}));
    return list.back().get();
}

void ChatHandlerWithPlayerList::ClearPlayerRows()
{
    // In the friends view the list widget holds friend rows, and emptying it here would delete
    // them. A switch of view must therefore clear before it changes m_friendsView.
    if (m_friendsView) return;
    for (auto& [name, player] : m_players) player.row.reset();
    m_players.clear();
    m_playerList.DeleteAllItems();
}

void ChatHandlerWithPlayerList::ClearFriendRows()
{
    if (!m_friendsView) return;
    for (auto& [name, row] : m_friends) row.row.reset();
    m_friends.clear();
    m_playerList.DeleteAllItems();
}

void ChatHandlerWithPlayerList::AddPlayer(const std::u16string& lookupName, const std::u16string& displayName)
{
    if (m_friendsView) return;
    // The lobby may name a player who is already listed. The row is kept and only its state and
    // statistics are refreshed, so there are no double rows.
    if (m_players.count(lookupName) != 0) {
        RefreshRowState(lookupName);
        PostToLobby(LobbyInputEvent_GetOtherPlayerStats(lookupName.c_str()));
        return;
    }
    // Remembered by name before the list changes and restored at the end, so a player who joins
    // does not disturb the user's choice.
    const std::optional<std::u16string> selected = SelectedLookupName();
    PlayerRow& player = m_players[lookupName];
    player.displayName = displayName;
    const int32_t index = m_playerList.AddItem(kPlayerRowTemplate, false);
    // The list took no item, but the player stays in m_players without a row. Code that walks the
    // map must therefore check the row pointer before using it.
    if (index == UI::CustomListBox::LBI_Null) return;
    player.row = MakeRow(index, false);
    player.row->lookupName = lookupName;
    const RowBinding* stats = AddBinding(m_statsBindings, lookupName);
    const RowBinding* toggle = AddBinding(m_toggleBindings, lookupName);
    player.row->statsButton.BindButtonClicked([stats](const std::string&) {
        if (stats->panel->m_listener != nullptr) {
            stats->panel->m_listener->OnPlayerActivated(stats->panel->m_playerList, stats->lookupName);
        }
    });
    player.row->toggleButton.BindButtonClicked(
        [toggle](const std::string&) { toggle->panel->CyclePlayerState(toggle->lookupName); });
    // Names other machines chose are drawn clean: no control characters,
    // no longer than a name may be.
    player.row->nameLabel.SetText(CleanLobbyText(displayName, kLobbyPlayerNameLength));
    // Comes after SetText, because the state is found by reading the name label back.
    RefreshRowState(lookupName);
    PostToLobby(LobbyInputEvent_GetOtherPlayerStats(lookupName.c_str()));
    SelectLookupName(selected);
}

void ChatHandlerWithPlayerList::RemovePlayer(const std::u16string& lookupName)
{
    // The room's players are not tracked while friends are shown; ShowPlayersView asks for a fresh
    // list on return.
    if (m_friendsView) return;
    const std::optional<std::u16string> selected = SelectedLookupName();
    const auto it = m_players.find(lookupName);
    if (it == m_players.end()) return;
    if (it->second.row) {
        // The row object supplies the index, so the item is deleted before the object is released.
        m_playerList.DeleteItem(it->second.row->item.GetItemIndex());
        it->second.row.reset();
    }
    m_players.erase(it);
    // Deleting a row moves those below it up. With index 2 of five rows gone, the rows at 3 and 4
    // are now at 2 and 3, and their objects must follow before an index is used again.
    SyncRowIndices();
    // If the removed player was the selected one, the name is no longer found and the selection is
    // cleared.
    SelectLookupName(selected);
}

void ChatHandlerWithPlayerList::AddOrUpdateFriend(const std::u16string& name, const std::u16string& status)
{
    auto it = m_friends.find(name);
    // A name already listed gets only its new status; a new name gets a row first. As with
    // players, the entry stays even when the list takes no item, hence the row check below.
    if (it == m_friends.end()) {
        it = m_friends.emplace(name, FriendRow()).first;
        const int32_t index = m_playerList.AddItem(kPlayerRowTemplate, false);
        if (index != UI::CustomListBox::LBI_Null) {
            it->second.row = MakeRow(index, true);
            it->second.row->lookupName = name;
        }
    }
    it->second.status = status;
    if (it->second.row) {
        it->second.row->nameLabel.SetText(CleanLobbyText(name, kLobbyPlayerNameLength));
        it->second.row->friendStatusLabel.SetText(CleanLobbyText(status, kFriendStatusCharacters));
    }
}

void ChatHandlerWithPlayerList::RefreshRowState(const std::u16string& lookupName)
{
    const auto it = m_players.find(lookupName);
    if (it == m_players.end() || !it->second.row) return;
    RowItem& row = *it->second.row;
    for (const std::string* label : {&m_nameLabelName, &m_ignoreLabelName, &m_whisperLabelName}) {
        // The row template must contain the three labels and the toggle button. A missing one is
        // reported by name as a fatal error.
        if (row.item.GetSubItem(label->c_str()) == nullptr) {
            dbFatalf("Chat UI: Couldn't retrieve the text label widget %s in the player list custom item",
                     label->c_str());
        }
    }
    if (row.item.GetSubItem(kToggleRowButton) == nullptr) {
        dbFatalf("Chat UI: Couldn't retrieve the button widget %s in the player list custom item", kToggleRowButton);
    }
    const std::u16string shown = row.nameLabel.GetText();
    // The ignore list is tested first, so a name on both lists is shown as ignored.
    if (Contains(m_ignoreList, shown)) {
        row.toggleButton.SetTexture(kIgnoreTexture);
        row.nameLabel.SetTextColour(m_ignoreColour);
    } else if (Contains(m_whisperList, shown)) {
        row.toggleButton.SetTexture(kWhisperTexture);
        row.nameLabel.SetTextColour(m_whisperColour);
    } else {
        row.toggleButton.SetTexture(kNormalTexture);
        row.nameLabel.SetTextColour(m_normalColour);
    }
}

void ChatHandlerWithPlayerList::RefreshAllRowStates()
{
    if (m_friendsView) return;
    for (const auto& [lookupName, player] : m_players) RefreshRowState(lookupName);
    RefreshSelectedPlayerButtons();
}

void ChatHandlerWithPlayerList::RefreshSelectedPlayerButtons()
{
    const std::optional<std::u16string> name = SelectedLookupName();
    // Without a selected player the buttons keep the text and state they had.
    if (!name || name->empty()) return;
    m_ignoreButton.SetText(Localizer::GetString(Contains(m_ignoreList, *name) ? kUnignoreText : kIgnoreText));
    m_whisperButton.SetText(Localizer::GetString(Contains(m_whisperList, *name) ? kStopWhisperText : kWhisperText));
    // The local player can neither be ignored nor whispered to, so both buttons are disabled on
    // that row. CyclePlayerState refuses the same name.
    const bool other = *name != m_localName;
    m_ignoreButton.SetEnabled(other);
    m_whisperButton.SetEnabled(other);
}

void ChatHandlerWithPlayerList::CyclePlayerState(const std::u16string& lookupName)
{
    if (lookupName == m_localName) return;
    // Each click moves one step: normal to whisper, whisper to ignore, ignore to normal. A name on
    // neither list is on the whisper list after one click, on the ignore list alone after two and
    // on neither after three. The panel's own lists change at once, so the row is redrawn without
    // waiting for the lobby.
    if (Contains(m_ignoreList, lookupName)) {
        RemoveFirst(m_ignoreList, lookupName);
        PostToLobby(LobbyInputEvent_Ignore(false, lookupName.c_str()));
    } else if (Contains(m_whisperList, lookupName)) {
        RemoveFirst(m_whisperList, lookupName);
        PostToLobby(LobbyInputEvent_WhisperList(false, lookupName.c_str()));
        m_ignoreList.push_back(lookupName);
        PostToLobby(LobbyInputEvent_Ignore(true, lookupName.c_str()));
    } else {
        m_whisperList.push_back(lookupName);
        PostToLobby(LobbyInputEvent_WhisperList(true, lookupName.c_str()));
    }
    RefreshRowState(lookupName);
}

void ChatHandlerWithPlayerList::ApplyStatistics(const GameSpyPlayerStats* stats)
{
    if (stats == nullptr) return;
    // Statistics are matched by secondName against the lookup names. Figures for someone who has
    // left the room, or for anyone while friends are shown, find no entry and are dropped.
    const auto it = m_players.find(stats->secondName);
    if (it == m_players.end()) return;
    it->second.rating = stats->rating;
    it->second.stars = stats->level;
    ApplyStatsVisibility(it->second);
}

void ChatHandlerWithPlayerList::ApplyStatsVisibility(PlayerRow& player)
{
    if (!player.row) return;
    player.row->statsLabel.SetText(FormatNumber(player.rating));
    player.row->statsLabel.SetVisible(!m_showStars);
    // With 3 stars, i runs through 0, 1 and 2 and lights icon5, icon4 and icon3. A value of 0 or
    // less lights none, and one above 5 lights all five.
    for (int32_t i = 0; i < kStarIcons; ++i) player.row->icons[i].SetVisible(m_showStars && i < player.stars);
}

void ChatHandlerWithPlayerList::ToggleStats()
{
    // The flag also decides what RankValueOf compares. The rows keep their places here; the next
    // sort by rank uses the new figure.
    m_showStars = !m_showStars;
    for (auto& [lookupName, player] : m_players) ApplyStatsVisibility(player);
    if (m_showStars) {
        m_statsToggleButton.SetHoverTexture("Art/UI/Textures/btn_Stats_star_HOVER.tga");
        m_statsToggleButton.SetTexture("Art/UI/Textures/btn_Stats_star_UP.tga");
    } else {
        m_statsToggleButton.SetHoverTexture("Art/UI/Textures/btn_Stats_Number_HOVER.tga");
        m_statsToggleButton.SetTexture("Art/UI/Textures/btn_Stats_Number_UP.tga");
    }
}

void ChatHandlerWithPlayerList::ShowFriendsView()
{
    // Cleared while the flag still says players, because ClearPlayerRows does nothing once it is
    // set. ShowPlayersView keeps the same order for the friend rows.
    if (!m_friendsView) ClearPlayerRows();
    m_friendsView = true;
    SetViewButtons();
    PostToLobby(LobbyInputEvent_FriendGetList());
}

void ChatHandlerWithPlayerList::ShowPlayersView()
{
    if (m_friendsView) ClearFriendRows();
    m_friendsView = false;
    SetViewButtons();
    PostToLobby(LobbyInputEvent_ListPlayers());
}

void ChatHandlerWithPlayerList::SyncRowIndices()
{
    auto aim = [this](RowItem* row) {
        // The list is asked where the item with this id is now, and the row object is set to that
        // index. Needed after every sort or single deletion, since FindRowAtIndex trusts the
        // stored indices.
        if (row != nullptr) row->item.SetItemIndex(m_playerList.FindItemData(row->id));
    };
    for (auto& [name, player] : m_players) aim(player.row.get());
    for (auto& [name, row] : m_friends) aim(row.row.get());
}

const ChatHandlerWithPlayerList::RowItem* ChatHandlerWithPlayerList::FindRowAtIndex(int32_t index) const
{
    // Also turns away the negative index of an empty selection. The search then covers only the
    // map of the current view.
    if (index < 0 || index >= m_playerList.GetItemCount()) return nullptr;
    if (m_friendsView) {
        for (const auto& [name, row] : m_friends) {
            if (row.row && row.row->item.GetItemIndex() == index) return row.row.get();
        }
    } else {
        for (const auto& [name, player] : m_players) {
            if (player.row && player.row->item.GetItemIndex() == index) return player.row.get();
        }
    }
    return nullptr;
}

std::optional<std::u16string> ChatHandlerWithPlayerList::LookupNameOfIndex(int32_t index) const
{
    if (index < 0 || index >= m_playerList.GetItemCount()) return std::nullopt;
    const RowItem* row = FindRowAtIndex(index);
    return row != nullptr ? row->lookupName : std::u16string();
}

std::optional<std::u16string> ChatHandlerWithPlayerList::SelectedLookupName() const
{
    return LookupNameOfIndex(m_playerList.GetSelectedIndex());
}

void ChatHandlerWithPlayerList::SelectLookupName(const std::optional<std::u16string>& lookupName)
{
    // Starts as no selection and stays so for nullopt, an empty name, a player who has left or one
    // without a row.
    int32_t index = UI::CustomListBox::LBI_Null;
    if (lookupName && !lookupName->empty()) {
        const auto it = m_players.find(*lookupName);
        if (it != m_players.end() && it->second.row) index = it->second.row->item.GetItemIndex();
    }
    m_playerList.SelectItem(index);
}

const ChatHandlerWithPlayerList::RowItem* ChatHandlerWithPlayerList::FindRowById(int32_t id) const
{
    // A linear search through both maps, run twice for every comparison of a sort: with 100
    // players, one comparison can visit up to 200 entries.
    for (const auto& [name, player] : m_players) {
        if (player.row && player.row->id == id) return player.row.get();
    }
    for (const auto& [name, row] : m_friends) {
        if (row.row && row.row->id == id) return row.row.get();
    }
    return nullptr;
}

bool ChatHandlerWithPlayerList::IsLocalRow(const RowItem& row) const
{
    return row.nameLabel.GetText() == m_localName;
}

// The rank of a row is its player's: looked up by the row itself, as the
// name a row shows need not be the name the player is listed under.
int32_t ChatHandlerWithPlayerList::RankValueOf(const RowItem& row) const
{
    const auto it = m_players.find(row.lookupName);
    // Comparing the addresses makes sure the entry really owns this row. A row that is not a
    // player's, such as a friend's, ranks as 0.
    if (it == m_players.end() || it->second.row.get() != &row) return 0;
    return m_showStars ? it->second.stars : it->second.rating;
}

void ChatHandlerWithPlayerList::SortByName(bool flip)
{
    if (flip) m_nameAscending = !m_nameAscending;
    // Remembered so that SortByLast can repeat this order when the next player listing ends.
    m_lastSortByName = true;
    const bool ascending = m_nameAscending;
    m_playerList.SortItems([this, ascending](int32_t a, int32_t b) {
        const RowItem* left = FindRowById(a);
        const RowItem* right = FindRowById(b);
        // The list passes the item data, which are row ids. An id without a row object sorts last,
        // and two such ids count as equal, so the order stays consistent.
        if (left == nullptr || right == nullptr) return left != nullptr;
        const bool leftLocal = IsLocalRow(*left);
        // The local player's row comes first whatever the direction, so this test stands before
        // the one that looks at ascending.
        if (leftLocal != IsLocalRow(*right)) return leftLocal;
        const int order = Localizer::CompareSort(left->nameLabel.GetText(), right->nameLabel.GetText());
        return ascending ? order < 0 : order > 0;
    });
    // Sorting moves the items but not the row objects, which would otherwise still point at the
    // old positions.
    SyncRowIndices();
}

void ChatHandlerWithPlayerList::SortByRank(bool flip)
{
    // Friends have no rating or stars here, so their order is left alone and the remembered sort
    // is not changed.
    if (m_friendsView) return;
    if (flip) m_rankAscending = !m_rankAscending;
    m_lastSortByName = false;
    const bool ascending = m_rankAscending;
    m_playerList.SortItems([this, ascending](int32_t a, int32_t b) {
        const RowItem* left = FindRowById(a);
        const RowItem* right = FindRowById(b);
        if (left == nullptr || right == nullptr) return left != nullptr;
        const bool leftLocal = IsLocalRow(*left);
        if (leftLocal != IsLocalRow(*right)) return leftLocal;
        const int32_t l = RankValueOf(*left);
        const int32_t r = RankValueOf(*right);
        // Strict comparisons, so equal ranks put neither row before the other. For ratings 1000
        // and 1200, ascending puts 1000 first and descending 1200.
        return ascending ? l < r : l > r;
    });
    SyncRowIndices();
}

void ChatHandlerWithPlayerList::SortByLast()
{
    if (m_lastSortByName) {
        // Passing false keeps the direction; true would turn the order round at the end of every
        // listing.
        SortByName(false);
    } else {
        SortByRank(false);
    }
}

std::vector<std::u16string> ChatHandlerWithPlayerList::GetPlayerNames() const
{
    std::vector<std::u16string> names;
    // The order is the map's, by code unit, and can differ from the localized order SortByName
    // draws. Players without a row are included.
    for (const auto& [name, player] : m_players) names.push_back(name);
    return names;
}

std::optional<std::pair<int32_t, int32_t>>
ChatHandlerWithPlayerList::GetPlayerRating(const std::u16string& lookupName) const
{
    const auto it = m_players.find(lookupName);
    if (it == m_players.end()) return std::nullopt;
    // Until statistics arrive this gives the starting values, a rating of 1000 and 0 stars, so a
    // result does not prove that the figures are known.
    return std::make_pair(it->second.rating, it->second.stars);
}
