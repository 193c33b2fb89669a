/*
 * Lets a test drive a chat panel through the real screen manager and read back, as plain strings,
 * what the panel asked of the lobby. ChatRig connects the application, lobby and services, loads
 * the texts and then shows the screen; Type and Press feed it key presses. Requests that reach
 * ChatLobby are turned into one line each and kept in the order they came. The screen manager and
 * the services pointer are global, so a rig must be gone before the next one is made.
 */
#pragma once
// The chat panels' test rig: an active screen made by the test, the sample
// data's english texts, the application with a lobby that writes down each
// request it is handed (code, then the fields; "-" for a null text), the
// local player's profile name, and typing into the screen's edit box.
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"

#include <string>
#include <vector>

namespace chattest {

constexpr const char* kScreen = "ChatPanelScreen";

inline std::string Narrow(const char16_t* text)
{
    if (text == nullptr) return "-";
    std::string out;
    for (const char16_t* c = text; *c != 0; ++c) out.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    return out;
}

// Goes through c_str(), which is never null, so this overload cannot give the "-" of a null text
// by that route, and it stops at an embedded zero.
inline std::string Narrow(const std::u16string& text)
{
    return Narrow(text.c_str());
}

class ChatLobby final : public Lobby {
public:
    int32_t GetType() const override { return kLAN; }
    // The event is written out during the call, so the log holds no pointer into it afterwards.
    void HandleInputEvent(const LobbyInputEvent& event) override { posted.push_back(Describe(event)); }

    // The casts rely on the code naming the event's concrete type. A SendChat on channel 2 with a
    // null recipient and the message "hi" reads as its code followed by " 2 - hi". Fields are
    // joined by single blanks without quoting, so an empty last field leaves a trailing blank.
    static std::string Describe(const LobbyInputEvent& event)
    {
        std::string text = std::to_string(event.GetCode());
        auto add = [&text](const std::string& field) { text += " " + field; };
        auto flag = [](bool value) { return value ? std::string("1") : std::string("0"); };
        switch (event.GetCode()) {
        case LIE_SendChat: {
            const auto& e = static_cast<const LobbyInputEvent_SendChat&>(event);
            add(std::to_string(e.channel));
            add(Narrow(e.recipient));
            add(Narrow(e.message));
            break;
        }
        case LIE_SendGroupChat: {
            const auto& e = static_cast<const LobbyInputEvent_SendGroupChat&>(event);
            add(std::to_string(e.channel));
            add(Narrow(e.message));
            break;
        }
        case LIE_RequestChat:
            add(std::to_string(static_cast<const LobbyInputEvent_RequestChat&>(event).channel));
            break;
        case LIE_ChatInfoMessage: {
            const auto& e = static_cast<const LobbyInputEvent_ChatInfoMessage&>(event);
            add(std::to_string(e.channel));
            add(Narrow(e.sender));
            add(Narrow(e.message));
            break;
        }
        case LIE_Ignore: {
            const auto& e = static_cast<const LobbyInputEvent_Ignore&>(event);
            add(flag(e.ignore));
            add(Narrow(e.name));
            break;
        }
        case LIE_WhisperList: {
            const auto& e = static_cast<const LobbyInputEvent_WhisperList&>(event);
            add(flag(e.add));
            add(Narrow(e.name));
            break;
        }
        case LIE_FriendAddRemove: {
            const auto& e = static_cast<const LobbyInputEvent_FriendAddRemove&>(event);
            add(flag(e.add));
            add(Narrow(e.name));
            break;
        }
        case LIE_GetOtherPlayerStats:
            add(Narrow(static_cast<const LobbyInputEvent_GetOtherPlayerStats&>(event).name));
            break;
        // Codes without a case are still logged, as the bare number.
        default: break;
        }
        return text;
    }

    std::vector<std::string> posted;
};

using Posted = std::vector<std::string>;

inline Plat::InputEvent Key(int32_t key, uint32_t modifiers = 0)
{
    Plat::InputEvent event;
    event.kind = Plat::InputEventKind::Press;
    event.state = 1;
    event.key = key;
    event.modifiers = modifiers;
    return event;
}

// The application with the lobby, the local player "Me", the english texts
// and the panel's screen, made and active.
class ChatRig {
public:
    ChatRig()
    {
        // The lobby, services and texts are in place before the screen is loaded and activated, so
        // whatever runs on activation finds them.
        app.lobby = &lobby;
        services.profileName = u"Me";
        GameInfoServices::Set(&services);
        m_texts = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
        screen = LoadOrCreateScreen(kScreen);
        ActivateScreenByName(kScreen, 0);
    }
    ~ChatRig()
    {
        // Screens go first, while the texts and services they may use still exist. The global
        // services pointer is cleared last, because it points at a member that is about to be
        // destroyed.
        UI::ScreenManager::i().UnloadAllScreens();
        Localizer::ResUnload(m_texts);
        GameInfoServices::Set(nullptr);
    }
    // A copy's app would still point at the first rig's lobby, and its destructor would tear down
    // the shared screens a second time.
    ChatRig(const ChatRig&) = delete;
    ChatRig& operator=(const ChatRig&) = delete;

    // Types into the edit box that captures the keyboard: letters, digits,
    // blanks and "/".
    static void Type(const std::u16string& text)
    {
        for (const char16_t c : text) {
            if (c >= u'a' && c <= u'z') {
                // Letter keys are named by their capital: "h" sends key 'H' without a modifier,
                // while "H" sends the same key with Shift.
                UI::ScreenManager::i().HandleInput(Key(c - u'a' + 'A'));
            } else if (c >= u'A' && c <= u'Z') {
                UI::ScreenManager::i().HandleInput(Key(c, Plat::InputModifier::Shift));
            } else {
                UI::ScreenManager::i().HandleInput(Key(c));
            }
        }
    }
    static void Press(int32_t key) { UI::ScreenManager::i().HandleInput(Key(key)); }

    RecordingApplication app;
    ChatLobby lobby;
    FakeServices services;
    UI::Screen* screen = nullptr;

private:
    Localizer::ResourceList m_texts;
};

} // namespace chattest
