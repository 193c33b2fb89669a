// What typing means in the chat panel with its player list: the commands
// "/friend " and "/unfriend ", private lines typed as "/" and a player's
// name, sending by chat mode, and completing a name typed after "/".
// Nothing else typed is interpreted: it is text.
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/ChatHandler.h"

#include "Engine/Loc/Localizer.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"

#include <cwctype>

namespace {

// Text id of the line shown when a private message names nobody in the player list; the name typed
// is put into it.
constexpr uint32_t kNoSuchPlayerText = 23099;
constexpr char16_t kPrivatePrefix = u'/';
constexpr std::u16string_view kFriendCommand = u"/friend ";
constexpr std::u16string_view kUnfriendCommand = u"/unfriend ";

// `text` begins with `prefix`, without regard to case.
bool BeginsWithFolded(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Compared unit by unit after folding, so "/FRIEND bob" begins with "/friend ". An empty
        // prefix matches every text.
        if (Localizer::FoldCase(text[i]) != Localizer::FoldCase(prefix[i])) return false;
    }
    return true;
}

bool IsSpace(char16_t unit)
{
    // iswspace follows the C locale in force, so what counts as a blank beyond the plain space can
    // vary with it.
    return std::iswspace(static_cast<wint_t>(unit)) != 0;
}

} // namespace

// Works on the raw typed text, before OnSend cleans it, and consumes the line when it returns
// true: the request is posted and the input emptied. False leaves the input untouched.
bool ChatHandlerWithPlayerList::RunCommand(const std::u16string& typed)
{
    for (const auto& [command, add] : {std::pair{kFriendCommand, true}, std::pair{kUnfriendCommand, false}}) {
        // The command needs at least one character after its closing blank. "/friend " alone has 8
        // characters, not more than 8, so it is no command and goes on as ordinary input.
        if (typed.size() <= command.size() || !BeginsWithFolded(typed, command)) continue;
        const std::u16string name =
            CleanLobbyText(std::u16string_view(typed).substr(command.size()), kMaxInputCharacters);
        PostToLobby(LobbyInputEvent_FriendAddRemove(add, name.c_str()));
        m_input.SetText(std::u16string());
        m_input.StartCapturing();
        return true;
    }
    return false;
}

// Order matters: commands first, then blank lines, then private lines, and the chat mode last.
// Anything posted ends with an emptied input that captures keys again, while a cancelled edit
// changes nothing.
void ChatHandlerWithPlayerList::OnSend(UI::EditText& /*edit*/, bool cancelled, const std::u16string& /*text*/)
{
    if (cancelled) return;
    const std::u16string typed = m_input.GetText();
    if (RunCommand(typed)) return;
    const std::u16string copy = CleanLobbyText(typed, kMaxInputCharacters);
    if (copy.empty() || IsBlank(copy)) {
        m_input.StartCapturing();
        return;
    }
    // A target that name completion already set is kept. Otherwise "/Anna hello" gives "Anna".
    // Without a blank, as in "/Anna", or with one right after the slash, the target stays empty
    // and the whole line goes out by chat mode.
    if (m_whisperTarget.empty() && copy.front() == kPrivatePrefix) {
        for (size_t i = 1; i < copy.size(); ++i) {
            if (IsSpace(copy[i])) {
                m_whisperTarget = copy.substr(1, i - 1);
                break;
            }
        }
    }
    if (!m_whisperTarget.empty()) {
        // The separating blank stays with the message.
        const size_t skip = 1 + m_whisperTarget.size();
        // For "/Anna hello" skip is 1 + 4 = 5 and the message is " hello". The size test matters
        // because substr throws when its start lies past the end.
        const std::u16string message = skip < copy.size() ? copy.substr(skip) : std::u16string();
        if (m_friendsView && m_friends.count(m_whisperTarget) != 0) {
            PostToLobby(LobbyInputEvent_SendChat(kLobbyChatFriends, m_whisperTarget.c_str(), message.c_str()));
        } else {
            std::u16string lookupName;
            for (const auto& [name, player] : m_players) {
                if (player.displayName == m_whisperTarget) {
                    lookupName = name;
                    break;
                }
            }
            if (!lookupName.empty() && m_players.count(lookupName) != 0) {
                PostToLobby(LobbyInputEvent_SendChat(m_channel, lookupName.c_str(), message.c_str()));
            } else {
                // An unknown name sends no chat: an information line takes its place, and the
                // typed text is still cleared below.
                const LocString info = Localizer::FormatText(kNoSuchPlayerText, m_whisperTarget);
                PostToLobby(LobbyInputEvent_ChatInfoMessage(m_channel, u"", info.text.c_str()));
            }
        }
        m_whisperTarget.clear();
    } else {
        SendByChatMode(copy);
    }
    m_input.SetText(std::u16string());
    m_input.StartCapturing();
}

// In the friends view modes 0 and 1 use the friends channel; group chat in mode 2 stays on
// m_channel. A null recipient addresses everyone.
void ChatHandlerWithPlayerList::SendByChatMode(const std::u16string& text)
{
    const int32_t channel = m_friendsView ? kLobbyChatFriends : m_channel;
    switch (m_chatMode) {
    case 0: PostToLobby(LobbyInputEvent_SendChat(channel, nullptr, text.c_str())); break;
    case 1: {
        // No selected player: to everyone.
        const std::optional<std::u16string> selected = SelectedLookupName();
        // The pointer refers into `selected`, which has to outlive the post below.
        const char16_t* recipient = selected && !selected->empty() ? selected->c_str() : nullptr;
        PostToLobby(LobbyInputEvent_SendChat(channel, recipient, text.c_str()));
        break;
    }
    case 2: PostToLobby(LobbyInputEvent_SendGroupChat(m_channel, text.c_str())); break;
    default: break;
    }
}

// Completes only when exactly one player fits. With "/A" grown to "/An" and one player shown as
// "Anna", the text becomes "/Anna " with the caret behind the blank, ready for the message.
void ChatHandlerWithPlayerList::CompleteName(UI::EditText& /*edit*/, const std::u16string& /*text*/, bool /*byUser*/)
{
    const std::u16string typed = m_input.GetText();
    const size_t n = typed.size();
    // Compared with the length kept from the last call, so deleting a character does not by itself
    // count as typing.
    const bool growing = static_cast<int64_t>(n) > m_lastInputLength;
    const bool targetShorter = !m_whisperTarget.empty() && m_whisperTarget.size() < n;
    // A lone "/" is left out because its empty rest would fit every player. A caret inside the
    // text means the name is being edited, so the target is dropped.
    if (n <= 1 || typed.front() != kPrivatePrefix || m_input.GetCaretPos() != n || (!targetShorter && !growing)) {
        m_whisperTarget.clear();
    } else {
        const std::u16string_view partial = std::u16string_view(typed).substr(1);
        const PlayerRow* match = nullptr;
        const std::u16string* matchName = nullptr;
        int32_t matches = 0;
        for (const auto& [name, player] : m_players) {
            if (name.size() < partial.size() || !BeginsWithFolded(player.displayName, partial)) continue;
            ++matches;
            match = &player;
            matchName = &name;
        }
        // "/f" and "/fr" may still become a command.
        const bool command = BeginsWithFolded(kFriendCommand.substr(1), partial) ||
                             BeginsWithFolded(kUnfriendCommand.substr(1), partial);
        // A player "Fred" is held back at "/f" and "/fr", which also begin "friend ", and
        // completed at "/fre". Without a single match an earlier target stays, so typing the
        // message does not lose it.
        if (matches == 1 && !command) {
            m_whisperTarget = *matchName;
            // The name as the list draws it: another machine's choice, clean.
            const std::u16string completed =
                std::u16string(1, kPrivatePrefix) + CleanLobbyText(match->displayName, kLobbyPlayerNameLength) + u" ";
            // The text is replaced only by a longer one, so completion never takes typed
            // characters away by shortening the line.
            if (completed.size() > n) {
                m_input.SetText(completed);
                m_input.SetCaretPos(m_input.GetText().size());
            }
        }
    }
    // Read from the widget again, so that a completed name counts in the length the next call
    // compares with.
    m_lastInputLength = static_cast<int32_t>(m_input.GetText().size());
}
