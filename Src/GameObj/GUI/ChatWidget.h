#pragma once
// The chat panel of the game screen: the newest chat lines for a short time
// over the world view, a longer history shown on request, and the input box
// in which the local user types a line to everyone or to the allies.
//
// Widgets on the game screen: the recent lines (a text list box whose name
// the game screen gives, at most kMaxRecentLines rows, each with the time it
// arrived in milliseconds as item data and removed once it is more than
// kLineLifetimeSeconds old), the history (a text list box and its frame,
// named by the game screen, at most kMaxHistoryLines rows), the input box
// "txtChatInput" and the labels "txtChatTeam" (allies) and "txtChatAll"
// (everyone), the one naming the input's audience shown while it is open.
//
// The input box's custom data is its close mark: completing or cancelling
// the input sets it to 1 and the box closes at the next frame's update
// (Data::OnInputUpdate), so the key that ended the typing is not seen again
// by whatever the closed box uncovers.
//
// The recent lines lie over the world view, where every shown list takes
// the pointer: they are shown only while they hold a line (and the history
// is not shown), and a screen that gives them no place of their own (they
// cover the whole window) has them in kRecentLinesRect, so that clicks on
// the rest of the world view reach it.
//
// Its keys, which the game screen offers it before its own layouts see
// them: kOpenEveryoneKeys opens the input for a line to everyone and
// kOpenAlliesKeys for one to the allies, while the input is bound and
// closed (once open, the input box takes the keys: enter sends, escape
// cancels).
//
// The panel observes the game's chat (not owned; it must outlive the
// panel): every line the local user may read is formatted (FormatChatLine),
// added to both lists and announced with the notification sound; other
// lines change nothing. Lines arriving while a list is not bound are not
// kept by it. The game screen makes the panel when the game starts and
// deletes it with itself. Main thread only.
#include "Engine/Loc/LocString.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GameObjChat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Player;
namespace Plat {
struct InputEvent;
}
namespace UI {
class Screen;
}

class ChatWidget {
public:
    static constexpr int32_t kMaxRecentLines = 10;
    static constexpr int32_t kMaxHistoryLines = 40;
    static constexpr double kLineLifetimeSeconds = 10.0;
    // Longest typed line: what GameObjChat::Send can take whole.
    static constexpr size_t kMaxInputLength = GameObjChat::kSendBufferLength - 1;
    static constexpr const char* kInputName = "txtChatInput";
    static constexpr const char* kAlliesLabelName = "txtChatTeam";
    static constexpr const char* kEveryoneLabelName = "txtChatAll";
    static constexpr const char* kLineItemType = "chatline";
    static constexpr const char* kOpenEveryoneKeys = "enter";
    static constexpr const char* kOpenAlliesKeys = "shift+enter";
    static constexpr const char* kNotificationSound = "Data:Sound\\incoming_chat_notification";
    // A band at the left, above where the HUD lies.
    static constexpr UI::Rect2f kRecentLinesRect{0.01f, 0.45f, 0.6f, 0.78f};
    // Localised lines: a notice (text), a line to the allies and a line to
    // everyone (sender name, text).
    static constexpr uint32_t kSystemLineText = 1807;
    static constexpr uint32_t kAlliesLineText = 1802;
    static constexpr uint32_t kEveryoneLineText = 1800;

    // The panel's state: the chat's observer and the widgets it fills.
    class Data final : public GameObjChat::Observer {
    public:
        explicit Data(GameObjChat& chat);
        ~Data() override;
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        void OnChatMessage(const GameObjChat::Message& message, bool visible) override;

        // Widget handlers. The recent lines' update: drops the lines more
        // than kLineLifetimeSeconds old.
        void OnLinesUpdate();
        // The input box's update: closes the box (and hides both labels)
        // when its close mark is set.
        void OnInputUpdate();
        // Typing ended: unless cancelled, the line goes to the chosen
        // audience; then the close mark is set and the box emptied.
        void OnInputComplete(bool cancelled, const std::u16string& text);
        // Shows the recent lines while they hold a line and the history is
        // hidden.
        void ShowRecentLines();

        GameObjChat& chat; // not owned
        se::SoundPatchRef notificationSound;
        se::ChannelHandle notificationChannel = se::ChannelHandle::Invalid;
        UI::TextListBox recentLines;
        UI::TextListBox history;
        UI::WidgetProxy historyFrame;
        UI::EditText input;
        UI::WidgetProxy alliesLabel;
        UI::WidgetProxy everyoneLabel;
        bool allies = false; // the line being typed goes to the allies only
    };

    // Registers with the chat; nothing is bound yet.
    explicit ChatWidget(GameObjChat& chat);
    ~ChatWidget();
    ChatWidget(const ChatWidget&) = delete;
    ChatWidget& operator=(const ChatWidget&) = delete;

    // Binds the recent lines (shown) on the screen (not owned; widgets of
    // other kinds under these names are refused with a trace line), the
    // input box (closed, with an empty close mark) and the two labels
    // (hidden), with the panel's update and completion handlers.
    void Bind(UI::Screen* screen, const char* linesName);
    // Binds the history list and its frame (both hidden).
    void BindHistory(UI::Screen* screen, const char* historyName, const char* frameName);

    // Opens the input for a line to the allies or to everyone, empty and
    // capturing the keyboard, with its audience's label shown.
    void OpenInput(bool allies);
    // Closes the input at once: audience back to everyone, labels hidden,
    // text emptied.
    void CloseInput();
    bool IsInputOpen() const;
    // The panel's keys (see the top): true when the event opened the input.
    bool HandleKey(const Plat::InputEvent& event);
    // Whether the history is shown.
    bool IsHistoryShown() const;
    // Shows the history and its frame in place of the recent lines, or the
    // reverse.
    void ShowHistory(bool show);
    // Sends a line in the player's name (Player::GetName) and id.
    void SendAsPlayer(const Player& player, std::u16string_view text, bool allies);
    // The line shown for a message, by its audience.
    static void FormatChatLine(const GameObjChat::Message& message, LocString& out);

    Data& GetData() { return *m_data; }
    const Data& GetData() const { return *m_data; }

private:
    std::unique_ptr<Data> m_data;
};
