/*
 * Runs a chat panel for one lobby channel: it shows the lines the lobby reports and posts what the
 * player types. Incoming chat events are filtered by channel, then each line is cleaned,
 * formatted, coloured and added to a list trimmed to a configured length. Outgoing text is cleaned
 * too and becomes a lobby input event chosen by the chat mode. Nothing typed is added to the list
 * here; lines appear when the lobby reports them. Reset starts a session by clearing the panel and
 * asking the lobby for its history and lists.
 */
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

#include <cwctype>

namespace {

// Chat-line formats: a line of someone (sender, text), a private line
// received (sender, text), the local player's own private line (text).
constexpr uint32_t kChatLineText = 23100;
constexpr uint32_t kPrivateLineText = 23101;
constexpr uint32_t kOwnPrivateLineText = 23102;

// The screen's label of that name, read only when the screen has one: the
// library would make a missing label, with a colour the screen never chose.
void ReadStyleColour(UI::Screen* screen, const char* labelName, uint32_t& colour)
{
    // Each early return leaves the colour as the caller had it, so a screen without the style
    // label keeps the handler's initial value.
    if (screen == nullptr) return;
    const UI::Widget* widget = screen->FindWidget(labelName);
    if (widget == nullptr || widget->GetKind() != UI::WidgetKind::TextLabel) return;
    UI::TextLabel label;
    if (label.Bind(screen, labelName)) colour = label.GetTextColour();
}

// Local.ini's "max_chatlines", else the product ini's (with its language
// section); -1 (unlimited) without either.
int32_t ReadMaxChatLines()
{
    int value = 0;
    if (const ConfigFile* local = AppConfig::GetLocalIni(); local != nullptr && local->GetInt("max_chatlines", value)) {
        return value;
    }
    if (AppConfig::GetIntLang("max_chatlines", value)) return value;
    return -1;
}

// A missing screen or an empty name leaves the proxy unbound.
void BindByName(UI::WidgetProxy& proxy, UI::Screen* screen, const char* name)
{
    if (screen != nullptr && name != nullptr && *name != '\0') proxy.Bind(screen, name);
}

} // namespace

ChatHandler::ChatHandler(int32_t channel, const char* screen, const char* edit, const char* list,
                         const char* modeButton, const char* sendButton)
    : m_channel(channel), m_screenName(screen != nullptr ? screen : "")
{
    m_maxLines = ReadMaxChatLines();
    UI::Screen* panelScreen = FindPanelScreen();
    BindByName(m_chatList, panelScreen, list);
    BindByName(m_input, panelScreen, edit);
    BindByName(m_modeButton, panelScreen, modeButton);
    BindByName(m_sendButton, panelScreen, sendButton);
    // The button and a finished edit both end in OnSend, which reads the field itself, so the text
    // passed along is not used.
    m_sendButton.BindButtonClicked([this](const std::string&) { OnSend(m_input, false, m_input.GetText()); });
    m_input.BindEditTextComplete(
        [this](bool cancelled, const std::u16string& text) { OnSend(m_input, cancelled, text); });
    m_modeButton.BindButtonClicked([this](const std::string&) { CycleChatMode(); });
    m_input.SetTextMultiline(false);
    m_input.SetMaxCharacters(kMaxInputCharacters);
    ReadStyleColour(panelScreen, "styleNormal", m_normalColour);
    ReadStyleColour(panelScreen, "styleWhisper", m_whisperColour);
    ReadStyleColour(panelScreen, "styleInfo", m_infoColour);
    ReadStyleColour(panelScreen, "styleIgnore", m_ignoreColour);
}

ChatHandler::~ChatHandler() = default;

UI::Screen* ChatHandler::FindPanelScreen() const
{
    if (m_screenName.empty()) return nullptr;
    return UI::ScreenManager::i().FindScreen(m_screenName.c_str());
}

bool ChatHandler::HasLobby()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr && app->GetLobby() != nullptr;
}

// Returns false and drops the event when there is no lobby. Events are often temporaries built
// around the caller's string, so they last only until this call returns.
bool ChatHandler::PostToLobby(const LobbyInputEvent& event)
{
    ApplicationServices* app = ApplicationServices::Instance();
    Lobby* lobby = app != nullptr ? app->GetLobby() : nullptr;
    if (lobby == nullptr) return false;
    lobby->HandleInputEvent(event);
    return true;
}

// Empty text counts as blank, since the loop then finds nothing to reject.
bool ChatHandler::IsBlank(std::u16string_view text)
{
    for (const char16_t unit : text) {
        if (!std::iswspace(static_cast<wint_t>(unit))) return false;
    }
    return true;
}

// Every mode other than 1 and 2 gets the label of mode 0.
uint32_t ChatHandler::ChatModeTextId(int32_t mode)
{
    switch (mode) {
    case 1: return 23010;
    case 2: return 23009;
    default: return 23011;
    }
}

void ChatHandler::Reset()
{
    m_input.SetEnabled(true);
    m_input.SetText(std::u16string());
    GetLocalPlayerName(m_localName);
    // Set before the relabelling, which reads the mode to choose its text.
    m_chatMode = 0;
    RelabelModeButton();
    RequestLists();
}

void ChatHandler::SetActive(bool active)
{
    m_active = active;
    // The chat list's enabled state serves as the record of SetDisabled, so activating a disabled
    // panel does not open its input.
    m_input.SetEnabled(active && m_chatList.GetEnabled());
}

// Stops typing but leaves the list and both buttons alone. Reset turns the field on again, and
// SetActive or SetDisabled may do so.
void ChatHandler::DisableInput()
{
    m_input.SetEnabled(false);
}

void ChatHandler::SetHidden(bool hidden)
{
    m_chatList.SetVisible(!hidden);
    m_input.SetVisible(!hidden);
    m_modeButton.SetVisible(!hidden);
    m_sendButton.SetVisible(!hidden);
}

void ChatHandler::SetDisabled(bool disabled)
{
    m_chatList.SetEnabled(!disabled);
    m_input.SetEnabled(!disabled);
    m_modeButton.SetEnabled(!disabled);
    m_sendButton.SetEnabled(!disabled);
}

void ChatHandler::OnLobbyEvent(const LobbyOutputEvent& event)
{
    if (event.GetCode() == LOE_Chat) OnChat(event);
}

// Sends to the whole channel whatever the chat mode is, and leaves the input field untouched. Text
// that is empty after cleaning is not sent.
void ChatHandler::SendText(const std::u16string& text)
{
    const std::u16string clean = CleanLobbyText(text, kMaxInputCharacters);
    if (clean.empty()) return;
    PostToLobby(LobbyInputEvent_SendChat(m_channel, nullptr, clean.c_str()));
}

void ChatHandler::FocusInput()
{
    if (!m_active || !m_input.GetEnabled() || !m_input.GetVisible() || m_input.IsCapturing()) return;
    m_input.StartCapturing();
}

void ChatHandler::OnChat(const LobbyOutputEvent& event)
{
    // The cast relies on OnLobbyEvent having checked the event code, so no other kind of event may
    // be passed here.
    const auto& chat = static_cast<const LobbyOutputEvent_Chat&>(event);
    if (chat.channel != m_channel) return;
    const size_t historySize = chat.lines != nullptr ? chat.lines->size() : 0;
    // A history shorter than the list means the lobby started over. With 10 lines shown and 3 in
    // the history, the list is emptied and all 3 are added below.
    if (historySize < static_cast<size_t>(m_chatList.GetItemCount())) m_chatList.DeleteAllItems();
    if (historySize == 0) {
        m_chatList.DeleteAllItems();
        return;
    }
    // The lobby adds one line per report, so a list that is not empty only
    // lacks the newest one.
    if (m_chatList.GetItemCount() > 0) {
        AddLine(chat.lines->back());
        return;
    }
    // Reached with an empty list, on the first report after RequestLists or after the clearing
    // above, so the whole history is added in order.
    for (const LobbyChatLine& line : *chat.lines) AddLine(line);
}

void ChatHandler::AddLine(const LobbyChatLine& line)
{
    const std::u16string sender = CleanLobbyText(line.name, kMaxNameCharacters);
    const std::u16string text = CleanLobbyText(line.text, kMaxLineCharacters);
    LocString shown;
    // A private line without a sender is the local player's own, so this test must come before the
    // general private one.
    if (line.isPrivate != 0 && sender.empty()) {
        shown = Localizer::FormatText(kOwnPrivateLineText, text);
    } else if (line.isPrivate != 0) {
        shown = Localizer::FormatText(kPrivateLineText, sender, text);
    } else if (sender.empty()) {
        // An information line of the lobby's own (a refusal, a count) has no
        // sender to put before it.
        shown = LocString(text);
    } else {
        shown = Localizer::FormatText(kChatLineText, sender, text);
    }
    // The log keeps what the panel showed: text from other machines goes
    // onto one printable line.
    dbTracef("FE -- Chat line: %s", db::EscapeForLog(shown.text).c_str());
    const int32_t index = m_chatList.AddItem("", shown.text, UI::TextListBox::NULLITEMDATA, true);
    if (index != UI::TextListBox::LBI_Null) {
        // Privacy outranks the line's kind: a private line gets the whisper colour even if its
        // kind is 2. A public line of a kind not named here keeps the list's own colour.
        if (line.isPrivate != 0) {
            m_chatList.SetItemTextColour(index, m_whisperColour);
        } else if (line.kind == 0 || line.kind == 1) {
            m_chatList.SetItemTextColour(index, m_normalColour);
        } else if (line.kind == 2) {
            m_chatList.SetItemTextColour(index, m_infoColour);
        }
    }
    // Compared unsigned: -1 keeps every line.
    while (static_cast<uint32_t>(m_chatList.GetItemCount()) > static_cast<uint32_t>(m_maxLines)) {
        // The oldest line is at index 0. With a limit of 100, the 101st line pushes it out. If
        // deletion fails the count stays the same, and without the break the loop would not end.
        if (!m_chatList.DeleteItem(0)) break;
    }
}

void ChatHandler::RequestLists()
{
    // Emptied even without a lobby. With one, the empty list makes OnChat add the full history
    // from the reply instead of its last line alone.
    m_chatList.DeleteAllItems();
    if (!HasLobby()) return;
    PostToLobby(LobbyInputEvent_RequestChat(m_channel));
    PostToLobby(LobbyInputEvent_RequestIgnoreList());
    PostToLobby(LobbyInputEvent_RequestWhisperList());
    PostToLobby(LobbyInputEvent_RequestBanList());
}

void ChatHandler::OnSend(UI::EditText& /*edit*/, bool cancelled, const std::u16string& /*text*/)
{
    if (cancelled) return;
    // Copied before the field is cleared below, because the copy is what gets posted.
    const std::u16string copy = CleanLobbyText(m_input.GetText(), kMaxInputCharacters);
    if (copy.empty() || IsBlank(copy)) {
        // Nothing is sent and the field keeps its content, but typing goes on.
        m_input.StartCapturing();
        return;
    }
    m_input.SetText(std::u16string());
    switch (m_chatMode) {
    // Modes 0 and 1 send the same event to the channel, and mode 2 sends group chat.
    case 0:
    case 1: PostToLobby(LobbyInputEvent_SendChat(m_channel, nullptr, copy.c_str())); break;
    case 2: PostToLobby(LobbyInputEvent_SendGroupChat(m_channel, copy.c_str())); break;
    default: break;
    }
    m_input.StartCapturing();
}

void ChatHandler::CycleChatMode()
{
    // Switches between 0 and 2. Mode 1 is not reached from here, and would move on to 2.
    m_chatMode = m_chatMode == 2 ? 0 : 2;
    RelabelModeButton();
}

void ChatHandler::RelabelModeButton()
{
    // Reads the current mode, so it has to run after each change of m_chatMode.
    m_modeButton.SetText(Localizer::GetString(ChatModeTextId(m_chatMode)));
}
