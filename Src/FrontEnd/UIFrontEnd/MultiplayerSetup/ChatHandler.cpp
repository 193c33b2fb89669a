#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"

#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetup.h"
#include "Src/Lobby/LobbyEvents.h"

ChatHandler::ChatHandler(int32_t channel, const char* screen, const char* entry, const char* display, const char* mode,
                         const char* send)
    : m_channel(channel), m_screen(screen), m_entryName(entry), m_displayName(display), m_modeName(mode),
      m_sendName(send)
{}

ChatHandler::~ChatHandler() = default;

UI::Screen* ChatHandler::FindPanelScreen() const
{
    return UI::ScreenManager::i().FindScreen(m_screen.c_str());
}

void ChatHandler::Activate()
{
    UI::Screen* screen = FindPanelScreen();
    if (screen == nullptr) return;
    if (!m_entryName.empty() && m_entry.Bind(screen, m_entryName.c_str())) {
        m_entry.BindEditTextComplete([this](bool cancelled, const std::u16string&) {
            if (!cancelled) SendEntry();
        });
    }
    if (!m_displayName.empty()) m_display.Bind(screen, m_displayName.c_str());
    if (!m_modeName.empty()) m_mode.Bind(screen, m_modeName.c_str());
    if (!m_sendName.empty() && m_send.Bind(screen, m_sendName.c_str())) {
        m_send.BindButtonClicked([this](const std::string&) { SendEntry(); });
    }
    ApplyStateToAll();
}

void ChatHandler::SetTopMost(bool topMost)
{
    m_topMost = topMost;
}

void ChatHandler::Deactivate()
{
    m_entry.Unbind();
    m_display.Unbind();
    m_mode.Unbind();
    m_send.Unbind();
    m_topMost = false;
}

void ChatHandler::Hide(bool hide)
{
    m_hidden = hide;
    ApplyStateToAll();
}

void ChatHandler::Disable(bool disable)
{
    m_disabled = disable;
    ApplyStateToAll();
}

void ChatHandler::ApplyState(UI::WidgetProxy& widget) const
{
    if (!widget.IsBound()) return;
    widget.SetVisible(!m_hidden);
    widget.SetEnabled(!m_disabled);
}

void ChatHandler::ApplyStateToAll()
{
    ApplyState(m_entry);
    ApplyState(m_display);
    ApplyState(m_mode);
    ApplyState(m_send);
}

void ChatHandler::OnLobbyEvent(const LobbyOutputEvent& event)
{
    if (event.GetCode() != LOE_Chat) return;
    const auto& chat = static_cast<const LobbyOutputEvent_Chat&>(event);
    if (chat.channel != m_channel || chat.lines == nullptr || !m_display.IsBound()) return;
    // The report carries the channel's whole list.
    m_display.DeleteAllItems();
    for (const LobbyChatLine& line : *chat.lines) {
        const std::u16string text = line.kind == 2 || line.name.empty() ? line.text : line.name + u": " + line.text;
        m_display.AddItem("", text, 0, false);
    }
}

void ChatHandler::SendChatLine(const std::u16string& text)
{
    if (text.empty()) return;
    PostGameSetupLobbyEvent(LobbyInputEvent_SendChat(m_channel, nullptr, text.c_str()));
}

void ChatHandler::SendEntry()
{
    if (!m_entry.IsBound() || m_disabled) return;
    const std::u16string text = m_entry.GetText();
    m_entry.SetText(std::u16string());
    SendChatLine(text);
}

void ChatHandler::Update()
{
    if (!m_topMost || !m_entry.IsBound() || m_hidden || m_disabled) return;
    if (m_entry.GetEnabled() && m_entry.GetVisible() && !m_entry.IsCapturing()) m_entry.StartCapturing();
}

ChatHandlerWithPlayerList::ChatHandlerWithPlayerList(int32_t channel, const char* screen, const char* entry,
                                                     const char* display, const char* mode, const char* send,
                                                     const char* playerList, ChatListener* listener)
    : ChatHandler(channel, screen, entry, display, mode, send), m_playerListName(playerList), m_listener(listener)
{}

void ChatHandlerWithPlayerList::Activate()
{
    ChatHandler::Activate();
    UI::Screen* screen = FindPanelScreen();
    if (screen == nullptr || m_playerListName.empty()) return;
    if (m_players.Bind(screen, m_playerListName.c_str())) {
        m_players.BindListBoxItemActivated([this](int32_t index) {
            if (m_listener != nullptr) m_listener->OnChatPlayerChosen(m_players.GetItemText(index));
        });
        ApplyState(m_players);
    }
}

void ChatHandlerWithPlayerList::Deactivate()
{
    m_players.Unbind();
    ChatHandler::Deactivate();
}

void ChatHandlerWithPlayerList::ApplyStateToAll()
{
    ChatHandler::ApplyStateToAll();
    ApplyState(m_players);
}

void ChatHandlerWithPlayerList::OnLobbyEvent(const LobbyOutputEvent& event)
{
    ChatHandler::OnLobbyEvent(event);
    if (!m_players.IsBound()) return;
    if (event.GetCode() == LOE_RoomPlayerConnected) {
        const auto& joined = static_cast<const LobbyOutputEvent_RoomPlayerConnected&>(event);
        const std::u16string name = joined.displayName != nullptr ? joined.displayName : u"";
        if (!name.empty() && m_players.FindItemText(name) == UI::TextListBox::LBI_Null) {
            m_players.AddItem("", name, 0, false);
        }
    } else if (event.GetCode() == LOE_RoomPlayerDisconnected) {
        const auto& left = static_cast<const LobbyOutputEvent_RoomPlayerDisconnected&>(event);
        const int32_t row = m_players.FindItemText(left.text != nullptr ? left.text : u"");
        if (row != UI::TextListBox::LBI_Null) m_players.DeleteItem(row);
    }
}
