#pragma once
// The chat panel a multiplayer form embeds: a list that shows one lobby chat
// channel, an edit box, a send button and a chat-mode button. The panel
// keeps no chat of its own: the lobby's chat handlers keep one history per
// channel, and the panel redraws its list from the history each LOE_Chat
// carries and sends what is typed as lobby input events. The form passes its
// lobby events on (OnLobbyEvent) and switches the panel with its own state;
// the panel never registers with the lobby itself.
//
// ChatHandlerWithPlayerList adds the players of the room (or the player's
// friends) with their ratings and chat states, sorting, and what typing
// means there: "/name text" is a private line, a name after "/" completes,
// "/friend " and "/unfriend " add and remove friends.
//
// Widgets are bound by screen and widget name when the panel is made (the
// screen must exist then); an empty name leaves a widget unbound and its
// calls do nothing. Every request goes to the application's lobby; nothing
// is sent while there is none.
//
// What is typed or received is bounded and cleaned: the edit box holds at
// most kMaxInputCharacters, control characters (below U+0020, U+007F and
// U+0080 to U+009F) are dropped from what is sent and from each line before
// it is drawn, and a received sender or text is cut to kMaxNameCharacters or
// kMaxLineCharacters.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/UI/Widget.h"

class GameSpyPlayerStats;
class LobbyInputEvent;
class LobbyOutputEvent;
struct LobbyChatLine;

class ChatHandler {
public:
    static constexpr size_t kMaxInputCharacters = 255;
    // Longer received texts are cut before they are drawn.
    static constexpr size_t kMaxLineCharacters = 512;
    static constexpr size_t kMaxNameCharacters = 64;
    // Default colours (0xAARRGGBB); the screen's labels "styleNormal",
    // "styleWhisper", "styleInfo" and "styleIgnore" override them.
    static constexpr uint32_t kNormalColour = 0xFFC0C0C0;
    static constexpr uint32_t kWhisperColour = 0xFFFFB12C;
    static constexpr uint32_t kInfoColour = 0xFFFFFFFF;
    static constexpr uint32_t kIgnoreColour = 0xFF7777FF;

    ChatHandler(int32_t channel, const char* screen, const char* edit, const char* list, const char* modeButton,
                const char* sendButton);
    virtual ~ChatHandler();
    ChatHandler(const ChatHandler&) = delete;
    ChatHandler& operator=(const ChatHandler&) = delete;

    // When the form enters the lobby: enables and empties the input, takes
    // the local player's lobby name, mode 0, and asks for the lists.
    virtual void Reset();
    // False disables the input; true gives it the enabled state of the list.
    virtual void SetActive(bool active);
    virtual void DisableInput();
    // Shows or hides (enables or disables) the list, the input and both
    // buttons.
    virtual void SetHidden(bool hidden);
    virtual void SetDisabled(bool disabled);
    // LOE_Chat goes to OnChat; every other event is ignored.
    virtual void OnLobbyEvent(const LobbyOutputEvent& event);
    // Posts the (cleaned) text to everyone on the channel; an empty text is
    // not sent.
    virtual void SendText(const std::u16string& text);
    // The input takes the keyboard while the panel is active and the input
    // enabled and visible.
    virtual void FocusInput();
    // Redraws the list from the history of an LOE_Chat of this channel: a
    // history shorter than the list (cleared or trimmed) redraws it whole,
    // otherwise only the newest line is added.
    virtual void OnChat(const LobbyOutputEvent& event);
    // Empties the list and asks the lobby for the chat, ignore, whisper and
    // ban lists.
    virtual void RequestLists();
    // The input's completion (the send button calls it with `cancelled`
    // false): blank input stays in the box; otherwise it is emptied and sent
    // by the chat mode.
    virtual void OnSend(UI::EditText& edit, bool cancelled, const std::u16string& text);
    // 0 and 1 go to 2, 2 to 0; the mode button shows the new mode.
    virtual void CycleChatMode();

    int32_t GetChannel() const { return m_channel; }
    int32_t GetChatMode() const { return m_chatMode; }
    bool IsActive() const { return m_active; }
    // -1: unlimited.
    int32_t GetMaxLines() const { return m_maxLines; }
    const std::u16string& GetLocalName() const { return m_localName; }

    // The text id that names a chat mode (23011, 23010, 23009).
    static uint32_t ChatModeTextId(int32_t mode);

protected:
    // Hands the request to the application's lobby; false without one.
    static bool PostToLobby(const LobbyInputEvent& event);
    static bool HasLobby();
    static bool IsBlank(std::u16string_view text);
    UI::Screen* FindPanelScreen() const;

    UI::TextListBox m_chatList;
    UI::EditText m_input;
    UI::Button m_modeButton;
    UI::Button m_sendButton;
    bool m_active = false;
    int32_t m_channel;
    int32_t m_chatMode = 0;
    std::u16string m_localName;
    std::string m_screenName;
    uint32_t m_normalColour = kNormalColour;
    uint32_t m_whisperColour = kWhisperColour;
    uint32_t m_infoColour = kInfoColour;
    uint32_t m_ignoreColour = kIgnoreColour;
    int32_t m_maxLines = -1;

private:
    void AddLine(const LobbyChatLine& line);
    void RelabelModeButton();
};

class ChatHandlerWithPlayerList : public ChatHandler {
public:
    // The owning form's side: a player was chosen (a row activated, or its
    // statistics button) with the row's name.
    class ChatListener {
    public:
        virtual void OnPlayerActivated(UI::CustomListBox& list, const std::u16string& name) = 0;

    protected:
        ~ChatListener() = default;
    };

    static constexpr int32_t kDefaultRating = 1000;
    static constexpr int32_t kStarIcons = 5;

    // `listener` is not owned and outlives the panel (may be null).
    ChatHandlerWithPlayerList(int32_t channel, const char* screen, const char* edit, const char* list,
                              const char* modeCombo, const char* playerList, const char* nameLabel,
                              const char* ignoreLabel, const char* whisperLabel, const char* ignoreButton,
                              const char* whisperButton, const char* sendButton, const char* sortNameButton,
                              const char* sortRankButton, const char* statsButton, ChatListener* listener);
    ~ChatHandlerWithPlayerList() override;

    // The players view, the mode combo filled and set to the mode.
    void Reset() override;
    // Activating also lists the room's players afresh (LIE_ListPlayers).
    void SetActive(bool active) override;
    void SetHidden(bool hidden) override;
    void SetDisabled(bool disabled) override;
    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    void RequestLists() override;
    // Commands, private lines to a named player, then sending by chat mode
    // (to the selected player in mode 1; on the friends channel in the
    // friends view).
    void OnSend(UI::EditText& edit, bool cancelled, const std::u16string& text) override;
    // 0 to 1 to 2 to 0.
    void CycleChatMode() override;

    // Stores the mode; nothing is redrawn.
    void SetChatMode(int32_t mode);
    // Posts text 23020 with the number of rows as an information line of
    // the lobby chat.
    void ReportPlayerCount();

    bool IsFriendsView() const { return m_friendsView; }
    bool IsShowingStars() const { return m_showStars; }
    const std::u16string& GetWhisperTarget() const { return m_whisperTarget; }
    const std::vector<std::u16string>& GetIgnoreList() const { return m_ignoreList; }
    const std::vector<std::u16string>& GetWhisperList() const { return m_whisperList; }
    // The lookup names of the players in the room, in name order.
    std::vector<std::u16string> GetPlayerNames() const;
    // The rating and stars of a player; nullopt for one not in the room.
    std::optional<std::pair<int32_t, int32_t>> GetPlayerRating(const std::u16string& lookupName) const;

private:
    struct RowItem;
    struct RowBinding;
    struct PlayerRow {
        int32_t rating = kDefaultRating;
        int32_t stars = 0;
        std::unique_ptr<RowItem> row;
        std::u16string displayName;
    };
    struct FriendRow {
        std::u16string status;
        std::unique_ptr<RowItem> row;
    };

    // Typing.
    void CompleteName(UI::EditText& edit, const std::u16string& text, bool byUser);
    bool RunCommand(const std::u16string& typed);
    void SendByChatMode(const std::u16string& text);

    // Rows.
    std::unique_ptr<RowItem> MakeRow(int32_t index, bool friendRow);
    void ClearPlayerRows();
    void ClearFriendRows();
    void AddPlayer(const std::u16string& lookupName, const std::u16string& displayName);
    void RemovePlayer(const std::u16string& lookupName);
    void AddOrUpdateFriend(const std::u16string& name, const std::u16string& status);
    void RefreshRowState(const std::u16string& lookupName);
    void RefreshAllRowStates();
    void RefreshSelectedPlayerButtons();
    void ApplyStatistics(const GameSpyPlayerStats* stats);
    void ApplyStatsVisibility(PlayerRow& player);
    void CyclePlayerState(const std::u16string& lookupName);
    void ToggleStats();
    void ShowPlayersView();
    void ShowFriendsView();
    void SetViewButtons();
    // The rows' objects aimed again at their rows after rows were deleted
    // or sorted.
    void SyncRowIndices();
    // Null for an index outside the list; the row's lookup name (the friend
    // name in the friends view), or empty when no row object has the index.
    std::optional<std::u16string> LookupNameOfIndex(int32_t index) const;
    std::optional<std::u16string> SelectedLookupName() const;
    void SelectLookupName(const std::optional<std::u16string>& lookupName);
    void SortByName(bool flip);
    void SortByRank(bool flip);
    void SortByLast();
    const RowItem* FindRowById(int32_t id) const;
    const RowItem* FindRowAtIndex(int32_t index) const;
    int32_t RankValueOf(const RowItem& row) const;
    bool IsLocalRow(const RowItem& row) const;
    RowBinding* AddBinding(std::vector<std::unique_ptr<RowBinding>>& list, const std::u16string& lookupName);

    UI::CustomListBox m_playerList;
    UI::Button m_ignoreButton;
    UI::Button m_whisperButton;
    UI::Button m_sortNameButton;
    UI::Button m_sortRankButton;
    UI::Button m_statsButton;
    UI::Button m_statsToggleButton;
    UI::Button m_addFriendButton;
    UI::Button m_removeFriendButton;
    UI::RadioButton m_playersInRoomButton;
    UI::RadioButton m_friendsButton;
    UI::TextLabel m_friendStatusLabel;
    UI::TextComboBox m_modeCombo;
    std::string m_nameLabelName;
    std::string m_ignoreLabelName;
    std::string m_whisperLabelName;
    std::vector<std::u16string> m_ignoreList;
    std::vector<std::u16string> m_whisperList;
    std::map<std::u16string, PlayerRow> m_players;
    std::map<std::u16string, FriendRow> m_friends;
    int32_t m_lastInputLength = 0;
    std::u16string m_whisperTarget;
    ChatListener* m_listener;
    bool m_nameAscending = true;
    bool m_rankAscending = true;
    bool m_lastSortByName = true;
    bool m_showStars = true;
    bool m_friendsView = false;
    std::vector<std::unique_ptr<RowBinding>> m_statsBindings;
    std::vector<std::unique_ptr<RowBinding>> m_toggleBindings;
    int32_t m_nextRowId = 1;
};
