#pragma once
// A chat panel of a set-up screen: a text entry, the list of lines of one
// lobby chat channel, a mode button and a send button. The panel shows
// what the lobby reports for its channel (LOE_Chat) and sends what is
// typed (LIE_SendChat). Widgets with an empty name are left out; the
// widgets are bound from Activate to Deactivate, while the screen exists.
//
// ChatHandlerWithPlayerList adds the list of players in the room, whose
// chosen name goes to its listener.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "Engine/UI/Widget.h"

class LobbyOutputEvent;

class ChatHandler {
public:
    ChatHandler(int32_t channel, const char* screen, const char* entry, const char* display, const char* mode,
                const char* send);
    virtual ~ChatHandler();
    ChatHandler(const ChatHandler&) = delete;
    ChatHandler& operator=(const ChatHandler&) = delete;

    virtual void Activate();
    virtual void SetTopMost(bool topMost);
    virtual void Deactivate();
    // Hiding and disabling last across Deactivate and Activate.
    virtual void Hide(bool hide);
    virtual void Disable(bool disable);
    virtual void OnLobbyEvent(const LobbyOutputEvent& event);
    // Posts the line on the panel's channel; an empty line is not sent.
    virtual void SendChatLine(const std::u16string& text);
    // Gives the entry the keyboard while the panel is top-most and the
    // entry can be typed in.
    virtual void Update();

    int32_t GetChannel() const { return m_channel; }
    bool IsHidden() const { return m_hidden; }
    bool IsDisabled() const { return m_disabled; }
    bool IsTopMost() const { return m_topMost; }

protected:
    // Applies the hidden and disabled state to one bound widget.
    void ApplyState(UI::WidgetProxy& widget) const;
    virtual void ApplyStateToAll();
    UI::Screen* FindPanelScreen() const;

private:
    void SendEntry();

    int32_t m_channel;
    std::string m_screen;
    std::string m_entryName;
    std::string m_displayName;
    std::string m_modeName;
    std::string m_sendName;
    UI::EditText m_entry;
    UI::TextListBox m_display;
    UI::Button m_mode;
    UI::Button m_send;
    bool m_hidden = false;
    bool m_disabled = false;
    bool m_topMost = false;
};

class ChatHandlerWithPlayerList : public ChatHandler {
public:
    class ChatListener {
    public:
        virtual ~ChatListener() = default;
        // A player of the room's list was chosen (double click).
        virtual void OnChatPlayerChosen(const std::u16string& name) = 0;
    };

    ChatHandlerWithPlayerList(int32_t channel, const char* screen, const char* entry, const char* display,
                              const char* mode, const char* send, const char* playerList, ChatListener* listener);

    void Activate() override;
    void Deactivate() override;
    // Also keeps the list of players that joined and left the room.
    void OnLobbyEvent(const LobbyOutputEvent& event) override;

protected:
    void ApplyStateToAll() override;

private:
    std::string m_playerListName;
    UI::TextListBox m_players;
    ChatListener* m_listener; // not owned; may be null
};
